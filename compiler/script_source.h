// Script source text to compiled lines (syntax: docs/script-syntax.md).
//
// Blank and comment lines produce no compiled line, so SourceLines maps each
// compiled line (by LineIndex) back to its 1-based line in the source file
// for messages.
#pragma once

#include <string>
#include <vector>

#include "TNI_CompLines.h"
#include "diagnostics.h"

struct TParsedScript {
  TCompLines Lines;
  std::vector<int> SourceLines;
};

// Splits one source line into words: blanks and tabs separate them, double
// quotes enclose a word with blanks, "" inside quotes is one quote. Returns
// false and sets error for a quote left open or text glued to a closing
// quote.
bool SplitSourceWords(const std::string& line, std::vector<std::string>& words, std::string& error);

// Parses the whole text; problems go to diagnostics under fileName. Unknown
// keywords are errors; lines with fewer parameters than their command's
// minimum are warnings.
TParsedScript ParseScriptSource(const std::string& text, const std::string& fileName, TDiagnostics& diagnostics);
