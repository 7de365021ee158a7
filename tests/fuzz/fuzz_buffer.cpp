// A script of cursor operations over arbitrary bytes: the first half of the
// input drives the operations, the second half is the buffer.
#include <cstring>
#include <vector>

#include "buffer_type.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t half = size / 2;
  std::vector<uint8_t> buffer(data + half, data + size);  // exact size: overreads are caught
  TBufferManager b(buffer.empty() ? nullptr : buffer.data(), static_cast<int32_t>(buffer.size()));
  uint8_t scratch[300];
  for (size_t i = 0; i + 1 < half; i += 2) {
    uint8_t op = data[i], arg = data[i + 1];
    int32_t got = 0;
    switch (op % 8) {
      case 0: b.Read(arg, got); break;
      case 1: b.ReadInto(arg, scratch); break;
      case 2: b.Seek(static_cast<int8_t>(arg) * 3); break;
      case 3: { int32_t v; b.ReadInt32(v); break; }
      case 4: { int16_t v; b.ReadInt16(v); break; }
      case 5: { std::string s; b.ReadString(s); break; }
      case 6: { uint8_t v; b.ReadUInt8(v); break; }
      case 7: { uint32_t v; b.ReadUInt32(v); break; }
    }
    if (got < 0 || got > arg) __builtin_trap();
  }
  return 0;
}
