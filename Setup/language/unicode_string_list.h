// A list of UTF-16 lines cut from a language file's bytes.
//
// Line rule (the language file format depends on it exactly): a carriage
// return ends a line, even an empty one; a line feed only moves the start of
// the current line past itself, so text before a bare line feed is dropped;
// what follows the last carriage return is one more line when it is not
// empty. The first two bytes (the byte-order mark) are skipped unexamined and
// a trailing odd byte is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tarn_error.h"

// Raised for an index outside the list; the message is the platform list
// class's "List index out of bounds (n)".
class EListIndexError : public ETarnError {
 public:
  using ETarnError::ETarnError;
};

struct TUniItem {
  std::u16string Text;
  int32_t Value = 0;
};

class TUnicodeStringList {
 public:
  // Replaces the list with the lines of a UTF-16 little-endian buffer.
  void LoadFromBuffer(const void* data, size_t size);
  void Add(std::u16string text);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Raises EListIndexError outside 0 .. Count() - 1.
  const std::u16string& Get(int32_t index) const;
  // The line of the buffer, counted from 1 as an editor counts them (CR LF,
  // CR and LF each end one), on which item index begins; 0 for items added
  // with Add or an index outside the list.
  int32_t LineOf(int32_t index) const;
  void Clear() {
    items_.clear();
    lines_.clear();
  }

 private:
  std::vector<TUniItem> items_;
  std::vector<int32_t> lines_;
};
