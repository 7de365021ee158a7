// Arbitrary text as a layout file. It gives controls or one of the two
// documented errors (a malformed number, a bad or duplicate name), and
// whatever it gives stays on the page: every control is a child of the page
// panel, held there once and listed once by the page, so the window layer
// creates it inside the page and the panel clips it to the page whatever its
// position. Hiding, showing, re-layering and re-translating keep that so.
#include <algorithm>
#include <string>

#include "ansi_text.h"
#include "fuzz_setup_process.h"
#include "language_tables.h"
#include "layout_parser.h"

namespace {
bool IsIdentifier(const std::string& name) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (name.empty() || !letter(name[0])) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

void CheckOnPage(const TControlParser& parser, const TPagePanel& panel) {
  if (parser.Controls.size() != parser.RawCaptions.size()) __builtin_trap();
  if (panel.Count() != parser.Controls.size() || panel.ZOrder().size() != parser.Controls.size()) __builtin_trap();
  for (size_t i = 0; i < parser.Controls.size(); ++i) {
    const TPageControl* c = parser.Controls[i];
    if (std::count(panel.ZOrder().begin(), panel.ZOrder().end(), c) != 1) __builtin_trap();
    if (std::count(parser.Controls.begin(), parser.Controls.end(), c) != 1) __builtin_trap();
    if (!c->Name.empty() && !IsIdentifier(c->Name)) __builtin_trap();
    for (size_t j = 0; j < i; ++j)
      if (!c->Name.empty() && AsciiSameText(c->Name, parser.Controls[j]->Name)) __builtin_trap();
    if (c->Kind > TControlKind::Radio) __builtin_trap();
    // Only an image that holds a picture tiles it.
    if (c->Tile && (c->Kind != TControlKind::Image || c->Picture.empty())) __builtin_trap();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzSetup& setup = FuzzSetup();
  static const TLanguageStrings strings = TLanguageStrings::ForProcess(setup.Process);
  TPagePanel panel;
  TControlParser parser(setup.Process, strings, panel);
  try {
    parser.LoadLayoutText(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const EConvertError&) {
    // At start-up the error ends the program; what was made is still sound.
    CheckOnPage(parser, panel);
    return 0;
  } catch (const EComponentError&) {
    CheckOnPage(parser, panel);
    return 0;
  }
  CheckOnPage(parser, panel);
  parser.HideAll();
  for (const TPageControl* c : parser.Controls)
    if (c->Visible) __builtin_trap();
  parser.ShowAll();
  parser.SendAllToBack();
  // Behind everything, in creation order.
  if (!std::equal(parser.Controls.begin(), parser.Controls.end(), panel.ZOrder().begin())) __builtin_trap();
  // Once in each language, as the language menu does.
  for (int32_t language = static_cast<int32_t>(setup.Process.Languages.Items.size()) - 1; language >= 0; --language) {
    setup.Process.Languages.Current = language;
    parser.Retranslate();
  }
  CheckOnPage(parser, panel);
  return 0;
}
