// Arbitrary bytes as a picture entry. The header checks read only inside the
// bytes, and whatever they let through for the system's decoders describes
// bytes that are there: a bitmap's headers, masks and colour table end
// before its pixels and its pixels end inside the file; an icon's first image
// lies inside the file; JPEG data starts with its marker.
#include <cstdint>
#include <string>

#include "buffer_type.h"
#include "picture_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exact size, so a read past the end is caught.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (std::optional<TBitmapLayout> bitmap = CheckBitmapFile(bytes)) {
    if (size < TBitmapLayout::FileHeaderSize + 40 || bitmap->HeaderSize < 40) __builtin_trap();
    if (uint64_t{TBitmapLayout::FileHeaderSize} + bitmap->HeaderSize > bitmap->BitsOffset) __builtin_trap();
    if (bitmap->BitsOffset >= size || bitmap->BitsSize > size - bitmap->BitsOffset) __builtin_trap();
    const uint16_t bitCount = LoadU16(data + TBitmapLayout::FileHeaderSize + 14);
    const uint32_t compression = LoadU32(data + TBitmapLayout::FileHeaderSize + 16);
    if (compression == 0 || compression == 3) {
      // Whole rows of the stated width and depth.
      const uint64_t rowBits = uint64_t(bitmap->Width) * bitCount;
      if (bitmap->BitsSize < (rowBits + 7) / 8 * uint64_t(bitmap->Rows)) __builtin_trap();
    } else if (bitmap->BitsSize == 0) {
      __builtin_trap();
    }
    if (bitmap->Width < 1 || bitmap->Width > 30000 || bitmap->Rows < 1 || bitmap->Rows > 30000) __builtin_trap();
  }
  if (std::optional<TIconImage> icon = CheckIconFile(bytes)) {
    if (icon->Size == 0 || icon->Offset >= size || icon->Size > size - icon->Offset) __builtin_trap();
    if (icon->Width < 1 || icon->Width > 256 || icon->Height < 1 || icon->Height > 256) __builtin_trap();
  }
  if (IsJpegData(bytes) && (size < 4 || data[0] != 0xFF || data[1] != 0xD8)) __builtin_trap();
  if (IsPlaceableMetafile(bytes) && size <= PlaceableMetafileHeaderSize) __builtin_trap();
  return 0;
}
