#include "number_format.h"

#include <cmath>
#include <vector>

namespace {
// The exact decimal value of a finite, non-zero double: its significant
// digits (no leading or trailing zeros) and the decimal exponent of the first
// digit, so that the value is d1.d2d3... times 10 to the exponent. Every
// double is m * 2^e, which is m * 5^-e / 10^-e when e is negative, so the
// digits come from a product of small factors held in base 10^9 limbs.
struct TDecimal {
  std::string Digits;
  int Exponent = 0;
};

TDecimal ExactDecimal(double v) {
  int e2 = 0;
  const double fraction = std::frexp(std::fabs(v), &e2);  // in [0.5, 1)
  uint64_t m = static_cast<uint64_t>(std::ldexp(fraction, 53));
  e2 -= 53;
  while (m % 2 == 0) {
    m /= 2;
    ++e2;
  }
  std::vector<uint32_t> limbs;  // little-endian, base 10^9
  for (uint64_t n = m; n; n /= 1000000000u) limbs.push_back(static_cast<uint32_t>(n % 1000000000u));
  auto multiply = [&limbs](uint32_t factor) {
    uint64_t carry = 0;
    for (uint32_t& limb : limbs) {
      const uint64_t x = static_cast<uint64_t>(limb) * factor + carry;
      limb = static_cast<uint32_t>(x % 1000000000u);
      carry = x / 1000000000u;
    }
    for (; carry; carry /= 1000000000u) limbs.push_back(static_cast<uint32_t>(carry % 1000000000u));
  };
  // 2^e or 5^-e, at most 2^13 or 5^13 at a time (5^13 still fits 32 bits).
  for (int k = e2 > 0 ? e2 : -e2; k > 0; k -= 13) {
    const int step = k < 13 ? k : 13;
    uint32_t factor = 1;
    for (int i = 0; i < step; ++i) factor *= e2 > 0 ? 2 : 5;
    multiply(factor);
  }
  TDecimal d;
  char chunk[16];
  for (size_t i = limbs.size(); i-- > 0;) {
    uint32_t limb = limbs[i];
    for (int j = 8; j >= 0; --j, limb /= 10) chunk[j] = static_cast<char>('0' + limb % 10);
    d.Digits.append(chunk, 9);
  }
  d.Digits.erase(0, d.Digits.find_first_not_of('0'));
  const int scale = e2 < 0 ? e2 : 0;  // the product is the value times 10^-e
  d.Exponent = static_cast<int>(d.Digits.size()) - 1 + scale;
  d.Digits.erase(d.Digits.find_last_not_of('0') + 1);
  return d;
}

// Keeps the first count digits (count may be 0 or less: nothing kept),
// rounding half to even on the exact value as the standard conversions do.
// The result has exactly max(count, 0) digits or, after a carry into a new
// first digit, the exponent grows by one.
void RoundDigits(TDecimal& d, int count) {
  if (count >= static_cast<int>(d.Digits.size())) {
    d.Digits.append(static_cast<size_t>(count) - d.Digits.size(), '0');
    return;
  }
  bool up = false;
  if (count >= 0) {
    const char next = d.Digits[static_cast<size_t>(count)];
    const bool exactHalf = next == '5' && static_cast<size_t>(count) + 1 == d.Digits.size();
    const bool lastOdd = count > 0 && (d.Digits[static_cast<size_t>(count) - 1] - '0') % 2 == 1;
    up = next > '5' || (next == '5' && (!exactHalf || lastOdd));
  }
  d.Digits.resize(static_cast<size_t>(count > 0 ? count : 0));
  if (!up) return;
  for (size_t i = d.Digits.size(); i-- > 0;) {
    if (d.Digits[i] != '9') {
      ++d.Digits[i];
      return;
    }
    d.Digits[i] = '0';
  }
  // All nines (or nothing kept): a new first digit.
  d.Digits.insert(d.Digits.begin(), '1');
  if (count > 0) d.Digits.pop_back();
  ++d.Exponent;
}

// d.ddddddesXX, precision digits after the point, at least two exponent
// digits (a finite, non-zero v).
std::string Scientific(double v, int precision) {
  TDecimal d = ExactDecimal(v);
  RoundDigits(d, precision + 1);
  std::string out = std::signbit(v) ? "-" : "";
  out += d.Digits[0];
  if (precision > 0) out += "." + d.Digits.substr(1);
  out += d.Exponent < 0 ? "e-" : "e+";
  const int exponent = d.Exponent < 0 ? -d.Exponent : d.Exponent;
  if (exponent < 10) out += '0';
  return out + std::to_string(exponent);
}

// Fixed notation with 2 decimals while the integer part has at most 7 digits,
// scientific otherwise.
std::string FixedTwoDecimals(double v) {
  if (std::fabs(v) >= 1e7) return Scientific(v, 6);
  std::string digits = "000";  // zero: the integer 0 and two decimals
  if (v != 0) {
    TDecimal d = ExactDecimal(v);
    // Digits up to the second decimal: the integer part's plus two.
    const int count = d.Exponent + 3;
    RoundDigits(d, count);
    if (!d.Digits.empty()) digits = d.Digits;
    if (d.Exponent + 3 > count) digits = "1" + std::string(static_cast<size_t>(count), '0');
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  }
  std::string out = std::signbit(v) ? "-" : "";
  return out + digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
}
}  // namespace

std::string SizeText(int64_t bytes) {
  static const char* const kUnits[] = {"Bytes", "KB", "MB", "GB"};
  double v = static_cast<double>(bytes);
  int unit = 0;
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
  // Correctly rounded to 15 significant digits, trailing zeros dropped.
  TDecimal d = ExactDecimal(value);
  RoundDigits(d, 15);
  std::string digits = d.Digits;
  const int exponent = d.Exponent;
  const bool negative = value < 0;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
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
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

std::string Hex8(uint32_t value) {
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = "0123456789abcdef"[value & 15];
  return text;
}
