/*
 * Turns the page set file into a list of TControlParser pages and moves between them. LoadPages
 * reads the package entry and passes its text to LoadPagesText. LoadPagesText cuts the text into
 * bracketed sections and applies each one through ApplySection when the next header or the end of
 * the text is reached. Each [pages] line becomes a page through AddPage, and [pagetypes] lines
 * give types, by position, to pages already made. GoToPage sets CurrentPage, resets the wizard
 * buttons from the shown page's type, shows that page and every main-layout page, and hides the
 * rest.
 */
#include "page_set.h"

#include "ansi_text.h"
#include "setup_process.h"
#include "text_encoding.h"

// Returns the keyword's index in the table, which follows the TPageType numbering: "Finish" in any
// case is index 5, ptFinish. On false, type is left untouched.
bool PageTypeOf(const std::string& keyword, uint8_t& type) {
  static const char* const keywords[] = {"welcome", "changelog", "installdir", "patch",            "patching",
                                         "finish",  "mainlayout", "uninstall", "languageselection"};
  for (uint8_t t = 0; t < sizeof(keywords) / sizeof(keywords[0]); ++t)
    if (AsciiSameText(keyword, keywords[t])) {
      type = t;
      return true;
    }
  return false;
}

TQVPageControl::TQVPageControl(TSetupProcess& process, const TLanguageStrings& strings, TWizardButtons& buttons,
                               TPagePanel& panel)
    : process_(process), strings_(strings), buttons_(buttons), panel_(panel) {}

void TQVPageControl::LoadPages(const std::string& entryName) {
  TBytes data;
  uint32_t size = 0;
  // A missing package and a failed read take the same path: one message box, and PageList stays as
  // it was.
  if (!process_.Package || !process_.Package->ReadFileByName(entryName, 0, data, size)) {
    process_.System.MessageBox(u"Error File Missing: " + Utf8ToUtf16(entryName), u"Missing File",
                               MessageButtons::Ok, MessageIcon::None);
    return;
  }
  // The raw entry bytes become the text without conversion; SplitLayoutLines does the splitting.
  LoadPagesText(std::string(data.begin(), data.end()));
}

// Sections take effect as they end, in file order, so [pagetypes] only
// types pages that an earlier [pages] made.
void TQVPageControl::LoadPagesText(const std::string& text) {
  std::string header;
  std::vector<std::string> lines;
  bool inSection = false;
  for (const std::string& line : SplitLayoutLines(text)) {
    if (line.empty()) continue;
    if (line[0] == '[') {
      if (inSection) ApplySection(header, lines);
      // The header is the line without its first and last characters, so "[pages]" gives "pages";
      // a lone "[" gives an empty header that matches no section.
      header = line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string();
      lines.clear();
      inSection = true;
    } else if (inSection) {
      lines.push_back(line);
    }
  }
  // The last section has no header after it, so it is applied here; a text with no header applies
  // nothing.
  if (inSection) ApplySection(header, lines);
}

void TQVPageControl::ApplySection(const std::string& header, const std::vector<std::string>& lines) {
  if (AsciiSameText(header, "pages")) {
    for (const std::string& line : lines) AddPage(line);
  } else if (AsciiSameText(header, "settings")) {
    for (const std::string& line : lines) {
      // "fontcolour".substr(0, 6) is "fontco", so a fontcolour line falls through to the second
      // test. The value starts after "colour" plus one separator character, so "colour=12" gives
      // "12".
      if (AsciiSameText(line.substr(0, 6), "colour"))
        Colour = LayoutInteger(line.size() > 7 ? line.substr(7) : std::string());
      else if (AsciiSameText(line.substr(0, 10), "fontcolour"))
        FontColour = LayoutInteger(line.size() > 11 ? line.substr(11) : std::string());
    }
  } else if (AsciiSameText(header, "pagetypes")) {
    // Types go by position: line i types page i. Lines beyond the page count are ignored, and an
    // unknown keyword leaves that page's type as it was.
    for (size_t i = 0; i < lines.size() && i < PageList.size(); ++i) {
      uint8_t type;
      if (!PageTypeOf(lines[i], type)) continue;
      PageList[i]->PageType = type;
      // A main-layout page is shown at once and sent behind the others; GoToPage also keeps it
      // visible on every page change.
      if (type == ptMainLayout) {
        PageList[i]->ShowAll();
        PageList[i]->SendAllToBack();
      }
    }
  }
}

void TQVPageControl::AddPage(const std::string& layoutEntry) {
  auto page = std::make_unique<TControlParser>(process_, strings_, panel_);
  page->LoadLayout(layoutEntry);
  page->HideAll();
  PageList.push_back(std::move(page));
  // Only the first page added is shown here. Its buttons follow the type it has now, before any
  // later [pagetypes] section can type it.
  if (PageList.size() == 1) GoToPage(0);
}

void TQVPageControl::SetNavigation(bool on) {
  buttons_.Back.Visible = on;
  buttons_.Next.Enabled = on;
  buttons_.Cancel.Enabled = on;
}

uint8_t TQVPageControl::CurrentType() const {
  // An out-of-range CurrentPage, as when no pages loaded, reports ptWelcome instead of indexing
  // the list.
  if (CurrentPage < 0 || static_cast<size_t>(CurrentPage) >= PageList.size()) return ptWelcome;
  return PageList[static_cast<size_t>(CurrentPage)]->PageType;
}

// Nothing here shows the language button or a hidden Next button again, nor
// restores the Cancel caption: the pages after a run offer no way back.
void TQVPageControl::GoToPage(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= PageList.size()) return;
  CurrentPage = index;
  // Navigation is reset to on, so each page type below only has to turn things off.
  SetNavigation(true);
  if (index == 0) buttons_.Back.Visible = false;
  // Next gets string 13 on every call and string 15 only on a patch page, so leaving that page
  // restores the caption.
  buttons_.Next.Caption = process_.Languages.GetString(13);
  switch (PageList[static_cast<size_t>(index)]->PageType) {
    case ptPatch:
      buttons_.Next.Caption = process_.Languages.GetString(15);
      break;
    case ptPatching:
    case ptUninstall:
      SetNavigation(false);
      buttons_.Language.Visible = false;
      break;
    case ptFinish:
      buttons_.Cancel.Caption = process_.Languages.GetString(16);
      buttons_.Back.Visible = false;
      buttons_.Next.Visible = false;
      break;
    default:
      break;
  }
  // Every page is visited so the previous one is hidden; main-layout pages stay visible beneath
  // the current page.
  for (size_t i = 0; i < PageList.size(); ++i) {
    if (static_cast<int32_t>(i) == index || PageList[i]->PageType == ptMainLayout)
      PageList[i]->ShowAll();
    else
      PageList[i]->HideAll();
  }
}

void TQVPageControl::RetranslateAll() {
  for (auto& page : PageList) page->Retranslate();
}
