/*
 * Copies the files of one package group into a VFS archive in the install folder and reports
 * progress through the host's status strings. OpenArchiveFile keeps at most one archive in
 * OpenArchive, and FinishArchive saves and closes it. An archive that a line leaves open is
 * therefore finished by the next open or by a later finishing line. UpdateArchive first checks the
 * names and that the archive exists, then adds each entry while counting Done against Total for
 * the percentage.
 */
#include "vfs_update.h"

#include "archive_io.h"
#include "text_encoding.h"
#include "text_replace.h"

bool VFSLineFinishes(const std::vector<std::string>& params) {
  // With fewer than 4 parameters the line always finishes. Otherwise only the exact text "1" in
  // params[2] finishes it, so "01" or "true" leaves the archive open.
  return params.size() >= 4 ? params[2] == "1" : true;
}

std::string TVFSUpdate::ArchivePath(const std::string& archiveName) {
  return host_.InstallDir() + "\\" + archiveName;
}

void TVFSUpdate::PublishStatus(int number, const std::string& name) {
  // Every status string gets the archive name, but only string 19 also takes the counters. Done
  // and Total must therefore be set before string 19 is published.
  std::string text = ReplaceAll(host_.GetString(number), "<%TNPNAME%>", name);
  if (number == 19) {
    text = ReplaceAll(text, "<%FNUM%>", std::to_string(Done));
    text = ReplaceAll(text, "<%FTOTAL%>", std::to_string(Total));
  }
  host_.SetStatusText(text);
}

void TVFSUpdate::OpenArchiveFile(const std::string& archiveName) {
  // A previous archive is saved first, and a failed save raises before the new archive is opened.
  if (OpenArchive) FinishArchive();
  PublishStatus(29, archiveName);
  auto archive = std::make_unique<TVFSFile>();
  if (Today) archive->Today = Today;
  std::string path = ArchivePath(archiveName);
  // The read-only attribute is cleared before the open for writing below.
  if (IsFileReadOnly(path)) ClearReadOnly(path);
  // An archive that cannot be opened or is not one would only take damage
  // from the writes that follow; say so instead of going on silently.
  if (!archive->Open(path, true))
    Raise(EPatchError("Unable to open the VFS archive " + path + " for writing, or it is damaged"));
  // OpenArchive takes the archive only after a successful open, so a failed open leaves nothing
  // open.
  OpenArchive = std::move(archive);
  ArchiveName = archiveName;
}

void TVFSUpdate::FinishArchive() {
  if (!OpenArchive) return;
  PublishStatus(20, ArchiveName);
  // Moving the archive out first leaves OpenArchive empty even when the save failure raises below.
  std::unique_ptr<TVFSFile> archive = std::move(OpenArchive);
  bool saved = archive->Save(false);
  std::string path = archive->FileName;
  archive->Close();
  // Close runs before the error is raised, so the file is closed either way.
  if (!saved) Raise(EPatchError("Unable to write the VFS archive " + path + " or its hash table file"));
}

void TVFSUpdate::UpdateArchive(uint16_t group, const std::string& archiveName, bool finish) {
  TPak& package = host_.Package();
  Total = static_cast<uint32_t>(package.CountEntriesInGroup(group));
  // An empty group returns before any check, so a missing archive is not reported for it.
  if (Total == 0) return;
  std::string outside;
  package.ForEachInGroup(group, [&](int index) {
    if (outside.empty() && !FitsCodePage(package.Files[static_cast<size_t>(index)].Name))
      outside = package.Files[static_cast<size_t>(index)].Name;
  });
  if (!outside.empty()) Raise(EPatchError(OutsideCodePage(outside, archiveName)));
  // A missing archive raises nothing: the box is shown, the finish text is set and the script is
  // stopped, with no archive opened.
  if (!FileExists(ArchivePath(archiveName))) {
    host_.Ask("Error: Unable to find <" + archiveName + ">", "VFS Error", MessageButtons::Ok, MessageIcon::None);
    host_.SetFinishText(host_.GetString(23));
    host_.RequestStop();
    return;
  }
  OpenArchiveFile(archiveName);
  Done = 0;
  LastPercent = 0;
  PublishStatus(19, ArchiveName);
  {
    // An error raised on the way still finishes the archive when asked to; an
    // error while finishing is dropped then: the first one is reported.
    TOnFailure close([&] {
      if (finish) FinishArchive();
    });
    package.ForEachInGroup(group, [&](int index) {
      // The product is taken in 64 bits so Done * 100 cannot overflow; for example, Done 3 of
      // Total 8 gives 37. It is computed before Done grows, so the first entry gives 0 and does
      // not notify. notify is set only when the whole percent rises.
      int32_t percent = static_cast<int32_t>(uint64_t(Done) * 100 / Total);
      bool notify = false;
      if (percent > LastPercent) {
        LastPercent = percent;
        notify = true;
      }
      PublishStatus(19, ArchiveName);
      const TPakFile& entry = package.Files[static_cast<size_t>(index)];
      TBytes data;
      // A failed read is accepted for an entry whose original size is 0, which is then added as an
      // empty file.
      if (!package.ReadEntryData(index, data) && entry.OriginalSize != 0)
        Raise(EPatchError("Unable to read " + entry.Name + " from the setup package"));
      std::string name;  // the archive holds Windows-1252 names (checked above)
      Utf8ToCodePage(entry.Name, name);
      // An empty buffer is passed as nullptr with size 0.
      OpenArchive->Tree->AddFile(name, data.empty() ? nullptr : data.data(), data.size());
      if (OpenArchive->WriteFailed())
        Raise(EPatchError("Unable to write " + entry.Name + " into the VFS archive " + OpenArchive->FileName));
      host_.StepProgress(notify);
      ++Done;
    });
  }
  if (finish) FinishArchive();
}
