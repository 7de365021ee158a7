// THostSystem: the test stand-in of TSystem.
//
// Windows paths map to a host folder: "X:\a\b" is <root>/X/a/b and a mapped
// share "\\server\share\a" is <root>/UNC/server/share/a. Names match without
// regard to case, as on Windows, and ".." never climbs above a drive's root.
// The registry lives in memory; message boxes, shell starts, shortcuts and
// process ends are recorded and answered from scripts the test sets up; faults
// can be injected into file writes, opens for writing, moves and registry
// writes. Every member is safe to call from the runner thread and the test's
// thread at once.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "system_services.h"

struct TMessageRecord {
  std::u16string Text, Caption;
  MessageButtons Buttons;
  MessageIcon Icon;
  MessageAnswer Answer;
};

struct TShellCall {
  std::string File, Parameters;
  bool Wait = false;
};

struct TIconReplacement {
  std::string IconFile, ExeFile;
};

enum class FaultKind { FileWrite, OpenForWrite, Move, RegistryWrite };

class THostSystem : public TSystem {
 public:
  // root: an existing host folder (UTF-8). Drive C: is a fixed disk with
  // 100 GiB free; its temporary, shell and program folders are created.
  explicit THostSystem(const std::string& root);

  // ---- Set-up and inspection for tests ----
  void AddDrive(char letter, DriveType type, int64_t freeBytes = -1);  // creates <root>/X
  void MapShare(const std::string& unc);  // "\\server\share"
  // The host path (UTF-8) a Windows path maps to; empty when it maps nowhere.
  std::string HostPath(const std::string& path);
  bool SetReadOnly(const std::string& path);  // as the read-only attribute does on Windows
  void SetTempFolder(const std::string& path) { Locked([&] { temp_ = path; }); }
  void SetProgramPath(const std::string& path) { Locked([&] { program_ = path; }); }
  void SetShellFolder(ShellFolder folder, const std::string& path) { Locked([&] { shell_[folder] = path; }); }
  void SetEnvironment(std::vector<std::string> block) { Locked([&] { env_ = std::move(block); }); }
  void SetLanguageID(uint16_t id) { langId_ = id; }

  // Message boxes: queued answers first, then OnMessageBox, then the
  // unattended default (message_defaults.h).
  void QueueAnswer(MessageAnswer answer) { Locked([&] { answers_.push_back(answer); }); }
  std::function<MessageAnswer(const TMessageRecord&)> OnMessageBox;
  std::vector<TMessageRecord> Boxes();

  // Shell starts: OnShellStart when set, else ShellResult.
  TProcessResult ShellResult{true, false, false, 0};
  std::function<TProcessResult(const TShellCall&, const std::atomic<bool>* stop)> OnShellStart;
  std::vector<TShellCall> ShellCalls();
  // Documents opened for the user: OnOpenAsUser when set (its answer says
  // whether the desktop's shell took it), else none is (as when not elevated).
  std::function<bool(const std::string& file, const std::string& parameters)> OnOpenAsUser;
  bool OpenAsUser(const std::string& file, const std::string& parameters) override {
    return OnOpenAsUser && OnOpenAsUser(file, parameters);
  }

  std::vector<TShortcut> Shortcuts();
  std::vector<TIconReplacement> IconReplacements();
  bool ReplaceIconResult = true;
  std::u16string FatalText();  // the text of the last FatalExit
  // The run log's lines as the program gave them (LogLine).
  std::vector<std::string> LogLines() {
    std::lock_guard<std::mutex> guard(lock_);
    return logLines_;
  }

  // Registry inspection. Keys and names match without regard to case.
  std::optional<std::string> RegValue(RegRoot root, const std::string& key, const std::string& name);
  // Plants a value of another type (RegReadString then says NotAString).
  void RegSetNonString(RegRoot root, const std::string& key, const std::string& name);
  // A number value written by RegWriteDWord; empty when there is none.
  std::optional<uint32_t> RegDWord(RegRoot root, const std::string& key, const std::string& name);
  // Every key and value, one per line, sorted: "HKCU\Software\Game" and
  // "HKCU\Software\Game\[Path]=C:\Game".
  std::string RegDump();

  // Fault injection: the Nth call of the kind (from 1, counting from now)
  // fails; with everyLater, every call after it fails too. The failure is
  // "Access is denied." (FileFailure::AccessDenied) or, with
  // FileFailure::Other, one that waiting cannot mend.
  void FailAt(FaultKind kind, long call, bool everyLater = false, FileFailure failure = FileFailure::AccessDenied);
  void Disarm();
  long Calls(FaultKind kind);
  // Another program holds the file: the next `times` replaces (moves onto
  // it), deletions and copies onto it fail with a sharing violation
  // (FileFailure::InUse) or, with denied, with access denied as a running
  // program's file does. times -1: until Release.
  void HoldFile(const std::string& path, long times, bool denied = false);
  void Release(const std::string& path);
  // At most this many bytes may be written through files from now on; the
  // write that crosses the limit is cut short ("disk full"). -1: no limit.
  void SetWriteCapacity(int64_t bytes) { capacity_ = bytes; }
  // How many questions about drives (GetDriveType, FreeBytes, FolderExists)
  // the given thread asked.
  long DriveCallsOn(std::thread::id thread) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = driveCalls_.find(thread);
    return it == driveCalls_.end() ? 0 : it->second;
  }

  // ---- TSystem ----
  bool FileExists(const std::string& path) override;
  bool FolderExists(const std::string& path) override;
  bool CreateFolder(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;
  bool MoveFile(const std::string& from, const std::string& to, bool replace) override;
  bool CopyFile(const std::string& from, const std::string& to) override;
  std::unique_ptr<TStream> OpenFile(const std::string& path, FileMode mode) override;
  bool ListFolder(const std::string& path, std::vector<TFolderItem>& items) override;
  bool ClearReadOnly(const std::string& path) override;
  bool IsLink(const std::string& path) override;
  std::string LastErrorText() override;
  FileFailure LastFileFailure() override;

  DriveType GetDriveType(const std::string& root) override;
  int64_t FreeBytes(const std::string& root) override;
  std::vector<std::string> LogicalDriveRoots() override;

  std::string TempFolder() override;
  std::string ShellFolderPath(ShellFolder folder) override;
  std::string ProgramPath() override;
  std::vector<std::string> EnvironmentBlock() override;

  RegReadResult RegReadString(RegRoot root, const std::string& key, const std::string& name,
                              std::string& value) override;
  bool RegWriteString(RegRoot root, const std::string& key, const std::string& name,
                      const std::string& value) override;
  bool RegWriteDWord(RegRoot root, const std::string& key, const std::string& name, uint32_t value) override;
  bool RegCreateKey(RegRoot root, const std::string& key) override;
  bool RegKeyExists(RegRoot root, const std::string& key) override;
  bool RegDeleteValue(RegRoot root, const std::string& key, const std::string& name) override;
  bool RegDeleteKey(RegRoot root, const std::string& key) override;

  bool CreateShortcut(const TShortcut& link) override;
  TProcessResult ShellStart(const std::string& file, const std::string& parameters, bool wait,
                            const std::atomic<bool>* stop) override;
  bool ReplaceExeIcon(const std::string& iconFile, const std::string& exeFile) override;

  MessageAnswer MessageBox(const std::u16string& text, const std::u16string& caption,
                           MessageButtons buttons, MessageIcon icon) override;
  [[noreturn]] void ExitProcess(int exitCode) override;
  [[noreturn]] void FatalExit(const std::u16string& text, int exitCode) override;

  uint16_t SystemDefaultLangID() override { return langId_; }
  TOSVersion OSVersion() override { return osVersion_; }
  uint64_t PhysicalMemoryBytes() override { return 8ull << 30; }
  uint32_t CPUSpeedMHz() override { return 3000; }
  // Each reading of the clock moves it on by step ms (0: only Sleep does).
  void AdvanceClockOnRead(uint32_t step) { tickStep_ = step; }
  uint64_t TickCount() override { return ticks_.fetch_add(tickStep_) + tickStep_; }
  void Sleep(uint32_t milliseconds) override;  // advances the clock, yields briefly
  void LogLine(const std::string& utf8) override {
    std::lock_guard<std::mutex> guard(lock_);
    logLines_.push_back(utf8);
  }

  // Used by the streams this system hands out.
  bool CountWrite(size_t& count);

 private:
  struct TDrive {
    DriveType Type;
    int64_t Free;
  };
  struct TRegKey {
    std::string Path;  // as first written
    std::map<std::string, std::pair<std::string, std::string>> Values;  // lower name -> (name, value)
    std::map<std::string, std::string> NonStrings;                     // lower name -> name
    std::map<std::string, uint32_t> DWords;                            // lower name -> number
  };
  struct TFault {
    long At = 0, Calls = 0;
    bool EveryLater = false;
    FileFailure Failure = FileFailure::AccessDenied;
  };

  template <class F>
  void Locked(F f) {
    std::lock_guard<std::mutex> guard(lock_);
    f();
  }
  bool Fails(FaultKind kind);  // counts the call; lock held
  bool Held(const std::string& path);  // fails (and counts) a held file's call
  std::string RegId(RegRoot root, const std::string& key);
  TRegKey* FindKey(RegRoot root, const std::string& key);
  TRegKey& MakeKey(RegRoot root, const std::string& key);

  std::mutex lock_;
  std::string root_;
  std::map<char, TDrive> drives_;
  std::map<std::string, std::string> shares_;  // lower "\\server\share" -> host folder
  std::map<std::string, TRegKey> registry_;    // lower "HKCU\key" -> key
  std::string temp_, program_;
  std::vector<std::string> logLines_;
  std::map<ShellFolder, std::string> shell_;
  std::vector<std::string> env_;
  std::atomic<uint16_t> langId_{0x0409};
  TOSVersion osVersion_;
  std::atomic<uint64_t> ticks_{100000};
  std::atomic<uint32_t> tickStep_{0};
  std::deque<MessageAnswer> answers_;
  std::vector<TMessageRecord> boxes_;
  std::vector<TShellCall> shellCalls_;
  std::vector<TShortcut> shortcuts_;
  std::vector<TIconReplacement> icons_;
  std::u16string fatalText_;
  std::map<FaultKind, TFault> faults_;
  struct THold {
    long Times;
    bool Denied;
  };
  std::map<std::string, THold> held_;  // folded Windows path -> how it is held
  std::atomic<int64_t> capacity_{-1};
  std::map<std::thread::id, long> driveCalls_;
};
