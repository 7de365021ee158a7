// VFS archives from arbitrary bytes: open with the folder tree, read every
// chain, then store one file.
#include <cstdint>

#include "file_stream.h"
#include "ui_hooks.h"
#include "vfs_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    SetMessageHandler([](const std::string&, const std::string&, MessageButtons) { return MessageAnswer::Ok; });
    return true;
  }();
  (void)quiet;
  TBytes bytes(data, data + size);
  TVFSFile vfs;
  vfs.Today = [] { return 0u; };
  vfs.OpenStream = [&bytes](const std::string&) -> std::unique_ptr<TStream> {
    return std::make_unique<TMemoryStream>(std::string(bytes.begin(), bytes.end()));
  };
  // Archives whose data area would need more memory than the fuzzer allows
  // are still opened: blocks beyond the input read as missing.
  if (!vfs.Open("fuzz.vfs", true)) return 0;
  for (const TTreeFileInfo& n : vfs.Tree->Nodes)
    if (n.Index != -1) vfs.ReadChain(*n.Entry);
  static const uint8_t content[] = "fuzz content";
  try {
    vfs.Tree->AddFile("Fuzz\\Dir\\file.txt", content, sizeof content);
  } catch (const EVFSError&) {
  } catch (const EVFSAssertion&) {
  }
  return 0;
}
