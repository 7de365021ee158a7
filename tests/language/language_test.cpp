// Language tables: loading, lookup, markers, selection.
#include <gtest/gtest.h>

#include "QV_UnicodeStrList.h"
#include "TNI_Language.h"

namespace {
std::string File(const std::u16string& text) {
  std::string out("\xFF\xFE", 2);
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

TLanguage& Add(TLanguages& set, const std::u16string& text) {
  const std::string bytes = File(text);
  return set.AddLanguage(bytes.data(), bytes.size());
}

std::string Utf8(const std::u16string& s) { return LanguageText::ToUtf8(s); }
}  // namespace

TEST(Language, NewTableIsUntitled) {
  TLanguage table;
  EXPECT_EQ(table.Name, u"Untitled");
  ASSERT_EQ(table.Strings.size(), 1u);
  EXPECT_EQ(table.Strings[0].ID, 0);
  EXPECT_EQ(table.Strings[0].Text, u"");
}

TEST(Language, LoadsNameIdsAndStrings) {
  TLanguages set;
  TLanguage& t = Add(set, u"English\r\n0409;0809;\r\n12 < &Back\r\n\"13\" &Next >\r\n$10 hex sixteen\r\n");
  EXPECT_EQ(t.Name, u"English");
  EXPECT_EQ(t.LangIDs, (std::vector<uint16_t>{0x0409, 0x0809}));
  ASSERT_EQ(t.Strings.size(), 4u);
  EXPECT_EQ(t.Strings[0].ID, 12);
  EXPECT_EQ(t.Strings[0].Text, u"< &Back");
  EXPECT_EQ(t.Strings[1].ID, 13);
  EXPECT_EQ(t.Strings[1].Text, u"&Next >");
  EXPECT_EQ(t.Strings[2].ID, 16);
  EXPECT_EQ(t.Strings[3].ID, 0);
  EXPECT_EQ(t.Strings[3].Text, u"");
}

TEST(Language, LangIdLines) {
  struct Case {
    std::u16string line;
    std::vector<uint16_t> ids;  // empty: the load fails with a conversion error
  };
  const Case cases[] = {
      {u"0409", {0x0409}},
      {u"0409;", {0x0409}},
      {u"0409;0809;", {0x0409, 0x0809}},
      {u"0409;0809", {}},  // the last identifier lacks its semicolon
      {u"", {}},
      {u"0409;;", {}},
      {u"zz", {}},
      {u"$0409", {}},
      {u"10409", {0x0409}},  // kept in 16 bits
      {u"c0a", {0x0C0A}},
  };
  for (const Case& c : cases) {
    TLanguages set;
    if (c.ids.empty()) {
      EXPECT_THROW(Add(set, u"X\r\n" + c.line + u"\r\n"), EConvertError) << Utf8(c.line);
      EXPECT_EQ(set.Items.size(), 1u);  // the failed table stays appended
    } else {
      EXPECT_EQ(Add(set, u"X\r\n" + c.line + u"\r\n").LangIDs, c.ids) << Utf8(c.line);
    }
  }
}

TEST(Language, StringLines) {
  struct Case {
    std::u16string line;
    uint16_t id;
    std::u16string text;
  };
  const Case cases[] = {
      {u"12", 12, u""},
      {u"12 Text", 12, u"Text"},
      {u"12\tTab separated", 12, u"Tab separated"},
      {u"   7    padded  \t", 7, u"padded"},
      {u"\"5\" quoted id", 5, u"quoted id"},
      {u"\"1\"2 x", 12, u"x"},
      {u"3 keeps \"quotes\" in text", 3, u"keeps \"quotes\" in text"},
      {u"-1 minus one", 0xFFFF, u"minus one"},
      {u"$FF hex", 255, u"hex"},
      {u"65537 wraps", 1, u"wraps"},
      {u"4 <LANG7> and <BR>", 4, u"<LANG7> and <BR>"},
  };
  for (const Case& c : cases) {
    const TLID lid = LanguageText::ParseStringLine(c.line);
    EXPECT_EQ(lid.ID, c.id) << Utf8(c.line);
    EXPECT_EQ(lid.Text, c.text) << Utf8(c.line);
  }
  for (const std::u16string bad : {u"", u"abc text", u"\"1 2\" text", u"12x text", u"99999999999 big", u"$ x"})
    EXPECT_THROW(LanguageText::ParseStringLine(bad), EConvertError) << Utf8(bad);
}

TEST(Language, FileLevelFailures) {
  struct Case {
    const char* what;
    std::u16string text;
  };
  const Case cases[] = {
      {"one line only", u"English\r\n"},
      {"LF line ends", u"English\n0409;\n12 Back\n"},
      {"blank line among the strings", u"English\r\n0409;\r\n12 Back\r\n\r\n13 Next\r\n"},
  };
  for (const Case& c : cases) {
    TLanguages set;
    EXPECT_ANY_THROW(Add(set, c.text)) << c.what;
  }
  TLanguages set;
  EXPECT_THROW(set.AddLanguage(nullptr, 0), ELanguageError);
  // A single final CR LF adds no line.
  EXPECT_EQ(Add(set, u"E\r\n0409;\r\n12 Back\r\n").Strings.size(), 2u);
}

TEST(Language, GetString) {
  TLanguages set;
  EXPECT_EQ(set.GetString(5), u"NOT FOUND 5");
  Add(set, u"E\r\n0409;\r\n5 first\r\n5 second\r\n");
  EXPECT_EQ(set.GetString(5), u"NOT FOUND 5");  // Current still -1
  set.Current = 0;
  EXPECT_EQ(set.GetString(5), u"first");
  EXPECT_EQ(set.GetString(0), u"");
  EXPECT_EQ(set.GetString(500), u"NOT FOUND 500");
  EXPECT_EQ(set.GetString(65535), u"NOT FOUND 65535");
  set.Current = 3;
  EXPECT_EQ(set.GetString(5), u"NOT FOUND 5");
}

TEST(Language, Translate) {
  TLanguages set;
  EXPECT_EQ(set.Translate(u"<LANG7> x <LANG7>"), u"<LANG7> x <LANG7>");  // no tables
  Add(set, u"E\r\n0409;\r\n7 seven\r\n8 [<LANG7>]\r\n9 <LANG9>!\r\n10 <LANG11>\r\n11 <LANG10>\r\n");
  set.Current = 0;
  struct Case {
    std::u16string in, out;
  };
  const Case cases[] = {
      {u"<LANG7> x <LANG7>", u"seven x seven"},
      {u"a<LANG8>b", u"a[seven]b"},
      {u"<LANG$7>", u"seven"},
      {u"<LANG 7>", u"seven"},
      {u"<lang7>", u"<lang7>"},
      {u"<LANG99>", u"NOT FOUND 99"},
      {u"no markers", u"no markers"},
  };
  for (const Case& c : cases) EXPECT_EQ(set.Translate(c.in), c.out) << Utf8(c.in);
  EXPECT_THROW(set.Translate(u"<LANG7"), EConvertError);
  EXPECT_THROW(set.Translate(u"<LANGx>"), EConvertError);

  // Strings that hold their own marker, directly or through another, end.
  const std::u16string self = set.Translate(u"<LANG9>");
  EXPECT_NE(self.find(u"!!!"), std::u16string::npos);
  EXPECT_LE(self.size(), TLanguages::MaxTranslatedLength + 100);
  const std::u16string loop = set.Translate(u"<LANG10>");
  EXPECT_NE(loop.find(u"<LANG1"), std::u16string::npos);
}

TEST(Language, FindByLangIdAndStartUpChoice) {
  TLanguages set;
  EXPECT_EQ(set.FindByLangID(0x0409), -1);
  Add(set, u"US\r\n0409\r\n");
  Add(set, u"UK\r\n0409;0809;\r\n");
  EXPECT_EQ(set.FindByLangID(0x0409), 0);
  EXPECT_EQ(set.FindByLangID(0x0809), 1);
  EXPECT_EQ(set.FindByLangID(0x0407), -1);
  EXPECT_EQ(set.FindByLangID(0x0009), -1);  // exact 16-bit match only
}

TEST(Language, Utf8Conversion) {
  const std::u16string text = u"a\u00e4\u20ac\U0001F600";
  EXPECT_EQ(LanguageText::FromUtf8(LanguageText::ToUtf8(text)), text);
  EXPECT_EQ(LanguageText::ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}
