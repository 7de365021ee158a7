// tnpinspect FILE: lists a setup package. Exit code 0 when every entry
// verifies, 1 when one fails, 2 when the file is not a package.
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
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::cerr << "usage: tnpinspect FILE\n"
                 "Lists the setup package in FILE (a setup program or a stand-alone package).\n";
    return argc == 2 ? 0 : 2;
  }
  return InspectPackage(argv[1], std::cout);
}
