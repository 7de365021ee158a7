#include "compiled_lines.h"

void TCompLine::AddParam(std::string text) {
  Params.push_back(std::move(text));
  ParamCount = static_cast<int32_t>(Params.size());
}

const std::string& TCompLine::Param(int32_t n) const {
  static const std::string empty;
  if (n < 1 || static_cast<size_t>(n) > Params.size()) return empty;
  return Params[static_cast<size_t>(n - 1)];
}

bool TCompLines::LoadFromBuffer(const void* data, int32_t size, TStoredText form) {
  Lines.clear();
  TBufferManager reader(data, size);
  uint16_t count = 0;
  if (!reader.ReadUInt16(count)) return false;
  Lines.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    TCompLine line;
    int32_t params = 0;
    if (!reader.ReadInt32(line.CommandIndex) || !reader.ReadInt32(line.LineIndex) || !reader.ReadInt32(params))
      return false;
    // Each parameter needs at least its two length bytes: a count larger than
    // what is left cannot be honest, and must not size a vector.
    if (params < 0 || params > reader.Remaining() / 2) return false;
    line.Params.resize(static_cast<size_t>(params));
    for (std::string& p : line.Params)
      if (!reader.ReadText(p, form)) return false;
    line.ParamCount = params;
    Lines.push_back(std::move(line));
  }
  return true;
}

std::vector<std::string> TCompLines::Texts() const {
  std::vector<std::string> texts;
  for (const TCompLine& line : Lines) texts.insert(texts.end(), line.Params.begin(), line.Params.end());
  return texts;
}

TBytes TCompLines::SaveToBuffer(TStoredText form) const {
  if (Lines.size() > 0xFFFF)
    Raise(EFormatLimit("a compiled script holds at most 65535 lines, not " + std::to_string(Lines.size())));
  TBytes out;
  PutU16(out, static_cast<uint16_t>(Lines.size()));
  for (const TCompLine& line : Lines) {
    PutU32(out, static_cast<uint32_t>(line.CommandIndex));
    PutU32(out, static_cast<uint32_t>(line.LineIndex));
    // The stored count is the number of strings that follow; a ParamCount
    // out of step with Params would make the entry unreadable.
    PutU32(out, static_cast<uint32_t>(line.Params.size()));
    for (const std::string& p : line.Params) PutStoredText(out, p, form);
  }
  return out;
}
