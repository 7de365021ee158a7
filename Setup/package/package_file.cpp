/*
 * Reads and writes the setup package: entry data placed after a host program, indexed by an entry
 * table and a fixed header at the package's end. A reader finds that end (before a certificate
 * table when the program is signed), decodes the header, then parses either the small table
 * (16-bit count, 32-bit positions) or the large one, which carries its own CRC, volume sizes and
 * chunked entries. Entry bytes are fetched through ReadAt, which treats the setup file and any
 * attached volume files as one run of positions, then CRC-checked and inflated. A writer adds
 * records, appends each entry's data, then writes table and header last.
 */
#include "package_file.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "ansi_text.h"
#include "crc32.h"
#include "stream_inflater.h"
#include "ui_hooks.h"

bool TPakHeader::HasMagic() const { return std::memcmp(ID, PakMagic, 4) == 0; }

TBytes TPakHeader::Encode() const {
  TBytes out;
  PutBytes(out, ID, 4);
  PutU16(out, Version);
  // In the large form the word after the version is zero and a 64-bit table position follows; no
  // count or host size.
  if (Large()) {
    PutU16(out, 0);
    PutU64(out, TableOffset);
    return out;
  }
  PutU16(out, static_cast<uint16_t>(FileCount));
  PutU32(out, static_cast<uint32_t>(HostSize));
  PutU32(out, static_cast<uint32_t>(TableOffset));
  return out;
}

// b must hold the whole header: bytes 0 to 15 in either form.
TPakHeader TPakHeader::Decode(const uint8_t* b) {
  TPakHeader h;
  std::memcpy(h.ID, b, 4);
  h.Version = LoadU16(b + 4);
  if (h.Large()) {
    // The count and the host's size are in the table.
    h.TableOffset = LoadU64(b + 8);
    return h;
  }
  h.FileCount = LoadU16(b + 6);
  h.HostSize = LoadU32(b + 8);
  h.TableOffset = LoadU32(b + 12);
  return h;
}

// Volume header: magic, version 1, a zero word, index, set id, payload size, then a CRC of all
// bytes before it; Decode reads SetId at 12 and PayloadSize at 28, which holds for the 16-byte
// SetId.
TBytes TPakVolumeHeader::Encode() const {
  TBytes out;
  PutBytes(out, PakVolumeMagic, 4);
  PutU16(out, 1);
  PutU16(out, 0);
  PutU32(out, Index);
  PutBytes(out, SetId, sizeof SetId);
  PutU64(out, PayloadSize);
  PutU32(out, CRC32Of(out.data(), out.size()));
  return out;
}

// False for another magic, a version other than 1 or a CRC mismatch; header is then left
// untouched.
bool TPakVolumeHeader::Decode(const uint8_t* b, TPakVolumeHeader& header) {
  if (std::memcmp(b, PakVolumeMagic, 4) != 0 || LoadU16(b + 4) != 1 ||
      LoadU32(b + PakVolumeHeaderSize - 4) != CRC32Of(b, PakVolumeHeaderSize - 4))
    return false;
  header.Index = LoadU32(b + 8);
  std::memcpy(header.SetId, b + 12, sizeof header.SetId);
  header.PayloadSize = LoadU64(b + 28);
  return true;
}

// append opens the existing program for writing and takes its size as HostSize, so the package
// begins where the host ends; create starts an empty file; otherwise the file is opened for shared
// reading and its table is read at once.
TPak::TPak(const std::string& fileName, bool append, bool create) {
  if (append) {
    stream_ = TFileStream::Open(fileName, FileMode::ReadWrite);
    if (stream_) Header.HostSize = static_cast<uint64_t>(FileSize());
  } else if (create) {
    stream_ = TFileStream::Open(fileName, FileMode::Create);
  } else {
    stream_ = TFileStream::Open(fileName, FileMode::ReadShared);
    ReadDirectory();
  }
}

TPak::TPak(std::unique_ptr<TStream> stream, bool readDirectory) : stream_(std::move(stream)) {
  if (readDirectory)
    ReadDirectory();
  else if (stream_)
    Header.HostSize = static_cast<uint64_t>(FileSize());
}

// -1 without a stream; PackageEnd passes this on and ReadDirectory then finds no package.
int64_t TPak::FileSize() { return stream_ ? stream_->Size() : -1; }

// Position, within bytes that start at the PE signature, of the fifth data directory entry (index
// 4, the security entry): 24 bytes of signature and file header, the directory count 92 (PE32,
// 0x10B) or 108 (PE32+, 0x20B) bytes into the optional header, then four 8-byte entries. For PE32
// that is 24 + 92 + 4 + 32 = 152. -1 when the headers are short, the magic is unknown, the
// optional header cannot reach the entry or fewer than five directories are declared.
long SecurityEntryOffset(const uint8_t* headers, size_t size) {
  if (size < 24 + 2 || std::memcmp(headers, "PE\0\0", 4) != 0) return -1;
  const uint16_t optionalSize = LoadU16(headers + 20), magic = LoadU16(headers + 24);
  const size_t countAt = magic == 0x20B ? 108 : 92;
  const size_t entry = 24 + countAt + 4 + 8 * 4;
  if ((magic != 0x10B && magic != 0x20B) || optionalSize < countAt + 4 + 8 * 5 || entry + 8 > size ||
      LoadU32(headers + 24 + countAt) < 5)
    return -1;
  return static_cast<long>(entry);
}

// File position and length of the certificate table from the security entry; false when the file
// is not PE or the entry is all zero, that is, unsigned.
bool CertificateTable(TStream& stream, uint32_t& offset, uint32_t& length) {
  offset = length = 0;
  const int64_t size = stream.Size();
  uint8_t dos[64];
  if (size < 64 || !stream.Seek(0) || !stream.ReadExact(dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
    return false;
  const uint32_t pe = LoadU32(dos + 0x3C);
  // 176 bytes: the PE32+ entry ends at 24 + 108 + 4 + 40, the larger of the two cases.
  uint8_t headers[24 + 112 + 8 * 5];  // signature, file header, optional header up to the security entry
  // Rejects a header position (the DOS header's word at 0x3C) that would put the 176 bytes past
  // the file's end.
  if (pe > size - static_cast<int64_t>(sizeof headers) || !stream.Seek(pe) ||
      !stream.ReadExact(headers, sizeof headers) || std::memcmp(headers, "PE\0\0", 4) != 0)
    return false;
  const long entry = SecurityEntryOffset(headers, sizeof headers);
  if (entry < 0) return false;
  offset = LoadU32(headers + entry);
  length = LoadU32(headers + entry + 4);
  return offset != 0 || length != 0;
}

// A signed program carries its certificate table after the package: the
// security directory of its PE headers gives the table's file position and
// length. Signing tools pad the file to a multiple of 8 bytes with zeros
// before the table. The signature vouches for everything before the table,
// not for the table itself, so the package is looked for only there: a
// package placed in an enlarged table, or after it, is never read.
int64_t TPak::PackageEnd() {
  const int64_t size = FileSize();
  uint32_t table = 0, tableSize = 0;
  if (!stream_ || !CertificateTable(*stream_, table, tableSize)) return size;
  // A table position past the file's end is clamped to the file size.
  const int64_t end = std::min<int64_t>(table, size);
  uint8_t before[PakHeaderSize + 7];
  // Up to PakHeaderSize + 7 bytes just before the table: room for a header followed by at most 7
  // padding bytes.
  const size_t available = static_cast<size_t>(std::min<int64_t>(sizeof before, end));
  uint8_t* const last = before + available;
  if (available < PakHeaderSize || !stream_->Seek(end - static_cast<int64_t>(available)) ||
      !stream_->ReadExact(before, available))
    return end;
  // Tries pad 0 to 7; every padding byte must be zero. E.g. a header followed by 3 zeros matches
  // at pad 3, so the package ends 3 bytes before the table. A nonzero byte stops the search.
  for (size_t pad = 0; pad < 8 && PakHeaderSize + pad <= available; ++pad) {
    if (pad > 0 && last[-static_cast<ptrdiff_t>(pad)] != 0) break;
    if (std::memcmp(last - pad - PakHeaderSize, PakMagic, 4) == 0) return end - static_cast<int64_t>(pad);
  }
  // No magic seen: end is still returned, and ReadDirectory's own magic check then finds no
  // package.
  return end;
}

void TPak::ReadDirectory() {
  // Reset first, so every early return leaves no entries and a header without magic.
  Files.clear();
  Header = TPakHeader();
  int64_t size = PackageEnd();
  if (size < static_cast<int64_t>(PakHeaderSize)) return;
  uint8_t raw[PakHeaderSize];
  if (!stream_->Seek(size - PakHeaderSize) || !stream_->ReadExact(raw, PakHeaderSize)) return;
  Header = TPakHeader::Decode(raw);
  if (!Header.HasMagic()) return;
  if (Header.Large()) {
    ReadLargeTable(size);
    return;
  }
  // The version says how the texts are held; a version this reader does not
  // know may hold them in a way it would misread, so it is no package here.
  if (Header.Version > PakVersionUtf8) {
    // Clearing ID makes HasMagic false, which is how every caller tells there is no package.
    std::memset(Header.ID, 0, 4);
    return;
  }
  TextForm = Header.Version == PakVersionUtf8 ? TStoredText::Utf8 : TStoredText::CodePage;

  // The table lies between TableOffset and the header; read it whole and
  // parse it with bounds checks.
  const int64_t tableEnd = size - static_cast<int64_t>(PakHeaderSize);
  bool ok = Header.TableOffset <= static_cast<uint64_t>(tableEnd);
  // A record is at most 20 fixed bytes and a 65,535-byte name; never read
  // more than the declared records can use.
  const int64_t most = static_cast<int64_t>(Header.FileCount) * (20 + 0xFFFF);
  int64_t tableSize = ok ? std::min<int64_t>(tableEnd - static_cast<int64_t>(Header.TableOffset), most) : 0;
  // The cursor counts its bytes in 32 bits.
  ok = ok && tableSize <= INT32_MAX;
  TBytes table;
  if (ok) {
    table.resize(static_cast<size_t>(tableSize));
    ok = stream_->Seek(static_cast<int64_t>(Header.TableOffset)) && (table.empty() || stream_->ReadExact(table.data(), table.size()));
  }
  if (ok) {
    TBufferManager cur(table.data(), static_cast<int32_t>(table.size()));
    // Records follow in a fixed order (name, CRC, offset, stored size, original size, group); one
    // truncated record fails the whole directory.
    Files.resize(Header.FileCount);
    for (TPakFile& f : Files) {
      uint32_t offset = 0, stored = 0, original = 0;
      ok = cur.ReadText(f.Name, TextForm) && cur.ReadUInt32(f.CRC) && cur.ReadUInt32(offset) &&
           cur.ReadUInt32(stored) && cur.ReadUInt32(original) && cur.ReadUInt16(f.Group);
      if (!ok) break;
      f.Offset = offset;
      f.StoredSize = stored;
      f.OriginalSize = original;
    }
  }
  if (!ok) {
    // A header that points at a table the file cannot hold: not a package.
    Files.clear();
    std::memset(Header.ID, 0, 4);
  }
}

namespace {

// The fixed bytes of a large-form entry record and of a chunk.
constexpr size_t kLargeRecordBytes = 2 + 2 + 4 + 8 + 8 + 8 + 4;
constexpr size_t kChunkBytes = 12;
// A table larger than this is taken for damage, not read into memory.
constexpr uint64_t kLargestTable = uint64_t(1) << 30;

// The CRC of a and b one after the other, from their CRCs (zlib's combine);
// b is a chunk, far shorter than any z_off_t can count.
uint32_t CombineCRC(uint32_t a, uint32_t b, uint32_t bLength) {
  return static_cast<uint32_t>(crc32_combine(a, b, static_cast<z_off_t>(bLength)));
}

}  // namespace

// The table is read whole and parsed with bounds checks; it must end with
// its own CRC, and every record must be one this reader can use without
// trusting it: a chunked entry's chunks add up to its sizes, an entry that
// is not chunked is smaller than LargeEntrySize, nothing lies beyond the
// data's end. Anything else: no package here.
void TPak::ReadLargeTable(int64_t end) {
  // Drops everything read so far, volumes included, so a rejected table never leaves a partial
  // directory.
  auto refuse = [this] {
    Files.clear();
    VolumeSizes.clear();
    volumes_.clear();
    large_ = false;
    std::memset(Header.ID, 0, 4);
  };
  const int64_t tableEnd = end - static_cast<int64_t>(PakHeaderSize);
  // The lower bound is the fixed fields summed: magic, form, set id, host size, an empty volume
  // name, volume count, entry count and CRC, 43 bytes.
  if (Header.TableOffset > static_cast<uint64_t>(tableEnd) ||
      static_cast<uint64_t>(tableEnd) - Header.TableOffset > kLargestTable ||
      static_cast<uint64_t>(tableEnd) - Header.TableOffset < 4 + 1 + 16 + 8 + 2 + 4 + 4 + 4)
    return refuse();
  TBytes table(static_cast<size_t>(static_cast<uint64_t>(tableEnd) - Header.TableOffset));
  if (!stream_->Seek(static_cast<int64_t>(Header.TableOffset)) || !stream_->ReadExact(table.data(), table.size()))
    return refuse();
  // The last four bytes are the CRC of all bytes before them; it is checked before any field is
  // trusted.
  const size_t body = table.size() - 4;
  if (LoadU32(&table[body]) != CRC32Of(table.data(), body) || std::memcmp(table.data(), PakTableMagic, 4) != 0)
    return refuse();
  // At most kLargestTable bytes: the cursor's 32-bit count holds them.
  TBufferManager cur(table.data() + 4, static_cast<int32_t>(body - 4));
  auto left = [&cur] { return static_cast<size_t>(cur.Remaining()); };
  uint8_t form = 0;
  uint32_t volumes = 0, count = 0;
  if (!cur.ReadUInt8(form) || form > 1 || cur.ReadInto(sizeof SetId, SetId) != sizeof SetId ||
      !cur.ReadUInt64(Header.HostSize))
    return refuse();
  TextForm = form == 1 ? TStoredText::Utf8 : TStoredText::CodePage;
  // A volume count the remaining bytes cannot hold at 8 bytes per size is refused before anything
  // is sized by it.
  if (!cur.ReadText(VolumeName, TextForm) || !cur.ReadUInt32(volumes) || volumes > left() / 8) return refuse();
  // Volumes are looked for beside the setup program, by a plain file name.
  if (volumes > 0 && (VolumeName.empty() || VolumeName.find_first_of("\\/:") != std::string::npos ||
                      VolumeName.find_first_not_of('.') == std::string::npos))
    return refuse();
  VolumeSizes.resize(volumes);
  // Volumes continue the positions after the setup file's data, which ends at TableOffset. E.g.
  // TableOffset 1000 and sizes 500 and 700 give bases 1000 and 1500 and dataEnd 2200.
  uint64_t dataEnd = Header.TableOffset;
  volumes_.resize(volumes);
  for (uint32_t k = 0; k < volumes; ++k) {
    // Refuses sizes whose sum would wrap past 64 bits.
    if (!cur.ReadUInt64(VolumeSizes[k]) || VolumeSizes[k] > UINT64_MAX - dataEnd) return refuse();
    volumes_[k].Base = dataEnd;
    volumes_[k].Size = VolumeSizes[k];
    dataEnd += VolumeSizes[k];
  }
  // kLargeRecordBytes is 36 fixed bytes per record, so a count the rest cannot hold is refused
  // before Files is resized.
  if (!cur.ReadUInt32(count) || count > left() / kLargeRecordBytes) return refuse();
  Files.resize(count);
  for (TPakFile& f : Files) {
    uint32_t chunks = 0;
    if (!cur.ReadText(f.Name, TextForm) || !cur.ReadUInt16(f.Group) || !cur.ReadUInt32(f.CRC) ||
        !cur.ReadUInt64(f.Offset) || !cur.ReadUInt64(f.StoredSize) || !cur.ReadUInt64(f.OriginalSize) ||
        !cur.ReadUInt32(chunks) || chunks > left() / kChunkBytes)
      return refuse();
    f.Chunks.resize(chunks);
    uint64_t stored = 0, original = 0;
    for (TPakChunk& c : f.Chunks) {
      // Each chunk holds 1 to PakChunkSize bytes and stores no more than it holds; equal sizes
      // mark a raw chunk.
      if (!cur.ReadUInt32(c.StoredSize) || !cur.ReadUInt32(c.OriginalSize) || !cur.ReadUInt32(c.CRC) ||
          c.OriginalSize == 0 ||
          c.OriginalSize > PakChunkSize || c.StoredSize == 0 || c.StoredSize > c.OriginalSize)
        return refuse();
      stored += c.StoredSize;
      original += c.OriginalSize;
    }
    if (f.Chunked() ? (stored != f.StoredSize || original != f.OriginalSize)
                    : (f.OriginalSize >= LargeEntrySize || f.StoredSize >= LargeEntrySize))
      return refuse();
    // Written as a subtraction so that Offset plus the stored length cannot wrap.
    if (f.Offset > dataEnd || f.StoredBytes() > dataEnd - f.Offset) return refuse();
  }
  // Bytes left over between the last record and the CRC also refuse the table.
  if (left() != 0) return refuse();
  Header.FileCount = count;
  large_ = true;
}

// E.g. VolumeName "data" and k 2 give "data-2.bin".
std::string TPak::VolumeFileName(uint32_t k) const { return VolumeName + "-" + std::to_string(k) + ".bin"; }

// k counts from 1. Returns an empty string once the stream is kept, otherwise the reason, worded
// to follow the volume's name; a refused stream is not kept.
std::string TPak::AttachVolume(uint32_t k, std::unique_ptr<TStream> stream) {
  if (k == 0 || k > volumes_.size()) return "is not a volume of this setup";
  if (!stream) return "cannot be opened";
  uint8_t raw[PakVolumeHeaderSize];
  TPakVolumeHeader header;
  const int64_t size = stream->Size();
  if (size < static_cast<int64_t>(PakVolumeHeaderSize) || !stream->Seek(0) ||
      !stream->ReadExact(raw, sizeof raw) || !TPakVolumeHeader::Decode(raw, header))
    return "is not a volume of a setup";
  if (std::memcmp(header.SetId, SetId, sizeof SetId) != 0) return "belongs to another build of the setup";
  if (header.Index != k) return "is volume " + std::to_string(header.Index) + ", not volume " + std::to_string(k);
  const uint64_t wanted = VolumeSizes[k - 1];
  // Same set id but another payload size also means a different build.
  if (header.PayloadSize != wanted) return "belongs to another build of the setup";
  // Bytes beyond the payload are allowed; only a shortfall is reported, in whole-file sizes with
  // the header included.
  const uint64_t have = static_cast<uint64_t>(size) - PakVolumeHeaderSize;
  if (have < wanted)
    return "is incomplete: " + std::to_string(have + PakVolumeHeaderSize) + " of " +
           std::to_string(wanted + PakVolumeHeaderSize) + " bytes";
  volumes_[k - 1].Stream = std::move(stream);
  return std::string();
}

// True also when the package has no volumes.
bool TPak::VolumesAttached() const {
  for (const TVolume& v : volumes_)
    if (!v.Stream) return false;
  return true;
}

uint64_t TPak::FileDataEnd() {
  // A read large package keeps its data before its table; a writer's data in
  // the setup file ends where the file ends (until volumes take over).
  if (large_ && Header.HasMagic()) return Header.TableOffset;
  // A writer with volumes: the setup file's data ends where the first volume begins.
  if (!volumes_.empty()) return volumes_.front().Base;
  const int64_t size = FileSize();
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

uint64_t TPak::DataEnd() {
  // The end of the last volume's payload, which is where the next appended byte lands.
  if (!volumes_.empty()) return volumes_.back().Base + volumes_.back().Size;
  return FileDataEnd();
}

// 1-based number of the volume holding position; 0 for positions in the setup file or past all
// volumes.
uint32_t TPak::VolumeAt(uint64_t position) const {
  for (size_t k = 0; k < volumes_.size(); ++k)
    if (position >= volumes_[k].Base && position - volumes_[k].Base < volumes_[k].Size)
      return static_cast<uint32_t>(k + 1);
  return 0;
}

// The part before FileDataEnd comes from the setup file, the rest from the volumes in order, each
// read at its header's end plus the offset inside it. E.g. with FileDataEnd 1000 and one volume of
// 500, 100 bytes at 950 are 50 from the file and payload bytes 0 to 49. False when a needed volume
// is not attached or the range runs past the last volume.
bool TPak::ReadAt(uint64_t position, void* out, size_t count) {
  auto* to = static_cast<uint8_t*>(out);
  if (!stream_) return false;
  const uint64_t inFile = FileDataEnd();
  if (position < inFile) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, inFile - position));
    if (!stream_->Seek(static_cast<int64_t>(position)) || !stream_->ReadExact(to, n)) return false;
    to += n;
    count -= n;
    position += n;
  }
  for (TVolume& v : volumes_) {
    if (count == 0) return true;
    if (position < v.Base || position - v.Base >= v.Size) continue;
    if (!v.Stream) return false;
    const uint64_t at = position - v.Base;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, v.Size - at));
    if (!v.Stream->Seek(static_cast<int64_t>(PakVolumeHeaderSize + at)) || !v.Stream->ReadExact(to, n)) return false;
    to += n;
    count -= n;
    position += n;
  }
  return count == 0;
}

namespace {

// Room for at least n bytes; new room is cleared only when the buffer grows.
uint8_t* Room(TBytes& buffer, size_t n) {
  // Only grows, so a pointer returned earlier stays valid until a later call grows the same
  // buffer; stored_ and content_ each hold one result at a time.
  if (buffer.size() < n) buffer.resize(n);
  return buffer.data();
}

}  // namespace

// Stored bytes go into stored_ and must match the record's CRC; nullptr for a bad index, no stored
// bytes, a range past the data or a mismatch.
const uint8_t* TPak::ReadStoredInto(int index, size_t& size) {
  size = 0;
  if (!ValidIndex(index) || !stream_) return nullptr;
  const TPakFile& f = Files[index];
  const uint64_t n = f.StoredBytes();
  // n > SIZE_MAX can only hold where size_t is 32 bits.
  if (n == 0 || n > SIZE_MAX) return nullptr;
  // Refuse before allocating when the package cannot hold the bytes.
  const uint64_t end = DataEnd();
  if (f.Offset > end || n > end - f.Offset) return nullptr;
  uint8_t* data = Room(stored_, static_cast<size_t>(n));
  if (!ReadAt(f.Offset, data, static_cast<size_t>(n)) || CRC32Of(data, static_cast<size_t>(n)) != f.CRC)
    return nullptr;
  size = static_cast<size_t>(n);
  return data;
}

bool TPak::ReadStoredData(int index, TBytes& out) {
  out.clear();
  size_t size = 0;
  const uint8_t* data = ReadStoredInto(index, size);
  if (!data) return false;
  out.assign(data, data + size);
  return true;
}

bool TPak::Inflate(const uint8_t* data, size_t dataSize, uint8_t* out, size_t capacity, size_t& produced,
                   std::string& problem) {
  // A sound stream that fits is inflated in one fast pass; anything else
  // (damaged, too long, truncated) goes through the plain inflater, which
  // reports exactly how far the stream gets.
  if (libdeflate_decompressor* fast = libdeflate_alloc_decompressor()) {
    size_t used = 0;
    produced = 0;
    const libdeflate_result result =
        libdeflate_zlib_decompress_ex(fast, data, dataSize, out, capacity, &used, &produced);
    libdeflate_free_decompressor(fast);
    if (result == LIBDEFLATE_SUCCESS) return true;
  }
  // Also the only path when the fast decompressor cannot be allocated.
  const TInflateOutcome outcome = InflateAsFarAsItGoes(data, dataSize, out, capacity);
  if (outcome.End == InflateEnd::Damaged) {
    problem = std::string("zlib: ") + outcome.Problem;
    return false;
  }
  // No preset dictionary is ever supplied, so such a stream is reported as invalid data.
  if (outcome.End == InflateEnd::NeedsDictionary) {
    problem = "zlib: invalid compressed data";
    return false;
  }
  // A stream that breaks off: whatever came out is the inflated length.
  produced = outcome.Produced;
  return true;
}

// Content in memory: chunked entries are streamed and gathered, raw entries are returned from
// stored_, others are inflated into content_. Without problem, an inflate or chunk failure raises
// EPakError; a read or CRC failure returns nullptr, and an inflated size that differs from the
// record shows a message and returns nullptr.
const uint8_t* TPak::EntryContent(int index, size_t& size, std::string* problem) {
  size = 0;
  if (ValidIndex(index) && Files[index].Chunked()) {
    // Whole, for a caller that wants it so: the chunks one after the other.
    const TPakFile& f = Files[index];
    if (f.OriginalSize > SIZE_MAX) return nullptr;
    // Grown as checked chunks arrive, never reserved from the table's word.
    TBytes whole;
    std::string rejected;
    if (!StreamEntry(index, [&whole](const uint8_t* data, size_t n) {
          whole.insert(whole.end(), data, data + n);
          return true;
        }, rejected)) {
      if (!problem) Raise(EPakError(rejected));
      *problem = std::move(rejected);
      return nullptr;
    }
    content_ = std::move(whole);
    size = static_cast<size_t>(f.OriginalSize);
    return content_.data();
  }
  size_t storedSize = 0;
  const uint8_t* stored = ReadStoredInto(index, storedSize);
  if (!stored) return nullptr;
  const TPakFile& f = Files[index];
  // StoredSize 0 with bytes announced marks a raw entry, as Pack writes it.
  if (f.StoredSize == 0 && f.OriginalSize != 0) {
    size = storedSize;
    return stored;
  }
  // A compressed record announcing no content is rejected.
  if (f.OriginalSize == 0) return nullptr;
  // Deflate expands at most about 1032 to 1, so a damaged record that
  // announces more than its stream can hold must not make us allocate it:
  // such a stream is inflated into what it can hold and its real length
  // reported.
  const uint64_t reachable = static_cast<uint64_t>(storedSize) * 1032 + 1024;
  const size_t room = static_cast<size_t>(std::min<uint64_t>(f.OriginalSize, std::min<uint64_t>(reachable, SIZE_MAX)));
  size_t got = 0;
  std::string rejected;
  if (!Inflate(stored, storedSize, Room(content_, room), room, got, rejected)) {
    if (!problem) Raise(EPakError(rejected));
    *problem = std::move(rejected);
    return nullptr;
  }
  // A stream cut short, or room capped below OriginalSize, leaves got below it and lands here.
  if (got != f.OriginalSize) {
    ShowMessage(f.Name + "\r\r" + "Error: DecompSize - " + std::to_string(got) + " OrigSize - " +
                    std::to_string(f.OriginalSize),
                "Error");
    return nullptr;
  }
  size = got;
  return content_.data();
}

bool TPak::ReadEntryData(int index, TBytes& out, std::string* problem) {
  out.clear();
  size_t size = 0;
  const uint8_t* data = EntryContent(index, size, problem);
  if (!data) return false;
  out.assign(data, data + size);
  return true;
}

// Chunked entries are checked chunk by chunk without keeping them; unchunked entries of
// LargeEntrySize or more, found only in the small form, are taken as sound unread; others are read
// and inflated whole.
bool TPak::VerifyEntry(int index, std::string* problem) {
  if (!ValidIndex(index)) return false;
  const TPakFile& f = Files[index];
  if (f.Chunked()) {
    std::string rejected;
    if (StreamEntry(index, [](const uint8_t*, size_t) { return true; }, rejected)) return true;
    if (problem) *problem = std::move(rejected);
    return false;
  }
  if (f.OriginalSize >= LargeEntrySize) return true;
  size_t size = 0;
  return EntryContent(index, size, problem) != nullptr;
}

// Hands the content to sink piece by piece. False with problem filled on damage or a failed read;
// false with problem empty when sink returns false.
bool TPak::StreamEntry(int index, const TContentSink& sink, std::string& problem) {
  problem.clear();
  if (!ValidIndex(index)) {
    problem = "no such entry in the setup package";
    return false;
  }
  const TPakFile& f = Files[index];
  const std::string damaged = "the data of " + f.Name + " in the setup package is damaged";
  if (f.Chunked()) {
    uint64_t position = f.Offset;
    uint32_t crc = 0;
    const size_t count = f.Chunks.size();
    for (size_t i = 0; i < count; ++i) {
      const TPakChunk& c = f.Chunks[i];
      // E.g. " (chunk 2 of 5)", added to every chunk's error.
      const std::string which = " (chunk " + std::to_string(i + 1) + " of " + std::to_string(count) + ")";
      uint8_t* stored = Room(stored_, c.StoredSize);
      if (!ReadAt(position, stored, c.StoredSize)) {
        problem = "the data of " + f.Name + " cannot be read from the setup package" + which;
        return false;
      }
      if (CRC32Of(stored, c.StoredSize) != c.CRC) {
        problem = damaged + which;
        return false;
      }
      // The entry CRC covers all chunks' stored bytes in order, built by combining chunk CRCs as
      // AppendChunk does.
      crc = CombineCRC(crc, c.CRC, c.StoredSize);
      position += c.StoredSize;
      const uint8_t* content = stored;
      if (!c.Raw()) {
        size_t produced = 0;
        std::string rejected;
        uint8_t* out = Room(content_, c.OriginalSize);
        // The chunk must inflate to exactly its OriginalSize.
        if (!Inflate(stored, c.StoredSize, out, c.OriginalSize, produced, rejected) || produced != c.OriginalSize) {
          problem = damaged + which + (rejected.empty() ? std::string() : ": " + rejected);
          return false;
        }
        content = out;
      }
      if (!sink(content, c.OriginalSize)) return false;
    }
    // The chunks are sound; the entry's own CRC must agree with them.
    if (crc != f.CRC) {
      problem = damaged;
      return false;
    }
    return true;
  }
  if (f.OriginalSize == 0) return true;
  if (f.StoredSize == 0 && f.OriginalSize >= LargeEntrySize) {
    // A raw large entry of the small form: copied as it is, unchecked.
    const size_t slice = 1 << 20;
    uint8_t* buffer = Room(stored_, slice);
    for (uint64_t done = 0; done < f.OriginalSize;) {
      // 1 MiB slices; the last is the remainder.
      const size_t n = static_cast<size_t>(std::min<uint64_t>(slice, f.OriginalSize - done));
      if (!ReadAt(f.Offset + done, buffer, n)) {
        problem = "the setup package ends before the last byte of " + f.Name;
        return false;
      }
      if (!sink(buffer, n)) return false;
      done += n;
    }
    return true;
  }
  // Smaller entries whole through EntryContent; passing problem keeps it from raising.
  size_t size = 0;
  const uint8_t* content = EntryContent(index, size, &problem);
  if (!content) {
    // Failures that leave no reason (read, CRC, size) get this one.
    if (problem.empty()) problem = damaged + " (checksum or size mismatch)";
    return false;
  }
  return sink(content, size);
}

// Takes the first entry of the group whose name matches ignoring case; size is the original size
// clamped to 32 bits and set even when the read fails.
bool TPak::ReadFileByName(const std::string& name, uint16_t group, TBytes& out, uint32_t& size,
                          std::string* problem) {
  size = 0;
  out.clear();
  for (size_t i = 0; i < Files.size(); ++i) {
    if (Files[i].Group == group && TextSameText(Files[i].Name, name)) {
      size = static_cast<uint32_t>(std::min<uint64_t>(Files[i].OriginalSize, UINT32_MAX));
      return ReadEntryData(static_cast<int>(i), out, problem);
    }
  }
  return false;
}

// Scans from Cursor and leaves Cursor just past the match, so each call continues the walk; a
// negative Cursor starts at 0. Both Find and Index walks share Cursor.
bool TPak::NextInGroup(uint16_t group, int& index) {
  for (size_t i = Cursor < 0 ? 0 : static_cast<size_t>(Cursor); i < Files.size(); ++i) {
    if (Files[i].Group == group) {
      index = static_cast<int>(i);
      Cursor = index + 1;
      return true;
    }
  }
  return false;
}

bool TPak::FindFirstInGroup(uint16_t group, uint32_t& size, bool load, std::string& name, TBytes& out) {
  Cursor = 0;
  return FindNextInGroup(group, size, load, name, out);
}

bool TPak::FindNextInGroup(uint16_t group, uint32_t& size, bool load, std::string& name, TBytes& out) {
  size = 0;
  name.clear();
  out.clear();
  int i;
  if (!NextInGroup(group, i)) return false;
  size = static_cast<uint32_t>(std::min<uint64_t>(Files[i].OriginalSize, UINT32_MAX));
  name = Files[i].Name;
  // Without load the result is false even though name and size were filled.
  return load && ReadEntryData(i, out);
}

bool TPak::FirstIndexInGroup(uint16_t group, int& index) {
  Cursor = 0;
  return NextIndexInGroup(group, index);
}

bool TPak::NextIndexInGroup(uint16_t group, int& index) { return NextInGroup(group, index); }

// Visits the whole list and leaves Cursor alone.
void TPak::ForEachInGroup(uint16_t group, const std::function<void(int)>& callback) {
  if (!callback) return;
  for (size_t i = 0; i < Files.size(); ++i)
    if (Files[i].Group == group) callback(static_cast<int>(i));
}

// Only the first Header.FileCount records count, so records added after the header was read or
// written are left out.
int TPak::CountGroupedEntries() const {
  int n = 0;
  for (size_t i = 0; i < Files.size() && i < Header.FileCount; ++i)
    if (Files[i].Group != 0) ++n;
  return n;
}

int TPak::CountEntriesInGroup(uint16_t group) const {
  int n = 0;
  for (size_t i = 0; i < Files.size() && i < Header.FileCount; ++i)
    if (Files[i].Group == group) ++n;
  return n;
}

// Only the record: offset, sizes and CRC come when its data is written.
int TPak::AddEntry(const std::string& name, const std::string& sourcePath, uint16_t group) {
  TPakFile f;
  f.Name = name;
  f.SourcePath = sourcePath;
  f.Group = group;
  Files.push_back(std::move(f));
  return static_cast<int>(Files.size() - 1);
}

// Small entries are compressed at level 9 and the stream kept only if not longer than the input;
// otherwise, and for sizes of LargeEntrySize or more, the bytes are kept raw and StoredSize 0
// marks that. The CRC is of the stored bytes. E.g. 100 bytes compressing to 120: StoredSize back
// to 0, 100 raw bytes, CRC of those.
TBytes TPak::Pack(const void* data, size_t size, TPakFile& record) {
  if (size >= LargeEntrySize && size > UINT32_MAX) Raise(EPakError("entry " + record.Name + " is larger than 4 GiB"));
  record.OriginalSize = size;
  record.StoredSize = 0;
  // Nothing stored: both sizes end as 0 or size, the CRC keeps its old value.
  if (!data || size == 0) return {};
  TBytes packed;
  if (size < LargeEntrySize) {
    uLongf len = compressBound(static_cast<uLong>(size));
    packed.resize(len);
    if (compress2(packed.data(), &len, static_cast<const Bytef*>(data), static_cast<uLong>(size), 9) != Z_OK)
      Raise(EPakError("zlib: cannot compress entry " + record.Name));
    packed.resize(len);
    record.StoredSize = len;
  }
  if (size >= LargeEntrySize || record.OriginalSize < record.StoredSize) {
    record.StoredSize = 0;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    packed.assign(p, p + size);
    record.CRC = CRC32Of(p, size);
  } else {
    record.CRC = CRC32Of(packed.data(), packed.size());
  }
  return packed;
}

TPakChunk TPak::PackChunk(const void* data, size_t size, TBytes& stored) {
  TPakChunk chunk;
  // size must be at most PakChunkSize, the bound ReadLargeTable enforces.
  chunk.OriginalSize = static_cast<uint32_t>(size);
  uLongf len = compressBound(static_cast<uLong>(size));
  stored.resize(len);
  const auto* in = static_cast<const uint8_t*>(data);
  // Only a stream shorter than the bytes is kept: equal sizes mean "raw".
  if (compress2(stored.data(), &len, in, static_cast<uLong>(size), 9) != Z_OK || len >= size) {
    stored.assign(in, in + size);
  } else {
    stored.resize(len);
  }
  chunk.StoredSize = static_cast<uint32_t>(stored.size());
  chunk.CRC = CRC32Of(stored.data(), stored.size());
  return chunk;
}

TBytes TPak::PackBuffer(int index, const void* data, size_t size) {
  if (!ValidIndex(index)) return {};
  return Pack(data, size, Files[index]);
}

TBytes TPak::PackSourceFile(int index) {
  if (!ValidIndex(index)) return {};
  TPakFile& f = Files[index];
  std::string raw;
  if (!ReadWholeFile(f.SourcePath, raw)) Raise(EPakError("cannot read " + f.SourcePath));
  // Large sources are returned raw with StoredSize 0; smaller ones go through Pack.
  if (raw.size() >= LargeEntrySize) {
    f.OriginalSize = raw.size();
    f.StoredSize = 0;
    return TBytes(raw.begin(), raw.end());
  }
  return Pack(raw.data(), raw.size(), f);
}

bool TPak::AppendAtEnd(int index, const void* data, size_t size) {
  uint64_t position = 0;
  if (!AppendData(data, size, position)) return false;
  Files[index].Offset = position;
  return true;
}

// position receives where the bytes begin among the package's positions.
bool TPak::AppendData(const void* data, size_t size, uint64_t& position) {
  if (!stream_) return false;
  // Volumes are written only by the compiler: the setup program, which
  // never splits a package, does not carry that code.
  if (appendToVolumes_) return appendToVolumes_(data, size, position);
  if (!stream_->SeekEnd()) return false;
  const int64_t end = stream_->Position();
  // The small form cannot point beyond 4 GiB.
  if (end < 0 || (!large_ && static_cast<uint64_t>(end) + size > SmallFormMaxPosition)) return false;
  position = static_cast<uint64_t>(end);
  return size == 0 || stream_->WriteExact(data, size);
}

// Fills the last volume up to volumeLimit_ bytes, header included, opening the next when full, so
// one write may span volumes. position is DataEnd before writing.
bool TPak::AppendToVolumes(const void* data, size_t size, uint64_t& position) {
  position = DataEnd();
  const auto* from = static_cast<const uint8_t*>(data);
  while (size > 0) {
    if (volumes_.empty() || PakVolumeHeaderSize + volumes_.back().Size >= volumeLimit_)
      if (!OpenNextVolume()) return false;
    TVolume& v = volumes_.back();
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, volumeLimit_ - PakVolumeHeaderSize - v.Size));
    if (!v.Stream->Seek(static_cast<int64_t>(PakVolumeHeaderSize + v.Size)) || !v.Stream->WriteExact(from, n))
      return false;
    v.Size += n;
    from += n;
    size -= n;
  }
  return true;
}

// Must precede any data write: AppendData lifts the 4 GiB bound for it and WriteToVolumes requires
// it.
void TPak::UseLargeForm(const std::string& volumeName, const uint8_t setId[16]) {
  large_ = true;
  VolumeName = volumeName;
  std::memcpy(SetId, setId, sizeof SetId);
}

// From here on every AppendData goes to volume files from create, numbered from 1; data already in
// the setup file stays there.
void TPak::WriteToVolumes(uint64_t volumeSize, TVolumeCreator create) {
  if (!large_) Raise(EPakError("volumes need the large form of the package"));
  if (volumeSize <= PakVolumeHeaderSize) Raise(EPakError("a volume must be larger than its header"));
  volumeLimit_ = volumeSize;
  createVolume_ = std::move(create);
  appendToVolumes_ = [this](const void* data, size_t size, uint64_t& position) {
    return AppendToVolumes(data, size, position);
  };
}

bool TPak::OpenNextVolume() {
  TVolume v;
  v.Base = DataEnd();
  // create gets the 1-based number; a null stream fails the write.
  v.Stream = createVolume_(static_cast<uint32_t>(volumes_.size() + 1));
  if (!v.Stream) return false;
  TPakVolumeHeader header;
  header.Index = static_cast<uint32_t>(volumes_.size() + 1);
  std::memcpy(header.SetId, SetId, sizeof SetId);
  const TBytes bytes = header.Encode();  // the payload's size comes when it is known
  if (!v.Stream->WriteExact(bytes.data(), bytes.size())) return false;
  volumes_.push_back(std::move(v));
  return true;
}

// Rewrites each header with its final payload size and records the sizes WriteLargeDirectory
// stores; it must follow the last data write.
bool TPak::FinishVolumes() {
  VolumeSizes.clear();
  for (size_t k = 0; k < volumes_.size(); ++k) {
    TVolume& v = volumes_[k];
    TPakVolumeHeader header;
    header.Index = static_cast<uint32_t>(k + 1);
    std::memcpy(header.SetId, SetId, sizeof SetId);
    header.PayloadSize = v.Size;
    const TBytes bytes = header.Encode();
    if (!v.Stream || !v.Stream->Seek(0) || !v.Stream->WriteExact(bytes.data(), bytes.size()) || !v.Stream->Flush())
      return false;
    VolumeSizes.push_back(v.Size);
  }
  return true;
}

bool TPak::BeginChunks(int index) {
  if (!ValidIndex(index) || !large_) return false;
  TPakFile& f = Files[index];
  // Where the next append will land: DataEnd with volumes, the setup file's end otherwise.
  f.Offset = createVolume_ ? DataEnd() : FileDataEnd();
  f.StoredSize = f.OriginalSize = 0;
  f.CRC = 0;
  f.Chunks.clear();
  return true;
}

// Writes the stored bytes, which must land right after the entry's earlier chunks; on a gap the
// bytes are already written and false is returned.
bool TPak::AppendChunk(int index, const TPakChunk& chunk, const void* stored) {
  if (!ValidIndex(index) || !large_) return false;
  TPakFile& f = Files[index];
  uint64_t position = 0;
  if (!AppendData(stored, chunk.StoredSize, position)) return false;
  // Chunks lie one after the other; anything written between them would
  // break the entry.
  if (position != f.Offset + f.StoredSize) return false;
  f.Chunks.push_back(chunk);
  f.StoredSize += chunk.StoredSize;
  f.OriginalSize += chunk.OriginalSize;
  f.CRC = CombineCRC(f.CRC, chunk.CRC, chunk.StoredSize);
  return true;
}

bool TPak::WritePackedEntry(int index, const TBytes& packed) {
  if (!ValidIndex(index)) return false;
  return AppendAtEnd(index, packed.data(), packed.size());
}

bool TPak::WriteEntryFromBuffer(int index, const void* data, size_t size) {
  if (!ValidIndex(index) || !data) return false;
  TBytes packed = PackBuffer(index, data, size);
  return AppendAtEnd(index, packed.data(), packed.size());
}

bool TPak::WriteEntryFromSource(int index) {
  if (!ValidIndex(index)) return false;
  TPakFile& f = Files[index];
  // Large files are copied in slices instead of being held whole.
  auto src = TFileStream::Open(f.SourcePath, FileMode::ReadShared);
  if (!src) Raise(EPakError("cannot read " + f.SourcePath));
  int64_t srcSize = src->Size();
  if (srcSize >= static_cast<int64_t>(LargeEntrySize)) {
    if (large_) {
      // Chunk by chunk, each packed on its own.
      if (!BeginChunks(index)) return false;
      std::vector<uint8_t> slice(PakChunkSize);
      TBytes packed;
      // E.g. a file of 2.5 chunks gives two full chunks and one of half PakChunkSize.
      for (int64_t left = srcSize; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, PakChunkSize));
        if (!src->ReadExact(slice.data(), n)) return false;
        const TPakChunk chunk = PackChunk(slice.data(), n, packed);
        if (!AppendChunk(index, chunk, packed.data())) return false;
        left -= static_cast<int64_t>(n);
      }
      return true;
    }
    if (srcSize > UINT32_MAX) Raise(EPakError(f.SourcePath + " is larger than 4 GiB"));
    f.OriginalSize = static_cast<uint64_t>(srcSize);
    f.StoredSize = 0;
    // An empty append fixes the offset at the file's end; the slices follow straight into the
    // stream.
    if (!AppendAtEnd(index, nullptr, 0)) return false;
    std::vector<uint8_t> slice(1 << 20);
    int64_t left = srcSize;
    while (left > 0) {
      size_t n = src->Read(slice.data(), slice.size());
      // Read may return fewer bytes; copying goes on until srcSize bytes are written, and a 0 read
      // fails.
      if (n == 0 || !stream_->WriteExact(slice.data(), n)) return false;
      left -= static_cast<int64_t>(n);
    }
    return true;
  }
  // Closed before PackSourceFile reads the source whole again.
  src.reset();
  TBytes packed = PackSourceFile(index);
  return AppendAtEnd(index, packed.data(), packed.size());
}

// Small form: table at the file's end, then the 16-byte header; TableOffset is where the table
// begins.
bool TPak::WriteDirectory() {
  if (large_) Raise(EPakError("a package in the large form is written with WriteLargeDirectory"));
  if (!stream_ || !stream_->SeekEnd()) return false;
  if (Files.size() > SmallFormMaxEntries) Raise(EPakError("a package holds at most 65535 entries"));
  int64_t end = stream_->Position();
  if (end < 0 || static_cast<uint64_t>(end) > SmallFormMaxPosition) Raise(EPakError("package data exceeds 4 GiB"));
  for (const TPakFile& f : Files)
    if (f.Chunked() || f.Offset > SmallFormMaxPosition || f.StoredSize > SmallFormMaxPosition ||
        f.OriginalSize > SmallFormMaxPosition)
      Raise(EPakError("the entry " + f.Name + " does not fit the small form of the package"));
  Header.TableOffset = static_cast<uint32_t>(end);
  std::memcpy(Header.ID, PakMagic, 4);
  // The version carries the text form, which ReadDirectory reads back.
  Header.Version = TextForm == TStoredText::Utf8 ? PakVersionUtf8 : PakVersionCodePage;
  Header.FileCount = static_cast<uint16_t>(Files.size());
  TBytes table;
  for (const TPakFile& f : Files) {
    PutStoredText(table, f.Name, TextForm);
    PutU32(table, f.CRC);
    PutU32(table, static_cast<uint32_t>(f.Offset));
    PutU32(table, static_cast<uint32_t>(f.StoredSize));
    PutU32(table, static_cast<uint32_t>(f.OriginalSize));
    PutU16(table, f.Group);
  }
  TBytes header = Header.Encode();
  table.insert(table.end(), header.begin(), header.end());
  return stream_->WriteExact(table.data(), table.size()) && stream_->Flush();
}

// Finishes the volumes first so VolumeSizes is set, then writes the table in the order
// ReadLargeTable reads it, its CRC, and the 16-byte header.
bool TPak::WriteLargeDirectory() {
  if (!stream_ || !FinishVolumes() || !stream_->SeekEnd()) return false;
  const int64_t end = stream_->Position();
  if (end < 0) return false;
  std::memcpy(Header.ID, PakMagic, 4);
  Header.Version = PakVersionLarge;
  Header.FileCount = static_cast<uint32_t>(Files.size());
  Header.TableOffset = static_cast<uint64_t>(end);
  TBytes table;
  PutBytes(table, PakTableMagic, 4);
  PutU8(table, TextForm == TStoredText::Utf8 ? 1 : 0);
  PutBytes(table, SetId, sizeof SetId);
  PutU64(table, Header.HostSize);
  PutStoredText(table, VolumeName, TextForm);
  PutU32(table, static_cast<uint32_t>(VolumeSizes.size()));
  for (uint64_t size : VolumeSizes) PutU64(table, size);
  PutU32(table, static_cast<uint32_t>(Files.size()));
  for (const TPakFile& f : Files) {
    PutStoredText(table, f.Name, TextForm);
    PutU16(table, f.Group);
    PutU32(table, f.CRC);
    PutU64(table, f.Offset);
    PutU64(table, f.StoredSize);
    PutU64(table, f.OriginalSize);
    PutU32(table, static_cast<uint32_t>(f.Chunks.size()));
    for (const TPakChunk& c : f.Chunks) {
      PutU32(table, c.StoredSize);
      PutU32(table, c.OriginalSize);
      PutU32(table, c.CRC);
    }
  }
  PutU32(table, CRC32Of(table.data(), table.size()));
  // Checked with the header counted too, which keeps the table within the reader's kLargestTable
  // bound.
  if (table.size() + PakHeaderSize > kLargestTable) Raise(EPakError("the package's entry table exceeds 1 GiB"));
  const TBytes header = Header.Encode();
  table.insert(table.end(), header.begin(), header.end());
  return stream_->WriteExact(table.data(), table.size()) && stream_->Flush();
}

// Drops the file and volume streams; Files and Header stay.
void TPak::Close() {
  stream_.reset();
  volumes_.clear();
}
