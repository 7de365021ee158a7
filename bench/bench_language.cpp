// Figures for marker expansion: every string of a table translated once (as a
// wizard does on a language switch), for tables whose strings refer to each
// other in a chain, to themselves, or not at all. Prints figures; not a test.
#include <chrono>
#include <cstdio>
#include <string>

#include "language_tables.h"

using Clock = std::chrono::steady_clock;

namespace {
std::string File(const std::u16string& text) {
  std::string out("\xFF\xFE", 2);
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

std::u16string Number(int n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

void Run(const char* what, const std::u16string& body, int strings) {
  TLanguages set;
  const std::string bytes = File(u"Bench\r\n0409;\r\n" + body);
  set.AddLanguage(bytes.data(), bytes.size());
  set.Current = 0;
  size_t chars = 0;
  const auto start = Clock::now();
  for (int id = 1; id <= strings; ++id) chars += set.Translate(u"<LANG" + Number(id) + u">").size();
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("%-34s %5d strings  %9zu chars out  %8.2f ms  %6.1f ns/char\n", what, strings, chars, ms,
              chars ? ms * 1e6 / double(chars) : 0.0);
}
}  // namespace

int main() {
  for (int strings : {100, 1000}) {
    std::u16string plain, chain, self;
    for (int id = 1; id <= strings; ++id) {
      plain += Number(id) + u" Caption number " + Number(id) + u"\r\n";
      chain += Number(id) + u" step <LANG" + Number(id % strings + 1) + u">\r\n";
      self += Number(id) + u" <LA" + u"<LANG" + Number(id) + u"> and more text\r\n";
    }
    Run("plain captions", plain, strings);
    Run("chain through every string", chain, strings);
    Run("each string holds its own marker", self, strings);
  }
  return 0;
}
