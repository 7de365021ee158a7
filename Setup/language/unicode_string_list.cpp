/*
 * Cuts a UTF-16 little-endian buffer into lines and keeps, beside each line, the line of the file
 * it began on, so a parse error can name it. LoadFromBuffer fills both vectors through Add and
 * then overwrites the 0 that Add stores.
 */
#include "unicode_string_list.h"

void TUnicodeStringList::LoadFromBuffer(const void* data, size_t size) {
  Clear();
  if (!data || size < 2) return;
  const uint8_t* bytes = static_cast<const uint8_t*>(data) + 2;
  // The two mark bytes are skipped and a trailing odd byte is dropped, so a 7-byte buffer gives
  // count 2.
  const size_t count = (size - 2) / 2;
  auto at = [bytes](size_t i) { return static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };

  size_t start = 0;
  int32_t line = 1, startLine = 1;
  auto addLine = [&](size_t end) {
    std::u16string text;
    text.reserve(end - start);
    for (size_t k = start; k < end; ++k) text.push_back(at(k));
    Add(std::move(text));
    lines_.back() = startLine;
  };
  for (size_t i = 0; i < count; ++i) {
    const char16_t c = at(i);
    if (c == u'\r') {
      addLine(i);
      ++line;
      start = i + 1;
      startLine = line;
    } else if (c == u'\n') {
      // A line feed right after a carriage return is part of the same break, which the carriage
      // return already counted, so CR LF advances line once.
      if (i == 0 || at(i - 1) != u'\r') ++line;
      start = i + 1;
      startLine = line;
    }
  }
  // Text after the last break is one more line only when not empty; a final CR LF leaves start at
  // count and adds nothing.
  if (start < count) addLine(count);
}

void TUnicodeStringList::Add(std::u16string text) {
  TUniItem item;
  item.Text = std::move(text);
  items_.push_back(std::move(item));
  lines_.push_back(0);
}

int32_t TUnicodeStringList::LineOf(int32_t index) const {
  return index < 0 || index >= Count() ? 0 : lines_[static_cast<size_t>(index)];
}

const std::u16string& TUnicodeStringList::Get(int32_t index) const {
  if (index < 0 || index >= Count())
    Raise(EListIndexError("List index out of bounds (" + std::to_string(index) + ")"));
  return items_[static_cast<size_t>(index)].Text;
}
