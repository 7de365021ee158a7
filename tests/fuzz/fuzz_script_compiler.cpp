// Arbitrary text as a script source, compiled as mksetup does (package only)
// in a folder that holds the demo's languages and page sets and a few small
// files to pack. Either the compiler writes a package that the setup
// program's reader accepts (header, every entry's checksum, the setup
// information and the compiled lines complete), or it reports at least one
// error naming the script (or the included file) and the line, and writes
// nothing.
//
// Scripts that name a path outside the folder (absolute, a drive, "..") are
// passed over: packing the fuzzing machine's own folders tells nothing.
#include <filesystem>
#include <string>

#include "compiled_lines.h"
#include "diagnostics.h"
#include "file_stream.h"
#include "package_file.h"
#include "setup_compiler.h"
#include "setup_info.h"
#include "temp_dir.h"
#include "ui_hooks.h"

namespace fs = std::filesystem;

namespace {

struct TWorkFolder {
  TempDir Dir;
  std::string Script, Output, Resources;

  TWorkFolder() {
    const fs::path demo = fs::path(TARN_SOURCE_DIR) / "examples" / "demo";
    const fs::path base(Dir.Path());
    Resources = (base / "res").string();
    fs::create_directories(base / "res" / "languages");
    for (const char* language : {"English.wri", "Deutsch.wri"})
      fs::copy_file(demo / "languages" / language, base / "res" / "languages" / language);
    // The page sets' text files and icons; their pictures are not read by the
    // compiler and would only slow every run.
    for (const char* set : {"DemoInstall", "DemoUninstall"}) {
      fs::create_directories(base / "res" / "layout" / set);
      for (const auto& file : fs::directory_iterator(demo / "layout" / set)) {
        const std::string ext = file.path().extension().string();
        if (ext == ".txt" || ext == ".ico") fs::copy_file(file.path(), base / "res" / "layout" / set / file.path().filename());
      }
    }
    auto write = [&base](const std::string& name, const std::string& text) {
      fs::create_directories((base / name).parent_path());
      WriteWholeFile((base / name).string(), text.data(), text.size());
    };
    write("payload/game/TarnClient.exe", "MZ client");
    write("payload/game/sound/a.wav", "RIFF");
    write("payload/docs/README.txt", "Read me\r\n");
    write("updates/pak/textures/wall.tex", "wall");
    write("updates/vfs/maps/harbour.bsp", "harbour");
    write("changes.rtf", "{\\rtf1 changes}");
    // Named like a file of the demo's page set: a change log of this name
    // clashes with it.
    write("welcome.txt", "Welcome\r\n");
    write("common.tsi", "name \"Included\"\r\nlanguage English\r\n");
    Script = (base / "fuzz.tss").string();
    Output = (base / "setup.pkg").string();
  }
};

// A path that leaves the folder: ".." anywhere, a drive ("C:\"), or a slash
// that starts a word (also after a quote, a ${NAME} or another slash). Zero
// bytes are skipped, so UTF-16 text is judged the same.
bool NamesOutside(const std::string& text) {
  char before = ' ';
  for (char c : text) {
    if (c == '\0') continue;
    if (c == '.' && before == '.') return true;
    if ((c == '/' || c == '\\') && (before == ' ' || before == '\t' || before == '\r' || before == '\n' ||
                                    before == '"' || before == '}' || before == '=' || before == ':' ||
                                    before == '/' || before == '\\'))
      return true;
    before = c;
  }
  return false;
}

bool PackageIsWhole(const std::string& path) {
  TPak pak(path);
  if (!pak.Header.HasMagic()) return false;
  for (size_t i = 0; i < pak.Files.size(); ++i)
    if (!pak.VerifyEntry(static_cast<int>(i))) return false;
  TBytes bytes;
  uint32_t size = 0;
  TSetupInfoFile info;
  if (!pak.ReadFileByName("SetupInfo", 0, bytes, size) || !info.LoadFromBuffer(bytes.data(), int32_t(bytes.size())))
    return false;
  TCompLines lines;
  return pak.ReadFileByName("CompiledLines", 0, bytes, size) &&
         lines.LoadFromBuffer(bytes.data(), int32_t(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    SetMessageHandler([](const std::string&, const std::string&, MessageButtons) { return MessageAnswer::Ok; });
    return true;
  }();
  (void)quiet;
  // Removed when the fuzzer ends.
  static TWorkFolder folder;
  TWorkFolder* work = &folder;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (NamesOutside(text)) return 0;
  WriteWholeFile(work->Script, text.data(), text.size());
  std::error_code ignored;
  fs::remove(work->Output, ignored);

  TCompileOptions options;
  options.Script = work->Script;
  options.OutFile = work->Output;
  options.PackageOnly = true;
  options.ResourceFolder = work->Resources;
  options.Threads = 1;
  TDiagnostics diagnostics;
  const TCompileResult result = CompileSetup(options, diagnostics);

  const bool written = fs::exists(work->Output, ignored);
  const int errors = diagnostics.Count(TSeverity::Error);
  if (result.Ok) {
    if (errors != 0 || !written || !PackageIsWhole(work->Output)) __builtin_trap();
    return 0;
  }
  if (errors == 0 || written) __builtin_trap();
  for (const TDiagnostic& d : diagnostics.Items)
    if (d.Severity == TSeverity::Error && (d.File.empty() || d.Line < 1)) __builtin_trap();
  return 0;
}
