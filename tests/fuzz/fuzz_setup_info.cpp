// Arbitrary bytes as a "SetupInfo" record.
#include <algorithm>

#include "setup_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSetupInfoFile f;
  if (f.LoadFromBuffer(data, static_cast<int32_t>(size))) {
    // The fixed fields of a complete record save back to exactly the bytes
    // they were read from.
    TSetupInfoFile fixed = f;
    fixed.Info.DisplayVersion.clear();
    fixed.Info.Publisher.clear();
    fixed.Info.DisplayIcon.clear();
    fixed.Info.Website.clear();
    fixed.Info.InstallLanguage.clear();
    const TBytes head = fixed.SaveToBuffer();
    if (head.size() > size || !std::equal(head.begin(), head.end(), data)) __builtin_trap();
    // The optional fields (in any tag order, with unknown tags among them)
    // come back from what is saved, and saving that gives the same bytes.
    const TBytes again = f.SaveToBuffer();
    TSetupInfoFile g;
    if (!g.LoadFromBuffer(again.data(), static_cast<int32_t>(again.size())) || !(g.Info == f.Info) ||
        g.SaveToBuffer() != again)
      __builtin_trap();
  }
  // Read as a package of UTF-8 texts: bytes that are no UTF-8 become U+FFFD,
  // and from there the record saves and reads back unchanged.
  TSetupInfoFile u;
  if (u.LoadFromBuffer(data, static_cast<int32_t>(size), TStoredText::Utf8)) {
    const TBytes saved = u.SaveToBuffer(TStoredText::Utf8);
    TSetupInfoFile v;
    if (!v.LoadFromBuffer(saved.data(), static_cast<int32_t>(saved.size()), TStoredText::Utf8) || !(v.Info == u.Info) ||
        v.SaveToBuffer(TStoredText::Utf8) != saved)
      __builtin_trap();
  }
  return 0;
}
