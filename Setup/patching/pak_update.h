// TPakSystem: patches the game's pak archives in place (format in
// pak_archive.h). Each operation opens one pak in the install folder, changes
// it and closes it again before returning; only one pak is open at a time.
//
// Failure contract: the pak is never left without a readable directory. An
// operation cuts the file at its directory, appends, and writes a new
// directory and trailer; when a write comes up short, the file is cut back to
// where the directory stood and the previous directory, footer and trailer
// are written back, so the pak reads exactly as before the operation, and the
// failure is reported through the host's fatal exit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "file_stream.h"
#include "pak_archive.h"
#include "patch_host.h"

class TPakSystem {
 public:
  explicit TPakSystem(TPatchHost& host);

  // Adds or replaces every file of the package group in the pak. A group
  // without entries leaves the pak untouched.
  void UpdateFromGroup(uint16_t group, const std::string& pakName, const std::string& password);
  // Sets the official flag from flagText ("t", "true" in any case, or "1")
  // when accessWord is the built-in access word; otherwise does nothing.
  void SetOfficial(const std::string& pakName, const std::string& accessWord, const std::string& flagText);
  // Makes targetName a second record for the data of sourceName.
  void DuplicateEntry(const std::string& pakName, const std::string& sourceName, const std::string& targetName);

  // The last pak's trailer content and name; kept until the next operation.
  TExtraInfo ExtraInfo;
  std::string PakName;

  // Seams for tools and tests: the key bytes' random source, today's date
  // and how the pak file is opened for reading and writing.
  void SeedKeys(uint32_t seed);
  std::function<uint32_t()> Today;
  std::function<std::unique_ptr<TStream>(const std::string& path)> OpenStream;

 private:
  struct TDirectory {
    std::vector<std::unique_ptr<TPakEntry>> Items;  // null: removed
    std::unordered_map<std::string, std::vector<size_t>> ByName;  // lower-cased name -> items in order
    TPakEntry* Find(const std::string& lowerName);
    void Append(std::unique_ptr<TPakEntry> entry);
    void Remove(const std::string& lowerName);
    std::vector<const TPakEntry*> Ordered() const;
  };

  bool OpenPak(const std::string& pakName);
  void CutAtDirectory();
  void AddFile(int index);
  void WriteStored(const TBytes& stored);
  void WriteDirectoryAndTrailer();
  void ClosePak();
  bool RestorePreviousTail();
  [[noreturn]] void Fatal(const std::string& text);
  void PublishStatus(int number, const std::string& pakName, int done, int total);

  TPatchHost& host_;
  uint8_t NextKey();  // 2 to 6
  uint32_t keyState_ = 0;  // xorshift state, never 0
  // State of the pak that is open; cleared when the operation ends.
  std::string PakPath;
  std::unique_ptr<TStream> file_;
  TDirectory Directory;  // records in directory order, looked up by lower-cased name
  int64_t DirStart = 0;
  int64_t WritePos = 0;
  TBytes previousTail_;  // directory, footer and trailer as they were when opened
  bool WriteFailed = false;
};
