// mksetup: compiles a setup script into a setup program, or shows what a
// setup package holds.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "TNI_PakFile.h"
#include "build_settings.h"
#include "compiled_script_text.h"
#include "file_stream.h"
#include "finalize_command.h"
#include "package_inspector.h"
#include "setup_compiler.h"

namespace {

const char* const Usage =
    "Usage: mksetup [options] SCRIPT\n"
    "       mksetup --inspect FILE\n"
    "\n"
    "Compiles a setup script into a setup program: a copy of the setup stub with\n"
    "the package appended, written to the script's \"outfile\" (beside the script)\n"
    "or to -o FILE.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE     write to FILE instead of the script's \"outfile\"\n"
    "      --stub FILE       setup program to append the package to\n"
    "                        (default: setup.exe in the resource folder)\n"
    "      --package-only    write the package alone, without a setup program\n"
    "  -r, --resources DIR   folder holding languages\\ and layout\\\n"
    "                        (default: the folder of mksetup)\n"
    "  -j, --jobs N          compress with N threads (default: every core)\n"
    "      --werror          treat warnings as errors\n"
    "      --finalize CMD    run CMD on the finished output (e.g. to sign it); \"%1\"\n"
    "                        in CMD stands for the output file. CMD is split at\n"
    "                        blanks (quotes group words) and run without a shell;\n"
    "                        when it fails the output is removed. May be repeated.\n"
    "  -v, --verbose         show every file added and the compiler's messages\n"
    "      --inspect FILE    print what a setup program or package holds,\n"
    "                        with its compiled script decoded\n"
    "  -h, --help            show this text\n"
    "      --version         show the version\n";

int Inspect(const std::string& path) {
  InspectOptions options;
  options.sections.push_back([](TPak& package, std::ostream& out) {
    TBytes data;
    uint32_t size = 0;
    if (!package.ReadFileByName("CompiledLines", 0, data, size)) {
      out << "Compiled script: no \"CompiledLines\" entry (an uninstaller's package has none)\n";
      return true;
    }
    return DescribeCompiledLines(data, out);
  });
  return InspectPackage(path, std::cout, options);
}

}  // namespace

int main(int argc, char** argv) {
  TCompileOptions options;
  bool verbose = false;
  std::string inspect;
  std::vector<std::string> finalize;
  auto value = [&](int& i, const char* option) -> std::string {
    if (i + 1 >= argc) {
      std::cerr << "mksetup: error: " << option << " needs a value\n";
      std::exit(2);
    }
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::cout << Usage;
      return 0;
    } else if (a == "--version") {
      std::cout << "mksetup " << BuildSettings::Version << "\n";
      return 0;
    } else if (a == "-o" || a == "--output") {
      options.OutFile = value(i, "-o");
    } else if (a == "--stub") {
      options.Stub = value(i, "--stub");
    } else if (a == "--package-only") {
      options.PackageOnly = true;
    } else if (a == "-r" || a == "--resources") {
      options.ResourceFolder = value(i, "--resources");
    } else if (a == "-j" || a == "--jobs") {
      const std::string n = value(i, "--jobs");
      char* end = nullptr;
      const long jobs = std::strtol(n.c_str(), &end, 10);
      if (n.empty() || *end != '\0' || jobs < 1 || jobs > 256) {
        std::cerr << "mksetup: error: --jobs takes a number from 1 to 256\n";
        return 2;
      }
      options.Threads = static_cast<unsigned>(jobs);
    } else if (a == "--finalize") {
      finalize.push_back(value(i, "--finalize"));
      std::vector<std::string> words;
      std::string why;
      if (!SplitFinalizeCommand(finalize.back(), "", words, why)) {
        std::cerr << "mksetup: error: " << why << "\n";
        return 2;
      }
    } else if (a == "--werror") {
      options.WarningsAsErrors = true;
    } else if (a == "-v" || a == "--verbose") {
      verbose = true;
    } else if (a == "--inspect") {
      inspect = value(i, "--inspect");
    } else if (!a.empty() && a[0] == '-') {
      std::cerr << "mksetup: error: unknown option " << a << "\n" << Usage;
      return 2;
    } else if (options.Script.empty()) {
      options.Script = a;
    } else {
      std::cerr << "mksetup: error: more than one script given\n";
      return 2;
    }
  }
  if (!inspect.empty()) return Inspect(inspect);
  if (options.Script.empty()) {
    std::cerr << Usage;
    return 2;
  }
  if (options.ResourceFolder.empty()) options.ResourceFolder = ProgramFolder(argv[0]);
  if (verbose) options.Verbose = [](const std::string& text) { std::cout << text << "\n"; };

  TDiagnostics diagnostics;
  const TCompileResult result = CompileSetup(options, diagnostics);
  // In source order; messages about the whole run last.
  std::stable_sort(diagnostics.Items.begin(), diagnostics.Items.end(), [](const TDiagnostic& a, const TDiagnostic& b) {
    const unsigned la = a.Line > 0 ? static_cast<unsigned>(a.Line) : ~0u;
    const unsigned lb = b.Line > 0 ? static_cast<unsigned>(b.Line) : ~0u;
    return la < lb;
  });
  for (const TDiagnostic& d : diagnostics.Items) std::cerr << FormatDiagnostic(d) << "\n";
  const int errors = diagnostics.Count(TSeverity::Error);
  const int warnings = diagnostics.Count(TSeverity::Warning);
  if (!result.Ok) {
    std::cerr << "mksetup: " << errors << " error(s), " << warnings << " warning(s); nothing written\n";
    return 1;
  }
  std::cout << "Wrote " << result.Output << " (" << result.Stats.OutputBytes << " bytes";
  if (warnings) std::cout << ", " << warnings << " warning(s)";
  std::cout << ")\n";
  for (const std::string& command : finalize) {
    std::vector<std::string> words;
    std::string why;
    SplitFinalizeCommand(command, result.Output, words, why);
    std::cout << "Finalizing: " << command << "\n" << std::flush;
    const int code = RunFinalizeCommand(words, why);
    if (code != 0) {
      RemoveFile(result.Output);
      std::cerr << "mksetup: error: finalize command failed (" << (code < 0 ? why : "exit code " + std::to_string(code))
                << "): " << command << "\nmksetup: " << result.Output << " removed\n";
      return 1;
    }
  }
  return 0;
}
