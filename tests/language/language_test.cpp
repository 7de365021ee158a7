// Language tables: loading, lookup, markers, selection.
#include <gtest/gtest.h>

#include <iterator>
#include <optional>

#include "language_tables.h"
#include "unicode_string_list.h"

namespace {
// Builds a language file in memory: the FF FE byte-order mark, then each UTF-16 code unit low byte
// first, so u"E" gives FF FE 45 00.
std::string File(const std::u16string& text) {
  std::string out("\xFF\xFE", 2);
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// Appends the text as one more table of the set; a failing load throws out of AddLanguage.
TLanguage& Add(TLanguages& set, const std::u16string& text) {
  const std::string bytes = File(text);
  return set.AddLanguage(bytes.data(), bytes.size());
}

// Used only to make failure messages readable.
std::string Utf8(const std::u16string& s) { return LanguageText::ToUtf8(s); }

// Marker expansion as the format describes it: find the first "<LANG", replace
// it, search again from the start; with the same bounds as TLanguages.
std::u16string ReferenceTranslate(const TLanguages& set, std::u16string text) {
  // Bounded by a count of expansions and by length, so a string that holds its own marker still
  // stops.
  for (int done = 0; done < TLanguages::MaxMarkerExpansions && text.size() <= TLanguages::MaxTranslatedLength;
       ++done) {
    const size_t start = text.find(u"<LANG");
    if (start == std::u16string::npos) break;
    const size_t end = text.find(u'>', start + 5);
    // With no '>' the number is empty; the comparison below treats a conversion error on either
    // side as one outcome.
    const std::u16string number = end == std::u16string::npos ? u"" : text.substr(start + 5, end - start - 5);
    // The ID is cut to 16 bits as the loader does, and the next round searches from the start
    // again, so markers that the inserted text contains or completes are expanded too.
    text.replace(start, end + 1 - start, set.GetString(static_cast<uint16_t>(LanguageText::ParseInteger(number))));
  }
  return text;
}
}  // namespace

TEST(Language, NewTableIsUntitled) {
  // A fresh table ends with an empty string of ID 0, the same terminator the language fuzz target
  // checks for after any load.
  TLanguage table;
  EXPECT_EQ(table.Name, u"Untitled");
  ASSERT_EQ(table.Strings.size(), 1u);
  EXPECT_EQ(table.Strings[0].ID, 0);
  EXPECT_EQ(table.Strings[0].Text, u"");
}

TEST(Language, LoadsNameIdsAndStrings) {
  TLanguages set;
  // '$10' is hexadecimal, giving ID 16; the loader appends the empty ID-0 entry after the three
  // lines, so there are four strings.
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
  // Identifiers are hexadecimal and each one needs a ';' unless it stands alone; '10409' keeps its
  // low 16 bits, 0x0409.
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
  // IDs wrap to 16 bits (-1 gives 0xFFFF, 65537 gives 1). Quotes around the ID join with digits
  // after them, so '"1"2' reads 12, while the text keeps its quotes and markers untouched.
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
  // Each fails in the ID: empty, not a number, a space inside quotes, a trailing letter, too large
  // even to wrap, or a bare '$'.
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
  // Null data of zero length is a language error, not a conversion error.
  EXPECT_THROW(set.AddLanguage(nullptr, 0), ELanguageError);
  // Without the byte-order mark FF FE the name would lose its first letter.
  const std::string body = File(u"English\r\n0409;\r\n12 Back\r\n").substr(2);
  // None of these starts with a valid FF FE mark: no mark, the reversed mark, a single byte, or
  // nothing at all.
  for (const std::string& bytes : {body, "\xFE\xFF" + body, std::string("\xFF"), std::string()}) {
    TLanguages one;
    EXPECT_THROW(one.AddLanguage(bytes.data(), bytes.size()), ELanguageError) << bytes.size();
  }
  // Two lines, the name and the identifiers, are enough for a table.
  EXPECT_EQ(Add(set, u"English\r\n0409;\r\n").Name, u"English");
  // A single final CR LF adds no line.
  EXPECT_EQ(Add(set, u"E\r\n0409;\r\n12 Back\r\n").Strings.size(), 2u);
}

// A conversion error names the line of the file, counted as an editor
// counts lines, also where LF-only or CR-only line ends make that differ from
// the table's own line numbers.
TEST(Language, ErrorsNameTheLineOfTheFile) {
  struct Case {
    std::u16string text;
    std::string message;
  };
  const Case cases[] = {
      {u"E\r\nzz\r\n", "'$zz' is not a valid integer value (line 2)"},
      {u"E\r\n0409;\r\n12 Back\r\n\r\n13 Next\r\n", "'' is not a valid integer value (line 4)"},
      {u"E\r0409;\r12 Back\rx y\r", "'x' is not a valid integer value (line 4)"},
      {u"E\r\n0409;\r\n12 a\r\ndropped\nbad text\r\n", "'bad' is not a valid integer value (line 5)"},
      {u"E\r\n0409;\r\n\n\n\nbad\r\n", "'bad' is not a valid integer value (line 6)"},
  };
  for (const Case& c : cases) {
    TLanguages set;
    try {
      Add(set, c.text);
      ADD_FAILURE() << "loaded: " << Utf8(c.text);
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << Utf8(c.text);
    }
  }
}

TEST(Language, GetString) {
  TLanguages set;
  // With no table current, Current is -1 and every lookup gives 'NOT FOUND n'.
  EXPECT_EQ(set.GetString(5), u"NOT FOUND 5");
  Add(set, u"E\r\n0409;\r\n5 first\r\n5 second\r\n");
  EXPECT_EQ(set.GetString(5), u"NOT FOUND 5");  // Current still -1
  set.Current = 0;
  // A duplicated ID gives its first string; ID 0 finds the empty terminator, and Current 3, beyond
  // the single table, falls back to 'NOT FOUND'.
  EXPECT_EQ(set.GetString(5), u"first");
  EXPECT_EQ(set.GetString(0), u"");
  EXPECT_EQ(set.GetString(500), u"NOT FOUND 500");
  EXPECT_EQ(set.GetString(65535), u"NOT FOUND 65535");
  set.Current = 3;
  EXPECT_EQ(set.GetString(5), u"NOT FOUND 5");
}

TEST(Language, Translate) {
  TLanguages set;
  // With no tables, markers stay as written.
  EXPECT_EQ(set.Translate(u"<LANG7> x <LANG7>"), u"<LANG7> x <LANG7>");  // no tables
  // String 9 holds its own marker and strings 10 and 11 name each other, to exercise the bounds.
  Add(set, u"E\r\n0409;\r\n7 seven\r\n8 [<LANG7>]\r\n9 <LANG9>!\r\n10 <LANG11>\r\n11 <LANG10>\r\n");
  set.Current = 0;
  struct Case {
    std::u16string in, out;
  };
  // Only upper-case '<LANG' is a marker, '$7' is hexadecimal, a space before the number is
  // allowed, and an unknown ID inserts the 'NOT FOUND' text.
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
  // Each round adds one more '!', so '!!!' appears, and the length limit stops it at most one
  // string past MaxTranslatedLength.
  EXPECT_NE(self.find(u"!!!"), std::u16string::npos);
  EXPECT_LE(self.size(), TLanguages::MaxTranslatedLength + 100);
  const std::u16string loop = set.Translate(u"<LANG10>");
  // Strings 10 and 11 swap without end; once the bounds stop expansion, an unexpanded '<LANG10>'
  // or '<LANG11>' remains.
  EXPECT_NE(loop.find(u"<LANG1"), std::u16string::npos);
}

// The one-pass expansion gives what searching again from the start gives,
// also where a marker is only completed by the string inserted before it, or
// where the bounds stop it.
TEST(Language, TranslateMatchesRestartingSearch) {
  TLanguages set;
  // The strings are marker fragments: '<LANG1><LANG2>' becomes '<LA<LANG2>', then '<LA'+'NG3>'
  // forms '<LANG3>', which expands to '<'.
  Add(set, u"E\r\n0409;\r\n1 <LA\r\n2 NG3>\r\n3 <\r\n4 LANG1>x\r\n5 <LANG5><LANG5>\r\n6 G\r\n"
           u"7 <LAN\r\n8 7>\r\n9 \"<LANG9>\"\r\n");
  set.Current = 0;
  const std::u16string fixed[] = {
      u"<LANG1><LANG2>", u"<LANG3>LANG4>", u"<LANG7><LANG6>2>", u"<LA<LANG6>", u"<LANG7>G8>",
      u"<LANG3><LANG3>LANG2>", u"<LANG5>", u"<LANG9>", u"<LANG1>NG<LANG7>", u"<LAN<LANG6>1>",
  };
  // The outcome of a translation: its text, or nothing for a conversion error.
  auto outcome = [](auto translate) -> std::optional<std::u16string> {
    try {
      return translate();
    } catch (const EConvertError&) {
      return std::nullopt;
    }
  };
  auto check = [&](const std::u16string& text) {
    const auto expected = outcome([&] { return ReferenceTranslate(set, text); });
    const auto actual = outcome([&] { return set.Translate(text); });
    EXPECT_EQ(actual, expected) << Utf8(text);
    return actual == expected;
  };
  for (const std::u16string& text : fixed) check(text);

  // Random texts from the pieces of markers (fixed seed).
  const std::u16string pieces[] = {u"<", u"L", u"A", u"N", u"G", u"<LANG", u"<LA", u"NG", u"1", u"3", u"6", u"7", u">", u"x"};
  // A fixed-seed linear congruential generator makes the 3000 texts the same on each run; its
  // upper bits are used because its low bits repeat quickly.
  uint32_t state = 12345;
  for (int round = 0; round < 3000; ++round) {
    std::u16string text;
    state = state * 1103515245u + 12345u;
    const int parts = 1 + static_cast<int>((state >> 16) % 12);
    for (int k = 0; k < parts; ++k) {
      state = state * 1103515245u + 12345u;
      text += pieces[(state >> 16) % std::size(pieces)];
    }
    // Stops at the first mismatch so one fault does not give thousands of messages.
    if (!check(text)) break;
  }
}

TEST(Language, FindByLangIdAndStartUpChoice) {
  TLanguages set;
  EXPECT_EQ(set.FindByLangID(0x0409), -1);
  // A lone identifier without ';' is accepted here.
  Add(set, u"US\r\n0409\r\n");
  Add(set, u"UK\r\n0409;0809;\r\n");
  // 0409 is in both tables; the first table listing it wins.
  EXPECT_EQ(set.FindByLangID(0x0409), 0);
  EXPECT_EQ(set.FindByLangID(0x0809), 1);
  EXPECT_EQ(set.FindByLangID(0x0407), -1);
  EXPECT_EQ(set.FindByLangID(0x0009), -1);  // exact 16-bit match only
}

TEST(Language, Utf8Conversion) {
  const std::u16string text = u"a\u00e4\u20ac\U0001F600";
  // Round trip through UTF-8, including a surrogate pair.
  EXPECT_EQ(LanguageText::FromUtf8(LanguageText::ToUtf8(text)), text);
  // A lone high surrogate becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(LanguageText::ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}
