// Layout files become page controls: kinds, properties, the caption
// pipeline, and the errors that must stop start-up.
#include <gtest/gtest.h>

#include "language_tables.h"
#include "layout_parser.h"
#include "wizard_fixture.h"

namespace {

// Process, System, AddEntry, LoadLanguages and Lines come from WizardFixture. The constructor puts
// an English table, a German table, a bitmap and a rich-text entry into the package, names the
// rich-text entry as the changelog, then loads the languages.
class LayoutParser : public ::testing::Test, public WizardFixture {
 protected:
  LayoutParser() {
    AddEntry("LANGUAGE-English", EnglishFile());
    AddEntry("LANGUAGE-Deutsch", GermanFile());
    AddEntry("logo.bmp", "BMPDATA");
    AddEntry("changes.rtf", "{\\rtf1 news}");
    Process.SetupInfoFile.Info.Changelog = "changes.rtf";
    // LoadLanguages runs after the entries exist so it can read them. The member initialisers
    // below, strings among them, have already run by then, because members are built before the
    // constructor body.
    LoadLanguages();
  }
  // Each call builds a new parser over the fixture's one panel and then destroys the previous
  // parser. A reference returned by an earlier call must therefore not be used after the next
  // call.
  TControlParser& Parse(const std::vector<std::string>& lines) {
    parser = std::make_unique<TControlParser>(Process, strings, panel);
    parser->LoadLayoutText(Lines(lines));
    return *parser;
  }
  // Expects exactly one control. at(0) throws on an empty list, so a parse that made nothing fails
  // the test instead of reading past the end.
  TPageControl& Only(const std::vector<std::string>& lines) {
    TControlParser& p = Parse(lines);
    EXPECT_EQ(p.Controls.size(), 1u);
    return *p.Controls.at(0);
  }

  TLanguageStrings strings = TLanguageStrings::ForProcess(Process);
  TPagePanel panel;
  std::unique_ptr<TControlParser> parser;
};

TEST_F(LayoutParser, SplitsAtCarriageReturnsAndTrims) {
  // Lines are split at CR and then trimmed. In "\r\n" the LF is trimmed away as whitespace, "\r\r"
  // leaves an empty line between, and the tab is trimmed too.
  EXPECT_EQ(SplitLayoutLines("  a \r\n\tb\r\rc"), (std::vector<std::string>{"a", "b", "", "c"}));
  // Without any CR the whole text is one line, with its LFs kept inside.
  EXPECT_EQ(SplitLayoutLines("a\nb\nc"), (std::vector<std::string>{"a\nb\nc"}));
  // The string is built with an explicit length of 7, so it holds a NUL. The NUL ends the text:
  // "c" and "d" after it are dropped.
  EXPECT_EQ(SplitLayoutLines(std::string("a\rb\0c\rd", 7)), (std::vector<std::string>{"a", "b"}));
  // A trailing CR adds no empty last line.
  EXPECT_EQ(SplitLayoutLines("a\r"), (std::vector<std::string>{"a"}));
}

// Type keywords match without regard to case. Each control gets its own name, C0, C1 and so on,
// because a repeated name throws.
TEST_F(LayoutParser, EveryTypeKeywordMakesItsKind) {
  const struct {
    const char* Type;
    TControlKind Kind;
  } cases[] = {{"tlabel", TControlKind::Label},       {"TEdit", TControlKind::Edit},
               {"tshelltreeview", TControlKind::ShellTreeView}, {"tbutton", TControlKind::Button},
               {"timage", TControlKind::Image},       {"TPANEL", TControlKind::Panel},
               {"tbevel", TControlKind::Bevel},       {"tmemo", TControlKind::Memo},
               {"trichedit", TControlKind::RichEdit}, {"tprogressbar", TControlKind::ProgressBar},
               {"tradio", TControlKind::Radio}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    TPageControl& control = Only({"[C" + std::to_string(n++) + "]", std::string("type=") + c.Type});
    EXPECT_EQ(control.Kind, c.Kind);
  }
}

// Only a section's second line is read as its type: the text after "=" whatever the key, or the
// whole line when there is no "=". No control is made for a type given on a later line, an unknown
// type such as tcombobox, or a section with no second line.
TEST_F(LayoutParser, TypeLineIsAlwaysTheSecondLine) {
  EXPECT_EQ(Only({"[A]", "x=TLABEL"}).Kind, TControlKind::Label);
  EXPECT_EQ(Only({"[B]", "tlabel"}).Kind, TControlKind::Label);  // no "=": the whole line
  EXPECT_TRUE(Parse({"[C]", "left=1", "type=tlabel"}).Controls.empty());
  EXPECT_TRUE(Parse({"[D]", "type=tcombobox", "left=1"}).Controls.empty());
  EXPECT_TRUE(Parse({"[E]"}).Controls.empty());
}

// The name is the header minus its first and last characters, with no check for brackets, so
// "[Label1" gives "Label". Empty names may repeat.
TEST_F(LayoutParser, HeaderLosesFirstAndLastCharacter) {
  EXPECT_EQ(Only({"[Title]", "type=tlabel"}).Name, "Title");
  EXPECT_EQ(Only({"[Label1", "type=tlabel"}).Name, "Label");
  TControlParser& p = Parse({"[]", "type=tlabel", "[]", "type=tlabel"});  // unnamed twice is fine
  EXPECT_EQ(p.Controls.size(), 2u);
}

// A name that differs only in case from an existing one throws, even though Logo was made by a
// parser that has since been replaced. A name starting with a digit throws, and so does one
// containing a space.
TEST_F(LayoutParser, BadOrDuplicateNamesFail) {
  Parse({"[Logo]", "type=timage"});
  EXPECT_THROW(Parse({"[logo]", "type=tlabel"}), EComponentError);
  EXPECT_THROW(Parse({"[9lives]", "type=tlabel"}), EComponentError);
  EXPECT_THROW(Parse({"[two words]", "type=tlabel"}), EComponentError);
}

// "$" marks hexadecimal, so $20 is 32. Negative sizes are kept as given. enabled=TRUE sets
// Enabled, while "yes" leaves it false.
TEST_F(LayoutParser, PositionSizeAndEnabledOnEveryKind) {
  TPageControl& c = Only({"[B]", "type=tbutton", "left=10", "top=$20", "width=-5", "height=7", "enabled=TRUE"});
  EXPECT_EQ(c.Left, 10);
  EXPECT_EQ(c.Top, 32);
  EXPECT_EQ(c.Width, -5);
  EXPECT_EQ(c.Height, 7);
  EXPECT_TRUE(c.Enabled);
  EXPECT_FALSE(Only({"[E]", "type=tbevel", "enabled=yes"}).Enabled);
  // A button's caption cannot be set from a layout.
  EXPECT_EQ(Only({"[F]", "type=tbutton", "caption=Go"}).Caption, u"");
}

TEST_F(LayoutParser, KeysAreNotTrimmedAndLaterLinesWin) {
  // "left = 10" has the key "left " with a trailing space, which is not left and is ignored. The
  // last matching line, left=4, gives the value, and a line without "=" is skipped without error.
  TPageControl& c = Only({"[A]", "type=tlabel", "left = 10", "LEFT=3", "left=4", "noequals"});
  EXPECT_EQ(c.Left, 4);
}

// Non-digits, an empty value, a bare "$", bad hexadecimal digits and a unit suffix all throw
// EConvertError. Its text contains "is not a valid integer value", whichever property held the
// number.
TEST_F(LayoutParser, MalformedNumbersFailWithTheConversionError) {
  const std::vector<std::vector<std::string>> cases = {
      {"[A]", "type=tlabel", "left=ten"},     {"[B]", "type=tlabel", "top="},
      {"[C]", "type=tprogressbar", "forecolour=$GG"}, {"[D]", "type=tlabel", "fontsize=8pt"},
      {"[E]", "type=tedit", "colour=$"}};
  for (const auto& lines : cases) {
    SCOPED_TRACE(lines[0]);
    try {
      Parse(lines);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_NE(std::string(e.what()).find("is not a valid integer value"), std::string::npos);
    }
  }
}

// <LANG40> becomes string 40 of the current language, <BR> becomes a carriage return, and
// <%SETUPTITLE%> becomes the setup title. The raw caption is kept in RawCaptions so that
// Retranslate can rebuild it after the current language changes to index 1, the German table.
TEST_F(LayoutParser, CaptionPipelineTranslatesBreaksAndSubstitutes) {
  TPageControl& c = Only({"[Title]", "type=tlabel", "caption=<LANG40><BR><%SETUPTITLE%>"});
  EXPECT_EQ(c.Caption, u"Hello\rTarn Demo 1.0");
  EXPECT_EQ(parser->RawCaptions[0], u"<LANG40><BR><%SETUPTITLE%>");
  Process.Languages.Current = 1;
  parser->Retranslate();
  EXPECT_EQ(c.Caption, u"Hallo\rTarn Demo 1.0");
}

// Edit text is translated once when parsed and keeps that text afterwards, while radio and panel
// captions follow the new language.
TEST_F(LayoutParser, RetranslateLeavesEditsAlone) {
  TControlParser& p = Parse({"[E]", "type=tedit", "text=<LANG40>", "[R]", "type=tradio", "caption=<LANG40>",
                             "[P]", "type=tpanel", "caption=<LANG40>"});
  EXPECT_EQ(p.Controls[0]->Text, u"Hello");
  Process.Languages.Current = 1;
  p.Retranslate();
  EXPECT_EQ(p.Controls[0]->Text, u"Hello");
  EXPECT_EQ(p.Controls[1]->Caption, u"Hallo");
  EXPECT_EQ(p.Controls[2]->Caption, u"Hallo");
}

// Memo text only turns <br> (lower case works) into CR and leaves LANG tags as they are. Edit text
// goes through the whole pipeline. The memo stores no raw caption.
TEST_F(LayoutParser, MemoTextBreaksOnlyEditTextGoesThroughThePipeline) {
  TControlParser& p = Parse({"[M]", "type=tmemo", "text=a<br>b <LANG40>", "[E]", "type=tedit",
                             "text=a<br>b <LANG40>"});
  EXPECT_EQ(p.Controls[0]->Text, u"a\rb <LANG40>");
  EXPECT_EQ(p.Controls[1]->Text, u"a\rb Hello");
  EXPECT_EQ(p.RawCaptions[0], u"");
}

// Captions of every kind hold any character, from the language table and
// from the layout file, which may be Windows-1252 or UTF-8.
TEST_F(LayoutParser, CaptionsHoldAnyCharacter) {
  TLanguage& table = *Process.Languages.Items[0];
  // Adds string 41 to the first loaded table, so a caption can ask for it.
  table.Strings.insert(table.Strings.begin(), TLID{41, u"Ω ä"});
  TControlParser& p = Parse({"[P]", "type=tpanel", "caption=<LANG41>", "[L]", "type=tlabel", "caption=<LANG41>",
                             "[U]", "type=tlabel", "caption=\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B"});
  EXPECT_EQ(p.Controls[0]->Caption, u"Ω ä");
  EXPECT_EQ(p.Controls[1]->Caption, u"Ω ä");
  EXPECT_EQ(p.Controls[2]->Caption, u"Игры");
  // A lone 0xE9 byte is not valid UTF-8, so the line is read as Windows-1252 and gives é.
  TControlParser& old = Parse({"[K]", "type=tlabel", "caption=Caf\xE9"});
  EXPECT_EQ(old.Controls[0]->Caption, u"Café");
}

// A property applies only to the kinds that take it and is ignored silently elsewhere. A label
// ignores colour, an edit ignores wordwrap, and an image ignores fontface, so it keeps the default
// face and the parent font.
TEST_F(LayoutParser, PropertiesOnlyForTheirKinds) {
  TControlParser& p = Parse({"[L]", "type=tlabel", "wordwrap=true", "autosize=false", "transparent=true",
                             "colour=$FF", "border=true", "fontface=Tahoma", "fontsize=12", "fontbold=true",
                             "fontcolour=$0000FF", "[E]", "type=tedit", "wordwrap=true", "colour=$FF",
                             "border=false", "[I]", "type=timage", "fontface=Arial", "transparent=true",
                             "stretch=true", "center=True"});
  const TPageControl& label = *p.Controls[0];
  EXPECT_TRUE(label.WordWrap);
  EXPECT_FALSE(label.AutoSize);
  EXPECT_TRUE(label.Transparent);
  EXPECT_EQ(label.Colour, WidgetColour::SystemButtonFace);  // labels take no colour
  EXPECT_EQ(label.Font.Face, "Tahoma");
  EXPECT_EQ(label.Font.Size, 12);
  EXPECT_TRUE(label.Font.Bold);
  EXPECT_EQ(label.Font.Colour, 0x0000FF);
  EXPECT_FALSE(label.ParentFont);
  const TPageControl& edit = *p.Controls[1];
  EXPECT_FALSE(edit.WordWrap);
  EXPECT_EQ(edit.Colour, 0xFF);
  EXPECT_FALSE(edit.Border);
  const TPageControl& image = *p.Controls[2];
  EXPECT_EQ(image.Font.Face, "MS Shell Dlg 2");
  EXPECT_TRUE(image.ParentFont);
  EXPECT_TRUE(image.Transparent);
  EXPECT_TRUE(image.Stretch);
  EXPECT_TRUE(image.Center);
}

// The later line wins, and "no" counts as false, so bold is cleared.
TEST_F(LayoutParser, FontBoldFalseClearsBold) {
  EXPECT_FALSE(Only({"[L]", "type=tlabel", "fontbold=true", "fontbold=no"}).Font.Bold);
}

// Each tree colour has a Has flag that is set only when its key appears. No selected-font colour
// was given, so HasSelFontCol stays false.
TEST_F(LayoutParser, FolderTreeColoursCountOnceSet) {
  TPageControl& tree = Only({"[T]", "type=tshelltreeview", "selcolour=$1E78C8", "fontcolour=$00FF00",
                             "fontbold=true"});
  EXPECT_TRUE(tree.TreeColours.HasSelCol);
  EXPECT_EQ(tree.TreeColours.CustomSelCol, 0x1E78C8);
  EXPECT_TRUE(tree.TreeColours.HasFontCol);
  EXPECT_EQ(tree.TreeColours.CustomFontCol, 0x00FF00);
  EXPECT_FALSE(tree.TreeColours.HasSelFontCol);
  EXPECT_FALSE(tree.Font.Bold);  // trees take no bold
}

TEST_F(LayoutParser, GaugeColours) {
  TPageControl& bar = Only({"[G]", "type=tprogressbar", "forecolour=$00FF00", "backcolour=$000000"});
  EXPECT_EQ(bar.Gauge.Color1, 0x00FF00);
  // forecolour sets both gradient colours, so the bar fills with one flat colour. Backcolour
  // $000000 gives 0.
  EXPECT_EQ(bar.Gauge.Color2, 0x00FF00);
  EXPECT_EQ(bar.Gauge.Backcolor, 0);
}

// tile counts only once a picture is loaded. Given before file= it is ignored. With a missing
// entry the picture stays empty, tile stays false and no box appears.
TEST_F(LayoutParser, ImagesFromThePackageAndTileOnlyAfterFile) {
  TControlParser& p = Parse({"[A]", "type=timage", "tile=true", "file=logo.bmp", "[B]", "type=timage",
                             "file=logo.bmp", "tile=true", "[C]", "type=timage", "file=missing.bmp", "tile=true"});
  EXPECT_FALSE(p.Controls[0]->Tile);
  EXPECT_EQ(p.Controls[0]->Picture, "BMPDATA");
  EXPECT_EQ(p.Controls[0]->PictureEntry, "logo.bmp");
  EXPECT_TRUE(p.Controls[1]->Tile);
  EXPECT_TRUE(p.Controls[2]->Picture.empty());
  EXPECT_FALSE(p.Controls[2]->Tile);
  EXPECT_TRUE(System.Boxes().empty());  // a missing picture is silent
}

// The file= value goes through placeholder substitution, so <%CHANGELOG%> names the entry set in
// the constructor. Unlike a missing image, a missing rich-text entry shows an error box quoting
// its name.
TEST_F(LayoutParser, RichTextEntryNamedThroughPlaceholders) {
  TControlParser& p = Parse({"[R]", "type=trichedit", "file=<%CHANGELOG%>", "[S]", "type=trichedit",
                             "file=gone.rtf"});
  EXPECT_EQ(p.Controls[0]->RichText, "{\\rtf1 news}");
  EXPECT_EQ(p.Controls[0]->RichTextEntry, "changes.rtf");
  auto boxes = System.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, u"Error: File \"gone.rtf\" Missing");
  EXPECT_EQ(boxes[0].Caption, u"Rich Edit Error");
}

// An absent layout entry shows one box with the name between bars and leaves the page with no
// controls.
TEST_F(LayoutParser, MissingLayoutEntryLeavesAnEmptyPage) {
  parser = std::make_unique<TControlParser>(Process, strings, panel);
  parser->LoadLayout("nothere.txt");
  EXPECT_TRUE(parser->Controls.empty());
  auto boxes = System.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, u"Error File Missing: |nothere.txt|");
  EXPECT_EQ(boxes[0].Caption, u"Missing File");
}

// Without a CR the text is a single line, so no section has a second line and nothing is made.
TEST_F(LayoutParser, LineFeedOnlyFilesCreateNothing) {
  parser = std::make_unique<TControlParser>(Process, strings, panel);
  parser->LoadLayoutText("[A]\ntype=tlabel\ncaption=x\n");
  EXPECT_TRUE(parser->Controls.empty());
}

// Only the last checked radio on the panel stays checked; the earlier one is cleared.
TEST_F(LayoutParser, OneRadioButtonSelectedPerPanel) {
  TControlParser& p = Parse({"[R1]", "type=tradio", "checked=true", "[R2]", "type=tradio", "checked=true"});
  EXPECT_FALSE(p.Controls[0]->Checked);
  EXPECT_TRUE(p.Controls[1]->Checked);
}

// SendAllToBack moves the second parser's controls below those already on the panel while keeping
// C before D. The first parser stays owned by the fixture, so A and B remain on the panel.
TEST_F(LayoutParser, SendAllToBackKeepsCreationOrderBelowOthers) {
  TControlParser& first = Parse({"[A]", "type=tlabel", "[B]", "type=tlabel"});
  TControlParser second(Process, strings, panel);
  second.LoadLayoutText(Lines({"[C]", "type=tlabel", "[D]", "type=tlabel"}));
  second.SendAllToBack();
  std::vector<std::string> order;
  for (TPageControl* c : panel.ZOrder()) order.push_back(c->Name);
  EXPECT_EQ(order, (std::vector<std::string>{"C", "D", "A", "B"}));
  (void)first;
}

// Substitute reads the process variables when it is called, so changing SpaceAvailableText changes
// the next result. Placeholder names match without regard to case.
TEST_F(LayoutParser, SubstituteReadsTheVariablesWhenCalled) {
  Process.SpaceAvailableText = "1.00 GB";
  EXPECT_EQ(strings.Substitute(u"<%spaceava%>!"), u"1.00 GB!");
  Process.SpaceAvailableText = "2.00 GB";
  EXPECT_EQ(strings.Substitute(u"<%SPACEAVA%>"), u"2.00 GB");
}

}  // namespace
