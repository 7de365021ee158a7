/*
 * Implements TStream over stdio files and over an in-memory string, plus whole-file helpers. Every
 * file open goes through OpenFile, which on Windows puts long paths in extended-length form and
 * passes UTF-16 names, and elsewhere turns "\" into "/". Three process-wide counters, shared by
 * every TFileStream, let FileFaults cut writes short: FailWriteAt arms them, each Write counts
 * itself, and Disarm stops the counting.
 */
#include "file_stream.h"

#include "extended_length_path.h"
#include "text_encoding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "wide_string.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// Zero means disarmed; any other value is the number of the Write call that comes up short.
long g_failAt = 0;
size_t g_shortBytes = 0;
long g_calls = 0;

#ifdef _WIN32
// Host paths are UTF-8 inside the programs; the system takes UTF-16.
WideString Widen(const std::string& s) {
  const std::u16string wide = Utf8ToUtf16(s);
  return WideString(wide.begin(), wide.end());
}
#endif

#ifndef _WIN32
std::string NativePath(const std::string& path) {
  // Paths in scripts and records use "\\"; on this host the separator is "/".
  std::string native(path);
  for (char& c : native)
    if (c == '\\') c = '/';
  return native;
}
#endif

std::FILE* OpenFile(const std::string& path, const char* mode) {
#ifdef _WIN32
  WideString wmode(mode, mode + std::char_traits<char>::length(mode));
  // A long path in its extended-length form, as the Windows layer hands it on.
  return _wfopen(Widen(ExtendedLengthPath(path)).c_str(), wmode.c_str());
#else
  // Paths in scripts and records use "\"; on this host the separator is "/".
  std::string native(path);
  for (char& c : native)
    if (c == '\\') c = '/';
  return std::fopen(native.c_str(), mode);
#endif
}
}  // namespace

void FileFaults::FailWriteAt(long call, size_t shortBytes) {
  g_failAt = call;
  g_shortBytes = shortBytes;
  g_calls = 0;
}
void FileFaults::Disarm() { g_failAt = 0; g_calls = 0; }
long FileFaults::WriteCalls() { return g_calls; }

std::unique_ptr<TFileStream> TFileStream::Open(const std::string& path, FileMode mode) {
  // CreateNew and Create both open with "w+b", which creates or empties the file. CreateNew first
  // probes with a read open and returns nothing if that probe succeeds.
  const char* m = mode == FileMode::ReadShared ? "rb" : mode == FileMode::ReadWrite ? "r+b" : "w+b";
  if (mode == FileMode::CreateNew) {
    if (std::FILE* existing = OpenFile(path, "rb")) {
      std::fclose(existing);
      return nullptr;
    }
  }
  std::FILE* f = OpenFile(path, m);
  if (!f) return nullptr;
  return std::unique_ptr<TFileStream>(new TFileStream(f));
}

TFileStream::~TFileStream() { std::fclose(file_); }

size_t TFileStream::Read(void* dest, size_t count) {
  if (count == 0) return 0;
  return std::fread(dest, 1, count, file_);
}

size_t TFileStream::Write(const void* src, size_t count) {
  // Example: FailWriteAt(3, 10) lets calls 1 and 2 through, writes at most 10 bytes on call 3, and
  // writes nothing afterwards. While armed, even zero-byte calls are counted.
  if (g_failAt > 0) {
    ++g_calls;
    if (g_calls > g_failAt) return 0;
    if (g_calls == g_failAt) {
      size_t n = g_shortBytes < count ? g_shortBytes : count;
      return n ? std::fwrite(src, 1, n, file_) : 0;
    }
  }
  if (count == 0) return 0;
  return std::fwrite(src, 1, count, file_);
}

bool TFileStream::Seek(int64_t position) {
  if (position < 0) return false;
#ifdef _WIN32
  return _fseeki64(file_, position, SEEK_SET) == 0;
#else
  return fseeko(file_, static_cast<off_t>(position), SEEK_SET) == 0;
#endif
}

int64_t TFileStream::Position() {
#ifdef _WIN32
  return _ftelli64(file_);
#else
  return static_cast<int64_t>(ftello(file_));
#endif
}

int64_t TFileStream::Size() {
  // Flushed first so that bytes still in the stdio buffer count in the size the system reports.
  std::fflush(file_);
#ifdef _WIN32
  return _filelengthi64(_fileno(file_));
#else
  struct stat st;
  if (fstat(fileno(file_), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
#endif
}

bool TFileStream::Truncate(int64_t size) {
  // Pending buffered data is written out before the cut, so it cannot land past the new end later.
  if (std::fflush(file_) != 0) return false;
#ifdef _WIN32
  return _chsize_s(_fileno(file_), size) == 0;
#else
  return ftruncate(fileno(file_), static_cast<off_t>(size)) == 0;
#endif
}

bool TFileStream::Flush() { return std::fflush(file_) == 0; }

size_t TMemoryStream::Read(void* dest, size_t count) {
  if (pos_ >= bytes_.size()) return 0;
  size_t n = std::min(count, bytes_.size() - pos_);
  std::memcpy(dest, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

size_t TMemoryStream::Write(const void* src, size_t count) {
  // Writing past the end first grows the string, which fills any gap left by a Seek beyond the end
  // with zero bytes.
  if (pos_ + count > bytes_.size()) bytes_.resize(pos_ + count);
  if (count) std::memcpy(&bytes_[pos_], src, count);
  pos_ += count;
  return count;
}

bool TMemoryStream::Seek(int64_t position) {
  if (position < 0) return false;
  pos_ = static_cast<size_t>(position);
  return true;
}

bool TMemoryStream::Truncate(int64_t size) {
  if (size < 0) return false;
  bytes_.resize(static_cast<size_t>(size));
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  auto f = TFileStream::Open(path, FileMode::ReadShared);
  if (!f) return false;
  int64_t size = f->Size();
  if (size < 0) return false;
  // The whole size is read in one call; if the file shrinks in the meantime, the result is false.
  out.resize(static_cast<size_t>(size));
  return f->ReadExact(out.data(), out.size());
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
  auto f = TFileStream::Open(path, FileMode::Create);
  if (!f) return false;
  // An empty file needs no write, only the create and a flush.
  return (size == 0 || f->WriteExact(data, size)) && f->Flush();
}

bool FileExists(const std::string& path) {
  // Existence is judged by opening the file for reading, so a file that cannot be opened counts as
  // absent.
  std::FILE* f = OpenFile(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

bool RemoveFile(const std::string& path) {
#ifdef _WIN32
  return _wremove(Widen(path).c_str()) == 0;
#else
  return std::remove(NativePath(path).c_str()) == 0;
#endif
}
