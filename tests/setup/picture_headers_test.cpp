// The header checks pictures pass before the system's decoders see them.
#include <gtest/gtest.h>

#include <cstring>

#include "buffer_type.h"
#include "file_stream.h"
#include "picture_headers.h"

namespace {

// Reads a picture from the demo layout below the source tree; a failed read is recorded as a test
// failure.
std::string Demo(const std::string& name) {
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(std::string(TARN_SOURCE_DIR) + "/examples/demo/layout/DemoInstall/" + name, bytes));
  return bytes;
}

// Writes little-endian values in place through &b[at], so at + 2 or at + 4 must lie within the
// string.
void Put16(std::string& b, size_t at, uint16_t v) { StoreU16(reinterpret_cast<uint8_t*>(&b[at]), v); }
void Put32(std::string& b, size_t at, uint32_t v) { StoreU32(reinterpret_cast<uint8_t*>(&b[at]), v); }

// A 2 x 2 bitmap of 8 bits per pixel with two colours: 14 + 40 + 8 bytes of
// headers and table, then two rows of 4 bytes.
std::string SmallBitmap() {
  // Offsets follow the BMP layout: 2 file size, 10 pixel offset 62 = 14 + 40 + 8, 14 information
  // header size, 18 width, 22 height, 26 planes, 28 bits per pixel, 46 colours used; two colours
  // of 4 bytes make the 8-byte table.
  std::string b(14 + 40 + 8 + 8, '\0');
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, uint32_t(b.size()));
  Put32(b, 10, 62);
  Put32(b, 14, 40);
  Put32(b, 18, 2);
  Put32(b, 22, 2);
  Put16(b, 26, 1);
  Put16(b, 28, 8);
  Put32(b, 46, 2);
  return b;
}

TEST(PictureHeaders, KindByExtension) {
  const struct {
    const char* Name;
    TPictureKind Kind;
  } cases[] = {{"banner.bmp", TPictureKind::Bitmap}, {"A.BMP", TPictureKind::Bitmap},
               {"icon.ico", TPictureKind::Icon},     {"x.emf", TPictureKind::Metafile},
               {"x.WMF", TPictureKind::Metafile},    {"p.jpg", TPictureKind::Jpeg},
               {"p.jpeg", TPictureKind::Jpeg},       {"p.png", TPictureKind::None},
               {"bmp", TPictureKind::None},          {"dir.bmp\\file", TPictureKind::None}};
  for (const auto& c : cases) EXPECT_EQ(PictureKindOf(c.Name), c.Kind) << c.Name;
}

// 22 is the 6-byte icon folder header plus one 16-byte entry, so the image follows the folder
// directly.
TEST(PictureHeaders, TheDemosPicturesPass) {
  const std::optional<TBitmapLayout> banner = CheckBitmapFile(Demo("banner.bmp"));
  ASSERT_TRUE(banner);
  EXPECT_GT(banner->Width, 0);
  EXPECT_GT(banner->Rows, 0);
  const std::optional<TIconImage> icon = CheckIconFile(Demo("icon.ico"));
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->Offset, 22u);
}

// BitsSize 8 is two rows of two 8-bit pixels, each row padded to 4 bytes.
TEST(PictureHeaders, BitmapLayout) {
  const std::optional<TBitmapLayout> layout = CheckBitmapFile(SmallBitmap());
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->Width, 2);
  EXPECT_EQ(layout->Rows, 2);
  EXPECT_EQ(layout->HeaderSize, 40u);
  EXPECT_EQ(layout->BitsOffset, 62u);
  EXPECT_EQ(layout->BitsSize, 8u);
}

// Each case changes one field of a valid bitmap, so the refusal comes from that field alone. With
// a header size of 41, the 8-byte table ends at 14 + 41 + 8 = 63, past the pixel offset 62.
TEST(PictureHeaders, BitmapsThatWouldMakeTheDecoderReadTooFar) {
  const struct {
    const char* Label;
    void (*Change)(std::string&);
  } cases[] = {
      {"not BM", [](std::string& b) { b[1] = 'X'; }},
      {"cut in the pixels", [](std::string& b) { b.pop_back(); }},
      {"cut in the header", [](std::string& b) { b.resize(50); }},
      {"pixels before the colour table's end", [](std::string& b) { Put32(b, 10, 61); }},
      {"pixels past the end", [](std::string& b) { Put32(b, 10, uint32_t(b.size())); }},
      {"short information header", [](std::string& b) { Put32(b, 14, 12); }},
      {"information header past the pixels", [](std::string& b) { Put32(b, 14, 41); }},
      // 14 + 0xFFFFFFF0 wraps to a small sum in 32-bit arithmetic.
      {"information header of 4 GB", [](std::string& b) { Put32(b, 14, 0xFFFFFFF0u); }},
      {"more than 256 colours", [](std::string& b) { Put32(b, 46, 257); }},
      {"zero width", [](std::string& b) { Put32(b, 18, 0); }},
      {"negative width", [](std::string& b) { Put32(b, 18, uint32_t(-2)); }},
      {"zero height", [](std::string& b) { Put32(b, 22, 0); }},
      {"too tall", [](std::string& b) { Put32(b, 22, 30001); }},
      {"too tall top-down", [](std::string& b) { Put32(b, 22, uint32_t(-30001)); }},
      // 30000 rows of 30000 pixels at 65535 bits: far more than 4 GB of
      // pixels, a product that wraps in 32-bit arithmetic.
      {"huge depth", [](std::string& b) {
         Put32(b, 18, 30000);
         Put32(b, 22, 30000);
         Put16(b, 28, 65535);
         // Colours used goes to 0, so the colour count is not what refuses this bitmap.
         Put32(b, 46, 0);
       }},
      {"compressed without an image size", [](std::string& b) { Put32(b, 30, 1); }},
      {"compressed image size past the end", [](std::string& b) {
         Put32(b, 30, 1);
         Put32(b, 34, 9);
       }},
  };
  for (const auto& c : cases) {
    std::string b = SmallBitmap();
    c.Change(b);
    EXPECT_FALSE(CheckBitmapFile(b)) << c.Label;
  }
  // With compression 1, an image size of 8 fits the 8 bytes present, while 9 is refused.
  std::string rle = SmallBitmap();
  Put32(rle, 30, 1);
  Put32(rle, 34, 8);
  EXPECT_TRUE(CheckBitmapFile(rle)) << "compressed, image size inside";
  std::string topDown = SmallBitmap();
  // A negative height marks a top-down bitmap; Rows gives the row count, 2, not the sign.
  Put32(topDown, 22, uint32_t(-2));
  ASSERT_TRUE(CheckBitmapFile(topDown));
  EXPECT_EQ(CheckBitmapFile(topDown)->Rows, 2);
}

TEST(PictureHeaders, Icons) {
  // One 16 x 16 image of 40 bytes at offset 22.
  std::string icon(22 + 40, '\0');
  // Icon folder: type 1 at 2, one image at 4, width and height bytes at 6 and 7, image size at 14
  // and image offset at 18.
  Put16(icon, 2, 1);
  Put16(icon, 4, 1);
  icon[6] = 16;
  icon[7] = 16;
  Put32(icon, 14, 40);
  Put32(icon, 18, 22);
  ASSERT_TRUE(CheckIconFile(icon));
  EXPECT_EQ(CheckIconFile(icon)->Width, 16);
  const struct {
    const char* Label;
    void (*Change)(std::string&);
  } cases[] = {
      {"cursor type", [](std::string& b) { Put16(b, 2, 2); }},
      {"no images", [](std::string& b) { Put16(b, 4, 0); }},
      {"image past the end", [](std::string& b) { Put32(b, 14, 41); }},
      {"empty image", [](std::string& b) { Put32(b, 14, 0); }},
      {"offset past the end", [](std::string& b) { Put32(b, 18, uint32_t(b.size())); }},
      {"offset and size wrap", [](std::string& b) { Put32(b, 14, 0xFFFFFFF0u); }},
      {"cut folder", [](std::string& b) { b.resize(21); }},
  };
  // "cut folder" keeps 21 bytes, one short of the header plus one entry.
  for (const auto& c : cases) {
    std::string b = icon;
    c.Change(b);
    EXPECT_FALSE(CheckIconFile(b)) << c.Label;
  }
  // A width byte of 0 is read as 256 pixels.
  icon[6] = 0;
  EXPECT_EQ(CheckIconFile(icon)->Width, 256) << "0 stands for 256";
}

TEST(PictureHeaders, JpegAndMetafileMarkers) {
  // JPEG data needs at least four bytes starting FF D8 FF; three bytes are refused.
  EXPECT_TRUE(IsJpegData(std::string("\xFF\xD8\xFF\xE0", 4)));
  EXPECT_FALSE(IsJpegData(std::string("\xFF\xD8\xFF", 3)));
  EXPECT_FALSE(IsJpegData("BM\xFF\xD8"));
  std::string placeable(23, '\0');
  Put32(placeable, 0, 0x9AC6CDD7u);
  EXPECT_TRUE(IsPlaceableMetafile(placeable));
  // A placeable metafile needs its key at offset 0 and at least one byte after its 22-byte header.
  placeable.resize(22);
  EXPECT_FALSE(IsPlaceableMetafile(placeable)) << "nothing after the header";
}

}  // namespace
