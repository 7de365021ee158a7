/*
 * Splits install-log registry entries into root, key and value name and deletes the value they
 * name, and removes a setup's Windows uninstall registration. Both deletions first check that the
 * key exists and ignore the result.
 */
#include "uninstall_run_helpers.h"

#include <algorithm>
#include <vector>

#include "TNI_Global.h"

namespace {
std::string TrimLow(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// A field is bare, or one quoted run with no quote inside it.
bool WellFormedField(const std::string& raw) {
  // Example: "a b" with its quotes and an empty quoted pair pass. a"b" fails because its first
  // quote is not at the start, and a lone quote fails.
  const size_t quotes = std::count(raw.begin(), raw.end(), '"');
  if (quotes == 0) return true;
  return quotes == 2 && raw.size() >= 2 && raw.front() == '"' && raw.back() == '"';
}
}  // namespace

bool SplitLoggedRegistryValue(const std::string& entry, TLoggedRegistryValue& value) {
  std::vector<std::string> fields;
  std::string rest = TrimLow(entry);
  // The fourth field, the value text, goes through the same check, so a double quote inside it
  // makes the whole entry false. Text after a fourth field is never looked at.
  while (!rest.empty() && fields.size() < 4) {
    bool quoted = false;
    size_t end = 0;
    for (; end < rest.size(); ++end) {
      if (rest[end] == '"') quoted = !quoted;
      else if (!quoted && (rest[end] == ' ' || rest[end] == '\t')) break;
    }
    const std::string raw = rest.substr(0, end);
    if (!WellFormedField(raw)) return false;
    std::string field;
    for (char c : raw)
      if (c != '"') field.push_back(c);
    fields.push_back(field);
    rest = TrimLow(rest.substr(end));
  }
  if (fields.size() < 3) return false;
  value.Root = static_cast<RegRoot>(RegRootIndex(fields[0]));
  value.Key = fields[1];
  value.Name = fields[2];
  return true;
}

void DeleteLoggedRegistryValue(TSystem& system, const std::string& entry) {
  TLoggedRegistryValue value;
  if (!SplitLoggedRegistryValue(entry, value)) return;
  if (system.RegKeyExists(value.Root, value.Key)) system.RegDeleteValue(value.Root, value.Key, value.Name);
}

void RemoveUninstallRegistration(TSystem& system, const std::string& shortName) {
  // Without this the key would be the Uninstall key itself, under which the registrations lie.
  if (shortName.empty()) return;
  const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + shortName;
  if (!system.RegKeyExists(RegRoot::LocalMachine, key)) return;
  system.RegDeleteValue(RegRoot::LocalMachine, key, "DisplayName");
  system.RegDeleteValue(RegRoot::LocalMachine, key, "UninstallString");
  system.RegDeleteKey(RegRoot::LocalMachine, key);
}
