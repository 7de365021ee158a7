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
  PutU16(out, FileCount);
  PutU32(out, HostSize);
  PutU32(out, TableOffset);
  return out;
}

TPakHeader TPakHeader::Decode(const uint8_t* b) {
  TPakHeader h;
  std::memcpy(h.ID, b, 4);
  h.Version = LoadU16(b + 4);
  h.FileCount = LoadU16(b + 6);
  h.HostSize = LoadU32(b + 8);
  h.TableOffset = LoadU32(b + 12);
  return h;
}

TPak::TPak(const std::string& fileName, bool append, bool create) {
  if (append) {
    stream_ = TFileStream::Open(fileName, FileMode::ReadWrite);
    if (stream_) Header.HostSize = static_cast<uint32_t>(FileSize());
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
    Header.HostSize = static_cast<uint32_t>(FileSize());
}

int64_t TPak::FileSize() { return stream_ ? stream_->Size() : -1; }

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

bool CertificateTable(TStream& stream, uint32_t& offset, uint32_t& length) {
  offset = length = 0;
  const int64_t size = stream.Size();
  uint8_t dos[64];
  if (size < 64 || !stream.Seek(0) || !stream.ReadExact(dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
    return false;
  const uint32_t pe = LoadU32(dos + 0x3C);
  uint8_t headers[24 + 112 + 8 * 5];  // signature, file header, optional header up to the security entry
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
  const int64_t end = std::min<int64_t>(table, size);
  uint8_t before[PakHeaderSize + 7];
  const size_t available = static_cast<size_t>(std::min<int64_t>(sizeof before, end));
  uint8_t* const last = before + available;
  if (available < PakHeaderSize || !stream_->Seek(end - static_cast<int64_t>(available)) ||
      !stream_->ReadExact(before, available))
    return end;
  for (size_t pad = 0; pad < 8 && PakHeaderSize + pad <= available; ++pad) {
    if (pad > 0 && last[-static_cast<ptrdiff_t>(pad)] != 0) break;
    if (std::memcmp(last - pad - PakHeaderSize, PakMagic, 4) == 0) return end - static_cast<int64_t>(pad);
  }
  return end;
}

void TPak::ReadDirectory() {
  Files.clear();
  Header = TPakHeader();
  int64_t size = PackageEnd();
  if (size < static_cast<int64_t>(PakHeaderSize)) return;
  uint8_t raw[PakHeaderSize];
  if (!stream_->Seek(size - PakHeaderSize) || !stream_->ReadExact(raw, PakHeaderSize)) return;
  Header = TPakHeader::Decode(raw);
  if (!Header.HasMagic()) return;
  // The version says how the texts are held; a version this reader does not
  // know may hold them in a way it would misread, so it is no package here.
  if (Header.Version > PakVersionUtf8) {
    std::memset(Header.ID, 0, 4);
    return;
  }
  TextForm = Header.Version == PakVersionUtf8 ? TStoredText::Utf8 : TStoredText::CodePage;

  // The table lies between TableOffset and the header; read it whole and
  // parse it with bounds checks.
  const int64_t tableEnd = size - static_cast<int64_t>(PakHeaderSize);
  bool ok = Header.TableOffset <= tableEnd;
  // A record is at most 20 fixed bytes and a 65,535-byte name; never read
  // more than the declared records can use.
  const int64_t most = static_cast<int64_t>(Header.FileCount) * (20 + 0xFFFF);
  int64_t tableSize = ok ? std::min<int64_t>(tableEnd - Header.TableOffset, most) : 0;
  ok = ok && tableSize <= INT32_MAX;
  TBytes table;
  if (ok) {
    table.resize(static_cast<size_t>(tableSize));
    ok = stream_->Seek(Header.TableOffset) && (table.empty() || stream_->ReadExact(table.data(), table.size()));
  }
  if (ok) {
    TBufferManager cur(table.data(), static_cast<int32_t>(table.size()));
    Files.resize(Header.FileCount);
    for (TPakFile& f : Files) {
      ok = cur.ReadText(f.Name, TextForm) && cur.ReadUInt32(f.CRC) && cur.ReadUInt32(f.Offset) &&
           cur.ReadUInt32(f.StoredSize) && cur.ReadUInt32(f.OriginalSize) && cur.ReadUInt16(f.Group);
      if (!ok) break;
    }
  }
  if (!ok) {
    // A header that points at a table the file cannot hold: not a package.
    Files.clear();
    std::memset(Header.ID, 0, 4);
  }
}

namespace {

// Room for at least n bytes; new room is cleared only when the buffer grows.
uint8_t* Room(TBytes& buffer, size_t n) {
  if (buffer.size() < n) buffer.resize(n);
  return buffer.data();
}

}  // namespace

const uint8_t* TPak::ReadStoredInto(int index, size_t& size) {
  size = 0;
  if (!ValidIndex(index) || !stream_) return nullptr;
  const TPakFile& f = Files[index];
  uint32_t n = (f.StoredSize != 0 || f.OriginalSize == 0) ? f.StoredSize : f.OriginalSize;
  if (n == 0) return nullptr;
  // Refuse before allocating when the file cannot hold the bytes.
  int64_t fileSize = FileSize();
  if (fileSize < 0 || static_cast<int64_t>(f.Offset) + n > fileSize) return nullptr;
  if (!stream_->Seek(f.Offset)) return nullptr;
  uint8_t* data = Room(stored_, n);
  if (!stream_->ReadExact(data, n) || CRC32Of(data, n) != f.CRC) return nullptr;
  size = n;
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
  const TInflateOutcome outcome = InflateAsFarAsItGoes(data, dataSize, out, capacity);
  if (outcome.End == InflateEnd::Damaged) {
    problem = std::string("zlib: ") + outcome.Problem;
    return false;
  }
  if (outcome.End == InflateEnd::NeedsDictionary) {
    problem = "zlib: invalid compressed data";
    return false;
  }
  // A stream that breaks off: whatever came out is the inflated length.
  produced = outcome.Produced;
  return true;
}

const uint8_t* TPak::EntryContent(int index, size_t& size, std::string* problem) {
  size = 0;
  size_t storedSize = 0;
  const uint8_t* stored = ReadStoredInto(index, storedSize);
  if (!stored) return nullptr;
  const TPakFile& f = Files[index];
  if (f.StoredSize == 0 && f.OriginalSize != 0) {
    size = storedSize;
    return stored;
  }
  if (f.OriginalSize == 0) return nullptr;
  // Deflate expands at most about 1032 to 1, so a damaged record that
  // announces more than its stream can hold must not make us allocate it:
  // such a stream is inflated into what it can hold and its real length
  // reported.
  const uint64_t reachable = static_cast<uint64_t>(storedSize) * 1032 + 1024;
  const size_t room = static_cast<size_t>(std::min<uint64_t>(f.OriginalSize, reachable));
  size_t got = 0;
  std::string rejected;
  if (!Inflate(stored, storedSize, Room(content_, room), room, got, rejected)) {
    if (!problem) Raise(EPakError(rejected));
    *problem = std::move(rejected);
    return nullptr;
  }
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

bool TPak::VerifyEntry(int index) {
  if (!ValidIndex(index)) return false;
  if (Files[index].OriginalSize >= LargeEntrySize) return true;
  size_t size = 0;
  return EntryContent(index, size) != nullptr;
}

bool TPak::ReadFileByName(const std::string& name, uint16_t group, TBytes& out, uint32_t& size,
                          std::string* problem) {
  size = 0;
  out.clear();
  for (size_t i = 0; i < Files.size(); ++i) {
    if (Files[i].Group == group && TextSameText(Files[i].Name, name)) {
      size = Files[i].OriginalSize;
      return ReadEntryData(static_cast<int>(i), out, problem);
    }
  }
  return false;
}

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
  size = Files[i].OriginalSize;
  name = Files[i].Name;
  return load && ReadEntryData(i, out);
}

bool TPak::FirstIndexInGroup(uint16_t group, int& index) {
  Cursor = 0;
  return NextIndexInGroup(group, index);
}

bool TPak::NextIndexInGroup(uint16_t group, int& index) { return NextInGroup(group, index); }

void TPak::ForEachInGroup(uint16_t group, const std::function<void(int)>& callback) {
  if (!callback) return;
  for (size_t i = 0; i < Files.size(); ++i)
    if (Files[i].Group == group) callback(static_cast<int>(i));
}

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

int TPak::AddEntry(const std::string& name, const std::string& sourcePath, uint16_t group) {
  TPakFile f;
  f.Name = name;
  f.SourcePath = sourcePath;
  f.Group = group;
  Files.push_back(std::move(f));
  return static_cast<int>(Files.size() - 1);
}

TBytes TPak::Pack(const void* data, size_t size, TPakFile& record) {
  if (size > UINT32_MAX) Raise(EPakError("entry " + record.Name + " is larger than 4 GiB"));
  record.OriginalSize = static_cast<uint32_t>(size);
  record.StoredSize = 0;
  if (!data || size == 0) return {};
  TBytes packed;
  if (size < LargeEntrySize) {
    uLongf len = compressBound(static_cast<uLong>(size));
    packed.resize(len);
    if (compress2(packed.data(), &len, static_cast<const Bytef*>(data), static_cast<uLong>(size), 9) != Z_OK)
      Raise(EPakError("zlib: cannot compress entry " + record.Name));
    packed.resize(len);
    record.StoredSize = static_cast<uint32_t>(len);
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

TBytes TPak::PackBuffer(int index, const void* data, size_t size) {
  if (!ValidIndex(index)) return {};
  return Pack(data, size, Files[index]);
}

TBytes TPak::PackSourceFile(int index) {
  if (!ValidIndex(index)) return {};
  TPakFile& f = Files[index];
  std::string raw;
  if (!ReadWholeFile(f.SourcePath, raw)) Raise(EPakError("cannot read " + f.SourcePath));
  if (raw.size() >= LargeEntrySize) {
    f.OriginalSize = static_cast<uint32_t>(raw.size());
    f.StoredSize = 0;
    return TBytes(raw.begin(), raw.end());
  }
  return Pack(raw.data(), raw.size(), f);
}

bool TPak::AppendAtEnd(int index, const void* data, size_t size) {
  if (!stream_ || !stream_->SeekEnd()) return false;
  int64_t end = stream_->Position();
  if (end < 0 || end + static_cast<int64_t>(size) > UINT32_MAX) return false;
  Files[index].Offset = static_cast<uint32_t>(end);
  return size == 0 || stream_->WriteExact(data, size);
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
    if (srcSize > UINT32_MAX) Raise(EPakError(f.SourcePath + " is larger than 4 GiB"));
    f.OriginalSize = static_cast<uint32_t>(srcSize);
    f.StoredSize = 0;
    if (!AppendAtEnd(index, nullptr, 0)) return false;
    std::vector<uint8_t> slice(1 << 20);
    int64_t left = srcSize;
    while (left > 0) {
      size_t n = src->Read(slice.data(), slice.size());
      if (n == 0 || !stream_->WriteExact(slice.data(), n)) return false;
      left -= static_cast<int64_t>(n);
    }
    return true;
  }
  src.reset();
  TBytes packed = PackSourceFile(index);
  return AppendAtEnd(index, packed.data(), packed.size());
}

bool TPak::WriteDirectory() {
  if (!stream_ || !stream_->SeekEnd()) return false;
  if (Files.size() > 0xFFFF) Raise(EPakError("a package holds at most 65535 entries"));
  int64_t end = stream_->Position();
  if (end < 0 || end > UINT32_MAX) Raise(EPakError("package data exceeds 4 GiB"));
  Header.TableOffset = static_cast<uint32_t>(end);
  std::memcpy(Header.ID, PakMagic, 4);
  Header.Version = TextForm == TStoredText::Utf8 ? PakVersionUtf8 : PakVersionCodePage;
  Header.FileCount = static_cast<uint16_t>(Files.size());
  TBytes table;
  for (const TPakFile& f : Files) {
    PutStoredText(table, f.Name, TextForm);
    PutU32(table, f.CRC);
    PutU32(table, f.Offset);
    PutU32(table, f.StoredSize);
    PutU32(table, f.OriginalSize);
    PutU16(table, f.Group);
  }
  TBytes header = Header.Encode();
  table.insert(table.end(), header.begin(), header.end());
  return stream_->WriteExact(table.data(), table.size()) && stream_->Flush();
}

void TPak::Close() { stream_.reset(); }
