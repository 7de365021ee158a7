// Arbitrary bytes as an install log file.
#include <string>

#include "install_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TUninstallList log;
  std::string content(reinterpret_cast<const char*>(data), size);
  if (log.Decode(content)) {
    // Whatever loads completely encodes back to a prefix of the input.
    std::string again = log.Encode();
    if (content.compare(0, again.size(), again) != 0) __builtin_trap();
  }
  return 0;
}
