// Machine information and the end of the process.
#include "win32_text.h"  // first: the API headers, without their renaming macros
#include "win32_system.h"

namespace {
using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);

// The true version: GetVersionEx answers what the manifest declares.
bool TrueVersion(OSVERSIONINFOEXW& info) {
  info = {};
  info.dwOSVersionInfoSize = sizeof info;
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto rtlGetVersion = ntdll ? reinterpret_cast<RtlGetVersionFunction>(
                                   reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                             : nullptr;
  if (rtlGetVersion && rtlGetVersion(&info) == 0) return true;
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)) != 0;
}
}  // namespace

uint16_t TWin32System::SystemDefaultLangID() { return GetSystemDefaultLangID(); }

TOSVersion TWin32System::OSVersion() {
  TOSVersion version;
  OSVERSIONINFOEXW info;
  if (!TrueVersion(info)) return version;
  version.NTFamily = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
  version.Major = info.dwMajorVersion;
  version.Minor = info.dwMinorVersion;
  version.Build = info.dwBuildNumber;
  version.ServicePackText = Narrow(info.szCSDVersion);
  version.HasExtendedInfo = true;
  version.ServicePackMajor = info.wServicePackMajor;
  version.ServicePackMinor = info.wServicePackMinor;
  version.SuiteMask = info.wSuiteMask;
  version.ProductType = info.wProductType;
  version.MediaCenter = GetSystemMetrics(SM_MEDIACENTER) != 0;
  version.TabletPC = GetSystemMetrics(SM_TABLETPC) != 0;
  return version;
}

uint64_t TWin32System::PhysicalMemoryBytes() {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

uint32_t TWin32System::CPUSpeedMHz() {
  DWORD speed = 0, bytes = sizeof speed;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", L"~MHz",
                   RRF_RT_REG_DWORD, nullptr, &speed, &bytes) != ERROR_SUCCESS)
    return 0;
  return speed;
}

uint64_t TWin32System::TickCount() { return GetTickCount64(); }

void TWin32System::Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

void TWin32System::ExitProcess(int exitCode) { ::ExitProcess(static_cast<UINT>(exitCode)); }

// The system's fatal-exit box ends the process itself, with a code of its
// own: the same box is shown here, and the process ends with exitCode.
void TWin32System::FatalExit(const std::u16string& text, int exitCode) {
  MessageBoxW(nullptr, WideText(text).c_str(), L"Fatal Application Exit",
              MB_OK | MB_ICONERROR | MB_SYSTEMMODAL | MB_SETFOREGROUND);
  ::ExitProcess(static_cast<UINT>(exitCode));
}
