/*
 * Builds the install log's four-field registry entries and reads them back to delete the value an
 * entry names. FormatRegistryEntry writes the text at install time. SplitRegistryEntry and
 * RegistryKeyPath turn it back into root, key and name, which DeleteLoggedRegistryValue hands to
 * the system interface.
 */
#include "registry_entries.h"

#include "registry_roots.h"
#include "setup_process.h"

namespace {
bool HoldsQuote(const std::string& text) { return text.find('"') != std::string::npos; }

// Control bytes and the space count as blank; the unsigned cast keeps bytes above 127 from
// counting.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

std::optional<std::string> FormatRegistryEntry(const std::string& root, const std::string& key,
                                               const std::string& valueName, const std::string& valueText) {
  if (HoldsQuote(root) || HoldsQuote(key) || HoldsQuote(valueName)) return std::nullopt;
  return "\"" + root + "\" \"" + key + "\" \"" + valueName + "\" \"" + valueText + "\"";
}

std::vector<std::string> SplitRegistryEntry(const std::string& entry) {
  std::vector<std::string> tokens;
  size_t pos = 0;
  // Example: "HKLM" "Software\Foo" "" "a b" gives HKLM, Software\Foo, an empty name and a b.
  // Anything after a fourth token is ignored, and empty input gives no tokens.
  while (tokens.size() < 4) {
    // Trim the rest on both ends, as the log's reader always did.
    size_t end = entry.size();
    while (pos < end && IsBlank(entry[pos])) ++pos;
    while (end > pos && IsBlank(entry[end - 1])) --end;
    if (pos >= end) break;
    std::string token;
    bool quoted = false;
    size_t i = pos;
    for (; i < end; ++i) {
      char c = entry[i];
      if (c == '"') {
        quoted = !quoted;
        continue;
      }
      if (!quoted && (c == ' ' || c == '\t')) break;
      token += c;
    }
    tokens.push_back(std::move(token));
    pos = i;
  }
  return tokens;
}

std::string RegistryKeyPath(const std::string& loggedKey) {
  std::string key = loggedKey;
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

bool DeleteLoggedRegistryValue(TSetupProcess& process, const std::string& entry) {
  std::vector<std::string> tokens = SplitRegistryEntry(entry);
  if (tokens.size() < 3) return false;
  RegRoot root = static_cast<RegRoot>(RegRootIndex(tokens[0]));
  std::string key = RegistryKeyPath(tokens[1]);
  if (!process.System.RegKeyExists(root, key)) return false;
  return process.System.RegDeleteValue(root, key, tokens[2]);
}
