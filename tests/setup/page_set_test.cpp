// "Pages.txt": pages, settings and types, and the button rules of each page
// type when a page is shown.
#include <gtest/gtest.h>

#include "language_tables.h"
#include "page_set.h"
#include "wizard_fixture.h"

namespace {

// a.txt, c.txt and d.txt each give one label while b.txt gives two controls, so a page's control
// count shows which layout it loaded; the languages are loaded after the entries exist.
class PageSet : public ::testing::Test, public WizardFixture {
 protected:
  PageSet() {
    AddEntry("LANGUAGE-English", EnglishFile());
    AddEntry("a.txt", Lines({"[A1]", "type=tlabel"}));
    AddEntry("b.txt", Lines({"[B1]", "type=tlabel", "[B2]", "type=tedit"}));
    AddEntry("c.txt", Lines({"[C1]", "type=tlabel"}));
    AddEntry("d.txt", Lines({"[D1]", "type=tlabel"}));
    LoadLanguages();
  }
  // Each call replaces the earlier page control, but the new one reuses the same buttons and
  // panel, so their state carries over unless a test resets them.
  TQVPageControl& Load(const std::vector<std::string>& lines) {
    pages = std::make_unique<TQVPageControl>(Process, strings, buttons, panel);
    pages->LoadPagesText(Lines(lines));
    return *pages;
  }
  std::vector<uint8_t> Types() {
    std::vector<uint8_t> types;
    for (auto& p : pages->PageList) types.push_back(p->PageType);
    return types;
  }
  // A page with no controls counts as shown.
  bool Shown(size_t page) {
    for (TPageControl* c : pages->PageList[page]->Controls)
      if (!c->Visible) return false;
    return true;
  }

  TLanguageStrings strings = TLanguageStrings::ForProcess(Process);
  TWizardButtons buttons;
  TPagePanel panel;
  // Declared last so it is destroyed first, before the buttons and panel it refers to.
  std::unique_ptr<TQVPageControl> pages;
};

// Section headers match regardless of case and unknown settings keys are ignored; "nonsense" takes
// page 3's slot but leaves its default type, and "finish" has no page left to apply to.
TEST_F(PageSet, PagesSettingsAndTypes) {
  TQVPageControl& p = Load({"[pages]", "a.txt", "b.txt", "c.txt", "[Settings]", "colour=$C0C0C0",
                            "fontcolour=$0000FF", "other=1", "[PAGETYPES]", "welcome", "Patching", "nonsense",
                            "finish"});
  ASSERT_EQ(p.PageList.size(), 3u);
  EXPECT_EQ(p.Colour, 0xC0C0C0);
  EXPECT_EQ(p.FontColour, 0x0000FF);
  EXPECT_EQ(Types(), (std::vector<uint8_t>{ptWelcome, ptPatching, ptWelcome}));
  EXPECT_EQ(p.PageList[1]->Controls.size(), 2u);
  EXPECT_EQ(p.CurrentPage, 0);
  EXPECT_TRUE(Shown(0));
  EXPECT_FALSE(Shown(1));
}

// Types listed before any page have nothing to attach to, so both pages keep the default type.
TEST_F(PageSet, TypesBeforePagesHaveNoEffect) {
  Load({"[pagetypes]", "finish", "finish", "[pages]", "a.txt", "b.txt"});
  EXPECT_EQ(Types(), (std::vector<uint8_t>{ptWelcome, ptWelcome}));
}

// The character after "colour" is never checked, so "colour:" works too, while an empty or non-hex
// value throws.
TEST_F(PageSet, SeparatorOfColourIsNotExamined) {
  EXPECT_EQ(Load({"[settings]", "colour:$C0C0C0"}).Colour, 0xC0C0C0);
  EXPECT_THROW(Load({"[settings]", "colour="}), EConvertError);
  EXPECT_THROW(Load({"[settings]", "colour=white"}), EConvertError);
}

// Each keyword's index is its type number, and "patchin" fails, so a prefix of a keyword is not
// accepted.
TEST_F(PageSet, EveryTypeKeyword) {
  const char* keywords[] = {"welcome", "changelog", "installdir", "patch",           "patching",
                            "finish",  "mainlayout", "uninstall", "languageselection"};
  for (uint8_t t = 0; t < 9; ++t) {
    uint8_t type = 99;
    EXPECT_TRUE(PageTypeOf(keywords[t], type));
    EXPECT_EQ(type, t);
  }
  uint8_t type = 99;
  EXPECT_FALSE(PageTypeOf("patchin", type));
}

// A missing page-set entry leaves no pages and shows exactly one error box.
TEST_F(PageSet, MissingPageSetEntry) {
  pages = std::make_unique<TQVPageControl>(Process, strings, buttons, panel);
  pages->LoadPages("Pages.txt");
  EXPECT_TRUE(pages->PageList.empty());
  auto boxes = System.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, u"Error File Missing: Pages.txt");
  EXPECT_EQ(boxes[0].Caption, u"Missing File");
}

// The main-layout page's control comes first in the panel's z-order, and it stays visible on every
// page, including when it is itself the current page.
TEST_F(PageSet, MainLayoutIsAlwaysShownAndBehind) {
  TQVPageControl& p = Load({"[pages]", "a.txt", "b.txt", "c.txt", "[pagetypes]", "welcome", "welcome",
                            "mainlayout"});
  EXPECT_EQ(panel.ZOrder().front()->Name, "C1");
  p.GoToPage(1);
  EXPECT_FALSE(Shown(0));
  EXPECT_TRUE(Shown(1));
  EXPECT_TRUE(Shown(2));
  p.GoToPage(2);  // reachable: only the always-shown controls remain
  EXPECT_FALSE(Shown(1));
  EXPECT_TRUE(Shown(2));
}

// The Cancel caption is preset so that only "finish" visibly changes it; buttons and panel are
// reset for each case because the state they keep would otherwise leak into the next case.
TEST_F(PageSet, ButtonRulesPerPageType) {
  struct Expect {
    const char* Type;
    bool BackVisible, NextVisible, NextEnabled, CancelEnabled, LanguageVisible;
    std::u16string Next, Cancel;
  };
  const Expect cases[] = {
      {"welcome", true, true, true, true, true, u"Next >", u"Cancel"},
      {"patch", true, true, true, true, true, u"Install", u"Cancel"},
      {"patching", false, true, false, false, false, u"Next >", u"Cancel"},
      {"uninstall", false, true, false, false, false, u"Next >", u"Cancel"},
      {"finish", false, false, true, true, true, u"Next >", u"Finish"},
  };
  for (const Expect& e : cases) {
    SCOPED_TRACE(e.Type);
    buttons = TWizardButtons();
    buttons.Cancel.Caption = u"Cancel";
    panel = TPagePanel();
    TQVPageControl& p = Load({"[pages]", "a.txt", "b.txt", "[pagetypes]", "welcome", e.Type});
    p.GoToPage(1);
    EXPECT_EQ(buttons.Back.Visible, e.BackVisible);
    EXPECT_EQ(buttons.Next.Visible, e.NextVisible);
    EXPECT_EQ(buttons.Next.Enabled, e.NextEnabled);
    EXPECT_EQ(buttons.Cancel.Enabled, e.CancelEnabled);
    EXPECT_EQ(buttons.Language.Visible, e.LanguageVisible);
    EXPECT_EQ(buttons.Next.Caption, e.Next);
    EXPECT_EQ(buttons.Cancel.Caption, e.Cancel);
  }
}

// Hiding the language and Next buttons and the "Finish" caption persist on the later welcome page,
// while Back becomes visible again.
TEST_F(PageSet, LaterPagesDoNotUndoARunPage) {
  TQVPageControl& p = Load({"[pages]", "a.txt", "b.txt", "c.txt", "d.txt", "[pagetypes]", "welcome", "patching",
                            "finish", "welcome"});
  p.GoToPage(1);
  p.GoToPage(2);
  p.GoToPage(3);
  EXPECT_FALSE(buttons.Language.Visible);
  EXPECT_FALSE(buttons.Next.Visible);
  EXPECT_EQ(buttons.Cancel.Caption, u"Finish");
  EXPECT_TRUE(buttons.Back.Visible);
}

// Page 0 hides Back, and the out-of-range requests 5 and -1 leave the current page unchanged.
TEST_F(PageSet, BackToTheFirstPageHidesBack) {
  TQVPageControl& p = Load({"[pages]", "a.txt", "b.txt"});
  p.GoToPage(1);
  EXPECT_TRUE(buttons.Back.Visible);
  p.GoToPage(0);
  EXPECT_FALSE(buttons.Back.Visible);
  p.GoToPage(5);
  p.GoToPage(-1);
  EXPECT_EQ(p.CurrentPage, 0);
}

// A missing layout still yields a page, with no controls and one error box.
TEST_F(PageSet, MissingLayoutGivesAnEmptyPage) {
  TQVPageControl& p = Load({"[pages]", "a.txt", "zzz.txt"});
  EXPECT_EQ(p.PageList.size(), 2u);
  EXPECT_TRUE(p.PageList[1]->Controls.empty());
  EXPECT_EQ(System.Boxes().size(), 1u);
}

}  // namespace
