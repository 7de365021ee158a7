// Page layouts: turns one layout file of the package into page controls
// (as data, see page_controls.h), remembers their untranslated captions and
// re-translates them after a language switch.
//
// Layout file (8-bit text, cut into trimmed lines at carriage returns):
//   [Name]             starts a control; the name may be empty
//   type=tlabel        second line: the kind (text after the first "=")
//   key=value          properties, applied in order; no blanks around "="
// Numbers are decimal or "$" hexadecimal; colours low byte red; booleans are
// true only for "true" (any case).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "page_controls.h"

struct TSetupProcess;

// Cuts a layout file's text into lines of UTF-8 at carriage returns (a zero
// byte ends the text; the file is UTF-8 or Windows-1252, see
// PublisherTextToUtf8);
// each line trimmed of blanks and control characters on both ends. Line
// feeds alone do not end a line.
std::vector<std::string> SplitLayoutLines(const std::string& text);
// The platform's integer conversion (decimal or "$" hexadecimal). Raises
// EConvertError "'<text>' is not a valid integer value".
int32_t LayoutInteger(const std::string& text);
bool LayoutBoolean(const std::string& text);

// The placeholders "<%SETUPTITLE%>" and its siblings. Each refers to a live
// variable, so a later change (the free space of a newly chosen drive) shows
// the next time a text is substituted.
class TLanguageStrings {
 public:
  struct TLanguageString {
    std::string Key;  // lower-cased
    const std::string* Value;
  };
  std::vector<TLanguageString> Entries;

  void Add(const std::string& key, const std::string& value);
  std::u16string Substitute(const std::u16string& text) const;
  // The five placeholders of the setup, in their fixed order.
  static TLanguageStrings ForProcess(const TSetupProcess& process);
};

class TControlParser {
 public:
  TControlParser(TSetupProcess& process, const TLanguageStrings& strings, TPagePanel& panel);

  // Creates the controls of a package entry (group 0). A missing entry shows
  // "Error File Missing: |<name>|" and leaves the page without controls.
  // Malformed numbers (EConvertError) and bad names (EComponentError) throw.
  void LoadLayout(const std::string& entryName);
  // The same from text already in memory.
  void LoadLayoutText(const std::string& text);

  void HideAll();
  void ShowAll();
  // The page's controls go behind every other control, in creation order.
  void SendAllToBack();
  // Captions of labels, radio buttons and panels again in the current
  // language; edit boxes and the other kinds keep their text.
  void Retranslate();

  // The caption pipeline: language markers, "<BR>" as a line break, then the
  // placeholders.
  std::u16string CaptionText(const std::u16string& raw) const;

  std::vector<TPageControl*> Controls;
  std::vector<std::u16string> RawCaptions;  // same index as Controls
  uint8_t PageType = 0;

 private:
  void CreateControl(const std::vector<std::string>& block);
  void SetProperty(TPageControl& control, std::u16string& raw, const std::string& line);
  bool SetFontProperty(TPageControl& control, const std::string& key, const std::string& value);
  void LoadRichText(TPageControl& control, const std::string& value);
  void LoadPicture(TPageControl& control, const std::string& value);

  TSetupProcess& process_;
  const TLanguageStrings& strings_;
  TPagePanel& panel_;
};
