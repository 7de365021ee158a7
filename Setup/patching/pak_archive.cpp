/*
 * Reads and writes pak archive directories and tails, and the stored form of their entries.
 * ReadPakLayout first looks for a trailer at the end of the file, either a plain-password one or
 * an encrypted extra-info one. It then reads the footer before that trailer and inflates and
 * decodes the directory that precedes the footer. EncodePakTail builds the same tail for writing.
 * Packed entries are zlib streams whose first four bytes are XORed with a CRC of the rest;
 * MakePakStoredData produces them and ReadPakEntryData undoes them.
 */
#include "pak_archive.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <new>

#include "ansi_text.h"
#include "crc32.h"
#include "package_file.h"
#include "pak_password_cipher.h"
#include "wave_container.h"

namespace {
// Larger directories than this are not paks the game wrote.
constexpr int64_t kDirectoryLimit = int64_t(1) << 30;

bool ReadAt(TStream& s, int64_t pos, void* dest, size_t n) { return pos >= 0 && s.Seek(pos) && s.ReadExact(dest, n); }

bool IsAlnum(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

void PutS32(TBytes& out, int32_t v) { PutU32(out, static_cast<uint32_t>(v)); }
}  // namespace

// Record layout: a u16 marker, kind and pad bytes, a u32 date, then stored size, unpacked size,
// offset and reserved as 32-bit values. The name length byte is at 24 and the name starts at 25; a
// length above PakNameLimit is cut to it.
TPakEntry TPakEntry::Decode(const uint8_t* r) {
  TPakEntry e;
  e.Marker = LoadU16(r);
  e.Kind = r[2];
  e.Pad = r[3];
  e.Date = LoadU32(r + 4);
  e.StoredSize = static_cast<int32_t>(LoadU32(r + 8));
  e.UnpackedSize = static_cast<int32_t>(LoadU32(r + 12));
  e.Offset = static_cast<int32_t>(LoadU32(r + 16));
  e.Reserved = static_cast<int32_t>(LoadU32(r + 20));
  size_t len = r[24] > PakNameLimit ? PakNameLimit : r[24];
  e.Name.assign(reinterpret_cast<const char*>(r + 25), len);
  return e;
}

// The record is zeroed first, so bytes after the name are 0. Names are cut to PakNameLimit, as
// SetName does.
void TPakEntry::EncodeTo(uint8_t* r) const {
  std::memset(r, 0, PakRecordSize);
  StoreU16(r, Marker);
  r[2] = Kind;
  r[3] = Pad;
  StoreU32(r + 4, Date);
  StoreU32(r + 8, static_cast<uint32_t>(StoredSize));
  StoreU32(r + 12, static_cast<uint32_t>(UnpackedSize));
  StoreU32(r + 16, static_cast<uint32_t>(Offset));
  StoreU32(r + 20, static_cast<uint32_t>(Reserved));
  size_t len = Name.size() > PakNameLimit ? PakNameLimit : Name.size();
  r[24] = static_cast<uint8_t>(len);
  std::memcpy(r + 25, Name.data(), len);
}

void TPakEntry::SetName(const std::string& name) { Name = name.substr(0, PakNameLimit); }

// Takes at most 9 leading letters or digits and stops at the first other byte, so the writer's
// zero padding drops off; for example, "abc" followed by six zeros reads back as "abc".
std::string PasswordFromTrailerV2(const uint8_t* p) {
  std::string pw;
  for (int i = 0; i < 9 && IsAlnum(p[i]); ++i) pw += static_cast<char>(p[i]);
  return pw;
}

PakReadStatus ReadPakLayout(TStream& s, TPakLayout& layout) {
  layout = TPakLayout{};
  int64_t size = s.Size();
  if (size < 0) return PakReadStatus::CorruptHeader;
  layout.FileSize = size;
  uint8_t tail[13];
  // A 13-byte tail with the TNP2 marker (4 marker bytes, then 9 password bytes) is checked first
  // and takes precedence over any TNP3 search.
  if (size >= 13 && ReadAt(s, size - 13, tail, 13) && std::memcmp(tail, "TNP2", 4) == 0) {
    layout.TrailerVersion = 2;
    layout.TrailerLength = 13;
    layout.Extra.Password = PasswordFromTrailerV2(tail + 4);
    layout.Extra.HasPassword = !layout.Extra.Password.empty();
  } else {
    int64_t found = -1;
    // Scans backwards over up to PakTrailerSearch positions. found counts the bytes after the
    // 6-byte group of marker and u16; that u16 is not checked.
    for (int64_t i = 0; i < int64_t(PakTrailerSearch); ++i) {
      uint8_t marker[6];
      if (size - i - 6 < 0) break;
      if (ReadAt(s, size - i - 6, marker, 6) && std::memcmp(marker, "TNP3", 4) == 0) {
        found = i;
        break;
      }
    }
    // A found of 0 means nothing follows the marker, which is treated as no trailer, so
    // TrailerLength stays 0.
    if (found > 0) {
      layout.TrailerVersion = 3;
      layout.TrailerLength = found + 6;
      // Everything after the marker lies within the last `found` bytes.
      TBytes info(static_cast<size_t>(found));
      if (ReadAt(s, size - found, info.data(), info.size()) && info.size() >= 4) {
        bool eih1 = std::memcmp(info.data(), "EIH1", 4) == 0;
        bool eih2 = std::memcmp(info.data(), "EIH2", 4) == 0;
        if ((eih1 || eih2) && info.size() >= 8) {
          // The block holds a 4-byte tag, two key bytes, a u16 cipher length, the cipher and, for
          // EIH2, one flag byte. A length running past the block is cut to the bytes present.
          uint8_t keyA = info[4], keyB = info[5];
          size_t len = LoadU16(info.data() + 6);
          size_t avail = info.size() - 8;
          std::string cipher(reinterpret_cast<const char*>(info.data() + 8), len < avail ? len : avail);
          TMarskEncryptionType crypt;
          crypt.Seed1 = keyA;
          crypt.Seed2 = keyB;
          // Key bytes no writer draws (the writer uses 2 to 6): unreadable.
          if (!cipher.empty() && !crypt.HasKeys()) return PakReadStatus::CorruptHeader;
          layout.Extra.Password = crypt.Decrypt(cipher);
          layout.Extra.HasPassword = !layout.Extra.Password.empty();
          if (eih2 && 8 + len < info.size()) layout.Extra.Official = info[8 + len] != 0;
        }
      }
    }
  }
  // The footer is five 32-bit fields just before the trailer: packed and unpacked directory size,
  // format, record count and a field that must be zero.
  int64_t footerPos = size - layout.TrailerLength - int64_t(PakFooterSize);
  uint8_t footer[PakFooterSize];
  if (footerPos < 0 || !ReadAt(s, footerPos, footer, PakFooterSize)) return PakReadStatus::CorruptHeader;
  layout.PackedDirectorySize = static_cast<int32_t>(LoadU32(footer));
  layout.UnpackedDirectorySize = static_cast<int32_t>(LoadU32(footer + 4));
  int32_t format = static_cast<int32_t>(LoadU32(footer + 8));
  int32_t count = static_cast<int32_t>(LoadU32(footer + 12));
  int32_t reserved = static_cast<int32_t>(LoadU32(footer + 16));
  if (format != PakDirectoryFormat || reserved != 0) return PakReadStatus::CorruptHeader;
  // The records are read from the inflated bytes, so their count must match.
  if (count < 0 || layout.UnpackedDirectorySize < 0 ||
      int64_t(count) * int64_t(PakRecordSize) != layout.UnpackedDirectorySize ||
      layout.UnpackedDirectorySize > kDirectoryLimit || layout.PackedDirectorySize < 0)
    return PakReadStatus::CorruptHeader;
  // The packed directory ends where the footer begins. MaxInflatedSize rejects an unpacked size
  // its packed bytes could not produce, before any buffer is sized from it.
  layout.DirStart = footerPos - layout.PackedDirectorySize;
  if (layout.DirStart < 0 ||
      uint64_t(layout.UnpackedDirectorySize) > MaxInflatedSize(uint64_t(layout.PackedDirectorySize)))
    return PakReadStatus::CorruptHeader;
  TBytes packed(static_cast<size_t>(layout.PackedDirectorySize));
  if (!packed.empty() && !ReadAt(s, layout.DirStart, packed.data(), packed.size()))
    return PakReadStatus::CorruptHeader;
  TBytes records;
  if (!InflateExact(packed.data(), packed.size(), static_cast<size_t>(layout.UnpackedDirectorySize), records))
    return PakReadStatus::CorruptHeader;
  layout.Entries.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    TPakEntry e = TPakEntry::Decode(records.data() + size_t(i) * PakRecordSize);
    e.Reserved = 0;
    layout.Entries.push_back(std::move(e));
  }
  return PakReadStatus::Ok;
}

// Fails, with out emptied, unless the zlib stream inflates to exactly expected bytes.
bool InflateExact(const uint8_t* data, size_t size, size_t expected, TBytes& out) {
  out.clear();
  // Nothing is allocated for a length the stream could not hold, so a size
  // field of a damaged archive cannot ask for memory its bytes do not back.
  if (expected > MaxInflatedSize(size)) return false;
  out.resize(expected);
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  if (!inflater) RaiseStandard<std::bad_alloc>("std::bad_alloc");
  // Without a length to report back, a stream succeeds only when it ends,
  // checksum included, after exactly expected bytes.
  uint8_t spareIn = 0, spareOut = 0;
  // The spare bytes give libdeflate a non-null pointer for zero-length input or output.
  const libdeflate_result result = libdeflate_zlib_decompress(inflater, size ? data : &spareIn, size,
                                                              expected ? out.data() : &spareOut, expected, nullptr);
  libdeflate_free_decompressor(inflater);
  if (result != LIBDEFLATE_SUCCESS) {
    out.clear();
    return false;
  }
  return true;
}

// Writes a zlib-wrapped stream, the format InflateExact reads. compressBound sizes the buffer for
// the worst case, and the buffer is shrunk to the real length afterwards.
TBytes DeflateLevel9(const uint8_t* data, size_t size) {
  uLongf len = compressBound(static_cast<uLong>(size));
  TBytes out(len);
  static const uint8_t empty = 0;
  if (compress2(out.data(), &len, size ? data : &empty, static_cast<uLong>(size), 9) != Z_OK)
    Raise(EPakError("zlib: cannot compress"));
  out.resize(len);
  return out;
}

// The CRC covers bytes 4 onward, which stay unchanged, so a second call restores the first four
// bytes and one function both scrambles and unscrambles. Streams of 4 bytes or fewer are left
// alone.
void ScramblePackedStream(TBytes& stream) {
  if (stream.size() <= 4) return;
  uint32_t crc = CRC32Of(stream.data() + 4, stream.size() - 4);
  StoreU32(stream.data(), LoadU32(stream.data()) ^ crc);
}

// Writes the deflated records, then the footer, then a trailer for version 2 or 3; any other
// version gets no trailer.
TBytes EncodePakTailVersion(const std::vector<const TPakEntry*>& entries, const TExtraInfo& extra, int version,
                            uint8_t keyA, uint8_t keyB) {
  TBytes records(entries.size() * PakRecordSize);
  for (size_t i = 0; i < entries.size(); ++i) entries[i]->EncodeTo(records.data() + i * PakRecordSize);
  TBytes out = DeflateLevel9(records.data(), records.size());
  int32_t packedSize = static_cast<int32_t>(out.size());
  PutS32(out, packedSize);
  PutS32(out, static_cast<int32_t>(records.size()));
  PutS32(out, PakDirectoryFormat);
  PutS32(out, static_cast<int32_t>(entries.size()));
  PutS32(out, 0);
  if (version == 2) {
    PutBytes(out, "TNP2", 4);
    uint8_t pw[9] = {0};
    std::memcpy(pw, extra.Password.data(), extra.Password.size() < 9 ? extra.Password.size() : 9);
    PutBytes(out, pw, 9);
  } else if (version == 3) {
    TMarskEncryptionType crypt;
    crypt.Seed1 = keyA;
    crypt.Seed2 = keyB;
    // An empty password stores an empty cipher, which the reader accepts whatever the key bytes
    // are.
    std::string cipher = extra.Password.empty() ? std::string() : crypt.Encrypt(extra.Password);
    PutBytes(out, "TNP3", 4);
    PutU16(out, 1);
    PutBytes(out, "EIH2", 4);
    PutU8(out, keyA);
    PutU8(out, keyB);
    PutU16(out, static_cast<uint16_t>(cipher.size()));
    PutBytes(out, cipher.data(), cipher.size());
    PutU8(out, extra.Official ? 1 : 0);
  }
  return out;
}

TBytes EncodePakTail(const std::vector<const TPakEntry*>& entries, const TExtraInfo& extra, uint8_t keyA,
                     uint8_t keyB) {
  return EncodePakTailVersion(entries, extra, 3, keyA, keyB);
}

// Offset, size and the inflated-size bound are checked against the file before anything is
// allocated, so a damaged record fails early.
bool ReadPakEntryData(TStream& stream, const TPakEntry& entry, TBytes& out) {
  out.clear();
  if (entry.StoredSize < 0 || entry.Offset < 0) return false;
  const int64_t fileSize = stream.Size();
  if (fileSize < 0 || int64_t(entry.Offset) + entry.StoredSize > fileSize) return false;
  if (entry.Kind == PakKindPacked &&
      (entry.UnpackedSize < 0 || uint64_t(entry.UnpackedSize) > MaxInflatedSize(uint64_t(entry.StoredSize))))
    return false;
  TBytes stored(static_cast<size_t>(entry.StoredSize));
  if (!stored.empty() && !ReadAt(stream, entry.Offset, stored.data(), stored.size())) return false;
  // Every kind other than packed, sound containers included, is returned exactly as stored.
  if (entry.Kind != PakKindPacked) {
    out = std::move(stored);
    return true;
  }
  // Unscrambles in place before inflating, and the unpacked size is also held to the directory
  // limit.
  ScramblePackedStream(stored);
  return entry.UnpackedSize >= 0 && entry.UnpackedSize <= kDirectoryLimit &&
         InflateExact(stored.data(), stored.size(), static_cast<size_t>(entry.UnpackedSize), out);
}

bool IsPakSoundName(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  size_t sep = name.find_last_of("\\/");
  // A dot before the last separator belongs to a folder, so a.wav\b is not a sound name.
  if (sep != std::string::npos && sep > dot) return false;
  return AsciiUpperCase(name.substr(dot)) == ".WAV";
}

// Names ending in .wav, in any case, go into a sound container; everything else becomes a
// scrambled level-9 zlib stream. kind is set to match in both cases.
std::optional<TBytes> MakePakStoredData(const std::string& name, const TBytes& content, uint8_t& kind) {
  if (IsPakSoundName(name)) {
    kind = PakKindSound;
    return BuildSoundContainer(name, content);
  }
  kind = PakKindPacked;
  TBytes stored = DeflateLevel9(content.data(), content.size());
  ScramblePackedStream(stored);
  return stored;
}
