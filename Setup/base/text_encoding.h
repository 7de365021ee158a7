// The one place where text changes encoding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Inside the programs text is UTF-8: names, paths, script parameters and
// messages alike. UTF-16 appears where the system is called and in the
// language tables; the code page (Windows-1252, the same on every host so a
// package reads the same way wherever it is built or run) only where a stored
// format holds 8-bit text.

std::u16string Utf8ToUtf16(std::string_view utf8);  // bad sequences become U+FFFD
std::string Utf16ToUtf8(std::u16string_view text);  // unpaired surrogates become U+FFFD
bool IsValidUtf8(std::string_view text);
// The text with every invalid sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// Windows-1252 to UTF-8. Every byte has a value (the five bytes the code page
// leaves undefined map to the control characters of the same number, as the
// system's own conversion does), so any bytes survive the trip back.
std::string CodePageToUtf8(std::string_view bytes);
std::u16string CodePageToUtf16(std::string_view bytes);
// UTF-8 to Windows-1252. Characters the code page cannot hold (and bytes that
// are not UTF-8) become "?" and make the result false.
bool Utf8ToCodePage(std::string_view utf8, std::string& out);
bool FitsCodePage(std::string_view utf8);

// How a stored format holds its 8-bit texts: in the code page, or as UTF-8
// where the writer marked the file so (a text outside the code page).
enum class TStoredText : uint8_t { CodePage, Utf8 };
std::string StoredToText(std::string_view stored, TStoredText form);
// False (with "?" for what does not fit) when the code page cannot hold the text.
bool TextToStored(std::string_view text, TStoredText form, std::string& out);
// The form a writer chooses: the code page when it holds every text.
template <typename Texts>
TStoredText StoredFormFor(const Texts& texts) {
  for (const auto& t : texts)
    if (!FitsCodePage(t)) return TStoredText::Utf8;
  return TStoredText::CodePage;
}

// A text file the publisher wrote and the package carries as it is (a layout
// file, Pages.txt): UTF-8 when it begins with the UTF-8 mark or is valid UTF-8,
// otherwise Windows-1252. Text in the code page that is also valid UTF-8 needs
// two or more letters in a row that no language writes ("Ã©"), so the guess
// does not misread a real file.
std::string PublisherTextToUtf8(std::string_view bytes);

// Case folding of text: A-Z and the letters of Windows-1252 (À-Þ but ×, Š, Œ,
// Ž, Ÿ) against their small forms, as the code page programs always did; every
// other character compares as it is.
std::string TextLowerCase(std::string_view utf8);
bool TextSameText(std::string_view a, std::string_view b);

// How a text file is encoded, judged by its byte-order mark. UTF-16 without a
// mark is recognised when the first character is an ASCII one (one of its two
// bytes zero); without a mark, valid UTF-8 is UTF-8 and anything else
// Windows-1252.
enum class TTextFileEncoding { CodePage, Utf8, Utf16LE, Utf16BE };
TTextFileEncoding DetectTextFileEncoding(std::string_view bytes, size_t& markSize);
const char* TextFileEncodingName(TTextFileEncoding encoding);
// The bytes of a UTF-16 file (mark removed) as UTF-8; an odd last byte and
// unpaired surrogates become U+FFFD.
std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian);
