/*
 * Patches one pak in place per call. OpenPak reads the layout, saves the bytes from the directory
 * start to the end of the file in previousTail_, and loads the records into Directory.
 * CutAtDirectory truncates the file there, so new stored data is appended from WritePos.
 * WriteDirectoryAndTrailer writes the rebuilt directory, footer and trailer and closes the pak. A
 * failed write or a pak that would pass 2 GiB puts previousTail_ back and ends through Fatal.
 * UpdateFromGroup, SetOfficial and DuplicateEntry call these in that order; DuplicateEntry closes
 * without cutting when the source name is absent.
 */
#include "pak_update.h"

#include <climits>
#include <ctime>

#include "ansi_text.h"
#include "archive_io.h"
#include "build_settings.h"
#include "crc32.h"
#include "text_encoding.h"
#include "text_replace.h"
#include "threading.h"
#include "wave_container.h"

namespace {
const std::string DQ = "\"";
const std::string CR = "\r";

// A negative position fails before any seek, so a record with a negative Offset reads as a failed
// read.
bool ReadAt(TStream& s, int64_t pos, void* dest, size_t n) { return pos >= 0 && s.Seek(pos) && s.ReadExact(dest, n); }
}  // namespace

// Gives the earliest live record of that name; Remove drops the same front index, so where names
// repeat, the earliest record is the one found and replaced.
TPakEntry* TPakSystem::TDirectory::Find(const std::string& lowerName) {
  auto it = ByName.find(lowerName);
  if (it == ByName.end() || it->second.empty()) return nullptr;
  return Items[it->second.front()].get();
}

// The index is taken before push_back, so it equals the new item's position.
void TPakSystem::TDirectory::Append(std::unique_ptr<TPakEntry> entry) {
  ByName[AnsiLowerCase(entry->Name)].push_back(Items.size());
  Items.push_back(std::move(entry));
}

// Only resets the slot, so the indices other names hold in ByName stay valid; Ordered skips the
// null slot.
void TPakSystem::TDirectory::Remove(const std::string& lowerName) {
  auto it = ByName.find(lowerName);
  if (it == ByName.end() || it->second.empty()) return;
  Items[it->second.front()].reset();
  it->second.erase(it->second.begin());
}

// Loaded records come first in file order, then appended ones, so a replaced file moves to the end
// of the written directory.
std::vector<const TPakEntry*> TPakSystem::TDirectory::Ordered() const {
  std::vector<const TPakEntry*> out;
  out.reserve(Items.size());
  for (const auto& e : Items)
    if (e) out.push_back(e.get());
  return out;
}

// The key seed combines wall time, the monotonic clock and this object's address; SeedKeys can be
// called again for repeatable key bytes.
TPakSystem::TPakSystem(TPatchHost& host) : host_(host) {
  SeedKeys(static_cast<uint32_t>(std::time(nullptr)) ^ static_cast<uint32_t>(MonotonicMilliseconds()) ^
           static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)));
  Today = [] { return TodayDosDate(); };
  OpenStream = [](const std::string& path) -> std::unique_ptr<TStream> {
    return TFileStream::Open(path, FileMode::ReadWrite);
  };
}

void TPakSystem::Fatal(const std::string& text) {
  host_.FatalExit(text);
  Raise(EPatchAborted(text, true));
}

// Retries until the pak opens or the user picks Cancel, which terminates; every failure ends in
// Terminate or Fatal, so a return is always true.
bool TPakSystem::OpenPak(const std::string& pakName) {
  PakName = pakName;
  PakPath = host_.InstallDir() + "\\" + pakName;
  Directory = TDirectory{};
  WriteFailed = false;
  previousTail_.clear();
  for (;;) {
    std::string message;
    bool exists = FileExists(PakPath);
    if (exists && IsFileReadOnly(PakPath) && !MakeAttributesNormal(PakPath)) {
      message = "Unable to modify " + DQ + PakPath + DQ + " attributes";
    } else {
      file_ = OpenStream(PakPath);
      if (file_) break;
      if (!FileExists(PakPath))
        message = "File not found: " + DQ + PakPath + DQ + ".";
      else
        message = "Unable to modify file:" + DQ + PakPath + DQ +
                  ", file may be in use or drive is write protected...";
    }
    if (host_.Ask(message, "Error", MessageButtons::RetryCancel, MessageIcon::Warning) != MessageAnswer::Retry) {
      host_.Terminate(0);
      Raise(EPatchAborted("exit 0", false));
    }
  }

  TPakLayout layout;
  if (ReadPakLayout(*file_, layout) != PakReadStatus::Ok) {
    file_.reset();
    Fatal("File " + PakPath + " has corrupted header.");
  }
  ExtraInfo = layout.Extra;
  DirStart = layout.DirStart;
  WritePos = DirStart;
  for (TPakEntry& e : layout.Entries) Directory.Append(std::make_unique<TPakEntry>(std::move(e)));
  // Kept so that a failed write can put the pak back as it was.
  previousTail_.resize(static_cast<size_t>(layout.FileSize - DirStart));
  // With FileSize 10000 and DirStart 9000, 1000 bytes are read, covering directory, footer and
  // trailer; a short read counts as a corrupt header.
  if (!ReadAt(*file_, DirStart, previousTail_.data(), previousTail_.size())) {
    file_.reset();
    Fatal("File " + PakPath + " has corrupted header.");
  }
  return true;
}

// Only the tail after DirStart is dropped (it is held in previousTail_); data of replaced entries
// before it stays as dead space.
void TPakSystem::CutAtDirectory() {
  // Nothing has been written yet, so a pak that cannot be cut is unchanged.
  if (!file_->Truncate(DirStart)) {
    ClosePak();
    Fatal("Unable to modify file:" + DQ + PakPath + DQ + ", file may be in use or drive is write protected...");
  }
  WritePos = DirStart;
}

// Truncating first removes anything appended since OpenPak; the result is false if any step, the
// flush included, fails, or no pak is open.
bool TPakSystem::RestorePreviousTail() {
  if (!file_) return false;
  if (!file_->Truncate(DirStart) || !file_->Seek(DirStart)) return false;
  bool ok = previousTail_.empty() || file_->WriteExact(previousTail_.data(), previousTail_.size());
  return file_->Flush() && ok;
}

// Fatal does not return, so the second message is reached only when the old tail could not be
// written back.
void TPakSystem::WriteStored(const TBytes& stored) {
  bool ok = file_->Seek(WritePos) && (stored.empty() || file_->WriteExact(stored.data(), stored.size()));
  if (ok) return;
  WriteFailed = true;
  bool restored = RestorePreviousTail();
  ClosePak();
  if (restored)
    Fatal("Disk full, " + PakPath + " was not changed. Free some disk space and try again. ");
  Fatal("Disk full, " + PakPath + " is lost. Restore it from backup and try again. ");
}

// The key bytes only vary how the trailer's password is written (the keys are
// stored beside it), so a small generator serves.
void TPakSystem::SeedKeys(uint32_t seed) {
  seed = (seed ^ (seed >> 16)) * 0x45D9F3Bu;  // spread nearby seeds apart
  // A zero xorshift state would stay zero forever, so a zero seed gets a fixed nonzero state
  // instead.
  keyState_ = seed != 0 ? seed : 0x9E3779B9u;
}

// One xorshift32 step; 2 + state % 5 gives 2 to 6, e.g. state 12 gives 2 + 2 = 4.
uint8_t TPakSystem::NextKey() {
  keyState_ ^= keyState_ << 13;
  keyState_ ^= keyState_ >> 17;
  keyState_ ^= keyState_ << 5;
  return static_cast<uint8_t>(2 + keyState_ % 5);
}

// Draws fresh key bytes on every write, so the enciphered password differs between writes; on
// success the pak is closed, ending the operation.
void TPakSystem::WriteDirectoryAndTrailer() {
  uint8_t keyA = NextKey();
  uint8_t keyB = NextKey();
  TBytes tail = EncodePakTail(Directory.Ordered(), ExtraInfo, keyA, keyB);
  bool ok = file_->Seek(WritePos) && file_->WriteExact(tail.data(), tail.size()) && file_->Flush();
  if (ok) {
    ClosePak();
    return;
  }
  WriteFailed = true;
  bool restored = RestorePreviousTail();
  ClosePak();
  if (restored)
    Fatal("Unable to write the directory of " + PakPath + ", the pak was not changed. Free some disk space and try again.");
  Fatal("Disk full, " + PakPath + " is lost. Restore it from backup and try again. ");
}

void TPakSystem::ClosePak() {
  file_.reset();
  Directory = TDirectory{};
  previousTail_.clear();
  DirStart = WritePos = 0;
}

// Only string 19 gets the counts, e.g. done 3 and total 10 put "3" and "10" in place of <%FNUM%>
// and <%FTOTAL%>.
void TPakSystem::PublishStatus(int number, const std::string& pakName, int done, int total) {
  std::string text = ReplaceAll(host_.GetString(number), "<%TNPNAME%>", pakName);
  if (number == 19) {
    text = ReplaceAll(text, "<%FNUM%>", std::to_string(done));
    text = ReplaceAll(text, "<%FTOTAL%>", std::to_string(total));
  }
  host_.SetStatusText(text);
}

// A ".wav" name gets a sound container, and a non-canonical WAV is skipped with no record.
// Otherwise data the package holds unpacked (StoredSize 0 or equal to OriginalSize) is deflated at
// level 9, while the package's stored bytes are used as they are, and both are scrambled.
void TPakSystem::AddFile(int index) {
  TPak& package = host_.Package();
  const TPakFile& source = package.Files[static_cast<size_t>(index)];
  // The pak holds Windows-1252 names (UpdateFromGroup checked that each fits).
  std::string name;
  Utf8ToCodePage(source.Name, name);
  TBytes stored;
  uint8_t kind = PakKindPacked;
  if (IsPakSoundName(name)) {
    TBytes content;
    // A failed read is accepted for an empty file (OriginalSize 0), which then yields an empty
    // content.
    if (!package.ReadEntryData(index, content) && source.OriginalSize != 0)
      Raise(EPatchError("Unable to read " + source.Name + " from the setup package"));
    std::optional<TBytes> container = BuildSoundContainer(name, content);
    if (!container) return;  // not a canonical WAV: skipped
    stored = std::move(*container);
    kind = PakKindSound;
  } else {
    if (source.StoredSize == 0 || source.StoredSize == source.OriginalSize) {
      TBytes content;
      if (!package.ReadEntryData(index, content) && source.OriginalSize != 0)
        Raise(EPatchError("Unable to read " + source.Name + " from the setup package"));
      stored = DeflateLevel9(content.data(), content.size());
    } else if (!package.ReadStoredData(index, stored)) {
      Raise(EPatchError("Unable to read " + source.Name + " from the setup package"));
    }
    ScramblePackedStream(stored);
  }

  std::string lower = AnsiLowerCase(name);
  // Equal sizes and an equal CRC-32 of the stored bytes skip the write, so the old record keeps
  // its offset and date.
  TPakEntry* old = Directory.Find(lower);
  if (old && old->StoredSize == static_cast<int32_t>(stored.size()) &&
      old->UnpackedSize == static_cast<int32_t>(source.OriginalSize)) {
    TBytes existing(stored.size());
    if (ReadAt(*file_, old->Offset, existing.data(), existing.size()) &&
        CRC32Of(existing.data(), existing.size()) == CRC32Of(stored.data(), stored.size()))
      return;  // unchanged
  }

  // Offsets and sizes in a pak are signed 32-bit numbers: an entry that would
  // end beyond 2 GiB cannot be recorded, and the pak is left as it was.
  constexpr int64_t kPakLimit = INT32_MAX;
  // E.g. WritePos 2,147,000,000 plus 500,000 stored bytes gives 2,147,500,000, above
  // 2,147,483,647, so the tail is put back and the operation ends.
  if (static_cast<int64_t>(source.OriginalSize) > kPakLimit ||
      WritePos + static_cast<int64_t>(stored.size()) > kPakLimit) {
    const bool restored = RestorePreviousTail();
    ClosePak();
    if (restored) Fatal("File " + PakPath + " cannot grow beyond 2 GB, it was not changed. ");
    Fatal("File " + PakPath + " cannot grow beyond 2 GB and is lost. Restore it from backup and try again. ");
  }
  WriteStored(stored);
  auto record = std::make_unique<TPakEntry>();
  record->Marker = PakRecordMarker;
  record->Kind = kind;
  record->Date = Today();
  record->StoredSize = static_cast<int32_t>(stored.size());
  record->UnpackedSize = static_cast<int32_t>(source.OriginalSize);
  // Taken before WritePos advances, so it is where WriteStored just put the bytes.
  record->Offset = static_cast<int32_t>(WritePos);
  record->SetName(name);
  WritePos += static_cast<int64_t>(stored.size());
  // Removal happens after the write succeeded; the new record is appended, not put in the old
  // slot.
  if (old) {
    record->Name = old->Name;  // the pak keeps the case it already had
    Directory.Remove(lower);
  }
  Directory.Append(std::move(record));
}

// Every name is checked against Windows-1252 before OpenPak, so a bad name raises without touching
// the pak.
void TPakSystem::UpdateFromGroup(uint16_t group, const std::string& pakName, const std::string& password) {
  TPak& package = host_.Package();
  int total = package.CountEntriesInGroup(group);
  if (total == 0) return;
  std::string outside;
  package.ForEachInGroup(group, [&](int index) {
    if (outside.empty() && !FitsCodePage(package.Files[static_cast<size_t>(index)].Name))
      outside = package.Files[static_cast<size_t>(index)].Name;
  });
  if (!outside.empty()) Raise(EPatchError(OutsideCodePage(outside, pakName)));
  OpenPak(pakName);
  // A stored empty password counts as none, and a pak without one takes the given password, even
  // an empty one.
  if (ExtraInfo.Password.empty()) ExtraInfo.HasPassword = false;
  if (ExtraInfo.HasPassword && password != ExtraInfo.Password) {
    ClosePak();
    Fatal("Error Incorrect Password" + CR + "File: " + pakName);
  }
  if (!ExtraInfo.HasPassword) {
    // A longer password would push the trailer's marker out of the reader's
    // reach and lock everyone out of the pak; refuse it before writing.
    if (password.size() > PakPasswordLimit) {
      ClosePak();
      Fatal("Error Password too long (at most 41 characters)" + CR + "File: " + pakName);
    }
    ExtraInfo.Password = password;
    ExtraInfo.HasPassword = true;
  }
  CutAtDirectory();
  PublishStatus(19, pakName, 0, total);
  int done = 0, highest = 0;
  {
    // An error raised on the way still leaves a whole pak: the files added so
    // far get their directory. (Where the pak was already put back and closed,
    // there is nothing left to write.)
    TOnFailure finish([&] {
      if (!file_) return;
      PublishStatus(20, pakName, 0, 0);
      WriteDirectoryAndTrailer();
    });
    package.ForEachInGroup(group, [&](int index) {
      // E.g. done 3 of total 8 gives 37; notify is set only when the percentage rises, so the host
      // is asked to repaint at most once per percent.
      int percent = static_cast<int>(int64_t(done) * 100 / total);
      bool notify = false;
      if (percent > highest) {
        highest = percent;
        notify = true;
      }
      PublishStatus(19, pakName, done, total);
      AddFile(index);
      host_.StepProgress(notify);
      ++done;
    });
  }
  // The normal path writes the tail here; the guard above only writes when the pak is still open.
  PublishStatus(20, pakName, 0, 0);
  WriteDirectoryAndTrailer();
}

// A wrong access word returns before the pak is opened, so nothing is read or written.
void TPakSystem::SetOfficial(const std::string& pakName, const std::string& accessWord, const std::string& flagText) {
  if (AsciiLowerCase(accessWord) != BuildSettings::PakAccessWord) return;
  OpenPak(pakName);
  CutAtDirectory();
  std::string flag = AsciiLowerCase(flagText);
  // "1" is compared without lower-casing, which changes nothing for a digit.
  ExtraInfo.Official = flag == "t" || flag == "true" || flagText == "1";
  WriteDirectoryAndTrailer();
}

// Both names are converted before OpenPak, so a name outside the code page raises with the pak
// untouched.
void TPakSystem::DuplicateEntry(const std::string& pakName, const std::string& sourceName,
                                const std::string& targetName) {
  std::string sourceStored, targetStored;
  if (!Utf8ToCodePage(sourceName, sourceStored)) Raise(EPatchError(OutsideCodePage(sourceName, pakName)));
  if (!Utf8ToCodePage(targetName, targetStored)) Raise(EPatchError(OutsideCodePage(targetName, pakName)));
  OpenPak(pakName);
  std::string sourceLower = AnsiLowerCase(sourceStored), targetLower = AnsiLowerCase(targetStored);
  TPakEntry* source = Directory.Find(sourceLower);
  if (!source) {
    ClosePak();
    return;
  }
  CutAtDirectory();
  TPakEntry* target = Directory.Find(targetLower);
  // Copies everything but the name, so the target shares the source's stored data at the same
  // Offset.
  auto copyFields = [source](TPakEntry& to) {
    to.Marker = source->Marker;
    to.Kind = source->Kind;
    to.Date = source->Date;
    to.StoredSize = source->StoredSize;
    to.UnpackedSize = source->UnpackedSize;
    to.Offset = source->Offset;
  };
  // A new target record takes the lower-cased target name.
  if (!target) {
    auto record = std::make_unique<TPakEntry>();
    record->Marker = 0;
    record->Kind = 0;
    record->SetName(targetLower);
    copyFields(*record);
    Directory.Append(std::move(record));
  } else if (target->Offset == source->Offset && target->UnpackedSize == source->UnpackedSize &&
             target->StoredSize == source->StoredSize) {
    // An existing target is changed only when it already points at the same data; otherwise its
    // record stays as it was, though the directory and trailer are still written again.
    copyFields(*target);
  }
  WriteDirectoryAndTrailer();
}
