/*
 * Reads and changes a block-structured archive. TVFSFile parses the header, block table and root
 * table, and keeps an ordered set of free blocks that every chain allocation and release updates
 * through SetPair, so the on-disk block table and its in-memory copy stay in step. TVFSTree turns
 * root entries and folder chains into a node list indexed by lowercase path. Adding or deleting a
 * file writes data chains first, then rewrites the owning folder's entry list, which can move that
 * folder's chain and ripple up to a root slot. Save writes the header back with an MD5 digest and
 * then rebuilds the hash table file from the tree, or rewrites the one loaded at Open.
 */
#include "vfs_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "archive_io.h"
#include "ui_hooks.h"

namespace {
// Caps on header fields, both 1 << 24 = 16,777,216; Open rejects larger values before it allocates
// any buffer sized from them.
constexpr int32_t kMaxTextSize = 1 << 24;
constexpr uint32_t kMaxBlockSize = 1u << 24;

// ASCII-only folding: 'A'..'Z' plus 32 gives 'a'..'z', and every other byte, including non-ASCII,
// is kept as is.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
// Lowercased key used by byPath_ and by AsciiSame, so "Maps\\Town" and "maps\\town" give the same
// key.
std::string PathKey(const std::string& path) {
  std::string k(path);
  for (char& c : k) c = AsciiLower(c);
  return k;
}
// Byte lengths are compared first, so strings of different length return false without building
// either key.
bool AsciiSame(const std::string& a, const std::string& b) { return a.size() == b.size() && PathKey(a) == PathKey(b); }

// Entries are serialised back to back, 88 bytes each; three children give 264 bytes, which is
// exactly the content of a folder's chain.
TBytes EncodeEntries(const std::vector<const TVFSEntry*>& entries) {
  TBytes out(entries.size() * VFSEntrySize);
  for (size_t i = 0; i < entries.size(); ++i) entries[i]->EncodeTo(out.data() + i * VFSEntrySize);
  return out;
}

// The compressed form of data, or nothing when it would not be shorter.
bool CompressChunks(const uint8_t* data, size_t length, TBytes& out) {
  // Each piece of at most VFSChunkSize input bytes is compressed at level 9 and stored behind a
  // u32 length; 120000 bytes become pieces of 50000, 50000 and 20000.
  out.clear();
  if (length == 0) return false;
  for (size_t done = 0; done < length; done += VFSChunkSize) {
    size_t n = std::min(VFSChunkSize, length - done);
    uLongf c = compressBound(static_cast<uLong>(n));
    TBytes piece(c);
    // A zlib failure returns false, and the caller then stores the data uncompressed.
    if (compress2(piece.data(), &c, data + done, static_cast<uLong>(n), 9) != Z_OK) return false;
    if (c == 0) Raise(EVFSAssertion("TVFSTree.InternalCompressFile: ACSize = 0"));
    // Gives up as soon as the output, counting this piece's 4-byte prefix, would exceed the input
    // length; output of exactly the input length still counts as compressed.
    if (out.size() + 4 + c > length) return false;
    PutU32(out, static_cast<uint32_t>(c));
    out.insert(out.end(), piece.begin(), piece.begin() + c);
  }
  return true;
}
}  // namespace

// Produces messages such as "Assertion failed: MD5 Error (Global\VFS_Unit)".
EVFSAssertion::EVFSAssertion(const std::string& text)
    : ETarnError("Assertion failed: " + text + " (Global\\VFS_Unit)") {}

// The name runs to the first NUL or to 65 bytes, so a name that fills all 65 bytes has no
// terminator; bytes 65..67 are padding and the numeric fields start at 68.
TVFSEntry TVFSEntry::Decode(const uint8_t* p) {
  TVFSEntry e;
  size_t len = 0;
  while (len < VFSNameLimit && p[len] != 0) ++len;
  e.Name.assign(reinterpret_cast<const char*>(p), len);
  e.Flags = LoadU32(p + 68);
  e.Date = LoadU32(p + 72);
  e.FirstBlock = static_cast<int32_t>(LoadU32(p + 76));
  e.StoredSize = static_cast<int32_t>(LoadU32(p + 80));
  e.UnpackedSize = static_cast<int32_t>(LoadU32(p + 84));
  return e;
}

void TVFSEntry::EncodeTo(uint8_t* p) const {
  // Zeroing the whole record first NUL-pads short names and clears the three padding bytes; names
  // longer than 65 bytes are cut.
  std::memset(p, 0, VFSEntrySize);
  std::memcpy(p, Name.data(), std::min(Name.size(), VFSNameLimit));
  StoreU32(p + 68, Flags);
  StoreU32(p + 72, Date);
  StoreU32(p + 76, static_cast<uint32_t>(FirstBlock));
  StoreU32(p + 80, static_cast<uint32_t>(StoredSize));
  StoreU32(p + 84, static_cast<uint32_t>(UnpackedSize));
}

// ---------------------------------------------------------------- buffer

TVFSFileBuffer::TVFSFileBuffer(const void* bytes, size_t length) : Size(length) {
  // A null source gives a zero-filled buffer of the requested length, which ReadChain then fills
  // block by block.
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  if (p) Data.assign(p, p + length);
  else Data.assign(length, 0);
}

size_t TVFSFileBuffer::Read(void* target, size_t n) {
  // Copies at most the bytes left after Position, returns the count copied and advances Position
  // by that count; at or past the end nothing is copied.
  size_t avail = Position < Size ? Size - Position : 0;
  n = std::min(n, avail);
  if (n) std::memcpy(target, Data.data() + Position, n);
  Position += n;
  return n;
}

int32_t TVFSFileBuffer::ReadInt() {
  // Bytes that are not available stay zero, so a read two bytes before the end builds the value
  // from those two bytes and two zeros.
  uint8_t b[4] = {0, 0, 0, 0};
  Read(b, 4);
  return static_cast<int32_t>(LoadU32(b));
}

std::string TVFSFileBuffer::ReadChars(size_t n) {
  std::string s;
  // Always returns exactly n characters; each one past the end is a NUL.
  for (size_t i = 0; i < n; ++i) {
    char c = 0;
    Read(&c, 1);
    s += c;
  }
  return s;
}

// ---------------------------------------------------------------- hash file

uint32_t VFSHash(const std::string& key) {
  // Multiplicative hash over the key's bytes as given, with no case folding, wrapping modulo 2^32:
  // "a" gives 97 and "ab" gives 97 * 65599 + 98 = 6363201.
  uint32_t h = 0;
  for (unsigned char c : key) h = h * 65599u + c;
  return h;
}

std::string VFSHashFileName(const std::string& archivePath) {
  // Only a dot inside the final name counts: "data\\game.vfs" gives "data\\game.ht", while
  // "dir.d/arch" gives "dir.d/arch.ht" because its dot lies before the name.
  size_t sep = archivePath.find_last_of("\\/");
  size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
  size_t dot = archivePath.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return archivePath + ".ht";
  return archivePath.substr(0, dot) + ".ht";
}

TBytes EncodeHashRows(const std::vector<TVFSHashRow>& rows) {
  TBytes out;
  // A u32 row count followed by 21 bytes per row, the form TVFSHashFile::Load reads back.
  out.reserve(4 + rows.size() * VFSHashRowSize);
  PutU32(out, static_cast<uint32_t>(rows.size()));
  for (const TVFSHashRow& r : rows) {
    PutU32(out, r.Hash);
    PutU32(out, r.Flags);
    PutU32(out, static_cast<uint32_t>(r.StoredSize));
    PutU32(out, static_cast<uint32_t>(r.UnpackedSize));
    PutU32(out, static_cast<uint32_t>(r.FirstBlock));
    PutU8(out, r.Unique);
  }
  return out;
}

void TVFSHashFile::Load() {
  Rows.clear();
  Loaded = false;
  std::string bytes;
  // A missing file, or one too short to hold the count, leaves Rows empty and Loaded false, so
  // TVFSFile::Save leaves the hash table file alone.
  if (!ReadWholeFile(VFSHashFileName(File.FileName), bytes) || bytes.size() < 4) return;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  uint64_t count = LoadU32(p);
  // The stored count is used only up to the rows that fit; a file of 4 + 50 bytes yields 2 rows
  // whatever its count field says.
  uint64_t fit = (bytes.size() - 4) / VFSHashRowSize;
  count = std::min(count, fit);
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* r = p + 4 + i * VFSHashRowSize;
    TVFSHashRow row;
    row.Hash = LoadU32(r);
    row.Flags = LoadU32(r + 4);
    row.StoredSize = static_cast<int32_t>(LoadU32(r + 8));
    row.UnpackedSize = static_cast<int32_t>(LoadU32(r + 12));
    row.FirstBlock = static_cast<int32_t>(LoadU32(r + 16));
    row.Unique = r[20];
    Rows.push_back(row);
  }
  Loaded = true;
}

bool TVFSHashFile::Save() {
  std::string name = VFSHashFileName(File.FileName);
  // The old file is removed first, so an empty Rows leaves no hash table file at all.
  if (FileExists(name)) RemoveFile(name);
  if (Rows.empty()) return true;
  TBytes bytes = EncodeHashRows(Rows);
  return WriteWholeFile(name, bytes.data(), bytes.size());
}

// ---------------------------------------------------------------- file

TVFSFile::TVFSFile() : Tree(new TVFSTree(*this)), HashFile(new TVFSHashFile(*this)) {
  // Default hooks give today's DOS date and a read-write file stream; Tree and HashFile hold a
  // reference to this object.
  Today = [] { return TodayDosDate(); };
  OpenStream = [](const std::string& path) -> std::unique_ptr<TStream> {
    return TFileStream::Open(path, FileMode::ReadWrite);
  };
}

TVFSFile::~TVFSFile() = default;

bool TVFSFile::WriteAt(int64_t pos, const void* data, size_t n) {
  // A failed write sets writeFailed_, which stays set until the next Open and makes Save return
  // false; ReadAt never sets it.
  bool ok = stream_ && stream_->Seek(pos) && stream_->WriteExact(data, n);
  if (!ok) writeFailed_ = true;
  return ok;
}

bool TVFSFile::ReadAt(int64_t pos, void* data, size_t n) {
  return stream_ && stream_->Seek(pos) && stream_->ReadExact(data, n);
}

size_t TVFSFile::BlocksFor(int64_t bytes) const {
  // Ceiling division with a floor of one block, because every chain, even an empty one, takes a
  // block: with BlockSize 4096, 10000 bytes need (10000 + 4095) / 4096 = 3 blocks and 0 bytes need
  // 1.
  if (bytes <= 0 || Header.BlockSize == 0) return 1;
  return static_cast<size_t>((bytes + Header.BlockSize - 1) / Header.BlockSize);
}

bool TVFSFile::Open(const std::string& path, bool buildTree, const Progress& progress) {
  Close();
  BuildTree = buildTree;
  FileName = path;
  writeFailed_ = false;
  // Progress first reports on a 0..100 scale, then on RootCount + BlockCount steps once the header
  // is known.
  if (progress) progress(0, 100);
  stream_ = OpenStream(path);
  if (!stream_) return false;
  int64_t fileSize = stream_->Size();
  uint8_t head[48];
  if (!ReadAt(0, head, sizeof head)) {
    Close();
    return false;
  }
  std::memcpy(Header.Signature, head, 4);
  Header.BlockSize = LoadU32(head + 4);
  Header.BlockCount = static_cast<int32_t>(LoadU32(head + 8));
  Header.RootCount = LoadU32(head + 12);
  Header.Reserved1 = LoadU32(head + 16);
  Header.Reserved2 = LoadU32(head + 20);
  Header.Reserved3 = static_cast<int32_t>(LoadU32(head + 24));
  std::memcpy(Header.Digest, head + 28, 16);
  Header.TextSize = static_cast<int32_t>(LoadU32(head + 44));
  // Refuse what no archive can be before sizing tables from it: root slots
  // are addressed with 8 bits, and the tables must lie inside the file.
  if (Header.BlockSize == 0 || Header.BlockSize > kMaxBlockSize || Header.BlockCount < 0 ||
      Header.RootCount > 256 || Header.TextSize < static_cast<int32_t>(VFSTextSize) ||
      Header.TextSize > kMaxTextSize) {
    Close();
    return false;
  }
  // The areas follow the 48-byte head, the text area and the 4-byte UsedBlocks: with TextSize 256,
  // BlockCount 10 and RootCount 4, the block table starts at 308, the roots at 388 and the data at
  // 388 + 4 * 88 = 740.
  BlockTableStart = 52 + int64_t(Header.TextSize);
  RootTableStart = BlockTableStart + 8 * int64_t(Header.BlockCount);
  DataStart = RootTableStart + int64_t(VFSEntrySize) * Header.RootCount;
  // The data area never grows, so an archive shorter than it is damaged.
  if (fileSize < DataStart + int64_t(Header.BlockSize) * Header.BlockCount) {
    Close();
    return false;
  }
  // The 4 extra bytes hold UsedBlocks, stored directly after the text area.
  TBytes text(static_cast<size_t>(Header.TextSize) + 4);
  if (!ReadAt(48, text.data(), text.size())) {
    Close();
    return false;
  }
  Header.Text.assign(reinterpret_cast<const char*>(text.data()), VFSTextSize);
  Header.Extra.assign(text.begin() + VFSTextSize, text.end() - 4);
  Header.UsedBlocks = static_cast<int32_t>(LoadU32(text.data() + text.size() - 4));

  int64_t total = int64_t(Header.RootCount) + Header.BlockCount;
  if (progress) progress(0, total);
  TBytes table(8 * static_cast<size_t>(Header.BlockCount));
  if (!table.empty() && !ReadAt(BlockTableStart, table.data(), table.size())) {
    Close();
    return false;
  }
  BlockTable.resize(static_cast<size_t>(Header.BlockCount));
  freeBlocks_.clear();
  for (int32_t i = 0; i < Header.BlockCount; ++i) {
    BlockTable[i].InUse = LoadU32(table.data() + 8 * size_t(i));
    BlockTable[i].Next = static_cast<int32_t>(LoadU32(table.data() + 8 * size_t(i) + 4));
    // Next 0 marks a free block; positions arrive in ascending order, so each is inserted with an
    // end hint.
    if (BlockTable[i].Next == 0) freeBlocks_.insert(freeBlocks_.end(), i);
    if (progress) progress(i, total);
  }
  // The block table is the truth: the header's count is stale in an archive
  // closed without Save and may be anything in a damaged one. Counting from
  // the table keeps it within 0 .. BlockCount however blocks are taken and
  // freed, and the next Save writes the true value.
  UsedBlocksAsRead = Header.UsedBlocks;
  Header.UsedBlocks = Header.BlockCount - static_cast<int32_t>(freeBlocks_.size());

  Tree->Clear();
  // Nodes of root entries point into RootTable, so the table is sized here after the tree is
  // cleared and is not resized again before Close.
  RootTable.assign(Header.RootCount, TVFSEntry{});
  TBytes roots(VFSEntrySize * Header.RootCount);
  if (!roots.empty() && !ReadAt(RootTableStart, roots.data(), roots.size())) {
    Close();
    return false;
  }
  for (uint32_t s = 0; s < Header.RootCount; ++s) {
    RootTable[s] = TVFSEntry::Decode(roots.data() + s * VFSEntrySize);
    // A slot with an empty name is free; CreateEntry hands out the first such slot.
    if (!RootTable[s].Name.empty()) {
      TTreeFileInfo info;
      info.Parent = -1;
      info.RootSlot = static_cast<uint8_t>(s);
      info.Path = RootTable[s].Name;
      info.Entry = &RootTable[s];
      Tree->AddNode(std::move(info));
    }
    if (progress) progress(Header.BlockCount + s, total);
  }
  // A tree-built archive gets its hash table rebuilt at Save; otherwise the existing file is
  // loaded now and written back unchanged.
  if (BuildTree) Tree->LoadFolders();
  else HashFile->Load();
  return true;
}

int32_t TVFSFile::FindFreeBlock(bool skipOne) const {
  // Returns the lowest free block position (from 0), or the second lowest when skipOne is set, and
  // -1 when there are too few; callers add 1 to get block numbers.
  auto it = freeBlocks_.begin();
  if (it == freeBlocks_.end()) return -1;
  if (skipOne && ++it == freeBlocks_.end()) return -1;
  return *it;
}

void TVFSFile::SetPair(int32_t pos, uint32_t inUse, int32_t next) {
  uint8_t pair[8];
  StoreU32(pair, inUse);
  StoreU32(pair + 4, static_cast<uint32_t>(next));
  // Writes the pair to disk, then updates BlockTable and freeBlocks_, keeping a position in
  // freeBlocks_ exactly when its Next is 0.
  WriteAt(BlockTableStart + 8 * int64_t(pos), pair, 8);
  BlockTable[pos] = TBlockPair{inUse, next};
  if (next == 0) freeBlocks_.insert(pos);
  else freeBlocks_.erase(pos);
}

void TVFSFile::WriteChain(TVFSEntry& entry, const uint8_t* data, size_t length) {
  if (length == 0 && data) Raise(EVFSAssertion("WriteFile: Error Buffer is Assigned but size is 0"));
  // A chain is either written whole or not at all: there is no block -1.
  size_t need = BlocksFor(static_cast<int64_t>(length));
  if (freeBlocks_.size() < need)
    Raise(EVFSError("No free block left in " + FileName + " for " + entry.Name + " (" + std::to_string(need) +
                    " blocks needed, " + std::to_string(freeBlocks_.size()) + " free)"));
  // The chain starts at the lowest free block. Each block leaves freeBlocks_ only in SetPair,
  // after its successor has been chosen, so the current block is still the lowest free one; that
  // is why the successor is found with skipOne.
  entry.FirstBlock = FindFreeBlock(false) + 1;
  entry.StoredSize = static_cast<int32_t>(length);
  entry.Date = Today();
  const size_t bs = Header.BlockSize;
  TBytes block(bs);
  int32_t cur = entry.FirstBlock - 1;
  size_t written = 0;
  do {
    // Next is -1 for the block holding the last bytes: with BlockSize 4096 and length 10000 the
    // blocks take bytes 0..4095, 4096..8191 and 8192..9999, and only the third gets -1.
    int32_t next = written + bs < length ? FindFreeBlock(true) + 1 : -1;
    SetPair(cur, 1, next);
    size_t n = length ? std::min(bs, length - written) : 0;
    if (n) std::memcpy(block.data(), data + written, n);
    // The tail of the last block is zeroed, so bytes from earlier use of that block do not remain
    // after the data.
    std::memset(block.data() + n, 0, bs - n);
    WriteAt(DataStart + int64_t(cur) * bs, block.data(), bs);
    // One count per block taken, matching the decrement in FreeBlocksOf, so UsedBlocks stays
    // BlockCount minus the free blocks.
    Header.UsedBlocks += 1;
    cur = next - 1;
    written += bs;
  } while (written < length);
}

void TVFSFile::RewriteChain(TVFSEntry& entry, const uint8_t* data, size_t length, const TBytes* previous) {
  entry.Date = Today();
  // A previous copy of another length cannot be compared block by block, so every block is
  // written.
  if (previous && previous->size() != length) previous = nullptr;
  const size_t bs = Header.BlockSize;
  TBytes block(bs);
  int64_t cur = int64_t(entry.FirstBlock) - 1;
  size_t written = 0;
  // Follows the existing links without changing them; the guard stops a looping chain after
  // BlockCount + 1 steps.
  for (int32_t guard = 0; ValidBlock(cur) && guard <= Header.BlockCount; ++guard) {
    size_t n = written < length ? std::min(bs, length - written) : 0;
    // A block is skipped only when its new bytes equal those last written; without previous, every
    // block is written.
    bool same = previous && (n == 0 || std::memcmp(previous->data() + written, data + written, n) == 0);
    if (!same) {
      if (n) std::memcpy(block.data(), data + written, n);
      std::memset(block.data() + n, 0, bs - n);
      WriteAt(DataStart + cur * int64_t(bs), block.data(), bs);
    }
    written += bs;
    if (written >= length) break;
    cur = int64_t(BlockTable[cur].Next) - 1;
  }
}

std::unique_ptr<TVFSFileBuffer> TVFSFile::ReadChain(const TVFSEntry& entry) {
  // Entries with no stored bytes, such as new folders, give no buffer, and LoadFolders skips them.
  if (entry.StoredSize <= 0) return nullptr;
  // Never trust a size beyond what the whole data area could hold.
  int64_t capacity = int64_t(Header.BlockSize) * Header.BlockCount;
  // StoredSize is clamped to the whole data area, so a damaged size cannot request more than
  // BlockSize * BlockCount bytes.
  size_t size = static_cast<size_t>(std::min<int64_t>(entry.StoredSize, capacity));
  auto buffer = std::make_unique<TVFSFileBuffer>(nullptr, size);
  int64_t cur = int64_t(entry.FirstBlock) - 1;
  // An invalid first block is reported to the user, and a zero-filled buffer is returned.
  if (!ValidBlock(cur)) {
    ShowMessage(std::to_string(cur) + "\r" + entry.Name, "Error");
    return buffer;
  }
  size_t got = 0;
  // Reading stops at the size, at the chain's end or after BlockCount + 1 blocks; any part not
  // reached stays zero.
  for (int32_t guard = 0; got < size && ValidBlock(cur) && guard <= Header.BlockCount; ++guard) {
    size_t n = std::min<size_t>(Header.BlockSize, size - got);
    ReadAt(DataStart + cur * int64_t(Header.BlockSize), buffer->Data.data() + got, n);
    got += n;
    cur = int64_t(BlockTable[cur].Next) - 1;
  }
  return buffer;
}

void TVFSFile::FreeBlocksOf(TVFSEntry& entry) {
  // Releases every block of the chain but leaves the entry's fields as they are, so a caller that
  // keeps the entry must write a new chain for it.
  int64_t cur = int64_t(entry.FirstBlock) - 1;
  for (int32_t guard = 0; ValidBlock(cur) && guard <= Header.BlockCount; ++guard) {
    int32_t next = BlockTable[cur].Next;
    if (next == 0) break;  // already free: a damaged chain, stop here
    SetPair(static_cast<int32_t>(cur), 0, 0);
    Header.UsedBlocks -= 1;
    if (next == -1) break;
    cur = int64_t(next) - 1;
  }
}

void TVFSFile::WriteRootSlot(int32_t node) {
  const TTreeFileInfo& n = Tree->Nodes[node];
  uint8_t bytes[VFSEntrySize];
  // Only root nodes are written here; other nodes reach the file through their parent's list.
  n.Entry->EncodeTo(bytes);
  WriteAt(RootTableStart + int64_t(VFSEntrySize) * n.RootSlot, bytes, VFSEntrySize);
}

bool TVFSFile::ComputeDigest(uint8_t digest[16]) {
  TMD5 md5;
  if (!md5.Ok()) return false;
  int64_t size = stream_->Size();
  TBytes piece(VFSDigestPiece);
  // The digest covers every byte from offset 44, the TextSize field, to the end, so the signature,
  // sizes and digest are outside it; the bytes are read in 256 KiB pieces.
  for (int64_t pos = 44; pos < size;) {
    size_t n = static_cast<size_t>(std::min<int64_t>(VFSDigestPiece, size - pos));
    if (!ReadAt(pos, piece.data(), n) || !md5.Update(piece.data(), n)) Raise(EVFSAssertion("MD5 Error"));
    pos += n;
  }
  if (!md5.Final(digest)) Raise(EVFSAssertion("MD5 Error"));
  return true;
}

bool TVFSFile::Save(bool noDigest) {
  if (!stream_) return false;
  TBytes mid;
  // The part from offset 44 is written and flushed before the digest is computed, because the
  // digest covers it.
  PutU32(mid, static_cast<uint32_t>(Header.TextSize));
  std::string text = Header.Text;
  text.resize(VFSTextSize, '\0');
  PutBytes(mid, text.data(), VFSTextSize);
  // Extra is written back only when the text area is larger than 256 bytes, as Open read it.
  if (Header.TextSize > static_cast<int32_t>(VFSTextSize)) PutBytes(mid, Header.Extra.data(), Header.Extra.size());
  PutU32(mid, static_cast<uint32_t>(Header.UsedBlocks));
  WriteAt(44, mid.data(), mid.size());
  // With noDigest the stored digest becomes all zeros; if MD5 cannot be set up, the previous
  // digest is kept.
  if (noDigest) {
    std::memset(Header.Digest, 0, 16);
  } else {
    stream_->Flush();
    uint8_t digest[16];
    if (ComputeDigest(digest)) std::memcpy(Header.Digest, digest, 16);
  }
  TBytes head;
  PutBytes(head, Header.Signature, 4);
  PutU32(head, Header.BlockSize);
  PutU32(head, static_cast<uint32_t>(Header.BlockCount));
  PutU32(head, Header.RootCount);
  PutU32(head, Header.Reserved1);
  PutU32(head, Header.Reserved2);
  PutU32(head, static_cast<uint32_t>(Header.Reserved3));
  PutBytes(head, Header.Digest, 16);
  // The 44-byte head is written last, once the digest over the rest is known.
  WriteAt(0, head.data(), head.size());
  if (!stream_->Flush()) writeFailed_ = true;
  // A failed hash table write also marks the save as failed, so the result covers both files.
  if (BuildTree) {
    if (!Tree->BuildHashFile()) writeFailed_ = true;
  } else if (HashFile->Loaded) {
    if (!HashFile->Save()) writeFailed_ = true;
  }
  return !writeFailed_;
}

void TVFSFile::Close() {
  // Close writes nothing; header fields such as UsedBlocks reach the file only through Save.
  if (Tree) Tree->Clear();
  if (HashFile) HashFile->Clear();
  Header.Extra.clear();
  RootTable.clear();
  BlockTable.clear();
  freeBlocks_.clear();
  stream_.reset();
}

// ---------------------------------------------------------------- tree

void TVFSTree::Clear() {
  Nodes.clear();
  freeNodes_.clear();
  byPath_.clear();
}

// The lowest freed position is reused before Nodes grows, so existing indexes never move and
// parents' child lists stay valid.
int32_t TVFSTree::AddNode(TTreeFileInfo info) {
  int32_t pos;
  if (!freeNodes_.empty()) {
    pos = *freeNodes_.begin();
    freeNodes_.erase(freeNodes_.begin());
  } else {
    pos = static_cast<int32_t>(Nodes.size());
    Nodes.emplace_back();
  }
  info.Index = pos;
  // Several nodes may share a folded path; byPath_ keeps all of them and FindByPath returns the
  // lowest index.
  byPath_[PathKey(info.Path)].insert(pos);
  Nodes[pos] = std::move(info);
  return pos;
}

void TVFSTree::FreeNode(int32_t node) {
  TTreeFileInfo& n = Nodes[node];
  auto it = byPath_.find(PathKey(n.Path));
  if (it != byPath_.end()) {
    it->second.erase(node);
    if (it->second.empty()) byPath_.erase(it);
  }
  // The slot stays in Nodes with Index -1 so other indexes do not move; loops over Nodes skip such
  // slots.
  n.Index = -1;
  n.Path.clear();
  n.Children.clear();
  n.VacatedChildren = 0;
  n.Written.clear();
  n.HasWritten = false;
  n.Owned.reset();
  n.Entry = nullptr;
  freeNodes_.insert(node);
}

void TVFSTree::AddChild(int32_t parent, int32_t child) {
  TTreeFileInfo& p = Nodes[parent];
  // A child takes the first vacated place before the list grows, so after a delete and an add the
  // new entry sits where the old one was.
  if (p.VacatedChildren > 0) {
    for (int32_t& c : p.Children)
      if (c == -1) {
        c = child;
        --p.VacatedChildren;
        return;
      }
  }
  p.Children.push_back(child);
}

void TVFSTree::RemoveChild(int32_t parent, int32_t child) {
  TTreeFileInfo& p = Nodes[parent];
  for (int32_t& c : p.Children)
    if (c == child) {
      // The place is set to -1 rather than erased, so the positions of the other children do not
      // shift.
      c = -1;
      ++p.VacatedChildren;
      return;
    }
}

int32_t TVFSTree::FindByPath(const std::string& path) const {
  auto it = byPath_.find(PathKey(path));
  if (it == byPath_.end() || it->second.empty()) return -1;
  return *it->second.begin();
}

int32_t TVFSTree::FindChild(int32_t parent, const std::string& name) const {
  // A root node's path equals its name, so a root-level lookup goes through the path index.
  if (parent == -1) return FindByPath(name);
  for (int32_t c : Nodes[parent].Children)
    if (c != -1 && AsciiSame(Nodes[c].Entry->Name, name)) return c;
  return -1;
}

void TVFSTree::LoadFolders() {
  // A damaged archive may point two folders at the same chain (even an
  // ancestor's); each chain's content is taken once so the walk ends.
  std::set<int32_t> seen;
  // A sound archive holds at most one entry per 88 bytes of its data area.
  // Folders of a damaged one that start at different blocks of one shared
  // chain would read the same entries again and again: the walk stops once
  // more entries than that are loaded.
  const uint64_t most = static_cast<uint64_t>(File.BlockTable.size()) * File.Header.BlockSize / VFSEntrySize +
                        File.RootTable.size();
  // Nodes grows while this loop runs, and children added here are visited later in the same pass,
  // giving a breadth-first walk; with 1000 blocks of 4096 bytes the limit is 4096000 / 88 = 46545
  // entries plus the root slots.
  for (size_t i = 0; i < Nodes.size() && Nodes.size() <= most; ++i) {
    if (Nodes[i].Index == -1) continue;
    const TVFSEntry& e = *Nodes[i].Entry;
    if (!e.IsFolder() || e.StoredSize == 0) continue;
    if (!seen.insert(e.FirstBlock).second) continue;
    std::unique_ptr<TVFSFileBuffer> content = File.ReadChain(e);
    if (!content) continue;
    // The entry count comes from StoredSize, and each decoded entry must lie wholly inside the
    // buffer ReadChain returned.
    size_t count = static_cast<size_t>(e.StoredSize) / VFSEntrySize;
    for (size_t k = 0; k < count && (k + 1) * VFSEntrySize <= content->Size; ++k) {
      TTreeFileInfo info;
      info.Owned = std::make_unique<TVFSEntry>(TVFSEntry::Decode(content->Data.data() + k * VFSEntrySize));
      info.Entry = info.Owned.get();
      info.Parent = static_cast<int32_t>(i);
      // 255 marks a node that has no root table slot.
      info.RootSlot = 255;
      info.Path = Nodes[i].Path + "\\" + info.Entry->Name;
      int32_t child = AddNode(std::move(info));
      // Children are appended directly because a folder that has just been loaded has no vacated
      // places.
      Nodes[i].Children.push_back(child);
    }
  }
}

int32_t TVFSTree::CreateEntry(int32_t parent, const std::string& name, uint32_t flags, bool writeNow) {
  TTreeFileInfo info;
  info.Parent = parent;
  if (parent == -1) {
    int32_t slot = -1;
    // A root entry takes the first slot with an empty name, and its record lives in RootTable;
    // nested entries own their record.
    for (size_t s = 0; s < File.RootTable.size(); ++s)
      if (File.RootTable[s].Name.empty()) {
        slot = static_cast<int32_t>(s);
        break;
      }
    if (slot < 0) Raise(EVFSAssertion("CreateNewFileDir: ROOT Result = Cardinal(-1)"));
    File.RootTable[slot] = TVFSEntry{};
    info.RootSlot = static_cast<uint8_t>(slot);
    info.Entry = &File.RootTable[slot];
    info.Path = name;
  } else {
    info.Owned = std::make_unique<TVFSEntry>();
    info.Entry = info.Owned.get();
    info.RootSlot = 255;
    info.Path = Nodes[parent].Path + "\\" + name;
  }
  TVFSEntry& e = *info.Entry;
  // The name is cut to the 65 bytes an entry holds, while Path keeps the name as given.
  e.Name = name.substr(0, VFSNameLimit);
  e.Flags = flags;
  e.Date = e.FirstBlock = e.StoredSize = e.UnpackedSize = 0;
  int32_t node = AddNode(std::move(info));
  if (parent != -1) AddChild(parent, node);
  // With writeNow the entry gets an empty one-block chain and is published at once; AddFile passes
  // false for the file and writes its chain itself.
  if (writeNow) {
    File.WriteChain(*Nodes[node].Entry, nullptr, 0);
    if (parent == -1) File.WriteRootSlot(node);
    else RewriteParentList(node);
  }
  return node;
}

void TVFSTree::FreeChain(int32_t node) { File.FreeBlocksOf(*Nodes[node].Entry); }

void TVFSTree::RewriteParentList(int32_t node) {
  // A same-size list is rewritten in place, skipping blocks that did not change; otherwise the
  // parent's chain is freed and written anew, which changes its FirstBlock and StoredSize, so its
  // own record is rewritten one level up, recursing until a root slot.
  int32_t parent = Nodes[node].Parent;
  if (parent < 0) return;
  std::vector<const TVFSEntry*> children;
  for (int32_t c : Nodes[parent].Children)
    if (c != -1) children.push_back(Nodes[c].Entry);
  TBytes content = EncodeEntries(children);
  TVFSEntry& pe = *Nodes[parent].Entry;
  // An empty list is written as an empty chain, which still takes one block.
  const uint8_t* data = content.empty() ? nullptr : content.data();
  TTreeFileInfo& p = Nodes[parent];
  if (pe.StoredSize == static_cast<int32_t>(content.size())) {
    File.RewriteChain(pe, data, content.size(), p.HasWritten ? &p.Written : nullptr);
    p.Written = std::move(content);
    p.HasWritten = true;
    return;
  }
  // Freeing first lets the new chain reuse the blocks just released.
  FreeChain(parent);
  File.WriteChain(pe, data, content.size());
  p.Written = std::move(content);
  p.HasWritten = true;
  if (Nodes[parent].Parent == -1) File.WriteRootSlot(parent);
  else RewriteParentList(parent);
}

void TVFSTree::DeleteNode(int32_t node, bool nested) {
  // Children are copied because each nested DeleteNode vacates its place in this list.
  std::vector<int32_t> children = Nodes[node].Children;
  for (int32_t c : children)
    if (c != -1) DeleteNode(c, true);
  FreeChain(node);
  int32_t parent = Nodes[node].Parent;
  // A nested deletion only drops the node; when reached through DeletePath, the parent's list on
  // disk is not rewritten here, and AddFile rewrites it after adding the replacement.
  if (nested && parent != -1) {
    RemoveChild(parent, node);
    FreeNode(node);
    return;
  }
  if (parent == -1) {
    uint8_t zeros[VFSEntrySize] = {0};
    File.WriteAt(File.RootTableStart + int64_t(VFSEntrySize) * Nodes[node].RootSlot, zeros, VFSEntrySize);
    // The in-memory slot keeps its name, so it is not handed out again
    // until the archive is reopened; only the node goes.
    Nodes[node].Entry = nullptr;
  } else {
    RemoveChild(parent, node);
    // The node is already out of the children list, so the rewritten list no longer contains its
    // entry.
    RewriteParentList(node);
  }
  FreeNode(node);
}

void TVFSTree::DeletePath(const std::string& path) {
  int32_t node = FindByPath(path);
  if (node >= 0) DeleteNode(node, true);
}

size_t TVFSTree::ChainBlocks(int32_t firstBlock) const {
  // Counts the blocks of a chain, stopping at its -1 end, at a block that is already free, or
  // after BlockCount + 1 steps.
  size_t n = 0;
  int64_t cur = int64_t(firstBlock) - 1;
  for (int32_t guard = 0; File.ValidBlock(cur) && guard <= File.Header.BlockCount; ++guard) {
    int32_t next = File.BlockTable[cur].Next;
    if (next == 0) break;
    ++n;
    if (next == -1) break;
    cur = int64_t(next) - 1;
  }
  return n;
}

size_t TVFSTree::SubtreeBlocks(int32_t node) const {
  // Blocks held by the node and all its descendants, which are the blocks deleting it would free.
  size_t n = ChainBlocks(Nodes[node].Entry->FirstBlock);
  for (int32_t c : Nodes[node].Children)
    if (c != -1) n += SubtreeBlocks(c);
  return n;
}

int32_t TVFSTree::AddFile(const std::string& path, const uint8_t* data, size_t length) {
  std::string folder, name;
  size_t lastSep = path.rfind('\\');
  // A folder part is taken only when the path has both a dot and a backslash: "maps\\town\\a.dat"
  // gives folder "maps\\town" and name "a.dat".
  if (path.find('.') != std::string::npos && lastSep != std::string::npos) folder = path.substr(0, lastSep);
  name = lastSep == std::string::npos ? path : path.substr(lastSep + 1);

  // Where the file goes and which folders must be made: decided before
  // anything is written, so that a file the archive has no room for leaves
  // the archive as it was.
  int32_t found = -1;
  std::string remaining;
  if (!folder.empty()) {
    std::string p = folder;
    // Components are trimmed from the end until an existing folder matches: for "maps\\town" with
    // only "maps" present, found is that folder and remaining becomes "town".
    for (;;) {
      int32_t n = FindByPath(p);
      if (n >= 0 && Nodes[n].Entry->IsFolder()) {
        found = n;
        break;
      }
      size_t cut = p.rfind('\\');
      if (cut == std::string::npos) break;
      p.resize(cut);
    }
    if (found < 0) remaining = folder;
    else if (!AsciiSame(Nodes[found].Path, folder) && folder.size() > Nodes[found].Path.size() + 1)
      remaining = folder.substr(Nodes[found].Path.size() + 1);
  }
  std::vector<std::string> components;
  // Splits remaining on backslashes, so "town\\inn" yields "town" and "inn".
  for (size_t start = 0; !remaining.empty() && start <= remaining.size();) {
    size_t end = remaining.find('\\', start);
    if (end == std::string::npos) end = remaining.size();
    components.push_back(remaining.substr(start, end - start));
    start = end + 1;
  }
  int32_t base = found;
  size_t existing = 0;  // leading components that FindChild will find
  // Components already present below base are walked rather than created; one that names a file
  // raises before anything is written.
  for (; existing < components.size(); ++existing) {
    int32_t c = FindChild(base, components[existing]);
    if (c < 0) break;
    if (!Nodes[c].Entry->IsFolder())
      Raise(EVFSError("Cannot store " + path + " in " + File.FileName + ": " + Nodes[c].Path + " is a file"));
    base = c;
  }
  size_t newFolders = components.size() - existing;
  TBytes packed;
  // The data is stored compressed only when that is not larger, and storedSize sets the block
  // count.
  bool compressed = CompressChunks(data, length, packed);
  size_t storedSize = compressed ? packed.size() : length;

  // A root slot is needed for the file when it goes at the top, or for the first new folder when
  // the new folders start at the top.
  bool rootLevel = components.empty() ? found == -1 : (base == -1);
  std::string targetPath = newFolders ? std::string() : (base == -1 ? name : Nodes[base].Path + "\\" + name);
  // Only without new folders can a file of the same path already exist; its blocks count as
  // available because DeletePath frees them before the new chain is written.
  int32_t replaced = newFolders ? -1 : FindByPath(targetPath);
  size_t rootSlotsNeeded = rootLevel ? 1 : 0;
  if (rootSlotsNeeded) {
    size_t freeSlots = 0;
    for (const TVFSEntry& e : File.RootTable) freeSlots += e.Name.empty() ? 1 : 0;
    if (freeSlots < rootSlotsNeeded) Raise(EVFSAssertion("CreateNewFileDir: ROOT Result = Cardinal(-1)"));
  }
  // Each new folder takes one block, then a chain for its one child entry.
  size_t need = File.BlocksFor(static_cast<int64_t>(storedSize)) +
                newFolders * File.BlocksFor(static_cast<int64_t>(VFSEntrySize));
  // Worked case with BlockSize 4096: a 10000-byte file needs 3 blocks and two new folders need 1
  // each, so need is 5 before the growth check below.
  size_t available = File.FreeBlockCount();
  if (replaced >= 0) available += SubtreeBlocks(replaced);
  // The one existing folder that gains an entry may need a longer chain.
  bool grows = base != -1 && (newFolders > 0 || replaced < 0 || Nodes[replaced].Parent != base);
  if (grows) {
    int64_t size = Nodes[base].Entry->StoredSize;
    size_t before = File.BlocksFor(size), after = File.BlocksFor(size + int64_t(VFSEntrySize));
    need += after > before ? after - before : 0;
  }
  if (need > available)
    Raise(EVFSError("No free block left in " + File.FileName + " for " + path + " (" + std::to_string(need) +
                    " blocks needed, " + std::to_string(File.FreeBlockCount()) + " free)"));

  int32_t f = base;
  // From here on the archive is written: new folders first, each published in its parent's list or
  // a root slot.
  for (size_t i = existing; i < components.size(); ++i) f = CreateEntry(f, components[i], VFSFlagFolder, true);

  // The old file of this path, if any, goes first, so its blocks are free for the new chain.
  DeletePath(f == -1 ? name : Nodes[f].Path + "\\" + name);
  int32_t n = CreateEntry(f, name, VFSFlagFile, false);
  TVFSEntry& e = *Nodes[n].Entry;
  // WriteChain below sets StoredSize to the bytes it writes; UnpackedSize keeps the original
  // length only for a compressed file and is 0 otherwise.
  e.StoredSize = static_cast<int32_t>(length);
  e.Date = File.Today();
  e.UnpackedSize = static_cast<int32_t>(length);
  if (compressed) {
    // Adds the compressed bit to the file flag, giving 9.
    e.Flags += VFSFlagCompressed;
    File.WriteChain(e, packed.data(), packed.size());
  } else {
    e.UnpackedSize = 0;
    File.WriteChain(e, length ? data : nullptr, length);
  }
  // The entry is published last, so it refers to a chain that is already complete.
  if (f == -1) File.WriteRootSlot(n);
  else RewriteParentList(n);
  return n;
}

std::string TVFSTree::HashKey(int32_t node) const {
  const TTreeFileInfo& n = Nodes[node];
  // Root files are keyed by name alone; nested ones by the parent's backslash path, a forward
  // slash and the name, so "maps\\town" and "a.dat" give "maps\\town/a.dat".
  if (n.Parent == -1) return n.Entry->Name;
  return Nodes[n.Parent].Path + "/" + n.Entry->Name;
}

bool TVFSTree::BuildHashFile() {
  std::string name = VFSHashFileName(File.FileName);
  if (FileExists(name)) RemoveFile(name);
  // Rows in node order, then a stable sort: among files of one hash the
  // earliest in node order keeps the row, marked not unique. Hash 0 is the
  // value of an empty row and never gets a row of its own.
  std::vector<TVFSHashRow> rows;
  // Only live file nodes get rows; folders are not in the hash table.
  for (const TTreeFileInfo& n : Nodes) {
    if (n.Index == -1 || !n.Entry->IsFile()) continue;
    TVFSHashRow r;
    r.Hash = VFSHash(HashKey(n.Index));
    r.Flags = n.Entry->Flags;
    r.StoredSize = n.Entry->StoredSize;
    r.UnpackedSize = n.Entry->UnpackedSize;
    r.FirstBlock = n.Entry->FirstBlock;
    r.Unique = 1;
    rows.push_back(r);
  }
  // No file nodes means no hash table file, since the old one was removed above.
  if (rows.empty()) return true;
  std::stable_sort(rows.begin(), rows.end(), [](const TVFSHashRow& a, const TVFSHashRow& b) { return a.Hash < b.Hash; });
  std::vector<TVFSHashRow> kept;
  for (size_t i = 0; i < rows.size();) {
    size_t j = i + 1;
    while (j < rows.size() && rows[j].Hash == rows[i].Hash) ++j;
    // Rows with hash 0 are dropped; from a group of equal hashes only the first row is kept, with
    // Unique cleared when the group has more than one row.
    if (rows[i].Hash != 0) {
      kept.push_back(rows[i]);
      if (j - i > 1) kept.back().Unique = 0;
    }
    i = j;
  }
  // If every row had hash 0, the file still gets written, holding only a zero count.
  TBytes bytes = EncodeHashRows(kept);
  return WriteWholeFile(name, bytes.data(), bytes.size());
}
