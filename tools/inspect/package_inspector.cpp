/*
 * Lists a setup package: its header, its volumes when it has the large form, one line per entry
 * with sizes, checksum, volume span and verification result, and the decoded setup record,
 * followed by any sections the caller adds. InspectPackage drives the listing: it opens the
 * package with TPak, sends messages raised during the checks into the same output, checks each
 * entry through EntryStatus and prints the record through PrintSetupInfo. One failed flag gathers
 * every problem: a broken volume or entry, a truncated record, or a section that returns false.
 * That flag chooses between InspectOk and InspectEntryFailed. The message handler is swapped in
 * before the checks and put back before the result is returned.
 */
#include "package_inspector.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>

#include "file_stream.h"
#include "package_file.h"
#include "registry_roots.h"
#include "setup_info.h"
#include "text_encoding.h"
#include "ui_hooks.h"

namespace {
// Eight upper-case hex digits, zero-padded: 0x1A2B becomes "00001A2B". The buffer leaves room for
// the terminator.
std::string Hex32(uint32_t v) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

// Verification of one entry as start-up does it, with the reason spelled out.
std::string EntryStatus(TPak& pak, int index, bool& failed) {
  // Empty entries and large entries stored without chunks are reported as not checked and leave
  // failed unchanged. Only a false result or an exception from VerifyEntry sets it.
  const TPakFile& f = pak.Files[index];
  if (f.OriginalSize == 0) return "empty (not checked)";
  if (f.OriginalSize >= LargeEntrySize && !f.Chunked()) return "large (stored raw, not checked)";
  std::string problem;
  try {
    // VerifyEntry can report a problem in two ways, by returning false with a reason in problem or
    // by throwing. An exception's text takes the place of the reason.
    if (pak.VerifyEntry(index, &problem)) return "ok";
  } catch (const std::exception& e) {
    failed = true;
    return std::string("FAILED (") + e.what() + ")";
  }
  failed = true;
  return problem.empty() ? "FAILED" : "FAILED (" + problem + ")";
}

// Names and texts in a package are Windows-1252; terminals and files read
// this listing as UTF-8.
std::string U(const std::string& ansi) { return ansi; }

// Fields come out in a fixed order. Each InstallDirRegKey entry gives three lines, with its root
// named through RegRootName.
void PrintSetupInfo(const TSetupInfo& i, std::ostream& out) {
  out << "\nSetupInfo:\n";
  out << "SetupName: " << U(i.SetupName) << "\n";
  out << "SetupExeName: " << U(i.SetupExeName) << "\n";
  out << "InstallDir: " << U(i.InstallDir) << "\n";
  for (const TREGKEY& k : i.InstallDirRegKey) {
    out << "InstallDirRegKey.HKEY: " << RegRootName(k.HKEY) << "\n";
    out << "InstallDirRegKey.Path: " << U(k.Path) << "\n";
    out << "InstallDirRegKey.Key: " << U(k.Key) << "\n";
  }
  out << "Changelog: " << U(i.Changelog) << "\n";
  // Fields the Debug view leaves out.
  out << "SetupShortName: " << U(i.SetupShortName) << "\n";
  out << "UninstallExeName: " << U(i.UninstallExeName) << "\n";
  out << "UninstallPrefix: " << U(i.UninstallPrefix) << "\n";
  out << "Pages: " << U(i.Pages) << "\n";
  out << "UninstallPages: " << U(i.UninstallPages) << "\n";
  out << "IsUninstaller: " << int(i.IsUninstaller) << "\n";
  out << "UninstallerEnabled: " << int(i.UninstallerEnabled) << "\n";
  // The optional fields, when the record has them.
  const std::pair<const char*, const std::string*> optional[] = {{"DisplayVersion", &i.DisplayVersion},
                                                                 {"Publisher", &i.Publisher},
                                                                 {"DisplayIcon", &i.DisplayIcon},
                                                                 {"Website", &i.Website},
                                                                 {"InstallLanguage", &i.InstallLanguage}};
  // Optional fields are printed only when they are not empty. InstallLanguage is written as
  // stored; the others pass through U.
  for (const auto& [name, value] : optional)
    if (!value->empty()) out << name << ": " << (std::string(name) == "InstallLanguage" ? *value : U(*value)) << "\n";
}
}  // namespace

// When the file cannot be opened or has no "TNPF" magic, one line is printed and
// InspectNotAPackage is returned before the message handler is touched.
int InspectPackage(const std::string& path, std::ostream& out, const InspectOptions& options) {
  TPak pak(path);
  if (!pak.IsOpen()) {
    out << path << ": cannot open the file\n";
    return InspectNotAPackage;
  }
  if (!pak.Header.HasMagic()) {
    out << path << ": not a setup package (no \"TNPF\" header at the end of the file)\n";
    return InspectNotAPackage;
  }
  // Messages raised while checking entries belong in the listing.
  MessageHandler previous = SetMessageHandler([&out](const std::string& text, const std::string& caption,
                                                      MessageButtons) {
    // Each message becomes a single listing line, with carriage returns turned into spaces. The
    // answer is always Ok, so no check waits for input.
    std::string flat = text;
    for (char& c : flat)
      if (c == '\r') c = ' ';
    out << "  message \"" << caption << "\": " << flat << "\n";
    return MessageAnswer::Ok;
  });

  const TPakHeader& h = pak.Header;
  out << "Header\n";
  // ID has no terminator, so exactly four characters are taken.
  out << "ID: " << std::string(h.ID, 4) << "\n";
  out << "Version: " << h.Version << "\n";
  out << "File Count: " << h.FileCount << "\n";
  out << "Host Size: " << h.HostSize << "\n";
  out << "Table Offset: " << h.TableOffset << "\n";
  bool failed = false;
  if (pak.Large()) {
    // The large form's set: each volume is looked for beside the file and
    // checked as the setup program checks it.
    std::string id;
    // Each SetId byte adds its last two hex digits: 0x3A formats as "0000003A" and adds "3A".
    for (uint8_t b : pak.SetId) id += Hex32(b).substr(6);
    out << "Form: large (64-bit positions, chunked large entries)\n";
    out << "Set ID: " << id << "\n";
    out << "Volumes: " << pak.VolumeSizes.size() << "\n";
    // Volumes are looked for in the package's own folder. Paths go through u8path so UTF-8 names
    // keep their meaning.
    const std::filesystem::path folder = std::filesystem::u8path(path).parent_path();
    for (uint32_t k = 1; k <= pak.VolumeSizes.size(); ++k) {
      const std::string name = pak.VolumeFileName(k);
      const std::string file = (folder / std::filesystem::u8path(name)).u8string();
      // AttachVolume returns an empty string when the volume is accepted. Any other text marks the
      // whole inspection as failed.
      const std::string problem = pak.AttachVolume(k, TFileStream::Open(file, FileMode::ReadShared));
      out << "Volume " << k << ": " << name << "  payload: " << pak.VolumeSizes[k - 1] << "  "
          << (problem.empty() ? std::string("ok") : "FAILED (" + name + " " + problem + ")") << "\n";
      if (!problem.empty()) failed = true;
    }
  }
  out << "\nFiles:\n";
  // Entries may share stored bytes (identical content stored once): each
  // later one names the first entry stored at its offset.
  std::map<uint64_t, size_t> firstAt;
  for (size_t i = 0; i < pak.Files.size(); ++i) {
    const TPakFile& f = pak.Files[i];
    std::string status = EntryStatus(pak, int(i), failed);
    out << "\"" << U(f.Name) << "\" Group: " << f.Group << "  stored: " << f.StoredSize
        << "  original: " << f.OriginalSize << "  offset: " << f.Offset << "  crc: " << Hex32(f.CRC) << "  ";
    if (f.Chunked()) out << "chunks: " << f.Chunks.size() << "  ";
    // The volume numbers are those holding the entry's first and last stored byte, for example
    // "volume: 2-3" when the data crosses a boundary. An entry with no stored bytes shows no
    // volume.
    if (!pak.VolumeSizes.empty() && f.StoredBytes() > 0) {
      const uint32_t first = pak.VolumeAt(f.Offset), last = pak.VolumeAt(f.Offset + f.StoredBytes() - 1);
      out << "volume: " << first;
      if (last != first) out << "-" << last;
      out << "  ";
    }
    out << status;
    // Entries whose sizes are both zero are left out, so empty entries at the same offset are not
    // listed as sharing. emplace keeps the index already stored for an offset, so the first entry
    // seen there is the one named.
    if (f.StoredSize != 0 || f.OriginalSize != 0) {
      auto first = firstAt.emplace(f.Offset, i).first;
      if (first->second != i) out << "  shares the data of \"" << U(pak.Files[first->second].Name) << "\"";
    }
    out << "\n";
  }

  TBytes data;
  uint32_t size = 0;
  bool haveInfo = false;
  try {
    // An exception while reading the record is handled like an absent record and reported as
    // "missing".
    haveInfo = pak.ReadFileByName("SetupInfo", 0, data, size);
  } catch (const std::exception&) {
  }
  if (haveInfo) {
    TSetupInfoFile info;
    // A truncated record counts as a failure, but whatever LoadFromBuffer did fill in is still
    // printed.
    if (!info.LoadFromBuffer(data.data(), int32_t(data.size()), pak.TextForm)) {
      out << "\nSetupInfo: truncated record (" << data.size() << " bytes)\n";
      failed = true;
    }
    PrintSetupInfo(info.Info, out);
  } else {
    out << "\nSetupInfo: missing\n";
  }
  for (const InspectSection& section : options.sections)
    if (section && !section(pak, out)) failed = true;
  SetMessageHandler(previous);
  return failed ? InspectEntryFailed : InspectOk;
}
