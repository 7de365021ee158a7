// Arbitrary bytes as a package file: the directory reader and every read
// operation must stay inside the data and never crash.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "package_file.h"
#include "ui_hooks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fuzz_pak_" + std::to_string(getpid()) + ".bin";
  static bool quiet = [] {
    SetMessageHandler([](const std::string&, const std::string&, MessageButtons) { return MessageAnswer::Ok; });
    return true;
  }();
  (void)quiet;
  WriteWholeFile(path, data, size);
  TPak pak(path);
  // A large package's volumes: the same bytes offered as each of them.
  for (uint32_t k = 1; k <= pak.VolumeSizes.size() && k <= 4; ++k)
    pak.AttachVolume(k, std::make_unique<TMemoryStream>(std::string(reinterpret_cast<const char*>(data), size)));
  for (size_t i = 0; i < pak.Files.size() && i < 64; ++i) {
    TBytes out;
    try {
      pak.ReadStoredData(int(i), out);
      pak.ReadEntryData(int(i), out);
      pak.VerifyEntry(int(i));
      std::string problem;
      size_t total = 0;
      pak.StreamEntry(int(i), [&total](const uint8_t*, size_t n) {
        total += n;
        return total < (size_t(64) << 20);
      }, problem);
    } catch (const EPakError&) {
      // A rejected zlib stream is reported to the caller by design.
    }
  }
  uint32_t got;
  std::string name;
  TBytes out;
  try {
    pak.ReadFileByName("SetupInfo", 0, out, got);
    for (bool more = pak.FindFirstInGroup(1, got, true, name, out); !name.empty();
         more = pak.FindNextInGroup(1, got, true, name, out))
      (void)more;
  } catch (const EPakError&) {
  }
  int index;
  for (bool ok = pak.FirstIndexInGroup(0, index); ok; ok = pak.NextIndexInGroup(0, index)) {
  }
  pak.CountGroupedEntries();
  pak.CountEntriesInGroup(2);
  return 0;
}
