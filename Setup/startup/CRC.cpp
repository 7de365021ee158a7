#include "CRC.h"

#include <zlib.h>

#include <climits>

uint32_t CRC32Update(uint32_t crc, const void* data, size_t length) {
  const Bytef* p = static_cast<const Bytef*>(data);
  uLong c = crc;
  // zlib takes uInt lengths; feed large buffers in slices.
  while (length > 0) {
    uInt n = length > UINT_MAX ? UINT_MAX : static_cast<uInt>(length);
    c = crc32(c, p, n);
    p += n;
    length -= n;
  }
  return static_cast<uint32_t>(c);
}

uint32_t CRC32Of(const void* data, size_t length) { return CRC32Update(0, data, length); }

bool CRC32(const void* data, size_t length, uint32_t& crc) {
  if (length > 0) crc = CRC32Of(data, length);
  return true;
}
