// The plain inflater against zlib itself: for whole, broken-off and damaged
// streams it must give zlib's length, bytes and problem text.
#include "stream_inflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Holds what zlib reported for one stream: how it ended, how many bytes the whole output takes
// even past the room, and its message for damage.
struct TReference {
  InflateEnd End;
  size_t Produced;
  std::string Problem;
};

// zlib with its whole output room first, then 16 KB rounds that count the
// rest, as the package reader used it.
TReference Zlib(const std::vector<uint8_t>& in, uint8_t* out, size_t capacity) {
  z_stream zs{};
  EXPECT_EQ(inflateInit(&zs), Z_OK);
  // zlib reports a stream error for a null buffer pointer. Empty input or zero room therefore
  // point at this byte instead of at a vector's possibly null data.
  uint8_t spare = 0;
  zs.next_in = const_cast<Bytef*>(in.empty() ? &spare : in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = capacity ? out : &spare;
  zs.avail_out = static_cast<uInt>(capacity);
  int rc = inflate(&zs, Z_FINISH);
  uint8_t scratch[16384];
  // A buffer error with the room full means output remains, and each further round into scratch
  // adds to total_out, so Produced counts the whole output. A buffer error with room left means
  // the input ran out, and that stays BrokenOff.
  while (rc == Z_BUF_ERROR && zs.avail_out == 0) {
    zs.next_out = scratch;
    zs.avail_out = sizeof scratch;
    rc = inflate(&zs, Z_FINISH);
  }
  // BrokenOff is the default, so any return not matched below, Z_BUF_ERROR among them, counts as a
  // stream that ended early.
  TReference result{InflateEnd::BrokenOff, static_cast<size_t>(zs.total_out), ""};
  if (rc == Z_STREAM_END) result.End = InflateEnd::Complete;
  if (rc == Z_NEED_DICT) result.End = InflateEnd::NeedsDictionary;
  if (rc == Z_DATA_ERROR) {
    result.End = InflateEnd::Damaged;
    result.Problem = zs.msg ? zs.msg : "";
  }
  inflateEnd(&zs);
  return result;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data, int level, int strategy) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
  // deflateBound plus a margin gives room for the whole stream, so one Z_FINISH call ends it with
  // Z_STREAM_END. The vector is then trimmed to the bytes written.
  std::vector<uint8_t> out(deflateBound(&zs, static_cast<uLong>(data.size())) + 16);
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Text-like content: words from a small vocabulary, some noise, long runs.
std::vector<uint8_t> Content(std::mt19937& random, size_t size) {
  static const char* words[] = {"tarn ", "setup ", "archive ", "the ", "of ", "game\r\n", "level ", "0123 "};
  std::vector<uint8_t> data;
  while (data.size() < size) {
    // Of 20 picks, 14 add a word, 4 add one random byte and 2 add a run of up to 299 copies of one
    // byte. This mixes matches, literals and long repeats.
    const unsigned pick = random() % 20;
    if (pick < 14) {
      const char* w = words[random() % 8];
      data.insert(data.end(), w, w + std::strlen(w));
    } else if (pick < 18) {
      data.push_back(static_cast<uint8_t>(random()));
    } else {
      data.insert(data.end(), random() % 300, static_cast<uint8_t>(random()));
    }
  }
  // A last word or run may overshoot, so the result is cut to exactly size.
  data.resize(size);
  return data;
}

void ExpectSame(const std::vector<uint8_t>& stream, size_t capacity, const std::string& label) {
  // Both buffers have one byte past the room filled with 0xEE, a guard that shows whether the
  // inflater wrote beyond capacity.
  std::vector<uint8_t> ours(capacity + 1, 0xEE), theirs(capacity + 1, 0xEE);
  const TReference expected = Zlib(stream, theirs.data(), capacity);
  const TInflateOutcome got = InflateAsFarAsItGoes(stream.data(), stream.size(), ours.data(), capacity);
  ASSERT_EQ(static_cast<int>(got.End), static_cast<int>(expected.End)) << label << " " << expected.Problem;
  // For damaged streams only the message is compared, not the byte count.
  if (expected.End == InflateEnd::Damaged) {
    ASSERT_NE(got.Problem, nullptr) << label;
    EXPECT_EQ(std::string(got.Problem), expected.Problem) << label;
  } else {
    ASSERT_EQ(got.Produced, expected.Produced) << label;
    // Produced may exceed the room, and only the bytes that fit are compared. For example, a room
    // of 150 against 300 produced compares 150 bytes.
    const size_t kept = std::min(capacity, got.Produced);
    EXPECT_EQ(std::memcmp(ours.data(), theirs.data(), kept), 0) << label;
    EXPECT_EQ(ours[capacity], 0xEE) << label << ": wrote beyond the room";
  }
}

}  // namespace

TEST(StreamInflater, WholeStreamsOfEveryKindAndRoom) {
  std::mt19937 random(7);
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED};
  for (size_t size : {size_t(0), size_t(1), size_t(300), size_t(70000)}) {
    const std::vector<uint8_t> data = Content(random, size);
    for (int level : {0, 1, 6, 9})
      for (int strategy : strategies) {
        const std::vector<uint8_t> stream = Deflate(data, level, strategy);
        // Each stream is run with full, half and zero room; the last two make both sides count
        // output that does not fit.
        for (size_t capacity : {size, size / 2, size_t(0)})
          ExpectSame(stream, capacity, "size " + std::to_string(size) + " level " + std::to_string(level));
      }
  }
}

TEST(StreamInflater, StreamsBrokenOffAnywhere) {
  std::mt19937 random(11);
  const std::vector<uint8_t> data = Content(random, 40000);
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_RLE}) {
    const std::vector<uint8_t> stream = Deflate(data, 9, strategy);
    // The step grows with the cut as 1 + cut/16. It covers every byte while cut is under 16, then
    // goes for example from 160 to 171, keeping long streams affordable.
    for (size_t cut = 0; cut < stream.size(); cut += 1 + cut / 16) {
      const std::vector<uint8_t> part(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
      ExpectSame(part, data.size(), "cut at " + std::to_string(cut));
      // A room of 1000 against 40000 bytes of content exercises counting past the room on
      // broken-off streams.
      ExpectSame(part, 1000, "cut at " + std::to_string(cut) + ", small room");
    }
    // Level 0 gives stored blocks, which are broken off every 97 bytes.
    const std::vector<uint8_t> stored = Deflate(std::vector<uint8_t>(data.begin(), data.begin() + 3000), 0, 0);
    for (size_t cut = 0; cut < stored.size(); cut += 97)
      ExpectSame(std::vector<uint8_t>(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(cut)), 3000,
                 "stored cut at " + std::to_string(cut));
  }
}

TEST(StreamInflater, DamagedStreamsGiveZlibsText) {
  std::mt19937 random(13);
  int damaged = 0;
  for (int round = 0; round < 4000; ++round) {
    const std::vector<uint8_t> data = Content(random, 200 + random() % 5000);
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE};
    std::vector<uint8_t> stream = Deflate(data, static_cast<int>(random() % 10), strategies[random() % 4]);
    switch (random() % 4) {
      case 0:  // a few flipped bits anywhere
        for (unsigned n = 1 + random() % 3; n; --n) stream[random() % stream.size()] ^= 1u << (random() % 8);
        break;
      case 1:  // flipped bits in the block headers' region
        // Only the first 40 bytes after the two-byte header are hit, or fewer in a short stream.
        stream[2 + random() % std::min<size_t>(stream.size() - 2, 40)] ^= 1u << (random() % 8);
        break;
      case 2:  // random bytes after a valid zlib header
        for (size_t i = 2; i < stream.size(); ++i) stream[i] = static_cast<uint8_t>(random());
        break;
      default:  // a random header
        stream[0] = static_cast<uint8_t>(random());
        stream[1] = static_cast<uint8_t>(random());
        break;
    }
    const size_t capacity = random() % 2 ? data.size() : data.size() / 3;
    // This reference run only classifies the outcome; ExpectSame runs zlib again for the
    // comparison itself.
    const TReference expected = Zlib(stream, std::vector<uint8_t>(capacity + 1).data(), capacity);
    if (expected.End == InflateEnd::Damaged) ++damaged;
    ExpectSame(stream, capacity, "round " + std::to_string(round));
    // After an assertion failure inside ExpectSame, the loop stops instead of repeating failures
    // for the remaining rounds.
    if (HasFatalFailure()) return;
  }
  // More than half of the 4000 rounds must be damaged as zlib sees it, so the message comparison
  // is really exercised.
  EXPECT_GT(damaged, 2000);
}

TEST(StreamInflater, PresetDictionaryAndEmptyInput) {
  // Empty input and a lone header byte both end early in zlib, and the inflater must report the
  // same.
  ExpectSame({}, 10, "empty");
  ExpectSame({0x78}, 10, "one byte");
  // FDICT set, header check valid: zlib asks for the dictionary once its id is read.
  std::vector<uint8_t> withDictionary = {0x78, 0xBB, 0, 0, 0, 1, 3, 0};
  ExpectSame(withDictionary, 10, "dictionary");
  // Four bytes keep the header and half of the four-byte dictionary id.
  withDictionary.resize(4);
  ExpectSame(withDictionary, 10, "dictionary id broken off");
}
