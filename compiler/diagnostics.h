// Compiler messages in the form editors and build tools understand:
//   path/to/script:12: error: Label not found - foo
//   path/to/script:3: warning: File not found - data/x.txt [W201]
#pragma once

#include <ostream>
#include <string>
#include <vector>

enum class TSeverity { Note, Warning, Error };

struct TDiagnostic {
  std::string File;  // empty: about the run, not a file
  int Line = 0;      // 1-based source line; 0: the whole file
  TSeverity Severity = TSeverity::Error;
  std::string Message;
  std::string Code;  // warnings: a stable code such as "W201" (compile_warnings.h)
};

std::string FormatDiagnostic(const TDiagnostic& d);

class TDiagnostics {
 public:
  std::vector<TDiagnostic> Items;
  void Add(TSeverity severity, const std::string& file, int line, const std::string& message,
           const std::string& code = std::string());
  void Error(const std::string& file, int line, const std::string& message) {
    Add(TSeverity::Error, file, line, message);
  }
  void Warning(const std::string& file, int line, const std::string& code, const std::string& message) {
    Add(TSeverity::Warning, file, line, message, code);
  }
  int Count(TSeverity severity) const;
  // Warnings reported as errors from now on (and the ones already there).
  void PromoteWarnings();
  bool Promote = false;
};
