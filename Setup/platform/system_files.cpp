/*
 * Whole-file reads, temporary-then-rename writes, free-name and private-folder searches and path
 * tests over TSystem, plus TSystem's default bodies for starting a checked program and for
 * confined removal. Every file access goes through the passed system, so a wrapping or test system
 * sees each call.
 */
#include "system_files.h"

#include "number_format.h"
#include "system_services.h"

bool ReadWholeSystemFile(TSystem& system, const std::string& path, std::string& content) {
  content.clear();
  std::unique_ptr<TStream> file = system.OpenFile(path, FileMode::ReadShared);
  if (!file) return false;
  int64_t size = file->Size();
  // An empty file returns true without a read.
  if (size < 0) return false;
  content.resize(static_cast<size_t>(size));
  return content.empty() || file->ReadExact(content.data(), content.size());
}

bool ReadBoundedSystemFile(TSystem& system, const std::string& path, int64_t maxBytes, std::string& content,
                           bool& tooLarge) {
  content.clear();
  tooLarge = false;
  std::unique_ptr<TStream> file = system.OpenFile(path, FileMode::ReadShared);
  if (!file) return false;
  const int64_t size = file->Size();
  if (size < 0) return false;
  // This is checked before the buffer is sized, so an oversized file is never read.
  if (size > maxBytes) {
    tooLarge = true;
    return false;
  }
  content.resize(static_cast<size_t>(size));
  return content.empty() || file->ReadExact(content.data(), content.size());
}

std::string FreeSystemName(TSystem& system, const std::string& stem, const std::string& extension) {
  for (int n = 0; n < 1000; ++n) {
    // Stem "a" and extension ".txt" try "a.txt", then "a1.txt", then "a2.txt".
    const std::string name = stem + (n == 0 ? std::string() : std::to_string(n)) + extension;
    if (!system.FileExists(name) && !system.FolderExists(name)) return name;
  }
  return std::string();
}

std::string TemporarySibling(TSystem& system, const std::string& path) {
  // The suffix is part of the stem, so the names run "x.tmp", "x.tmp1", and so on.
  const std::string free = FreeSystemName(system, path + ".tmp", "");
  return free.empty() ? path + ".tmp" : free;  // a thousand names taken: the write fails or replaces
}

bool IsFullPath(const std::string& path) {
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) {
    // Clearing bit 0x20 folds a lower-case letter to upper case, so "c:\" passes.
    const char drive = static_cast<char>(path[0] & ~0x20);
    return drive >= 'A' && drive <= 'Z';
  }
  return path.size() > 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') &&
         path[2] != '\\' && path[2] != '/';
}

std::string FolderWithoutTrailingBackslash(const std::string& folder) {
  // The loop stops at three characters, so "C:\" keeps its backslash, while "C:\Games\\" becomes
  // "C:\Games".
  std::string trimmed = folder;
  while (trimmed.size() > 3 && trimmed.back() == '\\') trimmed.pop_back();
  return trimmed;
}

std::string JoinSystemPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '\\') return folder + name;
  return folder + "\\" + name;
}

bool ReplaceSystemFile(TSystem& system, const std::string& path, const void* data, size_t size,
                       std::string& reason) {
  const std::string temporary = TemporarySibling(system, path);
  std::unique_ptr<TStream> file = system.OpenFile(temporary, FileMode::Create);
  if (!file) {
    reason = system.LastErrorText();
    if (reason.empty()) reason = "the file could not be created";
    return false;
  }
  bool written = (size == 0 || file->WriteExact(data, size)) && file->Flush();
  // The stream is closed before the rename, so the temporary is not held open while it is moved or
  // deleted.
  file.reset();
  if (written && system.MoveFile(temporary, path, true)) return true;
  // The reason is read before DeleteFile, whose own failure could otherwise replace the last
  // error.
  reason = system.LastErrorText();
  if (reason.empty()) reason = written ? "the file could not be renamed" : "the file could not be written completely";
  system.DeleteFile(temporary);
  return false;
}

std::string MakePrivateFolder(TSystem& system, const std::string& parent, const std::string& prefix, uint64_t seed) {
  const std::string base = !parent.empty() && parent.back() == '\\' ? parent : parent + "\\";
  for (int attempt = 0; attempt < 64; ++attempt) {
    // Each attempt takes one 64-bit linear congruential step and puts the upper 32 bits into the
    // name, so each failed try moves on to another name.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const std::string folder = base + prefix + Hex8(static_cast<uint32_t>(seed >> 32));
    if (system.CreatePrivateFolder(folder)) return folder;
  }
  return std::string();
}

bool TSystem::StartVerifiedProgram(const std::string& file, const std::string& parameters, const uint8_t* content,
                                   size_t size) {
  // Without a way to hold the file while it starts, the check comes just
  // before the start; the Windows system holds it.
  std::string bytes;
  // The file must match content byte for byte; with size 0 only the lengths are compared.
  if (!ReadWholeSystemFile(*this, file, bytes) || bytes.size() != size ||
      (size && bytes.compare(0, size, reinterpret_cast<const char*>(content), size) != 0))
    return false;
  // The program is started without waiting, and the result is whether the shell accepted it.
  return ShellStart(file, parameters, false, nullptr).Started;
}

RemoveOutcome TSystem::RemoveContained(const std::string& path, const std::string& within, bool folder) {
  if (folder ? !FolderExists(path) : !FileExists(path)) return RemoveOutcome::Missing;
  // Refused when path is shorter than within, or when its character at within's length is not a
  // backslash.
  if (path.size() < within.size() || (path.size() > within.size() && path[within.size()] != '\\'))
    return RemoveOutcome::Refused;
  std::string current = within;
  size_t at = within.size();
  // Tests each prefix of path below within: for within "C:\G" and path "C:\G\a\b" it tests
  // "C:\G\a", then "C:\G\a\b".
  while (at < path.size()) {
    const size_t next = path.find('\\', at + 1);
    current = path.substr(0, next);
    if (IsLink(current)) return RemoveOutcome::Refused;
    at = next == std::string::npos ? path.size() : next;
  }
  // Covers a path equal to within, for which the loop runs no step.
  if (IsLink(path)) return RemoveOutcome::Refused;
  return (folder ? RemoveFolder(path) : DeleteFile(path)) ? RemoveOutcome::Removed : RemoveOutcome::Failed;
}

bool IsLinkReparseTag(uint32_t tag) {
  // Only these two tags count as links.
  constexpr uint32_t kMountPoint = 0xA0000003u, kSymbolicLink = 0xA000000Cu;
  return tag == kMountPoint || tag == kSymbolicLink;
}
