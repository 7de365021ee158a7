// Layouts and page sets come from the package: any text must give controls
// or one of the documented errors, never a crash or another exception.
#include <gtest/gtest.h>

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
    AddEntry("a.txt", Lines({"[A]", "type=tlabel"}));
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
      TQVPageControl pages(Process, strings, buttons, panel);
      pages.LoadPagesText(text);
      for (int32_t i = -1; i <= static_cast<int32_t>(pages.PageList.size()); ++i) pages.GoToPage(i);
      pages.RetranslateAll();
    } catch (const EConvertError&) {
    } catch (const EComponentError&) {
    }
  }
}

}  // namespace
