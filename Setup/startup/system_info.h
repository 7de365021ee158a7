// Windows naming for the error report: product, edition and service pack
// from the version figures the platform reports (and, where those do not
// tell, two registry keys read without creating them).
#pragma once

#include <cstdint>
#include <string>

#include "system_services.h"

class TOSInfo {
 public:
  // Reads the version once; the registry is asked only where the version
  // figures do not decide.
  explicit TOSInfo(TSystem& system);
  TOSInfo(const TOSVersion& version, TSystem& system);

  // 0 unknown, 1 Windows 95 ... 11 Windows Server 2008 R2.
  int ProductCode() const;
  std::string ProductName() const;
  std::string Edition() const;
  std::string ServicePack() const;
  // 0 not NT; 1 unknown; 2 workstation; 3 server; 4 domain controller;
  // 5 advanced server (registry only).
  int ProductTypeClass() const;
  bool IsServer() const;
  uint32_t BuildNumber() const { return version_.Build; }
  uint16_t ServicePackMajor() const { return version_.HasExtendedInfo ? version_.ServicePackMajor : 0; }
  uint16_t ServicePackMinor() const { return version_.HasExtendedInfo ? version_.ServicePackMinor : 0; }

 private:
  TOSVersion version_;
  int registryClass_ = 1;       // from ProductOptions, without extended information
  bool hotfix246009_ = false;   // NT4 "Service Pack 6a"
};
