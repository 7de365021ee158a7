/*
 * Decodes a zlib stream using a bit reader over the input, a canonical Huffman builder and block
 * readers for stored, fixed and dynamic blocks. Run checks the two-byte header, reads blocks until
 * the one marked last, then compares the big-endian trailer with an Adler-32 sum that Put keeps as
 * each byte comes out. Every output byte goes through Put, which stores it while there is room,
 * keeps it in a 32 KiB window for back-references and counts it. Every reader returns BrokenOff
 * when the input runs out and Damaged with zlib's message on invalid data.
 */
#include "stream_inflater.h"

#include <cstring>
#include <memory>

namespace {

constexpr uint16_t LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                       33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                       1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr uint8_t DistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr size_t WindowSize = 32768;

// A canonical Huffman code: how many codes of each length, and the symbols
// in code order.
struct THuffman {
  uint16_t Count[16] = {};
  uint16_t Symbol[288] = {};
  // Longest is 0 when no symbol has a code, which Decode and Dynamic treat as a code without
  // symbols.
  int Longest = 0;
};

enum class CodeShape { Complete, Incomplete, OverSubscribed };

// Counts codes per length, then walks lengths 1-15 doubling the code space left: lengths {1,2,2}
// leave 2-1=1 then 2-2=0, so Complete; {1,1,1} gives 2-3<0, so OverSubscribed and no symbols are
// placed. Length 0 means unused, so Count[0] is cleared before this check.
CodeShape Build(THuffman& code, const uint8_t* lengths, int n) {
  std::memset(code.Count, 0, sizeof code.Count);
  code.Longest = 0;
  for (int s = 0; s < n; ++s) ++code.Count[lengths[s]];
  code.Count[0] = 0;
  for (int len = 1; len < 16; ++len)
    if (code.Count[len]) code.Longest = len;
  int left = 1;
  for (int len = 1; len < 16; ++len) {
    left = left * 2 - code.Count[len];
    if (left < 0) return CodeShape::OverSubscribed;
  }
  uint16_t offset[16] = {};
  // offset[len] is the slot of the first symbol of that length, so symbols end up sorted by length
  // and then by symbol value.
  for (int len = 1; len < 15; ++len) offset[len + 1] = offset[len] + code.Count[len];
  for (int s = 0; s < n; ++s)
    if (lengths[s]) code.Symbol[offset[lengths[s]]++] = static_cast<uint16_t>(s);
  return left > 0 ? CodeShape::Incomplete : CodeShape::Complete;
}

enum class Step { Ok, BrokenOff, Invalid };

// Holds one stream's state: the input position with up to 64 buffered bits, the output and its
// count, the window and the running checksum.
class TInflater {
 public:
  TInflater(const uint8_t* in, size_t size, uint8_t* out, size_t capacity)
      : in_(in), size_(size), out_(out), capacity_(capacity) {}

  TInflateOutcome Run();

 private:
  // Loads whole bytes, lowest bit first, until enough bits are buffered; false means the input is
  // used up, and the bits already buffered stay.
  bool Need(int bits) {
    while (count_ < bits) {
      if (pos_ == size_) return false;
      bits_ |= static_cast<uint64_t>(in_[pos_++]) << count_;
      count_ += 8;
    }
    return true;
  }
  // Callers Need the bits first; bits leave from the low end, so multi-bit fields come out least
  // significant bit first.
  uint32_t Take(int bits) {
    const uint32_t value = static_cast<uint32_t>(bits_ & ((uint64_t(1) << bits) - 1));
    bits_ >>= bits;
    count_ -= bits;
    return value;
  }
  void ToByte() { Take(count_ % 8); }

  // One symbol, bit by bit. A code without any symbols is zlib's table that
  // fails on the first bit; an incomplete code fails once its longest length
  // is passed.
  Step Decode(const THuffman& code, int& symbol) {
    if (code.Longest == 0) {
      if (!Need(1)) return Step::BrokenOff;
      Take(1);
      return Step::Invalid;
    }
    // first is the first code of the current length and index the count of shorter symbols; bits
    // arrive most significant first. With Count[1]=1 and Count[2]=2, bit 1 gives value 1, not
    // below 1, so first becomes 2; a next bit 0 gives value 2 and Symbol[1].
    int value = 0, first = 0, index = 0;
    for (int len = 1; len <= code.Longest; ++len) {
      if (!Need(1)) return Step::BrokenOff;
      value |= static_cast<int>(Take(1));
      const int count = code.Count[len];
      if (value - first < count) {
        symbol = code.Symbol[index + value - first];
        return Step::Ok;
      }
      index += count;
      first = (first + count) << 1;
      value <<= 1;
    }
    return Step::Invalid;
  }

  // Bytes past capacity are still counted and put in the window, so Produced keeps counting and
  // back-references stay right. The sums are reduced every 5552 bytes, zlib's bound for 32-bit
  // Adler-32 sums.
  void Put(uint8_t byte) {
    if (produced_ < capacity_) out_[produced_] = byte;
    window_[produced_ % WindowSize] = byte;
    ++produced_;
    sum1_ += byte;
    sum2_ += sum1_;
    if (++pending_ == 5552) FoldChecksum();
  }
  void FoldChecksum() {
    sum1_ %= 65521;
    sum2_ %= 65521;
    pending_ = 0;
  }

  // Each block's reader ends with Complete when the block is whole.
  TInflateOutcome End(InflateEnd end, const char* problem = nullptr) const { return {end, produced_, problem}; }
  TInflateOutcome Stored();
  TInflateOutcome Dynamic(THuffman& lengths, THuffman& distances);
  TInflateOutcome Codes(const THuffman& lengths, const THuffman& distances);

  const uint8_t* in_;
  size_t size_, pos_ = 0;
  uint64_t bits_ = 0;
  int count_ = 0;
  uint8_t* out_;
  size_t capacity_, produced_ = 0;
  uint8_t window_[WindowSize];
  uint32_t sum1_ = 1, sum2_ = 0, pending_ = 0;
};

// A stored block starts at a byte boundary with LEN and its ones' complement NLEN, each 16 bits
// little-endian, followed by LEN raw bytes.
TInflateOutcome TInflater::Stored() {
  ToByte();
  if (!Need(32)) return End(InflateEnd::BrokenOff);
  const uint32_t length = Take(16), complement = Take(16);
  if (length != (~complement & 0xFFFF)) return End(InflateEnd::Damaged, "invalid stored block lengths");
  for (uint32_t i = 0; i < length; ++i) {
    if (!Need(8)) return End(InflateEnd::BrokenOff);
    Put(static_cast<uint8_t>(Take(8)));
  }
  return End(InflateEnd::Complete);
}

// Reads HLIT+257, HDIST+1 and HCLEN+4, the 3-bit code-length lengths in the permuted order, then
// run-length coded lengths for both codes into one array: 16 repeats the previous length 3-6
// times, 17 gives 3-10 zeros and 18 gives 11-138 zeros. A run may cross from literal lengths into
// distance lengths.
TInflateOutcome TInflater::Dynamic(THuffman& lengths, THuffman& distances) {
  if (!Need(14)) return End(InflateEnd::BrokenOff);
  const int nlen = static_cast<int>(Take(5)) + 257, ndist = static_cast<int>(Take(5)) + 1;
  const int ncode = static_cast<int>(Take(4)) + 4;
  if (nlen > 286 || ndist > 30) return End(InflateEnd::Damaged, "too many length or distance symbols");
  uint8_t lens[320] = {};
  for (int i = 0; i < ncode; ++i) {
    if (!Need(3)) return End(InflateEnd::BrokenOff);
    lens[CodeLengthOrder[i]] = static_cast<uint8_t>(Take(3));
  }
  THuffman codeLengths;
  const CodeShape shape = Build(codeLengths, lens, 19);
  // An empty code-length code is let through here and handled while reading; any other incomplete
  // one is rejected.
  if (shape == CodeShape::OverSubscribed || (shape == CodeShape::Incomplete && codeLengths.Longest != 0))
    return End(InflateEnd::Damaged, "invalid code lengths set");
  std::memset(lens, 0, sizeof lens);
  int have = 0;
  while (have < nlen + ndist) {
    int symbol = 0;
    if (codeLengths.Longest == 0) {  // zlib reads a length of 0 from each bit
      if (!Need(1)) return End(InflateEnd::BrokenOff);
      Take(1);
    } else if (Decode(codeLengths, symbol) != Step::Ok) {
      return End(InflateEnd::BrokenOff);  // a complete code never fails
    }
    if (symbol < 16) {
      lens[have++] = static_cast<uint8_t>(symbol);
      continue;
    }
    // repeat stays 0 for symbols 17 and 18.
    uint8_t repeat = 0;
    int copy = 0;
    if (symbol == 16) {
      if (!Need(2)) return End(InflateEnd::BrokenOff);
      if (have == 0) return End(InflateEnd::Damaged, "invalid bit length repeat");
      repeat = lens[have - 1];
      copy = 3 + static_cast<int>(Take(2));
    } else if (symbol == 17) {
      if (!Need(3)) return End(InflateEnd::BrokenOff);
      copy = 3 + static_cast<int>(Take(3));
    } else {
      if (!Need(7)) return End(InflateEnd::BrokenOff);
      copy = 11 + static_cast<int>(Take(7));
    }
    if (have + copy > nlen + ndist) return End(InflateEnd::Damaged, "invalid bit length repeat");
    while (copy--) lens[have++] = repeat;
  }
  // Without a code for symbol 256 no block could end.
  if (lens[256] == 0) return End(InflateEnd::Damaged, "invalid code -- missing end-of-block");
  // An incomplete code is allowed only as one code of one bit, and the
  // distances may have no code at all.
  CodeShape built = Build(lengths, lens, nlen);
  if (built == CodeShape::OverSubscribed || (built == CodeShape::Incomplete && lengths.Longest != 1))
    return End(InflateEnd::Damaged, "invalid literal/lengths set");
  built = Build(distances, lens + nlen, ndist);
  if (built == CodeShape::OverSubscribed ||
      (built == CodeShape::Incomplete && distances.Longest != 1 && distances.Longest != 0))
    return End(InflateEnd::Damaged, "invalid distances set");
  return End(InflateEnd::Complete);
}

// Symbols below 256 are literals, 256 ends the block, and 257-285 pick a length base plus extra
// bits: symbol 266 is index 9, base 13 with one extra bit, giving 13 or 14.
TInflateOutcome TInflater::Codes(const THuffman& lengths, const THuffman& distances) {
  for (;;) {
    int symbol = 0;
    Step step = Decode(lengths, symbol);
    if (step == Step::BrokenOff) return End(InflateEnd::BrokenOff);
    if (step == Step::Invalid || symbol > 285) return End(InflateEnd::Damaged, "invalid literal/length code");
    if (symbol < 256) {
      Put(static_cast<uint8_t>(symbol));
      continue;
    }
    if (symbol == 256) return End(InflateEnd::Complete);
    symbol -= 257;
    if (!Need(LengthExtra[symbol])) return End(InflateEnd::BrokenOff);
    const size_t length = LengthBase[symbol] + Take(LengthExtra[symbol]);
    step = Decode(distances, symbol);
    if (step == Step::BrokenOff) return End(InflateEnd::BrokenOff);
    if (step == Step::Invalid || symbol > 29) return End(InflateEnd::Damaged, "invalid distance code");
    if (!Need(DistanceExtra[symbol])) return End(InflateEnd::BrokenOff);
    const size_t distance = DistanceBase[symbol] + Take(DistanceExtra[symbol]);
    // The distance counts back from the end of the output and may not reach before its first byte;
    // the longest, 24577 plus 8191, is 32768, the window's size.
    if (distance > produced_) return End(InflateEnd::Damaged, "invalid distance too far back");
    // Bytes are copied one at a time, so a length above the distance repeats what was just
    // written: distance 1 with length 4 repeats the last byte four times.
    for (size_t i = 0; i < length; ++i) Put(window_[(produced_ - distance) % WindowSize]);
  }
}

TInflateOutcome TInflater::Run() {
  if (!Need(16)) return End(InflateEnd::BrokenOff);
  const uint32_t header = Take(16);
  // The first byte read, CMF, is in the low eight bits; CMF*256+FLG must be a multiple of 31,
  // method 8 is deflate, and the upper nibble gives a window of at most 32 KiB.
  const uint32_t method = header & 0xFF, flags = header >> 8;
  if (((method << 8) + flags) % 31) return End(InflateEnd::Damaged, "incorrect header check");
  if ((method & 0x0F) != 8) return End(InflateEnd::Damaged, "unknown compression method");
  if ((method >> 4) + 8 > 15) return End(InflateEnd::Damaged, "invalid window size");
  // NeedsDictionary is reported only once the four bytes after the header are present; otherwise
  // the stream counts as broken off.
  if (flags & 0x20) return Need(32) ? End(InflateEnd::NeedsDictionary) : End(InflateEnd::BrokenOff);

  // Both codes are rebuilt by each fixed or dynamic block before Codes reads it.
  THuffman lengths, distances;
  bool last = false;
  while (!last) {
    if (!Need(3)) return End(InflateEnd::BrokenOff);
    last = Take(1) != 0;
    const uint32_t type = Take(2);
    TInflateOutcome outcome;
    if (type == 0) {
      outcome = Stored();
    } else if (type == 1) {  // the fixed codes, including the two unused symbols of each
      // Literal/length symbols 0-143 take 8 bits, 144-255 take 9, 256-279 take 7 and 280-287 take
      // 8; all 32 distance symbols take 5.
      uint8_t lens[288];
      std::memset(lens, 8, 144);
      std::memset(lens + 144, 9, 112);
      std::memset(lens + 256, 7, 24);
      std::memset(lens + 280, 8, 8);
      Build(lengths, lens, 288);
      std::memset(lens, 5, 32);
      Build(distances, lens, 32);
      outcome = Codes(lengths, distances);
    } else if (type == 2) {
      outcome = Dynamic(lengths, distances);
      if (outcome.End == InflateEnd::Complete) outcome = Codes(lengths, distances);
    } else {
      return End(InflateEnd::Damaged, "invalid block type");
    }
    if (outcome.End != InflateEnd::Complete) return outcome;
  }
  // The Adler-32 trailer starts at a byte boundary and is big-endian, unlike the bit fields before
  // it.
  ToByte();
  if (!Need(32)) return End(InflateEnd::BrokenOff);
  const uint32_t b0 = Take(8), b1 = Take(8), b2 = Take(8), b3 = Take(8);
  const uint32_t expected = (b0 << 24) | (b1 << 16) | (b2 << 8) | b3;
  // Bytes added since the last reduction are reduced before the comparison.
  FoldChecksum();
  if (expected != ((sum2_ << 16) | sum1_)) return End(InflateEnd::Damaged, "incorrect data check");
  return End(InflateEnd::Complete);
}

}  // namespace

TInflateOutcome InflateAsFarAsItGoes(const uint8_t* stream, size_t size, uint8_t* out, size_t capacity) {
  // On the heap: the window and the codes would crowd a small thread stack.
  auto inflater = std::make_unique<TInflater>(stream, size, out, capacity);
  return inflater->Run();
}
