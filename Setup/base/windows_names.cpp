#include "windows_names.h"

#include <cctype>

#include "ansi_text.h"

namespace {
// The part before the first dot, without trailing blanks, decides: Windows
// takes "NUL.txt", "nul .log" and "Com1.tar.gz" as devices too.
bool IsDeviceName(const std::string& part, std::string& device) {
  std::string base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  base = AsciiUpperCase(base);
  static const char* const fixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  for (const char* name : fixed)
    if (base == name) {
      device = base;
      return true;
    }
  // COM1 to COM9 and LPT1 to LPT9, also with the superscript digits 1, 2, 3
  // of the Western code page, which Windows takes as devices as well.
  if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0)) {
    const unsigned char digit = static_cast<unsigned char>(base[3]);
    if ((digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3) {
      device = base;
      return true;
    }
  }
  return false;
}
}  // namespace

std::string SpecialNameProblem(const std::string& part) {
  if (part == "." || part == "..") return std::string();
  std::string device;
  if (IsDeviceName(part, device)) return "names the device " + device;
  if (!part.empty() && (part.back() == '.' || part.back() == ' ')) return "ends in a dot or blank";
  return std::string();
}
