// Small platform services the archive engines need beyond TStream: the
// read-only attribute, today's DOS date and MD5 through the platform's
// cryptographic service (CryptoAPI on Windows in win32_archive_io.cpp,
// nettle elsewhere in archive_io_posix.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Paths are UTF-8 with "\" or "/" between folders, as TFileStream takes them.
bool IsFileReadOnly(const std::string& path);
// Clears the read-only attribute and keeps the others; true when the file is
// writable afterwards.
bool ClearReadOnly(const std::string& path);
bool SetReadOnly(const std::string& path);
// Resets every attribute to normal (Windows); elsewhere the same as
// ClearReadOnly. True when the file is writable afterwards.
bool MakeAttributesNormal(const std::string& path);

// The DOS date-time of the current local day at midnight: date in the high
// 16 bits, time (always 0) in the low 16 bits.
uint32_t TodayDosDate();
uint32_t DosDate(int year, int month, int day);

// Incremental MD5. Ok() turns false when the cryptographic service could not
// be obtained or failed on a piece; the caller decides what that means.
class TMD5 {
 public:
  TMD5();
  ~TMD5();
  TMD5(const TMD5&) = delete;
  TMD5& operator=(const TMD5&) = delete;
  bool Ok() const;
  bool Update(const void* data, size_t size);
  // The 16-byte digest; false when the service failed at any point.
  bool Final(uint8_t digest[16]);

 private:
  struct State;
  std::unique_ptr<State> state_;
};
