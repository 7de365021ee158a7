// CRC-32 of IEEE 802.3 (reflected polynomial EDB88320, preset and final
// complement), the checksum of package entries and pak entries.
#pragma once

#include <cstddef>
#include <cstdint>

// Computes the checksum of length bytes into crc and returns true. With length
// 0 crc is left untouched.
bool CRC32(const void* data, size_t length, uint32_t& crc);
// The checksum of the bytes, 0 for none.
uint32_t CRC32Of(const void* data, size_t length);
// Continues a running checksum (start from 0).
uint32_t CRC32Update(uint32_t crc, const void* data, size_t length);
