// The last-resort error path: writes a plain-text report into the temporary
// folder, tells the user where it is, opens it and ends the process with
// ExitErrorReport. One report per process, whichever thread fails first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TSetupProcess;
class TOSInfo;

// stage: "Verification Stage", "Setup Thread" or empty ("Unknown"). Saves the
// install log first when this run recorded anything, so that what was
// created stays removable.
[[noreturn]] void WriteErrorReport(TSetupProcess& process, const std::string& message, const std::string& stage);

// What the report says, gathered before it is written.
struct TErrorReportFacts {
  std::string SetupName, SetupExeName;
  bool HasPackage = false;
  std::string ID;  // the header's four magic bytes
  uint32_t Version = 0, Count = 0;
  std::string Stage, Message;
  std::vector<std::string> Arguments;
  std::string Product, Edition, ServicePack;
  uint32_t BuildNumber = 0;
  uint16_t ServicePackMajor = 0, ServicePackMinor = 0;
  uint64_t PhysicalMemoryMB = 0;
  uint32_t CPUSpeedMHz = 0;
};

TErrorReportFacts GatherErrorReportFacts(TSetupProcess& process, const TOSInfo& os, const std::string& message,
                                         const std::string& stage);
// The report's text, lines ending in CR LF.
std::string ErrorReportText(const TErrorReportFacts& facts);
// The arguments upper-cased and joined by blanks; "/J" and the two arguments
// after it become "/j X X.X.X.X".
std::string ParamsText(const std::vector<std::string>& arguments);
// Whole megabytes of physical memory, plus one.
uint64_t PhysicalMemoryMB(uint64_t bytes);
// "ErrorLog0000.TXT", "ErrorLog0042.TXT", "ErrorLog12345.TXT".
std::string ErrorReportName(uint32_t number);
// The box's text after the report was written to path.
std::string ErrorReportMessage(const std::string& stage, const std::string& message, const std::string& path);
