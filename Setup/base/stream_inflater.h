// Inflates a zlib stream as far as it goes, for the package reader's report
// on an entry the fast inflater turned down: how many bytes the stream gives
// before it ends, breaks off or turns out damaged, and what is wrong with it.
//
// The answers are zlib's: the same length for a stream that breaks off, the
// same text for a damaged one. Bytes beyond the room given are counted, not
// kept. Plain, bit-by-bit code: it only runs on streams that failed already.
#pragma once

#include <cstddef>
#include <cstdint>

enum class InflateEnd {
  Complete,         // the stream and its checksum are whole
  BrokenOff,        // the input ends inside the stream
  Damaged,          // Problem says why
  NeedsDictionary,  // the stream was made with a preset dictionary
};

struct TInflateOutcome {
  InflateEnd End = InflateEnd::Complete;
  size_t Produced = 0;            // inflated bytes, counted beyond the room too
  const char* Problem = nullptr;  // zlib's text, for Damaged
};

TInflateOutcome InflateAsFarAsItGoes(const uint8_t* stream, size_t size, uint8_t* out, size_t capacity);
