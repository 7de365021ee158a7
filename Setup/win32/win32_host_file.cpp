#include <io.h>
#include <windows.h>

#include "extended_length_path.h"
#include "host_file.h"
#include "text_encoding.h"
#include "wide_string.h"

namespace {
// Host paths are UTF-8 inside the programs; the system takes UTF-16.
WideString Widen(const std::string& s) {
  const std::u16string wide = Utf8ToUtf16(s);
  return WideString(wide.begin(), wide.end());
}
}  // namespace

std::FILE* HostOpenFile(const std::string& path, const char* mode) {
  WideString wmode(mode, mode + std::char_traits<char>::length(mode));
  // A long path in its extended-length form, as the Windows layer hands it on.
  return _wfopen(Widen(ExtendedLengthPath(path)).c_str(), wmode.c_str());
}

bool HostRemoveFile(const std::string& path) { return _wremove(Widen(ExtendedLengthPath(path)).c_str()) == 0; }

bool HostSeek(std::FILE* file, int64_t position) { return _fseeki64(file, position, SEEK_SET) == 0; }

int64_t HostTell(std::FILE* file) { return _ftelli64(file); }

int64_t HostFileSize(std::FILE* file) { return _filelengthi64(_fileno(file)); }

bool HostTruncate(std::FILE* file, int64_t size) { return _chsize_s(_fileno(file), size) == 0; }
