/*
 * Rebuilds and checks the archive formats independently: pak files with their trailer, zlib-packed
 * directory and stored entries, and VFS archives with their block chains, folder tree and
 * hash-table file. ExpectedStored computes the exact bytes a pak entry should hold, either
 * deflated with a CRC-masked first word or a sound container with optional IMA ADPCM. CheckPak and
 * CheckVfs parse a whole archive, return a list of problem messages and fill a Pak or Vfs with
 * what they decoded. The little-endian readers, CRC-32, MD5 and ADPCM coder are local; only the
 * password cipher comes from pak_password_cipher.h.
 */
#include "independent_checker.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "pak_password_cipher.h"

namespace checker {
namespace {

// Reads a little-endian 32-bit value at p. Each byte goes through uint8_t first, so a char with
// its high bit set cannot sign-extend into the upper bits. Bytes p to p+3 must exist.
uint32_t U32(const Bytes& b, size_t p) {
  return uint32_t(uint8_t(b[p])) | uint32_t(uint8_t(b[p + 1])) << 8 | uint32_t(uint8_t(b[p + 2])) << 16 |
         uint32_t(uint8_t(b[p + 3])) << 24;
}
// Two's complement view of the same four bytes: FF FF FF FF gives -1, which CheckVfs reads as the
// end-of-chain link.
int32_t S32(const Bytes& b, size_t p) { return int32_t(U32(b, p)); }
uint16_t U16(const Bytes& b, size_t p) { return uint16_t(uint8_t(b[p]) | uint8_t(b[p + 1]) << 8); }
// Appends v low byte first, the inverse of U32: 0x12345678 appends 78 56 34 12.
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
}
void Put16(Bytes& b, uint16_t v) {
  b += char(v & 0xFF);
  b += char(v >> 8);
}

// Succeeds only when the stream decodes to exactly expect bytes and consumes all len input bytes,
// so both trailing input and a short result fail. The 16 spare bytes let slightly longer output
// decode and then fail the length comparison.
bool Inflate(const Bytes& in, size_t from, size_t len, size_t expect, Bytes& out) {
  out.assign(expect + 16, '\0');
  uLongf outLen = uLongf(out.size());
  uLong inLen = uLong(len);
  int rc = uncompress2(reinterpret_cast<Bytef*>(&out[0]), &outLen,
                       reinterpret_cast<const Bytef*>(in.data() + from), &inLen);
  if (rc != Z_OK || outLen != expect || inLen != len) return false;
  out.resize(expect);
  return true;
}

// Level-9 deflate into a compressBound-sized buffer, trimmed to the length zlib reports.
// ExpectedStored compares archives against this output, so this level decides which packed bytes
// count as expected.
Bytes Deflate9(const Bytes& in) {
  uLongf len = compressBound(uLong(in.size()));
  Bytes out(len, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &len, reinterpret_cast<const Bytef*>(in.data()), uLong(in.size()), 9);
  out.resize(len);
  return out;
}

// ---- IMA ADPCM, from the published algorithm.
const int kSteps[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
                        25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
                        88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
                        307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
                        1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
                        3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
                        12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Index change per code, looked up by the three magnitude bits: codes 0 to 3 step down by one,
// codes 4 to 7 step up by 2, 4, 6 or 8.
const int kIndexShift[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// One channel's IMA ADPCM encoder state: the predicted sample and the step-table index.
// AdpcmBlocks never resets it, so it carries over from block to block.
struct Coder {
  int pred = 0, index = 0;
  // Returns a 4-bit code: bit 3 is the sign and bits 2 to 0 measure |diff| in halving parts of the
  // step. Example: pred 0, index 0 (step 7), sample 20. Bit 4 is set (diff 13, vpdiff 7), then bit
  // 2 with step 3 (diff 10, vpdiff 10), then bit 1 with step 1 (vpdiff 11). The code is 7, pred
  // becomes 11 and index becomes 8.
  int Code(int sample) {
    int step = kSteps[index];
    int diff = sample - pred;
    int sign = diff < 0 ? 8 : 0;
    if (sign) diff = -diff;
    int code = 0, vpdiff = step >> 3;
    for (int bit = 4; bit; bit >>= 1) {
      if (diff >= step) {
        code |= bit;
        diff -= step;
        vpdiff += step;
      }
      step >>= 1;
    }
    // vpdiff above equals (step>>3) + the chosen parts of the original step.
    pred += sign ? -vpdiff : vpdiff;
    // Keeping pred in int16 range makes the int16 cast in State exact.
    if (pred > 32767) pred = 32767;
    if (pred < -32768) pred = -32768;
    index += kIndexShift[code];
    // Clamping to 0..88 keeps kSteps[index] inside the 89-entry table.
    index = std::clamp(index, 0, 88);
    return code | sign;
  }
};

// Sign-extends the little-endian 16-bit sample that starts at this byte offset.
int Sample(const Bytes& pcm, size_t byte) { return int16_t(U16(pcm, byte)); }

// Appends the six-byte block state: each channel's predictor as 16 bits, then its index as one
// byte, left channel before right.
void State(Bytes& out, const Coder& l, const Coder& r) {
  Put16(out, uint16_t(int16_t(l.pred)));
  out += char(l.index);
  Put16(out, uint16_t(int16_t(r.pred)));
  out += char(r.index);
}
}  // namespace

// Bitwise reflected CRC-32 with polynomial 0xEDB88320 and inverted start and end, over data from
// from to the end. If from is at or past the end, the result is 0.
uint32_t Crc32(const Bytes& data, size_t from) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = from; i < data.size(); ++i) {
    c ^= uint8_t(data[i]);
    // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// Each unsigned byte is folded in with a reduction to 32 bits after every step. The empty key
// hashes to 0, and CheckVfs gives hash 0 no row.
uint32_t KeyHash(const std::string& key) {
  uint64_t h = 0;
  for (unsigned char c : key) h = (h * 65599 + c) & 0xFFFFFFFFu;
  return uint32_t(h);
}

// Codes PCM in 2048-byte input blocks, each followed by the six-byte state. Two codes are packed
// per byte, the earlier sample in the high nibble. Stereo writes all left codes, then all right
// codes, then the state. A full block yields 512 code bytes plus 6, which is the size/4 + 6 per
// block that CheckPak expects. ExpectedStored cuts input to whole pairs, so no block ends in an
// odd sample or frame.
Bytes AdpcmBlocks(const Bytes& pcm, bool stereo) {
  Bytes out;
  Coder l, r;
  for (size_t start = 0; start < pcm.size(); start += 2048) {
    size_t b = std::min<size_t>(2048, pcm.size() - start);
    if (stereo) {
      for (int ch = 0; ch < 2; ++ch) {
        Coder& c = ch ? r : l;
        for (size_t f = 0; f + 1 < b / 4; f += 2) {
          int hi = c.Code(Sample(pcm, start + f * 4 + ch * 2));
          int lo = c.Code(Sample(pcm, start + (f + 1) * 4 + ch * 2));
          out += char(hi << 4 | lo);
        }
      }
      State(out, l, r);
    } else {
      for (size_t s = 0; s + 1 < b / 2; s += 2) {
        int hi = l.Code(Sample(pcm, start + s * 2));
        int lo = l.Code(Sample(pcm, start + s * 2 + 2));
        out += char(hi << 4 | lo);
      }
      // Mono blocks still carry six state bytes; the right half comes from a fresh Coder, so it is
      // predictor 0 and index 0.
      State(out, l, Coder{});
    }
  }
  return out;
}

// Builds the exact stored bytes of a pak entry from its name and content, and writes the kind (2
// packed, 1 sound) through kind when it is non-null. The extension is compared in upper case, so
// .wav counts as .WAV. A .WAV file gives nullopt unless it has the canonical 44-byte header: fmt
// size 16, data tag at 36, and a positive data size within the file.
std::optional<Bytes> ExpectedStored(const std::string& name, const Bytes& content, uint8_t* kind) {
  size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  for (char& c : ext) c = char(std::toupper(uint8_t(c)));
  if (ext != ".WAV") {
    if (kind) *kind = 2;
    Bytes z = Deflate9(content);
    // The first word is XORed with the CRC-32 of bytes 4 onward, which stay untouched, so CheckPak
    // removes the mask by XORing the same CRC again. A stream of four bytes or fewer is left as it
    // is.
    if (z.size() > 4) {
      uint32_t x = U32(z, 0) ^ Crc32(z, 4);
      Bytes head;
      Put32(head, x);
      z.replace(0, 4, head);
    }
    return z;
  }
  if (kind) *kind = 1;
  if (content.size() < 44 || content.compare(0, 4, "RIFF") || content.compare(8, 4, "WAVE") ||
      content.compare(12, 4, "fmt ") || U32(content, 16) != 16 || content.compare(36, 4, "data") ||
      S32(content, 40) <= 0 || size_t(S32(content, 40)) > content.size() - 44)
    return std::nullopt;
  int32_t size = S32(content, 40);
  uint16_t channels = U16(content, 22), bits = U16(content, 34);
  uint32_t rate = U32(content, 24), byteRate = U32(content, 28);
  int32_t start = -1, end = -1;
  bool haveStart = false, haveEnd = false;
  uint8_t defaulted = 0;
  // Each "cue " chunk is read on its own: its first point is the loop start,
  // its second the loop end; an id of "xxxx" ends the walk.
  for (size_t pos = 44 + size_t(size); pos + 8 <= content.size(); pos += 8 + size_t(U32(content, pos + 4))) {
    // The walk starts after the PCM and steps by 8 plus each chunk's declared size. A later cue
    // chunk overwrites the points of an earlier one.
    if (!content.compare(pos, 4, "xxxx")) break;
    if (!content.compare(pos, 4, "cue ") && pos + 12 <= content.size()) {
      uint32_t n = U32(content, pos + 8);
      for (uint32_t i = 0; i < n && pos + 12 + 24 * (i + 1) <= content.size(); ++i) {
        // The 32-bit field at offset 4 of each 24-byte cue record becomes a byte offset through
        // byteRate / rate. For 16-bit stereo at 22050 Hz that factor is 4, so sample 1000 gives
        // 4000. A zero rate gives 0.
        int32_t at = int32_t((rate ? byteRate / rate : 0) * U32(content, pos + 12 + 24 * i + 4));
        if (i == 0) {
          start = at;
          haveStart = true;
        } else if (i == 1) {
          end = at;
          haveEnd = true;
        }
      }
    }
  }
  // Two points give a loop, swapped into order if needed. One point loops to the end of the data
  // and sets defaulted to 1. No points gives -1, -1.
  if (haveStart && haveEnd) {
    if (end < start) std::swap(start, end);
  } else if (haveStart) {
    end = size;
    defaulted = 1;
  } else {
    start = end = -1;
  }
  bool code = bits == 16 && !haveStart && name.find("\\Effects\\") == std::string::npos;
  Bytes out = content.substr(0, 44);
  Bytes data;
  if (code) {
    // The coded length is cut to whole sample pairs: 4 bytes for mono, 8 for stereo. For example,
    // 1001 mono bytes become 1000. Only the header's data size is rewritten; its other bytes stay
    // the source's.
    size = channels == 1 ? size / 4 * 4 : size / 8 * 8;
    data = AdpcmBlocks(content.substr(44, size_t(size)), channels == 2);
    Bytes s;
    Put32(s, uint32_t(size));
    out.replace(40, 4, s);
  } else {
    data = content.substr(44, size_t(size));
  }
  // After the 44-byte header come the coded flag, loop start, loop end, defaulted flag, stored
  // length and then the data. These 14 bytes make the 58-byte minimum that CheckPak checks.
  out += char(code ? 1 : 0);
  Put32(out, uint32_t(start));
  Put32(out, uint32_t(end));
  out += char(defaulted);
  Put32(out, uint32_t(data.size()));
  return out + data;
}

// Callers must first check offset and stored against the data area.
Bytes StoredBytes(const Bytes& file, const PakRecord& r) { return file.substr(size_t(r.offset), size_t(r.stored)); }

// Finds the trailer, reads the 20-byte footer before it, inflates the directory, then checks each
// 152-byte record and its stored data, adding one message per problem. Problems that make later
// parts unreadable return early, and *out is set only when the end is reached.
std::vector<std::string> CheckPak(const Bytes& file, Pak* out) {
  std::vector<std::string> p;
  Pak pak;
  size_t n = file.size();
  size_t trailer = 0;
  // A version-2 trailer is 13 bytes: "TNP2" and then up to nine password characters. The password
  // stops at the first non-alphanumeric byte.
  if (n >= 13 && !file.compare(n - 13, 4, "TNP2")) {
    pak.version = 2;
    trailer = 13;
    for (size_t i = n - 9; i < n && std::isalnum(uint8_t(file[i])); ++i) pak.password += file[i];
    pak.hasPassword = !pak.password.empty();
  } else {
    pak.version = 1;
    // The first match counts; one at the very end (i = 0) means no trailer.
    for (size_t i = 0; i <= 50 && i + 6 <= n; ++i) {
      if (file.compare(n - i - 6, 4, "TNP3")) continue;
      if (i == 0) break;
      // The trailer is "TNP3", two revision bytes and i bytes of info. With i = 20, the tag starts
      // 26 bytes from the end and trailer is 26.
      pak.version = 3;
      trailer = i + 6;
      Bytes info = file.substr(n - i);
      // The info holds two cipher seeds, a 16-bit length and that many encrypted password bytes.
      // EIH2 adds one flag byte, so its info must be exactly 9 + len bytes.
      if (info.size() >= 8 && (!info.compare(0, 4, "EIH2") || !info.compare(0, 4, "EIH1"))) {
        pak.keyA = uint8_t(info[4]);
        pak.keyB = uint8_t(info[5]);
        size_t len = U16(info, 6);
        if (8 + len > info.size()) {
          p.push_back("trailer password runs past the end");
          break;
        }
        TMarskEncryptionType cipher;
        cipher.Seed1 = pak.keyA;
        cipher.Seed2 = pak.keyB;
        pak.password = cipher.Decrypt(info.substr(8, len));
        pak.hasPassword = !pak.password.empty();
        if (!info.compare(0, 4, "EIH2")) {
          if (info.size() != 9 + len) p.push_back("EIH2 trailer has the wrong length");
          else pak.official = info[8 + len] != 0;
        }
        if (file.compare(n - i - 2, 2, std::string("\x01\x00", 2))) p.push_back("trailer revision is not 1");
      }
      break;
    }
  }
  if (n < trailer + 20) {
    p.push_back("too short for a footer");
    return p;
  }
  // The footer fields are, in order: packed directory size, unpacked size, format, record count
  // and reserved.
  size_t footer = n - trailer - 20;
  int32_t packed = S32(file, footer), unpacked = S32(file, footer + 4), count = S32(file, footer + 12);
  if (S32(file, footer + 8) != 5) p.push_back("footer format is not 5");
  if (S32(file, footer + 16) != 0) p.push_back("footer reserved field is not 0");
  // A record is 24 bytes of fields and a 128-byte name field: a length byte and then up to 127
  // characters.
  if (unpacked != count * 152) p.push_back("unpacked directory size is not N * 152");
  if (packed < 0 || size_t(packed) > footer) {
    p.push_back("packed directory size out of range");
    return p;
  }
  // The packed directory ends where the footer begins; its start is the upper bound of the data
  // area that every record must fit in.
  pak.dirStart = int64_t(footer) - packed;
  Bytes dir;
  // A negative unpacked size is raised to 0 before the size_t conversion so it cannot wrap.
  if (!Inflate(file, size_t(pak.dirStart), size_t(packed), size_t(std::max(unpacked, 0)), dir)) {
    p.push_back("directory does not inflate to its size");
    return p;
  }
  for (int32_t i = 0; i < count; ++i) {
    size_t at = size_t(i) * 152;
    PakRecord r;
    r.marker = U16(dir, at);
    r.kind = uint8_t(dir[at + 2]);
    r.pad = uint8_t(dir[at + 3]);
    r.date = U32(dir, at + 4);
    r.stored = S32(dir, at + 8);
    r.unpacked = S32(dir, at + 12);
    r.offset = S32(dir, at + 16);
    r.reserved = S32(dir, at + 20);
    r.nameField = dir.substr(at + 24, 128);
    size_t len = uint8_t(dir[at + 24]);
    r.name = dir.substr(at + 25, std::min<size_t>(len, 127));
    std::string where = "record " + std::to_string(i) + " (" + r.name + "): ";
    if (r.marker != 0x0A0D) p.push_back(where + "marker");
    if (r.kind != 1 && r.kind != 2) p.push_back(where + "kind");
    if (r.pad != 0) p.push_back(where + "byte 3 not 0");
    if (r.reserved != 0) p.push_back(where + "reserved not 0");
    if ((r.date & 0xFFFF) != 0) p.push_back(where + "time half of the date not 0");
    if (len > 127) p.push_back(where + "name longer than 127");
    // Every byte of the name field after the name itself must be zero.
    if (r.nameField.find_first_not_of('\0', 1 + len) != std::string::npos) p.push_back(where + "name padding");
    // Such a record is still kept, but its data is not sliced or checked.
    if (r.offset < 0 || r.stored < 0 || int64_t(r.offset) + r.stored > pak.dirStart) {
      p.push_back(where + "data outside the data area");
      pak.records.push_back(r);
      continue;
    }
    Bytes stored = StoredBytes(file, r);
    // Removes the CRC mask the same way ExpectedStored applied it, then requires an exact inflate.
    if (r.kind == 2) {
      if (stored.size() > 4) {
        Bytes head;
        Put32(head, U32(stored, 0) ^ Crc32(stored, 4));
        stored.replace(0, 4, head);
      }
      Bytes plain;
      if (!Inflate(stored, 0, stored.size(), size_t(std::max(r.unpacked, 0)), plain))
        p.push_back(where + "packed data does not inflate to the unpacked size");
    } else if (r.kind == 1) {
      // The data size is at 40, the coded flag at 44 and the stored length at 54, as
      // ExpectedStored lays them out. Coded data must be dataSize/4 plus six bytes per started
      // block. For example, dataSize 5000 gives 3 blocks, so 1250 + 18 = 1268.
      if (stored.size() < 58 || stored.compare(0, 4, "RIFF") || stored.compare(36, 4, "data"))
        p.push_back(where + "sound container header");
      else {
        int32_t d = S32(stored, 54);
        if (size_t(d) + 58 != stored.size()) p.push_back(where + "sound container data size");
        bool coded = stored[44] != 0;
        int32_t dataSize = S32(stored, 40);
        if (coded) {
          size_t blocks = (size_t(dataSize) + 2047) / 2048;
          if (size_t(d) != size_t(dataSize) / 4 + 6 * blocks) p.push_back(where + "coded size");
        } else if (d != dataSize) {
          p.push_back(where + "raw sound size");
        }
      }
    }
    pak.records.push_back(r);
  }
  if (out) *out = pak;
  return p;
}

// ---------------------------------------------------------------- MD5

namespace {
// Shift counts come from the MD5 table (4 to 23), so neither shift reaches 32.
uint32_t Rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }
}  // namespace

// MD5 of data from offset from, clamped to the end. The message is padded with 0x80, then zeros to
// 56 mod 64, then the 64-bit bit length little-endian. Each 64-byte block runs 64 rounds. k is
// rebuilt on every call from floor(|sin(i+1)| * 2^32).
Bytes Md5(const Bytes& data, size_t from) {
  static const int shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
  uint32_t k[64];
  for (int i = 0; i < 64; ++i) k[i] = uint32_t(std::floor(std::fabs(std::sin(double(i + 1))) * 4294967296.0));
  uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  Bytes msg = data.substr(std::min(from, data.size()));
  uint64_t bits = uint64_t(msg.size()) * 8;
  msg += char(0x80);
  while (msg.size() % 64 != 56) msg += '\0';
  for (int i = 0; i < 8; ++i) msg += char((bits >> (8 * i)) & 0xFF);
  for (size_t off = 0; off < msg.size(); off += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = U32(msg, off + 4 * size_t(i));
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
      uint32_t f;
      int g;
      if (i < 16) { f = (b & c) | (~b & d); g = i; }
      else if (i < 32) { f = (d & b) | (~d & c); g = (5 * i + 1) % 16; }
      else if (i < 48) { f = b ^ c ^ d; g = (3 * i + 5) % 16; }
      else { f = c ^ (b | ~d); g = (7 * i) % 16; }
      uint32_t tmp = d;
      d = c;
      c = b;
      b = b + Rotl(a + f + k[i] + w[g], shifts[i]);
      a = tmp;
    }
    h[0] += a; h[1] += b; h[2] += c; h[3] += d;
  }
  Bytes out;
  for (uint32_t v : h) Put32(out, v);
  return out;
}

// ---------------------------------------------------------------- VFS

Bytes MakeEmptyVfs(uint32_t blockSize, int32_t blockCount, uint32_t rootCount, const Bytes& extra) {
  // Header layout: tag, block size, block count, root count, three filler words, sixteen 0x55
  // bytes at 28 to 43, then the text size at 44. CheckVfs reads the same offsets, and with
  // checkDigest it compares bytes 28 to 43 against the MD5 of everything from byte 44.
  Bytes b = "SIG!";
  Put32(b, blockSize);
  Put32(b, uint32_t(blockCount));
  Put32(b, rootCount);
  Put32(b, 0x11111111);
  Put32(b, 0x22222222);
  Put32(b, 0x33333333);
  b += Bytes(16, '\x55');
  Put32(b, uint32_t(256 + extra.size()));
  Bytes text(256, '\0');
  text.replace(0, 12, "archive text");
  b += text + extra;
  Put32(b, 0);
  // After the text come a zero used-block count, 8 bytes per table entry, 88 per root slot and
  // blockSize * blockCount of data, all zero.
  b += Bytes(size_t(blockCount) * 8 + size_t(rootCount) * 88 + size_t(blockSize) * size_t(blockCount), '\0');
  return b;
}

// Reads the header and walks every chain from the root slots through the folder tree. Each block
// may belong to one chain at most, and the table's used count must match. When hashFile is given,
// its rows are checked against the files. Decoded contents go into v.files by backslash path. Only
// header or area problems return early.
std::vector<std::string> CheckVfs(const Bytes& a, const std::optional<Bytes>& hashFile, Vfs* out, bool checkDigest) {
  std::vector<std::string> p;
  Vfs v;
  if (a.size() < 304) return {"too short for a header"};
  v.blockSize = U32(a, 4);
  v.blockCount = S32(a, 8);
  v.rootCount = U32(a, 12);
  v.textSize = S32(a, 44);
  if (v.blockSize == 0 || v.blockCount < 0 || v.rootCount > 256 || v.textSize < 256) return {"header values"};
  size_t used = 48 + size_t(v.textSize);
  // Example: textSize 256, 4 blocks and 2 roots put the used count at 304, the table at 308, the
  // roots at 340 and the data at 516.
  size_t table = used + 4, roots = table + 8 * size_t(v.blockCount);
  v.dataStart = int64_t(roots + 88 * size_t(v.rootCount));
  if (a.size() < size_t(v.dataStart) + size_t(v.blockSize) * size_t(v.blockCount)) return {"file shorter than its areas"};
  v.usedBlocks = S32(a, used);
  for (int32_t i = 0; i < v.blockCount; ++i) v.blocks.emplace_back(U32(a, table + 8 * size_t(i)), S32(a, table + 8 * size_t(i) + 4));
  if (checkDigest && a.compare(28, 16, Md5(a, 44))) p.push_back("digest does not match");
  // The chain number that first took each block, or 0 if none, so shared and orphaned blocks can
  // be found.
  std::vector<int> owner(size_t(v.blockCount), 0);
  int chainNo = 0;
  auto readChain = [&](const VfsEntry& e, Bytes& data) {
    ++chainNo;
    // A chain must hold ceil(stored / blockSize) blocks, and at least one even when empty; stored
    // 1000 with 512-byte blocks needs 2.
    size_t want = e.stored <= 0 ? 1 : (size_t(e.stored) + v.blockSize - 1) / v.blockSize;
    // Links are 1-based, 0 marks a free block and -1 ends a chain, so first 0 gives cur -1 and no
    // blocks are read.
    int64_t cur = e.first - 1;
    size_t got = 0;
    data.clear();
    while (cur >= 0 && cur < v.blockCount) {
      if (owner[size_t(cur)]) {
        p.push_back(e.path + ": block " + std::to_string(cur + 1) + " in two chains");
        return;
      }
      owner[size_t(cur)] = chainNo;
      if (v.blocks[size_t(cur)].first != 1) p.push_back(e.path + ": block not marked in use");
      Bytes block = a.substr(size_t(v.dataStart) + size_t(cur) * v.blockSize, v.blockSize);
      // take is the part of stored not yet copied, capped at one block; the rest of the block must
      // be zero.
      size_t take = std::min<size_t>(v.blockSize, size_t(std::max(e.stored, 0)) - std::min(data.size(), size_t(std::max(e.stored, 0))));
      data += block.substr(0, take);
      if (block.find_first_not_of('\0', take) != std::string::npos) p.push_back(e.path + ": block padding not zero");
      ++got;
      int32_t next = v.blocks[size_t(cur)].second;
      if (next == -1) break;
      if (next == 0) {
        p.push_back(e.path + ": chain runs into a free block");
        break;
      }
      cur = next - 1;
    }
    if (got != want) p.push_back(e.path + ": chain of " + std::to_string(got) + " blocks, want " + std::to_string(want));
  };
  // An 88-byte entry: a name of up to 65 bytes, zero-padded to 68, then flags, date, first block,
  // stored size and unpacked size.
  auto decode = [&](size_t at, const std::string& parent) {
    VfsEntry e;
    size_t len = 0;
    while (len < 65 && a[at + len]) ++len;
    e.name = a.substr(at, len);
    if (a.substr(at + len, 68 - len).find_first_not_of('\0') != std::string::npos) p.push_back(e.name + ": name padding");
    e.flags = U32(a, at + 68);
    e.date = U32(a, at + 72);
    e.first = S32(a, at + 76);
    e.stored = S32(a, at + 80);
    e.unpacked = S32(a, at + 84);
    e.parentPath = parent;
    e.path = parent.empty() ? e.name : parent + "\\" + e.name;
    return e;
  };
  std::vector<VfsEntry> pending;
  for (uint32_t s = 0; s < v.rootCount; ++s) {
    size_t at = roots + 88 * size_t(s);
    if (a[at] == 0) {
      if (a.substr(at, 88).find_first_not_of('\0') != std::string::npos) p.push_back("free root slot not zeroed");
      continue;
    }
    VfsEntry e = decode(at, "");
    e.rootSlot = int(s);
    pending.push_back(e);
  }
  // Depth first through the folders.
  while (!pending.empty()) {
    // Children are inserted at the front in their order, so a folder's contents are checked before
    // its later siblings.
    VfsEntry e = pending.front();
    pending.erase(pending.begin());
    Bytes data;
    readChain(e, data);
    // Flag 2 without flag 1 marks a folder whose chain holds 88-byte child entries. Flags 1 is a
    // raw file and 9 a file stored as zlib chunks; any other value is reported.
    if ((e.flags & 2) && !(e.flags & 1)) {
      if (e.unpacked != 0) p.push_back(e.path + ": folder with an unpacked size");
      if (e.stored % 88) p.push_back(e.path + ": folder size not a multiple of 88");
      std::vector<VfsEntry> kids;
      for (size_t k = 0; k + 88 <= data.size(); k += 88) {
        Bytes one = data.substr(k, 88);
        Bytes hold = a;  // decode reads from the archive; use a local copy of the entry
        VfsEntry c;
        size_t len = 0;
        while (len < 65 && one[len]) ++len;
        c.name = one.substr(0, len);
        c.flags = U32(one, 68);
        c.date = U32(one, 72);
        c.first = S32(one, 76);
        c.stored = S32(one, 80);
        c.unpacked = S32(one, 84);
        c.parentPath = e.path;
        c.path = e.path + "\\" + c.name;
        kids.push_back(c);
      }
      pending.insert(pending.begin(), kids.begin(), kids.end());
    } else if (e.flags == 1 || e.flags == 9) {
      if (e.flags == 1) {
        if (e.unpacked != 0) p.push_back(e.path + ": raw file with an unpacked size");
        v.files[e.path] = data;
      } else {
        // Each chunk is a 4-byte packed length and a zlib stream that inflates to 50000 bytes or
        // whatever remains; unpacked 120000 gives 50000, 50000 and 20000.
        Bytes content;
        size_t pos = 0;
        while (pos < data.size()) {
          if (pos + 4 > data.size()) {
            p.push_back(e.path + ": chunk length cut");
            break;
          }
          size_t n = U32(data, pos);
          size_t want = std::min<size_t>(50000, size_t(e.unpacked) - content.size());
          Bytes piece;
          if (n == 0 || pos + 4 + n > data.size() || !Inflate(data, pos + 4, n, want, piece)) {
            p.push_back(e.path + ": chunk does not inflate to " + std::to_string(want));
            break;
          }
          content += piece;
          pos += 4 + n;
        }
        if (content.size() != size_t(e.unpacked)) p.push_back(e.path + ": content size differs from the unpacked size");
        v.files[e.path] = content;
      }
    } else {
      p.push_back(e.path + ": flags " + std::to_string(e.flags));
    }
    v.entries.push_back(e);
  }
  // A table entry with a nonzero link counts as used and must be owned by a chain; a free one must
  // have flag 0.
  int32_t inUse = 0;
  for (int32_t i = 0; i < v.blockCount; ++i) {
    bool usedHere = v.blocks[size_t(i)].second != 0;
    inUse += usedHere ? 1 : 0;
    if (usedHere && !owner[size_t(i)]) p.push_back("block " + std::to_string(i + 1) + " used by no chain");
    if (!usedHere && v.blocks[size_t(i)].first != 0) p.push_back("free block " + std::to_string(i + 1) + " marked in use");
  }
  if (inUse != v.usedBlocks)
    p.push_back("used blocks " + std::to_string(v.usedBlocks) + ", table holds " + std::to_string(inUse));
  // Files (flag bit 1) are grouped by the KeyHash of parent path and name joined with "/", and
  // std::map keeps them in ascending hash order. Each 21-byte row holds the hash, flags, stored,
  // unpacked, first, and a byte that is 1 only for a hash with one file. A row passes when any
  // file in its group matches.
  if (hashFile) {
    std::map<uint32_t, std::vector<const VfsEntry*>> byHash;
    for (const VfsEntry& e : v.entries)
      if (e.flags & 1) byHash[KeyHash(e.parentPath.empty() ? e.name : e.parentPath + "/" + e.name)].push_back(&e);
    const Bytes& h = *hashFile;
    size_t rows = byHash.size() - byHash.count(0);
    if (h.size() != 4 + 21 * rows || U32(h, 0) != rows) {
      p.push_back("hash table file size or count");
    } else {
      size_t r = 0;
      for (auto& [hash, files] : byHash) {
        if (hash == 0) continue;
        size_t at = 4 + 21 * r++;
        bool match = false;
        for (const VfsEntry* f : files)
          match = match || (U32(h, at + 4) == f->flags && S32(h, at + 8) == f->stored &&
                            S32(h, at + 12) == f->unpacked && S32(h, at + 16) == f->first);
        if (U32(h, at) != hash || !match || uint8_t(h[at + 20]) != (files.size() == 1 ? 1 : 0))
          p.push_back("hash row " + std::to_string(r - 1) + " for " + files.front()->path);
      }
    }
  } else {
    bool anyFile = false;
    for (const VfsEntry& e : v.entries) anyFile = anyFile || (e.flags & 1);
    (void)anyFile;
  }
  // v is handed out even when problems were found.
  if (out) *out = std::move(v);
  return p;
}

}  // namespace checker
