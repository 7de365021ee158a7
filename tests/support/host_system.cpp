/*
 * Simulates a Windows machine for the setup tests on top of a host folder: drive letters and
 * mapped shares become subfolders of root_, each name is matched case-insensitively against the
 * spelling already on disk, and the registry, message boxes, shell starts, shortcuts and process
 * exits are kept in memory for tests to inspect. A failing call stores a Windows-style error text
 * and a FileFailure kind in thread-local state, read back through LastErrorText and
 * LastFileFailure. Tests steer failures with FailAt per FaultKind, with HoldFile per path and with
 * capacity_ for writes, which every stream from OpenFile and every CopyFile is charged against.
 * The shared maps and lists are guarded by lock_, and handlers are always called outside it.
 */
#include "host_system.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "message_defaults.h"
#include "text_encoding.h"

namespace fs = std::filesystem;

namespace {
// Thread-local, like the Windows last error, so the runner thread and the window thread each read
// back only their own last failure.
thread_local std::string g_lastError;

// Fail classifies by comparing pointers, not text, so a denied or in-use failure is recognised
// only when these constants themselves are passed.
const char* const kNotFound = "The system cannot find the file specified.";
const char* const kPathNotFound = "The system cannot find the path specified.";
const char* const kDenied = "Access is denied.";
const char* const kExists = "Cannot create a file when that file already exists.";
const char* const kDiskFull = "There is not enough space on the disk.";
const char* const kNotEmpty = "The directory is not empty.";

const char* const kNotSupported = "The request is not supported.";
const char* const kInUse = "The process cannot access the file because it is being used by another process.";
thread_local FileFailure g_lastFailure = FileFailure::Other;

// Returns false so callers can write "return Fail(...)", "ok || Fail(...)" or, for pointers and
// enums, "return Fail(...), value".
bool Fail(const char* reason) {
  g_lastError = reason;
  g_lastFailure = reason == kDenied  ? FileFailure::AccessDenied
                  : reason == kInUse ? FileFailure::InUse
                                     : FileFailure::Other;
  return false;
}

// Case folding of names (UTF-8), enough for names to match as they do on
// Windows for the letters tests use.
std::string Fold(const std::string& s) { return TextLowerCase(s); }

// Builds host paths from UTF-8 so non-ASCII names keep their characters whatever the host's native
// path encoding.
fs::path P(const std::string& utf8) { return fs::u8path(utf8); }

// A trailing separator is appended so the last name is flushed too; both slash kinds split, empty
// and "." parts vanish and ".." drops the previous part. Example: "\\a\\.\\b\\..\\c" gives {"a",
// "c"}, and "..\\..\\x" gives {"x"}.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path + "\\") {
    if (c != '\\' && c != '/') {
      part += c;
      continue;
    }
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();  // ".." stops at the root, as on Windows
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  }
  return parts;
}

// Strips backslashes at both ends: "\\SOFTWARE\\Tarn\\" gives "SOFTWARE\\Tarn"; an empty key or
// one of only backslashes gives "", which callers read as the root itself.
std::string TrimKey(const std::string& key) {
  size_t b = key.find_first_not_of('\\');
  if (b == std::string::npos) return std::string();
  size_t e = key.find_last_not_of('\\');
  return key.substr(b, e - b + 1);
}

// These short names start every registry id and key path; "?" covers values outside the enum.
const char* RootName(RegRoot root) {
  switch (root) {
    case RegRoot::LocalMachine: return "HKLM";
    case RegRoot::CurrentUser: return "HKCU";
    case RegRoot::ClassesRoot: return "HKCR";
    case RegRoot::Users: return "HKU";
    case RegRoot::CurrentConfig: return "HKCC";
  }
  return "?";
}

// Uses symlink_status, so a link itself never counts as read-only; only the owner write bit is
// looked at, and an error counts as writable.
bool IsReadOnly(const fs::path& p) {
  std::error_code ec;
  auto st = fs::symlink_status(p, ec);
  return !ec && !fs::is_symlink(st) && (st.permissions() & fs::perms::owner_write) == fs::perms::none;
}

// A stream that lets the system count and cut its writes.
class THostStream : public TStream {
 public:
  // The stream owns the opened file but only refers to the system, which must outlive it.
  THostStream(std::unique_ptr<TFileStream> file, THostSystem& system) : file_(std::move(file)), system_(system) {}
  size_t Read(void* dest, size_t count) override { return file_->Read(dest, count); }
  // CountWrite may cut count to what is left of the capacity, or to 0 when FileWrite is armed; the
  // cut count is still written, so a full disk leaves a partial write and the caller sees a result
  // short of what it asked for.
  size_t Write(const void* src, size_t count) override {
    if (system_.CountWrite(count)) return file_->Write(src, count);
    return count ? file_->Write(src, count) : 0;
  }
  bool Seek(int64_t position) override { return file_->Seek(position); }
  int64_t Position() override { return file_->Position(); }
  int64_t Size() override { return file_->Size(); }
  bool Truncate(int64_t size) override { return file_->Truncate(size); }
  bool Flush() override { return file_->Flush(); }

 private:
  std::unique_ptr<TFileStream> file_;
  THostSystem& system_;
};
}  // namespace

// The default machine: drive C fixed with 100 GiB free (100 << 30), temp, program path, shell
// folders, environment and a Windows 10 build 19045 version. The host folders are made up front so
// tests can write into them at once; temp_'s trailing backslash is harmless because SplitPath
// drops empty parts.
THostSystem::THostSystem(const std::string& root) : root_(root) {
  AddDrive('C', DriveType::Fixed, 100ll << 30);
  temp_ = "C:\\Temp\\";
  program_ = "C:\\Setup\\setup.exe";
  shell_[ShellFolder::Desktop] = "C:\\Users\\Player\\Desktop";
  shell_[ShellFolder::StartMenuPrograms] = "C:\\Users\\Player\\Start Menu\\Programs";
  shell_[ShellFolder::CommonStartMenuPrograms] = "C:\\ProgramData\\Start Menu\\Programs";
  shell_[ShellFolder::CommonDesktop] = "C:\\Users\\Public\\Desktop";
  shell_[ShellFolder::AppData] = "C:\\Users\\Player\\AppData\\Roaming";
  shell_[ShellFolder::ProgramFiles] = "C:\\Program Files";
  env_ = {"PATH=C:\\Windows", "TEMP=C:\\Temp", "USERNAME=Player"};
  osVersion_.Major = 10;
  osVersion_.Build = 19045;
  osVersion_.HasExtendedInfo = true;
  osVersion_.ProductType = 1;
  std::vector<std::string> folders = {temp_, "C:\\Setup", "C:\\Windows"};
  for (auto& [id, path] : shell_) folders.push_back(path);
  for (auto& folder : folders) fs::create_directories(P(HostPath(folder)));
}

// The letter is upper-cased so 'c' and 'C' name one drive; adding a letter again replaces its type
// and free space.
void THostSystem::AddDrive(char letter, DriveType type, int64_t freeBytes) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  Locked([&] { drives_[letter] = TDrive{type, freeBytes}; });
  fs::create_directories(P(root_ + "/" + letter));
}

// Only a "\\\\host\\share" root with exactly two names is mapped, anything else is ignored; the
// key is folded so later lookups match in any case.
void THostSystem::MapShare(const std::string& unc) {
  auto parts = SplitPath(unc);
  if (parts.size() != 2) return;
  std::string host = root_ + "/UNC/" + parts[0] + "/" + parts[1];
  fs::create_directories(P(host));
  Locked([&] { shares_[Fold("\\\\" + parts[0] + "\\" + parts[1])] = host; });
}

// Returns "" for an unmapped share, an unknown drive or a relative path, and callers treat "" as
// not found. "C:foo" counts as relative because a separator must follow the colon, and a device
// path such as "\\\\?\\C:\\x" is looked up as the share "\\\\?\\c:", so it resolves only if a test
// maps that.
std::string THostSystem::HostPath(const std::string& path) {
  std::string base;
  std::vector<std::string> parts;
  if (path.size() > 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) {
    parts = SplitPath(path);
    if (parts.size() < 2) return std::string();
    std::lock_guard<std::mutex> guard(lock_);
    auto it = shares_.find(Fold("\\\\" + parts[0] + "\\" + parts[1]));
    if (it == shares_.end()) return std::string();
    base = it->second;
    parts.erase(parts.begin(), parts.begin() + 2);
  } else if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])) &&
             (path.size() == 2 || path[2] == '\\' || path[2] == '/')) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    std::lock_guard<std::mutex> guard(lock_);
    if (!drives_.count(letter)) return std::string();
    base = root_ + "/" + letter;
    parts = SplitPath(path.substr(2));
  } else {
    return std::string();  // relative paths mean nothing to the system
  }
  // Each name takes the spelling already on disk, whatever its case.
  fs::path current = P(base);
  // Where a name does not exist as spelled (a dangling link counts as existing), the folder is
  // scanned for an entry equal after folding and its spelling is used; unmatched names keep the
  // caller's spelling, so new files are made as written. ".." was already resolved by SplitPath,
  // so the result never climbs above the drive or share folder.
  for (const std::string& part : parts) {
    fs::path next = current / P(part);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(next, ec)) && fs::is_directory(current, ec)) {
      std::string folded = Fold(part);
      for (auto& entry : fs::directory_iterator(current, ec)) {
        if (Fold(ValidUtf8(entry.path().filename().u8string())) == folded) {
          next = entry.path();
          break;
        }
      }
    }
    current = next;
  }
  // Generic form, with forward slashes, on every host.
  return current.generic_u8string();
}

// Removes every write bit, while IsReadOnly checks only the owner's and ClearReadOnly gives back
// only the owner's; an unknown path fails because permissions on an empty path report an error.
bool THostSystem::SetReadOnly(const std::string& path) {
  std::error_code ec;
  fs::permissions(P(HostPath(path)), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove, ec);
  return !ec;
}

// These getters return copies taken under lock_, so a test can read them while the runner thread
// is still adding.
std::vector<TMessageRecord> THostSystem::Boxes() {
  std::lock_guard<std::mutex> guard(lock_);
  return boxes_;
}
std::vector<TShellCall> THostSystem::ShellCalls() {
  std::lock_guard<std::mutex> guard(lock_);
  return shellCalls_;
}
std::vector<TShortcut> THostSystem::Shortcuts() {
  std::lock_guard<std::mutex> guard(lock_);
  return shortcuts_;
}
std::vector<TIconReplacement> THostSystem::IconReplacements() {
  std::lock_guard<std::mutex> guard(lock_);
  return icons_;
}
std::u16string THostSystem::FatalText() {
  std::lock_guard<std::mutex> guard(lock_);
  return fatalText_;
}

// ---- Faults ----

void THostSystem::FailAt(FaultKind kind, long call, bool everyLater, FileFailure failure) {
  // Arming resets this kind's call count; call is 1-based, so FailAt(FileWrite, 1, true) fails the
  // first write and every later one.
  Locked([&] { faults_[kind] = TFault{call, 0, everyLater, failure}; });
}

// Clears every armed kind together with its count, and sets capacity_ to -1, which CountWrite
// reads as unlimited.
void THostSystem::Disarm() {
  Locked([&] { faults_.clear(); });
  capacity_ = -1;
}

// Fails counts the checks of every kind, armed or not, so this is the number of checks since that
// kind was last armed or Disarm ran.
long THostSystem::Calls(FaultKind kind) {
  std::lock_guard<std::mutex> guard(lock_);
  return faults_[kind].Calls;
}

// Callers must hold lock_. Example with At = 2 and EveryLater false: call 1 passes, call 2 fails,
// call 3 passes; At = 0 never fails.
bool THostSystem::Fails(FaultKind kind) {
  TFault& f = faults_[kind];
  ++f.Calls;
  return f.At > 0 && (f.Calls == f.At || (f.EveryLater && f.Calls > f.At));
}

// Example with capacity 10: a write of 4 takes 4 and leaves 6; a write of 8 then takes 6, leaves
// 0, cuts count to 6 and fails with disk full. With capacity -1 the loop is skipped and every
// write passes. A failed compare_exchange_weak reloads left, so concurrent writers retry with the
// current value.
bool THostSystem::CountWrite(size_t& count) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (Fails(FaultKind::FileWrite)) {
      count = 0;
      return Fail(kDenied);
    }
  }
  int64_t left = capacity_.load();
  while (left >= 0) {
    int64_t take = std::min<int64_t>(left, static_cast<int64_t>(count));
    if (capacity_.compare_exchange_weak(left, left - take)) {
      if (take == static_cast<int64_t>(count)) return true;
      count = static_cast<size_t>(take);
      return Fail(kDiskFull);
    }
  }
  return true;
}

// ---- Files and folders ----

bool THostSystem::FileExists(const std::string& path) {
  // An unresolvable path is reported as missing rather than failing.
  std::error_code ec;
  std::string host = HostPath(path);
  return !host.empty() && fs::is_regular_file(P(host), ec);
}

bool THostSystem::FolderExists(const std::string& path) {
  // Counts the call for the calling thread in driveCalls_, as GetDriveType and FreeBytes do.
  Locked([&] { ++driveCalls_[std::this_thread::get_id()]; });
  std::error_code ec;
  std::string host = HostPath(path);
  return !host.empty() && fs::is_directory(P(host), ec);
}

// Makes one level only: the parent must already be a folder, and any existing entry, a dangling
// link included, fails with kExists.
bool THostSystem::CreateFolder(const std::string& path) {
  std::string host = HostPath(path);
  if (host.empty()) return Fail(kPathNotFound);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(P(host), ec))) return Fail(kExists);
  if (!fs::is_directory(P(host).parent_path(), ec)) return Fail(kPathNotFound);
  return fs::create_directory(P(host), ec) || Fail(kDenied);
}

// is_directory follows links, so a link to a folder passes the first check and is then removed as
// the link itself, with no emptiness check and its target untouched; a real folder must be empty.
bool THostSystem::RemoveFolder(const std::string& path) {
  std::string host = HostPath(path);
  std::error_code ec;
  if (host.empty() || !fs::is_directory(P(host), ec)) return Fail(kNotFound);
  if (fs::is_symlink(fs::symlink_status(P(host), ec))) return fs::remove(P(host), ec) || Fail(kDenied);
  if (!fs::is_empty(P(host), ec)) return Fail(kNotEmpty);
  return fs::remove(P(host), ec) || Fail(kDenied);
}

// Held takes the caller's path, so a hold matches the spelling given to HoldFile up to case.
// Folders and read-only files are refused as denied, so callers must ClearReadOnly first; a link
// is removed as itself.
bool THostSystem::DeleteFile(const std::string& path) {
  if (Held(path)) return false;
  std::string host = HostPath(path);
  std::error_code ec;
  auto st = fs::symlink_status(P(host), ec);
  if (host.empty() || !fs::exists(st)) return Fail(kNotFound);
  if (fs::is_directory(st) || IsReadOnly(P(host))) return Fail(kDenied);
  return fs::remove(P(host), ec) || Fail(kDenied);
}

// An armed Move reports kNotSupported when its failure is Other, and access denied for any other
// armed failure. Holds on either end block the move, and an existing target is replaced only when
// replace is set and it is neither a folder nor read-only.
bool THostSystem::MoveFile(const std::string& from, const std::string& to, bool replace) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (Fails(FaultKind::Move))
      return Fail(faults_[FaultKind::Move].Failure == FileFailure::Other ? kNotSupported : kDenied);
  }
  if (Held(to) || Held(from)) return false;
  std::string src = HostPath(from), dst = HostPath(to);
  std::error_code ec;
  if (src.empty() || !fs::exists(fs::symlink_status(P(src), ec))) return Fail(kNotFound);
  if (dst.empty() || !fs::is_directory(P(dst).parent_path(), ec)) return Fail(kPathNotFound);
  auto target = fs::symlink_status(P(dst), ec);
  if (fs::exists(target)) {
    if (!replace) return Fail(kExists);
    if (fs::is_directory(target) || IsReadOnly(P(dst))) return Fail(kDenied);
  }
  fs::rename(P(src), P(dst), ec);
  return !ec || Fail(kDenied);
}

// The source size is charged to capacity_ before copying: when it does not fit, nothing is copied
// but the remaining capacity is used up. Only a hold on the destination blocks the copy.
bool THostSystem::CopyFile(const std::string& from, const std::string& to) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (Fails(FaultKind::OpenForWrite)) return Fail(kDenied);
  }
  if (Held(to)) return false;
  std::string src = HostPath(from), dst = HostPath(to);
  std::error_code ec;
  if (src.empty() || !fs::is_regular_file(P(src), ec)) return Fail(kNotFound);
  if (dst.empty() || !fs::is_directory(P(dst).parent_path(), ec)) return Fail(kPathNotFound);
  if (fs::is_directory(P(dst), ec) || IsReadOnly(P(dst))) return Fail(kDenied);
  size_t size = static_cast<size_t>(fs::file_size(P(src), ec));
  if (!CountWrite(size)) return false;
  // The MinGW library's overwrite takes every pair of files for the same file
  // (no inode numbers on Windows) and refuses; replace by removing first.
  if (fs::exists(P(dst), ec)) fs::remove(P(dst), ec);
  fs::copy_file(P(src), P(dst), fs::copy_options::overwrite_existing, ec);
  return !ec || Fail(kDenied);
}

// fs::status follows links. CreateNew refuses an existing entry, other non-creating modes need a
// regular file, and ReadShared skips the checks for writing (armed OpenForWrite, parent folder,
// read-only). Every failure returns null with the last error set.
std::unique_ptr<TStream> THostSystem::OpenFile(const std::string& path, FileMode mode) {
  std::string host = HostPath(path);
  std::error_code ec;
  if (host.empty()) return Fail(kPathNotFound), nullptr;
  auto st = fs::status(P(host), ec);
  const bool creating = mode == FileMode::Create || mode == FileMode::CreateNew;
  if (mode == FileMode::CreateNew && fs::exists(st)) return Fail(kExists), nullptr;
  if (!creating && !fs::is_regular_file(st)) return Fail(kNotFound), nullptr;
  if (mode != FileMode::ReadShared) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (Fails(FaultKind::OpenForWrite)) return Fail(kDenied), nullptr;
    }
    if (!fs::is_directory(P(host).parent_path(), ec)) return Fail(kPathNotFound), nullptr;
    if (fs::is_directory(st) || IsReadOnly(P(host))) return Fail(kDenied), nullptr;
  }
  auto file = TFileStream::Open(host, mode);
  if (!file) return Fail(kDenied), nullptr;
  return std::make_unique<THostStream>(std::move(file), *this);
}

// Items are sorted by name bytewise, so the order does not depend on the host; IsFolder follows
// links while IsLink reports the link itself. The result is false with access denied when ec holds
// an error after the loop.
bool THostSystem::ListFolder(const std::string& path, std::vector<TFolderItem>& items) {
  items.clear();
  std::string host = HostPath(path);
  std::error_code ec;
  if (host.empty() || !fs::is_directory(P(host), ec)) return Fail(kPathNotFound);
  for (auto& entry : fs::directory_iterator(P(host), ec)) {
    TFolderItem item;
    item.Name = ValidUtf8(entry.path().filename().u8string());
    item.IsLink = entry.is_symlink(ec);
    item.IsFolder = entry.is_directory(ec);
    item.ReadOnly = IsReadOnly(entry.path());
    items.push_back(item);
  }
  std::sort(items.begin(), items.end(), [](const TFolderItem& a, const TFolderItem& b) { return a.Name < b.Name; });
  return !ec || Fail(kDenied);
}

bool THostSystem::IsLink(const std::string& path) {
  const std::string host = HostPath(path);
  std::error_code ec;
  return !host.empty() && fs::is_symlink(fs::symlink_status(P(host), ec));
}

// exists follows links; only the owner write bit is given back, the one IsReadOnly checks.
bool THostSystem::ClearReadOnly(const std::string& path) {
  std::string host = HostPath(path);
  std::error_code ec;
  if (host.empty() || !fs::exists(P(host), ec)) return Fail(kNotFound);
  fs::permissions(P(host), fs::perms::owner_write, fs::perm_options::add, ec);
  return !ec || Fail(kDenied);
}

// Reports the calling thread's last Fail, whatever other threads did since.
std::string THostSystem::LastErrorText() { return g_lastError; }

FileFailure THostSystem::LastFileFailure() { return g_lastFailure; }

// times is how many coming checks report the file as held: a negative value keeps it held until
// Release, and 0 not at all. denied picks access denied over in use as the reported error.
void THostSystem::HoldFile(const std::string& path, long times, bool denied) {
  Locked([&] { held_[Fold(path)] = THold{times, denied}; });
}

void THostSystem::Release(const std::string& path) {
  Locked([&] { held_.erase(Fold(path)); });
}

// Example after HoldFile(path, 3): the first three checks fail as in use and the fourth passes,
// since Times then stays at 0.
bool THostSystem::Held(const std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = held_.find(Fold(path));
  if (found == held_.end() || found->second.Times == 0) return false;
  if (found->second.Times > 0) --found->second.Times;
  Fail(found->second.Denied ? kDenied : kInUse);
  return true;
}

// ---- Drives and folders of the machine ----

DriveType THostSystem::GetDriveType(const std::string& root) {
  // A UNC root is Remote only when its share is mapped; otherwise the first character is taken as
  // the drive letter in any case, and empty or unknown roots give NoRootDir.
  std::lock_guard<std::mutex> guard(lock_);
  ++driveCalls_[std::this_thread::get_id()];
  if (root.size() >= 2 && root[0] == '\\' && root[1] == '\\') {
    auto parts = SplitPath(root);
    bool mapped = parts.size() >= 2 && shares_.count(Fold("\\\\" + parts[0] + "\\" + parts[1]));
    return mapped ? DriveType::Remote : DriveType::NoRootDir;
  }
  if (root.empty()) return DriveType::NoRootDir;
  auto it = drives_.find(static_cast<char>(std::toupper(static_cast<unsigned char>(root[0]))));
  return it == drives_.end() ? DriveType::NoRootDir : it->second.Type;
}

int64_t THostSystem::FreeBytes(const std::string& root) {
  // -1 marks an empty or unknown root; a UNC root finds no drive by its first character and gets
  // -1 too.
  std::lock_guard<std::mutex> guard(lock_);
  ++driveCalls_[std::this_thread::get_id()];
  if (root.empty()) return -1;
  auto it = drives_.find(static_cast<char>(std::toupper(static_cast<unsigned char>(root[0]))));
  return it == drives_.end() ? -1 : it->second.Free;
}

std::vector<std::string> THostSystem::LogicalDriveRoots() {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::string> roots;
  for (auto& [letter, drive] : drives_) roots.push_back(std::string(1, letter) + ":\\");
  return roots;
}

std::string THostSystem::TempFolder() {
  std::lock_guard<std::mutex> guard(lock_);
  return temp_;
}

std::string THostSystem::ShellFolderPath(ShellFolder folder) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = shell_.find(folder);
  return it == shell_.end() ? std::string() : it->second;
}

std::string THostSystem::ProgramPath() {
  std::lock_guard<std::mutex> guard(lock_);
  return program_;
}

std::vector<std::string> THostSystem::EnvironmentBlock() {
  std::lock_guard<std::mutex> guard(lock_);
  return env_;
}

// ---- Registry ----

std::string THostSystem::RegId(RegRoot root, const std::string& key) {
  // Ids are folded: HKLM with "\\SOFTWARE\\Tarn\\" gives "hklm\\software\\tarn", and the root
  // alone gives "hklm".
  std::string trimmed = TrimKey(key);
  return Fold(std::string(RootName(root)) + (trimmed.empty() ? "" : "\\" + trimmed));
}

THostSystem::TRegKey* THostSystem::FindKey(RegRoot root, const std::string& key) {
  // Only a root lookup creates an entry; every other missing key gives nullptr. Callers hold
  // lock_.
  if (TrimKey(key).empty()) return &MakeKey(root, key);  // the roots always exist
  auto it = registry_.find(RegId(root, key));
  return it == registry_.end() ? nullptr : &it->second;
}

// Makes every ancestor too: "SOFTWARE\\Tarn\\Demo" under HKLM ensures HKLM, HKLM\\SOFTWARE,
// HKLM\\SOFTWARE\\Tarn and the key itself. Path keeps the first spelling seen, and SplitPath
// collapses "." and "..".
THostSystem::TRegKey& THostSystem::MakeKey(RegRoot root, const std::string& key) {
  std::string path = RootName(root);
  TRegKey* made = nullptr;
  std::vector<std::string> parts = {""};
  for (const std::string& part : SplitPath(TrimKey(key))) parts.push_back(part);
  for (const std::string& part : parts) {
    if (!part.empty()) path += "\\" + part;
    made = &registry_[Fold(path)];
    if (made->Path.empty()) made->Path = path;
  }
  return *made;
}

RegReadResult THostSystem::RegReadString(RegRoot root, const std::string& key, const std::string& name,
                                         std::string& value) {
  // Non-strings are checked first, so a DWORD reads as NotAString without setting the last error.
  // Values maps each folded name to its spelling and data.
  std::lock_guard<std::mutex> guard(lock_);
  TRegKey* k = FindKey(root, key);
  if (!k) return Fail(kNotFound), RegReadResult::NoKey;
  std::string lower = Fold(name);
  if (k->NonStrings.count(lower)) return RegReadResult::NotAString;
  auto it = k->Values.find(lower);
  if (it == k->Values.end()) return Fail(kNotFound), RegReadResult::NoValue;
  value = it->second.second;
  return RegReadResult::Ok;
}

bool THostSystem::RegWriteString(RegRoot root, const std::string& key, const std::string& name,
                                 const std::string& value) {
  // Turns any earlier non-string value of that name into a string; the stored name takes the
  // latest spelling.
  std::lock_guard<std::mutex> guard(lock_);
  if (Fails(FaultKind::RegistryWrite)) return Fail(kDenied);
  TRegKey& k = MakeKey(root, key);
  k.NonStrings.erase(Fold(name));
  k.DWords.erase(Fold(name));
  k.Values[Fold(name)] = {name, value};
  return true;
}

bool THostSystem::RegWriteDWord(RegRoot root, const std::string& key, const std::string& name, uint32_t value) {
  // The value is marked as a non-string and its number kept, so string reads get NotAString while
  // RegDWord and RegDump see the number.
  std::lock_guard<std::mutex> guard(lock_);
  if (Fails(FaultKind::RegistryWrite)) return Fail(kDenied);
  TRegKey& k = MakeKey(root, key);
  k.Values.erase(Fold(name));
  k.NonStrings[Fold(name)] = name;
  k.DWords[Fold(name)] = value;
  return true;
}

// nullopt for a missing key and for any value that is not a DWORD, strings included.
std::optional<uint32_t> THostSystem::RegDWord(RegRoot root, const std::string& key, const std::string& name) {
  std::lock_guard<std::mutex> guard(lock_);
  TRegKey* k = FindKey(root, key);
  if (!k) return std::nullopt;
  auto it = k->DWords.find(Fold(name));
  if (it == k->DWords.end()) return std::nullopt;
  return it->second;
}

bool THostSystem::RegCreateKey(RegRoot root, const std::string& key) {
  std::lock_guard<std::mutex> guard(lock_);
  if (Fails(FaultKind::RegistryWrite)) return Fail(kDenied);
  MakeKey(root, key);
  return true;
}

bool THostSystem::RegKeyExists(RegRoot root, const std::string& key) {
  std::lock_guard<std::mutex> guard(lock_);
  return FindKey(root, key) != nullptr;
}

bool THostSystem::RegDeleteValue(RegRoot root, const std::string& key, const std::string& name) {
  // Removes the value whatever its type; it fails as not found only when none of that name
  // existed.
  std::lock_guard<std::mutex> guard(lock_);
  if (Fails(FaultKind::RegistryWrite)) return Fail(kDenied);
  TRegKey* k = FindKey(root, key);
  if (!k) return Fail(kNotFound);
  std::string lower = Fold(name);
  k->DWords.erase(lower);
  bool removed = k->Values.erase(lower) + k->NonStrings.erase(lower) > 0;
  return removed || Fail(kNotFound);
}

bool THostSystem::RegDeleteKey(RegRoot root, const std::string& key) {
  // Roots are refused. A key whose next entry in registry_ starts with its id and a backslash
  // counts as having subkeys and is refused as denied; values do not block deletion.
  std::lock_guard<std::mutex> guard(lock_);
  if (Fails(FaultKind::RegistryWrite)) return Fail(kDenied);
  if (TrimKey(key).empty()) return Fail(kDenied);
  std::string id = RegId(root, key);
  auto it = registry_.find(id);
  if (it == registry_.end()) return Fail(kNotFound);
  auto next = std::next(it);
  if (next != registry_.end() && next->first.compare(0, id.size() + 1, id + "\\") == 0) return Fail(kDenied);
  registry_.erase(it);
  return true;
}

// Any read failure, including NotAString, becomes nullopt.
std::optional<std::string> THostSystem::RegValue(RegRoot root, const std::string& key, const std::string& name) {
  std::string value;
  if (RegReadString(root, key, name, value) != RegReadResult::Ok) return std::nullopt;
  return value;
}

// Goes through no armed RegistryWrite check; afterwards string reads of this name give NotAString.
void THostSystem::RegSetNonString(RegRoot root, const std::string& key, const std::string& name) {
  std::lock_guard<std::mutex> guard(lock_);
  TRegKey& k = MakeKey(root, key);
  k.Values.erase(Fold(name));
  k.NonStrings[Fold(name)] = name;
}

std::string THostSystem::RegDump() {
  // Roots with no values are skipped. Each key prints its path, then a line per value; non-strings
  // show their DWORD number or a placeholder.
  std::lock_guard<std::mutex> guard(lock_);
  std::string out;
  for (auto& [id, key] : registry_) {
    if (key.Path.find('\\') == std::string::npos && key.Values.empty() && key.NonStrings.empty()) continue;
    out += key.Path + "\n";
    for (auto& [lower, value] : key.Values) out += key.Path + "\\[" + value.first + "]=" + value.second + "\n";
    for (auto& [lower, name] : key.NonStrings) {
      const auto number = key.DWords.find(lower);
      out += key.Path + "\\[" + name + "]=" +
             (number == key.DWords.end() ? std::string("<not a string>") : "dword:" + std::to_string(number->second)) +
             "\n";
    }
  }
  return out;
}

// ---- Shell ----

bool THostSystem::CreateShortcut(const TShortcut& link) {
  {
    // The shortcut is a text file of Target, Arguments, WorkingFolder and IconFile lines ending in
    // CRLF; its folder must exist, and it is recorded only once written.
    std::lock_guard<std::mutex> guard(lock_);
    if (Fails(FaultKind::OpenForWrite)) return Fail(kDenied);
  }
  std::string host = HostPath(link.LinkPath);
  std::error_code ec;
  if (host.empty() || !fs::is_directory(P(host).parent_path(), ec)) return Fail(kPathNotFound);
  std::string text = "Target=" + link.Target + "\r\nArguments=" + link.Arguments + "\r\nWorkingFolder=" +
                     link.WorkingFolder + "\r\nIconFile=" + link.IconFile + "\r\n";
  if (!WriteWholeFile(host, text.data(), text.size())) return Fail(kDenied);
  Locked([&] { shortcuts_.push_back(link); });
  return true;
}

TProcessResult THostSystem::ShellStart(const std::string& file, const std::string& parameters, bool wait,
                                       const std::atomic<bool>* stop) {
  // Every call is recorded before the handler runs. The handler is copied under lock_ and called
  // outside it, since it may call back into the system and std::mutex is not recursive. Without a
  // handler ShellResult is returned, and Waited is forced false when not waiting.
  TShellCall call{file, parameters, wait};
  decltype(OnShellStart) handler;
  TProcessResult result;
  {
    std::lock_guard<std::mutex> guard(lock_);
    shellCalls_.push_back(call);
    handler = OnShellStart;
    result = ShellResult;
  }
  if (handler) result = handler(call, stop);
  if (!wait) result.Waited = false;
  return result;
}

bool THostSystem::ReplaceExeIcon(const std::string& iconFile, const std::string& exeFile) {
  // The request is recorded even when either file is missing; otherwise the result is
  // ReplaceIconResult.
  Locked([&] { icons_.push_back({iconFile, exeFile}); });
  if (!FileExists(iconFile) || !FileExists(exeFile)) return Fail(kNotFound);
  return ReplaceIconResult || Fail(kDenied);
}

// ---- The user and the process ----

MessageAnswer THostSystem::MessageBox(const std::u16string& text, const std::u16string& caption,
                                      MessageButtons buttons, MessageIcon icon) {
  // The answer comes from the queued answers_ first, then from OnMessageBox, else stays
  // SuppressedAnswer(buttons). The handler runs outside lock_ so it can call Release, and every
  // box is recorded once answered.
  TMessageRecord record{text, caption, buttons, icon, SuppressedAnswer(buttons)};
  decltype(OnMessageBox) handler;
  bool answered = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!answers_.empty()) {
      record.Answer = answers_.front();
      answers_.pop_front();
      answered = true;
    }
    handler = OnMessageBox;
  }
  if (!answered && handler) record.Answer = handler(record);
  Locked([&] { boxes_.push_back(record); });
  return record.Answer;
}

// Throws instead of ending the process, so a test can catch the exit code and go on.
void THostSystem::ExitProcess(int exitCode) { throw EProcessExit{exitCode}; }

void THostSystem::FatalExit(const std::u16string& text, int exitCode) {
  // The text stays readable through FatalText after the throw.
  Locked([&] { fatalText_ = text; });
  throw EProcessExit{exitCode};
}

void THostSystem::Sleep(uint32_t milliseconds) {
  // ticks_ moves by the full amount while the thread really sleeps at most 1 ms, so timed code
  // sees the whole delay without the test waiting for it.
  ticks_ += milliseconds;
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds ? 1 : 0));
}
