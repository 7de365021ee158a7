// Figures for the archive engines: per-file cost of adding files to a VFS
// archive as the archive fills, and the cost of a pak update with many
// entries, first with new data, then unchanged. Prints figures; not a test.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "file_stream.h"
#include "pak_archive.h"
#include "pak_update.h"
#include "tool_host.h"
#include "vfs_archive.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
// Wall-clock seconds from the given steady-clock point until now, as a fraction.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Builds exactly n bytes of text from eight fixed words chosen by rng, cutting the last word
// short; the same seed always gives the same content.
std::string Content(std::mt19937& rng, size_t n) {
  static const char* words[] = {"alpha ", "beta ", "gamma ", "delta ", "terrain ", "unit ", "model ", "sound "};
  std::string s;
  while (s.size() < n) s += words[rng() % 8];
  s.resize(n);
  return s;
}

// Writes an empty archive by hand: the four-byte tag, then block size, block count and root count,
// then zeroed areas that grow by 8 bytes per block and 88 per root, then lengthens the file so the
// data blocks follow the header. Example: 200,000 blocks of 256 bytes add 51,200,000 bytes.
// Returns false if creating, writing, sizing or flushing fails.
bool MakeVfs(const std::string& path, uint32_t blockSize, int32_t blocks, uint32_t roots) {
  TBytes head;
  PutBytes(head, "TVFS", 4);
  PutU32(head, blockSize);
  PutU32(head, static_cast<uint32_t>(blocks));
  PutU32(head, roots);
  head.resize(head.size() + 12 + 16, 0);
  PutU32(head, 256);
  head.resize(head.size() + 256 + 4 + 8 * size_t(blocks) + 88 * size_t(roots), 0);
  auto s = TFileStream::Open(path, FileMode::Create);
  return s && s->WriteExact(head.data(), head.size()) &&
         s->Truncate(int64_t(head.size()) + int64_t(blockSize) * blocks) && s->Flush();
}

// Seconds per file for adding count files into a fresh archive of 200,000
// blocks, 100 files to a folder.
double VfsPerFile(const std::string& folder, int count, double& saveSeconds) {
  std::string path = folder + "/bench.vfs";
  // Both calls write bench.vfs anew at the same path, so the 10,000-file run starts from an
  // archive as empty as the 1,000-file one.
  if (!MakeVfs(path, 256, 200000, 64)) return -1;
  TVFSFile vfs;
  if (!vfs.Open(path, true)) return -1;
  // A fixed seed means both runs add the same first 1,000 files.
  std::mt19937 rng(99);
  auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    // i / 100 puts 100 files in each folder: file0 to file99 go to Set0, and file100 opens Set1.
    std::string name = "Data\\Set" + std::to_string(i / 100) + "\\file" + std::to_string(i) + ".dat";
    // Each file holds 400 to 1,199 bytes of word text.
    std::string content = Content(rng, 400 + rng() % 800);
    vfs.Tree->AddFile(name, reinterpret_cast<const uint8_t*>(content.data()), content.size());
  }
  // Only the adds are timed per file; the save is timed separately into saveSeconds.
  double perFile = Seconds(start) / count;
  auto save = Clock::now();
  vfs.Save(false);
  saveSeconds = Seconds(save);
  vfs.Close();
  return perFile;
}
}  // namespace

int main() {
  fs::path folder = fs::temp_directory_path() / "tarn-bench-archives";
  // Clears whatever an earlier run left under the same name.
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::string dir = folder.string();

  double save1 = 0, save10 = 0;
  double small = VfsPerFile(dir, 1000, save1);
  double large = VfsPerFile(dir, 10000, save10);
  std::printf("VFS, 200000 blocks of 256 bytes, 100 files per folder:\n");
  std::printf("  1000 files:  %.1f us per file (save with digest and hash table %.3f s)\n", small * 1e6, save1);
  std::printf("  10000 files: %.1f us per file (save with digest and hash table %.3f s)\n", large * 1e6, save10);
  // A ratio near 1 means adding a file costs no more in a fuller archive.
  std::printf("  ratio 10000/1000: %.2f\n", large / small);

  // A pak with 10,000 entries, then a package that replaces all of them.
  const int entries = 10000;
  // One generator feeds the pak contents and then the package contents, so the package's data
  // differ from what the pak holds.
  std::mt19937 rng(7);
  std::string pakPath = dir + "/bench.pak";
  {
    std::vector<TPakEntry> records;
    TBytes file;
    for (int i = 0; i < entries; ++i) {
      std::string content = Content(rng, 300 + rng() % 500);
      uint8_t kind = 0;
      // MakePakStoredData sets kind and gives the stored bytes; the entries lie back to back, each
      // Offset being the file's length before it.
      TBytes stored = *MakePakStoredData("x", TBytes(content.begin(), content.end()), kind);
      TPakEntry e;
      e.Kind = kind;
      e.StoredSize = int32_t(stored.size());
      e.UnpackedSize = int32_t(content.size());
      e.Offset = int32_t(file.size());
      e.SetName("Data\\Models\\model" + std::to_string(i) + ".bin");
      file.insert(file.end(), stored.begin(), stored.end());
      records.push_back(e);
    }
    std::vector<const TPakEntry*> ptrs;
    for (const auto& r : records) ptrs.push_back(&r);
    // The tail holding every record is appended after all the data.
    TBytes tail = EncodePakTailVersion(ptrs, TExtraInfo{}, 3, 3, 4);
    file.insert(file.end(), tail.begin(), tail.end());
    WriteWholeFile(pakPath, file.data(), file.size());
  }
  std::string packagePath = dir + "/bench.pkg";
  {
    TPak writer(packagePath, false, true);
    for (int i = 0; i < entries; ++i) {
      std::string content = Content(rng, 300 + rng() % 500);
      // The package uses the same names as the pak, so the update replaces every entry.
      int index = writer.AddEntry("Data\\Models\\model" + std::to_string(i) + ".bin", "", 1);
      writer.WriteEntryFromBuffer(index, content.data(), content.size());
    }
    // The directory is written only after all entries are in.
    writer.WriteDirectory();
  }
  TToolHost host(std::make_unique<TPak>(packagePath), dir);
  TPakSystem pak(host);
  auto start = Clock::now();
  pak.UpdateFromGroup(1, "bench.pak", "");
  double update = Seconds(start);
  uintmax_t sizeAfterFirst = fs::file_size(pakPath);
  start = Clock::now();
  // The same package runs a second time; comparing the file sizes shows whether this unchanged
  // pass wrote anything.
  pak.UpdateFromGroup(1, "bench.pak", "");
  double rerun = Seconds(start);
  uintmax_t sizeAfterRerun = fs::file_size(pakPath);
  std::printf("Pak with %d entries:\n", entries);
  std::printf("  update replacing every entry: %.3f s\n", update);
  std::printf("  same update again, unchanged: %.3f s (file %s: %ju -> %ju bytes)\n", rerun,
              sizeAfterFirst == sizeAfterRerun ? "kept its size, no data written" : "grew", sizeAfterFirst,
              sizeAfterRerun);
  fs::remove_all(folder);
  return 0;
}
