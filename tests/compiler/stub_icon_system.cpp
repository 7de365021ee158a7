// stub_icon_system EXE ICO: gives EXE the icon group "MAINICON" of ICO with
// the platform's resource update functions, the way mksetup's own icon
// writer is meant to: the old group and its images go (in every language of
// the group), the icon's images become icons 1..n and the group is added in
// the neutral language. The reference the icon writer is checked against.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }

struct TOldGroup {
  std::vector<WORD> Languages;
  std::vector<WORD> IconIds;
};

BOOL CALLBACK CollectLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param) {
  auto* old = reinterpret_cast<TOldGroup*>(param);
  old->Languages.push_back(language);
  HRSRC found = FindResourceExW(module, type, name, language);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const uint8_t* data = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
  const DWORD size = found ? SizeofResource(module, found) : 0;
  if (data && size >= 6) {
    const size_t n = U16(data + 4);
    for (size_t i = 0; i < n && 6 + 14 * (i + 1) <= size; ++i) old->IconIds.push_back(U16(data + 6 + 14 * i + 12));
  }
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: stub_icon_system EXE ICO\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::string ico((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const uint8_t* p = reinterpret_cast<const uint8_t*>(ico.data());
  if (ico.size() < 6 || (ico.size() - 6) / 16 < U16(p + 4)) return 1;
  const size_t count = U16(p + 4);

  TOldGroup old;
  HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return 1;
  EnumResourceLanguagesW(module, MAKEINTRESOURCEW(14), L"MAINICON", CollectLanguage, reinterpret_cast<LONG_PTR>(&old));
  FreeLibrary(module);

  HANDLE update = BeginUpdateResourceW(argv[1], FALSE);
  if (!update) return 1;
  for (WORD language : old.Languages) {
    UpdateResourceW(update, MAKEINTRESOURCEW(14), L"MAINICON", language, nullptr, 0);
    for (WORD id : old.IconIds) UpdateResourceW(update, MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(id), language, nullptr, 0);
  }
  std::string group = ico.substr(0, 6);
  bool ok = true;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = p + 6 + 16 * i;
    const uint32_t size = U32(e + 8), offset = U32(e + 12);
    if (offset > ico.size() || size > ico.size() - offset) return 1;
    group.append(reinterpret_cast<const char*>(e), 12);
    group += static_cast<char>((i + 1) & 0xFF);
    group += static_cast<char>((i + 1) >> 8);
    std::string image = ico.substr(offset, size);
    ok = ok && UpdateResourceW(update, MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(i + 1), 0, &image[0], size);
  }
  ok = ok && UpdateResourceW(update, MAKEINTRESOURCEW(14), L"MAINICON", 0, &group[0], static_cast<DWORD>(group.size()));
  return EndUpdateResourceW(update, ok ? FALSE : TRUE) && ok ? 0 : 1;
}
