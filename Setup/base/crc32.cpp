#include "crc32.h"

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

// Byte[0] is the usual table: the remainder of each byte value. Byte[k] is
// that of the byte followed by k zero bytes, so that eight bytes are folded
// in one step. The tables are made on first use, in writable memory: as a
// constant they would take 8 KB of the program file.
struct TCrcTables {
  uint32_t Byte[8][256];
};
TCrcTables gTables;

const TCrcTables& Tables() {
  static const bool made = [] {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (kPolynomial & (0u - (c & 1u)));
      gTables.Byte[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
      for (uint32_t i = 0; i < 256; ++i)
        gTables.Byte[k][i] = (gTables.Byte[k - 1][i] >> 8) ^ gTables.Byte[0][gTables.Byte[k - 1][i] & 0xFF];
    return true;
  }();
  (void)made;
  return gTables;
}

uint32_t LoadLittleEndian(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

uint32_t CRC32Update(uint32_t crc, const void* data, size_t length) {
  const auto& t = Tables().Byte;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t c = ~crc;
  for (; length >= 8; p += 8, length -= 8) {
    const uint32_t low = LoadLittleEndian(p) ^ c, high = LoadLittleEndian(p + 4);
    c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
        t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; length > 0; ++p, --length) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return ~c;
}

uint32_t CRC32Of(const void* data, size_t length) { return CRC32Update(0, data, length); }

bool CRC32(const void* data, size_t length, uint32_t& crc) {
  if (length > 0) crc = CRC32Of(data, length);
  return true;
}
