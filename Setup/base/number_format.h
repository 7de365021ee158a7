// Number formatting shared by the wizard, the progress texts and the pak
// password cipher. The decimal separator is always "." whatever the locale.
#pragma once

#include <cstdint>
#include <string>

// Byte count scaled to "Bytes", "KB", "MB" or "GB" with two decimals,
// e.g. 1536 -> "1.50 KB", -1 -> "-1.00 Bytes".
std::string SizeText(int64_t bytes);

// General format with up to 15 significant digits, fixed notation unless the
// decimal exponent is below -4 or at least 15 ("E" notation); ".0" is appended
// when the result holds no ".". FloatText(1) == "1.0", FloatText(0.5) == "0.5".
std::string FloatText(double value);

// Eight lower-case hexadecimal digits, e.g. 0x1f -> "0000001f" (names of
// working files; no printf, which would bring its floating-point code along).
std::string Hex8(uint32_t value);
