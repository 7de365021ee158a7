// tnpwrite [--utf8] OUT HOST "name|group|path"...: writes a package with the
// C++ writer onto a copy of HOST, for the independent cross-check. Names are
// UTF-8; --utf8 writes a package that holds its texts as UTF-8.
#include <cstdio>
#include <string>

#include "package_file.h"

int main(int argc, char** argv) {
  const bool utf8 = argc > 1 && std::string(argv[1]) == "--utf8";
  if (utf8) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: tnpwrite OUT HOST name|group|path...\n");
    return 2;
  }
  std::string host;
  if (!ReadWholeFile(argv[2], host) || !WriteWholeFile(argv[1], host.data(), host.size())) return 1;
  TPak pak(argv[1], true, false);
  if (utf8) pak.TextForm = TStoredText::Utf8;
  for (int a = 3; a < argc; ++a) {
    std::string arg = argv[a];
    size_t p1 = arg.find('|'), p2 = arg.find('|', p1 + 1);
    if (p1 == std::string::npos || p2 == std::string::npos) return 2;
    std::string name = arg.substr(0, p1), path = arg.substr(p2 + 1);
    int group = std::stoi(arg.substr(p1 + 1, p2 - p1 - 1));
    std::string content;
    if (!ReadWholeFile(path, content)) return 1;
    int i = pak.AddEntry(name, path, static_cast<uint16_t>(group));
    if (!pak.WriteEntryFromSource(i)) return 1;
  }
  return pak.WriteDirectory() ? 0 : 1;
}
