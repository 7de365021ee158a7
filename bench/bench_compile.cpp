// Compiles a setup of about 200 MB of mixed files and prints how fast, next
// to single-threaded zlib level 9 over the same files. Not a test: figures
// only. Usage: bench_compile [megabytes] [threads]
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "entry_packer.h"
#include "file_stream.h"
#include "setup_compiler.h"

namespace fs = std::filesystem;

namespace {

// An xorshift generator with shifts 13, 7 and 17. A zero state would stay zero, so it is seeded
// below with a fixed nonzero constant, which makes the payload the same on every run.
struct Rng {
  uint64_t s;
  uint64_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
};

// Text (configs, scripts, maps), noise (already compressed media) and
// structured binary (models, textures) in a fixed mix from a fixed seed.
std::string MakeFile(Rng& rng, size_t size, int kind) {
  static const char* words[] = {"texture", "origin", "classname", "light", "0.75", "worldspawn", "{", "}",
                                "model", "sound", "\"", "angle", "90", "player", "spawn", "door", "\r\n"};
  std::string out;
  out.reserve(size);
  // Kind 0 joins words from the list, each followed by a space, which gives text that compresses
  // well.
  if (kind == 0) {
    while (out.size() < size) {
      out += words[rng.Next() % (sizeof words / sizeof *words)];
      out.push_back(' ');
    }
  } else if (kind == 1) {
    // Kind 1 copies each 8-byte draw straight in, which gives data that hardly compresses.
    while (out.size() < size) {
      const uint64_t v = rng.Next();
      out.append(reinterpret_cast<const char*>(&v), 8);
    }
  } else {
    while (out.size() < size) {
      const uint64_t v = rng.Next();
      // Runs are 4 to 63 bytes long. The byte starts from the draw's bits above the low eight and
      // rises by one every four bytes: a run of 10 gives b four times, b+1 four times, then b+2
      // twice.
      const int run = 4 + static_cast<int>(v % 60);
      for (int i = 0; i < run; ++i) out.push_back(static_cast<char>((v >> 8) + i / 4));
    }
  }
  // Every kind can overshoot by a word, 8 bytes or a run, so the result is cut to exactly size.
  out.resize(size);
  return out;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  // Defaults are 200 MB and 0 threads; 0 is passed to the compiler as given.
  const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
  const unsigned threads = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 0;
  // The steady clock's count gives each run its own folder.
  const fs::path root = fs::temp_directory_path() / ("tarn-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(root / "payload");

  Rng rng{0x9E3779B97F4A7C15ull};
  std::vector<std::string> files;
  uint64_t total = 0;
  // Megabytes shifted by 20 gives bytes: 200 becomes 209,715,200.
  const uint64_t target = megabytes << 20;
  for (int n = 0; total < target; ++n) {
    const int kind = n % 3;
    // Mostly small and medium files, every 25th one of several megabytes.
    size_t size = n % 25 == 24 ? (4u << 20) + rng.Next() % (4u << 20) : 1024 + rng.Next() % (600u << 10);
    // The last file is cut short so the total lands exactly on the target.
    if (total + size > target) size = static_cast<size_t>(target - total);
    const std::string data = MakeFile(rng, size, kind);
    // The files spread over 17 folders, file n going to dir(n % 17).
    const fs::path dir = root / "payload" / ("dir" + std::to_string(n % 17));
    fs::create_directories(dir);
    const std::string path = (dir / ("file" + std::to_string(n) + ".bin")).string();
    WriteWholeFile(path, data.data(), data.size());
    files.push_back(path);
    total += size;
  }
  const std::string script = (root / "bench.tss").string();
  const std::string text = "name Bench\nfile payload\\\n";
  WriteWholeFile(script, text.data(), text.size());
  std::printf("payload: %zu files, %.1f MB\n", files.size(), total / 1048576.0);

  // Baseline: zlib level 9, one thread, one file after the other.
  auto start = std::chrono::steady_clock::now();
  uint64_t baselineOut = 0;
  for (const std::string& path : files) {
    std::string data;
    ReadWholeFile(path, data);
    // len goes in as the buffer size from compressBound and comes back as the packed size that is
    // summed.
    uLongf len = compressBound(static_cast<uLong>(data.size()));
    std::vector<Bytef> packed(len);
    compress2(packed.data(), &len, reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9);
    baselineOut += len;
  }
  const double baseline = Seconds(start);

  // A package-only compile of the script with the given number of threads. On failure it prints
  // every diagnostic and exits with 1; otherwise it returns the seconds taken and the compiler's
  // stats.
  auto compile = [&](unsigned jobs, const std::string& out) {
    TCompileOptions options;
    options.Script = script;
    options.OutFile = out;
    options.PackageOnly = true;
    options.ResourceFolder = root.string();
    options.Threads = jobs;
    TDiagnostics diagnostics;
    const auto t = std::chrono::steady_clock::now();
    const TCompileResult result = CompileSetup(options, diagnostics);
    const double s = Seconds(t);
    if (!result.Ok) {
      for (const auto& d : diagnostics.Items) std::fprintf(stderr, "%s\n", FormatDiagnostic(d).c_str());
      std::exit(1);
    }
    return std::make_pair(s, result.Stats);
  };
  // The parallel build runs first and a single-threaded one second; the two packages are then
  // compared byte for byte.
  const auto [parallel, stats] = compile(threads, (root / "parallel.pkg").string());
  const auto [single, singleStats] = compile(1, (root / "single.pkg").string());

  std::string a, b;
  ReadWholeFile((root / "parallel.pkg").string(), a);
  ReadWholeFile((root / "single.pkg").string(), b);

  const double mb = total / 1048576.0;
  std::printf("cores available: %u, threads used: %u, deflater: %s\n", std::thread::hardware_concurrency(),
              stats.Threads, TEntryPacker::Deflater());
  std::printf("zlib level 9, 1 thread:  %7.2f s  %7.1f MB/s  -> %.1f MB\n", baseline, mb / baseline,
              baselineOut / 1048576.0);
  std::printf("mksetup, 1 thread:       %7.2f s  %7.1f MB/s  -> %.1f MB\n", single, mb / single,
              singleStats.OutputBytes / 1048576.0);
  std::printf("mksetup, %u threads:      %7.2f s  %7.1f MB/s  -> %.1f MB\n", stats.Threads, parallel, mb / parallel,
              stats.OutputBytes / 1048576.0);
  // Above 1 the compile beat the baseline: a 20 s baseline over a 5 s compile prints 4.00x.
  std::printf("speed-up over single-threaded zlib level 9: %.2fx\n", baseline / parallel);
  std::printf("outputs identical: %s\n", a == b ? "yes" : "NO");
  // The error_code overload keeps a failed cleanup from throwing.
  std::error_code ec;
  fs::remove_all(root, ec);
  // Exits with 1 when the thread count changed the package bytes.
  return a == b ? 0 : 1;
}
