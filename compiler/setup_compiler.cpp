#include "setup_compiler.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "ansi_text.h"
#include "command_list.h"
#include "compile_warnings.h"
#include "file_stream.h"
#include "language_tables.h"
#include "page_set_check.h"
#include "script_compiler.h"
#include "script_source.h"
#include "stub_icon.h"
#include "text_encoding.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

std::string ProgramFolder(const char* argv0) {
  std::error_code ec;
#ifdef _WIN32
  wchar_t buffer[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
  if (n > 0 && n < 32768) return fs::path(std::wstring(buffer, n)).parent_path().u8string();
#else
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path().u8string();
#endif
  fs::path p = fs::absolute(fs::u8path(argv0 ? argv0 : ""), ec);
  return p.parent_path().u8string();
}

namespace {

// Where a compiled line came from, for messages.
struct TWhere {
  std::string File;
  int Line = 0;
};

std::string FolderOf(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::u8path(CompilerPath::Native(path)), ec).parent_path();
  return p.u8string();
}

// A language file saved with line feeds alone cannot be loaded at all (the
// program ends lines at carriage returns only): such a file is packed with
// CR LF line ends. In a file that has carriage returns, a line feed alone
// makes the program drop the text before it; badLine is the first such line
// (0 when there is none).
bool LanguageWithCarriageReturns(const std::string& raw, std::string& converted, int& badLine) {
  badLine = 0;
  bool carriageReturn = false, lineFeed = false;
  int line = 1;
  for (size_t i = 2; i + 1 < raw.size(); i += 2) {
    const unsigned unit = static_cast<uint8_t>(raw[i]) | static_cast<uint8_t>(raw[i + 1]) << 8;
    if (unit == 0x0D) {
      carriageReturn = true;
      ++line;
    } else if (unit == 0x0A) {
      lineFeed = true;
      const bool afterCR = i >= 4 && raw[i - 2] == '\r' && raw[i - 1] == '\0';
      if (!afterCR && badLine == 0) badLine = line;
    }
  }
  if (carriageReturn || !lineFeed) {
    if (!carriageReturn) badLine = 0;
    return false;
  }
  converted = raw.substr(0, 2);
  for (size_t i = 2; i + 1 < raw.size(); i += 2) {
    if (raw[i] == '\n' && raw[i + 1] == '\0') converted += std::string("\r\0", 2);
    converted += raw.substr(i, 2);
  }
  if (raw.size() % 2 == 1) converted += raw.back();
  return true;
}

// The strings a language table holds.
std::set<uint16_t> StringsOf(const std::string& raw) {
  std::set<uint16_t> ids;
  try {
    TLanguages languages;
    for (const TLID& s : languages.AddLanguage(raw.data(), raw.size()).Strings) ids.insert(s.ID);
  } catch (const std::exception&) {
  }
  return ids;
}

std::string IdList(const std::set<uint16_t>& ids) {
  std::string list;
  for (uint16_t id : ids) list += (list.empty() ? "" : ", ") + std::to_string(id);
  return list;
}

// Packs a page-set folder into group 0 under prefix. Missing folders and a
// missing "Pages.txt" are errors: the wizard is built from them.
void AddPageSet(TCompiler& compiler, const std::string& name, const std::string& prefix, TDiagnostics& diagnostics,
                const std::string& file, int line) {
  const std::string folder = compiler.ResourceFolder + "\\layout\\" + name + "\\";
  if (!CompilerPath::IsFolder(folder)) {
    diagnostics.Error(file, line, "Page set not found - " + CompilerPath::Native(folder) +
                                      " (page sets lie in layout\\ of the resource folder: give it with -r DIR)");
    return;
  }
  if (!CompilerPath::IsFile(folder + "Pages.txt"))
    diagnostics.Error(file, line, "Page set without Pages.txt - " + CompilerPath::Native(folder));
  // Files of the set that cannot be packed are reported at the script's
  // line that names the set.
  const size_t before = compiler.Errors.size();
  compiler.FileList.AddPath(folder, 0, prefix, true, "");
  for (size_t i = before; i < compiler.Errors.size(); ++i) diagnostics.Error(file, line, compiler.Errors[i].Message);
}

// Two entries of one group whose names differ at most in letter case are one
// file to the setup program: the first would be extracted and the other
// never seen (a change log named like a page-set file, say). Reported at the
// line that packs the second file.
void ReportEntryClashes(const TCompiler& compiler, TDiagnostics& diagnostics,
                        const std::function<TWhere(int32_t)>& where) {
  for (const TGroup& group : compiler.FileList.Groups) {
    std::map<std::string, const TFile*> seen;
    for (const TFile& f : group.GroupFiles) {
      const auto [it, added] = seen.emplace(TextLowerCase(f.EntryName), &f);
      if (added || CompilerPath::SamePath(it->second->Source, f.Source)) continue;
      const TWhere at = where(f.Line);
      diagnostics.Error(at.File, at.Line,
                        "Two files for the package entry \"" + f.EntryName + "\" (group " +
                            std::to_string(f.Group) + ") - " + CompilerPath::Native(it->second->Source) + " and " +
                            CompilerPath::Native(f.Source));
    }
  }
}

}  // namespace

TCompileResult CompileSetup(const TCompileOptions& options, TDiagnostics& diagnostics) {
  TCompileResult result;
  if (options.WarningsAsErrors) diagnostics.PromoteWarnings();
  const std::string& scriptName = options.Script;
  std::string text;
  if (!ReadWholeFile(options.Script, text)) {
    diagnostics.Error("", 0, "cannot read script " + options.Script + ": " + std::strerror(errno));
    return result;
  }
  // Values from the command line arrive as host text, UTF-8 as the script's.
  TDefines defines;
  for (const auto& [name, value] : options.Defines) {
    if (!IsDefineName(name))
      diagnostics.Error("", 0, "-D " + name + ": a name is letters, digits and _");
    else if (!IsValidUtf8(value))
      diagnostics.Error("", 0, "-D " + name + ": the value is not UTF-8 text - " + ValidUtf8(value));
    defines[name] = value;
  }
  TParsedScript parsed = ParseScriptSource(text, scriptName, diagnostics, defines);
  auto where = [&parsed, &scriptName](int32_t lineIndex) {
    if (lineIndex >= 0 && static_cast<size_t>(lineIndex) < parsed.SourceLines.size())
      return TWhere{parsed.SourceFiles[static_cast<size_t>(lineIndex)], parsed.SourceLines[static_cast<size_t>(lineIndex)]};
    return TWhere{scriptName, 0};
  };

  TCompiler compiler;
  compiler.BaseFolder = FolderOf(options.Script);
  compiler.ResourceFolder = options.ResourceFolder.empty() ? ProgramFolder(nullptr) : options.ResourceFolder;
  compiler.AllowMissingSources = options.AllowMissing;
  compiler.CompLines = std::move(parsed.Lines);
  if (options.Verbose) {
    // The compiler's messages name package entries (code page text).
    compiler.OnMessage = [&options](const std::string& text) { options.Verbose(text); };
    compiler.OnVerbose = compiler.OnMessage;
  }
  compiler.OnWarning = [&](const std::string& code, const std::string& message, int32_t line) {
    const TWhere at = where(line);
    diagnostics.Warning(at.File, at.Line, code, message);
  };
  TCommandList commands;
  RegisterCommands(commands);
  try {
    compiler.CompileLines(commands);
  } catch (const std::exception& e) {
    const TWhere at = where(compiler.CurrentLine);
    diagnostics.Error(at.File, at.Line, e.what());
  }
  for (const TCompilerError& e : compiler.Errors) {
    const TWhere at = where(e.Line);
    diagnostics.Error(at.File, at.Line, e.Message);
  }
  // Settings of the uninstall entry; the last line of each wins.
  uint64_t volumeSize = 0;
  for (const TSetupSetting& s : parsed.Settings) {
    if (s.Keyword == "volumesize") {
      if (!ParseVolumeSize(s.Value, volumeSize))
        diagnostics.Error(s.File, s.Line, "Invalid volume size - " + s.Value + VolumeSizeHint);
      continue;
    }
    TSetupInfo& i = compiler.SetupInfo.Info;
    std::string& field = s.Keyword == "version"     ? i.DisplayVersion
                         : s.Keyword == "publisher" ? i.Publisher
                         : s.Keyword == "website"   ? i.Website
                                                    : i.DisplayIcon;
    field = s.Value;
  }

  // Language files are checked with the setup program's own loader.
  TWhere lastPages{scriptName, 0}, lastUninstallPages{scriptName, 0}, lastChangelog{scriptName, 0};
  struct TLanguageFile {
    TWhere At;
    std::string Name, Source, Text;
    bool Uninstaller = false;
  };
  std::vector<TLanguageFile> languages;
  std::map<std::string, std::string> convertedSources;  // host path -> bytes to pack instead
  // The same lines by LineIndex: what they pack is marked with them.
  int32_t pagesLine = -1, uninstallPagesLine = -1, changelogLine = -1;
  for (const TCompLine& l : compiler.CompLines.Lines) {
    const TWhere at = where(l.LineIndex);
    if ((l.CommandIndex == ciLanguage || l.CommandIndex == ciUninstallLanguage) && l.ParamCount >= 1) {
      const std::string source = compiler.LanguageSource(l.Params[0]);
      std::string raw, converted, problem;
      int badLine = 0;
      if (!CompilerPath::IsFile(source) || !ReadWholeFile(source, raw)) continue;
      if (LanguageWithCarriageReturns(raw, converted, badLine)) {
        convertedSources[source] = converted;
        raw = converted;
      } else if (badLine > 0) {
        diagnostics.Warning(at.File, at.Line, WarnLanguageLineEnds,
                            "Line feed without a carriage return in line " + std::to_string(badLine) + " of " +
                                CompilerPath::Native(source) +
                                ": the setup program drops the text before it (save the file with CR LF line ends)");
      }
      try {
        TLanguages check;
        check.AddLanguage(raw.data(), raw.size());
      } catch (const std::exception& e) {
        diagnostics.Error(at.File, at.Line, "Broken language file " + CompilerPath::Native(source) + " - " + e.what());
        continue;
      }
      languages.push_back({at, l.Params[0], source, raw, l.CommandIndex == ciUninstallLanguage});
    }
    if (l.CommandIndex == ciPages && l.ParamCount >= 1) {
      lastPages = at;
      pagesLine = l.LineIndex;
    }
    if (l.CommandIndex == ciUninstallPages && l.ParamCount >= 1) {
      lastUninstallPages = at;
      uninstallPagesLine = l.LineIndex;
    }
    if (l.CommandIndex == ciChangelog && l.ParamCount >= 1) {
      lastChangelog = at;
      changelogLine = l.LineIndex;
    }
  }

  const TSetupInfo& info = compiler.SetupInfo.Info;
  std::string stubIcon;
  if (!info.Pages.empty()) {
    compiler.CurrentLine = pagesLine;
    AddPageSet(compiler, info.Pages, "", diagnostics, lastPages.File, lastPages.Line);
    const std::string icon = compiler.ResourceFolder + "\\layout\\" + info.Pages + "\\icon.ico";
    if (!options.PackageOnly && CompilerPath::IsFile(icon)) stubIcon = icon;
  } else
    diagnostics.Warning(scriptName, 0, WarnNoPages, "No \"pages\" line: the setup has no wizard pages");
  if (!info.UninstallPages.empty()) {
    compiler.CurrentLine = uninstallPagesLine;
    const size_t before = compiler.FileList.Groups[0].GroupFiles.size();
    AddPageSet(compiler, info.UninstallPages, "UNINSTALL_", diagnostics, lastUninstallPages.File,
               lastUninstallPages.Line);
    // Give the two entries the uninstaller builder looks for their canonical
    // names, and the icon even when it is also the installer's page set (whose
    // icon the walk leaves out).
    bool haveIcon = false;
    auto& files = compiler.FileList.Groups[0].GroupFiles;
    for (size_t i = before; i < files.size(); ++i) {
      if (TextSameText(files[i].EntryName, "UNINSTALL_icon.ico")) {
        files[i].EntryName = "UNINSTALL_ICON.ICO";
        haveIcon = true;
      } else if (TextSameText(files[i].EntryName, "UNINSTALL_FINALISE.EXE")) {
        files[i].EntryName = "UNINSTALL_FINALISE.EXE";
      }
    }
    const std::string icon =
        compiler.ResourceFolder + "\\layout\\" + info.UninstallPages + "\\icon.ico";
    if (!haveIcon && CompilerPath::IsFile(icon)) compiler.FileList.AddPackFile(icon, "ICON.ICO", "UNINSTALL_", 0);
  }
  if (!compiler.ChangelogSource.empty()) {
    compiler.CurrentLine = changelogLine;
    const std::string missing = "Change log not found - " + CompilerPath::Native(compiler.ChangelogSource);
    if (CompilerPath::IsFile(compiler.ChangelogSource))
      compiler.FileList.AddPackFile(compiler.ChangelogSource, info.Changelog, "", 0);
    else if (options.AllowMissing)
      diagnostics.Warning(lastChangelog.File, lastChangelog.Line, WarnMissingSource, missing);
    else
      diagnostics.Error(lastChangelog.File, lastChangelog.Line, missing + " (give --allow-missing to build without it)");
  }
  compiler.CurrentLine = -1;
  ReportEntryClashes(compiler, diagnostics, where);

  // The page sets through the program's own parser, over the entries each
  // wizard will find: the installer's group 0, the uninstaller's
  // "UNINSTALL_" entries under their names without it.
  auto checkPages = [&](bool uninstaller, const TWhere& at) {
    TPageSetInput input;
    input.SetupName = info.SetupName;
    input.SetupShortName = info.SetupShortName;
    input.Changelog = info.Changelog;
    for (const TFile& f : compiler.FileList.Groups[0].GroupFiles) {
      const bool prefixed = TextSameText(f.EntryName.substr(0, 10), "UNINSTALL_");
      if (prefixed != uninstaller) continue;
      input.Entries.push_back({uninstaller ? f.EntryName.substr(10) : f.EntryName, f.Source});
    }
    for (const TLanguageFile& l : languages)
      if (l.Uninstaller == uninstaller) input.Languages.push_back(l.Text);
    TPageSetFacts facts;
    CheckPageSet(input, diagnostics, facts);
    // Page sets and layouts are cut into lines at carriage returns only; a
    // file saved with LF line ends would silently give a page without
    // controls. Other files of the set (a plain-text licence) are shown as
    // they are.
    for (const std::string& source : facts.LayoutSources) {
      std::string text;
      if (ReadWholeFile(source, text) && text.find('\n') != std::string::npos && text.find('\r') == std::string::npos)
        diagnostics.Warning(at.File, at.Line, WarnLayoutLineEnds,
                            "Layout file without carriage returns (read as one line) - " + CompilerPath::Native(source));
    }
    return facts;
  };
  std::set<uint16_t> installStrings, uninstallStrings;
  if (!info.Pages.empty()) installStrings = checkPages(false, lastPages).Strings;
  if (!info.UninstallPages.empty()) uninstallStrings = checkPages(true, lastUninstallPages).Strings;
  // What the program itself asks the language tables for.
  for (const TCompLine& l : compiler.CompLines.Lines) {
    switch (l.CommandIndex) {
      case ciFile: installStrings.insert(18); break;
      case ciCopyFile: installStrings.insert(17); break;
      case ciFailure: installStrings.insert(23); break;
      case ciTNPUpdate: installStrings.insert({19, 20}); break;
      case ciVFSUpdate: installStrings.insert({19, 20, 23, 29}); break;
      case ciMessage:
        if (l.ParamCount >= 1) CollectStringMarkers(l.Params[0], installStrings);
        break;
      default: break;
    }
  }
  if (!info.UninstallPages.empty()) uninstallStrings.insert({19, 24, 25, 26});
  for (const TLanguageFile& l : languages) {
    const std::set<uint16_t>& needed = l.Uninstaller ? uninstallStrings : installStrings;
    const std::set<uint16_t> present = StringsOf(l.Text);
    std::set<uint16_t> missing;
    for (uint16_t id : needed)
      if (!present.count(id)) missing.insert(id);
    if (missing.empty()) continue;
    diagnostics.Warning(l.At.File, l.At.Line, WarnMissingStrings,
                        std::string(l.Uninstaller ? "Uninstaller language \"" : "Language \"") + l.Name +
                            "\" lacks string(s) " + IdList(missing) + " (the wizard would show \"NOT FOUND " +
                            std::to_string(*missing.begin()) + "\")");
  }

  // Where the result goes.
  std::string outPath = options.OutFile;
  if (outPath.empty()) {
    if (info.SetupExeName.empty()) {
      diagnostics.Error(scriptName, 0, "No output file: give an \"outfile\" line or -o FILE");
    } else {
      const std::string name = info.SetupExeName;
      outPath = CompilerPath::Native(CompilerPath::IsAbsolute(name) ? name : compiler.BaseFolder + "\\" + name);
    }
  }
  if (!outPath.empty()) {
    // The output goes into an existing folder: a mistyped one is named, not
    // made.
    const std::string folder = fs::u8path(outPath).parent_path().u8string();
    if (!folder.empty() && !CompilerPath::IsFolder(folder))
      diagnostics.Error("", 0, "Output folder not found - " + folder);
  }
  std::string stub;
  if (!options.PackageOnly) {
    stub = options.Stub.empty() ? CompilerPath::Native(compiler.ResourceFolder + "\\setup.exe") : options.Stub;
    if (!CompilerPath::IsFile(stub))
      diagnostics.Error("", 0, "Setup stub not found - " + stub + " (give --stub FILE, or --package-only)");
  }

  if (diagnostics.Count(TSeverity::Error) > 0) return result;

  TPackageBuilder builder;
  builder.VolumeSize = options.VolumeSize != 0 ? options.VolumeSize : volumeSize;
  // The package's texts are Windows-1252, as every package of old, unless a
  // name or text is outside the code page: then all of them are UTF-8.
  std::vector<std::string> texts = compiler.SetupInfo.Info.Texts();
  const std::vector<std::string> lineTexts = compiler.CompLines.Texts();
  texts.insert(texts.end(), lineTexts.begin(), lineTexts.end());
  for (const TGroup& group : compiler.FileList.Groups)
    for (const TFile& f : group.GroupFiles) texts.push_back(f.EntryName);
  builder.TextForm = StoredFormFor(texts);
  if (builder.TextForm == TStoredText::Utf8 && options.Verbose)
    options.Verbose("Texts outside the Windows-1252 code page: the package holds them as UTF-8");
  TBytes setupInfo;
  TBytes compiledLines;
  try {
    setupInfo = compiler.SetupInfo.SaveToBuffer(builder.TextForm);
    compiledLines = compiler.CompLines.SaveToBuffer(builder.TextForm);
  } catch (const std::exception& e) {
    diagnostics.Error(scriptName, 0, e.what());
    return result;
  }
  builder.AddData("SetupInfo", 0, std::move(setupInfo));
  builder.AddData("CompiledLines", 0, std::move(compiledLines));
  for (const TGroup& group : compiler.FileList.Groups)
    for (const TFile& f : group.GroupFiles) {
      const auto converted = convertedSources.find(f.Source);
      if (converted == convertedSources.end())
        builder.AddFile(f.EntryName, f.Group, f.Source);
      else
        builder.AddData(f.EntryName, f.Group, TBytes(converted->second.begin(), converted->second.end()));
    }

  if (!stubIcon.empty()) {
    // The icon is a matter of looks: when it cannot be applied the setup
    // program keeps its own, and the build goes on.
    const TWhere pages = lastPages;
    builder.PrepareHost = [&diagnostics, stubIcon, pages](const std::string& path, std::string&) {
      std::string why;
      if (!ApplyStubIcon(path, stubIcon, why))
        diagnostics.Add(TSeverity::Note, pages.File, pages.Line,
                        "The page set's icon.ico is not applied to the setup program: " + why);
      return true;
    };
  }
  std::string error;
  result.Entries = builder.Items.size();
  if (!builder.Write(stub, outPath, options.Threads, error, &result.Stats)) {
    diagnostics.Error("", 0, error);
    return result;
  }
  result.Ok = true;
  result.Output = outPath;
  result.Volumes = builder.Volumes;
  return result;
}
