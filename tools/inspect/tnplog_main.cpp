// tnplog FILE: prints an install log in the clear, one entry per line, in the
// log's order: "file PATH", "registry TEXT", "folder PATH" (ANSI text shown
// as UTF-8). Exit code 0 for a complete log, 1 for a damaged one, 2 when the
// file cannot be read.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "install_log.h"
#include "text_encoding.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) == "--help") {
    std::cerr << "usage: tnplog FILE\nPrints the install log in FILE (prefix + install.log) in the clear.\n";
    return argc == 2 ? 0 : 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::cerr << "tnplog: cannot read " << argv[1] << "\n";
    return 2;
  }
  const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  TUninstallList log;
  const bool complete = log.Decode(content);
  for (const std::string& path : log.Files) std::cout << "file " << path << "\n";
  for (const std::string& value : log.RegistryValues) std::cout << "registry " << value << "\n";
  for (const std::string& path : log.Folders) std::cout << "folder " << path << "\n";
  if (!complete) std::cerr << "tnplog: the log is damaged; the entries above were complete\n";
  return complete ? 0 : 1;
}
