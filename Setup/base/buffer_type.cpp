/*
 * Implements the bounded read cursor over borrowed memory and the little-endian appenders that
 * build records. Typed reads go through ReadFixed, which either copies the whole value or parks
 * the cursor at Size so that later reads fail as well. Stored strings are a 16-bit count followed
 * by the bytes; PutStoredString writes them, and ReadString or, on a stream, ReadStoredString
 * reads them.
 */
#include "buffer_type.h"

#include <cstring>

int32_t TBufferManager::Remaining() const {
  // A cursor that Seek moved outside the buffer, including a negative one, counts as having
  // nothing left, so reads through it copy nothing.
  if (Position < 0 || Position >= Size) return 0;
  return Size - Position;
}

TBytes TBufferManager::Read(int32_t count, int32_t& got) {
  got = 0;
  int32_t n = Remaining();
  if (count < n) n = count;
  // A zero or negative count also lands here and yields nothing.
  if (n <= 0) return {};
  TBytes out(Data + Position, Data + Position + n);
  Position += n;
  got = n;
  return out;
}

int32_t TBufferManager::ReadInto(int32_t count, void* dest) {
  int32_t n = Remaining();
  if (count < n) n = count;
  if (n <= 0) return 0;
  std::memcpy(dest, Data + Position, static_cast<size_t>(n));
  Position += n;
  return n;
}

namespace {
// Reads a fixed-width value; on a short read the cursor moves to the end so
// that every later read fails as well.
bool ReadFixed(TBufferManager& b, void* dest, int32_t width) {
  if (b.Remaining() < width) {
    if (b.Position < b.Size) b.Position = b.Size;
    return false;
  }
  b.ReadInto(width, dest);
  return true;
}
}  // namespace

bool TBufferManager::ReadUInt8(uint8_t& value) {
  value = 0;
  return ReadFixed(*this, &value, 1);
}

bool TBufferManager::ReadUInt16(uint16_t& value) {
  uint8_t b[2];
  value = 0;
  if (!ReadFixed(*this, b, 2)) return false;
  value = LoadU16(b);
  return true;
}

bool TBufferManager::ReadInt16(int16_t& value) {
  uint16_t v;
  bool ok = ReadUInt16(v);
  // The 16 bits are reinterpreted, so a stored 0xFFFF reads as -1. On failure v is 0, and so is
  // value.
  value = static_cast<int16_t>(v);
  return ok;
}

bool TBufferManager::ReadUInt32(uint32_t& value) {
  uint8_t b[4];
  value = 0;
  if (!ReadFixed(*this, b, 4)) return false;
  value = LoadU32(b);
  return true;
}

bool TBufferManager::ReadUInt64(uint64_t& value) {
  uint8_t b[8];
  value = 0;
  if (!ReadFixed(*this, b, 8)) return false;
  value = LoadU64(b);
  return true;
}

bool TBufferManager::ReadInt32(int32_t& value) {
  uint32_t v;
  bool ok = ReadUInt32(v);
  value = static_cast<int32_t>(v);
  return ok;
}

bool TBufferManager::ReadString(std::string& value) {
  value.clear();
  uint16_t count;
  if (!ReadUInt16(count)) return false;
  // When the body is short, the cursor jumps to the end and value stays empty, even though the
  // count itself was read.
  if (Remaining() < count) {
    Position = Size;
    return false;
  }
  value.assign(reinterpret_cast<const char*>(Data + Position), count);
  Position += count;
  return true;
}

void PutU8(TBytes& out, uint8_t v) { out.push_back(v); }
void PutU16(TBytes& out, uint16_t v) {
  // Low byte first: 0x1234 appends 0x34, then 0x12.
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutU32(TBytes& out, uint32_t v) {
  uint8_t b[4];
  StoreU32(b, v);
  out.insert(out.end(), b, b + 4);
}
void PutU64(TBytes& out, uint64_t v) {
  // The low 32 bits come first, matching LoadU64.
  PutU32(out, static_cast<uint32_t>(v));
  PutU32(out, static_cast<uint32_t>(v >> 32));
}

void PutBytes(TBytes& out, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

std::string StoredStringTooLong(size_t length) {
  return "text of " + std::to_string(length) + " bytes does not fit a stored string (at most 65535)";
}

bool TBufferManager::ReadText(std::string& value, TStoredText form) {
  std::string stored;
  const bool ok = ReadString(stored);
  // The conversion runs even after a failed read, on the empty string that ReadString left.
  value = StoredToText(stored, form);
  return ok;
}

void PutStoredText(TBytes& out, std::string_view text, TStoredText form) {
  std::string stored;
  if (!TextToStored(text, form, stored))
    Raise(EFormatLimit("the text \"" + std::string(text) + "\" holds characters outside the Windows-1252 code page"));
  PutStoredString(out, stored);
}

void PutStoredString(TBytes& out, std::string_view text) {
  if (text.size() > MaxStoredStringLength) Raise(EFormatLimit(StoredStringTooLong(text.size())));
  PutU16(out, static_cast<uint16_t>(text.size()));
  PutBytes(out, text.data(), text.size());
}

bool WriteStoredString(TStream& stream, std::string_view text) {
  TBytes bytes;
  PutStoredString(bytes, text);
  // The result is inverted: true means the stream took fewer bytes than the record holds.
  return !stream.WriteExact(bytes.data(), bytes.size());
}

bool ReadStoredString(TStream& stream, std::string& text) {
  text.clear();
  uint8_t b[2];
  if (!stream.ReadExact(b, 2)) return false;
  uint16_t count = LoadU16(b);
  text.resize(count);
  // A zero count skips the read. Otherwise a short stream keeps the bytes that arrived, and the
  // function reports false.
  size_t got = count ? stream.Read(text.data(), count) : 0;
  text.resize(got);
  return got == count;
}
