// Byte buffers, the little-endian read cursor and stored strings.
//
// A stored string is an unsigned 16-bit little-endian byte count followed by
// that many bytes of 8-bit text: the string encoding of every file the system
// writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "file_stream.h"
#include "tarn_error.h"
#include "text_encoding.h"

using TBytes = std::vector<uint8_t>;

inline constexpr size_t MaxStoredStringLength = 0xFFFF;

// Raised when a text cannot be represented in a file format (a stored string
// of more than 65,535 bytes, a list of more than 65,535 entries).
class EFormatLimit : public ETarnError {
 public:
  using ETarnError::ETarnError;
};

// A read cursor over memory owned by someone else. Reads are shortened at the
// end of the buffer and never go past Size; the typed reads report whether the
// whole value was there.
class TBufferManager {
 public:
  TBufferManager(const void* data, int32_t size)
      : Data(static_cast<const uint8_t*>(data)), Position(0), Size(data ? size : 0) {}

  const uint8_t* Data;
  int32_t Position;
  int32_t Size;

  // The next count bytes (fewer at the end); got is how many were copied.
  TBytes Read(int32_t count, int32_t& got);
  // Copies the next count bytes (fewer at the end) to dest; returns how many.
  int32_t ReadInto(int32_t count, void* dest);
  // Sets the position without a check; later reads stay inside the buffer.
  void Seek(int32_t position) { Position = position; }
  int32_t Remaining() const;

  // Typed little-endian reads. Each returns false and leaves the value at 0
  // (or empty) when the buffer ends before the value is complete; the cursor
  // then stands at the end of the buffer.
  bool ReadUInt8(uint8_t& value);
  bool ReadInt16(int16_t& value);
  bool ReadUInt16(uint16_t& value);
  bool ReadInt32(int32_t& value);
  bool ReadUInt32(uint32_t& value);
  bool ReadUInt64(uint64_t& value);
  bool ReadString(std::string& value);
  // A stored string as text (UTF-8), read in the form its file holds.
  bool ReadText(std::string& value, TStoredText form);
};

// Little-endian appenders for writers that build a record in memory.
void PutU8(TBytes& out, uint8_t v);
void PutU16(TBytes& out, uint16_t v);
void PutU32(TBytes& out, uint32_t v);
void PutU64(TBytes& out, uint64_t v);
void PutBytes(TBytes& out, const void* data, size_t size);
// Appends a stored string; raises EFormatLimit above 65,535 bytes.
void PutStoredString(TBytes& out, std::string_view text);
// Appends a text (UTF-8) as a stored string of the given form; raises
// EFormatLimit when it is too long or the code page cannot hold it (a writer
// chooses the form from its texts first: StoredFormFor).
void PutStoredText(TBytes& out, std::string_view text, TStoredText form);
// The text EFormatLimit gives for a stored string of length bytes.
std::string StoredStringTooLong(size_t length);

// Little-endian loads from raw memory (the caller has checked the bounds).
inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t LoadU64(const uint8_t* p) { return LoadU32(p) | (static_cast<uint64_t>(LoadU32(p + 4)) << 32); }
inline void StoreU16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void StoreU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}

// Stored strings on a stream. WriteStoredString returns true when a write came
// up short (the error flag); it raises EFormatLimit above 65,535 bytes instead
// of writing a count that does not match the text. ReadStoredString returns
// false when the stream ends before the string is complete, keeping the bytes
// that came.
bool WriteStoredString(TStream& stream, std::string_view text);
bool ReadStoredString(TStream& stream, std::string& text);
