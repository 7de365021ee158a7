// Wide text for the Windows functions. Its own traits type makes it a string
// type the C++ library does not ship compiled: only the members the programs
// use are built into them, where std::wstring brings the library's whole copy.
#pragma once

#include <string>

struct TWideTraits : std::char_traits<wchar_t> {};
using WideString = std::basic_string<wchar_t, TWideTraits>;
