/*
 * Checks a page set at compile time by running the setup program's own page parser against a
 * system that does nothing but record message boxes, and against an in-memory package of the set's
 * files. Whatever the parser raises or shows becomes a diagnostic with a line number. CheckPageSet
 * builds a TChecker, whose constructor loads the languages and the package; Run then reads
 * Pages.txt. Each [pages] line's layout goes through CheckLayout, [settings] lines are parsed one
 * at a time, and [pagetypes] lines assign page types in order. Along the way facts collects the
 * layout files read and the language string ids the pages use.
 */
#include "page_set_check.h"

#include <memory>

#include "ansi_text.h"
#include "compile_warnings.h"
#include "file_stream.h"
#include "language_tables.h"
#include "layout_parser.h"
#include "package_file.h"
#include "page_set.h"
#include "setup_process.h"
#include "text_encoding.h"

namespace {

// The setup program's system as far as the page parser reaches it: message
// boxes are collected, everything else answers as an empty machine would.
class TCheckSystem : public TSystem {
 public:
  // Texts of every message box the parser showed, in order; callers note the size before a parse
  // and cut back to it afterwards, so each check sees only its own boxes.
  std::vector<std::u16string> Boxes;

  // Each query reports nothing found and each change fails without doing anything, so a layout
  // parsed here never touches the machine running the compiler.
  bool FileExists(const std::string&) override { return false; }
  bool FolderExists(const std::string&) override { return false; }
  bool CreateFolder(const std::string&) override { return false; }
  bool RemoveFolder(const std::string&) override { return false; }
  bool DeleteFile(const std::string&) override { return false; }
  bool MoveFile(const std::string&, const std::string&, bool) override { return false; }
  bool CopyFile(const std::string&, const std::string&) override { return false; }
  std::unique_ptr<TStream> OpenFile(const std::string&, FileMode) override { return nullptr; }
  bool ListFolder(const std::string&, std::vector<TFolderItem>&) override { return false; }
  bool ClearReadOnly(const std::string&) override { return false; }
  bool IsLink(const std::string&) override { return false; }
  std::string LastErrorText() override { return std::string(); }
  DriveType GetDriveType(const std::string&) override { return DriveType::Unknown; }
  int64_t FreeBytes(const std::string&) override { return -1; }
  std::vector<std::string> LogicalDriveRoots() override { return {}; }
  // A fixed path rather than an empty one, so text built from it stays a full path; nothing is
  // created there, since every file and folder call fails.
  std::string TempFolder() override { return "C:\\Temp\\"; }
  std::string ShellFolderPath(ShellFolder) override { return std::string(); }
  std::string ProgramPath() override { return std::string(); }
  std::vector<std::string> EnvironmentBlock() override { return {}; }
  RegReadResult RegReadString(RegRoot, const std::string&, const std::string&, std::string&) override {
    return RegReadResult::NoKey;
  }
  bool RegWriteString(RegRoot, const std::string&, const std::string&, const std::string&) override { return false; }
  bool RegWriteDWord(RegRoot, const std::string&, const std::string&, uint32_t) override { return false; }
  bool RegCreateKey(RegRoot, const std::string&) override { return false; }
  bool RegKeyExists(RegRoot, const std::string&) override { return false; }
  bool RegDeleteValue(RegRoot, const std::string&, const std::string&) override { return false; }
  bool RegDeleteKey(RegRoot, const std::string&) override { return false; }
  bool CreateShortcut(const TShortcut&) override { return false; }
  TProcessResult ShellStart(const std::string&, const std::string&, bool, const std::atomic<bool>*) override {
    return {};
  }
  bool ReplaceExeIcon(const std::string&, const std::string&) override { return false; }
  // Answers Ok at once, so parsing goes on past the box as if the user had closed it; the text is
  // kept for the checker to report.
  MessageAnswer MessageBox(const std::u16string& text, const std::u16string&, MessageButtons, MessageIcon) override {
    Boxes.push_back(text);
    return MessageAnswer::Ok;
  }
  // Requests to end throw EProcessExit with the code instead of ending the compiler.
  [[noreturn]] void ExitProcess(int exitCode) override { throw EProcessExit{exitCode}; }
  [[noreturn]] void FatalExit(const std::u16string&, int exitCode) override { throw EProcessExit{exitCode}; }
  uint16_t SystemDefaultLangID() override { return 0; }
  TOSVersion OSVersion() override { return {}; }
  uint64_t PhysicalMemoryBytes() override { return 0; }
  uint32_t CPUSpeedMHz() override { return 0; }
  uint64_t TickCount() override { return 0; }
  void Sleep(uint32_t) override {}
};

// Lines of a layout or page set file as the program cuts them, each with the
// number of the source line it starts on (lines end at carriage returns, so
// the count is right for CR LF and CR files).
struct TNumberedLine {
  std::string Text;
  int Line;
};

// Keeps each line's 1-based number as counted before empty lines are dropped: an empty second line
// leaves the next kept line numbered 3. Because no empty line is kept, callers may read Text[0].
std::vector<TNumberedLine> NumberedLines(const std::string& text) {
  std::vector<TNumberedLine> out;
  int number = 0;
  for (const std::string& line : SplitLayoutLines(text)) {
    ++number;
    if (!line.empty()) out.push_back({line, number});
  }
  return out;
}

// Rebuilds parser input from the first count lines, each ending in a carriage return: count 2 of
// {"[x]","a=1","b=2"} gives "[x]\ra=1\r"; a count past the end takes every line.
std::string Join(const std::vector<TNumberedLine>& lines, size_t count) {
  std::string text;
  for (size_t i = 0; i < count && i < lines.size(); ++i) text += lines[i].Text + "\r";
  return text;
}

class TChecker {
 public:
  // Languages, setup names and the package are all set up before Run, so the parser finds texts
  // and entries as the setup program would.
  TChecker(const TPageSetInput& input, TDiagnostics& diagnostics, TPageSetFacts& facts)
      : input_(input), diagnostics_(diagnostics), facts_(facts), process_(system_) {
    strings_ = TLanguageStrings::ForProcess(process_);
    TSetupInfo& info = process_.SetupInfoFile.Info;
    info.SetupName = input.SetupName;
    info.SetupShortName = input.SetupShortName;
    info.Changelog = input.Changelog;
    for (const std::string& raw : input.Languages) {
      try {
        process_.Languages.AddLanguage(raw.data(), raw.size());
      } catch (const std::exception&) {
        // Reported with the language file; its table stays out.
        process_.Languages.Items.pop_back();
      }
    }
    // Index 0: the parser takes its texts from the first table in the list.
    process_.Languages.Current = 0;
    BuildPackage();
  }

  void Run();

 private:
  void BuildPackage();
  // Linear search with TextSameText over the set's entries; the first match wins, and the result
  // is null when there is none.
  const TPageSetInput::TEntry* FindEntry(const std::string& name) const {
    for (const auto& e : input_.Entries)
      if (TextSameText(e.Name, name)) return &e;
    return nullptr;
  }
  // Reads the entry's source file from disk, not from the package; callers that ignore a failure
  // go on with empty text.
  bool ReadEntry(const TPageSetInput::TEntry& entry, std::string& text) const {
    return ReadWholeFile(entry.Source, text);
  }
  void CheckLayout(const TPageSetInput::TEntry& entry);
  // Loads the first count lines of a block on a panel of its own; the
  // message of what it raised, or the first box it showed.
  bool BlockFails(const std::vector<TNumberedLine>& block, size_t count, std::string& problem);

  const TPageSetInput& input_;
  TDiagnostics& diagnostics_;
  TPageSetFacts& facts_;
  TCheckSystem system_;
  TSetupProcess process_;
  TLanguageStrings strings_;
  // Every page's controls on one panel, as in the wizard: names are unique
  // across pages.
  TPagePanel panel_;
  // Each layout's parser is kept here after CheckLayout, for as long as the checker lives.
  std::vector<std::unique_ptr<TControlParser>> parsers_;
  // Set when any checked layout has a control named spaceavalible; Run then adds one more string
  // id for patch pages.
  bool spaceLabel_ = false;
};

// Each readable file goes in under its entry name, in group 0, stored as read, so the parser finds
// pictures and other files by name; unreadable files are left out. The directory is written and
// then read back into the package's table.
void TChecker::BuildPackage() {
  auto stream = std::make_unique<TMemoryStream>();
  process_.Package = std::make_unique<TPak>(std::move(stream), false);
  TPak& pak = *process_.Package;
  for (const auto& e : input_.Entries) {
    std::string data;
    if (!ReadEntry(e, data)) continue;
    const int index = pak.AddEntry(e.Name, std::string(), 0);
    pak.WriteEntryFromBuffer(index, data.data(), data.size());
  }
  pak.WriteDirectory();
  pak.ReadDirectory();
}

// A fresh parser on a scratch panel, so no other block or page takes part; failure is an exception
// or a new box, and that box is taken out of Boxes again so the caller's count stays valid.
bool TChecker::BlockFails(const std::vector<TNumberedLine>& block, size_t count, std::string& problem) {
  TPagePanel scratch;
  TControlParser parser(process_, strings_, scratch);
  const size_t boxes = system_.Boxes.size();
  try {
    parser.LoadLayoutText(Join(block, count));
  } catch (const std::exception& e) {
    problem = e.what();
    return true;
  }
  if (system_.Boxes.size() == boxes) return false;
  problem = LanguageText::ToUtf8(system_.Boxes[boxes]);
  system_.Boxes.resize(boxes);
  return true;
}

void TChecker::CheckLayout(const TPageSetInput::TEntry& entry) {
  std::string text;
  ReadEntry(entry, text);
  facts_.LayoutSources.insert(entry.Source);
  const std::vector<TNumberedLine> lines = NumberedLines(text);
  // Blocks as the parser makes them: each "[" line starts one.
  std::vector<std::vector<TNumberedLine>> blocks;
  // Lines before the first "[" line form a block of their own; Text[0] is safe because
  // NumberedLines keeps no empty line.
  for (const TNumberedLine& l : lines) {
    if (l.Text[0] == '[' || blocks.empty()) blocks.emplace_back();
    blocks.back().push_back(l);
  }
  // One parser on the shared panel for every block of every layout, so a control name already used
  // earlier fails here.
  auto parser = std::make_unique<TControlParser>(process_, strings_, panel_);
  for (const auto& block : blocks) {
    // The counts before the block tell which boxes and which control it added.
    const size_t boxes = system_.Boxes.size();
    const size_t made = parser->Controls.size();
    std::string problem;
    bool failed = false;
    try {
      parser->LoadLayoutText(Join(block, block.size()));
    } catch (const std::exception& e) {
      problem = e.what();
      failed = true;
    }
    if (!failed && system_.Boxes.size() == boxes) {
      // A picture is the one thing the program leaves out without a word.
      const TPageControl* control = parser->Controls.size() > made ? parser->Controls.back() : nullptr;
      // An image block that loaded with no picture is checked line by line: a file= line naming no
      // entry in the set, such as file=logo.bmp with no logo.bmp entry, gives a warning.
      if (control && control->Kind == TControlKind::Image && control->Picture.empty())
        for (const TNumberedLine& l : block)
          if (AsciiSameText(l.Text.substr(0, 5), "file=") && !FindEntry(l.Text.substr(5)))
            diagnostics_.Warning(entry.Source, l.Line, WarnMissingPicture,
                                 "Picture not in the package - " + l.Text.substr(5) +
                                     " (the image stays empty)");
      continue;
    }
    if (!failed) {
      const std::string box = LanguageText::ToUtf8(system_.Boxes[boxes]);
      problem = "The page would show the box \"" + box + "\"";
      // A rich-text box that shows the change log, without a "changelog" line.
      if (box.find("File \"\" Missing") != std::string::npos)
        problem += " (the page shows the change log: give the script a \"changelog FILE\" line, or take the page out"
                   " of Pages.txt)";
    }
    // The box is dropped so the next block starts from the same count.
    system_.Boxes.resize(boxes);
    // The line: the shortest start of the block that fails on its own. A
    // clash with another page's control name fails only on the shared
    // panel, at the block's header.
    int line = block[0].Line;
    for (size_t count = 1; count <= block.size(); ++count) {
      std::string alone;
      if (BlockFails(block, count, alone)) {
        line = block[count - 1].Line;
        break;
      }
    }
    diagnostics_.Error(entry.Source, line, problem);
  }
  // After all blocks, every control's raw caption adds its <LANG...> ids; spaceLabel_ is set from
  // any layout, not per page.
  for (size_t i = 0; i < parser->Controls.size(); ++i) {
    CollectStringMarkers(Utf16ToUtf8(parser->RawCaptions[i]), facts_.Strings);
    if (AsciiSameText(parser->Controls[i]->Name, "spaceavalible")) spaceLabel_ = true;
  }
  parsers_.push_back(std::move(parser));
}

// Pages.txt is found by entry name; its lines are read by section, and lines before the first
// header are ignored.
void TChecker::Run() {
  const TPageSetInput::TEntry* pages = FindEntry("Pages.txt");
  if (!pages) return;  // the driver reports a set without one
  facts_.PagesRead = true;
  facts_.LayoutSources.insert(pages->Source);
  std::string text;
  ReadEntry(*pages, text);
  std::string section;
  bool inSection = false;
  std::vector<uint8_t> types;  // one per page
  size_t typeIndex = 0;
  for (const TNumberedLine& l : NumberedLines(text)) {
    // The header's first and last characters are cut, so "[pages]" gives "pages" and a lone "["
    // gives an empty name that matches no section; typeIndex starts again at 0 in every section.
    if (l.Text[0] == '[') {
      section = l.Text.size() >= 2 ? l.Text.substr(1, l.Text.size() - 2) : std::string();
      inSection = true;
      typeIndex = 0;
      continue;
    }
    if (!inSection) continue;
    if (AsciiSameText(section, "pages")) {
      // Every [pages] line is one page, welcome until [pagetypes] says otherwise, whether or not
      // its layout exists, so types stays aligned with the page lines.
      types.push_back(ptWelcome);
      if (const TPageSetInput::TEntry* layout = FindEntry(l.Text))
        CheckLayout(*layout);
      else
        diagnostics_.Error(pages->Source, l.Line,
                           "Layout file not found - " + l.Text +
                               " (the page would be empty, after the box \"Error File Missing: |" + l.Text +
                               "|\")");
    } else if (AsciiSameText(section, "settings")) {
      TWizardButtons buttons;
      TPagePanel scratch;
      TQVPageControl control(process_, strings_, buttons, scratch);
      try {
        // Each settings line is parsed alone under its own header, so an error points at that
        // line; the controls it makes are thrown away.
        control.LoadPagesText("[settings]\r" + l.Text + "\r");
      } catch (const std::exception& e) {
        diagnostics_.Error(pages->Source, l.Line, e.what());
      }
    } else if (AsciiSameText(section, "pagetypes")) {
      // The nth line of [pagetypes] sets the nth page's type; a line with no page, or with an
      // unknown name, warns and changes nothing but still uses up its position.
      uint8_t type = ptWelcome;
      if (typeIndex >= types.size())
        diagnostics_.Warning(pages->Source, l.Line, WarnUnknownPageType,
                             "Page type for no page - " + l.Text +
                                 " ([pagetypes] comes after [pages], one line per page)");
      else if (!PageTypeOf(l.Text, type))
        diagnostics_.Warning(pages->Source, l.Line, WarnUnknownPageType,
                             "Unknown page type - " + l.Text +
                                 " (known: welcome, changelog, installdir, patch, patching, finish, mainlayout, "
                                 "uninstall, languageselection); the page keeps its type");
      else
        types[typeIndex] = type;
      ++typeIndex;
    }
  }
  // The buttons and the question when the wizard is closed early.
  facts_.Strings.insert({12, 13, 14, 27, 28});
  // Checked per page: a patch page adds 15, plus 7 when any layout had the spaceavalible label,
  // and a finish page adds 16; the set keeps each id once.
  for (uint8_t type : types) {
    if (type == ptPatch) facts_.Strings.insert(15);
    if (type == ptPatch && spaceLabel_) facts_.Strings.insert(7);
    if (type == ptFinish) facts_.Strings.insert(16);
  }
}

}  // namespace

// The checker lives only for this call; all results go to diagnostics and facts.
void CheckPageSet(const TPageSetInput& input, TDiagnostics& diagnostics, TPageSetFacts& facts) {
  TChecker checker(input, diagnostics, facts);
  checker.Run();
}

// Each "<LANG" is followed to the next '>' and the text between is read as a number, so
// "a<LANG12>b" gives id 12. A marker that does not parse is skipped, and the scan stops when no
// '>' is left.
void CollectStringMarkers(const std::string& text, std::set<uint16_t>& ids) {
  for (size_t at = text.find("<LANG"); at != std::string::npos; at = text.find("<LANG", at + 5)) {
    const size_t close = text.find('>', at + 5);
    if (close == std::string::npos) return;
    try {
      ids.insert(static_cast<uint16_t>(LanguageText::ParseInteger(Utf8ToUtf16(text.substr(at + 5, close - at - 5)))));
    } catch (const std::exception&) {
    }
  }
}
