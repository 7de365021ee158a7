/*
 * TOSInfo turns the platform's version figures into the names the error report shows. The
 * constructor keeps the version and, only where those figures do not decide, reads two registry
 * values once: the ProductOptions type for NT without extended information, and the Q246009 hotfix
 * key for NT4 with Service Pack 6. ProductCode maps major and minor numbers to a code that indexes
 * the product names. ProductTypeClass, IsServer, Edition and ServicePack derive their answers from
 * that code, the suite mask and the two stored registry results.
 */
#include "system_info.h"

#include "ansi_text.h"

namespace {
// Indexed by ProductCode, so the order must match codes 0 to 11; a new code needs its name here at
// the same position.
const char* const kProductNames[] = {
    "Unknown OS",         "Windows 95",     "Windows 98",          "Windows Me",
    "Windows NT4",        "Windows 2000",   "Windows XP",          "Windows Server2003",
    "Windows Vista",      "Windows Server 2008", "Windows 7",      "Windows Server 2008 R2"};

constexpr uint16_t kSuiteEnterprise = 2, kSuiteDatacenter = 128, kSuiteBlade = 1024, kSuitePersonal = 512;

bool Is(const TOSVersion& v, uint32_t major, uint32_t minor) { return v.Major == major && v.Minor == minor; }
}  // namespace

TOSInfo::TOSInfo(TSystem& system) : TOSInfo(system.OSVersion(), system) {}

TOSInfo::TOSInfo(const TOSVersion& version, TSystem& system) : version_(version) {
  // If the value cannot be read or matches none of the three types, registryClass_ keeps 1,
  // unknown.
  if (version_.NTFamily && !version_.HasExtendedInfo) {
    std::string type;
    if (system.RegReadString(RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions",
                             "ProductType", type) == RegReadResult::Ok) {
      if (AsciiSameText(type, "WINNT")) registryClass_ = 2;
      else if (AsciiSameText(type, "LANMANNT")) registryClass_ = 3;
      else if (AsciiSameText(type, "SERVERNT")) registryClass_ = 5;
    }
  }
  // version_ is already set here, so ProductCode can be used; the hotfix key turns ServicePack's
  // answer into "Service Pack 6a".
  if (ProductCode() == 4 && AsciiSameText(version_.ServicePackText, "Service Pack 6"))
    hotfix246009_ = system.RegKeyExists(RegRoot::LocalMachine,
                                        "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009");
}

int TOSInfo::ProductCode() const {
  const TOSVersion& v = version_;
  if (!v.NTFamily) {
    if (Is(v, 4, 0)) return 1;
    if (Is(v, 4, 10)) return 2;
    if (Is(v, 4, 90)) return 3;
    return 0;
  }
  if (Is(v, 4, 0)) return 4;
  if (Is(v, 5, 0)) return 5;
  if (Is(v, 5, 1)) return 6;
  if (Is(v, 5, 2)) return 7;
  // ProductType 1 is the workstation type (see ProductTypeClass), so 6.0 with type 1 gives Vista
  // (8); any other type gives Server 2008 (9).
  if (Is(v, 6, 0)) return v.ProductType == 1 ? 8 : 9;
  if (Is(v, 6, 1)) return v.ProductType == 1 ? 10 : 11;
  return 0;
}

// ProductCode returns only 0 to 11, so the index stays inside the table.
std::string TOSInfo::ProductName() const { return kProductNames[ProductCode()]; }

int TOSInfo::ProductTypeClass() const {
  if (!version_.NTFamily) return 0;
  // Without extended information ProductType is not used; the constructor's registry result
  // stands.
  if (!version_.HasExtendedInfo) return registryClass_;
  switch (version_.ProductType) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 3;
    default: return 1;
  }
}

bool TOSInfo::IsServer() const {
  const int kind = ProductTypeClass();
  return kind == 3 || kind == 4 || kind == 5;
}

std::string TOSInfo::Edition() const {
  if (!version_.NTFamily) return "";
  const uint16_t suite = version_.SuiteMask;
  const int code = ProductCode();
  // For example, registryClass_ 3 on version 4.0 gives "Server 4.0"; class 1 gives an empty
  // edition.
  if (!version_.HasExtendedInfo) {
    const char* kind = registryClass_ == 2 ? "WorkStation" : registryClass_ == 3 ? "Server"
                       : registryClass_ == 5 ? "Advanced Server" : nullptr;
    if (!kind) return "";
    return std::string(kind) + " " + std::to_string(version_.Major) + "." + std::to_string(version_.Minor);
  }
  if (IsServer()) {
    switch (code) {
      // The checks run in order, so a mask with several suite bits takes the first match.
      case 4: return suite & kSuiteEnterprise ? "Server 4.0, Enterprise Edition" : "Server 4.0";
      case 5:
        if (suite & kSuiteDatacenter) return "Datacenter Server";
        if (suite & kSuiteEnterprise) return "Advanced Server";
        return "Standard Edition";
      case 7:
        if (suite & kSuiteDatacenter) return "DataCenter Edition";
        if (suite & kSuiteEnterprise) return "Enterprise Edition";
        if (suite & kSuiteBlade) return "Web Edition";
        return "Standard Edition";
      default: return "";
    }
  }
  switch (code) {
    case 4: return "Workstation 4.0";
    case 5: return "Professional";
    case 6:
      if (version_.MediaCenter) return "Media Center Edition";
      if (version_.TabletPC) return "Tablet PC Edition";
      if (suite & kSuitePersonal) return "Home Edition";
      return "Professional";
    default: return "";
  }
}

std::string TOSInfo::ServicePack() const {
  const std::string& text = version_.ServicePackText;
  if (!version_.NTFamily) {
    if (text.empty()) return "";
    // For example, Windows 95 with text "b" upper-cases to 'B' and reports "OSR2".
    const char first = static_cast<char>(AsciiUpperCase(text.substr(0, 1))[0]);
    if (ProductCode() == 1 && (first == 'B' || first == 'C')) return "OSR2";
    if (ProductCode() == 2 && first == 'A') return "SE";
    return "";
  }
  if (hotfix246009_) return "Service Pack 6a";
  return text;
}
