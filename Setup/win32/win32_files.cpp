// Files, folders and drives.
#include <algorithm>
#include <cstring>
#include <vector>

#include "win32_text.h"  // first: the API headers, without their renaming macros

// The shell declares a function named like the system interface's drive type.
#define DriveType ShellDriveType
#include <sddl.h>
#include <shlobj.h>
#undef DriveType

#include "extended_length_path.h"
#include "win32_system.h"

namespace {

// A stream over a file handle. Sequential reads go through a small buffer:
// the package reader asks for headers and names a few bytes at a time.
class THandleStream : public TStream {
 public:
  explicit THandleStream(HANDLE handle) : handle_(handle) {}
  ~THandleStream() override { CloseHandle(handle_); }

  size_t Read(void* dest, size_t count) override {
    auto* out = static_cast<uint8_t*>(dest);
    size_t done = 0;
    while (done < count) {
      if (bufferPos_ < bufferFill_) {
        const size_t take = std::min(count - done, bufferFill_ - bufferPos_);
        std::memcpy(out + done, buffer_ + bufferPos_, take);
        bufferPos_ += take;
        done += take;
        continue;
      }
      const size_t left = count - done;
      if (left >= sizeof buffer_) {  // large reads go straight to the caller
        const size_t got = ReadRaw(out + done, left);
        done += got;
        if (got < left) break;
        continue;
      }
      bufferFill_ = ReadRaw(buffer_, sizeof buffer_);
      bufferPos_ = 0;
      if (bufferFill_ == 0) break;
    }
    return done;
  }

  size_t Write(const void* src, size_t count) override {
    if (!DropBuffer()) return 0;
    const auto* in = static_cast<const uint8_t*>(src);
    size_t done = 0;
    while (done < count) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
      if (!WriteFile(handle_, in + done, chunk, &written, nullptr)) {
        Failed();
        break;
      }
      done += written;
      if (written < chunk) {
        FailWith(ERROR_DISK_FULL);
        break;
      }
    }
    return done;
  }

  bool Seek(int64_t position) override {
    bufferPos_ = bufferFill_ = 0;
    LARGE_INTEGER to;
    to.QuadPart = position;
    return SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) || Failed();
  }

  int64_t Position() override {
    LARGE_INTEGER zero{}, at{};
    if (!SetFilePointerEx(handle_, zero, &at, FILE_CURRENT)) return Failed(), -1;
    return at.QuadPart - static_cast<int64_t>(bufferFill_ - bufferPos_);
  }

  int64_t Size() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) return Failed(), -1;
    return size.QuadPart;
  }

  bool Truncate(int64_t size) override {
    if (!DropBuffer()) return false;
    const int64_t at = Position();
    if (!Seek(size)) return false;
    if (!SetEndOfFile(handle_)) return Failed();
    return Seek(std::min(at, size));
  }

  bool Flush() override { return true; }  // every write already reached the system

 private:
  size_t ReadRaw(uint8_t* dest, size_t count) {
    size_t done = 0;
    while (done < count) {
      DWORD got = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
      if (!ReadFile(handle_, dest + done, chunk, &got, nullptr)) {
        Failed();
        break;
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  // Puts the file position back where the caller believes it is.
  bool DropBuffer() {
    if (bufferPos_ == bufferFill_) {
      bufferPos_ = bufferFill_ = 0;
      return true;
    }
    const int64_t at = Position();
    return at >= 0 && Seek(at);
  }

  HANDLE handle_;
  uint8_t buffer_[16384];
  size_t bufferPos_ = 0, bufferFill_ = 0;
};

// Every path of this file goes to the API through here: a long one in its
// extended-length form, so that deep game folders below "Program Files" keep
// working past 260 characters.
WideString FilePath(const std::string& path) { return Wide(ExtendedLengthPath(path)); }

DWORD Attributes(const std::string& path) { return GetFileAttributesW(FilePath(path).c_str()); }

WideString DriveRoot(const std::string& root) { return Wide(root.substr(0, 3)); }

std::string AddBackslash(const std::string& folder) {
  return !folder.empty() && folder.back() == '\\' ? folder : folder + "\\";
}

}  // namespace

bool TWin32System::FileExists(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool TWin32System::FolderExists(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Folders and shortcuts made or removed are told to the shell, so an open
// Start menu or Explorer window shows them at once. Other files are not: the
// shell watches ordinary folders itself, and a notice per game file would
// cost more than it helps.
static void TellShell(LONG event, const std::string& path) {
  SHChangeNotify(event, SHCNF_PATHW | SHCNF_FLUSHNOWAIT, Wide(path).c_str(), nullptr);
}

static bool IsShortcut(const std::string& path) {
  return path.size() > 4 && _stricmp(path.c_str() + path.size() - 4, ".lnk") == 0;
}

bool TWin32System::CreateFolder(const std::string& path) {
  if (!CreateDirectoryW(FilePath(path).c_str(), nullptr)) return Failed();
  TellShell(SHCNE_MKDIR, path);
  return true;
}

namespace {
// The text form of a SID the process token holds (its user, its integrity
// level); empty when the system has none.
WideString TokenSid(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  DWORD size = 0;
  GetTokenInformation(token, kind, nullptr, 0, &size);
  if (size == 0) return WideString();
  std::vector<uint8_t> buffer(size);
  if (!GetTokenInformation(token, kind, buffer.data(), size, &size)) return WideString();
  // TOKEN_USER and TOKEN_MANDATORY_LABEL both begin with a SID_AND_ATTRIBUTES.
  PSID sid = reinterpret_cast<SID_AND_ATTRIBUTES*>(buffer.data())->Sid;
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return WideString();
  WideString result(text);
  LocalFree(text);
  return result;
}

bool CreateFolderWith(const WideString& path, const WideString& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return false;
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
  const bool made = CreateDirectoryW(path.c_str(), &attributes) != 0;
  const DWORD error = GetLastError();
  LocalFree(descriptor);
  SetLastError(error);
  return made;
}
}  // namespace

TPrivateFolderSecurity PrivateFolderSecurity() {
  TPrivateFolderSecurity security;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return security;
  const WideString user = TokenSid(token, TokenUser), level = TokenSid(token, TokenIntegrityLevel);
  CloseHandle(token);
  if (user.empty()) return security;
  // Nothing inherited from the parent (the user's temporary folder): the
  // creating user, the system and the administrators have it all, nobody
  // else anything; programs below this one's integrity level cannot write.
  security.Access = L"D:P(A;OICI;FA;;;" + user + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  if (!level.empty()) security.Label = L"S:(ML;OICI;NW;;;" + level + L")";
  return security;
}

bool TWin32System::CreatePrivateFolder(const std::string& path) {
  const TPrivateFolderSecurity security = PrivateFolderSecurity();
  if (security.Access.empty()) return FailWith(ERROR_INVALID_SID);
  const WideString folder = FilePath(path);
  bool made = !security.Label.empty() && CreateFolderWith(folder, security.Access + security.Label);
  // A system that takes no integrity label still gets the access list.
  if (!made && (security.Label.empty() || GetLastError() != ERROR_ALREADY_EXISTS))
    made = CreateFolderWith(folder, security.Access);
  if (!made) return Failed();
  TellShell(SHCNE_MKDIR, path);
  return true;
}

bool TWin32System::RemoveFolder(const std::string& path) {
  if (!RemoveDirectoryW(FilePath(path).c_str())) return Failed();
  TellShell(SHCNE_RMDIR, path);
  return true;
}

bool TWin32System::DeleteFile(const std::string& path) {
  if (!DeleteFileW(FilePath(path).c_str())) return Failed();
  if (IsShortcut(path)) TellShell(SHCNE_DELETE, path);
  return true;
}

bool TWin32System::MoveFile(const std::string& from, const std::string& to, bool replace) {
  const WideString source = FilePath(from), target = FilePath(to);
  const DWORD flags = MOVEFILE_COPY_ALLOWED | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  const bool caseOnly = source != target &&
                        CompareStringOrdinal(source.c_str(), -1, target.c_str(), -1, TRUE) == CSTR_EQUAL;
  if (!caseOnly) return MoveFileExW(source.c_str(), target.c_str(), flags) || Failed();
  // A new spelling of the same name: not every file system takes that in one
  // step, so go through a name of its own in the same folder.
  const WideString between = source + L".~rename";
  if (!MoveFileExW(source.c_str(), between.c_str(), 0)) return Failed();
  if (MoveFileExW(between.c_str(), target.c_str(), 0)) return true;
  const DWORD error = GetLastError();
  MoveFileExW(between.c_str(), source.c_str(), 0);
  return FailWith(error);
}

bool TWin32System::CopyFile(const std::string& from, const std::string& to) {
  return CopyFileW(FilePath(from).c_str(), FilePath(to).c_str(), FALSE) || Failed();
}

std::unique_ptr<TStream> TWin32System::OpenFile(const std::string& path, FileMode mode) {
  DWORD access = GENERIC_READ, share = FILE_SHARE_READ, disposition = OPEN_EXISTING;
  switch (mode) {
    case FileMode::ReadShared: share |= FILE_SHARE_WRITE; break;
    case FileMode::ReadWrite: access |= GENERIC_WRITE; break;
    case FileMode::Create:
      access |= GENERIC_WRITE;
      disposition = CREATE_ALWAYS;
      break;
    case FileMode::CreateNew:
      access |= GENERIC_WRITE;
      disposition = CREATE_NEW;
      break;
  }
  HANDLE handle = CreateFileW(FilePath(path).c_str(), access, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Failed(), nullptr;
  return std::make_unique<THandleStream>(handle);
}

bool TWin32System::ListFolder(const std::string& path, std::vector<TFolderItem>& items) {
  items.clear();
  std::string pattern = path;
  if (pattern.empty() || pattern.back() != '\\') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(FilePath(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return Failed();
  do {
    const WideString name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    TFolderItem item;
    item.Name = Narrow(name);
    item.IsFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // dwReserved0 holds the reparse tag of a reparse point.
    item.IsLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsLinkReparseTag(found.dwReserved0);
    item.ReadOnly = (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    items.push_back(std::move(item));
  } while (FindNextFileW(search, &found));
  const DWORD ended = GetLastError();
  FindClose(search);
  return ended == ERROR_NO_MORE_FILES || FailWith(ended);
}

bool TWin32System::ClearReadOnly(const std::string& path) {
  const WideString wide = FilePath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failed();
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) return true;
  DWORD cleared = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (cleared == 0) cleared = FILE_ATTRIBUTE_NORMAL;
  return SetFileAttributesW(wide.c_str(), cleared) || Failed();
}

bool TWin32System::IsLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(FilePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  // The item's own entry says which kind of reparse point it is.
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(FilePath(path).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return true;  // unknown: never followed
  FindClose(search);
  // An entry that shows no reparse point gives no tag to judge by.
  if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  return IsLinkReparseTag(found.dwReserved0);
}

namespace {
// Where an open item really is (links and junctions on the way resolved), as
// "\\?\X:\..." or a volume path; empty when the system cannot say.
WideString FinalPath(HANDLE item) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = GetFinalPathNameByHandleW(item, buffer.data(), static_cast<DWORD>(buffer.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return WideString();
    if (n < buffer.size()) return WideString(buffer.data(), n);
    buffer.resize(n + 1);
  }
  return WideString();
}

bool SameOrInside(const WideString& path, const WideString& folder, bool sameAllowed) {
  if (folder.empty() || path.size() < folder.size()) return false;
  if (CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                           static_cast<int>(folder.size()), TRUE) != CSTR_EQUAL)
    return false;
  if (path.size() == folder.size()) return sameAllowed;
  return folder.back() == L'\\' || path[folder.size()] == L'\\';
}

class THandle {
 public:
  explicit THandle(HANDLE handle) : handle_(handle) {}
  ~THandle() {
    if (Valid()) CloseHandle(handle_);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};
}  // namespace

// The item is opened without following a link or junction at its own name,
// checked through the handle, and deleted through the same handle, so no
// name can be swapped between the check and the deletion. A read-only file
// stays (as DeleteFile leaves it).
RemoveOutcome TWin32System::RemoveContained(const std::string& path, const std::string& within, bool folder) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  THandle root(CreateFileW(FilePath(within).c_str(), FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!root.Valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return RemoveOutcome::Missing;
    Failed();
    return RemoveOutcome::Failed;
  }
  THandle item(CreateFileW(FilePath(path).c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                           share, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr));
  if (!item.Valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return RemoveOutcome::Missing;
    Failed();
    return RemoveOutcome::Failed;
  }
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(item.Get(), &info)) {
    Failed();
    return RemoveOutcome::Failed;
  }
  if (((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder) return RemoveOutcome::Missing;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveOutcome::Refused;
  const WideString rootPath = FinalPath(root.Get()), itemPath = FinalPath(item.Get());
  if (!rootPath.empty() && !itemPath.empty()) {
    if (!SameOrInside(itemPath, rootPath, folder)) return RemoveOutcome::Refused;
  } else {
    // The system cannot say where an item really is (Wine for paths beyond
    // MAX_PATH): then no folder between the allowed one and the item may be
    // a link, judged by each one's own entry.
    if (path.size() < within.size() || (path.size() > within.size() && path[within.size()] != '\\'))
      return RemoveOutcome::Refused;
    for (size_t at = path.find('\\', within.size() + 1); at != std::string::npos; at = path.find('\\', at + 1))
      if (IsLink(path.substr(0, at))) return RemoveOutcome::Refused;
  }
  FILE_DISPOSITION_INFO disposition = {TRUE};
  if (!SetFileInformationByHandle(item.Get(), FileDispositionInfo, &disposition, sizeof disposition)) {
    Failed();
    return RemoveOutcome::Failed;
  }
  return RemoveOutcome::Removed;
}

std::string TWin32System::LastErrorText() { return LastFailureText(); }

FileFailure TWin32System::LastFileFailure() {
  switch (LastFailureCode()) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:  // a program has the file mapped (a loaded DLL)
      return FileFailure::InUse;
    case ERROR_ACCESS_DENIED:
      return FileFailure::AccessDenied;
    default:
      return FileFailure::Other;
  }
}

DriveType TWin32System::GetDriveType(const std::string& root) {
  switch (GetDriveTypeW(DriveRoot(root).c_str())) {
    case DRIVE_NO_ROOT_DIR: return DriveType::NoRootDir;
    case DRIVE_REMOVABLE: return DriveType::Removable;
    case DRIVE_FIXED: return DriveType::Fixed;
    case DRIVE_REMOTE: return DriveType::Remote;
    case DRIVE_CDROM: return DriveType::CDRom;
    case DRIVE_RAMDISK: return DriveType::RamDisk;
    default: return DriveType::Unknown;
  }
}

int64_t TWin32System::FreeBytes(const std::string& path) {
  // The nearest folder that exists: a volume mounted in a folder of the drive
  // (C:\Games on a second disk) has its own free space.
  std::string folder = path;
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  while (folder.size() > 2 && !FolderExists(folder)) {
    const size_t slash = folder.find_last_of('\\');
    if (slash == std::string::npos) break;
    folder.resize(slash);
  }
  if (folder.size() <= 2) folder = path.substr(0, 3);
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(Wide(ExtendedLengthPath(AddBackslash(folder))).c_str(), &available, nullptr, nullptr))
    return Failed(), -1;
  return static_cast<int64_t>(std::min<uint64_t>(available.QuadPart, INT64_MAX));
}

std::vector<std::string> TWin32System::LogicalDriveRoots() {
  std::vector<std::string> roots;
  wchar_t buffer[512];
  const DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(buffer)), buffer);
  if (length == 0 || length >= std::size(buffer)) return roots;
  for (const wchar_t* root = buffer; *root; root += wcslen(root) + 1) roots.push_back(Narrow(root));
  return roots;
}
