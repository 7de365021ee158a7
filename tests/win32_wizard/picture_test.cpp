// Pictures of image controls from package bytes: each decoder by the entry
// name's extension, and bytes that do not decode give no picture.
#include <windows.h>

#include <cstdio>
#include <string>

#include <jpeglib.h>
#include <gtest/gtest.h>

#include "file_stream.h"
#include "picture.h"

// A small JPEG of one colour, made with libjpeg's encoder.
std::string SolidJpeg(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
  jpeg_compress_struct info = {};
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // libjpeg allocates and grows the output buffer itself; out and size hold it once compression
  // finishes, so it is copied into bytes and then freed with free.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // jpeg_set_defaults reads in_color_space and input_components, so it must come after they are
  // set.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::string row;
  // One scanline of width R, G, B triples, so width 24 gives 72 bytes; every line of the image
  // reuses it.
  for (int x = 0; x < width; ++x) row += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
  // next_scanline counts the lines written so far, so the loop writes exactly image_height lines.
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {reinterpret_cast<JSAMPLE*>(row.data())};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  std::string bytes(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&info);
  free(out);
  return bytes;
}

namespace {
std::string Metafile() {
  // A null file name records the metafile in memory; the drawing is a single 40 x 20 rectangle.
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  Rectangle(dc, 0, 0, 40, 20);
  HENHMETAFILE metafile = CloseEnhMetaFile(dc);
  // Called with size 0, GetEnhMetaFileBits returns the byte count, which sizes the string before
  // the second call fills it.
  std::string bytes(GetEnhMetaFileBits(metafile, 0, nullptr), '\0');
  GetEnhMetaFileBits(metafile, static_cast<UINT>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data()));
  DeleteEnhMetaFile(metafile);
  return bytes;
}

std::string DemoFile(const std::string& name) {
  std::string bytes;
  // The test asserts these bytes are not empty before decoding them.
  ReadWholeFile(std::string(TARN_SOURCE_DIR) + "/examples/demo/layout/" + name, bytes);
  return bytes;
}

// An 8-bit bitmap whose pixels start right after the header, where its
// colour table should be.
std::string PaletteBitmapWithoutPalette() {
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = 4;
  info.biHeight = 4;
  info.biPlanes = 1;
  info.biBitCount = 8;
  file.bfType = 0x4D42;
  // The offset points straight past the info header, leaving no room for the colour table an 8-bit
  // bitmap needs. The 16 bytes appended are the 4 x 4 pixels, one byte each.
  file.bfOffBits = sizeof file + sizeof info;
  std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
  bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
  bytes.append(16, '\x01');
  file.bfSize = static_cast<DWORD>(bytes.size());
  return bytes;
}

// A 4 x 4 24-bit bitmap of one colour with the long header image editors
// write today.
std::string SolidV5Bitmap(unsigned char r, unsigned char g, unsigned char b) {
  BITMAPFILEHEADER file = {};
  BITMAPV5HEADER info = {};
  info.bV5Size = sizeof info;
  info.bV5Width = 4;
  info.bV5Height = 4;
  info.bV5Planes = 1;
  info.bV5BitCount = 24;
  info.bV5Compression = BI_RGB;
  info.bV5CSType = 0x73524742;  // 'sRGB'
  file.bfType = 0x4D42;
  // With 24 bits per pixel there is no colour table, so the pixels follow the V5 header directly.
  file.bfOffBits = sizeof file + sizeof info;
  std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
  bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
  for (int row = 0; row < 4; ++row)
    for (int x = 0; x < 4; ++x) bytes += {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
  return bytes;
}

COLORREF CentrePixel(const TPicture& picture) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // The bitmap is made compatible with the screen, not the memory DC, so it gets the screen's
  // colour depth instead of a one-bit bitmap.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, picture.Width(), picture.Height());
  HGDIOBJ old = SelectObject(memory, bitmap);
  const RECT all = {0, 0, picture.Width(), picture.Height()};
  picture.Draw(memory, all, false);
  // Reads the middle pixel, for example 12, 8 for the 24 x 16 JPEG.
  const COLORREF pixel = GetPixel(memory, picture.Width() / 2, picture.Height() / 2);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixel;
}
}  // namespace

TEST(Picture, EachDecoderByExtension) {
  const std::string jpeg = SolidJpeg(24, 16, 200, 40, 10);
  const struct {
    std::string Name, Bytes;
    int Width, Height;
  } cases[] = {
      {"photo.jpg", jpeg, 24, 16},
      {"PHOTO.JPEG", jpeg, 24, 16},
      {"banner.bmp", DemoFile("DemoInstall/banner.bmp"), -1, -1},
      {"icon.ico", DemoFile("DemoInstall/icon.ico"), -1, -1},
      {"shape.emf", Metafile(), -1, -1},
      {"v5.bmp", SolidV5Bitmap(30, 150, 90), 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_FALSE(c.Bytes.empty());
    // PHOTO.JPEG checks that an upper-case name and the .jpeg spelling both reach the JPEG
    // decoder.
    auto picture = TPicture::Decode(c.Name, c.Bytes);
    ASSERT_NE(picture, nullptr);
    EXPECT_GT(picture->Width(), 0);
    EXPECT_GT(picture->Height(), 0);
    // A width of -1 marks demo files and the metafile, whose exact size is not pinned; only a
    // positive size is required of them.
    if (c.Width > 0) {
      EXPECT_EQ(picture->Width(), c.Width);
      EXPECT_EQ(picture->Height(), c.Height);
    }
  }
  // The JPEG's colour survives (within the codec's loss).
  auto photo = TPicture::Decode("photo.jpg", jpeg);
  const COLORREF pixel = CentrePixel(*photo);
  // JPEG is lossy even at quality 95, so each channel may be off by up to 6.
  EXPECT_NEAR(GetRValue(pixel), 200, 6);
  EXPECT_NEAR(GetGValue(pixel), 40, 6);
  EXPECT_NEAR(GetBValue(pixel), 10, 6);
  // Bitmaps are lossless, so the V5 bitmap must give back exactly the colour it was written with,
  // in red, green, blue order.
  EXPECT_EQ(CentrePixel(*TPicture::Decode("v5.bmp", SolidV5Bitmap(30, 150, 90))), RGB(30, 150, 90));
}

TEST(Picture, BytesThatDoNotDecodeGiveNoPicture) {
  const std::string jpeg = SolidJpeg(8, 8, 1, 2, 3);
  const struct {
    std::string Name, Bytes;
  } cases[] = {
      {"cut.jpg", jpeg.substr(0, 40)},
      {"text.jpg", "not a picture at all"},
      {"cut.bmp", DemoFile("DemoInstall/banner.bmp").substr(0, 60)},
      {"colourless.bmp", PaletteBitmapWithoutPalette()},
      {"text.ico", "ICON"},
      {"text.emf", "EMF?"},
      {"photo.png", jpeg},  // no decoder for the extension
      {"empty.bmp", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case must give no picture at all rather than a partial one. This covers truncated data,
    // plain text, a missing colour table, an empty buffer, and JPEG bytes under a .png name, for
    // which there is no decoder.
    EXPECT_EQ(TPicture::Decode(c.Name, c.Bytes), nullptr);
  }
}
