/*
 * Decodes image-control pictures from package bytes into GDI objects and draws them. Decode picks
 * a loader by the kind PictureKindOf gives for the entry name. Each loader creates one of a
 * bitmap, an icon or an enhanced metafile and records the picture's width and height. A TPicture
 * owns whichever handle it holds and frees it in its destructor. Draw scales that handle into the
 * target rectangle, with an optional transparent colour for bitmaps.
 */
#include "picture.h"

#include <cstring>

#include <ole2.h>
#include <olectl.h>

#include "picture_headers.h"

// The platform's picture loader reads JPEG. Its bitmap belongs to the picture
// object, so the caller gets a copy as a section of its own.
HBITMAP DecodeJpeg(const std::string& bytes, int& width, int& height) {
  // The bytes are copied into a movable global block for CreateStreamOnHGlobal. With TRUE the
  // stream frees the block when it is released, so only the failure path right after frees it
  // directly.
  if (!IsJpegData(bytes)) return nullptr;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!memory) return nullptr;
  if (void* target = GlobalLock(memory)) {
    std::memcpy(target, bytes.data(), bytes.size());
    GlobalUnlock(memory);
  }
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
    GlobalFree(memory);
    return nullptr;
  }
  IPicture* picture = nullptr;
  // The loader is given the byte count and reads from the stream; the stream is released at once
  // since the picture no longer needs it.
  const HRESULT loaded = OleLoadPicture(stream, static_cast<LONG>(bytes.size()), FALSE, __uuidof(IPicture),
                                        reinterpret_cast<void**>(&picture));
  stream->Release();
  if (FAILED(loaded) || !picture) return nullptr;
  HBITMAP bitmap = nullptr;
  SHORT type = PICTYPE_NONE;
  OLE_HANDLE handle = 0;
  // Only a bitmap-typed picture is kept; any other type leaves bitmap null.
  if (SUCCEEDED(picture->get_Type(&type)) && type == PICTYPE_BITMAP && SUCCEEDED(picture->get_Handle(&handle)))
    bitmap = static_cast<HBITMAP>(
        CopyImage(reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle)), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  picture->Release();
  BITMAP shape = {};
  // A copy with no readable size or a zero dimension is dropped. A top-down height is reported
  // positive, so -480 becomes 480.
  if (bitmap && (!GetObjectW(bitmap, sizeof shape, &shape) || shape.bmWidth <= 0 || shape.bmHeight <= 0)) {
    DeleteObject(bitmap);
    bitmap = nullptr;
  }
  width = shape.bmWidth;
  height = shape.bmHeight < 0 ? -shape.bmHeight : shape.bmHeight;
  return bitmap;
}

// Whichever handles are set are freed, each with the call its type needs.
TPicture::~TPicture() {
  if (bitmap_) DeleteObject(bitmap_);
  if (icon_) DestroyIcon(icon_);
  if (metafile_) DeleteEnhMetaFile(metafile_);
}

// Empty bytes give null before the name is looked at.
std::unique_ptr<TPicture> TPicture::Decode(const std::string& entryName, const std::string& bytes) {
  if (bytes.empty()) return nullptr;
  switch (PictureKindOf(entryName)) {
    case TPictureKind::Bitmap: return FromBitmapFile(bytes);
    case TPictureKind::Icon: return FromIconFile(bytes);
    case TPictureKind::Metafile: return FromMetafile(bytes);
    case TPictureKind::Jpeg: return FromJpeg(bytes);
    case TPictureKind::None: break;
  }
  return nullptr;
}

// CheckBitmapFile supplies the pixel offset and the size. The info header follows the file header,
// and CBM_INIT copies the pixels into a bitmap compatible with the screen.
std::unique_ptr<TPicture> TPicture::FromBitmapFile(const std::string& bytes) {
  const std::optional<TBitmapLayout> layout = CheckBitmapFile(bytes);
  if (!layout) return nullptr;
  const size_t bitsAt = layout->BitsOffset;
  const auto* header = reinterpret_cast<const BITMAPINFO*>(bytes.data() + TBitmapLayout::FileHeaderSize);
  HDC screen = GetDC(nullptr);
  // The header as the file holds it: a newer, longer one is read whole.
  HBITMAP bitmap =
      CreateDIBitmap(screen, &header->bmiHeader, CBM_INIT, bytes.data() + bitsAt, header, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (!bitmap) return nullptr;
  std::unique_ptr<TPicture> picture(new TPicture);
  picture->bitmap_ = bitmap;
  picture->width_ = layout->Width;
  picture->height_ = layout->Rows;
  return picture;
}

// An icon file holds several images; the first one is shown, at its own size.
std::unique_ptr<TPicture> TPicture::FromIconFile(const std::string& bytes) {
  const std::optional<TIconImage> entry = CheckIconFile(bytes);
  if (!entry) return nullptr;
  const int width = entry->Width, height = entry->Height;
  // The image's bytes start at the offset the icon directory gives. The API takes a non-const
  // pointer, hence the const_cast.
  auto* image = reinterpret_cast<PBYTE>(const_cast<char*>(bytes.data() + entry->Offset));
  HICON icon = CreateIconFromResourceEx(image, entry->Size, TRUE, 0x00030000, width, height, LR_DEFAULTCOLOR);
  if (!icon) return nullptr;
  std::unique_ptr<TPicture> picture(new TPicture);
  picture->icon_ = icon;
  picture->width_ = width;
  picture->height_ = height;
  return picture;
}

// Enhanced metafiles as they are; old placeable metafiles are converted.
std::unique_ptr<TPicture> TPicture::FromMetafile(const std::string& bytes) {
  HENHMETAFILE metafile = nullptr;
  // A placeable metafile has its own header before old-style records; only those records are
  // converted, in MM_ANISOTROPIC mode with no size and no reference DC.
  if (IsPlaceableMetafile(bytes)) {
    METAFILEPICT picture = {MM_ANISOTROPIC, 0, 0, nullptr};
    metafile = SetWinMetaFileBits(static_cast<UINT>(bytes.size() - PlaceableMetafileHeaderSize),
                                  reinterpret_cast<const BYTE*>(bytes.data() + PlaceableMetafileHeaderSize),
                                  nullptr, &picture);
  } else {
    metafile = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
  }
  if (!metafile) return nullptr;
  ENHMETAHEADER header = {};
  GetEnhMetaFileHeader(metafile, sizeof header, &header);
  std::unique_ptr<TPicture> picture(new TPicture);
  picture->metafile_ = metafile;
  // rclBounds is inclusive, hence the +1: bounds from 0 to 99 give a width of 100.
  picture->width_ = header.rclBounds.right - header.rclBounds.left + 1;
  picture->height_ = header.rclBounds.bottom - header.rclBounds.top + 1;
  return picture;
}

std::unique_ptr<TPicture> TPicture::FromJpeg(const std::string& bytes) {
  int width = 0, height = 0;
  HBITMAP bitmap = DecodeJpeg(bytes, width, height);
  if (!bitmap) return nullptr;
  std::unique_ptr<TPicture> picture(new TPicture);
  picture->bitmap_ = bitmap;
  picture->width_ = width;
  picture->height_ = height;
  return picture;
}

// A transparent bitmap leaves out the colour of its bottom-left pixel.
void TPicture::Draw(HDC dc, const RECT& target, bool transparent) const {
  const int w = target.right - target.left, h = target.bottom - target.top;
  if (bitmap_) {
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap_);
    // HALFTONE gives smoother results when the target size differs from the bitmap's.
    SetStretchBltMode(dc, HALFTONE);
    if (transparent) {
      // The key colour is read at row height_ - 1 of the selected bitmap, its bottom-left pixel.
      const COLORREF key = GetPixel(source, 0, height_ - 1);
      GdiTransparentBlt(dc, target.left, target.top, w, h, source, 0, 0, width_, height_, key);
    } else {
      StretchBlt(dc, target.left, target.top, w, h, source, 0, 0, width_, height_, SRCCOPY);
    }
    SelectObject(source, old);
    DeleteDC(source);
  } else if (icon_) {
    // Icons draw with their own mask and metafiles play scaled into target; the transparent flag
    // does not apply to them.
    DrawIconEx(dc, target.left, target.top, icon_, w, h, 0, nullptr, DI_NORMAL);
  } else if (metafile_) {
    PlayEnhMetaFile(dc, metafile_, &target);
  }
}
