// Arbitrary text as a page set ("Pages.txt") over the demo's layouts. It
// gives pages or one of the documented errors; every control of every page
// is a child of the page panel and belongs to exactly one page; each page's
// type is one of the nine; and whichever page is shown, exactly its controls
// and those of the main layouts are visible, with the buttons its type asks
// for. There is no writer of page sets to round-trip through.
#include <algorithm>
#include <string>

#include "fuzz_setup_process.h"
#include "language_tables.h"
#include "page_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzSetup& setup = FuzzSetup();
  static const TLanguageStrings strings = TLanguageStrings::ForProcess(setup.Process);
  TPagePanel panel;
  TWizardButtons buttons;
  TQVPageControl pages(setup.Process, strings, buttons, panel);
  bool failed = false;
  try {
    pages.LoadPagesText(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const EConvertError&) {
    failed = true;
  } catch (const EComponentError&) {
    failed = true;
  }

  size_t controls = 0;
  for (const auto& page : pages.PageList) {
    if (page->PageType > ptLanguageSelection) __builtin_trap();
    if (page->Controls.size() != page->RawCaptions.size()) __builtin_trap();
    for (const TPageControl* c : page->Controls)
      if (std::count(panel.ZOrder().begin(), panel.ZOrder().end(), c) != 1) __builtin_trap();
    controls += page->Controls.size();
  }
  // The panel holds nothing that no page lists. (After an error the program
  // ends: the page being read is not listed, its first controls remain.)
  if (!failed && panel.Count() != controls) __builtin_trap();

  const TLanguages& languages = setup.Process.Languages;
  for (int32_t index = -1; index <= static_cast<int32_t>(pages.PageList.size()); ++index) {
    const int32_t before = pages.CurrentPage;
    pages.GoToPage(index);
    if (index < 0 || index >= static_cast<int32_t>(pages.PageList.size())) {
      if (pages.CurrentPage != before) __builtin_trap();
      continue;
    }
    if (pages.CurrentPage != index) __builtin_trap();
    for (size_t i = 0; i < pages.PageList.size(); ++i) {
      const TControlParser& page = *pages.PageList[i];
      const bool shown = static_cast<int32_t>(i) == index || page.PageType == ptMainLayout;
      for (const TPageControl* c : page.Controls)
        if (c->Visible != shown) __builtin_trap();
    }
    switch (pages.CurrentType()) {
      case ptPatching:
      case ptUninstall:
        if (buttons.Back.Visible || buttons.Next.Enabled || buttons.Cancel.Enabled || buttons.Language.Visible)
          __builtin_trap();
        break;
      case ptFinish:
        if (buttons.Back.Visible || buttons.Next.Visible || !buttons.Cancel.Enabled ||
            buttons.Cancel.Caption != languages.GetString(16))
          __builtin_trap();
        break;
      default:
        if (buttons.Back.Visible != (index != 0) || !buttons.Next.Enabled || !buttons.Cancel.Enabled) __builtin_trap();
        if (buttons.Next.Caption != languages.GetString(pages.CurrentType() == ptPatch ? 15 : 13)) __builtin_trap();
        break;
    }
  }
  if (!failed) pages.RetranslateAll();
  return 0;
}
