// "writeregstr", "writeregstr_url", "createshortcut", "execute" and
// "message". What they create is recorded in the install log; parameters are
// expanded into locals and never stored back into the loaded script, so a
// line that runs again (through "goto") behaves the same.
#include "ansi_text.h"
#include "folder_helpers.h"
#include "path_variables.h"
#include "progress.h"
#include "registry_entries.h"
#include "registry_roots.h"
#include "run_steps.h"
#include "script_lines.h"
#include "setup_process.h"
#include "text_encoding.h"

namespace {
// Registry values whose root, key or value name holds a double quote cannot
// be recorded so that the uninstaller finds them again; they are neither
// written nor recorded, and the user is told which one was skipped.
void ReportRefusedRegistryValue(TSetupProcess& process, const std::string& root, const std::string& key,
                                const std::string& name) {
  process.System.MessageBox(u"Registry value not written: a double quote in its root, key or name cannot be "
                            u"recorded for the uninstaller.\n" +
                                Utf8ToUtf16(root + "\\" + key + " [" + name + "]"),
                            u"Setup Error", MessageButtons::Ok, MessageIcon::Error);
}

RegRoot RootOf(const std::string& name) { return static_cast<RegRoot>(RegRootIndex(name)); }
}  // namespace

void TRunSteps::RunWriteRegStr(int32_t index) {
  const TCompLine& line = ScriptLine(process_, index);
  const std::string& root = line.Param(1);
  const std::string& key = line.Param(2);
  const std::string& name = line.Param(3);
  const std::string& value = line.Param(4);
  std::optional<std::string> entry = FormatRegistryEntry(root, key, name, value);
  if (!entry) {
    ReportRefusedRegistryValue(process_, root, key, name);
    return;
  }
  // A value that cannot be written is still recorded: the uninstaller's
  // removal of a value that is not there does no harm.
  process_.System.RegWriteString(RootOf(root), RegistryKeyPath(key), name, ExpandPathVariables(process_, value));
  process_.InstallLog.AddRegistryValue(*entry);
}

void TRunSteps::RunWriteRegStrURL(int32_t index) {
  const TCompLine& line = ScriptLine(process_, index);
  const std::string& protocol = line.Param(1);
  const std::string iconKey = protocol + "\\DefaultIcon\\";
  const std::string commandKey = protocol + "\\shell\\open\\command\\";
  std::vector<std::string> entries;
  for (const auto& [key, name] : {std::pair{protocol, std::string()}, std::pair{protocol, std::string("URL Protocol")},
                                  std::pair{iconKey, std::string()}, std::pair{commandKey, std::string()}}) {
    std::optional<std::string> entry = FormatRegistryEntry("HKCR", key, name, "");
    if (!entry) {
      ReportRefusedRegistryValue(process_, "HKCR", key, name);
      return;
    }
    entries.push_back(*entry);
  }

  TSystem& system = process_.System;
  system.RegWriteString(RegRoot::ClassesRoot, RegistryKeyPath(protocol), "", "URL:" + protocol + " Protocol");
  system.RegWriteString(RegRoot::ClassesRoot, RegistryKeyPath(protocol), "URL Protocol", "");
  system.RegWriteString(RegRoot::ClassesRoot, RegistryKeyPath(iconKey), "", ExpandPathVariables(process_, line.Param(2)));
  std::string command = "\"" + ExpandPathVariables(process_, line.Param(3)) + "\"";
  for (size_t i = 3; i < line.Params.size(); ++i) command += " \"" + line.Params[i] + "\"";
  system.RegWriteString(RegRoot::ClassesRoot, RegistryKeyPath(commandKey), "", command);
  for (const std::string& entry : entries) process_.InstallLog.AddRegistryValue(entry);
}

void TRunSteps::RunCreateShortCut(int32_t index) {
  const TCompLine& line = ScriptLine(process_, index);
  const std::string link = ExpandPathVariables(process_, line.Param(1));
  const std::string target = ExpandPathVariables(process_, line.Param(2));
  const std::string arguments = ExpandPathVariables(process_, line.Param(3));
  if (line.Params.size() >= 4)
    CreateShortcutWithIcon(process_, link, target, arguments, ExpandPathVariables(process_, line.Param(4)));
  else
    CreateShortcutSimple(process_, link, target, arguments);
  process_.InstallLog.AddFile(link);
}

bool IsDocumentFile(const std::string& file) {
  if (file.find("://") != std::string::npos) return true;  // a web page
  const size_t slash = file.find_last_of("\\/");
  const size_t dot = file.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string extension = AsciiLowerCase(file.substr(dot + 1));
  for (const char* program : {"exe", "com", "bat", "cmd", "msi", "pif", "scr"})
    if (extension == program) return false;
  return true;
}

void TRunSteps::RunExecute(int32_t index) {
  const TCompLine& line = ScriptLine(process_, index);
  const std::string file = ExpandPathVariables(process_, line.Param(1));
  const std::string parameters = line.Params.size() > 1 ? ExpandPathVariables(process_, line.Param(2)) : "";
  // A document (a readme, a web page, a shortcut to the game) is the
  // player's: an elevated setup has the desktop's shell open it as the
  // logged-on user, and does not wait for it. A program (a helper that needs
  // the setup's rights) and a document that cannot be opened that way start
  // here and are waited for; stopping the run ends the wait. A failed start
  // is not reported, as before.
  if (IsDocumentFile(file) && process_.System.OpenAsUser(file, parameters)) return;
  process_.System.ShellStart(file, parameters, true, &process_.StopRequested);
}

void TRunSteps::RunMessage(int32_t index) {
  const TCompLine& line = ScriptLine(process_, index);
  SetStatusText(process_, process_.Languages.Translate(Utf8ToUtf16(line.Param(1))));
}
