// Shared test fixtures: a recording host, setup packages with groups, WAV
// files and streams that fail like a full disk.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "file_stream.h"
#include "patch_host.h"
#include "temp_dir.h"

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);
TBytes ToBytes(const std::string& s);

// Files of a package: (group, name, content), written in this order.
struct PackageFile {
  uint16_t group;
  std::string name;
  std::string content;
};
// Writes a setup package and opens it for reading.
std::unique_ptr<TPak> MakePackage(const std::string& path, const std::vector<PackageFile>& files);

struct FakeHost : TPatchHost {
  std::unique_ptr<TPak> package;
  std::string installDir;
  std::vector<std::string> statuses;
  std::vector<bool> steps;
  std::vector<std::string> asked;  // "caption|text"
  std::vector<MessageAnswer> answers;  // taken in order; Cancel when none left
  std::string fatal;
  int terminated = -1;
  std::string finishText;
  bool stopRequested = false;
  std::function<void()> onAsk;

  TPak& Package() override { return *package; }
  std::string InstallDir() override { return installDir; }
  std::string GetString(int number) override;
  void SetStatusText(const std::string& text) override { statuses.push_back(text); }
  void StepProgress(bool notify) override { steps.push_back(notify); }
  void SetFinishText(const std::string& text) override { finishText = text; }
  void RequestStop() override { stopRequested = true; }
  MessageAnswer Ask(const std::string& text, const std::string& caption, MessageButtons, MessageIcon) override;
  void FatalExit(const std::string& text) override { fatal = text; }
  void Terminate(int code) override { terminated = code; }
};

// A canonical 44-byte-header WAV with the given PCM and optional chunks after
// the data.
std::string MakeWave(uint16_t channels, uint16_t bits, uint32_t rate, const std::string& pcm,
                     const std::string& after = "");
// Deterministic 16-bit PCM of n bytes (a fixed-seed mix of a tone and noise).
std::string MakePcm(size_t bytes, uint32_t seed);
// A "cue " chunk with the given play positions.
std::string CueChunk(const std::vector<uint32_t>& positions);
// Bytes from a fixed seed, incompressible.
std::string RandomBytes(size_t n, uint32_t seed);

// A stream over a file that behaves like a disk with `capacity` bytes for
// this file: a write past it comes up short; cutting the file frees space.
class DiskFullStream : public TStream {
 public:
  DiskFullStream(std::unique_ptr<TStream> inner, int64_t capacity) : inner_(std::move(inner)), capacity_(capacity) {}
  size_t Read(void* d, size_t n) override { return inner_->Read(d, n); }
  size_t Write(const void* s, size_t n) override;
  bool Seek(int64_t p) override { return inner_->Seek(p); }
  int64_t Position() override { return inner_->Position(); }
  int64_t Size() override { return inner_->Size(); }
  bool Truncate(int64_t s) override;
  bool Flush() override { return inner_->Flush(); }
  // With FileFaults armed at this call: once the fault has struck, cutting the
  // file frees space and ends it (0: never).
  long faultCall = 0;

 private:
  std::unique_ptr<TStream> inner_;
  int64_t capacity_;
};
