// mksetup: compiles a setup script into a setup program, or shows what a
// setup package holds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "build_settings.h"
#include "compiled_script_text.h"
#include "file_stream.h"
#include "finalize_command.h"
#include "package_file.h"
#include "package_inspector.h"
#include "setup_compiler.h"
#include "text_encoding.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

// The usage text printed for -h, when no script is given, and after an unknown option.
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
    "      --volume-size SIZE  split the setup into the setup program and volumes\n"
    "                        NAME-1.bin, NAME-2.bin, ... of at most SIZE each\n"
    "                        (700M, 2G; overrides the script's \"volumesize\").\n"
    "                        Default: one file unless it would pass 4 GiB, then\n"
    "                        volumes of 2G\n"
    "  -D NAME=VALUE         define ${NAME} (overrides the script's \"define\")\n"
    "      --allow-missing   build even when source files are missing\n"
    "                        (each is a warning instead of an error)\n"
    "      --werror          treat warnings as errors\n"
    "      --finalize CMD    run CMD on the finished output (e.g. to sign it); \"%1\"\n"
    "                        in CMD stands for the output file. CMD is split at\n"
    "                        blanks (quotes group words) and run without a shell;\n"
    "                        when it fails the output is removed. May be repeated.\n"
    "  -q, --quiet           show errors only\n"
    "  -v, --verbose         show every file added and the compiler's messages\n"
    "      --inspect FILE    print what a setup program or package holds,\n"
    "                        with its compiled script decoded\n"
    "  -h, --help            show this text\n"
    "      --version         show the version\n";

// Adds one section to the package inspector that decodes the "CompiledLines" entry. A package
// without that entry counts as success, and a damaged entry makes the section fail.
int Inspect(const std::string& path) {
  InspectOptions options;
  options.sections.push_back([](TPak& package, std::ostream& out) {
    TBytes data;
    uint32_t size = 0;
    if (!package.ReadFileByName("CompiledLines", 0, data, size)) {
      out << "Compiled script: no \"CompiledLines\" entry (an uninstaller's package has none)\n";
      return true;
    }
    return DescribeCompiledLines(data, package.TextForm, out);
  });
  return InspectPackage(path, std::cout, options);
}

// The command line as UTF-8, the form paths have inside the program. On
// Windows the narrow arguments are in the ANSI code page and lose every
// character it cannot hold, so they are taken from the wide command line.
std::vector<std::string> Arguments(int argc, char** argv) {
  // Each wide argument is converted to UTF-8. The narrow argv is used only when the wide command
  // line cannot be split.
  std::vector<std::string> out;
#ifdef _WIN32
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i)
      out.push_back(Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide[i]), wcslen(wide[i]))));
    LocalFree(wide);
    return out;
  }
#endif
  out.assign(argv, argv + argc);
  return out;
}

}  // namespace

int main(int rawArgc, char** rawArgv) {
#ifdef _WIN32
  // Makes the console show the UTF-8 text this program writes.
  SetConsoleOutputCP(CP_UTF8);
#endif
  const std::vector<std::string> args = Arguments(rawArgc, rawArgv);
  const int argc = static_cast<int>(args.size());
  TCompileOptions options;
  enum { Quiet, Normal, Verbose } level = Normal;
  std::string inspect;
  std::vector<std::string> finalize;
  // Takes the argument after option by advancing i past it. When there is none, the program exits
  // with status 2.
  auto value = [&](int& i, const char* option) -> std::string {
    if (i + 1 >= argc) {
      std::cerr << "mksetup: error: " << option << " needs a value\n";
      std::exit(2);
    }
    return args[++i];
  };
  for (int i = 1; i < argc; ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      std::cout << Usage;
      return 0;
    } else if (a == "--version") {
      std::cout << "mksetup " << BuildSettings::Version << "\n";
      return 0;
    } else if (a == "-o" || a == "--output") {
      // Repeated value options overwrite the earlier value, so the last one wins.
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
      // The whole argument must be a number from 1 to 256, so "8x", "" and "0" are all rejected.
      if (n.empty() || *end != '\0' || jobs < 1 || jobs > 256) {
        std::cerr << "mksetup: error: --jobs takes a number from 1 to 256\n";
        return 2;
      }
      options.Threads = static_cast<unsigned>(jobs);
    } else if (a == "--volume-size") {
      const std::string size = value(i, "--volume-size");
      if (!ParseVolumeSize(size, options.VolumeSize)) {
        std::cerr << "mksetup: error: invalid --volume-size " << size << VolumeSizeHint << "\n";
        return 2;
      }
    } else if (a == "--finalize") {
      finalize.push_back(value(i, "--finalize"));
      std::vector<std::string> words;
      std::string why;
      // Split here with an empty output only to reject a malformed command before anything is
      // compiled; the real split with the output path is done after compiling.
      if (!SplitFinalizeCommand(finalize.back(), "", words, why)) {
        std::cerr << "mksetup: error: " << why << "\n";
        return 2;
      }
    } else if (a == "--werror") {
      options.WarningsAsErrors = true;
    } else if (a == "--allow-missing") {
      options.AllowMissing = true;
    } else if (a.rfind("-D", 0) == 0) {
      // Takes both -DNAME=VALUE and -D NAME=VALUE. An empty VALUE is allowed, and a later
      // definition of the same NAME replaces the earlier one.
      const std::string definition = a.size() > 2 ? a.substr(2) : value(i, "-D");
      const size_t eq = definition.find('=');
      if (eq == std::string::npos || eq == 0) {
        std::cerr << "mksetup: error: -D takes NAME=VALUE\n";
        return 2;
      }
      options.Defines[definition.substr(0, eq)] = definition.substr(eq + 1);
    } else if (a == "-q" || a == "--quiet") {
      level = Quiet;
    } else if (a == "-v" || a == "--verbose") {
      level = Verbose;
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
  // --inspect wins over a script, and the compile options are then ignored.
  if (!inspect.empty()) return Inspect(inspect);
  if (options.Script.empty()) {
    std::cerr << Usage;
    return 2;
  }
  // The resource folder defaults to the folder of this program, found from the first argument.
  if (options.ResourceFolder.empty()) options.ResourceFolder = ProgramFolder(args.empty() ? nullptr : args[0].c_str());
  // The callback is set only in verbose mode.
  if (level == Verbose) options.Verbose = [](const std::string& text) { std::cout << text << "\n"; };

  const auto started = std::chrono::steady_clock::now();
  TDiagnostics diagnostics;
  const TCompileResult result = CompileSetup(options, diagnostics);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // In source order, file by file (in the order files are first named);
  // messages about a whole file or the run last.
  std::vector<std::string> files;
  // Files are listed in the order they first appear among the messages; messages with no file get
  // an entry here too, but the sort key ignores it.
  for (const TDiagnostic& d : diagnostics.Items)
    if (std::find(files.begin(), files.end(), d.File) == files.end()) files.push_back(d.File);
  // Sort key: messages with no file sort after all files, and within a file a line of 0 sorts
  // after numbered lines. For example, b:5, a:2, run, b:0, b:1 print as b:1, b:5, b:0, a:2, run;
  // stable_sort keeps messages with equal keys in the order they were added.
  auto key = [&files](const TDiagnostic& d) {
    const auto file = static_cast<size_t>(std::find(files.begin(), files.end(), d.File) - files.begin());
    return std::make_pair(d.File.empty() ? files.size() : file, d.Line > 0 ? static_cast<unsigned>(d.Line) : ~0u);
  };
  std::stable_sort(diagnostics.Items.begin(), diagnostics.Items.end(),
                   [&key](const TDiagnostic& a, const TDiagnostic& b) { return key(a) < key(b); });
  for (const TDiagnostic& d : diagnostics.Items)
    if (level != Quiet || d.Severity == TSeverity::Error) std::cerr << FormatDiagnostic(d) << "\n";
  const int errors = diagnostics.Count(TSeverity::Error);
  const int warnings = diagnostics.Count(TSeverity::Warning);
  // A failed compile writes nothing and finalize commands do not run; the exit status is 1.
  if (!result.Ok) {
    std::cerr << "mksetup: " << errors << " error(s), " << warnings << " warning(s); nothing written\n";
    return 1;
  }
  if (level != Quiet) {
    // One line: what was packed, how well and how fast.
    const TPackStats& s = result.Stats;
    char ratio[32], time[32];
    // The packed size as a share of the input; with no input bytes it shows 100%.
    std::snprintf(ratio, sizeof ratio, "%.1f%%", s.InputBytes ? 100.0 * double(s.OutputBytes) / double(s.InputBytes) : 100.0);
    std::snprintf(time, sizeof time, "%.2f s", seconds);
    std::cout << "Wrote " << result.Output << ": " << result.Entries << " files, " << s.InputBytes << " bytes in, "
              << s.OutputBytes << " bytes out (" << ratio << "), " << time << ", " << warnings << " warning(s)";
    if (s.SharedEntries)
      std::cout << "; " << s.SharedEntries << " identical file(s) stored once (" << s.SharedBytes << " bytes saved)";
    std::cout << "\n";
    for (const std::string& volume : result.Volumes) std::cout << "Volume " << volume << "\n";
  }
  // The commands run in the order given. The first one that fails removes the output and every
  // volume, and the commands after it are not run.
  for (const std::string& command : finalize) {
    std::vector<std::string> words;
    std::string why;
    // The return value is ignored because the same command already split without error while the
    // options were read; putting in the output path cannot open or close a quote.
    SplitFinalizeCommand(command, result.Output, words, why);
    if (level != Quiet) std::cout << "Finalizing: " << command << "\n" << std::flush;
    const int code = RunFinalizeCommand(words, why);
    if (code != 0) {
      RemoveFile(result.Output);
      for (const std::string& volume : result.Volumes) RemoveFile(volume);
      // A negative code means the program could not be started or did not exit normally, so why is
      // shown instead of an exit code.
      std::cerr << "mksetup: error: finalize command failed (" << (code < 0 ? why : "exit code " + std::to_string(code))
                << "): " << command << "\nmksetup: " << result.Output << " removed\n";
      return 1;
    }
  }
  return 0;
}
