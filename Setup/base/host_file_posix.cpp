/*
 * Implements the host file calls with POSIX stdio, fseeko, ftello, fstat and ftruncate, converting
 * "\" separators to "/" before a path reaches the system.
 */
#include "host_file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Paths in scripts and records use "\"; on this host the separator is "/".
std::string NativePath(const std::string& path) {
  std::string native(path);
  for (char& c : native)
    if (c == '\\') c = '/';
  return native;
}
}  // namespace

std::FILE* HostOpenFile(const std::string& path, const char* mode) { return std::fopen(NativePath(path).c_str(), mode); }

bool HostRemoveFile(const std::string& path) { return std::remove(NativePath(path).c_str()) == 0; }

bool HostSeek(std::FILE* file, int64_t position) { return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0; }

int64_t HostTell(std::FILE* file) { return static_cast<int64_t>(ftello(file)); }

// fstat reads the descriptor's size, so bytes still buffered in the FILE count only after a flush.
int64_t HostFileSize(std::FILE* file) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool HostTruncate(std::FILE* file, int64_t size) { return ftruncate(fileno(file), static_cast<off_t>(size)) == 0; }
