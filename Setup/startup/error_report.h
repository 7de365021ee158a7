// The last-resort error path: writes a plain-text report into the temporary
// folder, tells the user where it is, opens it and ends the process with
// ExitErrorReport. One report per process, whichever thread fails first.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "system_services.h"

struct TSetupProcess;
class TOSInfo;

// stage: "Verification Stage", "Setup Thread" or empty ("Unknown"). Saves the
// install log first when this run recorded anything, so that what was
// created stays removable.
[[noreturn]] void WriteErrorReport(TSetupProcess& process, const std::string& message, const std::string& stage);

// The stage an error raised on this thread is reported with, while the
// object lives.
class TReportStage {
 public:
  explicit TReportStage(const char* stage);
  ~TReportStage();
  TReportStage(const TReportStage&) = delete;
  TReportStage& operator=(const TReportStage&) = delete;
  static const char* Current();

 private:
  const char* outer_;
};

// Runs work; an error it raises ends in the error report of stage. With
// exceptions they are caught here; without them the fatal-error handler
// (InstallErrorReport) reports them with the innermost stage of the thread.
template <class F>
void ReportingErrors(TSetupProcess& process, const char* stage, F&& work) {
  TReportStage reportStage(stage);
#if defined(__cpp_exceptions)
  try {
    work();
  } catch (const EProcessExit&) {
    throw;
  } catch (const std::exception& e) {
    WriteErrorReport(process, e.what(), stage);
  } catch (...) {
    WriteErrorReport(process, "Unknown exception", stage);
  }
#else
  work();
#endif
}

// Makes the error report the fatal-error handler of the program, for
// process (the setup program does this once, at its start).
void InstallErrorReport(TSetupProcess& process);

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
