// Arbitrary bytes as a "SetupInfo" record.
#include "setup_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSetupInfoFile f;
  if (f.LoadFromBuffer(data, static_cast<int32_t>(size))) {
    // A complete record saves back to exactly the bytes it was read from.
    TBytes again = f.SaveToBuffer();
    if (again.size() > size || !std::equal(again.begin(), again.end(), data)) __builtin_trap();
  }
  return 0;
}
