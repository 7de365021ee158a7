// Arbitrary bytes as an install log file.
#include <string>

#include "install_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TUninstallList log;
  std::string content(reinterpret_cast<const char*>(data), size);
  if (log.Decode(content)) {
    // A log of the code page (no mark: its file count is the list's) that
    // loads completely encodes back to a prefix of the input; any log that
    // loads reads back from what it encodes to as the same lists.
    const size_t files = static_cast<uint8_t>(content[0]) | (static_cast<uint8_t>(content[1]) << 8);
    std::string again = log.Encode();
    if (files == log.Files.size() && content.compare(0, again.size(), again) != 0) __builtin_trap();
    TUninstallList back;
    if (!back.Decode(again) || back.Files != log.Files || back.RegistryValues != log.RegistryValues ||
        back.Folders != log.Folders)
      __builtin_trap();
  }
  return 0;
}
