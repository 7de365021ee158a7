// The compiled script: the "CompiledLines" package entry and its lines.
//
// Stored form (little-endian, strings as stored strings):
//   u16 line count L
//   L x { i32 CommandIndex, i32 LineIndex, i32 parameter count N,
//         N stored strings }
// The stored order (command, line index, count) differs from TCompLine's
// field order. No magic, version or checksum: the package's entry checksum
// covers it. Bytes after the last line are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "buffer_type.h"

struct TCompLine {
  // One-based position in the command table; 0 or less: a label line (one
  // parameter, the label's name) or an empty line (no parameters).
  int32_t CommandIndex = 0;
  std::vector<std::string> Params;
  // Kept equal to Params.size() by every writer in this program; stored
  // separately because the file format carries it.
  int32_t ParamCount = 0;
  // The line's own position; passed to commands as stored.
  int32_t LineIndex = 0;

  // Appends a parameter and keeps ParamCount in step.
  void AddParam(std::string text);
  // Parameter n counted from 1; empty when the line has fewer.
  const std::string& Param(int32_t n) const;
};

class TCompLines {
 public:
  std::vector<TCompLine> Lines;

  // Replaces Lines with the entry's lines. A damaged entry (counts that run
  // past its end, a negative parameter count) never reads beyond size: the
  // lines read completely are kept, the first incomplete one and everything
  // after it are dropped, and false is returned.
  // form: how the package holds its texts (TPak::TextForm).
  bool LoadFromBuffer(const void* data, int32_t size, TStoredText form = TStoredText::CodePage);
  // Stored form. Raises EFormatLimit for more than 65,535 lines, a
  // parameter above 65,535 bytes or one the form cannot hold.
  TBytes SaveToBuffer(TStoredText form = TStoredText::CodePage) const;
  // Every parameter, for StoredFormFor.
  std::vector<std::string> Texts() const;
};
