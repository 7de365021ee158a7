#include "picture.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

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

struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1);
}
void JpegSilence(j_common_ptr, int) {}
void JpegNoOutput(j_common_ptr) {}

// The decoding part that may jump out; it touches no object with a
// destructor, so the jump leaves nothing behind but what the caller frees.
bool JpegDecode(jpeg_decompress_struct& info, TJpegError& error, const std::string& bytes, unsigned char*& pixels,
                HBITMAP& bitmap, int& width, int& height) {
  if (setjmp(error.Jump)) return false;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  info.out_color_space = JCS_RGB;  // grey pictures come out as RGB too
  jpeg_start_decompress(&info);
  if (info.output_components != 3 || info.output_width > 30000 || info.output_height > 30000) return false;
  width = static_cast<int>(info.output_width);
  height = static_cast<int>(info.output_height);
  BITMAPINFO header = {};
  header.bmiHeader.biSize = sizeof header.bmiHeader;
  header.bmiHeader.biWidth = width;
  header.bmiHeader.biHeight = -height;  // top-down
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  bitmap = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return false;
  pixels = static_cast<unsigned char*>(bits);
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  while (info.output_scanline < info.output_height) {
    unsigned char* row = pixels + stride * info.output_scanline;
    JSAMPROW rows[1] = {row};
    jpeg_read_scanlines(&info, rows, 1);
    for (int x = 0; x < width; ++x) std::swap(row[x * 3], row[x * 3 + 2]);  // RGB -> BGR
  }
  jpeg_finish_decompress(&info);
  return true;
}
}  // namespace

HBITMAP DecodeJpeg(const std::string& bytes, int& width, int& height) {
  jpeg_decompress_struct info = {};
  TJpegError error = {};
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = JpegErrorExit;
  error.Manager.emit_message = JpegSilence;
  error.Manager.output_message = JpegNoOutput;
  unsigned char* pixels = nullptr;
  HBITMAP bitmap = nullptr;
  const bool ok = JpegDecode(info, error, bytes, pixels, bitmap, width, height);
  jpeg_destroy_decompress(&info);
  if (!ok && bitmap) {
    DeleteObject(bitmap);
    bitmap = nullptr;
  }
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
  HBITMAP bitmap = CreateDIBitmap(screen, &info, CBM_INIT, bytes.data() + bitsAt, header, DIB_RGB_COLORS);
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
      TransparentBlt(dc, target.left, target.top, w, h, source, 0, 0, width_, height_, key);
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
