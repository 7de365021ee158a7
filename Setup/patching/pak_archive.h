// The game's pak archive format, in one place for the setup engine and the
// tools. From the start of the file:
//
//   data area   stored data of every entry at its record's Offset; data of
//               replaced entries stays behind as dead space
//   directory   one zlib stream of N records of 152 bytes
//   footer      s32 packed directory size, s32 N * 152, s32 format (5),
//               s32 N, s32 reserved (0)
//   trailer     version 1: none
//               version 2: "TNP2" + 9 bytes of plain password (read only)
//               version 3: "TNP3", u16 revision (1), "EIH2" (or "EIH1"
//               without the last byte), u8 key A, u8 key B, u16 L,
//               L bytes of enciphered password, u8 official flag
//
// Record (152 bytes): u16 marker 0x0A0D, u8 kind (1 sound container,
// 2 packed data), u8 0, u32 DOS date, s32 stored size, s32 unpacked size,
// s32 offset, s32 reserved, 128 bytes name (length byte 0-127, the name,
// zeros).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "buffer_type.h"
#include "file_stream.h"

inline constexpr size_t PakRecordSize = 152;
inline constexpr size_t PakFooterSize = 20;
inline constexpr size_t PakNameLimit = 127;
inline constexpr int32_t PakDirectoryFormat = 5;
inline constexpr uint16_t PakRecordMarker = 0x0A0D;
inline constexpr uint8_t PakKindSound = 1;
inline constexpr uint8_t PakKindPacked = 2;
// The reader finds "TNP3" only within the file's last 56 bytes, which leaves
// room for 41 enciphered bytes; the cipher keeps the length of its input.
inline constexpr size_t PakPasswordLimit = 41;
inline constexpr size_t PakTrailerSearch = 51;

struct TPakEntry {
  uint16_t Marker = PakRecordMarker;
  uint8_t Kind = PakKindPacked;
  uint8_t Pad = 0;
  uint32_t Date = 0;
  int32_t StoredSize = 0;
  int32_t UnpackedSize = 0;
  int32_t Offset = 0;
  int32_t Reserved = 0;
  std::string Name;  // at most 127 bytes

  static TPakEntry Decode(const uint8_t* record);
  // Writes 152 bytes; every byte after the name is 0.
  void EncodeTo(uint8_t* record) const;
  // Sets Name cut to 127 bytes.
  void SetName(const std::string& name);
};

struct TExtraInfo {
  bool HasPassword = false;
  bool Official = false;
  std::string Password;
};

struct TPakLayout {
  int64_t FileSize = 0;
  int TrailerVersion = 1;  // 1, 2 or 3
  int64_t TrailerLength = 0;
  TExtraInfo Extra;
  int32_t PackedDirectorySize = 0;
  int32_t UnpackedDirectorySize = 0;
  int64_t DirStart = 0;
  std::vector<TPakEntry> Entries;
};

enum class PakReadStatus { Ok, CorruptHeader };

// Reads the trailer, footer and directory. CorruptHeader covers a wrong
// footer, a directory that cannot be read or inflates to another size, a file
// too short for a footer, and a directory size that is not N * 152.
PakReadStatus ReadPakLayout(TStream& stream, TPakLayout& layout);

// The trailer's password: the leading letters and digits of the 9 bytes.
std::string PasswordFromTrailerV2(const uint8_t* nineBytes);

// The most a zlib stream of size bytes can inflate to: deflate codes at best
// 258 bytes in 2 bits (about 1032 to 1), and a few bytes more for the
// smallest streams.
constexpr uint64_t MaxInflatedSize(uint64_t size) { return size * 1032 + 1024; }
// Inflates a zlib stream that must give exactly expected bytes (0 included).
// False for a damaged stream or another length, and at once, without
// allocating, for a length above MaxInflatedSize(size).
bool InflateExact(const uint8_t* stream, size_t size, size_t expected, TBytes& out);
// Level-9 zlib stream of the bytes.
TBytes DeflateLevel9(const uint8_t* data, size_t size);
// XORs the stream's first 4 bytes (little-endian) with the CRC-32 of the rest;
// its own inverse. Streams of 4 bytes or fewer stay unchanged.
void ScramblePackedStream(TBytes& stream);

// Directory stream, footer and version-3 trailer, ready to be written at the
// end of the data area. keyA and keyB are the password cipher's seeds.
TBytes EncodePakTail(const std::vector<const TPakEntry*>& entries, const TExtraInfo& extra, uint8_t keyA,
                     uint8_t keyB);
// The same with a version-1 (none) or version-2 trailer, for tools that write
// paks of older versions.
TBytes EncodePakTailVersion(const std::vector<const TPakEntry*>& entries, const TExtraInfo& extra, int version,
                            uint8_t keyA, uint8_t keyB);

// The stored bytes of a file as the pak keeps it: a sound container for a
// ".wav" name (nothing when the WAV is not canonical and must be left out),
// otherwise the scrambled level-9 zlib stream. kind receives the record kind.
std::optional<TBytes> MakePakStoredData(const std::string& name, const TBytes& content, uint8_t& kind);
bool IsPakSoundName(const std::string& name);

// The stored data of a record as the game reads it back: packed data
// unscrambled and inflated; a sound container as stored. False when the data
// cannot be read or inflated.
bool ReadPakEntryData(TStream& stream, const TPakEntry& entry, TBytes& out);
