/*
 * Reads a built package from disk and cross-checks its contents. It finds a 16-byte trailer that
 * starts with "TNPF" at the end of the file, follows the trailer to the entry table, checks each
 * entry's CRC-32 and inflates zlib-packed entries. The parsers for the CompiledLines and SetupInfo
 * records then decode the unpacked data of those entries. Every number is read as little-endian
 * through one Cursor type, and any shortfall, overrun, bad checksum or bad zlib stream throws
 * std::runtime_error.
 */
#include "compiled_script_reader.h"

#include <zlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace independent {
namespace {
// The cursor holds a reference to the string, so it must not outlive that string. p only moves
// forward.
struct Cursor {
  const std::string& s;
  size_t p = 0;
  // Need checks before every read, so a truncated record throws instead of reading past the end.
  void Need(size_t n) {
    if (p + n > s.size()) throw std::runtime_error("record ends early");
  }
  // Reads width bytes, least significant first: the bytes 2C 01 give 300.
  uint32_t U(int width) {
    Need(static_cast<size_t>(width));
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[p + i])) << (8 * i);
    p += static_cast<size_t>(width);
    return v;
  }
  // A string is a 2-byte length followed by that many raw bytes, so it never exceeds 65535 bytes.
  std::string Str() {
    const uint32_t n = U(2);
    Need(n);
    std::string out = s.substr(p, n);
    p += n;
    return out;
  }
};
}  // namespace

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

const Entry* Package::Find(const std::string& name, uint16_t group) const {
  for (const Entry& e : Entries)
    if (e.Name == name && e.Group == group) return &e;
  return nullptr;
}

Package ReadPackage(const std::string& path) {
  const std::string file = ReadFile(path);
  if (file.size() < 16 || file.compare(file.size() - 16, 4, "TNPF") != 0) throw std::runtime_error("no TNPF trailer");
  // The trailer holds the tag (4 bytes), then version (2), entry count (2), host size (4) and
  // table offset (4), so reading starts 12 bytes before the end.
  Cursor h{file, file.size() - 12};
  h.U(2);  // version
  const uint32_t count = h.U(2);
  Package pkg;
  pkg.HostSize = h.U(4);
  const uint32_t table = h.U(4);
  Cursor t{file, table};
  for (uint32_t i = 0; i < count; ++i) {
    Entry e;
    e.Name = t.Str();
    e.Crc = t.U(4);
    e.Offset = t.U(4);
    e.Stored = t.U(4);
    e.Original = t.U(4);
    e.Group = static_cast<uint16_t>(t.U(2));
    // Stored is 0 for an entry kept unpacked. In that case the entry's bytes on disk are Original
    // bytes long.
    const uint32_t length = e.Stored ? e.Stored : e.Original;
    // The sum is done in 64 bits so that a huge offset cannot wrap around and pass the check.
    // Entry data must end at or before the table.
    if (static_cast<uint64_t>(e.Offset) + length > table) throw std::runtime_error("entry beyond the data: " + e.Name);
    const std::string stored = file.substr(e.Offset, length);
    // The checksum covers the bytes as stored, which are the compressed ones for packed entries.
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(stored.data()), static_cast<uInt>(stored.size())));
    if (crc != e.Crc) throw std::runtime_error("checksum of " + e.Name);
    if (e.Stored) {
      e.Data.resize(e.Original);
      uLongf out = e.Original;
      // Decompression must fill exactly Original bytes; a shorter result counts as failure as
      // well.
      if (uncompress(reinterpret_cast<Bytef*>(&e.Data[0]), &out, reinterpret_cast<const Bytef*>(stored.data()),
                     stored.size()) != Z_OK ||
          out != e.Original)
        throw std::runtime_error("zlib stream of " + e.Name);
    } else {
      e.Data = stored;
    }
    pkg.Entries.push_back(std::move(e));
  }
  return pkg;
}

std::vector<Line> ReadCompiledLines(const std::string& data) {
  Cursor c{data};
  const uint32_t count = c.U(2);
  std::vector<Line> lines;
  for (uint32_t i = 0; i < count; ++i) {
    Line l;
    l.Command = static_cast<int32_t>(c.U(4));
    l.Index = static_cast<int32_t>(c.U(4));
    const uint32_t n = c.U(4);
    for (uint32_t k = 0; k < n; ++k) l.Params.push_back(c.Str());
    lines.push_back(std::move(l));
  }
  return lines;
}

// The field order is fixed: seven strings, five registry keys (each a root byte, path and value),
// the two page-set strings, then two flag bytes.
SetupInfo ReadSetupInfo(const std::string& data) {
  Cursor c{data};
  SetupInfo s;
  s.Name = c.Str();
  s.ShortName = c.Str();
  s.ExeName = c.Str();
  s.UninstallExe = c.Str();
  s.UninstallPrefix = c.Str();
  s.InstallDir = c.Str();
  s.Changelog = c.Str();
  for (RegKey& k : s.Keys) {
    k.Root = static_cast<uint8_t>(c.U(1));
    k.Path = c.Str();
    k.Value = c.Str();
  }
  s.Pages = c.Str();
  s.UninstallPages = c.Str();
  s.IsUninstaller = static_cast<uint8_t>(c.U(1));
  s.UninstallerEnabled = static_cast<uint8_t>(c.U(1));
  return s;
}

}  // namespace independent
