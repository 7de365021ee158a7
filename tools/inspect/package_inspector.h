// Prints what a setup package holds: the header, every entry with its sizes,
// checksum and verification result, and the decoded setup information; the
// same content as the setup program's Debug view, for people and for tests.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

class TPak;

// An extra section printed after the built-in ones (the compiler adds the
// decoded script). Returns false when it finds the package broken.
using InspectSection = std::function<bool(TPak& package, std::ostream& out)>;

struct InspectOptions {
  std::vector<InspectSection> sections;
};

enum InspectResult { InspectOk = 0, InspectEntryFailed = 1, InspectNotAPackage = 2 };

// Works on a setup program with its package or on a stand-alone package.
int InspectPackage(const std::string& path, std::ostream& out, const InspectOptions& options = {});
