#include "package_builder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "crc32.h"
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

// One chunk of a large file, packed by a worker.
struct TPiece {
  std::vector<uint8_t> In;
  size_t Size = 0;
  TBytes Stored;
  TPakChunk Chunk;
  std::string Error;
};

void PackPiece(TEntryPacker& packer, TPiece& piece) {
  try {
    TPakFile record;
    packer.Pack(piece.In.data(), piece.Size, record, piece.Stored);
    piece.Chunk.OriginalSize = static_cast<uint32_t>(piece.Size);
    // A chunk keeps a zlib stream only when it is smaller than the bytes:
    // equal sizes mean "stored as it is".
    if (record.StoredSize == 0 || record.StoredSize >= piece.Size) {
      piece.Stored.assign(piece.In.begin(), piece.In.begin() + static_cast<ptrdiff_t>(piece.Size));
      piece.Chunk.StoredSize = static_cast<uint32_t>(piece.Size);
      piece.Chunk.CRC = CRC32Of(piece.In.data(), piece.Size);
    } else {
      piece.Chunk.StoredSize = static_cast<uint32_t>(record.StoredSize);
      piece.Chunk.CRC = record.CRC;
    }
  } catch (const std::exception& e) {
    piece.Error = e.what();
  }
}

// A large file in the large form: read a chunk per thread, pack the batch on
// every core, write it in order. Memory stays at two chunks per thread
// whatever the file's size, and the bytes do not depend on the thread count.
bool WriteChunkedFile(TPak& pak, int index, const std::string& path, unsigned threads, std::string& error) {
  errno = 0;
  auto source = TFileStream::Open(path, FileMode::ReadShared);
  const int64_t size = source ? source->Size() : -1;
  if (size < 0) {
    error = "cannot read " + path + ": " + Reason();
    return false;
  }
  if (!pak.BeginChunks(index)) {
    error = "cannot write the package";
    return false;
  }
  std::vector<TPiece> pieces(std::max(1u, threads));
  std::vector<std::unique_ptr<TEntryPacker>> packers(pieces.size());
  for (auto& packer : packers) packer = std::make_unique<TEntryPacker>();
  for (int64_t left = size; left > 0;) {
    size_t batch = 0;
    for (; batch < pieces.size() && left > 0; ++batch) {
      TPiece& piece = pieces[batch];
      piece.Size = static_cast<size_t>(std::min<int64_t>(left, PakChunkSize));
      piece.In.resize(PakChunkSize);
      piece.Error.clear();
      if (!source->ReadExact(piece.In.data(), piece.Size)) {
        error = "cannot read " + path + ": " + (errno ? std::strerror(errno) : "the file became shorter");
        return false;
      }
      left -= static_cast<int64_t>(piece.Size);
    }
    std::vector<TThread> workers(batch - 1);
    for (size_t k = 1; k < batch; ++k) workers[k - 1].Start([&, k] { PackPiece(*packers[k], pieces[k]); });
    PackPiece(*packers[0], pieces[0]);
    for (TThread& worker : workers) worker.Join();
    for (size_t k = 0; k < batch; ++k) {
      if (!pieces[k].Error.empty()) {
        error = pieces[k].Error;
        return false;
      }
      errno = 0;
      if (!pak.AppendChunk(index, pieces[k].Chunk, pieces[k].Stored.data())) {
        error = "cannot write the package: " + Reason();
        return false;
      }
    }
  }
  return true;
}

// The set id of a large package: a digest of its entry table (two 64-bit
// FNV-1a hashes of different bases), so that volumes of builds with other
// content are told apart, and building the same content again gives the
// same bytes.
void ChooseSetId(TPak& pak) {
  uint64_t a = 0xCBF29CE484222325ull, b = 0x84222325CBF29CE4ull;
  auto mix = [&](const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
      a = (a ^ p[i]) * 0x100000001B3ull;
      b = (b ^ p[i] ^ 0x5A) * 0x100000001B3ull;
    }
  };
  auto number = [&](uint64_t v) { mix(&v, sizeof v); };
  number(pak.Header.HostSize);
  for (const TPakFile& f : pak.Files) {
    mix(f.Name.data(), f.Name.size());
    number(f.Group);
    number(f.CRC);
    number(f.Offset);
    number(f.StoredSize);
    number(f.OriginalSize);
    for (const TPakChunk& c : f.Chunks) number(c.CRC);
  }
  std::memcpy(pak.SetId, &a, 8);
  std::memcpy(pak.SetId + 8, &b, 8);
}

// The file of volume k while it is written, and when it is done.
std::string VolumePath(const std::string& outPath, uint32_t k) {
  const fs::path out = fs::u8path(outPath);
  return (out.parent_path() / fs::u8path(out.stem().u8string() + "-" + std::to_string(k) + ".bin")).u8string();
}

}  // namespace

bool TPackageBuilder::Write(const std::string& host, const std::string& outPath, unsigned threads, std::string& error,
                            TPackStats* stats) const {
  const std::string temp = outPath + ".mksetup-part";
  Volumes.clear();
  std::vector<std::string> volumeTemps;
  auto fail = [&](const std::string& message) {
    error = message;
    RemoveFile(temp);
    for (const std::string& volume : volumeTemps) RemoveFile(volume);
    return false;
  };
  if (!CopyHost(host, temp, error)) return fail(error);
  if (PrepareHost && !PrepareHost(temp, error)) return fail(error);

  TPak pak(temp, /*append=*/true);
  if (!pak.IsOpen()) return fail("cannot open " + temp);
  pak.TextForm = TextForm;

  // The small form whenever it holds the package (byte for byte what every
  // earlier compiler wrote); the large form for a file of LargeEntrySize
  // bytes or more (compressed and checked in chunks), more entries than the
  // small form counts, or volumes. Whether volumes are needed is judged by
  // the files' sizes before compression.
  uint64_t estimate = pak.Header.HostSize;
  bool largeFile = false;
  for (const TPackageItem& item : Items) {
    int64_t size = static_cast<int64_t>(item.Data.size());
    if (!item.InMemory) {
      auto file = TFileStream::Open(item.Source, FileMode::ReadShared);
      size = file ? file->Size() : -1;
      if (size < 0) continue;  // reported when the file is packed
    }
    largeFile = largeFile || size >= static_cast<int64_t>(LargeEntrySize);
    estimate += static_cast<uint64_t>(size) + 64 + item.Name.size();
  }
  // Windows starts no program file of 4 GiB or more; leave room for the
  // table and a signature.
  const uint64_t oneFile = SmallFormMaxPosition - (uint64_t(64) << 20);
  uint64_t volumeSize = VolumeSize;
  if (volumeSize == 0 && estimate > oneFile) volumeSize = DefaultVolumeSize;
  const bool volumes = volumeSize != 0 && estimate > std::min(volumeSize, oneFile);
  const bool large = volumes || largeFile || Items.size() > SmallFormMaxEntries;
  if (large) {
    const uint8_t unknown[16] = {};  // chosen from the table at the end
    pak.UseLargeForm(fs::u8path(outPath).stem().u8string(), unknown);
  }
  if (volumes) {
    if (volumeSize <= PakVolumeHeaderSize + 1024) return fail("volumes must be larger than 1 KiB");
    pak.WriteToVolumes(volumeSize, [&](uint32_t k) -> std::unique_ptr<TStream> {
      volumeTemps.push_back(VolumePath(outPath, k) + ".mksetup-part");
      return TFileStream::Open(volumeTemps.back(), FileMode::Create);
    });
  }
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
      } else if (slot.Large && pak.Large()) {
        WriteChunkedFile(pak, index, Items[i].Source, threads, problem);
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
    if (pak.Large()) ChooseSetId(pak);
    if (!(pak.Large() ? pak.WriteLargeDirectory() : pak.WriteDirectory())) {
      pak.Close();
      return fail("cannot write " + temp);
    }
  } catch (const std::exception& e) {
    pak.Close();
    return fail(e.what());
  }
  uint64_t size = static_cast<uint64_t>(std::max<int64_t>(pak.FileSize(), 0));
  for (uint64_t payload : pak.VolumeSizes) size += payload + PakVolumeHeaderSize;
  const bool largeForm = pak.Large();
  const uint32_t volumeCount = static_cast<uint32_t>(pak.VolumeSizes.size());
  pak.Close();

  // The volumes take their names first and the setup program last: a setup
  // program under its name always has its volumes beside it.
  std::error_code ec;
  for (uint32_t k = 1; k <= volumeCount; ++k) {
    const std::string volume = VolumePath(outPath, k);
    fs::rename(fs::u8path(volumeTemps[k - 1]), fs::u8path(volume), ec);
    if (ec) return fail("cannot rename " + volumeTemps[k - 1] + " to " + volume + ": " + ec.message());
    Volumes.push_back(volume);
  }
  // Volumes of an earlier build that had more of them would only mislead.
  for (uint32_t k = volumeCount + 1;; ++k) {
    const std::string stale = VolumePath(outPath, k);
    auto file = TFileStream::Open(stale, FileMode::ReadShared);
    char magic[4] = {};
    if (!file || !file->ReadExact(magic, 4) || std::memcmp(magic, PakVolumeMagic, 4) != 0) break;
    file.reset();
    RemoveFile(stale);
  }
  fs::rename(fs::u8path(temp), fs::u8path(outPath), ec);
  if (ec) return fail("cannot rename " + temp + " to " + outPath + ": " + ec.message());
  if (stats) {
    stats->InputBytes = input;
    stats->OutputBytes = size;
    stats->LargeForm = largeForm;
    stats->VolumeCount = volumeCount;
    stats->Threads = threads;
    stats->SharedEntries = storedOnce.SharedEntries;
    stats->SharedBytes = storedOnce.SharedBytes;
  }
  return true;
}
