// The registry. Reads open keys for reading only and never create them.
//
// One view for both builds: HKLM and HKCU are read and written as the 32-bit
// build sees them. On 64-bit Windows the x86_64 build asks for the 32-bit
// view (KEY_WOW64_32KEY: HKLM\SOFTWARE is HKLM\SOFTWARE\Wow6432Node), so an
// install folder, a value or an uninstall entry one build wrote is found by
// the other, and by patches made with either. For the i686 build the flag
// names the view it has anyway; 32-bit Windows ignores it.
#include "win32_text.h"  // first: the API headers, without their renaming macros
#include "win32_system.h"

namespace {

HKEY RootKey(RegRoot root) {
  switch (root) {
    case RegRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    case RegRoot::CurrentUser: return HKEY_CURRENT_USER;
    case RegRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
    case RegRoot::Users: return HKEY_USERS;
    case RegRoot::CurrentConfig: return HKEY_CURRENT_CONFIG;
  }
  return HKEY_LOCAL_MACHINE;
}

REGSAM View(RegRoot root) {
  return root == RegRoot::LocalMachine || root == RegRoot::CurrentUser ? KEY_WOW64_32KEY : 0;
}

// Key paths as the script writes them may carry leading or doubled
// backslashes; the API takes neither.
WideString KeyPath(const std::string& key) {
  WideString path;
  for (wchar_t c : Wide(key)) {
    if (c == L'\\' && (path.empty() || path.back() == L'\\')) continue;
    path += c;
  }
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

class TKey {
 public:
  ~TKey() {
    if (key_) RegCloseKey(key_);
  }
  LONG Open(RegRoot root, const std::string& key, REGSAM access) {
    return RegOpenKeyExW(RootKey(root), KeyPath(key).c_str(), 0, access | View(root), &key_);
  }
  LONG Create(RegRoot root, const std::string& key, REGSAM access) {
    return RegCreateKeyExW(RootKey(root), KeyPath(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           access | View(root), nullptr, &key_, nullptr);
  }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

bool Done(LONG result) { return result == ERROR_SUCCESS || FailWith(static_cast<DWORD>(result)); }

}  // namespace

RegReadResult TWin32System::RegReadString(RegRoot root, const std::string& key, const std::string& name,
                                          std::string& value) {
  value.clear();
  TKey opened;
  LONG result = opened.Open(root, key, KEY_QUERY_VALUE);
  if (result != ERROR_SUCCESS) return FailWith(static_cast<DWORD>(result)), RegReadResult::NoKey;
  const WideString valueName = Wide(name);
  DWORD type = 0, bytes = 0;
  result = RegQueryValueExW(opened.Get(), valueName.c_str(), nullptr, &type, nullptr, &bytes);
  if (result != ERROR_SUCCESS) return FailWith(static_cast<DWORD>(result)), RegReadResult::NoValue;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return RegReadResult::NotAString;
  WideString data(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  result = RegQueryValueExW(opened.Get(), valueName.c_str(), nullptr, &type,
                            reinterpret_cast<BYTE*>(&data[0]), &bytes);
  if (result != ERROR_SUCCESS) return FailWith(static_cast<DWORD>(result)), RegReadResult::NoValue;
  data.resize(bytes / sizeof(wchar_t));
  while (!data.empty() && data.back() == L'\0') data.pop_back();
  value = Narrow(data);
  return RegReadResult::Ok;
}

bool TWin32System::RegWriteString(RegRoot root, const std::string& key, const std::string& name,
                                  const std::string& value) {
  TKey opened;
  if (!Done(opened.Create(root, key, KEY_SET_VALUE))) return false;
  const WideString data = Wide(value);
  return Done(RegSetValueExW(opened.Get(), Wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))));
}

bool TWin32System::RegWriteDWord(RegRoot root, const std::string& key, const std::string& name, uint32_t value) {
  TKey opened;
  if (!Done(opened.Create(root, key, KEY_SET_VALUE))) return false;
  const DWORD data = value;
  return Done(RegSetValueExW(opened.Get(), Wide(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                             sizeof data));
}

bool TWin32System::RegCreateKey(RegRoot root, const std::string& key) {
  TKey opened;
  return Done(opened.Create(root, key, KEY_QUERY_VALUE));
}

bool TWin32System::RegKeyExists(RegRoot root, const std::string& key) {
  TKey opened;
  return opened.Open(root, key, KEY_QUERY_VALUE) == ERROR_SUCCESS;
}

bool TWin32System::RegDeleteValue(RegRoot root, const std::string& key, const std::string& name) {
  TKey opened;
  if (!Done(opened.Open(root, key, KEY_SET_VALUE))) return false;
  return Done(::RegDeleteValueW(opened.Get(), Wide(name).c_str()));
}

bool TWin32System::RegDeleteKey(RegRoot root, const std::string& key) {
  const WideString path = KeyPath(key);
  if (path.empty()) return FailWith(ERROR_ACCESS_DENIED);  // never a root
  return Done(::RegDeleteKeyExW(RootKey(root), path.c_str(), View(root), 0));
}
