// tnpinspect [--verify] FILE: lists a setup package and checks every entry
// and every volume (--verify says so, and is what the listing always does).
// Exit code 0 when all is sound, 1 when an entry or a volume fails, 2 when
// the file is not a package.
#include <cstring>
#include <iostream>

#include "package_inspector.h"

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // The listing is UTF-8.
  SetConsoleOutputCP(CP_UTF8);
#endif
  const bool verify = argc == 3 && std::strcmp(argv[1], "--verify") == 0;
  if ((argc != 2 && !verify) || std::strcmp(argv[1], "--help") == 0) {
    std::cerr << "usage: tnpinspect [--verify] FILE\n"
                 "Lists the setup package in FILE (a setup program or a stand-alone package)\n"
                 "and always checks every entry and every volume of a setup split into\n"
                 "volumes (--verify only says so). Exit code 1 when one fails.\n";
    return argc == 2 ? 0 : 2;
  }
  return InspectPackage(argv[argc - 1], std::cout);
}
