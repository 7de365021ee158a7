// Byte streams over files, with a seam that lets tests make writes fail.
//
// Every binary format of the system reads and writes through TStream, so a
// test can swap in a failing stream (or arm FileFaults) and check that no data
// is lost when the disk fills up or a write is cut short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to count bytes; returns how many came.
  virtual size_t Read(void* dest, size_t count) = 0;
  // Writes up to count bytes; returns how many were written.
  virtual size_t Write(const void* src, size_t count) = 0;
  virtual bool Seek(int64_t position) = 0;
  virtual int64_t Position() = 0;
  // Current length, or -1 when it cannot be found.
  virtual int64_t Size() = 0;
  // Cuts or extends the stream to exactly size bytes.
  virtual bool Truncate(int64_t size) = 0;
  virtual bool Flush() = 0;

  bool ReadExact(void* dest, size_t count) { return Read(dest, count) == count; }
  bool WriteExact(const void* src, size_t count) { return Write(src, count) == count; }
  bool SeekEnd() {
    int64_t size = Size();
    return size >= 0 && Seek(size);
  }
};

enum class FileMode {
  ReadShared,  // existing file, read only, others may read and write
  ReadWrite,   // existing file, read and write
  Create,      // new or truncated file, read and write
  CreateNew,   // new file, read and write; fails when the name exists
};

// A stream over a named file (UTF-8 path; converted to UTF-16 on Windows).
class TFileStream : public TStream {
 public:
  ~TFileStream() override;
  // Nothing when the file cannot be opened or created.
  static std::unique_ptr<TFileStream> Open(const std::string& path, FileMode mode);

  size_t Read(void* dest, size_t count) override;
  size_t Write(const void* src, size_t count) override;
  bool Seek(int64_t position) override;
  int64_t Position() override;
  int64_t Size() override;
  bool Truncate(int64_t size) override;
  bool Flush() override;

 private:
  explicit TFileStream(std::FILE* file) : file_(file) {}
  std::FILE* file_;
};

// A stream over a byte vector in memory (tests, in-memory packages).
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}
  size_t Read(void* dest, size_t count) override;
  size_t Write(const void* src, size_t count) override;
  bool Seek(int64_t position) override;
  int64_t Position() override { return static_cast<int64_t>(pos_); }
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  bool Truncate(int64_t size) override;
  bool Flush() override { return true; }
  std::string& Bytes() { return bytes_; }

 private:
  std::string bytes_;
  size_t pos_ = 0;
};

// Fault injection for tests: when armed, the Nth Write call on any
// TFileStream (counting from 1) writes only ShortBytes bytes, and every later
// call writes nothing, like a disk that has filled up. Not thread safe; tests
// only.
struct FileFaults {
  static void FailWriteAt(long call, size_t shortBytes = 0);
  static void Disarm();
  static long WriteCalls();  // calls seen since the last arming
};

// Whole-file helpers for tools and tests.
bool ReadWholeFile(const std::string& path, std::string& out);
bool WriteWholeFile(const std::string& path, const void* data, size_t size);
bool FileExists(const std::string& path);
bool RemoveFile(const std::string& path);
