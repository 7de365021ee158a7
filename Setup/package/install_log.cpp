/*
 * Keeps the lists an uninstaller needs and turns them into and out of the install log's bytes.
 * AddFile and AddRegistryValue keep their lists free of ASCII-case duplicates through private key
 * sets, while Folders takes every path it is given. Encode picks one text form for all three lists
 * and writes three counts, then every entry enciphered. Decode reads them back, strips the UTF-8
 * mark, converts each entry to UTF-8 and rebuilds the key sets. SaveToFile and LoadFromFile add
 * the path and the file around these.
 */
#include "install_log.h"

#include "ansi_text.h"
#include "text_encoding.h"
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
  // The key is the collapsed path lowercased in ASCII, so "$INSTDIR\A.TXT" after "$INSTDIR\a.txt"
  // is dropped and the first spelling stays.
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
  // The code page when it holds every entry (the log of old, byte for byte),
  // otherwise UTF-8 behind the mark.
  TStoredText form = TStoredText::CodePage;
  // One entry that needs UTF-8 switches all three lists, because a single mark describes the whole
  // file.
  for (const auto* list : lists)
    if (StoredFormFor(*list) == TStoredText::Utf8) form = TStoredText::Utf8;
  const size_t marks = form == TStoredText::Utf8 ? 1 : 0;
  TBytes out;
  for (const auto* list : lists) {
    // The mark is stored as one more file entry, so with 65,535 files and UTF-8 the count is
    // 65,536 and the log is refused.
    const size_t count = list->size() + (list == &Files ? marks : 0);
    if (count > 0xFFFF) {
      failure = "the install log holds at most 65535 entries per list, not " + std::to_string(count);
      return false;
    }
    PutU16(out, static_cast<uint16_t>(count));
  }
  const auto put = [&out, &failure](const std::string& text) {
    const std::string stored = DigitKeyEncode(BuildSettings::InstallLogKey, text);
    // The limit applies to the enciphered text, since that is what the stored string holds.
    if (stored.size() > MaxStoredStringLength) {
      failure = StoredStringTooLong(stored.size());
      return false;
    }
    PutStoredString(out, stored);
    return true;
  };
  // The mark must be the first string so that Decode finds it at Files.front().
  if (marks && !put(InstallLogUtf8Mark)) return false;
  for (const auto* list : lists) {
    for (const std::string& entry : *list) {
      std::string stored;
      TextToStored(entry, form, stored);
      if (!put(stored)) return false;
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
  // Content shorter than the three counts leaves ok false and every list empty.
  bool ok = b.ReadUInt16(counts[0]) && b.ReadUInt16(counts[1]) && b.ReadUInt16(counts[2]);
  std::vector<std::string>* lists[] = {&Files, &RegistryValues, &Folders};
  for (int l = 0; l < 3 && ok; ++l) {
    lists[l]->reserve(counts[l]);
    for (unsigned i = 0; i < counts[l] && ok; ++i) {
      std::string raw;
      ok = b.ReadString(raw);
      // Entries are deciphered here but stay in their stored form until the mark shows which form
      // that is.
      if (ok) lists[l]->push_back(DigitKeyDecode(BuildSettings::InstallLogKey, raw));
    }
  }
  // A mark comes first. No path starts with "*", so an entry that does is a
  // mark; one this reader does not know may hold the texts in a way it would
  // misread, and the log is not taken.
  TStoredText form = TStoredText::CodePage;
  if (!Files.empty() && !Files.front().empty() && Files.front()[0] == '*') {
    if (Files.front() != InstallLogUtf8Mark) {
      // An unknown mark empties every list, including entries already read.
      Clear();
      return false;
    }
    form = TStoredText::Utf8;
    Files.erase(Files.begin());
  }
  for (auto* list : lists)
    for (std::string& entry : *list) entry = StoredToText(entry, form);
  // The keys come from the converted entries, so later AddFile calls deduplicate against the
  // loaded log.
  RebuildIndexes();
  // A truncated file still yields the converted entries that were complete, with false.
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
  // No log means nothing has been recorded yet; the lists keep what they hold.
  if (!FileExists(path)) return true;
  std::string content;
  if (!ReadWholeFile(path, content)) return false;
  return Decode(content);
}
