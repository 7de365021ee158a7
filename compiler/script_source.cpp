#include "script_source.h"

#include "TNI_CommandList.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (IsBlank(s[b]) || s[b] == '\r')) ++b;
  while (e > b && (IsBlank(s[e - 1]) || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}
}  // namespace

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

TParsedScript ParseScriptSource(const std::string& text, const std::string& fileName, TDiagnostics& diagnostics) {
  TParsedScript script;
  size_t start = 0;
  // A UTF-8 byte-order mark from an editor is not part of the first keyword.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
  int lineNumber = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    ++lineNumber;
    start = end + 1;

    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.find('\0') != std::string::npos) {
      diagnostics.Error(fileName, lineNumber, "NUL character in script text");
      continue;
    }

    TCompLine compiled;
    compiled.LineIndex = static_cast<int32_t>(script.Lines.Lines.size());
    std::vector<std::string> words;
    std::string error;
    if (line[0] == ':') {
      // A label: the rest of the line is its name, quotes optional.
      std::string name = Trim(line.substr(1));
      if (!name.empty() && name[0] == '"') {
        if (!SplitSourceWords(name, words, error) || words.size() != 1) {
          diagnostics.Error(fileName, lineNumber, error.empty() ? "A label has one name" : error);
          continue;
        }
        name = words[0];
      }
      if (name.empty()) {
        diagnostics.Error(fileName, lineNumber, "Label without a name");
        continue;
      }
      compiled.CommandIndex = 0;
      compiled.AddParam(name);
    } else {
      if (!SplitSourceWords(line, words, error)) {
        diagnostics.Error(fileName, lineNumber, error);
        continue;
      }
      const TCommandInfo* info = FindCommandInfo(words[0]);
      if (!info) {
        diagnostics.Error(fileName, lineNumber, "Unknown command - " + words[0]);
        continue;
      }
      compiled.CommandIndex = info->Index;
      for (size_t w = 1; w < words.size(); ++w) {
        if (words[w].size() > 0xFFFF) {
          diagnostics.Error(fileName, lineNumber, "Parameter longer than 65535 bytes");
          break;
        }
        compiled.AddParam(words[w]);
      }
      const int given = compiled.ParamCount;
      if (given < info->MinParams) {
        diagnostics.Warning(fileName, lineNumber,
                            "Too few parameters - \"" + std::string(info->Keyword) + "\" needs at least " +
                                std::to_string(info->MinParams) + " (" + info->Usage + "), " +
                                std::to_string(given) + " given; the line is compiled unchanged");
      } else if (info->Index == ciFile && given != 1 && given != 2 && given != 7) {
        // The setup program extracts only the one-, two- and seven-parameter
        // forms and shows an error box for any other.
        diagnostics.Warning(fileName, lineNumber,
                            "\"file\" takes 1, 2 or 7 parameters, " + std::to_string(given) + " given");
      }
    }
    if (script.Lines.Lines.size() == 0xFFFF) {
      diagnostics.Error(fileName, lineNumber, "More than 65535 script lines");
      break;
    }
    script.Lines.Lines.push_back(std::move(compiled));
    script.SourceLines.push_back(lineNumber);
  }
  return script;
}
