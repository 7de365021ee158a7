// Paks built for tests straight from the layout (not by the engine).
#pragma once

#include <zlib.h>

#include <string>
#include <vector>

#include "archive_fixtures.h"
#include "independent_checker.h"
#include "pak_password_cipher.h"

// A file to put in a test pak by name and raw content; the stored form comes from the checker.
struct PakSource {
  std::string name;
  std::string content;
};

inline void PakPut32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
}

// version 1, 2 or 3; keys 3 and 4 for version 3; dates 0x12340000.
inline std::string BuildPak(int version, const std::string& password, bool official,
                            const std::vector<PakSource>& files) {
  // data gathers each file's stored bytes back to back from offset 0; dir gathers the 152-byte
  // records in the same order.
  std::string data, dir;
  for (const PakSource& f : files) {
    uint8_t kind = 0;
    // The optional is dereferenced, so callers may pass only files the checker would keep.
    std::string stored = *checker::ExpectedStored(f.name, f.content, &kind);
    std::string rec;
    // Record layout: CR LF marker, kind, a pad byte, then date, stored size, unpacked size, offset
    // and a reserved zero, followed by a 128-byte name field whose first byte is the name's
    // length.
    rec += "\x0D\x0A";
    rec += char(kind);
    rec += '\0';
    PakPut32(rec, 0x12340000);
    PakPut32(rec, uint32_t(stored.size()));
    PakPut32(rec, uint32_t(f.content.size()));
    PakPut32(rec, uint32_t(data.size()));
    PakPut32(rec, 0);
    std::string name(128, '\0');
    name[0] = char(f.name.size());
    name.replace(1, f.name.size(), f.name);
    dir += rec + name;
    data += stored;
  }
  // The directory is deflated at level 9; the footer that follows holds its packed size, raw size,
  // the value 5, the record count and a zero.
  uLongf len = compressBound(uLong(dir.size()));
  std::string z(len, '\0');
  compress2(reinterpret_cast<Bytef*>(&z[0]), &len, reinterpret_cast<const Bytef*>(dir.data()), uLong(dir.size()), 9);
  z.resize(len);
  std::string out = data + z;
  PakPut32(out, uint32_t(z.size()));
  PakPut32(out, uint32_t(dir.size()));
  PakPut32(out, 5);
  PakPut32(out, uint32_t(files.size()));
  PakPut32(out, 0);
  // Version 1 has no trailer; version 2 has TNP2 and the password padded with zeros to 9 bytes.
  if (version == 2) {
    std::string pw = password;
    pw.resize(9, '\0');
    out += "TNP2" + pw;
  } else if (version == 3) {
    TMarskEncryptionType c;
    c.Seed1 = 3;
    c.Seed2 = 4;
    std::string e = password.empty() ? "" : c.Encrypt(password);
    out += "TNP3";
    // Revision 1, tag EIH2, key bytes 3 and 4, the encrypted password's length as two
    // little-endian bytes, the password, then the official byte.
    out += std::string("\x01\x00", 2);
    out += "EIH2";
    out += char(3);
    out += char(4);
    out += char(e.size() & 0xFF);
    out += char(e.size() >> 8);
    out += e;
    out += char(official ? 1 : 0);
  }
  return out;
}
