// Reads a page set the way the setup program will, while compiling: the
// page set file and every layout it names go through the program's own
// parser (Setup/wizard) over the entries the wizard will find in its
// package, so that a missing layout, a malformed number or a clashing control
// name stops the build with the file and line instead of the player's setup.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "diagnostics.h"

struct TPageSetInput {
  // Group-0 entries as the running wizard sees them (for an uninstaller's
  // page set: the names without "UNINSTALL_"), with their host source files.
  struct TEntry {
    std::string Name;    // code page text
    std::string Source;  // host path
  };
  std::vector<TEntry> Entries;
  // Raw language files the wizard loads with these pages; markers in
  // captions are expanded through the first, as at start-up.
  std::vector<std::string> Languages;
  // Placeholder values ("<%SETUPTITLE%>" ...) as the setup information holds
  // them; "<%CHANGELOG%>" can name a rich-text entry.
  std::string SetupName, SetupShortName, Changelog;
};

// What the pages turned out to need.
struct TPageSetFacts {
  bool PagesRead = false;        // "Pages.txt" was there
  std::set<uint16_t> Strings;    // language strings the pages and their buttons use
  std::set<std::string> LayoutSources;  // host paths of Pages.txt and the layouts it names
};

// Problems are reported against the source files (file:line); facts are
// filled as far as the set could be read.
void CheckPageSet(const TPageSetInput& input, TDiagnostics& diagnostics, TPageSetFacts& facts);

// The "<LANGn>" markers of a text (the number read as the language tables
// read it); markers that are not numbers are left out.
void CollectStringMarkers(const std::string& text, std::set<uint16_t>& ids);
