/*
 * Wraps a TSystem so that each changing call is passed on and its result written to the run log,
 * with the system's error text on failure. Outcome is the shared helper for plain success or
 * failure calls. Opening a file for writing returns a TLoggedStream, which logs once when it is
 * destroyed. Message boxes are logged with their answers, and when suppressed they are answered
 * without being shown. Without a log, calls pass through unlogged, but suppression and the exit
 * paths still apply.
 */
#include "logging_system.h"

#include <cstdlib>

#include "message_defaults.h"
#include "registry_roots.h"
#include "text_encoding.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string RegText(RegRoot root, const std::string& key) {
  return RegRootName(static_cast<unsigned>(root)) + "\\" + key;
}

std::string RegValueText(RegRoot root, const std::string& key, const std::string& name) {
  // An empty value name is shown as (default); other names are quoted.
  return RegText(root, key) + ", " + (name.empty() ? std::string("(default)") : Quoted(name));
}

// Writes are counted as they happen; the line is written when the file is
// closed, so each file gets one line with its final size.
class TLoggedStream : public TStream {
 public:
  TLoggedStream(std::unique_ptr<TStream> inner, TLoggingSystem& system, TSystem& base, std::string path,
                bool created)
      : inner_(std::move(inner)), system_(system), base_(base), path_(std::move(path)), created_(created) {}
  // The size is read before the inner stream is destroyed, and the line is written after, so the
  // file is already closed when it is logged.
  ~TLoggedStream() override {
    int64_t size = inner_->Size();
    inner_.reset();
    // A stream opened to change a file that was never written or truncated logs nothing.
    if (created_ || wrote_)
      system_.Log(std::string(created_ ? "File written: " : "File changed: ") + path_ + " (" +
                  std::to_string(size) + " bytes)");
  }
  size_t Read(void* dest, size_t count) override { return inner_->Read(dest, count); }
  size_t Write(const void* src, size_t count) override {
    size_t done = inner_->Write(src, count);
    // Any Write call marks the file changed, even one that wrote nothing.
    wrote_ = true;
    // Only the first short write is logged, so repeated failing writes give a single line.
    if (done < count && !failed_) {
      failed_ = true;
      system_.Log("File write failed: " + path_ + " (" + base_.LastErrorText() + ")");
    }
    return done;
  }
  bool Seek(int64_t position) override { return inner_->Seek(position); }
  int64_t Position() override { return inner_->Position(); }
  int64_t Size() override { return inner_->Size(); }
  bool Truncate(int64_t size) override {
    wrote_ = true;
    return inner_->Truncate(size);
  }
  bool Flush() override { return inner_->Flush(); }

 private:
  std::unique_ptr<TStream> inner_;
  TLoggingSystem& system_;
  TSystem& base_;
  std::string path_;
  // created_ chooses between "written" and "changed"; wrote_ and failed_ start out false.
  bool created_, wrote_ = false, failed_ = false;
};

}  // namespace

// log_ may be empty; every logging step checks it before writing.
TLoggingSystem::TLoggingSystem(TSystem& inner, std::shared_ptr<TRunLog> log, bool suppressMessageBoxes)
    : inner_(inner), log_(std::move(log)), suppress_(suppressMessageBoxes) {}

void TLoggingSystem::Log(const std::string& utf8) {
  if (log_) log_->Write(utf8);
}

void TLoggingSystem::LogSecret(const std::string& text) {
  if (log_) log_->AddSecret(text);
}

bool TLoggingSystem::Outcome(bool ok, const char* what, const char* failed, const std::string& subject) {
  // Without a log, the error text is not fetched at all.
  if (!log_) return ok;
  if (ok) {
    Log(std::string(what) + ": " + subject);
  } else {
    std::string reason = inner_.LastErrorText();
    Log(std::string(failed) + ": " + subject + (reason.empty() ? "" : " (" + reason + ")"));
  }
  return ok;
}

bool TLoggingSystem::CreateFolder(const std::string& path) {
  return Outcome(inner_.CreateFolder(path), "Folder created", "Folder not created", path);
}

bool TLoggingSystem::CreatePrivateFolder(const std::string& path) {
  return Outcome(inner_.CreatePrivateFolder(path), "Private folder created", "Private folder not created", path);
}

bool TLoggingSystem::StartVerifiedProgram(const std::string& file, const std::string& parameters,
                                          const uint8_t* content, size_t size) {
  // The start is logged before it happens, so the line exists even when starting fails.
  Log("Run: " + Quoted(file) + (parameters.empty() ? "" : " " + parameters) + " (held, " + std::to_string(size) +
      " bytes checked)");
  const bool started = inner_.StartVerifiedProgram(file, parameters, content, size);
  if (!started) {
    const std::string reason = inner_.LastErrorText();
    Log("Run failed: " + Quoted(file) + (reason.empty() ? "" : " (" + reason + ")"));
  }
  return started;
}

bool TLoggingSystem::OpenAsUser(const std::string& file, const std::string& parameters) {
  const bool opened = inner_.OpenAsUser(file, parameters);
  // Only a successful open is logged; a failed one passes back silently.
  if (opened) Log("Run as the user: " + Quoted(file) + (parameters.empty() ? "" : " " + parameters));
  return opened;
}

bool TLoggingSystem::RemoveFolder(const std::string& path) {
  return Outcome(inner_.RemoveFolder(path), "Folder removed", "Folder not removed", path);
}

bool TLoggingSystem::DeleteFile(const std::string& path) {
  return Outcome(inner_.DeleteFile(path), "File deleted", "File not deleted", path);
}

RemoveOutcome TLoggingSystem::RemoveContained(const std::string& path, const std::string& within, bool folder) {
  const RemoveOutcome outcome = inner_.RemoveContained(path, within, folder);
  // Refused gets its own line about links and junctions, and Missing is silent. Every other
  // outcome goes through Outcome as removed or not removed.
  if (outcome == RemoveOutcome::Refused) {
    Log(std::string(folder ? "Folder not removed" : "File not deleted") + ": " + path +
        " (a link or junction, or reached through one: it may lie outside " + within + ")");
  } else if (outcome != RemoveOutcome::Missing) {
    Outcome(outcome == RemoveOutcome::Removed, folder ? "Folder removed" : "File deleted",
            folder ? "Folder not removed" : "File not deleted", path);
  }
  return outcome;
}

bool TLoggingSystem::MoveFile(const std::string& from, const std::string& to, bool replace) {
  return Outcome(inner_.MoveFile(from, to, replace), replace ? "File moved (replacing)" : "File moved",
                 "File not moved", from + " -> " + to);
}

bool TLoggingSystem::CopyFile(const std::string& from, const std::string& to) {
  return Outcome(inner_.CopyFile(from, to), "File copied", "File not copied", from + " -> " + to);
}

std::unique_ptr<TStream> TLoggingSystem::OpenFile(const std::string& path, FileMode mode) {
  auto stream = inner_.OpenFile(path, mode);
  // Reads, and every open when there is no log, return the stream unwrapped.
  if (mode == FileMode::ReadShared || !log_) return stream;
  if (!stream) {
    // A name that exists is an answer to CreateNew, not a failure.
    if (mode != FileMode::CreateNew) Outcome(false, "", "File not opened for writing", path);
    return stream;
  }
  // Create and CreateNew log "File written"; the other write modes log "File changed".
  const bool created = mode == FileMode::Create || mode == FileMode::CreateNew;
  return std::make_unique<TLoggedStream>(std::move(stream), *this, inner_, path, created);
}

bool TLoggingSystem::ClearReadOnly(const std::string& path) {
  return Outcome(inner_.ClearReadOnly(path), "Read-only attribute cleared", "Read-only attribute not cleared",
                 path);
}

bool TLoggingSystem::RegWriteString(RegRoot root, const std::string& key, const std::string& name,
                                    const std::string& value) {
  return Outcome(inner_.RegWriteString(root, key, name, value), "Registry value written",
                 "Registry value not written", RegValueText(root, key, name) + " = " + Quoted(value));
}

bool TLoggingSystem::RegWriteDWord(RegRoot root, const std::string& key, const std::string& name, uint32_t value) {
  return Outcome(inner_.RegWriteDWord(root, key, name, value), "Registry value written", "Registry value not written",
                 RegValueText(root, key, name) + " = " + std::to_string(value));
}

bool TLoggingSystem::RegCreateKey(RegRoot root, const std::string& key) {
  return Outcome(inner_.RegCreateKey(root, key), "Registry key created", "Registry key not created",
                 RegText(root, key));
}

bool TLoggingSystem::RegDeleteValue(RegRoot root, const std::string& key, const std::string& name) {
  return Outcome(inner_.RegDeleteValue(root, key, name), "Registry value deleted", "Registry value not deleted",
                 RegValueText(root, key, name));
}

bool TLoggingSystem::RegDeleteKey(RegRoot root, const std::string& key) {
  return Outcome(inner_.RegDeleteKey(root, key), "Registry key deleted", "Registry key not deleted",
                 RegText(root, key));
}

bool TLoggingSystem::CreateShortcut(const TShortcut& link) {
  std::string subject = link.LinkPath + " -> " + Quoted(link.Target);
  if (!link.Arguments.empty()) subject += " " + link.Arguments;
  subject += ", in " + Quoted(link.WorkingFolder);
  // The icon is shown as its quoted file, a comma and the index.
  if (!link.IconFile.empty()) subject += ", icon " + Quoted(link.IconFile) + "," + std::to_string(link.IconIndex);
  return Outcome(inner_.CreateShortcut(link), "Shortcut created", "Shortcut not created", subject);
}

TProcessResult TLoggingSystem::ShellStart(const std::string& file, const std::string& parameters, bool wait,
                                          const std::atomic<bool>* stop) {
  // The start line notes waiting. The result lines then tell apart a failed start, a stop through
  // the stop flag, an exit code, or no process at all.
  Log("Run: " + Quoted(file) + (parameters.empty() ? "" : " " + parameters) + (wait ? " (waiting)" : ""));
  TProcessResult result = inner_.ShellStart(file, parameters, wait, stop);
  if (!result.Started) {
    std::string reason = inner_.LastErrorText();
    Log("Run failed: " + Quoted(file) + (reason.empty() ? "" : " (" + reason + ")"));
  } else if (result.StoppedEarly) {
    Log("Run: stopped waiting for " + Quoted(file) + " (the installation was stopped)");
  } else if (result.Waited) {
    Log("Run finished: " + Quoted(file) + ", exit code " + std::to_string(result.ExitCode));
  } else if (wait) {
    Log("Run started: " + Quoted(file) + " (no process to wait for)");
  }
  return result;
}

bool TLoggingSystem::ReplaceExeIcon(const std::string& iconFile, const std::string& exeFile) {
  return Outcome(inner_.ReplaceExeIcon(iconFile, exeFile), "Icon replaced", "Icon not replaced",
                 exeFile + " from " + iconFile);
}

MessageAnswer TLoggingSystem::MessageBox(const std::u16string& text, const std::u16string& caption,
                                         MessageButtons buttons, MessageIcon icon) {
  // Both texts are converted to UTF-8 for the log.
  Log("Message box: title \"" + Utf16ToUtf8(caption) + "\", buttons " + ButtonsName(buttons) + ", icon " +
      IconName(icon) + ", text \"" + Utf16ToUtf8(text) + "\"");
  if (suppress_) {
    // The answer comes from SuppressedAnswer for the button set, and the inner box is never
    // called.
    MessageAnswer answer = SuppressedAnswer(buttons);
    Log(std::string("Message box answer: ") + AnswerName(answer) + " (not shown: -suppressmsgboxes)");
    return answer;
  }
  MessageAnswer answer = inner_.MessageBox(text, caption, buttons, icon);
  Log(std::string("Message box answer: ") + AnswerName(answer));
  return answer;
}

void TLoggingSystem::ExitProcess(int exitCode) {
  Log("Exit code: " + std::to_string(exitCode));
  inner_.ExitProcess(exitCode);
  std::abort();  // the inner system never returns
}

void TLoggingSystem::FatalExit(const std::u16string& text, int exitCode) {
  Log("Fatal exit: \"" + Utf16ToUtf8(text) + "\"");
  Log("Exit code: " + std::to_string(exitCode));
  // With boxes suppressed, the inner ExitProcess ends the process first, so the inner FatalExit
  // with the text is reached only when boxes may be shown.
  if (suppress_) inner_.ExitProcess(exitCode);
  inner_.FatalExit(text, exitCode);
  std::abort();  // the inner system never returns
}
