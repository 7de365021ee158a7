/*
 * Turns a diagnostic into one "file:line: severity: message [code]" line and collects diagnostics
 * in order. A flag makes warnings errors, both the ones already held and any added later.
 */
#include "diagnostics.h"

std::string FormatDiagnostic(const TDiagnostic& d) {
  std::string out = d.File.empty() ? std::string("mksetup") : d.File;
  if (!d.File.empty() && d.Line > 0) out += ":" + std::to_string(d.Line);
  switch (d.Severity) {
    case TSeverity::Note: out += ": note: "; break;
    case TSeverity::Warning: out += ": warning: "; break;
    case TSeverity::Error: out += ": error: "; break;
  }
  out += d.Message;
  if (!d.Code.empty()) out += " [" + d.Code + "]";
  return out;
}

void TDiagnostics::Add(TSeverity severity, const std::string& file, int line, const std::string& message,
                       const std::string& code) {
  // Promotion happens as each item is added, so Count(Error) includes promoted warnings and
  // Count(Warning) leaves them out.
  if (Promote && severity == TSeverity::Warning) severity = TSeverity::Error;
  Items.push_back({file, line, severity, message, code});
}

int TDiagnostics::Count(TSeverity severity) const {
  int n = 0;
  for (const TDiagnostic& d : Items) n += d.Severity == severity;
  return n;
}

// Setting Promote covers later Add calls, and the loop converts the items already held.
void TDiagnostics::PromoteWarnings() {
  Promote = true;
  for (TDiagnostic& d : Items)
    if (d.Severity == TSeverity::Warning) d.Severity = TSeverity::Error;
}
