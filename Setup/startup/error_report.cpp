/*
 * Builds and writes the last-resort error report. GatherErrorReportFacts collects setup, package,
 * command-line and system facts, and ErrorReportText lays them out as CR LF lines.
 * WriteErrorReport saves the install log, writes the text to the temporary folder through a draft
 * file, shows a box and ends the process. ErrorReportState lets only the first failing thread
 * report, and any other waits for it. TReportStage keeps a per-thread stage name that the
 * fatal-error handlers installed by InstallErrorReport pass on.
 */
#include "error_report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ansi_text.h"
#include "exit_codes.h"
#include "number_format.h"
#include "setup_process.h"
#include "system_info.h"
#include "tarn_error.h"
#include "text_encoding.h"
#include "uninstaller.h"

namespace {

// Report numbers tried run from 0 to 99999; past 9999 the name simply grows a fifth digit.
constexpr uint32_t kMaxReportNumber = 100000;

std::string StageText(const std::string& stage) { return stage.empty() ? "Unknown" : stage; }

// Labels shorter than 22 characters are padded with blanks so the colons line up: "ID" gets 20
// blanks, then " : ", the value and CR LF.
std::string ValueLine(const std::string& label, const std::string& value) {
  std::string line = label;
  if (line.size() < 22) line.append(22 - line.size(), ' ');
  return line + " : " + value + "\r\n";
}

// The underline has one dash per character of the title.
std::string Heading(const std::string& title) { return title + "\r\n" + std::string(title.size(), '-') + "\r\n"; }

// Writes the report under a private name and then gives it its final name
// without replacing anything, so two setups failing at once never share a
// number and a report appears only when it is complete. Empty when no
// report could be written.
std::string WriteReportFile(TSystem& system, const std::string& folder, const std::string& text) {
  if (folder.empty()) return std::string();
  // The draft is a new file under a name not known beforehand: a file (or a
  // link) someone left in the temporary folder is never opened or replaced.
  std::string draft;
  std::unique_ptr<TStream> file;
  // The seed mixes the tick count with a stack address, so two processes starting in the same tick
  // still tend to draw different names.
  uint64_t seed = system.TickCount() ^ (reinterpret_cast<uintptr_t>(&text) << 12);
  for (int attempt = 0; attempt < 16 && !file; ++attempt) {
    // Each attempt advances a linear congruential step and names the draft after the seed's upper
    // 32 bits.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    draft = folder + "\\~ErrorLog" + Hex8(static_cast<uint32_t>(seed >> 32)) + ".tmp";
    // CreateNew fails on an existing name, so a taken name just costs one of the 16 attempts.
    file = system.OpenFile(draft, FileMode::CreateNew);
  }
  if (!file) return std::string();
  {
    // UTF-8; a report that is not plain ASCII carries the mark by which
    // editors tell UTF-8 from the code page.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::string bytes = ascii ? text : "\xEF\xBB\xBF" + text;
    const bool written = file->WriteExact(bytes.data(), bytes.size()) && file->Flush();
    // The stream is closed before the draft is deleted or moved.
    file.reset();
    if (!written) {
      system.DeleteFile(draft);
      return std::string();
    }
  }
  for (uint32_t number = 0; number < kMaxReportNumber; ++number) {
    const std::string path = folder + "\\" + ErrorReportName(number);
    if (system.FileExists(path)) continue;
    // The move does not replace: if another process took the name between the check and the move,
    // the move fails, the name now exists, and the next number is tried.
    if (system.MoveFile(draft, path, false)) return path;
    if (!system.FileExists(path)) break;  // not a race for the name: give up
  }
  system.DeleteFile(draft);
  return std::string();
}

}  // namespace

std::string ParamsText(const std::vector<std::string>& arguments) {
  std::string text;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string upper = AsciiUpperCase(arguments[i]);
    if (!text.empty()) text += ' ';
    if (upper == "/J") {
      text += "/j X X.X.X.X";
      // The two arguments after it are left out, unless one is "/J" itself.
      for (int skipped = 0; skipped < 2 && i + 1 < arguments.size(); ++skipped) {
        if (AsciiUpperCase(arguments[i + 1]) == "/J") break;
        ++i;
      }
    } else {
      text += upper;
    }
  }
  return text;
}

// Example: 1073741824 bytes is 1024 whole megabytes, reported as 1025.
uint64_t PhysicalMemoryMB(uint64_t bytes) { return bytes / 1048576 + 1; }

std::string ErrorReportName(uint32_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return "ErrorLog" + digits + ".TXT";
}

std::string ErrorReportMessage(const std::string& stage, const std::string& message, const std::string& path) {
  return StageText(stage) + " Error: " + message + "\r\rError Log Created. Please Include \"" + path +
         "\" with your bug report";
}

TErrorReportFacts GatherErrorReportFacts(TSetupProcess& process, const TOSInfo& os, const std::string& message,
                                         const std::string& stage) {
  TErrorReportFacts facts;
  facts.SetupName = process.SetupInfoFile.Info.SetupName;
  facts.SetupExeName = process.SetupInfoFile.Info.SetupExeName;
  if (process.Package) {
    facts.HasPackage = true;
    facts.ID.assign(process.Package->Header.ID, 4);
    facts.Version = process.Package->Header.Version;
    facts.Count = process.Package->Header.FileCount;
  }
  facts.Stage = stage;
  facts.Message = message;
  facts.Arguments = process.CommandLine.Arguments;
  facts.Product = os.ProductName();
  facts.Edition = os.Edition();
  facts.ServicePack = os.ServicePack();
  facts.BuildNumber = os.BuildNumber();
  facts.ServicePackMajor = os.ServicePackMajor();
  facts.ServicePackMinor = os.ServicePackMinor();
  facts.PhysicalMemoryMB = PhysicalMemoryMB(process.System.PhysicalMemoryBytes());
  facts.CPUSpeedMHz = process.System.CPUSpeedMHz();
  return facts;
}

std::string ErrorReportText(const TErrorReportFacts& facts) {
  std::string text = Heading("General Info");
  text += ValueLine("Setup Name", facts.SetupName);
  text += ValueLine("Setup EXE Name", facts.SetupExeName);
  text += "\r\n" + Heading("Pak Info");
  text += ValueLine("ID", facts.HasPackage ? facts.ID : "");
  text += ValueLine("Version", facts.HasPackage ? std::to_string(facts.Version) : "");
  text += ValueLine("Count", facts.HasPackage ? std::to_string(facts.Count) : "");
  text += "\r\n";
  text += ValueLine("ErrorType", StageText(facts.Stage));
  text += ValueLine("ErrorText", facts.Message);
  text += "\r\n";
  text += ValueLine("Params", ParamsText(facts.Arguments));
  text += ValueLine("ParamCount", std::to_string(facts.Arguments.size()));
  text += "\r\n" + Heading("Windows Info");
  text += ValueLine("Product", facts.Product + " " + facts.Edition);
  text += ValueLine("BuildNumber", std::to_string(facts.BuildNumber));
  text += ValueLine("ServicePack", facts.ServicePack);
  text += ValueLine("ServicePackMajor", std::to_string(facts.ServicePackMajor));
  text += ValueLine("ServicePackMinor", std::to_string(facts.ServicePackMinor));
  text += "\r\n";
  text += ValueLine("Physical Memory", std::to_string(facts.PhysicalMemoryMB) + "MB");
  text += ValueLine("CPU Speed", std::to_string(facts.CPUSpeedMHz) + "Mhz");
  return text;
}

void WriteErrorReport(TSetupProcess& process, const std::string& message, const std::string& stage) {
  TSystem& system = process.System;
  int expected = 0;
  // Only the caller that moves the state from 0 to 1 writes the report; any later caller polls
  // every 10 ms until the state is 2 and then exits with the same code.
  if (!process.ErrorReportState.compare_exchange_strong(expected, 1)) {
    // Another thread is reporting; the process ends with its report.
    while (process.ErrorReportState.load() != 2) system.Sleep(10);
    system.ExitProcess(ExitErrorReport);
  }
  system.LogLine("Error report: " + (StageText(stage) + " Error: " + message));
  std::string path;
  const bool written = RanToEnd([&] {
    SaveInstallLogOnExit(process);
    const TOSInfo os(system);
    const std::string text = ErrorReportText(GatherErrorReportFacts(process, os, message, stage));
    std::string folder = system.TempFolder();
    path = WriteReportFile(system, folder, text);
  });
  // When RanToEnd returns false, any path the work set is dropped and the box says no log was
  // created.
  if (!written) path.clear();
  const std::string shown = path.empty() ? StageText(stage) + " Error: " + message + "\r\rError Log could not be created."
                                         : ErrorReportMessage(stage, message, path);
  system.MessageBox(Utf8ToUtf16(shown), u"Error Report", MessageButtons::Ok, MessageIcon::None);
  // The report is opened only when one was written and message boxes are not suppressed.
  if (!path.empty() && !process.CommandLine.SuppressMessageBoxes) system.ShellStart(path, "", false, nullptr);
  // Set only after the box is answered, so a second failing thread cannot end the process before
  // the user has seen it.
  process.ErrorReportState.store(2);
  system.ExitProcess(ExitErrorReport);
  std::abort();  // ExitProcess never returns
}

namespace {
// The stage per thread; TReportStage swaps it in and restores the outer value on destruction, so
// nested stages unwind in order.
thread_local const char* tReportStage = "";
// Set by InstallErrorReport; the two handlers below dereference it, so they work only after that
// call.
TSetupProcess* gReportingProcess = nullptr;

void ReportFatalError(const char* text) {
  WriteErrorReport(*gReportingProcess, text, TReportStage::Current());
}

void ExitAfterReportFailed() { gReportingProcess->System.ExitProcess(ExitErrorReport); }
}  // namespace

TReportStage::TReportStage(const char* stage) : outer_(tReportStage) { tReportStage = stage; }

TReportStage::~TReportStage() { tReportStage = outer_; }

const char* TReportStage::Current() { return tReportStage; }

void InstallErrorReport(TSetupProcess& process) {
  gReportingProcess = &process;
  SetFatalHandlers(ReportFatalError, ExitAfterReportFailed);
}
