// The setup package: entries appended to a host program (or standing alone),
// an entry table and a 16-byte "TNPF" header at the very end of the file.
//
//   header (last 16 bytes): "TNPF", u16 Version, u16 FileCount, u32 HostSize,
//                           u32 TableOffset
//   entry record:           u16 name length, name, u32 CRC, u32 Offset,
//                           u32 StoredSize, u32 OriginalSize, u16 Group
//
// Version 1: every 8-bit text of the package (entry names, the setup
// information, the compiled lines) is Windows-1252. Version 2: they are UTF-8,
// because one of them is outside the code page. A reader refuses any other
// version as it refuses a missing magic. Inside the program names are UTF-8
// either way.
//
// Offsets are absolute positions in the final file. StoredSize 0 means the
// content is stored as it is; entries of LargeEntrySize bytes or more are
// always stored raw and never checked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "buffer_type.h"
#include "file_stream.h"
#include "tarn_error.h"

// Where a PE image's security directory entry (the certificate table's file
// position and length, 8 bytes) lies within its headers, counted from the
// "PE\0\0" signature; -1 when the headers hold none. headers: the bytes from
// the signature on.
long SecurityEntryOffset(const uint8_t* headers, size_t size);
// The file position and length of the certificate table a signed PE image
// carries (its security directory entry); false when the stream is no PE
// image or its entry is empty. Moves the stream's position.
bool CertificateTable(TStream& stream, uint32_t& offset, uint32_t& length);

inline constexpr uint32_t LargeEntrySize = 73400320;  // 70 MiB
inline constexpr size_t PakHeaderSize = 16;
inline constexpr char PakMagic[4] = {'T', 'N', 'P', 'F'};
inline constexpr uint16_t PakVersionCodePage = 1;
inline constexpr uint16_t PakVersionUtf8 = 2;

// Raised when an entry's zlib stream is rejected or a package would not fit
// the format (more than 65,535 entries, positions beyond 4 GiB).
class EPakError : public ETarnError {
 public:
  using ETarnError::ETarnError;
};

struct TPakFile {
  std::string Name;
  std::string SourcePath;  // where a writer takes the content from; empty after reading
  uint32_t CRC = 0;
  uint32_t Offset = 0;
  uint32_t StoredSize = 0;
  uint32_t OriginalSize = 0;
  uint16_t Group = 0;
};

struct TPakHeader {
  char ID[4] = {0, 0, 0, 0};
  uint16_t Version = 0;
  uint16_t FileCount = 0;
  uint32_t HostSize = 0;
  uint32_t TableOffset = 0;

  bool HasMagic() const;
  TBytes Encode() const;
  static TPakHeader Decode(const uint8_t* bytes);
};

class TPak {
 public:
  // Neither flag: open read-only and read the directory. append: open for
  // reading and writing and note the current length as HostSize. create:
  // create or truncate. append wins over create. A file that cannot be opened
  // leaves no entries and a header without the magic.
  TPak(const std::string& fileName, bool append = false, bool create = false);
  // Over a stream the caller provides (tests use failing streams). The
  // directory is read when readDirectory is set, otherwise HostSize is set to
  // the stream's length.
  TPak(std::unique_ptr<TStream> stream, bool readDirectory);

  int32_t Cursor = 0;
  std::vector<TPakFile> Files;
  // How the package holds its texts: read from the header's version; a
  // writer sets it before WriteDirectory (StoredFormFor over every text).
  TStoredText TextForm = TStoredText::CodePage;
  TPakHeader Header;

  bool IsOpen() const { return stream_ != nullptr; }
  // Reads the header and, when it carries the magic, the entry table. A table
  // that does not fit between TableOffset and the header is treated as a
  // foreign file: no entries and the ID cleared. In a signed program the
  // header is looked for just before the certificate table.
  void ReadDirectory();
  // Where the package ends: the file's end, or in a signed program (a PE
  // image with a certificate table) the end of the header that lies just
  // before the table and its padding; never beyond the table's start, so
  // nothing in or after the table is taken for a package.
  int64_t PackageEnd();

  // Index arguments count from 0 in table order; an index outside Files gives
  // nothing. Each read returns false and leaves out empty when there is
  // nothing to return.
  bool ReadStoredData(int index, TBytes& out);
  // Unpacked content. An inflated length different from OriginalSize shows
  // the "Error: DecompSize" message and gives nothing; a stream zlib rejects
  // raises EPakError, or, when the caller hands in problem, gives nothing
  // and the error's text there.
  bool ReadEntryData(int index, TBytes& out, std::string* problem = nullptr);
  // The same content without a copy: points into a buffer the reader keeps
  // and reuses, valid until its next read. nullptr when ReadEntryData would
  // give nothing (size is then 0).
  const uint8_t* EntryContent(int index, size_t& size, std::string* problem = nullptr);
  bool VerifyEntry(int index);
  bool ReadFileByName(const std::string& name, uint16_t group, TBytes& out, uint32_t& size,
                      std::string* problem = nullptr);

  // Group walks share Cursor; an empty name marks the end of the group.
  bool FindFirstInGroup(uint16_t group, uint32_t& size, bool load, std::string& name, TBytes& out);
  bool FindNextInGroup(uint16_t group, uint32_t& size, bool load, std::string& name, TBytes& out);
  bool FirstIndexInGroup(uint16_t group, int& index);
  bool NextIndexInGroup(uint16_t group, int& index);
  void ForEachInGroup(uint16_t group, const std::function<void(int)>& callback);
  int CountGroupedEntries() const;
  int CountEntriesInGroup(uint16_t group) const;

  // Writing.
  int AddEntry(const std::string& name, const std::string& sourcePath, uint16_t group);
  bool WriteEntryFromBuffer(int index, const void* data, size_t size);
  bool WriteEntryFromSource(int index);
  // Packs data for the record at index (sets OriginalSize, StoredSize, CRC).
  TBytes PackBuffer(int index, const void* data, size_t size);
  // Reads and packs the record's source file; raises EPakError when it cannot
  // be read.
  TBytes PackSourceFile(int index);
  // Packing without a package: level-9 zlib in one pass, raw when that does
  // not shrink the data or the data is large. Thread safe; the same input
  // always gives the same bytes.
  static TBytes Pack(const void* data, size_t size, TPakFile& record);
  // Appends already packed bytes for the record at index at the file's end.
  bool WritePackedEntry(int index, const TBytes& packed);
  // Appends the table and the header. Returns false when a write fails.
  bool WriteDirectory();
  void Close();

  // Inflates a zlib stream into out[0, capacity) and gives the stream's real
  // inflated length in produced: bytes beyond capacity are counted, not
  // kept. A stream zlib rejects gives false and the error's text in problem.
  static bool Inflate(const uint8_t* stream, size_t streamSize, uint8_t* out, size_t capacity, size_t& produced,
                      std::string& problem);

  TStream* Stream() { return stream_.get(); }
  int64_t FileSize();

 private:
  bool ValidIndex(int index) const { return index >= 0 && static_cast<size_t>(index) < Files.size(); }
  bool NextInGroup(uint16_t group, int& index);
  bool AppendAtEnd(int index, const void* data, size_t size);
  // Reads the stored bytes into stored_ and checks their CRC.
  const uint8_t* ReadStoredInto(int index, size_t& size);

  std::unique_ptr<TStream> stream_;
  // Reused across reads: an entry's stored bytes and its unpacked content.
  // They only grow, so a read rarely allocates or clears memory.
  TBytes stored_, content_;
};
