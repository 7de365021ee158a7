// The compiler's driver: script source in, setup program (or stand-alone
// package) out. Library code so that tests drive it directly; mksetup's
// main only turns the command line into TCompileOptions.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "package_builder.h"
#include "script_source.h"

struct TCompileOptions {
  std::string Script;          // script source file
  std::string OutFile;         // -o; empty: the script's "outfile", beside the script
  std::string Stub;            // setup program to append to; empty: setup.exe in ResourceFolder
  bool PackageOnly = false;    // write the package alone, no stub
  std::string ResourceFolder;  // holds languages\ and layout\; empty: the compiler's folder
  unsigned Threads = 0;        // 0: every core
  // --volume-size: the largest file of a setup split into volumes; 0 takes
  // the script's "volumesize", or chooses.
  uint64_t VolumeSize = 0;
  bool WarningsAsErrors = false;
  // Missing source files are warnings instead of errors (the setup is built
  // without them).
  bool AllowMissing = false;
  // -D NAME=VALUE: values as UTF-8 text; they override the script's "define"
  // lines.
  TDefines Defines;
  // Receives the compiler's OnMessage and OnVerbose texts when set.
  std::function<void(const std::string&)> Verbose;
};

// What an invalid volume size is told.
inline constexpr const char* VolumeSizeHint = " (a size such as 700M or 2G, at least 4K)";

struct TCompileResult {
  bool Ok = false;
  std::string Output;  // file written
  std::vector<std::string> Volumes;  // its volumes, when it was split
  TPackStats Stats;
  size_t Entries = 0;  // package entries written
};

// Compiles and writes. Every problem is in diagnostics; on any error nothing
// is written (an earlier file of that name stays as it was).
TCompileResult CompileSetup(const TCompileOptions& options, TDiagnostics& diagnostics);

// Folder of the running program (where languages\ and layout\ are looked up
// by default).
std::string ProgramFolder(const char* argv0);
