#include "stub_icon.h"

#include <cstdint>
#include <vector>

#include "TNI_CompilerThread.h"
#include "TNI_Language.h"
#include "buffer_type.h"
#include "file_stream.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

struct TIconImage {
  uint8_t Width, Height, Colours, Reserved;
  uint16_t Planes, BitCount;
  std::string Data;
};

// The .ico layout: u16 0, u16 1, u16 n, then n 16-byte entries (w, h,
// colours, reserved, planes, bit count, u32 size, u32 offset).
bool ReadIconFile(const std::string& path, std::vector<TIconImage>& images, std::string& why) {
  std::string raw;
  if (!ReadWholeFile(path, raw)) {
    why = "cannot read " + path;
    return false;
  }
  const uint8_t* p = reinterpret_cast<const uint8_t*>(raw.data());
  if (raw.size() < 6 || LoadU16(p) != 0 || LoadU16(p + 2) != 1 || LoadU16(p + 4) == 0) {
    why = path + " is not an icon file";
    return false;
  }
  const size_t count = LoadU16(p + 4);
  if (raw.size() < 6 + 16 * count) {
    why = path + " is cut short";
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = p + 6 + 16 * i;
    const uint32_t size = LoadU32(e + 8), offset = LoadU32(e + 12);
    if (size == 0 || offset > raw.size() || size > raw.size() - offset) {
      why = path + ": image " + std::to_string(i + 1) + " lies outside the file";
      return false;
    }
    images.push_back({e[0], e[1], e[2], e[3], LoadU16(e + 4), LoadU16(e + 6), raw.substr(offset, size)});
  }
  return true;
}

}  // namespace

#ifdef _WIN32

namespace {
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
  // GRPICONDIR: u16 0, u16 1, u16 n, then n 14-byte entries ending in a u16 id.
  if (data && size >= 6) {
    const size_t n = LoadU16(data + 4);
    for (size_t i = 0; i < n && 6 + 14 * (i + 1) <= size; ++i) old->IconIds.push_back(LoadU16(data + 6 + 14 * i + 12));
  }
  return TRUE;
}
}  // namespace

bool ApplyStubIcon(const std::string& exePath, const std::string& iconPath, std::string& why) {
  std::vector<TIconImage> images;
  if (!ReadIconFile(iconPath, images, why)) return false;
  if (images.size() > 0x7FFF) {
    why = iconPath + " holds too many images";
    return false;
  }
  const std::u16string wide = LanguageText::FromUtf8(CompilerPath::Native(exePath));
  const std::wstring exe(wide.begin(), wide.end());

  // What the old group named, so that no image of it is left behind.
  TOldGroup old;
  if (HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
    EnumResourceLanguagesW(module, MAKEINTRESOURCEW(14), L"MAINICON", CollectLanguage, reinterpret_cast<LONG_PTR>(&old));
    FreeLibrary(module);
  } else {
    why = exePath + " is not a Windows program";
    return false;
  }

  HANDLE update = BeginUpdateResourceW(exe.c_str(), FALSE);
  if (!update) {
    why = "cannot update the resources of " + exePath;
    return false;
  }
  for (WORD language : old.Languages) {
    UpdateResourceW(update, MAKEINTRESOURCEW(14), L"MAINICON", language, nullptr, 0);
    for (WORD id : old.IconIds) UpdateResourceW(update, MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(id), language, nullptr, 0);
  }
  const WORD neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
  TBytes group;
  PutU16(group, 0);
  PutU16(group, 1);
  PutU16(group, static_cast<uint16_t>(images.size()));
  bool ok = true;
  for (size_t i = 0; i < images.size(); ++i) {
    const TIconImage& image = images[i];
    PutU8(group, image.Width);
    PutU8(group, image.Height);
    PutU8(group, image.Colours);
    PutU8(group, image.Reserved);
    PutU16(group, image.Planes);
    PutU16(group, image.BitCount);
    PutU32(group, static_cast<uint32_t>(image.Data.size()));
    PutU16(group, static_cast<uint16_t>(i + 1));
    ok = ok && UpdateResourceW(update, MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(i + 1), neutral,
                               const_cast<char*>(image.Data.data()), static_cast<DWORD>(image.Data.size()));
  }
  ok = ok && UpdateResourceW(update, MAKEINTRESOURCEW(14), L"MAINICON", neutral, group.data(),
                             static_cast<DWORD>(group.size()));
  if (!EndUpdateResourceW(update, ok ? FALSE : TRUE) || !ok) {
    why = "cannot update the resources of " + exePath;
    return false;
  }
  return true;
}

#else

bool ApplyStubIcon(const std::string&, const std::string& iconPath, std::string& why) {
  std::vector<TIconImage> images;
  if (!ReadIconFile(iconPath, images, why)) return false;
  why = "icons can only be applied to the setup program when mksetup runs on Windows";
  return false;
}

#endif
