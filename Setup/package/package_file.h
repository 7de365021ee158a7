// The setup package: entries appended to a host program (or standing alone),
// an entry table and a 16-byte "TNPF" header at the very end of the file.
//
// The small form (versions 1 and 2), what every package that fits it is:
//
//   header (last 16 bytes): "TNPF", u16 Version, u16 FileCount, u32 HostSize,
//                           u32 TableOffset
//   entry record:           u16 name length, name, u32 CRC, u32 Offset,
//                           u32 StoredSize, u32 OriginalSize, u16 Group
//
// Version 1: every 8-bit text of the package (entry names, the setup
// information, the compiled lines) is Windows-1252. Version 2: they are UTF-8,
// because one of them is outside the code page. Inside the program names are
// UTF-8 either way.
//
// Offsets are absolute positions in the final file. StoredSize 0 means the
// content is stored as it is; in the small form entries of LargeEntrySize
// bytes or more are always stored raw and never checked.
//
// The large form (version 3), for a package the small one cannot hold (an
// entry of LargeEntrySize bytes or more, more than 65,535 entries, or data
// beyond 4 GiB), documented in docs/package-format.md:
//
//   header (last 16 bytes): "TNPF", u16 3, u16 0, u64 TableOffset
//   table (at TableOffset, up to the header):
//     "TNPT", u8 text form (0 Windows-1252, 1 UTF-8), u8[16] set id,
//     u64 HostSize, u16 volume name length, volume name,
//     u32 volume count, u64 payload size per volume,
//     u32 entry count, entry records, u32 CRC of the table before it
//   entry record: u16 name length, name, u16 Group, u32 CRC, u64 Offset,
//                 u64 StoredSize, u64 OriginalSize, u32 chunk count,
//                 per chunk u32 StoredSize, u32 OriginalSize, u32 CRC
//
// Entry data lies in one address space: the setup file's bytes before the
// table, then each volume's payload in turn (volume k's first payload byte
// follows the last byte of volume k-1, volume 1 follows TableOffset). A
// volume is the file "<volume name>-<k>.bin" beside the setup program:
//
//   volume header (40 bytes): "TNPV", u16 1, u16 0, u32 k, u8[16] set id,
//                             u64 payload size, u32 CRC of the 36 bytes before
//
// An entry of LargeEntrySize bytes or more is stored in chunks: independent
// pieces of PakChunkSize bytes (the last may be shorter), each a zlib stream
// or, when that would not be smaller, the bytes as they are (StoredSize equal
// to OriginalSize), each with the CRC of its stored bytes. The entry's CRC is
// the CRC of all its stored bytes, as for every entry.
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
inline constexpr uint32_t PakChunkSize = 4 << 20;      // 4 MiB
inline constexpr size_t PakHeaderSize = 16;
inline constexpr size_t PakVolumeHeaderSize = 40;
inline constexpr char PakMagic[4] = {'T', 'N', 'P', 'F'};
inline constexpr char PakTableMagic[4] = {'T', 'N', 'P', 'T'};
inline constexpr char PakVolumeMagic[4] = {'T', 'N', 'P', 'V'};
inline constexpr uint16_t PakVersionCodePage = 1;
inline constexpr uint16_t PakVersionUtf8 = 2;
inline constexpr uint16_t PakVersionLarge = 3;
// The most entries and the largest position the small form holds.
inline constexpr size_t SmallFormMaxEntries = 0xFFFF;
inline constexpr uint64_t SmallFormMaxPosition = UINT32_MAX;

// Raised when an entry's zlib stream is rejected or a package would not fit
// the format (more than 65,535 entries, positions beyond 4 GiB).
class EPakError : public ETarnError {
 public:
  using ETarnError::ETarnError;
};

// One piece of a chunked entry: its stored bytes follow the previous
// chunk's.
struct TPakChunk {
  uint32_t StoredSize = 0;
  uint32_t OriginalSize = 0;
  uint32_t CRC = 0;
  bool Raw() const { return StoredSize == OriginalSize; }
};

struct TPakFile {
  std::string Name;
  std::string SourcePath;  // where a writer takes the content from; empty after reading
  uint32_t CRC = 0;
  uint64_t Offset = 0;
  uint64_t StoredSize = 0;
  uint64_t OriginalSize = 0;
  uint16_t Group = 0;
  std::vector<TPakChunk> Chunks;  // a chunked entry's pieces (large form only)

  bool Chunked() const { return !Chunks.empty(); }
  // How many bytes the entry occupies in the package.
  uint64_t StoredBytes() const { return StoredSize != 0 || Chunked() ? StoredSize : OriginalSize; }
};

struct TPakHeader {
  char ID[4] = {0, 0, 0, 0};
  uint16_t Version = 0;
  uint32_t FileCount = 0;
  uint64_t HostSize = 0;
  uint64_t TableOffset = 0;

  bool HasMagic() const;
  bool Large() const { return Version == PakVersionLarge; }
  // The 16 bytes at the package's end, in the form the version says.
  TBytes Encode() const;
  static TPakHeader Decode(const uint8_t* bytes);
};

// A volume of a large package: its 40-byte header.
struct TPakVolumeHeader {
  uint32_t Index = 0;
  uint8_t SetId[16] = {};
  uint64_t PayloadSize = 0;

  TBytes Encode() const;
  // False when the bytes are no volume header of this format.
  static bool Decode(const uint8_t* bytes, TPakVolumeHeader& header);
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
  // A writer's volume hook points at its own package: never copied or moved.
  TPak(const TPak&) = delete;
  TPak& operator=(const TPak&) = delete;

  int32_t Cursor = 0;
  std::vector<TPakFile> Files;
  // How the package holds its texts: read from the header's version; a
  // writer sets it before WriteDirectory (StoredFormFor over every text).
  TStoredText TextForm = TStoredText::CodePage;
  TPakHeader Header;

  // The large form's set (read from the table, or chosen by a writer with
  // UseLargeForm): the volumes' common name, the set's id and each volume's
  // payload size. No volumes: every entry lies in the setup file.
  std::string VolumeName;
  uint8_t SetId[16] = {};
  std::vector<uint64_t> VolumeSizes;

  bool IsOpen() const { return stream_ != nullptr; }
  bool Large() const { return large_; }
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

  // Volumes of a large package. The file name volume k (counted from 1)
  // has, beside the setup program.
  std::string VolumeFileName(uint32_t k) const;
  // Checks volume k's stream against the set (its header, its index, its
  // set id and its length) and keeps it for reads. Returns what is wrong
  // with it, or nothing when it is the volume wanted.
  std::string AttachVolume(uint32_t k, std::unique_ptr<TStream> stream);
  // Every volume attached (true when there are none).
  bool VolumesAttached() const;
  // The volume holding the byte at a position of the package's data (0: the
  // setup file itself).
  uint32_t VolumeAt(uint64_t position) const;
  // Reads count bytes at a position of the package's data, across volumes.
  bool ReadAt(uint64_t position, void* out, size_t count);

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
  // Checks an entry: its stored bytes' CRC and its inflated length (for a
  // chunked entry every chunk's). Small-form entries of LargeEntrySize bytes
  // or more are raw and unchecked and pass. problem, when given, says what is
  // wrong.
  bool VerifyEntry(int index, std::string* problem = nullptr);
  // Hands an entry's content to sink in order: a chunked entry chunk by
  // chunk, each checked before it is handed on, a raw large entry of the
  // small form in slices, any other entry whole. The sink returns false to
  // stop (then false with problem empty). Damaged data gives false and the
  // problem. Memory stays bounded by a chunk, whatever the entry's size.
  using TContentSink = std::function<bool(const uint8_t* data, size_t size)>;
  bool StreamEntry(int index, const TContentSink& sink, std::string& problem);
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
  // Packs one chunk of a chunked entry (at most PakChunkSize bytes): a zlib
  // stream when that is smaller, else the bytes as they are.
  static TPakChunk PackChunk(const void* data, size_t size, TBytes& stored);
  // Appends already packed bytes for the record at index at the file's end.
  bool WritePackedEntry(int index, const TBytes& packed);
  // The large form for WriteDirectory, with the set's id and the volumes'
  // common name (the setup program's name without its extension).
  void UseLargeForm(const std::string& volumeName, const uint8_t setId[16]);
  // Entry data written from now on goes to volumes of at most volumeSize
  // bytes each (their header included) instead of the setup file; create
  // makes volume k. Needs the large form.
  using TVolumeCreator = std::function<std::unique_ptr<TStream>(uint32_t k)>;
  void WriteToVolumes(uint64_t volumeSize, TVolumeCreator create);
  // A chunked entry: BeginChunks places it at the data's end, each
  // AppendChunk adds one chunk's stored bytes (chunk.StoredSize of them) and
  // keeps the entry's sizes and CRC. Needs the large form.
  bool BeginChunks(int index);
  bool AppendChunk(int index, const TPakChunk& chunk, const void* stored);
  // Appends the table and the header of the small form. Returns false when
  // a write fails; raises EPakError when the package does not fit the small
  // form (or UseLargeForm chose the large one).
  bool WriteDirectory();
  // The same for the large form, completing the volumes first.
  bool WriteLargeDirectory();
  void Close();

  // Inflates a zlib stream into out[0, capacity) and gives the stream's real
  // inflated length in produced: bytes beyond capacity are counted, not
  // kept. A stream zlib rejects gives false and the error's text in problem.
  static bool Inflate(const uint8_t* stream, size_t streamSize, uint8_t* out, size_t capacity, size_t& produced,
                      std::string& problem);

  TStream* Stream() { return stream_.get(); }
  int64_t FileSize();
  // Where the package's data ends: the end of the last volume, or of the
  // data in the setup file.
  uint64_t DataEnd();

 private:
  struct TVolume {
    std::unique_ptr<TStream> Stream;
    uint64_t Base = 0;  // the position of its first payload byte
    uint64_t Size = 0;  // payload bytes
  };
  bool ValidIndex(int index) const { return index >= 0 && static_cast<size_t>(index) < Files.size(); }
  bool NextInGroup(uint16_t group, int& index);
  bool AppendAtEnd(int index, const void* data, size_t size);
  // Reads the stored bytes into stored_ and checks their CRC.
  const uint8_t* ReadStoredInto(int index, size_t& size);

  void ReadLargeTable(int64_t end);
  // Appends bytes to the data (the setup file, or the volumes); position
  // gets where they begin.
  bool AppendData(const void* data, size_t size, uint64_t& position);
  bool AppendToVolumes(const void* data, size_t size, uint64_t& position);
  bool OpenNextVolume();
  bool FinishVolumes();
  // The end of the data held in the setup file itself.
  uint64_t FileDataEnd();

  std::unique_ptr<TStream> stream_;
  bool large_ = false;
  std::vector<TVolume> volumes_;
  uint64_t volumeLimit_ = 0;
  TVolumeCreator createVolume_;
  std::function<bool(const void*, size_t, uint64_t&)> appendToVolumes_;
  // Reused across reads: an entry's stored bytes and its unpacked content.
  // They only grow, so a read rarely allocates or clears memory.
  TBytes stored_, content_;
};
