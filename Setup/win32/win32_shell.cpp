// Shell folders, shortcuts, programs started through the shell, the
// uninstaller's icon and message boxes.
#include "win32_text.h"  // first: the API headers, without their renaming macros

#include <objbase.h>
#include <exdisp.h>
#include <servprov.h>
#include <shellapi.h>
#include <shldisp.h>
// The shell declares a function named like the system interface's drive type.
#define DriveType ShellDriveType
#include <shlobj.h>
#undef DriveType
#include <shobjidl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "extended_length_path.h"
#include "win32_system.h"

namespace {

template <class T>
class TComPtr {
 public:
  ~TComPtr() {
    if (pointer_) pointer_->Release();
  }
  T** Out() { return &pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

 private:
  T* pointer_ = nullptr;
};

bool Checked(HRESULT result) { return SUCCEEDED(result) || FailWith(static_cast<DWORD>(result)); }

// An icon file: the directory and its first image, checked before use.
#pragma pack(push, 1)
struct TIconDirEntry {
  uint8_t Width, Height, ColorCount, Reserved;
  uint16_t Planes, BitCount;
  uint32_t BytesInRes, ImageOffset;
};
struct TGroupIconEntry {
  uint8_t Width, Height, ColorCount, Reserved;
  uint16_t Planes, BitCount;
  uint32_t BytesInRes;
  uint16_t ID;
};
#pragma pack(pop)

bool ReadFirstIconImage(const WideString& path, TIconDirEntry& entry, std::vector<uint8_t>& image) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failed();
  bool ok = false;
  LARGE_INTEGER size{};
  uint8_t head[6 + sizeof(TIconDirEntry)];
  DWORD got = 0;
  if (GetFileSizeEx(file, &size) && ReadFile(file, head, sizeof head, &got, nullptr) && got == sizeof head) {
    uint16_t reserved, type, count;
    std::memcpy(&reserved, head, 2);
    std::memcpy(&type, head + 2, 2);
    std::memcpy(&count, head + 4, 2);
    std::memcpy(&entry, head + 6, sizeof entry);
    const uint64_t end = uint64_t{entry.ImageOffset} + entry.BytesInRes;
    // An icon directory (type 1) whose first image lies inside the file and
    // starts with a bitmap header or a PNG signature.
    if (reserved == 0 && type == 1 && count > 0 && entry.BytesInRes >= 8 && end <= uint64_t(size.QuadPart)) {
      image.resize(entry.BytesInRes);
      LARGE_INTEGER at;
      at.QuadPart = entry.ImageOffset;
      ok = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
           ReadFile(file, image.data(), entry.BytesInRes, &got, nullptr) && got == entry.BytesInRes;
      uint32_t headerSize = 0;
      std::memcpy(&headerSize, image.data(), 4);
      ok = ok && (headerSize == 40 || std::memcmp(image.data(), "\x89PNG", 4) == 0);
    }
  }
  CloseHandle(file);
  return ok || FailWith(ERROR_BAD_FORMAT);
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR list) {
  reinterpret_cast<std::vector<WORD>*>(list)->push_back(language);
  return TRUE;
}

// The languages under which a program holds a resource.
std::vector<WORD> ResourceLanguages(const WideString& exe, LPCWSTR type, LPCWSTR name) {
  std::vector<WORD> languages;
  HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return languages;
  EnumResourceLanguagesW(module, type, name, CollectLanguage, reinterpret_cast<LONG_PTR>(&languages));
  FreeLibrary(module);
  return languages;
}

}  // namespace

std::string TWin32System::TempFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return "C:\\";
  return Narrow(WideString(buffer, length));
}

std::string TWin32System::ShellFolderPath(ShellFolder folder) {
  int id = static_cast<int>(folder);
#ifdef _WIN64
  // The program-files folder a 32-bit program is given, as for the registry
  // (win32_registry.cpp): both builds install into the same folder.
  if (folder == ShellFolder::ProgramFiles) id = CSIDL_PROGRAM_FILESX86;
#endif
  wchar_t buffer[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, buffer)))
    return std::string();
  return Narrow(buffer);
}

std::string TWin32System::ProgramPath() {
  WideString path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return Narrow(path);
    }
    path.resize(path.size() * 2);
  }
}

std::vector<std::string> TWin32System::EnvironmentBlock() {
  std::vector<std::string> entries;
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return entries;
  for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) entries.push_back(Narrow(entry));
  FreeEnvironmentStringsW(block);
  return entries;
}

bool TWin32System::CreateShortcut(const TShortcut& link) {
  TComPtr<IShellLinkW> shellLink;
  // The identifiers from the headers' declarations (__uuidof), not from
  // libuuid, which would bring its whole table of identifiers along.
  if (!Checked(CoCreateInstance(__uuidof(ShellLink), nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkW),
                                reinterpret_cast<void**>(shellLink.Out()))))
    return false;
  shellLink->SetPath(Wide(link.Target).c_str());
  shellLink->SetArguments(Wide(link.Arguments).c_str());
  shellLink->SetWorkingDirectory(Wide(link.WorkingFolder).c_str());
  shellLink->SetShowCmd(link.ShowCommand);
  if (!link.IconFile.empty()) shellLink->SetIconLocation(Wide(link.IconFile).c_str(), link.IconIndex);
  TComPtr<IPersistFile> file;
  if (!Checked(shellLink->QueryInterface(__uuidof(IPersistFile), reinterpret_cast<void**>(file.Out())))) return false;
  if (!Checked(file->Save(Wide(link.LinkPath).c_str(), FALSE))) return false;
  // The Start menu and the desktop show the new shortcut (and its folder)
  // without waiting for their next refresh.
  SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW | SHCNF_FLUSHNOWAIT, Wide(link.LinkPath).c_str(), nullptr);
  return true;
}

TProcessResult TWin32System::ShellStart(const std::string& file, const std::string& parameters, bool wait,
                                        const std::atomic<bool>* stop) {
  TProcessResult result;
  const WideString wideFile = Wide(file), wideParameters = Wide(parameters);
  SHELLEXECUTEINFOW start = {};
  start.cbSize = sizeof start;
  // No error box of the shell's own: a failed start is the caller's to judge.
  start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  start.lpFile = wideFile.c_str();
  start.lpParameters = parameters.empty() ? nullptr : wideParameters.c_str();
  start.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&start)) {
    Failed();
    return result;
  }
  result.Started = true;
  if (!start.hProcess) return result;  // handed to a running program: nothing to wait for
  if (wait) {
    result.Waited = true;
    for (;;) {
      if (stop && stop->load()) {
        result.StoppedEarly = true;
        break;
      }
      if (WaitForSingleObject(start.hProcess, 50) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(start.hProcess, &code);
        result.ExitCode = code;
        break;
      }
    }
  }
  CloseHandle(start.hProcess);
  return result;
}

namespace {
bool ProcessElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation = {};
  DWORD size = sizeof elevation;
  const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, size, &size) && elevation.TokenIsElevated;
  CloseHandle(token);
  return elevated;
}

// The service of a window's top-level browser (SID_STopLevelBrowser).
constexpr GUID kTopLevelBrowser = {0x4c96be40, 0x915c, 0x11cf, {0x99, 0xd3, 0x00, 0xaa, 0x00, 0x4a, 0xe8, 0x37}};

// A string variant that frees itself.
struct TBstrVariant {
  VARIANT value;
  explicit TBstrVariant(const WideString& text) {
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(text.c_str());
  }
  ~TBstrVariant() { VariantClear(&value); }
};

// The desktop's shell object, reached through the shell window of the
// desktop (Explorer, running as the logged-on user): what it starts runs as
// that user, not elevated.
bool DesktopShellExecute(const WideString& file, const WideString& parameters) {
  TComPtr<IShellWindows> windows;
  if (FAILED(CoCreateInstance(__uuidof(ShellWindows), nullptr, CLSCTX_LOCAL_SERVER, __uuidof(IShellWindows),
                              reinterpret_cast<void**>(windows.Out()))))
    return false;
  VARIANT desktop, none;
  VariantInit(&desktop);
  VariantInit(&none);
  desktop.vt = VT_I4;
  desktop.lVal = CSIDL_DESKTOP;
  long window = 0;
  TComPtr<IDispatch> found;
  if (windows->FindWindowSW(&desktop, &none, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, found.Out()) != S_OK || !found)
    return false;
  TComPtr<IServiceProvider> provider;
  TComPtr<IShellBrowser> browser;
  TComPtr<IShellView> view;
  TComPtr<IDispatch> background, application;
  TComPtr<IShellFolderViewDual> folderView;
  TComPtr<IShellDispatch2> shell;
  if (FAILED(found->QueryInterface(__uuidof(IServiceProvider), reinterpret_cast<void**>(provider.Out()))) ||
      FAILED(provider->QueryService(kTopLevelBrowser, __uuidof(IShellBrowser), reinterpret_cast<void**>(browser.Out()))) ||
      FAILED(browser->QueryActiveShellView(view.Out())) || !view ||
      FAILED(view->GetItemObject(SVGIO_BACKGROUND, __uuidof(IDispatch), reinterpret_cast<void**>(background.Out()))) ||
      FAILED(background->QueryInterface(__uuidof(IShellFolderViewDual), reinterpret_cast<void**>(folderView.Out()))) ||
      FAILED(folderView->get_Application(application.Out())) || !application ||
      FAILED(application->QueryInterface(__uuidof(IShellDispatch2), reinterpret_cast<void**>(shell.Out()))))
    return false;
  BSTR name = SysAllocString(file.c_str());
  TBstrVariant arguments(parameters), folder(L""), operation(L"open");
  VARIANT show;
  VariantInit(&show);
  show.vt = VT_I4;
  show.lVal = SW_SHOWNORMAL;
  const HRESULT result = shell->ShellExecute(name, arguments.value, folder.value, operation.value, show);
  SysFreeString(name);
  return SUCCEEDED(result);
}
}  // namespace

bool TWin32System::OpenAsUser(const std::string& file, const std::string& parameters) {
  // Not elevated: the program's own start already runs as the user.
  if (!ProcessElevated()) return false;
  const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const bool opened = DesktopShellExecute(Wide(file), Wide(parameters));
  if (SUCCEEDED(apartment)) CoUninitialize();
  return opened;
}

bool TWin32System::StartVerifiedProgram(const std::string& file, const std::string& parameters,
                                        const uint8_t* content, size_t size) {
  const WideString path = Wide(ExtendedLengthPath(file));
  // Held with read sharing alone: nobody can write, rename or delete the file
  // from the check until the program has started (the start itself only
  // reads). A link in its place is opened as the link and fails the check.
  HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (held == INVALID_HANDLE_VALUE) return Failed();
  LARGE_INTEGER length = {};
  bool same = GetFileSizeEx(held, &length) && static_cast<uint64_t>(length.QuadPart) == size;
  std::vector<uint8_t> chunk(64 * 1024);
  for (size_t done = 0; same && done < size;) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min(chunk.size(), size - done));
    same = ReadFile(held, chunk.data(), want, &got, nullptr) && got == want &&
           std::memcmp(chunk.data(), content + done, want) == 0;
    done += want;
  }
  if (!same) {
    CloseHandle(held);
    return FailWith(ERROR_FILE_INVALID);
  }
  WideString command = L"\"" + Wide(file) + L"\"";
  if (!parameters.empty()) command += L" " + Wide(parameters);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  const bool started = CreateProcessW(path.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                      &startup, &process) != 0;
  if (!started) Failed();
  CloseHandle(held);
  if (!started) return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool TWin32System::ReplaceExeIcon(const std::string& iconFile, const std::string& exeFile) {
  TIconDirEntry entry{};
  std::vector<uint8_t> image;
  if (!ReadFirstIconImage(Wide(iconFile), entry, image)) return false;
  const WideString exe = Wide(exeFile);
  const std::vector<WORD> groupLanguages = ResourceLanguages(exe, RT_GROUP_ICON, L"MAINICON");
  const std::vector<WORD> imageLanguages = ResourceLanguages(exe, RT_ICON, MAKEINTRESOURCEW(1));
  HANDLE update = BeginUpdateResourceW(exe.c_str(), FALSE);
  if (!update) return Failed();
  const WORD neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
  // One image and one group entry that describes it, under the neutral
  // language only, so the group never points at an image of another size.
  for (WORD language : imageLanguages)
    if (language != neutral) UpdateResourceW(update, RT_ICON, MAKEINTRESOURCEW(1), language, nullptr, 0);
  for (WORD language : groupLanguages)
    if (language != neutral) UpdateResourceW(update, RT_GROUP_ICON, L"MAINICON", language, nullptr, 0);
  struct {
    uint16_t Reserved = 0, Type = 1, Count = 1;
    TGroupIconEntry Entry;
  } group;
  static_assert(sizeof(TGroupIconEntry) == 14, "group icon entries are packed");
  group.Entry = {entry.Width, entry.Height, entry.ColorCount, 0, entry.Planes, entry.BitCount, entry.BytesInRes, 1};
  const DWORD groupBytes = 6 + sizeof(TGroupIconEntry);
  uint8_t groupData[6 + sizeof(TGroupIconEntry)];
  std::memcpy(groupData, &group, 6);
  std::memcpy(groupData + 6, &group.Entry, sizeof group.Entry);
  const bool written =
      UpdateResourceW(update, RT_ICON, MAKEINTRESOURCEW(1), neutral, image.data(), static_cast<DWORD>(image.size())) &&
      UpdateResourceW(update, RT_GROUP_ICON, L"MAINICON", neutral, groupData, groupBytes);
  if (!written) {
    Failed();
    EndUpdateResourceW(update, TRUE);
    return false;
  }
  return EndUpdateResourceW(update, FALSE) || Failed();
}

MessageAnswer TWin32System::MessageBox(const std::u16string& text, const std::u16string& caption,
                                       MessageButtons buttons, MessageIcon icon) {
  UINT style = MB_TASKMODAL | MB_SETFOREGROUND;
  switch (buttons) {
    case MessageButtons::Ok: style |= MB_OK; break;
    case MessageButtons::OkCancel: style |= MB_OKCANCEL; break;
    case MessageButtons::RetryCancel: style |= MB_RETRYCANCEL; break;
    case MessageButtons::YesNo: style |= MB_YESNO; break;
  }
  switch (icon) {
    case MessageIcon::None: break;
    case MessageIcon::Warning: style |= MB_ICONWARNING; break;
    case MessageIcon::Error: style |= MB_ICONERROR; break;
    case MessageIcon::Information: style |= MB_ICONINFORMATION; break;
    case MessageIcon::Question: style |= MB_ICONQUESTION; break;
  }
  switch (MessageBoxW(nullptr, WideText(text).c_str(), WideText(caption).c_str(), style)) {
    case IDOK: return MessageAnswer::Ok;
    case IDRETRY: return MessageAnswer::Retry;
    case IDYES: return MessageAnswer::Yes;
    case IDNO: return MessageAnswer::No;
    default: return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Cancel;
  }
}
