// Registry values in the install log: one text of four quoted fields
// ("root" "key path" "value name" "value text"), and their removal by the
// uninstall run.
//
// The uninstall run reads root, key path and value name back by cutting the
// text at blanks outside double quotes, so a double quote inside one of those
// three fields would make it delete the wrong value (or none). Such entries
// are refused before anything is written. The value text is never read back;
// a double quote in it is harmless and allowed.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct TSetupProcess;

// The four-field text, or nothing when root, key path or value name holds a
// double quote.
std::optional<std::string> FormatRegistryEntry(const std::string& root, const std::string& key,
                                               const std::string& valueName, const std::string& valueText);
// The entry's fields as the uninstall run reads them: at most four tokens,
// each cut at the first blank or tab outside double quotes, quotes removed.
std::vector<std::string> SplitRegistryEntry(const std::string& entry);
// A registry key path as the system interface takes it: no trailing "\".
std::string RegistryKeyPath(const std::string& loggedKey);

// Uninstall run: deletes the value a logged entry names, opening its key
// without creating it. Keys are never deleted. Nothing is reported; false
// when the entry is unusable or the value could not be deleted.
bool DeleteLoggedRegistryValue(TSetupProcess& process, const std::string& entry);
