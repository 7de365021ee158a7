#include "package_builder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "entry_packer.h"
#include "file_stream.h"
#include "package_file.h"
#include "script_compiler.h"
#include "threading.h"

namespace fs = std::filesystem;

void TPackageBuilder::AddData(const std::string& name, uint16_t group, TBytes data) {
  TPackageItem item;
  item.Name = name;
  item.Group = group;
  item.Data = std::move(data);
  item.InMemory = true;
  Items.push_back(std::move(item));
}

void TPackageBuilder::AddFile(const std::string& name, uint16_t group, const std::string& source) {
  TPackageItem item;
  item.Name = name;
  item.Group = group;
  item.Source = source;
  Items.push_back(std::move(item));
}

namespace {

struct TSlot {
  bool Ready = false;
  bool Large = false;  // copied from its file by the writer, never held whole
  TBytes Packed;
  TPakFile Record;
  std::string Error;
};

// Where identical stored bytes already are: each entry record has its own
// offset, so an entry whose packed bytes equal an earlier entry's points at
// that entry's bytes instead of storing them again (the same texture or
// sound in several levels of a game). Candidates are found by the stored
// bytes' CRC and both sizes, and confirmed by comparing the bytes read back.
class TStoredOnce {
 public:
  explicit TStoredOnce(TPak& pak) : pak_(pak) {}

  // The index of an earlier entry holding exactly these stored bytes, or -1.
  int Find(const TPakFile& record, const TBytes& packed) {
    if (packed.empty()) return -1;
    auto range = written_.equal_range(Key(record));
    for (auto it = range.first; it != range.second; ++it) {
      const TPakFile& earlier = pak_.Files[it->second];
      if (earlier.StoredSize != record.StoredSize || earlier.OriginalSize != record.OriginalSize) continue;
      if (pak_.ReadStoredData(static_cast<int>(it->second), readBack_) && readBack_ == packed)
        return static_cast<int>(it->second);
    }
    return -1;
  }
  void Add(size_t index) {
    const TPakFile& record = pak_.Files[index];
    if (record.StoredSize != 0 || record.OriginalSize != 0) written_.emplace(Key(record), index);
  }
  uint64_t SharedEntries = 0;
  uint64_t SharedBytes = 0;

 private:
  static uint64_t Key(const TPakFile& f) {
    return (uint64_t(f.CRC) << 32) ^ (uint64_t(f.StoredSize) * 0x9E3779B1u) ^ f.OriginalSize;
  }
  TPak& pak_;
  std::unordered_multimap<uint64_t, size_t> written_;
  TBytes readBack_;
};

// The system's reason for the last failed call, as text.
std::string Reason() { return errno ? std::strerror(errno) : "unknown reason"; }

bool CopyHost(const std::string& host, const std::string& target, std::string& error) {
  errno = 0;
  auto out = TFileStream::Open(target, FileMode::Create);
  if (!out) {
    error = "cannot create " + target + ": " + Reason();
    return false;
  }
  if (host.empty()) return true;
  auto in = TFileStream::Open(host, FileMode::ReadShared);
  if (!in) {
    error = "cannot read the setup stub " + host + ": " + Reason();
    return false;
  }
  std::vector<uint8_t> buffer(1 << 20);
  while (true) {
    const size_t n = in->Read(buffer.data(), buffer.size());
    if (n == 0) break;
    if (!out->WriteExact(buffer.data(), n)) {
      error = "cannot write " + target;
      return false;
    }
  }
  if (!out->Flush()) {
    error = "cannot write " + target;
    return false;
  }
  return true;
}

// Packs one entry away from the writer, with that worker's packer. Entries
// of LargeEntrySize bytes or more are stored raw and copied in slices by the
// writer instead.
void PackItem(const TPackageItem& item, TSlot& slot, TEntryPacker& packer) {
  slot.Record.Name = item.Name;
  try {
    if (item.InMemory) {
      packer.Pack(item.Data.data(), item.Data.size(), slot.Record, slot.Packed);
      return;
    }
    packer.PackFile(item.Source, slot.Record, slot.Packed, slot.Large, slot.Error);
  } catch (const std::exception& e) {
    slot.Error = e.what();
  }
}

}  // namespace

bool TPackageBuilder::Write(const std::string& host, const std::string& outPath, unsigned threads, std::string& error,
                            TPackStats* stats) const {
  const std::string temp = outPath + ".mksetup-part";
  auto fail = [&](const std::string& message) {
    error = message;
    RemoveFile(temp);
    return false;
  };
  if (!CopyHost(host, temp, error)) return fail(error);
  if (PrepareHost && !PrepareHost(temp, error)) return fail(error);

  TPak pak(temp, /*append=*/true);
  if (!pak.IsOpen()) return fail("cannot open " + temp);
  if (Items.size() > 0xFFFF) return fail("a package holds at most 65535 entries");
  pak.TextForm = TextForm;
  for (const TPackageItem& item : Items) pak.AddEntry(item.Name, item.InMemory ? std::string() : item.Source, item.Group);

  if (threads == 0) threads = ProcessorCount();
  const size_t count = Items.size();
  // Packed entries waiting for the writer may hold at most this many bytes;
  // a count of entries would not do, since one large entry being packed
  // would then stall every other worker behind a handful of small ones.
  const size_t pendingBudget = size_t(256) << 20;
  size_t pending = 0;
  std::vector<TSlot> slots(count);
  TMutex lock;
  TCondition readyChanged, writerMoved;
  size_t next = 0;
  bool stop = false;

  auto worker = [&] {
    std::unique_ptr<TEntryPacker> packer;
    try {
      packer = std::make_unique<TEntryPacker>();
    } catch (const std::exception&) {
    }
    while (true) {
      size_t i;
      {
        TLock guard(lock);
        writerMoved.Wait(guard, [&] { return stop || next >= count || pending < pendingBudget; });
        if (stop || next >= count) return;
        i = next++;
      }
      TSlot result;
      if (packer)
        PackItem(Items[i], result, *packer);
      else
        result.Error = "out of memory for the deflater";
      {
        TLock guard(lock);
        pending += result.Packed.size();
        slots[i] = std::move(result);
        slots[i].Ready = true;
      }
      readyChanged.NotifyAll();
    }
  };
  std::vector<TThread> pool(std::min<size_t>(threads, count));
  try {
    for (TThread& t : pool) t.Start(worker);
  } catch (const std::exception& e) {
    {
      TLock guard(lock);
      stop = true;
    }
    writerMoved.NotifyAll();
    for (TThread& t : pool) t.Join();
    pak.Close();
    return fail(e.what());
  }

  std::string problem;
  uint64_t input = 0;
  TStoredOnce storedOnce(pak);
  for (size_t i = 0; i < count && problem.empty(); ++i) {
    TSlot slot;
    {
      TLock guard(lock);
      readyChanged.Wait(guard, [&] { return slots[i].Ready; });
      slot = std::move(slots[i]);
      slots[i] = TSlot();
    }
    const int index = static_cast<int>(i);
    try {
      if (!slot.Error.empty()) {
        problem = slot.Error;
      } else if (slot.Large) {
        errno = 0;
        if (!pak.WriteEntryFromSource(index)) problem = "cannot write " + temp + ": " + Reason();
      } else {
        TPakFile& record = pak.Files[i];
        record.CRC = slot.Record.CRC;
        record.StoredSize = slot.Record.StoredSize;
        record.OriginalSize = slot.Record.OriginalSize;
        const int same = storedOnce.Find(record, slot.Packed);
        if (same >= 0) {
          record.Offset = pak.Files[static_cast<size_t>(same)].Offset;
          ++storedOnce.SharedEntries;
          storedOnce.SharedBytes += slot.Packed.size();
        } else {
          errno = 0;
          if (!pak.WritePackedEntry(index, slot.Packed)) problem = "cannot write " + temp + ": " + Reason();
          else storedOnce.Add(i);
        }
      }
    } catch (const std::exception& e) {
      problem = e.what();
    }
    input += pak.Files[i].OriginalSize;
    {
      TLock guard(lock);
      pending -= slot.Packed.size();
      if (!problem.empty()) stop = true;
    }
    writerMoved.NotifyAll();
  }
  {
    TLock guard(lock);
    stop = true;
  }
  writerMoved.NotifyAll();
  for (TThread& t : pool) t.Join();
  if (!problem.empty()) {
    pak.Close();
    return fail(problem);
  }

  try {
    if (!pak.WriteDirectory()) {
      pak.Close();
      return fail("cannot write " + temp);
    }
  } catch (const std::exception& e) {
    pak.Close();
    return fail(e.what());
  }
  const int64_t size = pak.FileSize();
  pak.Close();

  std::error_code ec;
  fs::rename(fs::u8path(temp), fs::u8path(outPath), ec);
  if (ec) return fail("cannot rename " + temp + " to " + outPath + ": " + ec.message());
  if (stats) {
    stats->InputBytes = input;
    stats->OutputBytes = size < 0 ? 0 : static_cast<uint64_t>(size);
    stats->Threads = threads;
    stats->SharedEntries = storedOnce.SharedEntries;
    stats->SharedBytes = storedOnce.SharedBytes;
  }
  return true;
}
