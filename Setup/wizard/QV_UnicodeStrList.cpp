/*
 * Reads UTF-16 text from a byte buffer into a list of lines, which callers then read back by
 * index. Get throws for any index outside the list.
 */
#include "QV_UnicodeStrList.h"

void TUnicodeStringList::LoadFromBuffer(const void* data, size_t size) {
  items_.clear();
  if (!data || size < 2) return;
  // The first two bytes are skipped unread. Halving the rest drops an odd trailing byte, so a size
  // of 7 gives 2 code units.
  const uint8_t* bytes = static_cast<const uint8_t*>(data) + 2;
  const size_t count = (size - 2) / 2;
  // Each code unit is read low byte first.
  auto at = [bytes](size_t i) { return static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };

  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    const char16_t c = at(i);
    // Only a carriage return ends a line, so "a\r\nb" yields "a" and "b": the line feed just moves
    // the start past itself.
    if (c == u'\r') {
      std::u16string line;
      line.reserve(i - start);
      for (size_t k = start; k < i; ++k) line.push_back(at(k));
      Add(std::move(line));
      start = i + 1;
    } else if (c == u'\n') {
      start = i + 1;
    }
  }
  // Text after the last carriage return becomes a final line; a trailing carriage return adds no
  // empty line.
  if (start < count) {
    std::u16string line;
    for (size_t k = start; k < count; ++k) line.push_back(at(k));
    Add(std::move(line));
  }
}

void TUnicodeStringList::Add(std::u16string text) {
  TUniItem item;
  item.Text = std::move(text);
  items_.push_back(std::move(item));
}

const std::u16string& TUnicodeStringList::Get(int32_t index) const {
  if (index < 0 || index >= Count())
    throw EListIndexError("List index out of bounds (" + std::to_string(index) + ")");
  return items_[static_cast<size_t>(index)].Text;
}
