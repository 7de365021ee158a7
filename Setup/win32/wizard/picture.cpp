#include "picture.h"

#include <cstring>

#include <ole2.h>
#include <olectl.h>

#include "ansi_text.h"

namespace {
template <class T>
bool ReadAt(const std::string& bytes, size_t offset, T& out) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
  std::memcpy(&out, bytes.data() + offset, sizeof(T));
  return true;
}

std::string Extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : AnsiLowerCase(name.substr(dot + 1));
}
}  // namespace

// The platform's picture loader reads JPEG. Its bitmap belongs to the picture
// object, so the caller gets a copy as a section of its own.
HBITMAP DecodeJpeg(const std::string& bytes, int& width, int& height) {
  // Only JPEG data (start-of-image marker): the loader would take a bitmap or
  // an icon as well.
  if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8 ||
      static_cast<unsigned char>(bytes[2]) != 0xFF)
    return nullptr;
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
  const HRESULT loaded = OleLoadPicture(stream, static_cast<LONG>(bytes.size()), FALSE, __uuidof(IPicture),
                                        reinterpret_cast<void**>(&picture));
  stream->Release();
  if (FAILED(loaded) || !picture) return nullptr;
  HBITMAP bitmap = nullptr;
  SHORT type = PICTYPE_NONE;
  OLE_HANDLE handle = 0;
  if (SUCCEEDED(picture->get_Type(&type)) && type == PICTYPE_BITMAP && SUCCEEDED(picture->get_Handle(&handle)))
    bitmap = static_cast<HBITMAP>(
        CopyImage(reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle)), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  picture->Release();
  BITMAP shape = {};
  if (bitmap && (!GetObjectW(bitmap, sizeof shape, &shape) || shape.bmWidth <= 0 || shape.bmHeight <= 0)) {
    DeleteObject(bitmap);
    bitmap = nullptr;
  }
  width = shape.bmWidth;
  height = shape.bmHeight < 0 ? -shape.bmHeight : shape.bmHeight;
  return bitmap;
}

TPicture::~TPicture() {
  if (bitmap_) DeleteObject(bitmap_);
  if (icon_) DestroyIcon(icon_);
  if (metafile_) DeleteEnhMetaFile(metafile_);
}

std::unique_ptr<TPicture> TPicture::Decode(const std::string& entryName, const std::string& bytes) {
  if (bytes.empty()) return nullptr;
  const std::string ext = Extension(entryName);
  if (ext == "bmp") return FromBitmapFile(bytes);
  if (ext == "ico") return FromIconFile(bytes);
  if (ext == "emf" || ext == "wmf") return FromMetafile(bytes);
  if (ext == "jpg" || ext == "jpeg") return FromJpeg(bytes);
  return nullptr;
}

std::unique_ptr<TPicture> TPicture::FromBitmapFile(const std::string& bytes) {
  BITMAPFILEHEADER file;
  BITMAPINFOHEADER info;
  if (!ReadAt(bytes, 0, file) || file.bfType != 0x4D42 || !ReadAt(bytes, sizeof file, info)) return nullptr;
  if (info.biSize < sizeof info || info.biWidth <= 0 || info.biWidth > 30000 || info.biHeight == 0 ||
      info.biHeight > 30000 || info.biHeight < -30000)
    return nullptr;
  const size_t bitsAt = file.bfOffBits;
  const int rows = info.biHeight < 0 ? -info.biHeight : info.biHeight;
  const size_t stride = ((static_cast<size_t>(info.biWidth) * info.biBitCount + 31) / 32) * 4;
  const bool packed = info.biCompression == BI_RGB || info.biCompression == BI_BITFIELDS;
  // The header, its masks and colour table must lie before the pixels, and
  // the pixels inside the bytes: the loader reads as far as they say.
  const size_t colours = info.biClrUsed ? info.biClrUsed : info.biBitCount <= 8 ? size_t{1} << info.biBitCount : 0;
  const size_t masks = info.biCompression == BI_BITFIELDS && info.biSize == sizeof info ? 12 : 0;
  if (info.biClrUsed > 256 || sizeof file + info.biSize + masks + colours * 4 > bitsAt) return nullptr;
  if (bitsAt >= bytes.size() || (packed && bytes.size() - bitsAt < stride * rows)) return nullptr;
  if (!packed && (info.biSizeImage == 0 || bytes.size() - bitsAt < info.biSizeImage)) return nullptr;
  const auto* header = reinterpret_cast<const BITMAPINFO*>(bytes.data() + sizeof file);
  HDC screen = GetDC(nullptr);
  // The header as the file holds it: a newer, longer one is read whole.
  HBITMAP bitmap =
      CreateDIBitmap(screen, &header->bmiHeader, CBM_INIT, bytes.data() + bitsAt, header, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (!bitmap) return nullptr;
  std::unique_ptr<TPicture> picture(new TPicture);
  picture->bitmap_ = bitmap;
  picture->width_ = info.biWidth;
  picture->height_ = rows;
  return picture;
}

// An icon file holds several images; the first one is shown, at its own size.
std::unique_ptr<TPicture> TPicture::FromIconFile(const std::string& bytes) {
#pragma pack(push, 1)
  struct TIconDir {
    WORD Reserved, Type, Count;
  };
  struct TIconEntry {
    BYTE Width, Height, Colours, Reserved;
    WORD Planes, BitCount;
    DWORD Size, Offset;
  };
#pragma pack(pop)
  TIconDir dir;
  TIconEntry entry;
  if (!ReadAt(bytes, 0, dir) || dir.Type != 1 || dir.Count == 0 || !ReadAt(bytes, sizeof dir, entry)) return nullptr;
  if (entry.Offset >= bytes.size() || bytes.size() - entry.Offset < entry.Size || entry.Size == 0) return nullptr;
  const int width = entry.Width ? entry.Width : 256, height = entry.Height ? entry.Height : 256;
  auto* image = reinterpret_cast<PBYTE>(const_cast<char*>(bytes.data() + entry.Offset));
  HICON icon = CreateIconFromResourceEx(image, entry.Size, TRUE, 0x00030000, width, height, LR_DEFAULTCOLOR);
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
  DWORD placeable = 0;
  if (ReadAt(bytes, 0, placeable) && placeable == 0x9AC6CDD7u && bytes.size() > 22) {
    METAFILEPICT picture = {MM_ANISOTROPIC, 0, 0, nullptr};
    metafile = SetWinMetaFileBits(static_cast<UINT>(bytes.size() - 22),
                                  reinterpret_cast<const BYTE*>(bytes.data() + 22), nullptr, &picture);
  } else {
    metafile = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
  }
  if (!metafile) return nullptr;
  ENHMETAHEADER header = {};
  GetEnhMetaFileHeader(metafile, sizeof header, &header);
  std::unique_ptr<TPicture> picture(new TPicture);
  picture->metafile_ = metafile;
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
    SetStretchBltMode(dc, HALFTONE);
    if (transparent) {
      const COLORREF key = GetPixel(source, 0, height_ - 1);
      GdiTransparentBlt(dc, target.left, target.top, w, h, source, 0, 0, width_, height_, key);
    } else {
      StretchBlt(dc, target.left, target.top, w, h, source, 0, 0, width_, height_, SRCCOPY);
    }
    SelectObject(source, old);
    DeleteDC(source);
  } else if (icon_) {
    DrawIconEx(dc, target.left, target.top, icon_, w, h, 0, nullptr, DI_NORMAL);
  } else if (metafile_) {
    PlayEnhMetaFile(dc, metafile_, &target);
  }
}
