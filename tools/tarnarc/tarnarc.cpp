// tarnarc: list, extract, create, update and verify the game's pak and VFS
// archives with the same engines the setup program uses.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ansi_text.h"
#include "archive_io.h"
#include "build_settings.h"
#include "crc32.h"
#include "file_stream.h"
#include "package_file.h"
#include "pak_archive.h"
#include "pak_update.h"
#include "tool_host.h"
#include "vfs_archive.h"
#include "vfs_update.h"
#include "wave_container.h"

namespace fs = std::filesystem;

namespace {
// Printed to stdout with exit code 0 for --help or -h. When no command is given at all, it goes to
// stderr with exit code 2.
const char* kUsage =
    "Usage: tarnarc <command> [options]\n"
    "\n"
    "Pak archives:\n"
    "  pak-list <pak>                       list the directory\n"
    "  pak-extract <pak> <folder>           write every entry (sounds as WAV)\n"
    "  pak-create <pak> [<folder>] [--version 1|2|3] [--password P] [--official]\n"
    "                                       write a new pak, optionally with files\n"
    "  pak-add <pak> <folder> [--password P]\n"
    "                                       add or replace files the way the setup does\n"
    "  pak-official <pak> <flag>            set (true, t, 1) or clear (false, f, 0) the official flag\n"
    "  pak-duplicate <pak> <source> <target>\n"
    "                                       give an entry a second name\n"
    "  pak-verify <pak>                     check directory and data\n"
    "\n"
    "VFS archives:\n"
    "  vfs-list <archive>                   list folders and files\n"
    "  vfs-extract <archive> <folder>       write every file\n"
    "  vfs-create <archive> [--block-size N] [--blocks N] [--root-slots N]\n"
    "                                       write a new empty archive (defaults 512, 4096, 64)\n"
    "  vfs-add <archive> <folder>           add or replace files the way the setup does,\n"
    "                                       then write header, digest and hash table file\n"
    "  vfs-verify <archive>                 check chains, block table, digest, hash table file\n"
    "\n"
    "  --version                            show the version\n"
    "\n"
    "Names inside archives use \"\\\" between folders. The exit code is 0 on success,\n"
    "1 when an archive is damaged or an operation failed, 2 on a usage error.\n";

// Carries a message and an exit code from any depth up to main, which prints "tarnarc: " plus the
// text and returns the code. Usage errors use 2, everything else 1.
struct ToolError {
  std::string text;
  int code = 1;
};

[[noreturn]] void Fail(const std::string& text, int code = 1) { throw ToolError{text, code}; }

// Options may appear anywhere among the positional arguments. A repeated option keeps the last
// value given.
struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  bool Has(const std::string& k) const { return options.count(k) != 0; }
  std::string Get(const std::string& k, const std::string& def = "") const {
    auto it = options.find(k);
    return it == options.end() ? def : it->second;
  }
  // Returns def when the option is absent. Otherwise the whole value must be a positive decimal
  // number: "512k" leaves end at 'k' and "0" is not positive, and both end with exit code 2.
  long Number(const std::string& k, long def) const {
    if (!Has(k)) return def;
    char* end = nullptr;
    std::string v = Get(k);
    long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end != 0 || n <= 0) Fail("option --" + k + " needs a positive number, not \"" + v + "\"", 2);
    return n;
  }
};

// Arguments are read from index from, which is 2 in main, past the program and command names.
// Options named in valued take the next argument as their value even if it starts with "--".
// Inside a command "--version" is therefore the pak version option; only argv[1] == "--version"
// prints the tool version. "--official" is the one option that takes no value, and any other "--"
// word is a usage error.
Args Parse(int argc, char** argv, int from) {
  static const char* valued[] = {"version", "password", "block-size", "blocks", "root-slots"};
  Args a;
  for (int i = from; i < argc; ++i) {
    std::string s = argv[i];
    if (s.rfind("--", 0) == 0) {
      std::string key = s.substr(2);
      bool takesValue = std::any_of(std::begin(valued), std::end(valued), [&](const char* v) { return key == v; });
      if (takesValue) {
        if (i + 1 >= argc) Fail("option " + s + " needs a value", 2);
        a.options[key] = argv[++i];
      } else if (key == "official") {
        a.options[key] = "1";
      } else {
        Fail("unknown option " + s, 2);
      }
    } else {
      a.positional.push_back(s);
    }
  }
  return a;
}

// The count must match exactly: missing and surplus arguments are both usage errors.
void Need(const Args& a, size_t count, const char* what) {
  if (a.positional.size() != count) Fail(std::string("expected ") + what + " (see tarnarc --help)", 2);
}

// Files below folder, sorted, with "\"-separated names relative to it. Files
// that are one of skip (the archive being changed, the tool's temporary
// package) are left out, so an archive is never packed into itself.
std::vector<std::pair<std::string, fs::path>> ListFolder(const std::string& folder,
                                                         const std::vector<fs::path>& skip = {}) {
  // Errors are reported through ec instead of exceptions, so each failure becomes a ToolError
  // carrying its own message.
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) Fail("not a folder: " + folder);
  std::vector<std::pair<std::string, fs::path>> files;
  // increment(ec) stores an error rather than throwing it, and the check at the top of the next
  // pass turns it into a failure.
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) Fail("cannot list " + folder + ": " + ec.message());
    if (!it->is_regular_file()) continue;
    // A skip path that does not exist yet, such as the temporary package before it is written,
    // makes equivalent report an error. It then counts as not the same file.
    if (std::any_of(skip.begin(), skip.end(), [&](const fs::path& p) {
          std::error_code same;
          return fs::equivalent(it->path(), p, same) && !same;
        }))
      continue;
    // Separators are normalised to "\" so names match the form archives use, for example
    // "sub/a.txt" becomes "sub\a.txt".
    std::string rel = fs::relative(it->path(), folder).generic_string();
    std::replace(rel.begin(), rel.end(), '/', '\\');
    files.emplace_back(rel, it->path());
  }
  // Sorting makes the packing order, and so the archive's layout, independent of the order the
  // directory is listed in.
  std::sort(files.begin(), files.end());
  // Archives find names without regard to case: of two names that differ
  // only in case one could never be found again.
  std::map<std::string, const std::string*> seen;
  for (const auto& file : files) {
    // Keys are lowered with AnsiLowerCase, the same way archives compare names. "Data\a.txt" and
    // "data\A.txt" collide, and the message names both.
    auto [it, fresh] = seen.emplace(AnsiLowerCase(file.first), &file.first);
    if (!fresh)
      Fail("\"" + *it->second + "\" and \"" + file.first +
           "\" differ only in case; an archive compares names without regard to case");
  }
  return files;
}

TBytes ReadFileBytes(const fs::path& path) {
  std::string s;
  if (!ReadWholeFile(path.string(), s)) Fail("cannot read " + path.string());
  return TBytes(s.begin(), s.end());
}

// A failure to create the folders is not reported here; it shows up as the write that follows
// failing.
void WriteOut(const fs::path& path, const TBytes& data) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (!WriteWholeFile(path.string(), data.data(), data.size())) Fail("cannot write " + path.string());
}

// Turns an archive name into a path below folder and refuses any name that would lead out of it.
fs::path OutPath(const std::string& folder, const std::string& name) {
  std::string rel = name;
  std::replace(rel.begin(), rel.end(), '\\', '/');
  // Normalising folds ".." steps first: "x\..\..\y" becomes "../y", whose first part is ".." and
  // is refused, while "x\..\y" becomes "y" and is allowed.
  fs::path p = fs::path(rel).lexically_normal();
  // On Windows a name from the root folder without a drive and a name after a
  // drive without a root folder ("C:name") are not absolute, yet both lead
  // out of the folder.
  if (p.has_root_name() || p.has_root_directory() || (!p.empty() && *p.begin() == ".."))
    Fail("refusing to write outside the target folder: " + name);
  return fs::path(folder) / p;
}

// ------------------------------------------------------------------ pak

TPakLayout ReadPak(const std::string& path, std::unique_ptr<TStream>& stream) {
  // The stream goes back to the caller through the out parameter because entry data is read from
  // it later. The layout only describes the entries.
  stream = TFileStream::Open(path, FileMode::ReadShared);
  if (!stream) Fail("cannot open " + path);
  TPakLayout layout;
  if (ReadPakLayout(*stream, layout) != PakReadStatus::Ok) Fail("File " + path + " has corrupted header.");
  return layout;
}

int PakList(const Args& a) {
  Need(a, 1, "<pak>");
  std::unique_ptr<TStream> s;
  TPakLayout l = ReadPak(a.positional[0], s);
  // Offsets, sizes and names come straight from the directory; the data itself is not read.
  std::printf("version %d, %zu entries, password %s, %sofficial\n", l.TrailerVersion, l.Entries.size(),
              l.Extra.HasPassword ? "set" : "none", l.Extra.Official ? "" : "not ");
  for (const TPakEntry& e : l.Entries)
    std::printf("%-6s %10d %10d @%-10d %s\n", e.Kind == PakKindSound ? "sound" : "packed", e.UnpackedSize,
                e.StoredSize, e.Offset, e.Name.c_str());
  return 0;
}

// Every entry is read from the one stream ReadPak opened. Sound entries are turned back into WAV
// files before writing; any other entry is written as its read data.
int PakExtract(const Args& a) {
  Need(a, 2, "<pak> <folder>");
  std::unique_ptr<TStream> s;
  TPakLayout l = ReadPak(a.positional[0], s);
  for (const TPakEntry& e : l.Entries) {
    TBytes data;
    if (!ReadPakEntryData(*s, e, data)) Fail("cannot read entry " + e.Name);
    if (e.Kind == PakKindSound) {
      std::optional<TBytes> wave = SoundContainerToWave(data);
      if (!wave) Fail("damaged sound container " + e.Name);
      data = std::move(*wave);
    }
    WriteOut(OutPath(a.positional[1], e.Name), data);
  }
  std::printf("%zu entries extracted\n", l.Entries.size());
  return 0;
}

int PakCreate(const Args& a) {
  // With zero or more than two positional arguments, Need(1) is bound to fail, which gives the
  // usage message.
  if (a.positional.empty() || a.positional.size() > 2) Need(a, 1, "<pak> [<folder>]");
  long version = a.Number("version", 3);
  if (version < 1 || version > 3) Fail("--version must be 1, 2 or 3", 2);
  TExtraInfo extra;
  extra.Password = a.Get("password");
  extra.HasPassword = !extra.Password.empty();
  extra.Official = a.Has("official");
  // Version 1 accepts neither a password nor the official flag. Version 2 accepts a password of up
  // to nine letters and digits but no official flag. Version 3 is limited only by
  // PakPasswordLimit.
  if (version == 1 && (extra.HasPassword || extra.Official))
    Fail("a version-1 pak has no password and no official flag", 2);
  if (version == 2) {
    if (extra.Official) Fail("a version-2 pak has no official flag", 2);
    if (extra.Password.size() > 9 ||
        !std::all_of(extra.Password.begin(), extra.Password.end(), [](char c) { return std::isalnum(uint8_t(c)); }))
      Fail("a version-2 password is at most 9 letters and digits", 2);
  }
  if (extra.Password.size() > PakPasswordLimit)
    Fail("the password is longer than 41 characters; the pak could not be read again", 2);
  TBytes file;
  std::vector<TPakEntry> entries;
  if (a.positional.size() == 2) {
    // Every entry gets the same date, taken once.
    uint32_t today = TodayDosDate();
    for (auto& [name, path] : ListFolder(a.positional[1])) {
      TBytes content = ReadFileBytes(path);
      uint8_t kind = 0;
      // MakePakStoredData picks the kind and the stored form. A file it rejects is skipped with a
      // notice and is not written.
      std::optional<TBytes> stored = MakePakStoredData(name, content, kind);
      if (!stored) {
        std::fprintf(stderr, "skipped %s: not a WAV file with a canonical header\n", name.c_str());
        continue;
      }
      TPakEntry e;
      e.Kind = kind;
      e.Date = today;
      e.StoredSize = static_cast<int32_t>(stored->size());
      e.UnpackedSize = static_cast<int32_t>(content.size());
      // Data is packed back to back from offset 0: entries storing 100 and 50 bytes get offsets 0
      // and 100, and the tail follows at byte 150.
      e.Offset = static_cast<int32_t>(file.size());
      e.SetName(name);
      file.insert(file.end(), stored->begin(), stored->end());
      entries.push_back(e);
    }
  }
  // The pointers are taken only after entries has stopped growing, so no push_back can move the
  // entries they point to.
  std::vector<const TPakEntry*> ptrs;
  for (const TPakEntry& e : entries) ptrs.push_back(&e);
  TBytes tail = EncodePakTailVersion(ptrs, extra, static_cast<int>(version), 3, 4);
  file.insert(file.end(), tail.begin(), tail.end());
  if (!WriteWholeFile(a.positional[0], file.data(), file.size())) Fail("cannot write " + a.positional[0]);
  std::printf("%s: version %ld, %zu entries\n", a.positional[0].c_str(), version, entries.size());
  return 0;
}

// Builds a one-group setup package from a folder next to the archive, the
// way the compiler would pack it, and returns a host over it.
// The archive itself, the temporary package and alsoSkip are never packed.
std::unique_ptr<TToolHost> HostWithFolder(const std::string& archive, const std::string& folder,
                                          std::string& packagePath, const std::vector<fs::path>& alsoSkip = {}) {
  // The temporary package is named after the archive with ".tarnarc-package" appended and is
  // placed beside it. It is always skipped when listing, like the archive itself.
  fs::path archivePath = fs::absolute(archive);
  packagePath = (archivePath.parent_path() / (archivePath.filename().string() + ".tarnarc-package")).string();
  std::vector<fs::path> skip = {archivePath, packagePath};
  for (const fs::path& extra : alsoSkip) skip.push_back(extra);
  {
    // The writer lives in its own block so the package is finished and closed before the reader
    // opens it. Every file goes into group 1 with an empty second argument.
    TPak writer(packagePath, false, true);
    if (!writer.IsOpen()) Fail("cannot write the temporary package " + packagePath);
    for (auto& [name, path] : ListFolder(folder, skip)) {
      TBytes content = ReadFileBytes(path);
      int index = writer.AddEntry(name, "", 1);
      static const uint8_t none = 0;
      // An empty file passes a pointer to a static byte with size 0, so the call never gets the
      // null pointer data() may give for an empty vector.
      if (!writer.WriteEntryFromBuffer(index, content.empty() ? &none : content.data(), content.size()))
        Fail("cannot write the temporary package " + packagePath);
    }
    if (!writer.WriteDirectory()) Fail("cannot write the temporary package " + packagePath);
  }
  auto reader = std::make_unique<TPak>(packagePath);
  return std::make_unique<TToolHost>(std::move(reader), archivePath.parent_path().string());
}

// Deletes the temporary package when a command returns or throws. It is declared before the host,
// so the host and its package reader are destroyed first. An empty path deletes nothing.
struct RemoveOnExit {
  std::string path;
  ~RemoveOnExit() {
    if (!path.empty()) RemoveFile(path);
  }
};

// The update is done by TPakSystem from group 1 of the temporary package, as the setup does it.
// The archive is named by its file name only; the host supplies the folder.
int PakAdd(const Args& a) {
  Need(a, 2, "<pak> <folder>");
  if (!FileExists(a.positional[0])) Fail("File not found: \"" + a.positional[0] + "\".");
  RemoveOnExit cleanup;
  auto host = HostWithFolder(a.positional[0], a.positional[1], cleanup.path);
  TPakSystem pak(*host);
  std::string name = fs::path(a.positional[0]).filename().string();
  // The count is taken before the update and is the number of files offered, not the number that
  // changed.
  int total = host->Package().CountEntriesInGroup(1);
  pak.UpdateFromGroup(1, name, a.Get("password"));
  std::printf("%s: %d files handled\n", a.positional[0].c_str(), total);
  return 0;
}

// A host whose TPak is given an empty path, for engine calls that only work on the archive beside
// it and take no files from a package.
std::unique_ptr<TToolHost> BareHost(const std::string& archive) {
  return std::make_unique<TToolHost>(std::make_unique<TPak>(std::string()),
                                     fs::absolute(archive).parent_path().string());
}

int PakOfficial(const Args& a) {
  Need(a, 2, "<pak> <flag>");
  // The engine reads anything but "t", "true" and "1" as "not official"; a
  // typing error on the command line must not clear the flag unnoticed.
  static const char* const kFlags[] = {"t", "true", "1", "f", "false", "0"};
  // The check is done on a lower-cased copy, but the argument exactly as typed is what reaches
  // SetOfficial.
  const std::string flag = AsciiLowerCase(a.positional[1]);
  if (std::find(std::begin(kFlags), std::end(kFlags), flag) == std::end(kFlags))
    Fail("the flag is \"true\" or \"false\" (also t, 1, f, 0), not \"" + a.positional[1] + "\"", 2);
  if (!FileExists(a.positional[0])) Fail("File not found: \"" + a.positional[0] + "\".");
  auto host = BareHost(a.positional[0]);
  TPakSystem pak(*host);
  pak.SetOfficial(fs::path(a.positional[0]).filename().string(), BuildSettings::PakAccessWord, a.positional[1]);
  // The state printed is the one the engine holds in ExtraInfo after the call, not the one that
  // was asked for.
  std::printf("%s: %sofficial\n", a.positional[0].c_str(), pak.ExtraInfo.Official ? "" : "not ");
  return 0;
}

// The source name is checked case-insensitively before the engine runs, so a missing source ends
// with the tool's own message and exit code 1.
int PakDuplicate(const Args& a) {
  Need(a, 3, "<pak> <source> <target>");
  if (!FileExists(a.positional[0])) Fail("File not found: \"" + a.positional[0] + "\".");
  std::unique_ptr<TStream> s;
  TPakLayout before = ReadPak(a.positional[0], s);
  // The stream used for the check is released before the engine works on the same file.
  s.reset();
  std::string source = AnsiLowerCase(a.positional[1]);
  bool present = std::any_of(before.Entries.begin(), before.Entries.end(),
                             [&](const TPakEntry& e) { return AnsiLowerCase(e.Name) == source; });
  if (!present) Fail("no entry named " + a.positional[1]);
  auto host = BareHost(a.positional[0]);
  TPakSystem pak(*host);
  pak.DuplicateEntry(fs::path(a.positional[0]).filename().string(), a.positional[1], a.positional[2]);
  return 0;
}

// Each entry gets the checks in order and only its first failure is reported. All entries are
// checked before the command fails with the count of damaged ones.
int PakVerify(const Args& a) {
  Need(a, 1, "<pak>");
  std::unique_ptr<TStream> s;
  TPakLayout l = ReadPak(a.positional[0], s);
  int problems = 0;
  for (const TPakEntry& e : l.Entries) {
    std::string why;
    TBytes data;
    // The end is computed in 64 bits so the offset plus the size cannot overflow. Offset 100 with
    // 50 stored bytes and DirStart 140 ends at 150 and is outside the data area.
    if (e.Marker != PakRecordMarker) why = "wrong marker";
    else if (e.Kind != PakKindSound && e.Kind != PakKindPacked) why = "unknown kind";
    else if (e.Offset < 0 || e.StoredSize < 0 || int64_t(e.Offset) + e.StoredSize > l.DirStart)
      why = "data outside the data area";
    else if (!ReadPakEntryData(*s, e, data)) why = "data cannot be read or inflated";
    else if (e.Kind == PakKindSound && !ReadSoundContainer(data)) why = "damaged sound container";
    if (!why.empty()) {
      std::fprintf(stderr, "%s: %s\n", e.Name.c_str(), why.c_str());
      ++problems;
    }
  }
  if (problems) Fail(a.positional[0] + ": " + std::to_string(problems) + " damaged entries");
  std::printf("%s: %zu entries, all readable\n", a.positional[0].c_str(), l.Entries.size());
  return 0;
}

// ------------------------------------------------------------------ vfs

std::unique_ptr<TVFSFile> OpenVfs(const std::string& path) {
  // A missing file and a file that does not open as an archive get different messages.
  auto f = std::make_unique<TVFSFile>();
  if (!FileExists(path)) Fail("Error: Unable to find <" + path + ">");
  if (!f->Open(path, true)) Fail("cannot open " + path + " as a VFS archive");
  return f;
}

// Uncompressed entries return the chain's bytes as they are, and an unreadable chain gives empty
// data with success. Compressed data is a run of pieces, each a 32-bit length followed by that
// many deflated bytes. Each piece inflates to VFSChunkSize bytes, except the last, which gives
// only what remains of UnpackedSize. A negative UnpackedSize counts as 0. Success means exactly
// UnpackedSize bytes came out; stored bytes left after that are ignored.
bool ReadVfsFile(TVFSFile& f, const TVFSEntry& e, TBytes& out) {
  out.clear();
  std::unique_ptr<TVFSFileBuffer> buf = f.ReadChain(e);
  TBytes stored = buf ? buf->Data : TBytes{};
  if (!(e.Flags & VFSFlagCompressed)) {
    out = std::move(stored);
    return true;
  }
  size_t pos = 0;
  while (pos + 4 <= stored.size() && out.size() < static_cast<size_t>(std::max(e.UnpackedSize, 0))) {
    uint32_t n = LoadU32(stored.data() + pos);
    pos += 4;
    // The length is checked against the bytes that remain before inflating, so a damaged length
    // fails instead of reading past the buffer.
    if (n > stored.size() - pos) return false;
    size_t want = std::min<size_t>(VFSChunkSize, size_t(e.UnpackedSize) - out.size());
    TBytes piece;
    if (!InflateExact(stored.data() + pos, n, want, piece)) return false;
    out.insert(out.end(), piece.begin(), piece.begin() + want);
    pos += n;
  }
  return out.size() == static_cast<size_t>(std::max(e.UnpackedSize, 0));
}

// The header line shows the archive's geometry, followed by one line for every node with an Index
// other than -1, files and folders alike.
int VfsList(const Args& a) {
  Need(a, 1, "<archive>");
  auto f = OpenVfs(a.positional[0]);
  std::printf("block size %u, %d blocks (%d used), %u root slots\n", f->Header.BlockSize, f->Header.BlockCount,
              f->Header.UsedBlocks, f->Header.RootCount);
  for (const TTreeFileInfo& n : f->Tree->Nodes) {
    if (n.Index == -1) continue;
    const TVFSEntry& e = *n.Entry;
    std::printf("%-6s %10d %10d #%-8d %s\n", e.IsFolder() ? "folder" : (e.Flags & VFSFlagCompressed) ? "packed" : "file",
                e.StoredSize, e.UnpackedSize, e.FirstBlock, n.Path.c_str());
  }
  return 0;
}

// Only file nodes are written. Their folders come into being as WriteOut creates each file's
// parent folders.
int VfsExtract(const Args& a) {
  Need(a, 2, "<archive> <folder>");
  auto f = OpenVfs(a.positional[0]);
  size_t count = 0;
  for (const TTreeFileInfo& n : f->Tree->Nodes) {
    if (n.Index == -1 || !n.Entry->IsFile()) continue;
    TBytes data;
    if (!ReadVfsFile(*f, *n.Entry, data)) Fail("cannot read " + n.Path);
    WriteOut(OutPath(a.positional[1], n.Path), data);
    ++count;
  }
  std::printf("%zu files extracted\n", count);
  return 0;
}

int VfsCreate(const Args& a) {
  Need(a, 1, "<archive>");
  // The defaults are 512-byte blocks, 4096 blocks and 64 root slots. Each value must be positive.
  long blockSize = a.Number("block-size", 512), blocks = a.Number("blocks", 4096), roots = a.Number("root-slots", 64);
  if (roots > 256) Fail("--root-slots must be at most 256", 2);
  // This keeps the block table, at 8 bytes per block, within 0x7FFFFFFF bytes.
  if (blocks > 0x7FFFFFFF / 8) Fail("--blocks is too large", 2);
  TBytes head;
  // The first 44 bytes are the magic, the three sizes, three zero words and 16 zero bytes (4 + 12
  // + 12 + 16). VfsVerify digests the file from offset 44 onward.
  PutBytes(head, "TVFS", 4);
  PutU32(head, static_cast<uint32_t>(blockSize));
  PutU32(head, static_cast<uint32_t>(blocks));
  PutU32(head, static_cast<uint32_t>(roots));
  for (int i = 0; i < 3; ++i) PutU32(head, 0);
  head.resize(head.size() + 16, 0);
  PutU32(head, VFSTextSize);
  head.resize(head.size() + VFSTextSize, 0);
  PutU32(head, 0);
  // With the defaults this is 32768 bytes of block table and 64 × VFSEntrySize bytes of root
  // slots. The block area is then reserved by extending the file to total: 512 × 4096 = 2,097,152
  // more bytes.
  head.resize(head.size() + 8 * size_t(blocks) + VFSEntrySize * size_t(roots), 0);
  int64_t total = int64_t(head.size()) + int64_t(blockSize) * blocks;
  {
    // The stream is closed at the end of this block, before TVFSFile opens the file.
    auto s = TFileStream::Open(a.positional[0], FileMode::Create);
    if (!s || !s->WriteExact(head.data(), head.size()) || !s->Truncate(total) || !s->Flush())
      Fail("cannot write " + a.positional[0]);
  }
  TVFSFile f;
  // The laid-out file is opened and saved through the engine, so the new archive is one the engine
  // itself both accepts and writes.
  if (!f.Open(a.positional[0], true) || !f.Save(false)) Fail("cannot write " + a.positional[0]);
  std::printf("%s: %ld blocks of %ld bytes, %ld root slots\n", a.positional[0].c_str(), blocks, blockSize, roots);
  return 0;
}

int VfsAdd(const Args& a) {
  Need(a, 2, "<archive> <folder>");
  // The hash table file is left out of packing like the archive. The update works from group 1 of
  // the temporary package, and Done is the count the engine reports.
  if (!FileExists(a.positional[0])) Fail("Error: Unable to find <" + a.positional[0] + ">");
  RemoveOnExit cleanup;
  // The hash table file belongs to the archive as much as the archive does.
  auto host = HostWithFolder(a.positional[0], a.positional[1], cleanup.path,
                             {fs::absolute(VFSHashFileName(a.positional[0]))});
  TVFSUpdate update(*host);
  update.UpdateArchive(1, fs::path(a.positional[0]).filename().string(), true);
  std::printf("%s: %u files added\n", a.positional[0].c_str(), update.Done);
  return 0;
}

// Problems of the hash table file against the archive's tree (see VfsVerify).
std::vector<std::string> CheckHashFile(TVFSFile& f, bool have, const std::string& bytes) {
  // Compares the hash table file with the archive's tree and returns one text for each problem
  // found.
  std::vector<std::string> bad;
  struct FileKey {
    const TTreeFileInfo* node;
    // A file below a folder whose stored name is VFSNameLimit or longer may have a different key
    // than the writer used, so its hash is not compared.
    bool known;  // false below a folder whose stored name may have been cut
    uint32_t hash;
  };
  std::vector<FileKey> files;
  // byFirstBlock maps a first block to a file's index in files. knownPerHash counts how many files
  // with known keys share each hash.
  std::map<int32_t, size_t> byFirstBlock;
  std::map<uint32_t, int> knownPerHash;
  for (const TTreeFileInfo& n : f.Tree->Nodes) {
    if (n.Index == -1 || !n.Entry->IsFile()) continue;
    bool known = true;
    for (int32_t p = n.Parent; p != -1; p = f.Tree->Nodes[p].Parent)
      if (f.Tree->Nodes[p].Entry->Name.size() >= VFSNameLimit) known = false;
    const uint32_t h = VFSHash(f.Tree->HashKey(n.Index));
    byFirstBlock[n.Entry->FirstBlock] = files.size();
    files.push_back({&n, known, h});
    if (known) ++knownPerHash[h];
  }
  if (have && files.empty()) bad.push_back("present although the archive holds no file");
  std::vector<TVFSHashRow> rows;
  if (have) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    // The file is a 32-bit row count followed by rows of VFSHashRowSize bytes. Its size must be
    // exactly 4 plus the count times the row size, or nothing else is checked.
    if (bytes.size() < 4 || (bytes.size() - 4) % VFSHashRowSize != 0 ||
        (bytes.size() - 4) / VFSHashRowSize != LoadU32(p)) {
      bad.push_back("not a whole number of rows");
      return bad;
    }
    for (size_t i = 0; i < LoadU32(p); ++i) {
      const uint8_t* r = p + 4 + i * VFSHashRowSize;
      rows.push_back({LoadU32(r), LoadU32(r + 4), static_cast<int32_t>(LoadU32(r + 8)),
                      static_cast<int32_t>(LoadU32(r + 12)), static_cast<int32_t>(LoadU32(r + 16)), r[20]});
    }
  }
  std::set<size_t> withRow;
  std::set<uint32_t> hashes;
  bool anyShared = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    const TVFSHashRow& r = rows[i];
    const std::string where = "row " + std::to_string(i + 1);
    // Hashes must be non-zero and strictly rising: a repeated or falling hash counts as out of
    // order.
    if (r.Hash == 0 || (i > 0 && rows[i - 1].Hash >= r.Hash)) bad.push_back(where + " is out of order");
    hashes.insert(r.Hash);
    anyShared |= r.Unique == 0;
    auto it = byFirstBlock.find(r.FirstBlock);
    if (it == byFirstBlock.end()) {
      bad.push_back(where + " points at no file");
      continue;
    }
    const FileKey& k = files[it->second];
    const TVFSEntry& e = *k.node->Entry;
    withRow.insert(it->second);
    if (r.Flags != e.Flags || r.StoredSize != e.StoredSize || r.UnpackedSize != e.UnpackedSize)
      bad.push_back(where + " does not match " + k.node->Path);
    if (k.known && r.Hash != k.hash) bad.push_back(where + " has the wrong hash for " + k.node->Path);
    // The unique flag must be set exactly when one file with a known key has this hash.
    if (k.known && (r.Unique != 0) != (knownPerHash[k.hash] == 1))
      bad.push_back(where + " has the wrong unique flag for " + k.node->Path);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (withRow.count(i)) continue;
    const FileKey& k = files[i];
    // Without a row of its own a file must share a hash with the file that
    // kept the row (or hash to 0, which never gets a row).
    const bool excused = k.known ? (k.hash == 0 || (knownPerHash[k.hash] > 1 && hashes.count(k.hash))) : anyShared;
    if (!excused) bad.push_back("no row for " + k.node->Path);
  }
  return bad;
}

// Checks the used-block count, each entry's chain and data, blocks no entry owns, the digest and
// the hash table file. Every problem is gathered before one failure with the total.
int VfsVerify(const Args& a) {
  Need(a, 1, "<archive>");
  auto f = OpenVfs(a.positional[0]);
  std::vector<std::string> problems;
  // owner records, for each block, the node whose chain claimed it. A second claim means two
  // chains share a block.
  std::vector<int> owner(size_t(f->Header.BlockCount), -1);
  int32_t used = 0;
  // Next 0 marks a free block. Every other value counts as used.
  for (int32_t i = 0; i < f->Header.BlockCount; ++i) used += f->BlockTable[i].Next != 0 ? 1 : 0;
  if (used != f->UsedBlocksAsRead)
    problems.push_back("header counts " + std::to_string(f->UsedBlocksAsRead) + " used blocks, the table " +
                       std::to_string(used));
  for (const TTreeFileInfo& n : f->Tree->Nodes) {
    if (n.Index == -1) continue;
    const TVFSEntry& e = *n.Entry;
    // Block numbers in entries and in Next start at 1, hence the "- 1". Next -1 ends a chain. The
    // walk stops after want + 1 blocks, so an over-long chain is reported without being followed
    // to its end. A cycle is caught by owner, because its first repeated block is already taken.
    size_t want = f->BlocksFor(e.StoredSize), got = 0;
    int64_t cur = int64_t(e.FirstBlock) - 1;
    while (f->ValidBlock(cur) && got <= want) {
      if (owner[cur] != -1) {
        problems.push_back(n.Path + ": block " + std::to_string(cur + 1) + " also belongs to another chain");
        break;
      }
      owner[cur] = n.Index;
      ++got;
      // A block inside a chain must be marked InUse 1 and have a non-zero Next.
      if (f->BlockTable[cur].InUse != 1 || f->BlockTable[cur].Next == 0) {
        problems.push_back(n.Path + ": chain runs into a free block");
        break;
      }
      if (f->BlockTable[cur].Next == -1) break;
      cur = int64_t(f->BlockTable[cur].Next) - 1;
    }
    if (got != want) problems.push_back(n.Path + ": chain of " + std::to_string(got) + " blocks, expected " +
                                        std::to_string(want));
    TBytes data;
    if (e.IsFile() && !ReadVfsFile(*f, e, data)) problems.push_back(n.Path + ": data cannot be read");
  }
  for (int32_t i = 0; i < f->Header.BlockCount; ++i)
    if (f->BlockTable[i].Next != 0 && owner[i] == -1)
      problems.push_back("block " + std::to_string(i + 1) + " is in use but belongs to no entry");
  // Digest over the file from offset 44.
  {
    std::string bytes;
    ReadWholeFile(a.positional[0], bytes);
    TMD5 md5;
    uint8_t digest[16];
    // A file of 44 bytes or less, or one that cannot be read or digested, gets no comparison, so
    // no problem is recorded for it.
    if (bytes.size() > 44 && md5.Update(bytes.data() + 44, bytes.size() - 44) && md5.Final(digest) &&
        std::memcmp(digest, f->Header.Digest, 16) != 0)
      problems.push_back("digest does not match the archive");
  }
  // The hash table file must be what the writer made of the tree. The writer
  // keys files by the paths it was given and, of files whose keys hash
  // alike, keeps the row of the first in its node order at that time; after
  // reopening, neither is known for sure: node order may differ, and a folder
  // name over 65 characters is stored cut. So rows are matched to files by
  // their first block, and a row's hash is checked where the key is known.
  {
    // The name is derived from the archive's own file name, the same way VfsAdd derived the file
    // it left out of packing.
    const std::string realName = VFSHashFileName(f->FileName);
    std::string actual;
    const bool have = ReadWholeFile(realName, actual);
    std::vector<std::string> bad = CheckHashFile(*f, have, actual);
    for (const std::string& why : bad) problems.push_back("hash table file " + realName + ": " + why);
  }
  for (const std::string& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
  if (!problems.empty()) Fail(a.positional[0] + ": " + std::to_string(problems.size()) + " problems");
  std::printf("%s: %zu entries, consistent\n", a.positional[0].c_str(), f->Tree->LiveNodes());
  return 0;
}
}  // namespace

// With no arguments the usage goes to stderr with exit code 2. "--help" and "-h" print it to
// stdout with exit code 0.
int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::printf("tarnarc %s\n", BuildSettings::Version);
    return 0;
  }
  std::string command = argv[1];
  // Each command gets the arguments after the command name and returns its exit code. Failures
  // arrive as exceptions and are turned into exit codes below.
  static const std::map<std::string, int (*)(const Args&)> commands = {
      {"pak-list", PakList},         {"pak-extract", PakExtract}, {"pak-create", PakCreate},
      {"pak-add", PakAdd},           {"pak-official", PakOfficial}, {"pak-duplicate", PakDuplicate},
      {"pak-verify", PakVerify},     {"vfs-list", VfsList},       {"vfs-extract", VfsExtract},
      {"vfs-create", VfsCreate},     {"vfs-add", VfsAdd},         {"vfs-verify", VfsVerify}};
  try {
    auto it = commands.find(command);
    if (it == commands.end()) Fail("unknown command \"" + command + "\" (see tarnarc --help)", 2);
    return it->second(Parse(argc, argv, 2));
  } catch (const ToolError& e) {
    std::fprintf(stderr, "tarnarc: %s\n", e.text.c_str());
    return e.code;
  } catch (const EPatchAborted& e) {
    // The engine's texts are message-box texts: their lines end in CR.
    std::string text = e.what();
    // Every CR becomes a line break plus an indent. The search goes on from the replaced position,
    // which now holds a newline, so the inserted text is never matched again.
    for (size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at))
      text.replace(at, 1, "\n  ");
    std::fprintf(stderr, "tarnarc: %s\n", text.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarnarc: %s\n", e.what());
    return 1;
  }
}
