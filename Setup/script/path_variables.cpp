/*
 * Expands and collapses the path variables of setup script text. ExpandPathVariablesT replaces
 * each "$NAME" of its table, found ignoring case, with a folder held by the process. It then
 * expands "%NAME%" tokens from EnvironmentTable and merges runs of backslashes. One template
 * serves 8-bit and UTF-16 text, and Convert turns the stored 8-bit values into the text's type.
 * LoadEnvironmentTable must fill EnvironmentTable before tokens can expand, and
 * CollapsePathVariables turns folders back into variables for install-log paths.
 */
#include "path_variables.h"

#include <charconv>

#include "ansi_text.h"
#include "path_variable_names.h"
#include "setup_process.h"
#include "text_encoding.h"
#include "text_replace.h"

namespace {

template <typename C>
C FoldAscii(C c) {
  // Only ASCII letters fold, so 'q' matches 'Q', while characters outside a-z are compared as they
  // are.
  return (c >= 'a' && c <= 'z') ? static_cast<C>(c - ('a' - 'A')) : c;
}

template <typename C>
bool ContainsNoCase(std::basic_string_view<C> text, std::basic_string_view<C> search) {
  if (search.empty() || search.size() > text.size()) return search.empty();
  for (size_t at = 0; at + search.size() <= text.size(); ++at) {
    size_t i = 0;
    while (i < search.size() && FoldAscii(text[at + i]) == FoldAscii(search[i])) ++i;
    if (i == search.size()) return true;
  }
  return false;
}

// One backslash for every run of them, except that two leading backslashes of
// a network path stay two.
template <typename C>
std::basic_string<C> CollapseBackslashes(const std::basic_string<C>& text) {
  std::basic_string<C> out;
  out.reserve(text.size());
  size_t i = 0, keep = 0;
  // A leading run of two or more backslashes becomes exactly two and is skipped past, so the pair
  // never merges; elsewhere "C:\App\\bin" becomes "C:\App\bin".
  if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') {
    out.append(2, C('\\'));
    keep = 2;
    while (i < text.size() && text[i] == '\\') ++i;
  }
  for (; i < text.size(); ++i) {
    if (text[i] == '\\' && out.size() > keep && out.back() == '\\') continue;
    out.push_back(text[i]);
  }
  return out;
}

template <typename S>
S Convert(const std::string& ansi);
template <>
std::string Convert<std::string>(const std::string& ansi) { return ansi; }
template <>
std::u16string Convert<std::u16string>(const std::string& ansi) { return Utf8ToUtf16(ansi); }

std::string AppDataFolder(TSetupProcess& process) {
  std::string folder = process.System.ShellFolderPath(ShellFolder::AppData);
  return AddTrailingBackslash(folder);
}

template <typename S>
S ExpandEnvironmentTokensT(const TSetupProcess& process, const S& text) {
  using C = typename S::value_type;
  if (text.find(C('%')) == S::npos || process.EnvironmentTable.empty()) return text;
  // Entries are applied in table order to the result so far, so a value that itself holds a later
  // entry's "%NAME%" is expanded as well.
  S result = text;
  const S percent(1, C('%'));
  // Entries with an empty name (the per-drive current folders, "=C:=C:\...")
  // would turn every literal "%%" into their value: they match nothing.
  for (const TSysVar& var : process.EnvironmentTable)
    if (!var.Name.empty()) result = ReplaceAll(result, percent + Convert<S>(var.Name) + percent, Convert<S>(var.Value));
  return result;
}

template <typename S>
S ExpandPathVariablesT(TSetupProcess& process, const S& text) {
  using C = typename S::value_type;
  using View = std::basic_string_view<C>;
  const std::string& installDir = process.SetupInfoFile.Info.InstallDir;
  // Each name is paired with the process field that holds its value; the null pointer marks
  // "$APPDATA", whose folder is asked of the system instead.
  const struct {
    const char* name;
    const std::string* value;
  } fixed[] = {
      {"$INSTDIR", &installDir},
      {"$INSTALLDIR", &installDir},
      {"$SMPROGRAMS", &process.StartMenuProgramsDir},
      {"$PROGRAMFILES", &process.ProgramFilesDir},
      {"$APPDATA", nullptr},
      {"$DESKTOP", &process.DesktopDir},
      {"$CDDRIVE", &process.CDDriveRoot},
      {"$LANGUAGESELECTION", &process.LanguageSelection},
      // The all-users folders; neither name holds another variable's name.
      {"$COMMONSMPROGRAMS", &process.CommonStartMenuProgramsDir},
      {"$COMMONDESKTOP", &process.CommonDesktopDir},
  };
  // Only the count is checked; the names here and their order must be kept in step with
  // PathVariableNames by hand.
  static_assert(sizeof fixed / sizeof fixed[0] == PathVariableNames.size(), "one list of path variables");
  S result = text;
  for (const auto& variable : fixed) {
    const S name = Convert<S>(variable.name);
    // Every variable begins with "$": a text without one has nothing to do.
    if (result.find(C('$')) == S::npos) break;
    if (!ContainsNoCase(View(result), View(name))) continue;
    // The application-data folder is read anew on each use.
    const std::string value = variable.value ? *variable.value : AppDataFolder(process);
    result = ReplaceAll(result, name, Convert<S>(value));
  }
  // Environment tokens come after the variables, so a folder value holding "%NAME%" is expanded
  // too. The backslash merge comes last, so install folder "C:\App\" in "$INSTDIR\bin" gives
  // "C:\App\bin".
  result = ExpandEnvironmentTokensT(process, result);
  return CollapseBackslashes(result);
}

}  // namespace

std::string ExpandPathVariables(TSetupProcess& process, const std::string& text) {
  return ExpandPathVariablesT(process, text);
}

std::u16string ExpandPathVariables(TSetupProcess& process, const std::u16string& text) {
  return ExpandPathVariablesT(process, text);
}

// The all-users folders are not collapsed: paths below them are recorded as
// they are, which the uninstaller removes just as well.
std::string CollapsePathVariables(TSetupProcess& process, const std::string& text) {
  std::string result = text;
  auto collapse = [&result](const std::string& folder, const char* name) {
    // An empty folder is skipped, so an unset field replaces nothing.
    if (!folder.empty()) result = ReplaceAll(result, folder, name);
  };
  // The install folder goes first: with ProgramFilesDir "C:\Program Files", "C:\Program
  // Files\App\a.exe" under install folder "C:\Program Files\App" becomes "$INSTDIR\a.exe".
  collapse(process.SetupInfoFile.Info.InstallDir, "$INSTDIR");
  collapse(process.StartMenuProgramsDir, "$SMPROGRAMS");
  collapse(process.ProgramFilesDir, "$PROGRAMFILES");
  // Paths below the application-data folder are recorded literally: the
  // variable is expanded here, not collapsed.
  if (ContainsNoCase(std::string_view(result), std::string_view("$APPDATA")))
    result = ReplaceAll(result, "$APPDATA", AppDataFolder(process));
  collapse(process.DesktopDir, "$DESKTOP");
  return ExpandEnvironmentTokens(process, result);
}

std::string ExpandEnvironmentTokens(const TSetupProcess& process, const std::string& text) {
  return ExpandEnvironmentTokensT(process, text);
}

std::string ResolveCDDrive(TSetupProcess& process, const std::string& text) {
  if (!ContainsNoCase(std::string_view(text), std::string_view("$CDDRIVE"))) return text;
  // Drives are tried in the system's order, and the first CD-ROM root whose fully expanded path
  // exists wins; only "$CDDRIVE" is put into the returned text.
  for (const std::string& root : process.System.LogicalDriveRoots()) {
    if (process.System.GetDriveType(root) != DriveType::CDRom) continue;
    std::string candidate = ReplaceAll(text, "$CDDRIVE", root);
    // Looked for as the command will use it, with the other variables in.
    if (process.System.FileExists(ExpandPathVariables(process, candidate))) return candidate;
  }
  return text;
}

void LoadEnvironmentTable(TSetupProcess& process) {
  process.EnvironmentTable.clear();
  std::vector<std::string> block = process.System.EnvironmentBlock();
  // The block's first entry is not recorded.
  for (size_t i = 1; i < block.size(); ++i) {
    const std::string& entry = block[i];
    // Split at the first "=": "A=B=C" gives name "A" and value "B=C", and "=C:=C:\" gives an empty
    // name.
    size_t equals = entry.find('=');
    TSysVar var;
    if (equals != std::string::npos) {
      var.Name = entry.substr(0, equals);
      var.Value = entry.substr(equals + 1);
    }
    process.EnvironmentTable.push_back(std::move(var));
  }
}

std::string AddTrailingBackslash(const std::string& text) {
  if (text.empty() || text.back() == '\\') return text;
  return text + '\\';
}

int32_t IntOrMinusOne(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  // After one "+" is skipped, empty text or a second sign ("+-5", "++5") is refused; from_chars
  // reads the "-" of "-5" itself.
  if (first == last || ((*first == '+' || *first == '-') && first != text.data()))
    return -1;
  int32_t value = 0;
  auto [end, error] = std::from_chars(first, last, value);
  // Trailing characters ("12a") or a value outside the int32 range give -1, as does the text "-1"
  // itself.
  if (error != std::errc() || end != last) return -1;
  return value;
}

std::pair<std::u16string, std::u16string> SplitKeyValue(const std::u16string& text) {
  size_t equals = text.find(u'=');
  if (equals == std::u16string::npos) return {std::u16string(), text};
  return {text.substr(0, equals), text.substr(equals + 1)};
}

std::string FileNamePart(const std::string& path) {
  // ":" counts as a separator, so "C:file" gives "file", and a path ending in "\" gives empty
  // text.
  size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderPart(const std::string& path) {
  size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
