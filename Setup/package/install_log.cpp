#include "install_log.h"

#include "ansi_text.h"
#include "buffer_type.h"
#include "build_settings.h"
#include "digit_key_cipher.h"
#include "file_stream.h"

void TUninstallList::Clear() {
  Files.clear();
  RegistryValues.clear();
  Folders.clear();
  fileKeys_.clear();
  registryKeys_.clear();
}

void TUninstallList::AddFile(const std::string& path) {
  std::string collapsed = CollapsePath ? CollapsePath(path) : path;
  if (fileKeys_.insert(AsciiLowerCase(collapsed)).second) Files.push_back(std::move(collapsed));
}

void TUninstallList::AddRegistryValue(const std::string& text) {
  if (registryKeys_.insert(AsciiLowerCase(text)).second) RegistryValues.push_back(text);
}

void TUninstallList::AddFolder(const std::string& path) { Folders.push_back(path); }

void TUninstallList::RebuildIndexes() {
  fileKeys_.clear();
  registryKeys_.clear();
  for (const auto& f : Files) fileKeys_.insert(AsciiLowerCase(f));
  for (const auto& r : RegistryValues) registryKeys_.insert(AsciiLowerCase(r));
}

std::string TUninstallList::LogPath(const std::string& folder, const std::string& prefix) {
  // A folder recorded with its closing backslash gets no second one.
  if (!folder.empty() && folder.back() == '\\') return folder + prefix + "install.log";
  return folder + "\\" + prefix + "install.log";
}

bool TUninstallList::Encode(std::string& content, std::string& failure) const {
  const std::vector<std::string>* lists[] = {&Files, &RegistryValues, &Folders};
  TBytes out;
  for (const auto* list : lists) {
    if (list->size() > 0xFFFF) {
      failure = "the install log holds at most 65535 entries per list, not " + std::to_string(list->size());
      return false;
    }
    PutU16(out, static_cast<uint16_t>(list->size()));
  }
  for (const auto* list : lists) {
    for (const std::string& entry : *list) {
      const std::string stored = DigitKeyEncode(BuildSettings::InstallLogKey, entry);
      if (stored.size() > MaxStoredStringLength) {
        failure = StoredStringTooLong(stored.size());
        return false;
      }
      PutStoredString(out, stored);
    }
  }
  content.assign(out.begin(), out.end());
  return true;
}

std::string TUninstallList::Encode() const {
  std::string content, failure;
  if (!Encode(content, failure)) Raise(EFormatLimit(failure));
  return content;
}

bool TUninstallList::Decode(const std::string& content) {
  Clear();
  TBufferManager b(content.data(), static_cast<int32_t>(content.size()));
  uint16_t counts[3] = {0, 0, 0};
  bool ok = b.ReadUInt16(counts[0]) && b.ReadUInt16(counts[1]) && b.ReadUInt16(counts[2]);
  std::vector<std::string>* lists[] = {&Files, &RegistryValues, &Folders};
  for (int l = 0; l < 3 && ok; ++l) {
    lists[l]->reserve(counts[l]);
    for (unsigned i = 0; i < counts[l] && ok; ++i) {
      std::string raw;
      ok = b.ReadString(raw);
      if (ok) lists[l]->push_back(DigitKeyDecode(BuildSettings::InstallLogKey, raw));
    }
  }
  RebuildIndexes();
  return ok;
}

bool TUninstallList::SaveToFile(const std::string& folder, const std::string& prefix) const {
  const std::string content = Encode();
  const std::string path = LogPath(folder, prefix);
  if (FileExists(path)) RemoveFile(path);
  return WriteWholeFile(path, content.data(), content.size());
}

bool TUninstallList::LoadFromFile(const std::string& folder, const std::string& prefix) {
  const std::string path = LogPath(folder, prefix);
  if (!FileExists(path)) return true;
  std::string content;
  if (!ReadWholeFile(path, content)) return false;
  return Decode(content);
}
