// Package verification speed and memory.
//
//   bench_package [MEGABYTES]   (default 200)
//
// Builds a package of mixed content in the temporary folder, then verifies
// every entry as start-up does (read, CRC-32, inflate) and compares the
// throughput with plain zlib inflate + crc32 over the same streams already in
// memory. Prints the ratio and the peak resident memory of the verification
// pass against the bound 2 x largest entry + 32 MiB.
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "package_file.h"

namespace {
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

long PeakRssKiB() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// Content of four kinds: game text, structured binary, noise, sparse data.
std::string Content(size_t size, unsigned kind, std::mt19937& rng) {
  std::string s(size, '\0');
  switch (kind % 4) {
    case 0: {
      static const char* words[] = {"the ", "player ", "enters ", "level ", "texture ", "sound\r\n",
                                    "weapon ", "damage=", "12 ", "0.75 ", "[Section] ", "name=\"Tarn\" "};
      size_t i = 0;
      while (i < size) {
        const char* w = words[rng() % 12];
        while (*w && i < size) s[i++] = *w++;
      }
      break;
    }
    case 1: {
      uint32_t v = rng();
      for (size_t i = 0; i + 4 <= size; i += 4) {
        v += (rng() % 16 == 0) ? rng() % 4096 : 1;
        std::memcpy(&s[i], &v, 4);
      }
      break;
    }
    case 2:
      for (char& c : s) c = char(rng());
      break;
    case 3:
      for (size_t i = 0; i < size; i += 1 + rng() % 64) s[i] = char(rng() % 8);
      break;
  }
  return s;
}

int Make(const std::string& path, size_t megabytes) {
  std::mt19937 rng(20261215);
  std::remove(path.c_str());
  TPak pak(path, false, true);
  size_t total = 0, target = megabytes << 20;
  unsigned n = 0;
  while (total < target) {
    // Sizes spread from 1 KiB to 16 MiB on a log scale.
    double e = std::uniform_real_distribution<double>(10, 24)(rng);
    size_t size = std::min(target - total, size_t(std::pow(2.0, e)));
    std::string data = Content(size, rng() % 4, rng);
    int i = pak.AddEntry("file" + std::to_string(n), "", uint16_t(1 + n % 7));
    ++n;
    if (!pak.WriteEntryFromBuffer(i, data.data(), data.size())) return 1;
    total += size;
  }
  return pak.WriteDirectory() ? 0 : 1;
}

int Run(const std::string& path) {
  // Pass 1: verification through the package reader, best of three.
  double verifySeconds = 1e9;
  uint64_t original = 0, largest = 0;
  size_t entries = 0;
  for (int round = 0; round < 3; ++round) {
    TPak pak(path);
    entries = pak.Files.size();
    original = 0;
    auto t0 = Clock::now();
    for (size_t i = 0; i < pak.Files.size(); ++i) {
      if (!pak.VerifyEntry(int(i))) {
        std::fprintf(stderr, "entry %zu fails\n", i);
        return 1;
      }
      original += pak.Files[i].OriginalSize;
      largest = std::max<uint64_t>(largest, pak.Files[i].OriginalSize);
    }
    verifySeconds = std::min(verifySeconds, Seconds(t0, Clock::now()));
  }
  long peakKiB = PeakRssKiB();

  // Pass 2: the same streams in memory, plain zlib.
  TPak pak(path);
  std::vector<TBytes> stored(pak.Files.size());
  for (size_t i = 0; i < pak.Files.size(); ++i) pak.ReadStoredData(int(i), stored[i]);
  double plainSeconds = 1e9;
  for (int round = 0; round < 3; ++round) {
    auto t0 = Clock::now();
    for (size_t i = 0; i < stored.size(); ++i) {
      const TPakFile& f = pak.Files[i];
      if (crc32(0, stored[i].data(), uInt(stored[i].size())) != f.CRC) return 1;
      if (f.StoredSize == 0) continue;
      std::vector<uint8_t> out(f.OriginalSize);
      uLongf len = f.OriginalSize;
      if (uncompress(out.data(), &len, stored[i].data(), uLong(stored[i].size())) != Z_OK) return 1;
    }
    plainSeconds = std::min(plainSeconds, Seconds(t0, Clock::now()));
  }

  double mb = double(original) / (1 << 20);
  double bound = 2.0 * double(largest) / (1 << 20) + 32;
  std::printf("entries:                 %zu, %.1f MiB original, largest %.1f MiB\n", entries, mb,
              double(largest) / (1 << 20));
  std::printf("package verification:    %.3f s  %.1f MiB/s\n", verifySeconds, mb / verifySeconds);
  std::printf("plain inflate + crc32:   %.3f s  %.1f MiB/s\n", plainSeconds, mb / plainSeconds);
  std::printf("throughput ratio:        %.3f (goal >= 0.9)\n", plainSeconds / verifySeconds);
  std::printf("peak memory (verify):    %.1f MiB (bound 2 x largest + 32 MiB = %.1f MiB)\n", peakKiB / 1024.0,
              bound);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--make" && argc == 4) return Make(argv[2], std::strtoul(argv[3], nullptr, 10));
  if (mode == "--run" && argc == 3) return Run(argv[2]);
  size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  std::string path = "/tmp/tarn-bench-" + std::to_string(getpid()) + ".pak";
  // Building and measuring run in separate processes so the peak memory
  // figure belongs to verification alone.
  std::string self = argv[0];
  std::printf("building a %zu MiB package...\n", megabytes);
  std::fflush(stdout);
  int rc = std::system((self + " --make " + path + " " + std::to_string(megabytes)).c_str());
  if (rc == 0) rc = std::system((self + " --run " + path).c_str());
  std::remove(path.c_str());
  return rc == 0 ? 0 : 1;
}
