/*
 * Converts text between UTF-8, UTF-16 and the single-byte code page, and folds and compares it
 * without case. Every conversion goes one code point at a time. NextUtf8 and NextUtf16 decode and
 * advance an index, PutUtf8 and PutUtf16 encode, and AnsiChar and AnsiByte map bytes to code
 * points and back through the 32-entry kHigh table. Decoders never stop on bad input: they yield
 * U+FFFD, advance at least one unit, and report it through a valid flag that each caller either
 * counts as failure or ignores. Detection picks an encoding from a byte-order mark, a zero in the
 * first two bytes, or UTF-8 validity.
 */
#include "text_encoding.h"

#include <cstdint>

namespace {
// Windows-1252 bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only bytes 0x80..0x9F go through the table; every other byte is its own code point, so 0x41
// gives U+0041 and 0xE9 gives U+00E9.
char16_t AnsiChar(unsigned char b) { return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char16_t(b); }

// The code page byte of a code point, or -1.
int AnsiByte(char32_t c) {
  // ASCII and 0xA0..0xFF map to themselves. Anything else, U+0080..U+009F included, is found only
  // by searching kHigh: a code point at kHigh[i] gives byte 0x80 + i, and any other gives -1.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return 0x80 + i;
  return -1;
}

// Decodes one code point of UTF-16 at i; U+FFFD for an unpaired surrogate.
char32_t NextUtf16(std::u16string_view s, size_t& i, bool& valid) {
  char32_t c = s[i++];
  valid = true;
  // A high surrogate followed by a low one becomes one code point and consumes both units: D83D
  // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  if (c >= 0xD800 && c <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF)
    return 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
  // A lone high surrogate, or a low surrogate met first, consumes only its own unit.
  if (c >= 0xD800 && c <= 0xDFFF) {
    valid = false;
    return 0xFFFD;
  }
  return c;
}

// Decodes one code point of UTF-8 at i; U+FFFD (valid false) for a bad sequence,
// consuming one byte so decoding resynchronises.
char32_t NextUtf8(std::string_view s, size_t& i, bool& valid) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  valid = true;
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // The lead byte decides the length; 0x80..0xC1 and 0xF5..0xFF get -1, which rules out
  // continuation bytes as leads and the overlong two-byte leads.
  const int extra = b0 >= 0xF0 && b0 <= 0xF4 ? 3 : b0 >= 0xE0 && b0 < 0xF0 ? 2 : b0 >= 0xC2 && b0 < 0xE0 ? 1 : -1;
  // A sequence that would run past the end is rejected before any continuation byte is read, so
  // s[i + k] below is always in range.
  if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
    ++i;
    valid = false;
    return 0xFFFD;
  }
  // The mask keeps the lead's payload bits (0x1F, 0x0F or 0x07 for 1, 2 or 3 extra bytes): C3 A9
  // gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  char32_t c = b0 & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    // A bad continuation byte consumes only the lead, so the byte at i + k is decoded again on the
    // next call as a possible new lead.
    if ((b & 0xC0) != 0x80) {
      ++i;
      valid = false;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  const char32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
  // Rejects overlong forms (E0 80 80 would give 0), values above U+10FFFF (F4 90 ...) and
  // surrogates (ED A0 80 gives 0xD800), each again consuming one byte.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    valid = false;
    return 0xFFFD;
  }
  i += static_cast<size_t>(extra) + 1;
  return c;
}

void PutUtf16(std::u16string& out, char32_t c) {
  // Inverse of the pairing in NextUtf16: 0x1F600 - 0x10000 = 0xF600 gives units 0xD800 + 0x3D and
  // 0xDC00 + 0x200.
  if (c >= 0x10000) {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

void PutUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
}  // namespace

// Each byte becomes exactly one UTF-16 unit, since every mapped value fits a char16_t, so the
// reservation is exact.
std::u16string CodePageToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (char b : bytes) out += AnsiChar(static_cast<unsigned char>(b));
  return out;
}

std::string CodePageToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) PutUtf8(out, AnsiChar(static_cast<unsigned char>(b)));
  return out;
}

bool Utf8ToCodePage(std::string_view utf8, std::string& out) {
  out.clear();
  out.reserve(utf8.size());
  bool all = true;
  for (size_t i = 0; i < utf8.size();) {
    bool valid;
    const int b = AnsiByte(NextUtf8(utf8, i, valid));
    if (b < 0 || !valid) all = false;
    out += b < 0 || !valid ? '?' : static_cast<char>(b);
  }
  return all;
}

// Gives the same answer as Utf8ToCodePage's result without building output; ASCII is stepped over,
// and the first failure ends the scan.
bool FitsCodePage(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++i;
      continue;
    }
    bool valid;
    if (AnsiByte(NextUtf8(utf8, i, valid)) < 0 || !valid) return false;
  }
  return true;
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    bool valid;
    NextUtf8(text, i, valid);
    if (!valid) return false;
  }
  return true;
}

std::string ValidUtf8(std::string_view text) {
  // Valid input is copied unchanged. Otherwise each rejected byte becomes U+FFFD, three bytes, so
  // "A\xC3" becomes "A\xEF\xBF\xBD".
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    bool valid;
    PutUtf8(out, NextUtf8(text, i, valid));
  }
  return out;
}

// The UTF-8 form still goes through ValidUtf8, so malformed stored bytes come out as U+FFFD, not
// as they were.
std::string StoredToText(std::string_view stored, TStoredText form) {
  return form == TStoredText::Utf8 ? ValidUtf8(stored) : CodePageToUtf8(stored);
}

bool TextToStored(std::string_view text, TStoredText form, std::string& out) {
  if (form == TStoredText::CodePage) return Utf8ToCodePage(text, out);
  out = ValidUtf8(text);
  return true;
}

std::string PublisherTextToUtf8(std::string_view bytes) {
  // With the UTF-8 mark, the rest is repaired as UTF-8 and never read as code page; without it,
  // validity of the whole text decides.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return ValidUtf8(bytes.substr(3));
  return IsValidUtf8(bytes) ? std::string(bytes) : CodePageToUtf8(bytes);
}

namespace {
// The small form of a Windows-1252 capital, or 0.
char32_t CodePageSmall(char32_t c) {
  // Capitals 0xC0..0xDE are 32 below their small forms, e.g. 0xC9 gives 0xE9; 0xD7 is left out.
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  switch (c) {
    case 0x160: return 0x161;  // Š
    case 0x152: return 0x153;  // Œ
    case 0x17D: return 0x17E;  // Ž
    case 0x178: return 0xFF;   // Ÿ
    default: return 0;
  }
}
}  // namespace

std::string TextLowerCase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += (b >= 'A' && b <= 'Z') ? char(b + 32) : char(b);
      ++i;
      continue;
    }
    const size_t at = i;
    bool valid;
    const char32_t c = NextUtf8(utf8, i, valid);
    // Unfolded or invalid characters keep their original bytes from at to i, so malformed input
    // passes through unreplaced. Every folded pair has the same UTF-8 length, so the output is
    // exactly as long as the input.
    const char32_t small = valid ? CodePageSmall(c) : 0;
    if (small)
      PutUtf8(out, small);
    else
      out.append(utf8.substr(at, i - at));
  }
  return out;
}

bool TextSameText(std::string_view a, std::string_view b) {
  // A size check can come first because TextLowerCase keeps the byte length.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // The first non-ASCII byte in either text switches to folding both texts whole.
    if (x >= 0x80 || y >= 0x80) return TextLowerCase(a) == TextLowerCase(b);
    // Bytes may differ only as the two cases of one ASCII letter: 'Q' and 'q' pass, while '@' and
    // '`' share x | 0x20 but are not letters and fail.
    if (x != y && ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z')) return false;
  }
  return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    bool valid;
    PutUtf16(out, NextUtf8(utf8, i, valid));
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool valid;
    PutUtf8(out, NextUtf16(text, i, valid));
  }
  return out;
}

TTextFileEncoding DetectTextFileEncoding(std::string_view bytes, size_t& markSize) {
  // markSize stays 0 unless a byte-order mark is found, so callers can always skip markSize bytes.
  markSize = 0;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    markSize = 3;
    return TTextFileEncoding::Utf8;
  }
  if (bytes.size() >= 2) {
    const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
    if (b0 == 0xFF && b1 == 0xFE) {
      markSize = 2;
      return TTextFileEncoding::Utf16LE;
    }
    if (b0 == 0xFE && b1 == 0xFF) {
      markSize = 2;
      return TTextFileEncoding::Utf16BE;
    }
    // Without a mark, an ASCII first character whose other byte is zero means UTF-16: "A\0" gives
    // little-endian, "\0A" big-endian.
    if (b0 != 0 && b0 < 0x80 && b1 == 0) return TTextFileEncoding::Utf16LE;
    if (b0 == 0 && b1 != 0 && b1 < 0x80) return TTextFileEncoding::Utf16BE;
  }
  return IsValidUtf8(bytes) ? TTextFileEncoding::Utf8 : TTextFileEncoding::CodePage;
}

const char* TextFileEncodingName(TTextFileEncoding encoding) {
  switch (encoding) {
    case TTextFileEncoding::Utf8: return "UTF-8";
    case TTextFileEncoding::Utf16LE: return "UTF-16 little-endian";
    case TTextFileEncoding::Utf16BE: return "UTF-16 big-endian";
    default: return "Windows-1252";
  }
}

std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2 + 1);
  // Bytes pair in the given order: 41 00 gives U+0041 little-endian and U+4100 big-endian.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  }
  // An odd final byte cannot form a unit and becomes U+FFFD.
  if (bytes.size() % 2) units += u'\xFFFD';
  return Utf16ToUtf8(units);
}
