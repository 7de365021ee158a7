// Layouts and page sets come from the package: any text must give controls
// or one of the documented errors, never a crash or another exception.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "language_tables.h"
#include "page_set.h"
#include "wizard_fixture.h"

namespace {

std::string RandomLayout(std::mt19937& random) {
  static const std::vector<std::string> pieces = {
      "[",         "]",          "=",          "\r\n",        "\r",           "\n",          std::string(1, '\0'),
      "type=",     "tlabel",     "tedit",      "timage",      "tprogressbar", "tradio",      "trichedit",
      "tshelltreeview", "tpanel", "caption=",  "text=",       "file=",        "tile=true",   "checked=true",
      "left=",     "colour=",    "$",          "-",           "7",            "2147483648",  "<LANG",
      ">",         "<BR>",       "<%SETUPTITLE%>", "Name",    "x",            " ",           "[pages]",
      "[settings]", "[pagetypes]", "a.txt",    "patching",    "mainlayout",   "fontsize=",   "forecolour="};
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 60);
  std::string text;
  for (int i = length(random); i > 0; --i) text += pieces[pick(random)];
  return text;
}

class LayoutRobustness : public ::testing::Test, public WizardFixture {
 protected:
  LayoutRobustness() {
    AddEntry("LANGUAGE-English", EnglishFile());
    // Unnamed, so that a page set may load it on several pages.
    AddEntry("a.txt", Lines({"[]", "type=tlabel", "[]", "type=tpanel"}));
    AddEntry("x", "picture");
    LoadLanguages();
  }
  TLanguageStrings strings = TLanguageStrings::ForProcess(Process);
};

TEST_F(LayoutRobustness, RandomLayoutsGiveControlsOrDocumentedErrors) {
  std::mt19937 random(20261215);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomLayout(random);
    TPagePanel panel;
    TWizardButtons buttons;
    try {
      TControlParser parser(Process, strings, panel);
      parser.LoadLayoutText(text);
      parser.Retranslate();
      ASSERT_EQ(parser.Controls.size(), parser.RawCaptions.size());
      // Every control the layout made is on the page, and nothing else is.
      ASSERT_EQ(panel.Count(), parser.Controls.size());
      for (size_t i = 0; i < parser.Controls.size(); ++i) {
        ASSERT_EQ(panel.ZOrder()[i], parser.Controls[i]);
        const TControlKind kind = parser.Controls[i]->Kind;
        const bool keepsCaption = kind == TControlKind::Label || kind == TControlKind::Radio ||
                                  kind == TControlKind::Panel || kind == TControlKind::Edit;
        if (!keepsCaption) {
          ASSERT_TRUE(parser.RawCaptions[i].empty());
        }
      }
      TQVPageControl pages(Process, strings, buttons, panel);
      pages.LoadPagesText(text);
      for (int32_t i = -1; i <= static_cast<int32_t>(pages.PageList.size()); ++i) {
        pages.GoToPage(i);
        // Only the current page (and pages shown on every page) is visible.
        for (size_t p = 0; p < pages.PageList.size(); ++p) {
          const bool shown = static_cast<int32_t>(p) == pages.CurrentPage ||
                             pages.PageList[p]->PageType == ptMainLayout;
          for (const TPageControl* control : pages.PageList[p]->Controls) ASSERT_EQ(control->Visible, shown);
        }
      }
      pages.RetranslateAll();
    } catch (const EConvertError&) {
    } catch (const EComponentError&) {
    }
  }
}

// Damaged page sets: each gives the pages it still describes, and whichever
// page is asked for, only that page's controls (and those of a page shown on
// every page) are visible; a page out of range changes nothing.
TEST_F(LayoutRobustness, DamagedPageSetsShowOnlyTheCurrentPage) {
  const struct {
    const char* label;
    std::string text;
    size_t pages;
    int32_t mainLayout;  // -1: none
  } cases[] = {
      {"missing layout in the middle", Lines({"[pages]", "a.txt", "missing.txt", "a.txt"}), 3, -1},
      {"types before pages", Lines({"[pagetypes]", "mainlayout", "[pages]", "a.txt", "a.txt"}), 2, -1},
      {"unknown type, main layout", Lines({"[pages]", "a.txt", "a.txt", "a.txt", "[pagetypes]", "bogus", "mainlayout"}),
       3, 1},
      {"more types than pages", Lines({"[pages]", "a.txt", "a.txt", "[pagetypes]", "welcome", "patch", "mainlayout"}),
       2, -1},
      {"headers end in any character, no line end at the end",
       "[pages?\r\na.txt\r\na.txt\r\n[pagetypes?\r\nmainlayout", 2, 0},
      {"a header without its last character", Lines({"[pages", "a.txt"}), 0, -1},
      {"line feeds only", "[pages]\na.txt\na.txt\n", 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TPagePanel panel;
    TWizardButtons buttons;
    TQVPageControl pages(Process, strings, buttons, panel);
    pages.LoadPagesText(c.text);
    ASSERT_EQ(pages.PageList.size(), c.pages);
    size_t controls = 0;
    for (const auto& page : pages.PageList) controls += page->Controls.size();
    EXPECT_EQ(panel.Count(), controls);
    for (int32_t want = -1; want <= static_cast<int32_t>(c.pages); ++want) {
      const int32_t before = pages.CurrentPage;
      pages.GoToPage(want);
      const int32_t now = want >= 0 && want < static_cast<int32_t>(c.pages) ? want : before;
      EXPECT_EQ(pages.CurrentPage, now);
      for (size_t p = 0; p < c.pages; ++p) {
        const bool shown = static_cast<int32_t>(p) == now || static_cast<int32_t>(p) == c.mainLayout;
        for (const TPageControl* control : pages.PageList[p]->Controls)
          EXPECT_EQ(control->Visible, shown) << "page " << p << " after going to " << want;
      }
    }
  }
}

TControlKind KindOf(const std::string& type) {
  if (type == "timage") return TControlKind::Image;
  if (type == "tlabel") return TControlKind::Label;
  if (type == "tedit") return TControlKind::Edit;
  if (type == "tprogressbar") return TControlKind::ProgressBar;
  return TControlKind::Memo;
}

// A layout cut short anywhere (a damaged or truncated entry) gives exactly
// the controls whose type line it still holds, with the positions it still
// holds (a number cut short is the number of its remaining digits), all on
// the page; or, when the cut leaves a number without digits, the conversion
// error.
TEST_F(LayoutRobustness, TruncatedLayoutKeepsWhatItStillHolds) {
  struct TControl {
    const char* name;
    const char* type;
    std::vector<std::pair<std::string, std::string>> properties;
  };
  const std::vector<TControl> controls = {
      {"Banner", "timage", {{"left", "0"}, {"top", "0"}, {"width", "495"}, {"height", "60"}}},
      {"Title", "tlabel", {{"caption", "<LANG40>"}, {"left", "12"}, {"top", "70"}, {"width", "470"}, {"height", "24"}}},
      {"InstallDir_Edit", "tedit", {{"left", "12"}, {"top", "120"}, {"width", "380"}, {"height", "21"}, {"text", "x"}}},
      {"Bar", "tprogressbar", {{"forecolour", "$00FF00"}, {"left", "12"}, {"top", "160"}, {"width", "470"}, {"height", "18"}}},
      {"Notes", "tmemo", {{"left", "12"}, {"top", "190"}, {"width", "470"}, {"height", "100"}}},
  };
  const int32_t pageWidth = 495, pageHeight = 312;
  const std::vector<std::string> positions = {"left", "top", "width", "height"};
  // The text, and where each line's value starts and ends.
  struct TLine {
    size_t control;
    std::string key;
    size_t valueStart, end;
  };
  std::string text;
  std::vector<TLine> lines;
  for (size_t c = 0; c < controls.size(); ++c) {
    text += std::string("[") + controls[c].name + "]\r\n";
    text += "type=";
    lines.push_back({c, "type", text.size(), text.size() + std::strlen(controls[c].type)});
    text += std::string(controls[c].type) + "\r\n";
    for (const auto& [key, value] : controls[c].properties) {
      text += key + "=";
      lines.push_back({c, key, text.size(), text.size() + value.size()});
      text += value + "\r\n";
    }
  }
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    // Expected: which controls, and each one's positions.
    std::vector<size_t> made;
    // A control keeps its kind's own size until the layout gives one.
    std::vector<std::vector<int32_t>> expected;
    for (const TControl& control : controls) {
      TPagePanel scratch;
      const TPageControl& fresh = scratch.Create(KindOf(control.type), "");
      expected.push_back({fresh.Left, fresh.Top, fresh.Width, fresh.Height});
    }
    bool conversionError = false;
    for (const TLine& line : lines) {
      if (cut < line.valueStart) break;
      const std::string value = text.substr(line.valueStart, std::min(cut, line.end) - line.valueStart);
      if (line.key == "type") {
        if (cut >= line.end) made.push_back(line.control);
        continue;
      }
      if (line.key == "forecolour" && (value.empty() || value == "$")) conversionError = true;
      // A language marker without its ">" is the conversion error too.
      if (line.key == "caption" && value.size() >= 5 && cut < line.end) conversionError = true;
      for (size_t k = 0; k < positions.size(); ++k) {
        if (line.key != positions[k]) continue;
        if (value.empty()) conversionError = true;
        else expected[line.control][k] = std::stoi(value);
      }
    }
    TPagePanel panel;
    TControlParser parser(Process, strings, panel);
    if (conversionError) {
      EXPECT_THROW(parser.LoadLayoutText(text.substr(0, cut)), EConvertError);
      continue;
    }
    parser.LoadLayoutText(text.substr(0, cut));
    ASSERT_EQ(parser.Controls.size(), made.size());
    EXPECT_EQ(panel.Count(), made.size());
    for (size_t i = 0; i < made.size(); ++i) {
      const TPageControl& control = *parser.Controls[i];
      EXPECT_EQ(control.Name, controls[made[i]].name);
      const std::vector<int32_t> got = {control.Left, control.Top, control.Width, control.Height};
      EXPECT_EQ(got, expected[made[i]]) << control.Name;
      EXPECT_TRUE(control.Left >= 0 && control.Top >= 0 && control.Left + control.Width <= pageWidth &&
                  control.Top + control.Height <= pageHeight)
          << control.Name << " lies outside the page";
    }
  }
}

}  // namespace
