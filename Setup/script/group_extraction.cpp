#include "group_extraction.h"

#include <algorithm>
#include <memory>

#include "folder_helpers.h"
#include "number_format.h"
#include "path_variables.h"
#include "progress.h"
#include "setup_process.h"
#include "tarn_error.h"
#include "text_encoding.h"
#include "text_replace.h"
#include "windows_names.h"

namespace {

constexpr uint16_t kExtractingString = 18;

std::u16string ExtractingText(TSetupProcess& process, const std::string& name) {
  return ReplaceAll(process.Languages.GetString(kExtractingString), u"<%FILENAME%>", Utf8ToUtf16(name));
}

[[noreturn]] void Fail(const std::string& doing, const std::string& path, const std::string& reason) {
  Raise(ESetupFileError(doing + " \"" + path + "\": " + reason));
}

void ExtractEntry(TSetupProcess& process, TPak& package, const std::string& target, int index) {
  const TPakFile& entry = package.Files[static_cast<size_t>(index)];
  // A split setup: the log says when the files come from the next volume.
  if (!package.VolumeSizes.empty() && entry.StoredBytes() > 0) {
    const uint32_t volume = package.VolumeAt(entry.Offset);
    if (volume != 0 && volume != process.VolumeBeingRead) {
      process.VolumeBeingRead = volume;
      process.System.LogLine("Reading " + package.VolumeFileName(volume));
    }
  }
  if (entry.OriginalSize >= LargeEntrySize || entry.Chunked()) {
    CopyLargeEntryToFile(process, target, entry.Name, entry.OriginalSize, index);
    return;
  }
  size_t size = 0;
  std::string problem;
  const uint8_t* content = package.EntryContent(index, size, &problem);
  if (!problem.empty()) Fail("Could not unpack the file", target, problem);
  // An entry of size 0 reads as nothing and gives an empty file; any other
  // entry that gives nothing is damaged and must not become an empty file.
  if (!content && entry.OriginalSize != 0)
    Fail("Could not read the file", target, "its data in the setup package is damaged (checksum or size mismatch)");
  WriteBufferToFile(process, target, content, size);
}

}  // namespace

std::string EntryNameProblem(const std::string& name) {
  static const std::string outside = "the name would place the file outside the folder";
  if (name.empty() || name[0] == '\\' || name[0] == '/') return outside;
  if (name.find(':') != std::string::npos) return outside;
  size_t start = 0;
  for (;;) {
    size_t next = name.find_first_of("\\/", start);
    std::string part = name.substr(start, next == std::string::npos ? std::string::npos : next - start);
    // Windows drops trailing dots and blanks of a name, so ". ." or "..." may
    // mean "..": any part made of dots and blanks alone, beyond ".", is refused.
    if (part.size() >= 2 && part.find_first_not_of(". ") == std::string::npos) return outside;
    // A device name would swallow the file's content ("NUL.txt") or stop
    // the installation ("aux"); a trailing dot or blank names another file.
    const std::string special = SpecialNameProblem(part);
    if (!special.empty()) return "\"" + part + "\" " + special;
    if (next == std::string::npos) return std::string();
    start = next + 1;
  }
}

bool IsContainedEntryName(const std::string& name) { return EntryNameProblem(name).empty(); }

void ExtractGroup(TSetupProcess& process, const std::string& folder, uint16_t group) {
  if (!process.Package) Raise(ETarnError("a file group was extracted without a setup package"));
  TPak& package = *process.Package;
  int index = -1;
  bool found = package.FirstIndexInGroup(group, index);
  for (;;) {
    const std::string name = found ? package.Files[static_cast<size_t>(index)].Name : std::string();
    // Shown for every search result, the end of the group included.
    SetStatusText(process, ExtractingText(process, name));
    if (name.empty()) return;
    const std::string problem = EntryNameProblem(name);
    if (!problem.empty()) Fail("Refused to extract", name, problem + " (" + folder + ")");
    const std::string target = AddTrailingBackslash(folder) + name;
    process.InstallLog.AddFile(target);
    ExtractEntry(process, package, target, index);
    if (process.Cancelled) return;  // a held file, and the user gave up
    StepProgress(process, true);
    found = package.NextIndexInGroup(group, index);
  }
}

void CopyLargeEntryToFile(TSetupProcess& process, const std::string& target, const std::string& displayName,
                          uint64_t size, int index, uint32_t chunkSize) {
  TSystem& system = process.System;
  TPak& package = *process.Package;
  if (index < 0 || static_cast<size_t>(index) >= package.Files.size() || chunkSize == 0)
    Fail("Could not read the file", target, "no such entry in the setup package");
  ForceDirectoriesLogged(process, FolderPart(target));
  const std::string temporary = FreeTemporaryName(process, target);
  std::unique_ptr<TStream> file = system.OpenFile(temporary, FileMode::Create);
  if (!file) Fail("Could not create the file", target, system.LastErrorText());

  // Leaves no temporary file behind when the copy stops.
  auto abandon = [&](const std::string& doing, const std::string& reason) {
    file.reset();
    system.DeleteFile(temporary);
    Fail(doing, target, reason);
  };
  const std::u16string progress = ExtractingText(process, displayName) + u" - ";
  const std::u16string total = u" / " + Utf8ToUtf16(SizeText(static_cast<int64_t>(size)));
  const TPakFile& entry = package.Files[static_cast<size_t>(index)];
  if (entry.Chunked()) {
    // Each chunk is checked and inflated by the package, then written.
    uint64_t done = 0;
    std::string problem, writeFailure;
    const bool streamed = package.StreamEntry(index, [&](const uint8_t* data, size_t n) {
      SetStatusText(process, progress + Utf8ToUtf16(SizeText(static_cast<int64_t>(done))) + total);
      if (!file->WriteExact(data, n)) {
        writeFailure = system.LastErrorText();
        return false;
      }
      done += n;
      return true;
    }, problem);
    if (!streamed) {
      if (problem.empty()) abandon("Could not write the file", writeFailure);
      abandon("Could not read the file", problem);
    }
    if (done != size) abandon("Could not read the file", "the setup package ends before the file's last byte");
  } else {
    uint64_t position = entry.Offset;
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(chunkSize, size)));
    uint64_t remaining = size;
    for (;;) {
      const uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(chunkSize, remaining));
      SetStatusText(process, progress + Utf8ToUtf16(SizeText(static_cast<int64_t>(size - remaining))) + total);
      if (chunk != 0 && !package.ReadAt(position, buffer.data(), chunk))
        abandon("Could not read the file", "the setup package ends before the file's last byte");
      if (chunk != 0 && !file->WriteExact(buffer.data(), chunk))
        abandon("Could not write the file", system.LastErrorText());
      position += chunk;
      if (chunk == remaining) break;
      remaining -= chunk;
    }
  }
  if (!file->Flush()) abandon("Could not write the file", system.LastErrorText());
  file.reset();
  ReplaceWithTemporary(process, temporary, target);
}
