// The checks a picture's bytes pass before the system's decoders see them.
// Image controls take pictures from package entries; the system's bitmap and
// icon functions read as far as the headers say, so the headers must first
// be shown to describe bytes that are there. Portable, so they are tested and
// fuzzed natively; the window layer (picture.cpp) decodes what passes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The decoder an entry name's extension picks (any case).
enum class TPictureKind { None, Bitmap, Icon, Metafile, Jpeg };
TPictureKind PictureKindOf(const std::string& entryName);

// A bitmap file: a 14-byte file header, an information header of HeaderSize
// bytes (40 or a newer, longer one), bit masks and colour table, then the
// pixels at BitsOffset.
struct TBitmapLayout {
  static constexpr uint32_t FileHeaderSize = 14;
  int32_t Width = 0;
  int32_t Rows = 0;  // the height without its sign (negative: top-down rows)
  uint32_t HeaderSize = 0;
  uint32_t BitsOffset = 0;
  uint64_t BitsSize = 0;  // pixel bytes the decoder reads
};
// The layout when the file is a bitmap ("BM") of 1 to 30000 pixels each way
// whose headers, masks and colour table (at most 256 colours) lie before the
// pixels and whose pixels lie inside the bytes: whole rows for uncompressed
// and bit-field bitmaps, the stated image size for the others. Sums are
// 64-bit, so the check means the same in a 32-bit program.
std::optional<TBitmapLayout> CheckBitmapFile(const std::string& bytes);

// The first image of an icon file (the one shown, at its own size).
struct TIconImage {
  uint32_t Offset = 0;
  uint32_t Size = 0;
  int32_t Width = 0, Height = 0;  // 0 in the file stands for 256
};
// The first image when the file is an icon (type 1, at least one image) and
// that image's bytes are not empty and lie inside the file.
std::optional<TIconImage> CheckIconFile(const std::string& bytes);

// JPEG data: the start-of-image marker and the first byte of the next one.
// Only such bytes go to the platform's picture loader, which would take a
// bitmap or an icon as well.
bool IsJpegData(const std::string& bytes);

// An old placeable metafile: its key at 0; the Windows metafile follows the
// 22-byte header. Anything else is taken as an enhanced metafile.
inline constexpr uint32_t PlaceableMetafileHeaderSize = 22;
bool IsPlaceableMetafile(const std::string& bytes);
