// A second reading of the pak and VFS formats, written from their
// descriptions without the engines' code: its own byte readers, CRC-32, MD5,
// IMA ADPCM coder and hash table rules. Archives the engines write must pass
// it; each check returns the problems it found (empty when none).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace checker {

using Bytes = std::string;

uint32_t Crc32(const Bytes& data, size_t from = 0);
Bytes Md5(const Bytes& data, size_t from);
uint32_t KeyHash(const std::string& key);

// ---------------------------------------------------------------- pak

struct PakRecord {
  uint16_t marker = 0;
  uint8_t kind = 0, pad = 0;
  uint32_t date = 0;
  int32_t stored = 0, unpacked = 0, offset = 0, reserved = 0;
  std::string name;
  std::string nameField;  // the 128 raw bytes
};

struct Pak {
  int version = 0;
  bool hasPassword = false, official = false;
  std::string password;
  uint8_t keyA = 0, keyB = 0;
  int64_t dirStart = 0;
  std::vector<PakRecord> records;
};

// Parses and checks the whole pak: trailer, footer, directory, every record's
// fields and stored data (packed data unscrambles and inflates to the
// unpacked size; sound containers are consistent).
std::vector<std::string> CheckPak(const Bytes& file, Pak* out = nullptr);
// The bytes a pak must store for a file of this name and content; nothing
// when the file must be left out.
std::optional<Bytes> ExpectedStored(const std::string& name, const Bytes& content, uint8_t* kind = nullptr);
Bytes StoredBytes(const Bytes& file, const PakRecord& r);

// The IMA ADPCM coding of 16-bit PCM in 2048-byte blocks.
Bytes AdpcmBlocks(const Bytes& pcm, bool stereo);

// ---------------------------------------------------------------- vfs

struct VfsEntry {
  std::string name, path;
  uint32_t flags = 0, date = 0;
  int32_t first = 0, stored = 0, unpacked = 0;
  std::string parentPath;  // empty for the root
  int rootSlot = -1;
};

struct Vfs {
  uint32_t blockSize = 0, rootCount = 0;
  int32_t blockCount = 0, usedBlocks = 0, textSize = 0;
  std::vector<std::pair<uint32_t, int32_t>> blocks;  // (InUse, Next)
  std::vector<VfsEntry> entries;                     // root slots, then folders' children depth first
  std::map<std::string, Bytes> files;                // path -> content
  int64_t dataStart = 0;
};

// Parses and checks an archive: header and tables in bounds, every chain of
// the right length with its padding zero, no block in two chains, every used
// block in some chain, the used-block count, the digest, and every file's
// content (chunks inflating to 50000 bytes each). hashFile, when given, must
// hold exactly one row per distinct non-zero key hash, in ascending order,
// describing one of the files of that hash, Unique 0 when several share it.
std::vector<std::string> CheckVfs(const Bytes& archive, const std::optional<Bytes>& hashFile, Vfs* out = nullptr,
                                  bool checkDigest = true);

// Builders for fixtures, straight from the layouts.
Bytes MakeEmptyVfs(uint32_t blockSize, int32_t blockCount, uint32_t rootCount, const Bytes& extra = Bytes());

}  // namespace checker
