// The one place where text changes encoding.
//
// Three encodings meet in the system: 8-bit text in the ANSI code page (names
// in packages, setup information, compiled script parameters, install log,
// registry and file paths handed to the system), UTF-16 (language tables and
// everything shown to the user) and UTF-8 (host paths and messages of the
// command-line tools). The ANSI code page is taken as Windows-1252 on every
// host, so a package reads the same way wherever it is built or run.
#pragma once

#include <string>
#include <string_view>

// Windows-1252 to UTF-16. Every byte has a value (the five bytes the code page
// leaves undefined map to the control characters of the same number, as the
// system's own conversion does).
std::u16string AnsiToUtf16(std::string_view ansi);
// UTF-16 to Windows-1252. Characters the code page cannot hold become "?" and
// make the result false; unpaired surrogates count as such characters.
bool Utf16ToAnsi(std::u16string_view text, std::string& out);
std::string Utf16ToAnsiLossy(std::u16string_view text);

std::string AnsiToUtf8(std::string_view ansi);
// False (with "?" in out) for characters outside the code page or bytes that
// are not valid UTF-8.
bool Utf8ToAnsi(std::string_view utf8, std::string& out);

// Invalid UTF-8 sequences and unpaired surrogates become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);

// Host paths. Inside the programs a path of the machine is UTF-8 on every
// host (on Windows it becomes UTF-16 only where the system is called), while
// names in scripts and packages are ANSI code page text; these two are the
// only crossings between them.
inline std::string HostPathFromAnsi(std::string_view ansi) { return AnsiToUtf8(ansi); }
// False (with "?" in out) when the path holds a character the code page cannot
// hold, or is not valid UTF-8.
inline bool AnsiFromHostPath(std::string_view hostPath, std::string& out) { return Utf8ToAnsi(hostPath, out); }

// How a text file is encoded, judged by its byte-order mark. UTF-16 without a
// mark is recognised when the first character is an ASCII one (one of its two
// bytes zero); anything else is ANSI code page text.
enum class TTextFileEncoding { Ansi, Utf8, Utf16LE, Utf16BE };
TTextFileEncoding DetectTextFileEncoding(std::string_view bytes, size_t& markSize);
const char* TextFileEncodingName(TTextFileEncoding encoding);
// The bytes of a UTF-16 file (mark removed) as UTF-8; an odd last byte and
// unpaired surrogates become U+FFFD.
std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian);
