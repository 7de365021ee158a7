/*
 * Formats numbers as display text. SizeText scales a byte count into Bytes, KB, MB or GB, and
 * FloatText prints a double with up to 15 significant digits in plain or E notation. Both build
 * their digits with std::to_chars, so the output does not depend on the C locale.
 */
#include "QV_Global.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
// Fixed notation with 2 decimals while the integer part has at most 7 digits,
// scientific otherwise.
std::string FixedTwoDecimals(double v) {
  char buf[64];
  // From eight integer digits on, scientific notation with six decimals takes over from two fixed
  // decimals.
  if (std::fabs(v) >= 1e7) {
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 6);
    return std::string(buf, r.ptr);
  }
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return std::string(buf, r.ptr);
}
}  // namespace

std::string SizeText(int64_t bytes) {
  static const char* const kUnits[] = {"Bytes", "KB", "MB", "GB"};
  double v = static_cast<double>(bytes);
  int unit = 0;
  // Divides until the next unit would leave a zero whole part, then undoes that last division. For
  // 1536: 1.5 gives unit 1, then 0.0015 is restored to 1.5, so the result is "1.50 KB". At GB the
  // loop stops whatever the size.
  for (;;) {
    v /= 1024.0;
    double t = std::trunc(v);
    // A whole unit more: move up. (Negative counts scale the same way as
    // positive ones.)
    if (t != 0) ++unit;
    if (t == 0) {
      v *= 1024.0;
      break;
    }
    if (unit == 3) break;
  }
  return FixedTwoDecimals(v) + " " + kUnits[unit];
}

std::string FloatText(double value) {
  if (value == 0) return "0.0";
  if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
  // Correctly rounded to 15 significant digits: d.dddddddddddddde[+-]x
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  std::string sci(buf, r.ptr);
  size_t e = sci.find('e');
  int exponent = std::atoi(sci.c_str() + e + 1);
  bool negative = sci[0] == '-';
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < e; ++i)
    if (sci[i] != '.') digits += sci[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // For 0.00012 the exponent is -4 and the digits are "12", so this takes the plain branch: "0."
  // plus three zeros plus "12".
  if (exponent < -4 || exponent >= 15) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exponent);
  } else if (exponent < 0) {
    out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else {
    size_t intDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
      out += digits + std::string(intDigits - digits.size(), '0');
    } else {
      out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
    }
  }
  // Whole values keep a decimal point: 123 gives the digits "123" with exponent 2, so "123"
  // becomes "123.0".
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}
