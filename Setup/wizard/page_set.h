// The wizard's page sequencer: reads the page set file ("Pages.txt"), makes
// one page per layout it names, gives each page its type and switches pages,
// setting the Back, Next, Cancel and language buttons for the shown page.
//
// "Pages.txt" (read like a layout file):
//   [pages]      one layout entry name per line, in page order
//   [settings]   colour=<n> (page background), fontcolour=<n> (kept, unused)
//   [pagetypes]  one type keyword per page, in page order
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "layout_parser.h"
#include "page_controls.h"

struct TSetupProcess;

enum TPageType : uint8_t {
  ptWelcome = 0,
  ptChangelog = 1,
  ptInstallDir = 2,
  ptPatch = 3,
  ptPatching = 4,
  ptFinish = 5,
  ptMainLayout = 6,
  ptUninstall = 7,
  ptLanguageSelection = 8,
};

// The type of a [pagetypes] keyword (any case); false for other text.
bool PageTypeOf(const std::string& keyword, uint8_t& type);

struct TWizardButton {
  std::u16string Caption;
  bool Visible = true;
  bool Enabled = true;
};

// The form's button row as the page model sets it.
struct TWizardButtons {
  TWizardButton Back{u"< Back"};
  TWizardButton Next{u"Next >"};
  TWizardButton Cancel{u"Cancel"};
  TWizardButton Language{u"English"};
};

class TQVPageControl {
 public:
  TQVPageControl(TSetupProcess& process, const TLanguageStrings& strings, TWizardButtons& buttons,
                 TPagePanel& panel);

  // Builds every page from the page set entry. A missing entry shows
  // "Error File Missing: <name>" and leaves the wizard without pages.
  // Malformed numbers raise EConvertError.
  void LoadPages(const std::string& entryName);
  void LoadPagesText(const std::string& text);
  // A page from a layout entry, all of its controls hidden; the first page
  // is shown at once.
  void AddPage(const std::string& layoutEntry);
  // Shows the page and sets the buttons by its type; an index outside the
  // pages changes nothing.
  void GoToPage(int32_t index);
  void RetranslateAll();
  // On: Back visible, Next and Cancel enabled; off: the opposite.
  void SetNavigation(bool on);

  uint8_t CurrentType() const;

  int32_t CurrentPage = 0;
  std::vector<std::unique_ptr<TControlParser>> PageList;
  int32_t Colour = WidgetColour::White;
  int32_t FontColour = WidgetColour::Black;

 private:
  void ApplySection(const std::string& header, const std::vector<std::string>& lines);

  TSetupProcess& process_;
  const TLanguageStrings& strings_;
  TWizardButtons& buttons_;
  TPagePanel& panel_;
};
