/*
 * Checks picture entries as plain bytes before any decoder sees them. The extension picks a
 * decoder kind. The bitmap, icon, JPEG and placeable-metafile tests read header fields at fixed
 * offsets. Each test first confirms the string is long enough for the fields it reads. The bitmap
 * and icon checks reject stated offsets or sizes that reach past the bytes given, and they return
 * the offsets and sizes the decoder will use.
 */
#include "picture_headers.h"

#include "ansi_text.h"
#include "buffer_type.h"

namespace {
// No bound is applied here; every caller checks bytes.size() before reading.
const uint8_t* At(const std::string& bytes, size_t offset) {
  return reinterpret_cast<const uint8_t*>(bytes.data()) + offset;
}

constexpr uint32_t kCompressionRgb = 0, kCompressionBitFields = 3;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr int32_t kLargestSide = 30000;
}  // namespace

TPictureKind PictureKindOf(const std::string& entryName) {
  // rfind takes the last dot, so "logo.old.BMP" gives "bmp". A name without a dot, or one ending
  // in a dot, gives None.
  const size_t dot = entryName.rfind('.');
  if (dot == std::string::npos) return TPictureKind::None;
  const std::string ext = AsciiLowerCase(entryName.substr(dot + 1));
  if (ext == "bmp") return TPictureKind::Bitmap;
  if (ext == "ico") return TPictureKind::Icon;
  if (ext == "emf" || ext == "wmf") return TPictureKind::Metafile;
  if (ext == "jpg" || ext == "jpeg") return TPictureKind::Jpeg;
  return TPictureKind::None;
}

std::optional<TBitmapLayout> CheckBitmapFile(const std::string& bytes) {
  constexpr size_t info = TBitmapLayout::FileHeaderSize;
  // The length test covers the 14-byte file header plus a 40-byte information header (54 bytes),
  // so every field read below, the last ending at byte 50, lies inside the string.
  if (bytes.size() < info + kInfoHeaderSize || LoadU16(At(bytes, 0)) != 0x4D42) return std::nullopt;
  TBitmapLayout layout;
  layout.BitsOffset = LoadU32(At(bytes, 10));
  layout.HeaderSize = LoadU32(At(bytes, info));
  const auto width = static_cast<int32_t>(LoadU32(At(bytes, info + 4)));
  const auto height = static_cast<int32_t>(LoadU32(At(bytes, info + 8)));
  const uint16_t bitCount = LoadU16(At(bytes, info + 14));
  const uint32_t compression = LoadU32(At(bytes, info + 16));
  const uint32_t imageSize = LoadU32(At(bytes, info + 20));
  const uint32_t coloursUsed = LoadU32(At(bytes, info + 32));
  // Width must be positive. Height may be negative, meaning top-down rows, so it is bounded on
  // both sides.
  if (layout.HeaderSize < kInfoHeaderSize || width <= 0 || width > kLargestSide || height == 0 ||
      height > kLargestSide || height < -kLargestSide)
    return std::nullopt;
  layout.Width = width;
  layout.Rows = height < 0 ? -height : height;
  // Rows are padded to whole 4-byte words: width 10 at 24 bits is 240 bits, and (240 + 31) / 32 *
  // 4 = 32 bytes per row.
  const uint64_t stride = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
  const bool packed = compression == kCompressionRgb || compression == kCompressionBitFields;
  // The header, its masks and colour table must lie before the pixels, and
  // the pixels inside the bytes: the decoder reads as far as they say.
  const uint64_t colours = coloursUsed ? coloursUsed : bitCount <= 8 ? uint64_t{1} << bitCount : 0;
  // Twelve bytes of masks are added only after a 40-byte header with bit fields; longer headers
  // are taken as covering them.
  const uint64_t masks = compression == kCompressionBitFields && layout.HeaderSize == kInfoHeaderSize ? 12 : 0;
  // For example, an 8-bit uncompressed bitmap with a 40-byte header needs BitsOffset of at least
  // 14 + 40 + 0 + 256 * 4 = 1078.
  if (coloursUsed > 256 || info + uint64_t{layout.HeaderSize} + masks + colours * 4 > layout.BitsOffset)
    return std::nullopt;
  if (layout.BitsOffset >= bytes.size()) return std::nullopt;
  const uint64_t available = bytes.size() - layout.BitsOffset;
  layout.BitsSize = packed ? stride * static_cast<uint64_t>(layout.Rows) : imageSize;
  // Uncompressed and bit-field bitmaps need every padded row present. Other compressions need a
  // non-zero stated image size that fits after BitsOffset.
  if (packed ? available < layout.BitsSize : imageSize == 0 || available < imageSize) return std::nullopt;
  return layout;
}

std::optional<TIconImage> CheckIconFile(const std::string& bytes) {
  // A 6-byte folder (reserved, type, count), then 16-byte image entries:
  // width, height, colours, reserved, planes, bit count, size, offset.
  constexpr size_t entry = 6;
  // The folder and one full entry must be present, the type at offset 2 must be 1, and the image
  // count at offset 4 must not be zero.
  if (bytes.size() < entry + 16 || LoadU16(At(bytes, 2)) != 1 || LoadU16(At(bytes, 4)) == 0) return std::nullopt;
  TIconImage image;
  image.Size = LoadU32(At(bytes, entry + 8));
  image.Offset = LoadU32(At(bytes, entry + 12));
  // The offset is tested first, so bytes.size() - Offset cannot wrap before Size is compared with
  // what remains.
  if (image.Offset >= bytes.size() || bytes.size() - image.Offset < image.Size || image.Size == 0)
    return std::nullopt;
  const uint8_t width = *At(bytes, entry), height = *At(bytes, entry + 1);
  // A width or height byte of 0 means 256.
  image.Width = width ? width : 256;
  image.Height = height ? height : 256;
  return image;
}

bool IsJpegData(const std::string& bytes) {
  return bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

bool IsPlaceableMetafile(const std::string& bytes) {
  // The size must be strictly greater than the 22-byte header, so at least one byte follows it.
  return bytes.size() > PlaceableMetafileHeaderSize && LoadU32(At(bytes, 0)) == 0x9AC6CDD7u;
}
