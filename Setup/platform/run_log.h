// The run log that "-log FILE" asks for: a plain-text account of one run for
// deployment tools and support staff.
//
// One UTF-8 line per event, ended with CR LF and flushed at once, so the log
// is complete up to the last event even when the process ends without any
// clean-up. A line never spans lines: line breaks inside a logged text appear
// as the two characters "\n". Texts registered as secrets never appear; each
// occurrence is written as "***". Safe to use from several threads.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "file_stream.h"
#include "threading.h"

class TRunLog {
 public:
  // The text that starts each line (the time); none when empty.
  using TClock = std::function<std::string()>;

  explicit TRunLog(std::unique_ptr<TStream> file, TClock clock = LocalTime);
  // "2026-12-15 16:30:00.123", the local time now.
  static std::string LocalTime();

  void Write(const std::string& utf8);
  void AddSecret(const std::string& utf8);
  // A write to the log file failed (the disk filled up); later lines are lost.
  bool WriteFailed();

 private:
  std::string Mask(std::string line) const;

  TMutex lock_;
  std::unique_ptr<TStream> file_;
  TClock clock_;
  std::vector<std::string> secrets_;  // longest first
  bool failed_ = false;
};
