#include "text_replace.h"

namespace {
template <typename C>
C FoldAscii(C c) {
  return (c >= C('A') && c <= C('Z')) ? C(c + ('a' - 'A')) : c;
}

// First position at or after from where search occurs, or npos.
template <typename C>
size_t FindFolded(std::basic_string_view<C> text, std::basic_string_view<C> search, size_t from) {
  if (search.empty() || text.size() < search.size()) return std::basic_string_view<C>::npos;
  const C first = FoldAscii(search[0]);
  for (size_t i = from; i + search.size() <= text.size(); ++i) {
    if (FoldAscii(text[i]) != first) continue;
    size_t j = 1;
    while (j < search.size() && FoldAscii(text[i + j]) == FoldAscii(search[j])) ++j;
    if (j == search.size()) return i;
  }
  return std::basic_string_view<C>::npos;
}

template <typename C>
std::basic_string<C> ReplaceAllImpl(std::basic_string_view<C> text, std::basic_string_view<C> search,
                                    std::basic_string_view<C> replacement) {
  std::basic_string<C> s(text.data(), text.size());
  if (search.empty()) return s;
  const bool selfFeeding = FindFolded(replacement, search, 0) != std::basic_string_view<C>::npos;
  size_t from = 0;
  for (;;) {
    size_t at = FindFolded(std::basic_string_view<C>(s), search, from);
    if (at == std::basic_string_view<C>::npos) return s;
    s.replace(at, search.size(), replacement);
    if (selfFeeding) {
      from = at + replacement.size();
    } else {
      // Nothing before the match changed and nothing matched there, so a new
      // match can only start where it overlaps the inserted text; starting
      // here gives the same result as searching from the beginning.
      from = at >= search.size() - 1 ? at - (search.size() - 1) : 0;
    }
  }
}
}  // namespace

std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement) {
  return ReplaceAllImpl(text, search, replacement);
}
std::u16string ReplaceAll(std::u16string_view text, std::u16string_view search, std::u16string_view replacement) {
  return ReplaceAllImpl(text, search, replacement);
}
