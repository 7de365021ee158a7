/*
 * Reads and rewrites the resource tree of a PE image held in a byte string, with no platform
 * calls. ReadHeaders finds the section table and the data directory array, and every entry point
 * runs it first. ReadPeResources then walks the three-level type, name and language tree with
 * TReader and copies each leaf's bytes. WritePeResources goes the other way: BuildSection lays the
 * list out as a section for the old section's address, the bytes after it shift to make room, and
 * the section headers, data directories, symbol table pointer, image and data sizes and checksum
 * are updated to match.
 */
#include "pe_resources.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Slots in the data directory array: 2 holds the resource tree, 4 the certificate table of a
// signed image.
constexpr int ResourceDirectory = 2;
constexpr int SecurityDirectory = 4;
// In a resource directory entry this bit marks the name field as an offset to a length-prefixed
// name and the target field as an offset to a subdirectory. Both offsets count from the start of
// the tree.
constexpr uint32_t SubdirectoryBit = 0x80000000u;

// Little-endian reads and writes with no bounds check, so callers first prove that the bytes lie
// inside the string.
uint16_t Get16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}
uint32_t Get32(const std::string& s, size_t at) { return Get16(s, at) | static_cast<uint32_t>(Get16(s, at + 2)) << 16; }
void Set16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
void Set32(std::string& s, size_t at, uint32_t v) {
  Set16(s, at, static_cast<uint16_t>(v & 0xFFFF));
  Set16(s, at + 2, static_cast<uint16_t>(v >> 16));
}
// Rounds up to a multiple, so AlignUp(0x1234, 0x200) is 0x1400. A zero alignment leaves the value
// as it is.
uint32_t AlignUp(uint32_t v, uint32_t alignment) { return alignment ? (v + alignment - 1) / alignment * alignment : v; }

// One section header as read. HeaderAt lets WritePeResources write changed sizes and positions
// back into the same header.
struct TSection {
  size_t HeaderAt;  // position of its 40-byte header
  std::string Name;
  uint32_t VirtualSize, VirtualAddress, RawSize, RawAt, Characteristics;
};

// Sections with this flag are the only ones allowed after the resource section, because
// WritePeResources moves them to new addresses.
constexpr uint32_t Discardable = 0x02000000;
constexpr uint32_t ResourceCharacteristics = 0x40000040;  // initialised data, readable

// Where the headers keep what this code reads and changes.
struct THeaders {
  // These are file positions, not addresses. The accessors below give fixed offsets that the 32-
  // and 64-bit optional headers share, plus the file header's symbol table pointer.
  size_t Pe = 0;            // "PE\0\0"
  size_t SectionTable = 0;
  uint32_t SizeOfHeaders = 0;
  size_t Optional = 0;      // optional header
  size_t Directories = 0;   // data directory array
  uint32_t DirectoryCount = 0;
  uint32_t SectionAlignment = 0, FileAlignment = 0;
  std::vector<TSection> Sections;

  size_t ChecksumAt() const { return Optional + 64; }
  size_t SizeOfImageAt() const { return Optional + 56; }
  size_t InitialisedDataAt() const { return Optional + 8; }
  size_t SymbolTableAt() const { return Pe + 12; }
};

// How much address space a section takes (a zero virtual size means the
// stored size).
uint32_t Extent(const TSection& s) { return std::max(s.VirtualSize, s.VirtualSize ? 0u : s.RawSize); }

// Rejects any image whose headers or stored section bytes would lie outside the string, so later
// reads of those fields need no further checks. why keeps its message until every check passes and
// is cleared only on success.
bool ReadHeaders(const std::string& image, THeaders& h, std::string& why) {
  why = "not a Windows program";
  if (image.size() < 0x40 || image[0] != 'M' || image[1] != 'Z') return false;
  // The DOS header's pointer to the PE signature, which must leave room for the 4-byte signature
  // and the 20-byte file header.
  h.Pe = Get32(image, 0x3C);
  if (h.Pe > image.size() || image.size() - h.Pe < 24 || image.compare(h.Pe, 4, std::string("PE\0\0", 4)) != 0)
    return false;
  const size_t sectionCount = Get16(image, h.Pe + 6);
  const size_t optionalSize = Get16(image, h.Pe + 20);
  h.Optional = h.Pe + 24;
  if (image.size() - h.Optional < optionalSize || optionalSize < 2) return false;
  const uint16_t magic = Get16(image, h.Optional);
  size_t countAt;
  // PE32 (0x10B) and PE32+ (0x20B) keep the directory count at different offsets, because PE32+
  // widens fields that come before it.
  if (magic == 0x10B) {
    countAt = 92;
  } else if (magic == 0x20B) {
    countAt = 108;
  } else {
    return false;
  }
  if (optionalSize < countAt + 4) return false;
  h.DirectoryCount = Get32(image, h.Optional + countAt);
  h.Directories = h.Optional + countAt + 4;
  // At most 16 directories are accepted, and all their 8-byte entries must fit inside the stated
  // optional header size.
  if (h.DirectoryCount > 16 || optionalSize < countAt + 4 + 8 * size_t(h.DirectoryCount)) return false;
  h.SectionAlignment = Get32(image, h.Optional + 32);
  h.FileAlignment = Get32(image, h.Optional + 36);
  const size_t table = h.Optional + optionalSize;
  h.SectionTable = table;
  h.SizeOfHeaders = Get32(image, h.Optional + 60);
  // Dividing keeps this size test free of overflow even for a large section count.
  if (image.size() < table || (image.size() - table) / 40 < sectionCount) return false;
  for (size_t i = 0; i < sectionCount; ++i) {
    const size_t at = table + 40 * i;
    TSection s;
    s.HeaderAt = at;
    // A name of exactly eight bytes has no terminating NUL, so strnlen stops at eight.
    s.Name = std::string(image.data() + at, strnlen(image.data() + at, 8));
    s.VirtualSize = Get32(image, at + 8);
    s.VirtualAddress = Get32(image, at + 12);
    s.RawSize = Get32(image, at + 16);
    s.RawAt = Get32(image, at + 20);
    s.Characteristics = Get32(image, at + 36);
    // Stored bytes must lie inside the file. A section with zero stored size is kept without
    // checking its position.
    if (s.RawSize && (s.RawAt > image.size() || image.size() - s.RawAt < s.RawSize)) return false;
    h.Sections.push_back(s);
  }
  why.clear();
  return true;
}

// Returns the address of directory i and passes its size back through size. A slot beyond the
// image's directory count reads as address 0 and size 0, the same as an absent directory.
uint32_t Directory(const std::string& image, const THeaders& h, int i, uint32_t& size) {
  if (static_cast<uint32_t>(i) >= h.DirectoryCount) {
    size = 0;
    return 0;
  }
  size = Get32(image, h.Directories + 8 * i + 4);
  return Get32(image, h.Directories + 8 * i);
}

// File position of an address inside a section's stored bytes, with room for
// length bytes; false when it lies elsewhere.
bool AddressToFile(const THeaders& h, uint32_t rva, uint32_t length, size_t& at) {
  // Only stored bytes count. Example: a section at 0x3000 with 0x400 bytes stored at file 0x1200
  // maps rva 0x3100 with length 0x100 to 0x1300. With length 0x400 nothing matches, since only
  // 0x300 bytes remain.
  for (const TSection& s : h.Sections) {
    if (rva >= s.VirtualAddress && rva - s.VirtualAddress < s.RawSize &&
        s.RawSize - (rva - s.VirtualAddress) >= length) {
      at = s.RawAt + (rva - s.VirtualAddress);
      return true;
    }
  }
  return false;
}

// Base and Limit confine directories, names and data entries to the resource section's stored
// bytes, while the data they point to may lie in any section. Results go to Out, and the first
// problem is left in Why.
struct TReader {
  const std::string& Image;
  const THeaders& H;
  size_t Base;       // file position of the resource directory
  size_t Limit;      // end of the resource section's stored bytes
  std::vector<TResource>& Out;
  std::string& Why;

  bool Fail(const std::string& text) {
    Why = "resources: " + text;
    return false;
  }

  // A name field is either a plain number up to 65,535 or, with the high bit set, an offset from
  // Base to a 16-bit length followed by that many UTF-16 units.
  bool Key(uint32_t field, TResourceKey& key) {
    if (!(field & SubdirectoryBit)) {
      if (field > 0xFFFF) return Fail("a number beyond 65,535");
      key = TResourceKey::Number(static_cast<uint16_t>(field));
      return true;
    }
    const size_t at = Base + (field & ~SubdirectoryBit);
    if (at + 2 > Limit) return Fail("a name lies outside the section");
    const size_t length = Get16(Image, at);
    // A zero length is refused because a key with empty Text counts as a number. Dividing the
    // remaining room by two avoids overflowing length * 2.
    if (length == 0 || (Limit - at - 2) / 2 < length) return Fail("a name lies outside the section");
    // The key object is reused across siblings, so a number left by an earlier entry must be
    // cleared.
    key.Id = 0;
    key.Text.resize(length);
    for (size_t i = 0; i < length; ++i) key.Text[i] = static_cast<char16_t>(Get16(Image, at + 2 + 2 * i));
    return true;
  }

  // level 0: types, 1: names, 2: languages.
  bool Walk(size_t offset, int level, TResource& current) {
    const size_t at = Base + offset;
    // The at < Base test catches an offset large enough to wrap the addition.
    if (at < Base || at + 16 > Limit) return Fail("a directory lies outside the section");
    // Named entries plus numbered entries give the number of 8-byte entries after the 16-byte
    // header.
    const size_t count = size_t(Get16(Image, at + 12)) + Get16(Image, at + 14);
    if ((Limit - at - 16) / 8 < count) return Fail("a directory lies outside the section");
    for (size_t i = 0; i < count; ++i) {
      const size_t entry = at + 16 + 8 * i;
      const uint32_t name = Get32(Image, entry), target = Get32(Image, entry + 4);
      const bool subdirectory = (target & SubdirectoryBit) != 0;
      if (level == 0 && !Key(name, current.Type)) return false;
      if (level == 1 && !Key(name, current.Name)) return false;
      if (level == 2) {
        if (name & SubdirectoryBit || name > 0xFFFF) return Fail("a language that is not a number");
        current.Language = static_cast<uint16_t>(name);
      }
      // Levels 0 and 1 must point to subdirectories and level 2 to data entries; any other shape
      // is refused.
      if (subdirectory != (level < 2)) return Fail("the tree is not three levels deep");
      if (subdirectory) {
        if (!Walk(target & ~SubdirectoryBit, level + 1, current)) return false;
        continue;
      }
      // A data entry is 16 bytes: data address, size, code page and a reserved field. Its offset
      // counts from Base, like the directories.
      const size_t data = Base + target;
      if (data < Base || data + 16 > Limit) return Fail("a data entry lies outside the section");
      const uint32_t rva = Get32(Image, data), size = Get32(Image, data + 4);
      size_t from = 0;
      // An empty resource needs no mapping and copies nothing from position 0.
      if (size && !AddressToFile(H, rva, size, from)) return Fail("data lies outside the file");
      current.CodePage = Get32(Image, data + 8);
      current.Data = Image.substr(from, size);
      Out.push_back(current);
    }
    return true;
  }
};

// Returns -1 both when there is no resource directory and when it starts inside a section rather
// than at a section's start.
int FindResourceSection(const std::string& image, const THeaders& h) {
  uint32_t size = 0;
  const uint32_t rva = Directory(image, h, ResourceDirectory, size);
  if (rva == 0) return -1;
  for (size_t i = 0; i < h.Sections.size(); ++i)
    if (h.Sections[i].VirtualAddress == rva) return static_cast<int>(i);
  return -1;
}

// The new section: directories, then data entries, names and data.
std::string BuildSection(const std::vector<TResource>& resources, uint32_t sectionAddress) {
  // type -> name -> language -> resource
  std::map<TResourceKey, std::map<TResourceKey, std::map<uint16_t, const TResource*>>> tree;
  // The maps sort types and names in TResourceKey order and languages by number. A later resource
  // with the same type, name and language replaces an earlier one.
  for (const TResource& r : resources) tree[r.Type][r.Name][r.Language] = &r;

  auto directorySize = [](size_t entries) { return 16 + 8 * entries; };
  size_t directories = directorySize(tree.size());
  size_t leaves = 0;
  for (const auto& type : tree) {
    directories += directorySize(type.second.size());
    for (const auto& name : type.second) {
      directories += directorySize(name.second.size());
      leaves += name.second.size();
    }
  }
  // Layout: all directories from offset 0, then one 16-byte data entry per leaf, then the names,
  // then the data from an 8-aligned offset. Example: one numbered type, name and language give 72
  // bytes of directories, a data entry at 72 and data at 88.
  const size_t dataEntries = directories;
  size_t names = dataEntries + 16 * leaves;
  size_t namesSize = 0;
  std::map<std::u16string, uint32_t> nameOffsets;
  // Each distinct text is stored once, as a 16-bit length followed by its UTF-16 units, and every
  // key with that text shares it.
  auto noteName = [&](const TResourceKey& key) {
    if (key.IsText() && !nameOffsets.count(key.Text)) {
      nameOffsets[key.Text] = 0;
      namesSize += 2 + 2 * key.Text.size();
    }
  };
  for (const auto& type : tree) {
    noteName(type.first);
    for (const auto& name : type.second) noteName(name.first);
  }
  size_t dataAt = AlignUp(static_cast<uint32_t>(names + namesSize), 8);

  // Everything before the data starts as zeros, so any directory header field this code does not
  // set stays 0.
  std::string out(dataAt, '\0');
  size_t at = names;
  // Name offsets are fixed here, before any directory is written, so keyField can look them up.
  for (auto& n : nameOffsets) {
    n.second = static_cast<uint32_t>(at);
    Set16(out, at, static_cast<uint16_t>(n.first.size()));
    for (size_t i = 0; i < n.first.size(); ++i) Set16(out, at + 2 + 2 * i, n.first[i]);
    at += 2 + 2 * n.first.size();
  }

  // Directories are handed out in visit order: the root, then for each type its name directory
  // followed by the language directory of each of its names. The sizes summed above cover exactly
  // these.
  size_t nextDirectory = 0, nextLeaf = dataEntries;
  auto keyField = [&](const TResourceKey& key) -> uint32_t {
    return key.IsText() ? (nameOffsets[key.Text] | SubdirectoryBit) : key.Id;
  };
  // Writes a directory header for these keys and returns its position.
  auto directory = [&](const std::vector<TResourceKey>& keys) {
    const size_t here = nextDirectory;
    nextDirectory += directorySize(keys.size());
    // Named entries must come first. Keys arrive in map order, which puts texts first, so the
    // count of texts also marks where the numbered entries begin.
    const size_t named = std::count_if(keys.begin(), keys.end(), [](const TResourceKey& k) { return k.IsText(); });
    Set16(out, here + 12, static_cast<uint16_t>(named));
    Set16(out, here + 14, static_cast<uint16_t>(keys.size() - named));
    for (size_t i = 0; i < keys.size(); ++i) Set32(out, here + 16 + 8 * i, keyField(keys[i]));
    return here;
  };
  std::vector<TResourceKey> typeKeys;
  for (const auto& type : tree) typeKeys.push_back(type.first);
  const size_t root = directory(typeKeys);
  size_t typeIndex = 0;
  for (const auto& type : tree) {
    std::vector<TResourceKey> nameKeys;
    for (const auto& name : type.second) nameKeys.push_back(name.first);
    const size_t names = directory(nameKeys);
    Set32(out, root + 16 + 8 * typeIndex++ + 4, static_cast<uint32_t>(names) | SubdirectoryBit);
    size_t nameIndex = 0;
    for (const auto& name : type.second) {
      std::vector<TResourceKey> languageKeys;
      for (const auto& language : name.second) languageKeys.push_back(TResourceKey::Number(language.first));
      const size_t languages = directory(languageKeys);
      Set32(out, names + 16 + 8 * nameIndex++ + 4, static_cast<uint32_t>(languages) | SubdirectoryBit);
      size_t languageIndex = 0;
      for (const auto& language : name.second) {
        const TResource& r = *language.second;
        const size_t leaf = nextLeaf;
        nextLeaf += 16;
        Set32(out, languages + 16 + 8 * languageIndex++ + 4, static_cast<uint32_t>(leaf));
        // Each resource's data starts at a multiple of 8 within the section.
        out.resize(AlignUp(static_cast<uint32_t>(out.size()), 8), '\0');
        // The data address assumes the section is placed at sectionAddress.
        Set32(out, leaf, sectionAddress + static_cast<uint32_t>(out.size()));
        Set32(out, leaf + 4, static_cast<uint32_t>(r.Data.size()));
        Set32(out, leaf + 8, r.CodePage);
        out += r.Data;
      }
    }
  }
  return out;
}

// Gives an image without resources an empty resource section after its last
// one, when the headers have room for one more section.
bool AddResourceSection(std::string& image, THeaders& h, std::string& why) {
  // The resource slot must exist in the directory array, and at least one section is needed to
  // place the new one after.
  if (h.DirectoryCount <= ResourceDirectory || h.Sections.empty()) {
    why = "the program has no place for resources";
    return false;
  }
  // firstData is where the earliest stored section bytes start and sectionsEnd where the last ones
  // end; addressEnd is the end of the address space the sections take.
  size_t firstData = image.size();
  size_t sectionsEnd = 0;
  uint32_t addressEnd = 0;
  for (const TSection& s : h.Sections) {
    if (s.RawSize) firstData = std::min<size_t>(firstData, s.RawAt);
    if (s.RawSize) sectionsEnd = std::max<size_t>(sectionsEnd, size_t(s.RawAt) + s.RawSize);
    addressEnd = std::max(addressEnd, s.VirtualAddress + Extent(s));
  }
  const size_t at = h.SectionTable + 40 * h.Sections.size();
  // The new 40-byte header must fit inside SizeOfHeaders, lie before the first section's bytes and
  // cover only zero bytes, so nothing in the headers is overwritten.
  if (at + 40 > h.SizeOfHeaders || at + 40 > firstData ||
      image.find_first_not_of('\0', at) < at + 40) {
    why = "the program's headers have no room for a resource section";
    return false;
  }
  // The new section holds 16 bytes in memory, takes the next aligned address after every section,
  // and is stored as one file-alignment unit at sectionsEnd.
  TSection s{at, ".rsrc", 16, AlignUp(addressEnd, h.SectionAlignment), AlignUp(16, h.FileAlignment),
             static_cast<uint32_t>(sectionsEnd), ResourceCharacteristics};
  // Sixteen zero bytes form a root directory with no entries.
  std::string section(s.RawSize, '\0');
  // Inserting at sectionsEnd pushes any bytes after the sections back by the new raw size, and the
  // symbol table pointer follows them if it pointed there.
  image.insert(sectionsEnd, section);
  const uint32_t symbols = Get32(image, h.Pe + 12);
  if (symbols >= sectionsEnd) Set32(image, h.Pe + 12, symbols + s.RawSize);
  image.replace(at, 8, std::string(".rsrc\0\0\0", 8));
  Set32(image, at + 8, s.VirtualSize);
  Set32(image, at + 12, s.VirtualAddress);
  Set32(image, at + 16, s.RawSize);
  Set32(image, at + 20, s.RawAt);
  Set32(image, at + 36, s.Characteristics);
  Set16(image, h.Pe + 6, static_cast<uint16_t>(h.Sections.size() + 1));
  // SizeOfImage is not changed here; WritePeResources sets it after rebuilding this section.
  Set32(image, h.Directories + 8 * ResourceDirectory, s.VirtualAddress);
  Set32(image, h.Directories + 8 * ResourceDirectory + 4, 16);
  h.Sections.push_back(s);
  return true;
}

}  // namespace

// Text keys sort before number keys. Texts compare by UTF-16 code unit, numbers by value.
bool TResourceKey::operator<(const TResourceKey& o) const {
  if (IsText() != o.IsText()) return IsText();
  return IsText() ? Text < o.Text : Id < o.Id;
}

// A failure part way leaves in resources the entries read before the problem.
bool ReadPeResources(const std::string& image, std::vector<TResource>& resources, std::string& why) {
  resources.clear();
  THeaders h;
  if (!ReadHeaders(image, h, why)) return false;
  uint32_t size = 0;
  const uint32_t rva = Directory(image, h, ResourceDirectory, size);
  if (rva == 0) return true;
  size_t base = 0;
  const TSection* section = nullptr;
  // The last section whose stored bytes hold the directory address supplies Limit.
  for (const TSection& s : h.Sections)
    if (rva >= s.VirtualAddress && rva - s.VirtualAddress < s.RawSize) section = &s;
  if (!section || !AddressToFile(h, rva, 16, base)) {
    why = "resources: the resource directory lies outside the file";
    return false;
  }
  TReader reader{image, h, base, size_t(section->RawAt) + section->RawSize, resources, why};
  TResource current;
  return reader.Walk(0, 0, current);
}

// Sums 16-bit little-endian words, folding the carry back after each add, skips the 4-byte
// checksum field, and adds the file length at the end. An odd last byte counts with a high byte of
// 0. Folding turns 0x1FFFE into 0xFFFE + 1 = 0xFFFF. Unreadable headers give 0.
uint32_t PeChecksum(const std::string& image) {
  THeaders h;
  std::string why;
  if (!ReadHeaders(image, h, why)) return 0;
  const size_t skip = h.ChecksumAt();
  uint64_t sum = 0;
  for (size_t i = 0; i < image.size(); i += 2) {
    if (i == skip || i == skip + 2) continue;
    uint32_t word = static_cast<uint8_t>(image[i]);
    if (i + 1 < image.size()) word |= static_cast<uint32_t>(static_cast<uint8_t>(image[i + 1])) << 8;
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + image.size());
}

// Works on a copy and swaps it into target only at the end, so on any failure target stays as it
// was.
bool WritePeResources(std::string& target, const std::vector<TResource>& resources, std::string& why) {
  std::string image = target;
  THeaders h;
  if (!ReadHeaders(image, h, why)) return false;
  uint32_t signatureSize = 0;
  // A certificate directory with either an address or a size refuses the image.
  if (Directory(image, h, SecurityDirectory, signatureSize) != 0 || signatureSize != 0) {
    why = "the program is signed; sign the setup after it is built";
    return false;
  }
  // There are three cases. A section starting at the resource directory is rebuilt. A directory
  // that starts inside a section is refused. With no directory at all, an empty section is added
  // at the end and rebuilt.
  int index = FindResourceSection(image, h);
  uint32_t size = 0;
  if (index < 0 && Directory(image, h, ResourceDirectory, size) != 0) {
    why = "the resources do not start a section of their own";
    return false;
  }
  if (index < 0 && !AddResourceSection(image, h, why)) return false;
  if (index < 0) index = static_cast<int>(h.Sections.size()) - 1;
  // Only sections the program does not need in place may follow and move:
  // base relocations (found through their directory entry) and debug data.
  for (size_t i = static_cast<size_t>(index) + 1; i < h.Sections.size(); ++i) {
    if (!(h.Sections[i].Characteristics & Discardable)) {
      why = "the resource section is followed by " + h.Sections[i].Name + ", which cannot be moved";
      return false;
    }
  }
  const TSection& old = h.Sections[index];
  // The section is built for its current address, so the data addresses inside it are right
  // without moving it in memory.
  const std::string section = BuildSection(resources, old.VirtualAddress);
  const uint32_t rawSize = AlignUp(static_cast<uint32_t>(section.size()), h.FileAlignment);
  size_t sectionsEnd = 0;
  for (const TSection& s : h.Sections)
    if (s.RawSize) sectionsEnd = std::max<size_t>(sectionsEnd, size_t(s.RawAt) + s.RawSize);

  // The headers and every byte before the resource section's stored bytes are copied unchanged.
  std::string out = image.substr(0, old.RawAt);
  out += section;
  out.resize(size_t(old.RawAt) + rawSize, '\0');
  // The sections after the resources, moved to their new places.
  std::vector<TSection> moved(h.Sections.begin() + index, h.Sections.end());
  moved[0].VirtualSize = static_cast<uint32_t>(section.size());
  moved[0].RawSize = rawSize;
  std::vector<int64_t> addressShift(moved.size(), 0);
  for (size_t i = 1; i < moved.size(); ++i) {
    const TSection& before = moved[i - 1];
    TSection& s = moved[i];
    // Each following section takes the next aligned address after the one before it. Example:
    // resources at 0x5000, now 0x2300 bytes long with alignment 0x1000, put the next section at
    // 0x8000; if it was at 0x6000, its shift is +0x2000.
    const uint32_t address = AlignUp(before.VirtualAddress + Extent(before), h.SectionAlignment);
    addressShift[i] = int64_t(address) - s.VirtualAddress;
    // Bytes come from the old position in the original image and are laid end to end after the
    // resource section. A section with no stored bytes gets file position 0.
    const std::string bytes = image.substr(s.RawAt, s.RawSize);
    s.VirtualAddress = address;
    s.RawAt = s.RawSize ? static_cast<uint32_t>(out.size()) : 0;
    out += bytes;
  }
  // The distance the bytes after the last section moved, also applied to the symbol table pointer
  // below.
  const int64_t fileShift = int64_t(out.size()) - int64_t(sectionsEnd);
  if (sectionsEnd < image.size()) out += image.substr(sectionsEnd);

  for (size_t i = 0; i < moved.size(); ++i) {
    const TSection& s = moved[i];
    Set32(out, s.HeaderAt + 8, s.VirtualSize);
    Set32(out, s.HeaderAt + 12, s.VirtualAddress);
    Set32(out, s.HeaderAt + 16, s.RawSize);
    Set32(out, s.HeaderAt + 20, s.RawAt);
  }
  // Data directories that point into a moved section move with it.
  for (uint32_t d = 0; d < h.DirectoryCount; ++d) {
    const size_t at = h.Directories + 8 * d;
    const uint32_t rva = Get32(out, at);
    if (d == ResourceDirectory) {
      // The resource directory keeps its address and takes the unpadded size of the new section.
      Set32(out, at + 4, static_cast<uint32_t>(section.size()));
      continue;
    }
    // Other directories are matched against the old ranges of the moved sections and shifted with
    // the section that held them.
    for (size_t i = 1; i < moved.size(); ++i) {
      const TSection& was = h.Sections[index + i];
      if (rva >= was.VirtualAddress && rva - was.VirtualAddress < Extent(was))
        Set32(out, at, static_cast<uint32_t>(rva + addressShift[i]));
    }
  }
  const uint32_t symbols = Get32(out, h.SymbolTableAt());
  if (symbols >= sectionsEnd) Set32(out, h.SymbolTableAt(), static_cast<uint32_t>(symbols + fileShift));
  const TSection& last = moved.back();
  Set32(out, h.SizeOfImageAt(), AlignUp(last.VirtualAddress + Extent(last), h.SectionAlignment));
  // Unsigned wrap-around gives the right total when the section shrinks.
  Set32(out, h.InitialisedDataAt(), Get32(out, h.InitialisedDataAt()) + rawSize - old.RawSize);
  Set32(out, h.ChecksumAt(), 0);
  // The sum covers the finished image and skips its own field.
  Set32(out, h.ChecksumAt(), PeChecksum(out));
  target.swap(out);
  why.clear();
  return true;
}
