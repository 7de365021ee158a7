/*
 * Writes timestamped, masked entries of one line each to a stream under a lock, and drops every
 * later line once a write or flush fails. Secrets are kept longest first, so Mask hides the
 * longest match before a shorter secret inside it can split it.
 */
#include "run_log.h"

#include <sys/time.h>

#include <algorithm>
#include <ctime>

TRunLog::TRunLog(std::unique_ptr<TStream> file, TClock clock) : file_(std::move(file)), clock_(std::move(clock)) {}

std::string TRunLog::LocalTime() {
  timeval now{};
  gettimeofday(&now, nullptr);
  std::time_t seconds = now.tv_sec;
  const long millis = static_cast<long>(now.tv_usec / 1000);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  // YYYY-MM-DD hh:mm:ss.mmm, without the formatted-output functions.
  const int fields[] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min,         local.tm_sec,     static_cast<int>(millis)};
  // separators[i] goes before field i, so index 0 is never used.
  const char* const separators = " -- ::.";  // before each field but the first
  std::string text;
  for (size_t i = 0; i < 7; ++i) {
    if (i > 0) text += separators[i];
    const std::string digits = std::to_string(fields[i]);
    // The year takes 4 digits, milliseconds 3 and the rest 2, padded with leading zeros: month 3
    // gives "03" and 7 ms gives "007".
    const size_t width = i == 0 ? 4 : i == 6 ? 3 : 2;
    if (digits.size() < width) text.append(width - digits.size(), '0');
    text += digits;
  }
  return text;
}

std::string TRunLog::Mask(std::string line) const {
  for (const std::string& secret : secrets_) {
    // The search resumes just past the three-character "***", so a replacement is never matched
    // again; empty secrets never reach this, because AddSecret refuses them.
    for (size_t at = line.find(secret); at != std::string::npos; at = line.find(secret, at + 3))
      line.replace(at, secret.size(), "***");
  }
  return line;
}

void TRunLog::Write(const std::string& utf8) {
  std::string line;
  for (size_t i = 0; i < utf8.size(); ++i) {
    // A CR LF pair counts as one break: "a\r\nb" becomes "a\nb" with a literal backslash and n.
    if (utf8[i] == '\r' || utf8[i] == '\n') {
      if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
      line += "\\n";
    } else {
      line += utf8[i];
    }
  }
  TLock guard(lock_);
  std::string stamp = clock_ ? clock_() : std::string();
  line = (stamp.empty() ? "" : stamp + "  ") + Mask(line) + "\r\n";
  if (!file_ || failed_) return;
  if (!file_->WriteExact(line.data(), line.size()) || !file_->Flush()) failed_ = true;
}

void TRunLog::AddSecret(const std::string& utf8) {
  if (utf8.empty()) return;
  TLock guard(lock_);
  if (std::find(secrets_.begin(), secrets_.end(), utf8) != secrets_.end()) return;
  secrets_.push_back(utf8);
  std::stable_sort(secrets_.begin(), secrets_.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

bool TRunLog::WriteFailed() {
  TLock guard(lock_);
  return failed_;
}
