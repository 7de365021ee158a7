// Script source text to compiled lines (syntax: docs/script-syntax.md).
//
// Blank and comment lines produce no compiled line, so SourceLines and
// SourceFiles map each compiled line (by LineIndex) back to the file and
// 1-based line it came from, for messages. Source text is read as Windows-1252
// unless a byte-order mark says UTF-8 or UTF-16; compiled lines always hold
// code page text.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "command_list.h"
#include "compiled_lines.h"
#include "diagnostics.h"

// A line that only sets a field of the setup information ("version",
// "publisher", "displayicon", "website") or how the setup is written
// ("volumesize"): it makes no compiled line, so a script without these
// lines compiles to the same bytes as before they existed.
struct TSetupSetting {
  std::string Keyword;  // lower case
  std::string Value;    // code page text
  std::string File;
  int Line = 0;
};

struct TParsedScript {
  TCompLines Lines;
  std::vector<int> SourceLines;
  std::vector<std::string> SourceFiles;
  std::vector<TSetupSetting> Settings;  // in source order
};

// The keywords of setup-information settings with what each sets.
bool IsSetupSettingKeyword(const std::string& keyword);

// The largest file of a setup split into volumes, as a script's
// "volumesize" or mksetup's --volume-size gives it: a number of bytes, or
// with K, M or G (1024-based; "700M", "2G", "700MB" and "700MiB" alike). At
// least MinVolumeSize; false for anything else.
inline constexpr uint64_t MinVolumeSize = 4096;
bool ParseVolumeSize(const std::string& text, uint64_t& bytes);

// Names usable as ${NAME}, with their values as code page text.
using TDefines = std::map<std::string, std::string>;

// Splits one source line into words: blanks and tabs separate them, double
// quotes enclose a word with blanks, "" inside quotes is one quote. Returns
// false and sets error for a quote left open or text glued to a closing
// quote.
bool SplitSourceWords(const std::string& line, std::vector<std::string>& words, std::string& error);

// Replaces every ${NAME} by its value ("$${" stands for a plain "${"). False
// with error for a name that is not defined or a "${" left open.
bool ExpandDefines(const std::string& line, const TDefines& defines, std::string& out, std::string& error);

// A define name: letters, digits and "_".
bool IsDefineName(const std::string& name);

// Most parameters a command takes as written in the script, from its usage
// text; -1 for no limit.
int MaxSourceParams(const TCommandInfo& info);

// Parses the whole text; problems go to diagnostics under fileName. Unknown
// keywords are errors; a line with fewer parameters than its command's
// minimum is an error when the command owns a file group and a warning
// otherwise. defines are fixed: a "define" line of one of these names keeps
// the given value. "include" reads files relative to fileName's folder.
TParsedScript ParseScriptSource(const std::string& text, const std::string& fileName, TDiagnostics& diagnostics,
                                const TDefines& defines = {});
