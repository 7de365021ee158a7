// Arbitrary bytes as a language file, then lookups and marker expansion on
// whatever loaded. Loading may fail with its documented errors, never crash;
// Translate must end even for strings that hold their own markers.
#include <exception>

#include "language_tables.h"
#include "unicode_string_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TLanguages languages;
  try {
    languages.AddLanguage(data, size);
  } catch (const EConvertError&) {
  } catch (const EListIndexError&) {
  } catch (const ELanguageError&) {
  }
  // A partly filled table is still usable, as at start-up.
  languages.Current = 0;
  const TLanguage& table = *languages.Items[0];
  if (table.Strings.empty() || table.Strings.back().ID != 0 || !table.Strings.back().Text.empty()) __builtin_trap();
  for (const TLID& s : table.Strings) {
    (void)languages.GetString(s.ID);
    try {
      const std::u16string out = languages.Translate(u"<LANG" + std::u16string(1, u'0' + s.ID % 10) + u">" + s.Text);
      // The loop stops once past the limit; the last step adds at most one
      // string of the file.
      if (out.size() > TLanguages::MaxTranslatedLength + 2 * size + 16) __builtin_trap();
    } catch (const EConvertError&) {
    }
  }
  for (uint16_t id : table.LangIDs)
    if (languages.FindByLangID(id) != 0) __builtin_trap();
  return 0;
}
