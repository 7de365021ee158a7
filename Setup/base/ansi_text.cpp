/*
 * Folds 8-bit text to lower case by fixed byte rules rather than the host locale, and compares
 * texts byte by byte after folding; the Ascii variants change only A-Z.
 */
#include "ansi_text.h"

char AnsiLowerChar(char ch) {
  // The byte is compared as unsigned char because char may be signed, which would put bytes above
  // 0x7F below zero.
  unsigned char c = static_cast<unsigned char>(ch);
  if (c >= 'A' && c <= 'Z') return char(c + 32);
  // The range 0xC0-0xDE lowers by 32, except 0xD7. Three single bytes lower by 16, and 0x9F maps
  // to 0xFF; for example, 0xC9 gives 0xE9.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return char(c + 32);
  if (c == 0x8A || c == 0x8C || c == 0x8E) return char(c + 16);
  if (c == 0x9F) return char(0xFF);
  return ch;
}

std::string AnsiLowerCase(std::string_view text) {
  std::string out(text.data(), text.size());
  for (char& c : out) c = AnsiLowerChar(c);
  return out;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AnsiLowerChar(a[i]) != AnsiLowerChar(b[i])) return false;
  return true;
}

static char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool AsciiSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

std::string AsciiLowerCase(std::string_view text) {
  std::string out(text.data(), text.size());
  for (char& c : out) c = AsciiLower(c);
  return out;
}

std::string AsciiUpperCase(std::string_view text) {
  std::string out(text.data(), text.size());
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return out;
}
