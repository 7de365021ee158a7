/*
 * Turns script text into a TParsedScript: compiled command lines, the source line and file of each
 * in parallel lists, and the setup settings. ParseScriptSource hands the text to a TScriptReader
 * seeded with the command-line defines. Read decodes the text by its detected encoding and passes
 * each non-comment line to Line, which expands ${NAME} defines, splits the words and routes
 * define, include, setting, label and command lines. Only labels and commands become compiled
 * lines. Include reads another file through Read recursively into the same output and defines, so
 * a define made in an included file holds for the rest of the script.
 */
#include "script_source.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "ansi_text.h"
#include "compile_warnings.h"
#include "file_stream.h"
#include "path_variable_names.h"
#include "registry_roots.h"
#include "script_compiler.h"
#include "text_encoding.h"

namespace fs = std::filesystem;

namespace {
// Only spaces and tabs separate words and are trimmed.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Applied to trimmed lines, so an indented '#' or ';' still starts a comment, and a blank line
// counts as one.
bool IsComment(const std::string& line) { return line.empty() || line[0] == '#' || line[0] == ';'; }

// A name counts as a root when RegRootIndex gives it a nonzero index, or when AsciiSameText
// matches it to HKLM.
bool IsRegistryRoot(const std::string& name) { return RegRootIndex(name) != 0 || AsciiSameText(name, "HKLM"); }

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The "$NAME" words of a parameter that no path variable begins: the setup
// program replaces variables wherever they stand (so "$INSTDIRX" is the
// install folder and "X") and leaves anything else as written.
std::vector<std::string> UnknownPathVariables(const std::string& text) {
  // In "$FOO\\bin" the word is "$FOO", reported unless some path variable name is a prefix of it.
  // A '$' followed by nothing, a non-name character or a digit is skipped, and each word is
  // reported once.
  std::vector<std::string> unknown;
  for (size_t i = text.find('$'); i != std::string::npos; i = text.find('$', i + 1)) {
    size_t end = i + 1;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    if (end == i + 1 || (text[i + 1] >= '0' && text[i + 1] <= '9')) continue;
    const std::string word = text.substr(i, end - i);
    bool known = false;
    for (const char* name : PathVariableNames)
      known = known || AsciiSameText(word.substr(0, std::min(word.size(), std::strlen(name))), name);
    if (!known && std::find(unknown.begin(), unknown.end(), word) == unknown.end()) unknown.push_back(word);
  }
  return unknown;
}

std::string KnownPathVariables() {
  std::string list;
  for (const char* name : PathVariableNames) list += (list.empty() ? "" : ", ") + std::string(name);
  return list;
}

// An install folder the setup program can use as it stands: one that begins
// with a path variable, an environment token, a drive or a network path.
bool IsRootedInstallDir(const std::string& dir) {
  // "$PROGRAMFILES\\App", "%APPDATA%\\App", "C:/App" and "\\\\server\\share" pass; "C:App" and
  // "App" do not.
  if (dir.size() >= 2 && dir[0] == '$' && IsNameChar(dir[1])) return true;
  if (dir.size() >= 3 && dir[0] == '%' && dir.find('%', 1) != std::string::npos) return true;
  if (dir.size() >= 3 && std::isalpha(static_cast<unsigned char>(dir[0])) && dir[1] == ':' &&
      (dir[2] == '\\' || dir[2] == '/'))
    return true;
  return dir.size() >= 3 && dir[0] == '\\' && dir[1] == '\\';
}

// Reads one file and the files it includes into one list of compiled lines.
class TScriptReader {
 public:
  // fixed_ keeps the command-line defines apart so Define can leave them untouched; defines_
  // starts as a copy and gains the script's own.
  TScriptReader(TParsedScript& out, TDiagnostics& diagnostics, const TDefines& fixed)
      : out_(out), diagnostics_(diagnostics), fixed_(fixed), defines_(fixed) {}

  void Read(const std::string& text, const std::string& fileName);
  // The file being read, so that including it again is a cycle.
  void Enter(const std::string& fileName) { reading_.push_back(KeyOf(fileName)); }

  // Paths compare by their weakly canonical form, or as given when that form cannot be made.
  static std::string KeyOf(const std::string& path) {
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(fs::u8path(CompilerPath::Native(path)), ec);
    return ec ? path : canonical.u8string();
  }

 private:
  void Line(std::string line, const std::string& fileName, int lineNumber);
  void Define(const std::vector<std::string>& words, const std::string& fileName, int lineNumber);
  void Include(const std::vector<std::string>& words, const std::string& fileName, int lineNumber);
  void Setting(const std::vector<std::string>& words, const std::string& fileName, int lineNumber);
  void Command(const TCommandInfo& info, const std::vector<std::string>& words, TCompLine& compiled,
               const std::string& fileName, int lineNumber);

  TParsedScript& out_;
  TDiagnostics& diagnostics_;
  const TDefines& fixed_;
  TDefines defines_;
  std::vector<std::string> reading_;  // files being read, outermost first
  // Set once the line limit is reached; every Read still open stops at its next line.
  bool full_ = false;
};

void TScriptReader::Read(const std::string& raw, const std::string& fileName) {
  size_t mark = 0;
  // mark is the length of any byte order mark, skipped before decoding.
  const TTextFileEncoding encoding = DetectTextFileEncoding(raw, mark);
  std::string text;
  switch (encoding) {
    case TTextFileEncoding::CodePage: text = CodePageToUtf8(raw); break;
    case TTextFileEncoding::Utf8: text = ValidUtf8(std::string_view(raw).substr(mark)); break;
    case TTextFileEncoding::Utf16LE:
    case TTextFileEncoding::Utf16BE:
      text = Utf16BytesToUtf8(std::string_view(raw).substr(mark), encoding == TTextFileEncoding::Utf16BE);
      break;
  }
  int lineNumber = 0;
  size_t start = 0;
  // Lines end at CR LF, LF or a lone CR.
  while (start < text.size() && !full_) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    // Comment and blank lines are counted too, so the numbers match the file.
    ++lineNumber;
    if (IsComment(line)) continue;
    Line(line, fileName, lineNumber);
  }
}

void TScriptReader::Line(std::string line, const std::string& fileName, int lineNumber) {
  if (line.find('\0') != std::string::npos) {
    diagnostics_.Error(fileName, lineNumber, "NUL character in script text");
    return;
  }
  std::string error;
  // Only lines containing "${" are expanded, and a line that expands to nothing is dropped.
  if (line.find("${") != std::string::npos) {
    std::string expanded;
    if (!ExpandDefines(line, defines_, expanded, error)) {
      diagnostics_.Error(fileName, lineNumber, error);
      return;
    }
    line = Trim(expanded);
    if (line.empty()) return;
  }

  TCompLine compiled;
  // The index this line will take if it is stored.
  compiled.LineIndex = static_cast<int32_t>(out_.Lines.Lines.size());
  std::vector<std::string> words;
  // A line starting with ':' is a label, stored as command 0 with its name as the one parameter.
  if (line[0] == ':') {
    // A label: the rest of the line is its name, quotes optional.
    std::string name = Trim(line.substr(1));
    if (!name.empty() && name[0] == '"') {
      if (!SplitSourceWords(name, words, error) || words.size() != 1) {
        diagnostics_.Error(fileName, lineNumber, error.empty() ? "A label has one name" : error);
        return;
      }
      name = words[0];
    }
    if (name.empty()) {
      diagnostics_.Error(fileName, lineNumber, "Label without a name");
      return;
    }
    compiled.CommandIndex = 0;
    compiled.AddParam(name);
  } else {
    if (!SplitSourceWords(line, words, error)) {
      diagnostics_.Error(fileName, lineNumber, error);
      return;
    }
    // Define, include and setting lines return here and add no compiled line.
    if (AsciiSameText(words[0], "define")) return Define(words, fileName, lineNumber);
    if (AsciiSameText(words[0], "include")) return Include(words, fileName, lineNumber);
    if (IsSetupSettingKeyword(words[0])) return Setting(words, fileName, lineNumber);
    const TCommandInfo* info = FindCommandInfo(words[0]);
    if (!info) {
      diagnostics_.Error(fileName, lineNumber, "Unknown command - " + words[0]);
      return;
    }
    Command(*info, words, compiled, fileName, lineNumber);
  }
  // At most 65,535 lines are stored. The next one is reported and dropped, and full_ stops reading
  // in every file.
  if (out_.Lines.Lines.size() == 0xFFFF) {
    diagnostics_.Error(fileName, lineNumber, "More than 65535 script lines");
    full_ = true;
    return;
  }
  // Lines, SourceLines and SourceFiles grow together, so one index finds a line's source.
  out_.Lines.Lines.push_back(std::move(compiled));
  out_.SourceLines.push_back(lineNumber);
  out_.SourceFiles.push_back(fileName);
}

void TScriptReader::Command(const TCommandInfo& info, const std::vector<std::string>& words, TCompLine& compiled,
                            const std::string& fileName, int lineNumber) {
  compiled.CommandIndex = info.Index;
  for (size_t w = 1; w < words.size(); ++w) {
    // An over-long parameter ends the list, so it and every later one are left out of the counts
    // checked below.
    if (words[w].size() > 0xFFFF) {
      diagnostics_.Error(fileName, lineNumber, "Parameter longer than 65535 bytes");
      break;
    }
    compiled.AddParam(words[w]);
  }
  const int given = compiled.ParamCount;
  const std::string keyword = info.Keyword;
  const std::string needs = "\"" + keyword + "\" needs at least " + std::to_string(info.MinParams) + " (" +
                            info.Usage + "), " + std::to_string(given) + " given";
  // A value of -1 means the usage allows any number of parameters.
  const int most = MaxSourceParams(info);
  // Only the first matching count problem is reported, in this order of checks.
  if (given < info.MinParams && info.Kind != 0) {
    // Such a line would take no group number, and every later group (and the
    // disk space the setup asks for) would be off by one.
    diagnostics_.Error(fileName, lineNumber, "Too few parameters - " + needs);
  } else if (given < info.MinParams) {
    diagnostics_.Warning(fileName, lineNumber, WarnTooFewParameters,
                         "Too few parameters - " + needs + "; the line is compiled unchanged");
  } else if (info.Index == ciFile && given >= 3 && given < 7) {
    // The setup program extracts only the one-, two- and seven-parameter
    // forms and shows an error box for any other.
    diagnostics_.Warning(fileName, lineNumber, WarnFileForm,
                         "\"file\" takes 1, 2 or 7 parameters, " + std::to_string(given) + " given");
  } else if (most >= 0 && given > most) {
    diagnostics_.Warning(fileName, lineNumber, WarnExtraParameters,
                         "Extra parameters ignored - \"" + keyword + "\" takes at most " + std::to_string(most) +
                             " (" + info.Usage + "), " + std::to_string(given) + " given");
  }
  // Path variables: a misspelt one stays in the path as written.
  for (int n = 1; n <= given; ++n) {
    // The pak passwords are data, not paths.
    if ((info.Index == ciTNPUpdate || info.Index == ciTNPOfficial) && n == 2) continue;
    for (const std::string& word : UnknownPathVariables(compiled.Param(n)))
      diagnostics_.Warning(fileName, lineNumber, WarnUnknownPathVariable,
                           "Unknown path variable - " + word + " (known: " + KnownPathVariables() +
                               "); the setup program leaves it as written");
  }
  // The conditional "file" form joins its destination to the install folder
  // as written, without expanding it.
  if (info.Index == ciFile && given >= 7) {
    const std::string& destination = compiled.Param(2);
    // A destination with a drive, a path variable anywhere or a '%' gets the warning.
    const bool drive = destination.size() >= 2 && std::isalpha(static_cast<unsigned char>(destination[0])) &&
                       destination[1] == ':';
    bool variable = false;
    for (size_t at = destination.find('$'); at != std::string::npos && !variable; at = destination.find('$', at + 1))
      for (const char* name : PathVariableNames)
        variable = variable || AsciiSameText(destination.substr(at, std::strlen(name)), name);
    if (drive || variable || destination.find('%') != std::string::npos)
      diagnostics_.Warning(fileName, lineNumber, WarnConditionalDestination,
                           "\"file\" with a registry condition puts its files below the install folder and does "
                           "not expand its destination - " +
                               destination +
                               " would become folders of that name there (write the path below the install folder)");
  }
  if (info.Index == ciInstallDir && given >= 1 && !IsRootedInstallDir(compiled.Param(1)))
    diagnostics_.Error(fileName, lineNumber,
                       "Relative install folder - " + compiled.Param(1) +
                           " (begin it with a path variable such as $PROGRAMFILES, or with a drive such as C:\\)");
  // The setup program reads any other root name as HKLM.
  int rootParam = 0;
  if (info.Index == ciInstallDirRegKey || info.Index == ciWriteRegStr) rootParam = 1;
  if (info.Index == ciFile && given >= 7) rootParam = 3;
  if (rootParam > 0 && given >= rootParam && !IsRegistryRoot(compiled.Param(rootParam)))
    diagnostics_.Warning(fileName, lineNumber, WarnRegistryRoot,
                         "Unknown registry root - " + compiled.Param(rootParam) +
                             " (known: HKLM, HKCU, HKCR, HKU, HKCC); HKLM is used");
}

void TScriptReader::Define(const std::vector<std::string>& words, const std::string& fileName, int lineNumber) {
  // NAME with an optional VALUE; a missing value defines the name as empty.
  if (words.size() < 2 || words.size() > 3 || !IsDefineName(words[1])) {
    diagnostics_.Error(fileName, lineNumber,
                       "\"define\" takes a name (letters, digits and _) and a value - define NAME VALUE");
    return;
  }
  const std::string& name = words[1];
  const std::string value = words.size() == 3 ? words[2] : std::string();
  // A value given on the command line overrides the script's.
  if (fixed_.count(name)) return;
  // Repeating a define with the same value is silent. A different value warns, and the new value
  // wins.
  auto it = defines_.find(name);
  if (it != defines_.end() && it->second != value)
    diagnostics_.Warning(fileName, lineNumber, WarnRedefined,
                         "\"" + name + "\" redefined - was \"" + (it->second) + "\"");
  defines_[name] = value;
}

void TScriptReader::Setting(const std::vector<std::string>& words, const std::string& fileName, int lineNumber) {
  // The keyword is stored in lower case and must have exactly one value.
  const std::string keyword = AsciiLowerCase(words[0]);
  if (words.size() != 2) {
    diagnostics_.Error(fileName, lineNumber, "\"" + keyword + "\" takes one value - " + keyword + " VALUE");
    return;
  }
  for (const std::string& word : UnknownPathVariables(words[1]))
    diagnostics_.Warning(fileName, lineNumber, WarnUnknownPathVariable,
                         "Unknown path variable - " + word + " (known: " + KnownPathVariables() +
                             "); the setup program leaves it as written");
  // Settings keep their file and line for later reports and take no script line.
  out_.Settings.push_back({keyword, words[1], fileName, lineNumber});
}

void TScriptReader::Include(const std::vector<std::string>& words, const std::string& fileName, int lineNumber) {
  if (words.size() != 2 || words[1].empty()) {
    diagnostics_.Error(fileName, lineNumber, "\"include\" takes one file name");
    return;
  }
  const std::string target = words[1];
  std::string path = target;
  // A relative name is taken from the including file's folder. When that file name has no folder
  // part, the name is used as written.
  if (!CompilerPath::IsAbsolute(target)) {
    const size_t slash = fileName.find_last_of("\\/");
    if (slash != std::string::npos) path = fileName.substr(0, slash + 1) + target;
  }
  path = CompilerPath::Native(path);
  const std::string key = KeyOf(path);
  std::string raw;
  // The file is read before the cycle check, so an unreadable file is reported as such even if it
  // would close a cycle.
  if (!ReadWholeFile(path, raw)) {
    diagnostics_.Error(fileName, lineNumber, "Cannot read include file " + path + ": " + std::strerror(errno));
    return;
  }
  // Only files still being read count, so the same file may be included again once it is finished.
  for (const std::string& open : reading_) {
    if (CompilerPath::SamePath(open, key)) {
      diagnostics_.Error(fileName, lineNumber, "Include cycle - " + path + " is already being read");
      return;
    }
  }
  // The included file gets its own line numbers and its path as file name, and writes into the
  // same output.
  reading_.push_back(key);
  Read(raw, path);
  reading_.pop_back();
}

}  // namespace

// A word starting with a quote runs to the closing quote, and a doubled quote inside stands for
// one, so "a ""b"" c" gives a "b" c. A quote inside an unquoted word is kept as written. A blank
// line gives no words.
bool SplitSourceWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
  words.clear();
  size_t i = 0;
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) return true;
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            word.push_back('"');
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        word.push_back(line[i++]);
      }
      if (!closed) {
        error = "Missing closing quote";
        return false;
      }
      // A closing quote must be followed by a blank or the end of the line.
      if (i < line.size() && !IsBlank(line[i])) {
        error = "Text after a closing quote - " + line.substr(i);
        return false;
      }
    } else {
      while (i < line.size() && !IsBlank(line[i])) word.push_back(line[i++]);
    }
    words.push_back(std::move(word));
  }
}

bool IsSetupSettingKeyword(const std::string& keyword) {
  for (const char* k : {"version", "publisher", "displayicon", "website", "volumesize"})
    if (AsciiSameText(keyword, k)) return true;
  return false;
}

// Reads digits, then an optional unit b, k, m or g, which may carry a trailing b or ib, case
// ignored. "700MB" and "700MiB" both give 700 << 20 = 734,003,200. A blank before the unit or an
// unknown unit gives false. A result below MinVolumeSize also gives false, though bytes is still
// set.
bool ParseVolumeSize(const std::string& text, uint64_t& bytes) {
  size_t i = 0;
  uint64_t n = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // The guard keeps n * 10 + 9 within 64 bits.
    if (n > UINT64_MAX / 10 - 9) return false;
    n = n * 10 + static_cast<uint64_t>(text[i++] - '0');
  }
  if (i == 0) return false;
  std::string unit = AsciiLowerCase(text.substr(i));
  if (!unit.empty() && unit.back() == 'b' && unit != "b") unit.pop_back();  // "700MB", "2GB"
  if (unit.size() == 2 && unit.back() == 'i') unit.pop_back();               // "700MiB"
  const int shift = unit.empty() || unit == "b" ? 0 : unit == "k" ? 10 : unit == "m" ? 20 : unit == "g" ? 30 : -1;
  // A shift that would push bits out is refused.
  if (shift < 0 || n > (UINT64_MAX >> shift)) return false;
  bytes = n << shift;
  return bytes >= MinVolumeSize;
}

// A name may start with a digit.
bool IsDefineName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// Works in one pass. "$${" gives a literal "${", and "${NAME}" becomes its value, which is not
// scanned again. With A defined as x, "p${A}q" becomes "pxq". An unknown name or a missing "}"
// fails and sets error.
bool ExpandDefines(const std::string& line, const TDefines& defines, std::string& out, std::string& error) {
  out.clear();
  for (size_t i = 0; i < line.size();) {
    if (line.compare(i, 3, "$${") == 0) {
      out += "${";
      i += 3;
    } else if (line.compare(i, 2, "${") == 0) {
      const size_t close = line.find('}', i + 2);
      if (close == std::string::npos) {
        error = "\"${\" without a closing \"}\"";
        return false;
      }
      const std::string name = line.substr(i + 2, close - i - 2);
      const auto it = defines.find(name);
      if (it == defines.end()) {
        error = "Undefined name - ${" + name + "}";
        return false;
      }
      out += it->second;
      i = close + 1;
    } else {
      out += line[i++];
    }
  }
  return true;
}

// Counts the words of the usage text, ignoring brackets, so "name [value]" gives 2. A usage
// containing "..." gives -1.
int MaxSourceParams(const TCommandInfo& info) {
  const std::string usage = info.Usage;
  if (usage.find("...") != std::string::npos) return -1;
  int words = 0;
  bool inWord = false;
  for (char c : usage) {
    const bool part = c != ' ' && c != '[' && c != ']';
    if (part && !inWord) ++words;
    inWord = part;
  }
  return words;
}

TParsedScript ParseScriptSource(const std::string& text, const std::string& fileName, TDiagnostics& diagnostics,
                                const TDefines& defines) {
  TParsedScript script;
  TScriptReader reader(script, diagnostics, defines);
  // The top file is entered first, so a file that includes itself is caught as a cycle.
  reader.Enter(fileName);
  reader.Read(text, fileName);
  return script;
}
