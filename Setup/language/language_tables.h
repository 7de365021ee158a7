// Language tables: every text the wizard shows comes from one of these,
// looked up by number in the current language.
//
// File format (UTF-16 LE behind its byte-order mark FF FE, lines as
// TUnicodeStringList cuts them):
//   line 1  display name
//   line 2  LANGIDs in hexadecimal: one alone, or each followed by ";"
//   line 3+ id, a blank or tab, text; id decimal or "$" hexadecimal, may be
//           quoted; the text may hold "<LANGn>" markers and placeholders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarn_error.h"

// A malformed number in a language file or marker. The message is the
// platform's conversion error, "'<text>' is not a valid integer value".
class EConvertError : public ETarnError {
 public:
  using ETarnError::ETarnError;
};

// A missing buffer ("Cannot open file") or one without the UTF-16 LE
// byte-order mark.
class ELanguageError : public ETarnError {
 public:
  using ETarnError::ETarnError;
};

struct TLID {
  uint16_t ID = 0;
  std::u16string Text;
};

class TLanguage {
 public:
  TLanguage();

  std::u16string Name;
  std::vector<uint16_t> LangIDs;
  // File order, plus a final {0, ""} element that is always present.
  std::vector<TLID> Strings;

  // Parses a whole file into this table. Raises EConvertError (its message
  // ends with the file's line, "(line n)"), EListIndexError (fewer than two
  // lines) or ELanguageError (no buffer, no byte-order mark); the table then
  // keeps what was filled before the failure.
  void LoadFromBuffer(const void* data, size_t size);
};

class TLanguages {
 public:
  int32_t Current = -1;
  std::vector<std::unique_ptr<TLanguage>> Items;

  // Appends a table and parses the buffer into it; on failure the table stays
  // appended, partly filled, and the error propagates.
  TLanguage& AddLanguage(const void* data, size_t size);
  // Text of id in the current language; "NOT FOUND <id>" when it has none.
  std::u16string GetString(uint16_t id) const;
  // Replaces every "<LANGn>" marker, again from the start after each
  // replacement so markers inside inserted strings expand too (done in one
  // pass, at a cost in proportion to the text it returns). A string that
  // (directly or through others) holds its own marker would grow without
  // end: expansion stops after MaxMarkerExpansions replacements or once the
  // text passes MaxTranslatedLength characters, and the text is returned as
  // it stands. Raises EConvertError for a marker without ">" or number.
  std::u16string Translate(std::u16string_view text) const;
  // First table, in load order, serving langId exactly; -1 when none does.
  int32_t FindByLangID(uint16_t langId) const;

  static constexpr int MaxMarkerExpansions = 1024;
  // Far beyond any caption or page text; a wizard translates every caption
  // again on a language switch, so a runaway string must stay cheap.
  static constexpr size_t MaxTranslatedLength = 1 << 14;
};

// Parsing rules shared with tools that check language files ahead of time.
namespace LanguageText {
// Signed integer, decimal or "$" hexadecimal, within 32 bits (the platform's
// StrToInt); raises EConvertError.
int32_t ParseInteger(std::u16string_view text);
// The LANGID line; raises EConvertError.
std::vector<uint16_t> ParseLangIDs(std::u16string_view line);
// One string line; raises EConvertError for a bad id.
TLID ParseStringLine(std::u16string_view line);
// UTF-16 to UTF-8 for messages and tools (unpaired surrogates become U+FFFD).
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);
}  // namespace LanguageText
