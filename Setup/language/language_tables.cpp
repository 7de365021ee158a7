#include "language_tables.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "unicode_string_list.h"

namespace LanguageText {

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    uint32_t c = 0xFFFD;
    size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
    }
    if (len > 1) {
      if (i + len <= text.size()) {
        c = b & (0xFF >> (len + 1));
        for (size_t k = 1; k < len; ++k) {
          const uint8_t t = static_cast<uint8_t>(text[i + k]);
          if ((t & 0xC0) != 0x80) { c = 0xFFFD; len = k; break; }
          c = (c << 6) | (t & 0x3F);
        }
      } else {
        c = 0xFFFD;
        len = text.size() - i;
      }
    }
    i += len;
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c > 0xFFFF ? 0xFFFD : c));
    }
  }
  return out;
}

namespace {
// The line of a language file being read, for the text of a conversion
// error (0: no file line).
thread_local int32_t tLineInProgress = 0;

[[noreturn]] void ConversionError(std::u16string_view text) {
  std::string message = "'" + ToUtf8(text) + "' is not a valid integer value";
  if (tLineInProgress > 0) message += " (line " + std::to_string(tLineInProgress) + ")";
  Raise(EConvertError(message));
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Delphi-style trim: every character up to and including the blank.
std::u16string_view TrimLow(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return s.substr(b, e - b);
}
}  // namespace

int32_t ParseInteger(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  bool hex = false;
  if (i < text.size() && text[i] == u'$') {
    hex = true;
    ++i;
  }
  if (i == text.size()) ConversionError(text);
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const int d = hex ? HexDigit(text[i]) : (text[i] >= u'0' && text[i] <= u'9' ? text[i] - u'0' : -1);
    if (d < 0) ConversionError(text);
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    if (value > 0xFFFFFFFFull) ConversionError(text);
  }
  // Hexadecimal may use all 32 bits (wrapping into the negative range, as the
  // platform's conversion does); decimal must fit a signed 32-bit value.
  if (!hex && value > (negative ? 0x80000000ull : 0x7FFFFFFFull)) ConversionError(text);
  const uint32_t bits = static_cast<uint32_t>(value);
  return static_cast<int32_t>(negative ? 0u - bits : bits);
}

std::vector<uint16_t> ParseLangIDs(std::u16string_view line) {
  std::vector<uint16_t> ids;
  auto hexToken = [](std::u16string_view token) {
    // Read as the platform reads "$" + token, so a sign or "$" of the
    // token's own is not a number.
    std::u16string prefixed = u"$";
    prefixed.append(token);
    return static_cast<uint16_t>(ParseInteger(prefixed));
  };
  if (line.find(u';') == std::u16string_view::npos) {
    ids.push_back(hexToken(line));
    return ids;
  }
  std::u16string_view rest = line;
  do {
    const size_t p = rest.find(u';');
    // Without a further semicolon the token reads as empty, which is not a
    // number: every identifier of a list must end with ";".
    std::u16string_view token = p == std::u16string_view::npos ? std::u16string_view() : rest.substr(0, p);
    ids.push_back(hexToken(token));
    rest = rest.substr(p + 1);
  } while (!rest.empty());
  return ids;
}

TLID ParseStringLine(std::u16string_view raw) {
  const std::u16string_view line = TrimLow(raw);
  bool quoted = false;
  size_t sep = std::u16string_view::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == u'"') {
      quoted = !quoted;
    } else if (!quoted && (line[i] == u' ' || line[i] == u'\t')) {
      sep = i;
      break;
    }
  }
  std::u16string id;
  for (char16_t c : line.substr(0, sep == std::u16string_view::npos ? line.size() : sep))
    if (c != u'"') id.push_back(c);
  TLID result;
  result.ID = static_cast<uint16_t>(ParseInteger(id));
  if (sep != std::u16string_view::npos) {
    std::u16string_view text = line.substr(sep);
    size_t b = 0;
    while (b < text.size() && text[b] <= u' ') ++b;
    result.Text.assign(text.substr(b));
  }
  return result;
}

}  // namespace LanguageText

TLanguage::TLanguage() : Name(u"Untitled"), Strings(1) {}

namespace {
// Runs parse on one line of the file; a conversion error names that line.
template <typename Parse>
auto OnLine(const TUnicodeStringList& lines, int32_t index, Parse parse) {
  struct TReadingLine {
    explicit TReadingLine(int32_t line) : outer(LanguageText::tLineInProgress) { LanguageText::tLineInProgress = line; }
    ~TReadingLine() { LanguageText::tLineInProgress = outer; }
    int32_t outer;
  } reading(lines.LineOf(index));
  return parse(lines.Get(index));
}
}  // namespace

void TLanguage::LoadFromBuffer(const void* data, size_t size) {
  if (!data) Raise(ELanguageError("Cannot open file"));
  // Without its mark a file is not the UTF-16 text it must be (or a saved
  // one lost it); reading on would drop the name's first letter.
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (size < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE)
    Raise(ELanguageError("Language file does not start with the UTF-16 little-endian byte-order mark"));
  TUnicodeStringList lines;
  lines.LoadFromBuffer(data, size);
  Name = lines.Get(0);
  LangIDs = OnLine(lines, 1, [](std::u16string_view line) { return LanguageText::ParseLangIDs(line); });
  if (lines.Count() > 2) {
    std::vector<TLID> strings;
    strings.reserve(static_cast<size_t>(lines.Count()) - 1);
    for (int32_t i = 2; i < lines.Count(); ++i)
      strings.push_back(OnLine(lines, i, [](std::u16string_view line) { return LanguageText::ParseStringLine(line); }));
    strings.emplace_back();
    Strings = std::move(strings);
  }
}

TLanguage& TLanguages::AddLanguage(const void* data, size_t size) {
  Items.push_back(std::make_unique<TLanguage>());
  TLanguage& language = *Items.back();
  language.LoadFromBuffer(data, size);
  return language;
}

std::u16string TLanguages::GetString(uint16_t id) const {
  if (Current >= 0 && static_cast<size_t>(Current) < Items.size()) {
    for (const TLID& s : Items[static_cast<size_t>(Current)]->Strings)
      if (s.ID == id) return s.Text;
  }
  std::string number = std::to_string(id);
  return u"NOT FOUND " + std::u16string(number.begin(), number.end());
}

// Expands markers in one left-to-right pass. The text is kept as a finished
// part `out`, which holds no whole "<LANG", and a stack of views still to be
// read (an inserted string on top of the rest of the text it was inserted
// into). Since the first marker of the whole text can only end inside what is
// still to be read, reading one character at a time and stopping as soon as
// `out` ends in "<LANG" finds the same marker as searching again from the
// start would, and every character is read once per time it is produced.
std::u16string TLanguages::Translate(std::u16string_view text) const {
  if (Current < 0 || static_cast<size_t>(Current) >= Items.size() || text.size() > MaxTranslatedLength)
    return std::u16string(text);
  static constexpr std::u16string_view marker = u"<LANG";
  const std::vector<TLID>& strings = Items[static_cast<size_t>(Current)]->Strings;
  // A text holds a marker or two: those are looked up by scanning the table.
  // Past a few lookups an index pays, so that a runaway text costs in
  // proportion to its length and not to its length times the table's.
  std::unordered_map<uint16_t, std::u16string_view> byId;
  int lookups = 0;
  std::deque<std::u16string> notFound;  // owns the texts of ids the table lacks
  auto lookup = [&](uint16_t id) -> std::u16string_view {
    if (++lookups <= 8) {
      for (const TLID& s : strings)
        if (s.ID == id) return s.Text;
    } else {
      if (byId.empty()) {
        byId.reserve(strings.size());
        for (const TLID& s : strings) byId.emplace(s.ID, s.Text);  // the first line of an id wins
      }
      auto it = byId.find(id);
      if (it != byId.end()) return it->second;
    }
    notFound.push_back(GetString(id));
    return notFound.back();
  };

  std::u16string out;
  out.reserve(text.size());
  std::vector<std::u16string_view> pending{text};
  size_t pendingSize = text.size();
  size_t matched = 0;  // length of the prefix of "<LANG" that `out` ends with
  int done = 0;
  while (!pending.empty()) {
    std::u16string_view& top = pending.back();
    if (top.empty()) {
      pending.pop_back();
      continue;
    }
    if (matched == 0) {
      // Nothing can start a marker before the next "<": copy up to it.
      const size_t lt = std::min(top.find(marker[0]), top.size());
      if (lt > 0) {
        out.append(top.substr(0, lt));
        top.remove_prefix(lt);
        pendingSize -= lt;
        continue;
      }
    }
    const char16_t c = top.front();
    top.remove_prefix(1);
    --pendingSize;
    out.push_back(c);
    matched = c == marker[matched] ? matched + 1 : (c == marker[0] ? 1 : 0);
    if (matched < marker.size()) continue;

    // The number runs to the first ">" of what follows; without one it is
    // empty, which is a conversion error.
    std::u16string number;
    bool closed = false;
    while (!pending.empty() && !closed) {
      std::u16string_view& part = pending.back();
      const size_t gt = part.find(u'>');
      const size_t take = gt == std::u16string_view::npos ? part.size() : gt;
      number.append(part.substr(0, take));
      closed = gt != std::u16string_view::npos;
      pendingSize -= closed ? take + 1 : take;
      part.remove_prefix(closed ? take + 1 : take);
      if (part.empty()) pending.pop_back();
    }
    if (!closed) number.clear();
    const uint16_t id = static_cast<uint16_t>(LanguageText::ParseInteger(number));
    out.resize(out.size() - marker.size());
    const std::u16string_view inserted = lookup(id);
    pending.push_back(inserted);
    pendingSize += inserted.size();
    ++done;
    // What `out` now ends with may again be the start of a marker.
    matched = 0;
    for (size_t k = marker.size() - 1; k > 0; --k)
      if (out.size() >= k && std::u16string_view(out).substr(out.size() - k) == marker.substr(0, k)) {
        matched = k;
        break;
      }
    if (done >= MaxMarkerExpansions || out.size() + pendingSize > MaxTranslatedLength) {
      // Stopped by the bound: the rest is returned as it stands.
      for (auto it = pending.rbegin(); it != pending.rend(); ++it) out.append(*it);
      return out;
    }
  }
  return out;
}

int32_t TLanguages::FindByLangID(uint16_t langId) const {
  for (size_t i = 0; i < Items.size(); ++i)
    for (uint16_t id : Items[i]->LangIDs)
      if (id == langId) return static_cast<int32_t>(i);
  return -1;
}
