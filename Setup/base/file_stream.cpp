#include "file_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host_file.h"

namespace {
long g_failAt = 0;
size_t g_shortBytes = 0;
long g_calls = 0;

std::FILE* OpenFile(const std::string& path, const char* mode) { return HostOpenFile(path, mode); }
}  // namespace

void FileFaults::FailWriteAt(long call, size_t shortBytes) {
  g_failAt = call;
  g_shortBytes = shortBytes;
  g_calls = 0;
}
void FileFaults::Disarm() { g_failAt = 0; g_calls = 0; }
long FileFaults::WriteCalls() { return g_calls; }

std::unique_ptr<TFileStream> TFileStream::Open(const std::string& path, FileMode mode) {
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
  return HostSeek(file_, position);
}

int64_t TFileStream::Position() {
  return HostTell(file_);
}

int64_t TFileStream::Size() {
  std::fflush(file_);
  return HostFileSize(file_);
}

bool TFileStream::Truncate(int64_t size) {
  if (std::fflush(file_) != 0) return false;
  return HostTruncate(file_, size);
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
  out.resize(static_cast<size_t>(size));
  return f->ReadExact(out.data(), out.size());
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
  auto f = TFileStream::Open(path, FileMode::Create);
  if (!f) return false;
  return (size == 0 || f->WriteExact(data, size)) && f->Flush();
}

bool FileExists(const std::string& path) {
  std::FILE* f = OpenFile(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

bool RemoveFile(const std::string& path) {
  return HostRemoveFile(path);
}
