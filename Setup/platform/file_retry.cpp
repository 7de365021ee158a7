/*
 * Retries replacing and deleting a file while another program holds it, pausing longer between
 * tries, and builds the Retry/Cancel question for when retrying gives up. RetryWhileHeld is the
 * loop, and the two Retrying helpers bind MoveFile or DeleteFile, plus ClearReadOnly, to it.
 */
#include "file_retry.h"

#include <algorithm>

#include "text_encoding.h"

bool MayPassWithTime(FileFailure failure) {
  return failure == FileFailure::InUse || failure == FileFailure::AccessDenied;
}

bool RetryWhileHeld(TSystem& system, const std::function<bool()>& attempt, const std::function<void()>& onDenied,
                    const TWaitFunction& wait) {
  if (attempt()) return true;
  // A read-only file needs no waiting: cleared, it goes at once.
  if (system.LastFileFailure() == FileFailure::AccessDenied && onDenied) {
    onDenied();
    if (attempt()) return true;
  }
  // The clock starts after the immediate tries, so the 5000 ms are counted from this point.
  const uint64_t start = system.TickCount();
  uint32_t pause = kHeldFileFirstPauseMs;
  for (;;) {
    const FileFailure failure = system.LastFileFailure();
    // The failure is read again each round, so one that becomes lasting ends the loop at once.
    if (!MayPassWithTime(failure)) return false;
    const uint64_t waited = system.TickCount() - start;
    if (waited >= kHeldFileRetryMs) return false;
    // The pause is cut to the time that is left. Pauses run 50, 100, 200, 400, then 500 ms each.
    const auto now = static_cast<uint32_t>(std::min<uint64_t>(pause, kHeldFileRetryMs - waited));
    if (wait)
      wait(now);
    else
      system.Sleep(now);
    pause = std::min(pause * 2, kHeldFileLastPauseMs);
    // After each access-denied wait, the read-only attribute is cleared again before the next try.
    if (failure == FileFailure::AccessDenied && onDenied) onDenied();
    if (attempt()) return true;
  }
}

bool ReplaceFileRetrying(TSystem& system, const std::string& from, const std::string& to, const TWaitFunction& wait) {
  return RetryWhileHeld(
      system, [&] { return system.MoveFile(from, to, true); }, [&] { system.ClearReadOnly(to); }, wait);
}

bool DeleteFileRetrying(TSystem& system, const std::string& path, const TWaitFunction& wait) {
  return RetryWhileHeld(
      system, [&] { return system.DeleteFile(path); }, [&] { system.ClearReadOnly(path); }, wait);
}

bool AskAboutHeldFile(TSystem& system, const std::string& doing, const std::string& path, const std::string& reason) {
  std::u16string text = u"Unable to " + Utf8ToUtf16(doing) + u" the file \"" + Utf8ToUtf16(path) + u"\"";
  if (!reason.empty()) text += u": " + Utf8ToUtf16(reason);
  text += u"\nThe file may be in use: close the game and retry.";
  // Only Retry returns true; Cancel or any other answer returns false.
  return system.MessageBox(text, u"Setup Error", MessageButtons::RetryCancel, MessageIcon::Warning) ==
         MessageAnswer::Retry;
}
