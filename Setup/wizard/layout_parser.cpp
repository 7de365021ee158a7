/*
 * Turns layout text into page controls on the shared panel. The text is split into trimmed lines
 * and grouped into blocks that each start at a "[" line; each block with a known type becomes one
 * control, and its key=value lines are applied in order. Captions pass through translation, "<BR>"
 * replacement and placeholder substitution. Their raw form is stored at the same index as the
 * control, so Retranslate can redo them after a language switch. Rich-text and picture bytes are
 * read from the package while parsing.
 */
#include "layout_parser.h"

#include "ansi_text.h"
#include "language_tables.h"
#include "setup_process.h"
#include "text_encoding.h"
#include "text_replace.h"

namespace {
// Bytes up to and including space are stripped from both ends. Bytes of 0x80 and above stay, so
// UTF-8 sequences are not cut.
std::string TrimLow(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Past the end this gives an empty line, so a block holding only its header has no type and is
// dropped by KindOf.
const std::string& LineAt(const std::vector<std::string>& lines, size_t i) {
  static const std::string empty;
  return i < lines.size() ? lines[i] : empty;
}

// Matches the keyword without regard to ASCII case.
bool KindOf(const std::string& keyword, TControlKind& kind) {
  static const struct {
    const char* Keyword;
    TControlKind Kind;
  } kinds[] = {{"tlabel", TControlKind::Label},          {"tedit", TControlKind::Edit},
               {"tshelltreeview", TControlKind::ShellTreeView}, {"tbutton", TControlKind::Button},
               {"timage", TControlKind::Image},          {"tpanel", TControlKind::Panel},
               {"tbevel", TControlKind::Bevel},          {"tmemo", TControlKind::Memo},
               {"trichedit", TControlKind::RichEdit},    {"tprogressbar", TControlKind::ProgressBar},
               {"tradio", TControlKind::Radio}};
  for (const auto& k : kinds)
    if (AsciiSameText(keyword, k.Keyword)) {
      kind = k.Kind;
      return true;
    }
  return false;
}

// These are the kinds that accept the font face, size and bold keys; trees accept only the font
// colour (see SetFontProperty).
bool HasFont(TControlKind k) {
  return k == TControlKind::Label || k == TControlKind::Radio || k == TControlKind::Edit ||
         k == TControlKind::Panel || k == TControlKind::Memo || k == TControlKind::RichEdit;
}
bool HasCaption(TControlKind k) {
  return k == TControlKind::Label || k == TControlKind::Radio || k == TControlKind::Panel;
}
}  // namespace

std::vector<std::string> SplitLayoutLines(const std::string& text) {
  // Everything from the first zero byte on is dropped before conversion. With no zero byte, find
  // returns npos and the whole text is kept.
  const std::string whole = PublisherTextToUtf8(text.substr(0, text.find('\0')));
  std::vector<std::string> lines;
  size_t start = 0;
  // A line feed after a carriage return begins the next piece but is removed by TrimLow, since it
  // is at most a space.
  for (size_t cr; (cr = whole.find('\r', start)) != std::string::npos; start = cr + 1)
    lines.push_back(TrimLow(whole.substr(start, cr - start)));
  if (start < whole.size()) lines.push_back(TrimLow(whole.substr(start)));
  return lines;
}

int32_t LayoutInteger(const std::string& text) { return LanguageText::ParseInteger(Utf8ToUtf16(text)); }

// Only "true" in any case counts: "1" and "yes" read as false.
bool LayoutBoolean(const std::string& text) { return AsciiSameText(text, "true"); }

void TLanguageStrings::Add(const std::string& key, const std::string& value) {
  // Only a pointer to the value is stored, so the referenced string must outlive this list; later
  // changes to it appear in the next substitution.
  Entries.push_back({AsciiLowerCase(key), &value});
}

std::u16string TLanguageStrings::Substitute(const std::u16string& text) const {
  std::u16string result = text;
  // Replacements run in Entries order, each on the previous result, so a value containing a later
  // placeholder is itself replaced.
  for (const TLanguageString& e : Entries) result = ReplaceAll(result, Utf8ToUtf16(e.Key), Utf8ToUtf16(*e.Value));
  return result;
}

TLanguageStrings TLanguageStrings::ForProcess(const TSetupProcess& process) {
  TLanguageStrings strings;
  const TSetupInfo& info = process.SetupInfoFile.Info;
  // The values are members of process, held by pointer, so process must outlive the returned
  // strings.
  strings.Add("<%SETUPTITLE%>", info.SetupName);
  strings.Add("<%SETUPSHORTTITLE%>", info.SetupShortName);
  strings.Add("<%CHANGELOG%>", info.Changelog);
  strings.Add("<%SPACEREQ%>", process.SpaceRequiredText);
  strings.Add("<%SPACEAVA%>", process.SpaceAvailableText);
  return strings;
}

TControlParser::TControlParser(TSetupProcess& process, const TLanguageStrings& strings, TPagePanel& panel)
    : process_(process), strings_(strings), panel_(panel) {}

void TControlParser::LoadLayout(const std::string& entryName) {
  TBytes data;
  uint32_t size = 0;
  // A missing package and a failed read are treated alike: a message box, and the page gets no
  // controls.
  if (!process_.Package || !process_.Package->ReadFileByName(entryName, 0, data, size)) {
    process_.System.MessageBox(u"Error File Missing: |" + Utf8ToUtf16(entryName) + u"|", u"Missing File",
                               MessageButtons::Ok, MessageIcon::None);
    return;
  }
  LoadLayoutText(std::string(data.begin(), data.end()));
}

void TControlParser::LoadLayoutText(const std::string& text) {
  std::vector<std::string> block;
  for (const std::string& line : SplitLayoutLines(text)) {
    // Blank lines are skipped. A "[" line closes the current block, so lines before the first
    // header form a block of their own.
    if (line.empty()) continue;
    if (line[0] == '[') {
      if (!block.empty()) CreateControl(block);
      block.clear();
    }
    block.push_back(line);
  }
  if (!block.empty()) CreateControl(block);
}

void TControlParser::CreateControl(const std::vector<std::string>& block) {
  // The type is the block's second line, read after its first "=" or taken whole when there is
  // none. An unknown type drops the whole block, with no control and no RawCaptions entry.
  const std::string& typeLine = LineAt(block, 1);
  const size_t eq = typeLine.find('=');
  TControlKind kind;
  if (!KindOf(eq == std::string::npos ? typeLine : typeLine.substr(eq + 1), kind)) return;
  const std::string& header = block[0];
  // The first and last characters are cut off: "[Name]" gives "Name", while "[]" and a
  // one-character header give an empty name.
  const std::string name = header.size() >= 2 ? header.substr(1, header.size() - 2) : std::string();
  // Create throws EComponentError for a bad or duplicate name, which ends the parse.
  TPageControl& control = panel_.Create(kind, name);
  Controls.push_back(&control);
  // This is pushed in step with Controls so the indices match. It stays empty unless a caption or
  // edit text is set.
  RawCaptions.emplace_back();
  for (size_t i = 2; i < block.size(); ++i) SetProperty(control, RawCaptions.back(), block[i]);
}

std::u16string TControlParser::CaptionText(const std::u16string& raw) const {
  // Placeholders are substituted after translation, so placeholder values are never translated.
  std::u16string text = process_.Languages.Translate(raw);
  text = ReplaceAll(text, u"<BR>", u"\r");
  return strings_.Substitute(text);
}

void TControlParser::SetProperty(TPageControl& c, std::u16string& raw, const std::string& line) {
  const size_t eq = line.find('=');
  // Lines without "=" are ignored. The value is not trimmed, so "left= 5" passes " 5" to
  // LayoutInteger.
  if (eq == std::string::npos) return;
  const std::string key = AsciiLowerCase(line.substr(0, eq));
  const std::string value = line.substr(eq + 1);

  // A key that is unknown or does not apply to the kind falls through every branch and is ignored.
  if (key == "left") c.Left = LayoutInteger(value);
  else if (key == "top") c.Top = LayoutInteger(value);
  else if (key == "width") c.Width = LayoutInteger(value);
  else if (key == "height") c.Height = LayoutInteger(value);
  else if (key == "enabled") c.Enabled = LayoutBoolean(value);
  else if (key == "caption" && HasCaption(c.Kind)) {
    // The raw text is kept so that Retranslate can redo the caption in another language.
    raw = Utf8ToUtf16(value);
    c.Caption = CaptionText(raw);
  } else if (key == "text" && c.Kind == TControlKind::Edit) {
    // Edit text is stored raw as well, but Retranslate skips edits, so their text keeps its first
    // translation.
    raw = Utf8ToUtf16(value);
    c.Text = CaptionText(raw);
  } else if (key == "text" && (c.Kind == TControlKind::Memo || c.Kind == TControlKind::RichEdit)) {
    // Memo and rich-text text is not translated or substituted; only "<BR>" becomes a line break.
    c.Text = Utf8ToUtf16(ReplaceAll(value, "<BR>", "\r"));
  } else if (SetFontProperty(c, key, value)) {
  } else if (key == "autosize" && (c.Kind == TControlKind::Label || c.Kind == TControlKind::Edit)) {
    c.AutoSize = LayoutBoolean(value);
  } else if (key == "wordwrap" && c.Kind == TControlKind::Label) {
    c.WordWrap = LayoutBoolean(value);
  } else if (key == "transparent" && (c.Kind == TControlKind::Label || c.Kind == TControlKind::Image)) {
    c.Transparent = LayoutBoolean(value);
  } else if (key == "checked" && c.Kind == TControlKind::Radio) {
    // This goes through the panel, so "true" clears every other radio button on the panel, while
    // "false" clears only this one.
    panel_.CheckRadio(c, LayoutBoolean(value));
  } else if (key == "colour" && (c.Kind == TControlKind::Edit || c.Kind == TControlKind::RichEdit ||
                                 c.Kind == TControlKind::ShellTreeView)) {
    c.Colour = LayoutInteger(value);
  } else if (key == "border" && (c.Kind == TControlKind::Edit || c.Kind == TControlKind::Memo ||
                                 c.Kind == TControlKind::RichEdit || c.Kind == TControlKind::ShellTreeView)) {
    c.Border = LayoutBoolean(value);
  } else if (key == "file" && c.Kind == TControlKind::RichEdit) {
    LoadRichText(c, value);
  } else if (key == "file" && c.Kind == TControlKind::Image) {
    LoadPicture(c, value);
  } else if (c.Kind == TControlKind::ShellTreeView && key == "fontselcolour") {
    c.TreeColours.CustomSelFontCol = LayoutInteger(value);
    c.TreeColours.HasSelFontCol = true;
  } else if (c.Kind == TControlKind::ShellTreeView && key == "selcolour") {
    c.TreeColours.CustomSelCol = LayoutInteger(value);
    c.TreeColours.HasSelCol = true;
  } else if (c.Kind == TControlKind::ProgressBar && key == "forecolour") {
    // Both gradient ends get the same colour, giving a solid bar.
    c.Gauge.Color1 = c.Gauge.Color2 = LayoutInteger(value);
  } else if (c.Kind == TControlKind::ProgressBar && key == "backcolour") {
    c.Gauge.Backcolor = LayoutInteger(value);
  } else if (c.Kind == TControlKind::Image && key == "stretch") {
    c.Stretch = LayoutBoolean(value);
  } else if (c.Kind == TControlKind::Image && key == "tile") {
    // Tile takes effect only when the picture is already loaded, so the "file" line must come
    // before the "tile" line.
    if (LayoutBoolean(value) && !c.Picture.empty()) c.Tile = true;
  } else if (c.Kind == TControlKind::Image && key == "center") {
    c.Center = LayoutBoolean(value);
  }
}

bool TControlParser::SetFontProperty(TPageControl& c, const std::string& key, const std::string& value) {
  const bool tree = c.Kind == TControlKind::ShellTreeView;
  // Trees accept only the font colour, and it is also recorded as the tree's custom font colour.
  if (key == "fontcolour" && (HasFont(c.Kind) || tree)) {
    c.Font.Colour = LayoutInteger(value);
    c.ParentFont = false;
    if (tree) {
      c.TreeColours.CustomFontCol = c.Font.Colour;
      c.TreeColours.HasFontCol = true;
    }
    return true;
  }
  // Returning false lets SetProperty try its remaining branches with this key.
  if (!HasFont(c.Kind)) return false;
  if (key == "fontface") c.Font.Face = value;
  else if (key == "fontsize") c.Font.Size = LayoutInteger(value);
  else if (key == "fontbold") c.Font.Bold = LayoutBoolean(value);
  else return false;
  c.ParentFont = false;
  return true;
}

void TControlParser::LoadRichText(TPageControl& c, const std::string& value) {
  // Placeholders in the entry name are substituted before the package lookup.
  const std::string entry = Utf16ToUtf8(strings_.Substitute(Utf8ToUtf16(value)));
  TBytes data;
  uint32_t size = 0;
  if (!process_.Package || !process_.Package->ReadFileByName(entry, 0, data, size)) {
    process_.System.MessageBox(u"Error: File \"" + Utf8ToUtf16(entry) + u"\" Missing", u"Rich Edit Error",
                               MessageButtons::Ok, MessageIcon::None);
    return;
  }
  // The entry name and the bytes are stored only after a successful read.
  c.RichTextEntry = entry;
  c.RichText.assign(data.begin(), data.end());
}

void TControlParser::LoadPicture(TPageControl& c, const std::string& value) {
  TBytes data;
  uint32_t size = 0;
  // A missing picture is skipped silently, unlike a missing rich-text file.
  if (!process_.Package || !process_.Package->ReadFileByName(value, 0, data, size)) return;
  c.PictureEntry = value;
  c.Picture.assign(data.begin(), data.end());
}

void TControlParser::HideAll() {
  for (TPageControl* c : Controls) c->Visible = false;
}

void TControlParser::ShowAll() {
  for (TPageControl* c : Controls) c->Visible = true;
}

void TControlParser::SendAllToBack() {
  // Walking backwards keeps creation order: for controls A, B, C, sending C, then B, then A leaves
  // A, B, C lowest.
  for (auto it = Controls.rbegin(); it != Controls.rend(); ++it) panel_.SendToBack(**it);
}

void TControlParser::Retranslate() {
  for (size_t i = 0; i < Controls.size(); ++i) {
    TPageControl& c = *Controls[i];
    if (!HasCaption(c.Kind)) continue;
    // The caption is rebuilt from the layout's raw text, which replaces any caption set since
    // then.
    c.Caption = CaptionText(RawCaptions[i]);
  }
}
