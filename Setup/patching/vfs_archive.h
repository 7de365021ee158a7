// The game's virtual file system archive: a small file system inside one
// file, and the ".ht" hash table file next to it.
//
// Archive layout (little-endian):
//   0   4 bytes   Signature          written back as read
//   4   u32       BlockSize
//   8   s32       BlockCount         fixed for the archive's life
//   12  u32       RootCount          fixed; at most 256
//   16  u32, u32, s32                reserved, written back as read
//   28  16 bytes  Digest             MD5 of every byte from offset 44 on
//   44  s32       TextSize T         at least 256
//   48  256 bytes Text, then T - 256 bytes Extra (written back as read)
//   48+T s32      UsedBlocks
//   block table   BlockCount pairs (u32 InUse, s32 Next: next block counted
//                 from 1, -1 at a chain's end, 0 when free)
//   root table    RootCount entries of 88 bytes
//   data area     BlockCount blocks; block k (from 1) at (k - 1) * BlockSize
//
// Entry (88 bytes): 65 bytes name (NUL padded), 3 zero bytes, u32 Flags
// (1 file, 2 folder, +8 compressed), u32 Date, s32 FirstBlock, s32 StoredSize,
// s32 UnpackedSize. A folder's chain holds its children's entries; a
// compressed file is a sequence of (s32 n, n bytes of zlib) chunks of 50000
// bytes each before compression.
//
// Hash table file: u32 R, then R rows of 21 bytes sorted by hash: u32 Hash,
// u32 Flags, s32 StoredSize, s32 UnpackedSize, s32 FirstBlock, u8 Unique.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "buffer_type.h"
#include "file_stream.h"
#include "tarn_error.h"

inline constexpr size_t VFSEntrySize = 88;
inline constexpr size_t VFSNameLimit = 65;
inline constexpr size_t VFSTextSize = 256;
inline constexpr size_t VFSHashRowSize = 21;
inline constexpr size_t VFSChunkSize = 50000;
inline constexpr size_t VFSDigestPiece = 262144;
inline constexpr uint32_t VFSFlagFile = 1;
inline constexpr uint32_t VFSFlagFolder = 2;
inline constexpr uint32_t VFSFlagCompressed = 8;

// An internal consistency check failed; the message names "Global\VFS_Unit".
class EVFSAssertion : public ETarnError {
 public:
  explicit EVFSAssertion(const std::string& text);
};

// An archive that cannot be opened or read as one, or a change it has no
// room for. Raised before the archive is changed.
class EVFSError : public ETarnError {
 public:
  using ETarnError::ETarnError;
};

struct TVFSEntry {
  std::string Name;  // at most 65 bytes
  uint32_t Flags = 0;
  uint32_t Date = 0;
  int32_t FirstBlock = 0;
  int32_t StoredSize = 0;
  int32_t UnpackedSize = 0;

  static TVFSEntry Decode(const uint8_t* bytes);
  void EncodeTo(uint8_t* bytes) const;
  bool IsFile() const { return (Flags & VFSFlagFile) != 0; }
  bool IsFolder() const { return (Flags & VFSFlagFolder) != 0; }
};

struct TVFSHeader {
  uint8_t Signature[4] = {0, 0, 0, 0};
  uint32_t BlockSize = 0;
  int32_t BlockCount = 0;
  uint32_t RootCount = 0;
  uint32_t Reserved1 = 0;
  uint32_t Reserved2 = 0;
  int32_t Reserved3 = 0;
  uint8_t Digest[16] = {0};
  int32_t TextSize = static_cast<int32_t>(VFSTextSize);
  std::string Text = std::string(VFSTextSize, '\0');
  TBytes Extra;
  int32_t UsedBlocks = 0;
};

struct TBlockPair {
  uint32_t InUse = 0;
  int32_t Next = 0;
};

struct TTreeFileInfo {
  int32_t Index = -1;  // own position in Nodes; -1 marks a free slot
  std::string Path;
  TVFSEntry* Entry = nullptr;  // root: the RootTable record; else Owned
  std::unique_ptr<TVFSEntry> Owned;
  std::vector<int32_t> Children;  // -1 marks a vacated place
  int32_t Parent = -1;
  uint8_t RootSlot = 255;
  size_t VacatedChildren = 0;
  // A folder's content exactly as this program last wrote it to its chain
  // (valid when HasWritten); lets a rewrite skip blocks that stay the same.
  TBytes Written;
  bool HasWritten = false;
};

// A read cursor over an owned copy of bytes.
class TVFSFileBuffer {
 public:
  TVFSFileBuffer(const void* bytes, size_t length);
  size_t Size;
  size_t Position = 0;
  TBytes Data;
  size_t Read(void* target, size_t n);
  int32_t ReadInt();
  std::string ReadChars(size_t n);
};

class TVFSFile;

class TVFSTree {
 public:
  explicit TVFSTree(TVFSFile& file) : File(file) {}
  TVFSFile& File;
  std::vector<TTreeFileInfo> Nodes;

  // Stores one file under a path relative to the root ("\" between folders),
  // creating the folders it needs and replacing a file of the same path.
  // Raises EVFSError, with the archive unchanged, when there is no free root
  // slot or not enough free blocks for the file and its folders.
  int32_t AddFile(const std::string& path, const uint8_t* data, size_t length);

  int32_t CreateEntry(int32_t parent, const std::string& name, uint32_t flags, bool writeNow);
  void DeletePath(const std::string& path);
  void DeleteNode(int32_t node, bool nested);
  void FreeChain(int32_t node);
  void RewriteParentList(int32_t node);
  // The first live node in node order whose Path matches, ASCII case ignored.
  int32_t FindByPath(const std::string& path) const;
  int32_t FindChild(int32_t parent, const std::string& name) const;
  void LoadFolders();
  bool BuildHashFile();
  // The hash table key of a file node (folder path + "/" + name).
  std::string HashKey(int32_t node) const;

  int32_t AddNode(TTreeFileInfo info);
  void FreeNode(int32_t node);
  void Clear();
  size_t LiveNodes() const { return Nodes.size() - freeNodes_.size(); }

 private:
  void AddChild(int32_t parent, int32_t child);
  void RemoveChild(int32_t parent, int32_t child);
  size_t ChainBlocks(int32_t firstBlock) const;
  size_t SubtreeBlocks(int32_t node) const;

  std::set<int32_t> freeNodes_;
  std::unordered_map<std::string, std::set<int32_t>> byPath_;
};

struct TVFSHashRow {
  uint32_t Hash = 0;
  uint32_t Flags = 0;
  int32_t StoredSize = 0;
  int32_t UnpackedSize = 0;
  int32_t FirstBlock = 0;
  uint8_t Unique = 1;
};

// The hash table file carried over unchanged (archives opened without a tree).
class TVFSHashFile {
 public:
  explicit TVFSHashFile(TVFSFile& file) : File(file) {}
  TVFSFile& File;
  std::vector<TVFSHashRow> Rows;
  bool Loaded = false;
  void Load();
  bool Save();
  void Clear() { Rows.clear(); }
};

uint32_t VFSHash(const std::string& key);
// The archive's path with the file name's extension replaced by ".ht".
std::string VFSHashFileName(const std::string& archivePath);
TBytes EncodeHashRows(const std::vector<TVFSHashRow>& rows);

class TVFSFile {
 public:
  using Progress = std::function<void(int64_t position, int64_t total)>;
  TVFSFile();
  ~TVFSFile();

  // Opens and reads an archive. False, with the object closed, when the file
  // cannot be opened for reading and writing, or its header is not that of an
  // archive (no block size or one above 16 MiB, more than 256 root slots, a
  // text area under 256 bytes) or the file is shorter than its areas.
  bool Open(const std::string& path, bool buildTree, const Progress& progress = nullptr);
  // Writes the header back (with the MD5 digest unless noDigest) and rebuilds
  // or rewrites the hash table file. False when a write failed.
  bool Save(bool noDigest);
  void Close();
  bool IsOpen() const { return stream_ != nullptr; }

  std::unique_ptr<TVFSFileBuffer> ReadChain(const TVFSEntry& entry);
  void WriteChain(TVFSEntry& entry, const uint8_t* data, size_t length);
  // previous, when given, is what the chain holds now (same length): blocks
  // whose bytes would not change are not written again.
  void RewriteChain(TVFSEntry& entry, const uint8_t* data, size_t length, const TBytes* previous = nullptr);
  int32_t FindFreeBlock(bool skipOne) const;
  void WriteRootSlot(int32_t node);
  void FreeBlocksOf(TVFSEntry& entry);
  size_t FreeBlockCount() const { return freeBlocks_.size(); }
  size_t BlocksFor(int64_t bytes) const;
  // Whether any write to the archive or hash table file came up short.
  bool WriteFailed() const { return writeFailed_; }

  std::string FileName;
  // Header.UsedBlocks is counted from the block table when opening; this is
  // the value the header held (for checking tools).
  int32_t UsedBlocksAsRead = 0;
  TVFSHeader Header;
  std::vector<TVFSEntry> RootTable;
  std::vector<TBlockPair> BlockTable;
  int64_t DataStart = 0, BlockTableStart = 0, RootTableStart = 0;
  std::unique_ptr<TVFSTree> Tree;
  std::unique_ptr<TVFSHashFile> HashFile;
  bool BuildTree = false;
  // Today's DOS date; replaceable for deterministic output.
  std::function<uint32_t()> Today;
  // Opens the archive stream (replaceable by tests for failing streams).
  std::function<std::unique_ptr<TStream>(const std::string& path)> OpenStream;

  TStream* Stream() { return stream_.get(); }
  // Whether block position pos (from 0) is a valid block.
  bool ValidBlock(int64_t pos) const { return pos >= 0 && pos < Header.BlockCount; }

 private:
  friend class TVFSTree;
  void SetPair(int32_t pos, uint32_t inUse, int32_t next);
  bool WriteAt(int64_t pos, const void* data, size_t n);
  bool ReadAt(int64_t pos, void* data, size_t n);
  bool ComputeDigest(uint8_t digest[16]);

  std::unique_ptr<TStream> stream_;
  std::set<int32_t> freeBlocks_;
  bool writeFailed_ = false;
};
