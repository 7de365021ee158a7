// Writes a setup package: entries packed on all cores, written in a fixed
// order, so the file is the same byte for byte whatever the thread count or
// timing. Each entry is an independent zlib stream (TPak::Pack), which is
// what makes packing them in parallel possible. Identical content is stored
// once: a later entry with the same packed bytes points at the earlier
// entry's offset (large entries copied raw are always stored themselves).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "buffer_type.h"

struct TPackageItem {
  std::string Name;
  uint16_t Group = 0;
  std::string Source;  // file to read, unless InMemory
  TBytes Data;
  bool InMemory = false;
};

struct TPackStats {
  uint64_t InputBytes = 0;   // unpacked bytes of all entries
  uint64_t OutputBytes = 0;  // size of the written file and its volumes
  bool LargeForm = false;    // the package needed the large form
  uint32_t VolumeCount = 0;
  unsigned Threads = 0;
  // Entries whose stored bytes were already in the package (identical
  // content is stored once) and the bytes that saved.
  uint64_t SharedEntries = 0;
  uint64_t SharedBytes = 0;
};

class TPackageBuilder {
 public:
  std::vector<TPackageItem> Items;  // table order = write order
  // How the package holds its texts (the entry names here; the setup
  // information and compiled lines were saved in the same form).
  TStoredText TextForm = TStoredText::CodePage;
  // Runs on the copy of the host before the package is appended (the
  // compiler gives it the page set's icon there). Returning false with an
  // error fails the write.
  std::function<bool(const std::string& path, std::string& error)> PrepareHost;
  // The largest file of a setup split into volumes (the setup program's
  // "NAME-1.bin", "NAME-2.bin", ... beside it): 0 chooses, which means one
  // file unless the setup program would pass 4 GiB, then volumes of
  // DefaultVolumeSize. A package that fits in one file of this size is not
  // split.
  uint64_t VolumeSize = 0;
  static constexpr uint64_t DefaultVolumeSize = uint64_t(2) << 30;

  void AddData(const std::string& name, uint16_t group, TBytes data);
  void AddFile(const std::string& name, uint16_t group, const std::string& source);

  // Writes a copy of host (empty: none, a stand-alone package) followed by
  // the package to outPath. The file appears under outPath only when every
  // step succeeded: it is written under a temporary name beside it and
  // renamed at the end; on failure that file is removed and error says what
  // failed. threads 0 uses every core.
  bool Write(const std::string& host, const std::string& outPath, unsigned threads, std::string& error,
             TPackStats* stats = nullptr) const;
  // The volume files Write made (empty: the setup is one file).
  mutable std::vector<std::string> Volumes;
};
