#include "CRC.h"

#include <zlib.h>

// zlib's checksum: the deflater links it anyway, and it runs at several bytes
// per cycle.
uint32_t CRC32Update(uint32_t crc, const void* data, size_t length) {
  return length == 0 ? crc : static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), length));
}

uint32_t CRC32Of(const void* data, size_t length) { return CRC32Update(0, data, length); }

bool CRC32(const void* data, size_t length, uint32_t& crc) {
  if (length > 0) crc = CRC32Of(data, length);
  return true;
}
