/*
 * Implements the block-wise IMA ADPCM coder. TAdpcmChannel turns one 16-bit sample into a 4-bit
 * code and back, using the step and index tables. AdpcmEncode walks the PCM in 2048-byte blocks,
 * codes each channel with EncodeRun and writes the channel states after each block's codes.
 * AdpcmDecode walks the same layout with DecodeRun, and channel state carries from block to block
 * on both sides.
 */
#include "ima_adpcm.h"

#include <algorithm>

namespace {
constexpr int16_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int8_t kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

int16_t SampleAt(const uint8_t* p) { return static_cast<int16_t>(LoadU16(p)); }

void PutState(uint8_t* out, const TAdpcmChannel& left, const TAdpcmChannel& right) {
  StoreU16(out, static_cast<uint16_t>(static_cast<int16_t>(left.Predictor)));
  out[2] = static_cast<uint8_t>(left.Index);
  StoreU16(out + 3, static_cast<uint16_t>(static_cast<int16_t>(right.Predictor)));
  out[5] = static_cast<uint8_t>(right.Index);
}

// Packs a run of samples two to a byte, the earlier one in the high nibble.
void EncodeRun(const uint8_t* pcm, size_t count, size_t stride, TAdpcmChannel& ch, uint8_t* out) {
  for (size_t i = 0; i + 1 < count; i += 2) {
    uint8_t hi = ch.Encode(SampleAt(pcm + i * stride));
    uint8_t lo = ch.Encode(SampleAt(pcm + (i + 1) * stride));
    *out++ = static_cast<uint8_t>((hi << 4) | lo);
  }
}

void DecodeRun(const uint8_t* codes, size_t count, size_t stride, TAdpcmChannel& ch, uint8_t* pcm) {
  // Code byte i / 2 holds sample i in its high nibble and sample i + 1 in its low nibble; a stride
  // of 4 skips the other channel's samples.
  for (size_t i = 0; i + 1 < count; i += 2) {
    uint8_t b = codes[i / 2];
    StoreU16(pcm + i * stride, static_cast<uint16_t>(ch.Decode(b >> 4)));
    StoreU16(pcm + (i + 1) * stride, static_cast<uint16_t>(ch.Decode(b & 15)));
  }
}
}  // namespace

// Bit 8 holds the sign, and three bits compare the difference with step, step / 2 and step / 4.
// Example from the start state (step 7, predictor 0): sample 10 gives 10 >= 7 (code 4, rest 3),
// then 3 >= 3 (code 6, rest 0), then 0 < 1, so the code is 6.
uint8_t TAdpcmChannel::Encode(int16_t sample) {
  int32_t step = kStepTable[Index];
  int32_t diff = sample - Predictor;
  uint8_t code = 0;
  if (diff < 0) {
    code = 8;
    diff = -diff;
  }
  int32_t probe = step;
  if (diff >= probe) { code |= 4; diff -= probe; }
  probe >>= 1;
  if (diff >= probe) { code |= 2; diff -= probe; }
  probe >>= 1;
  if (diff >= probe) code |= 1;
  // Decoding its own code moves Predictor and Index exactly as the decoder will, so the next
  // difference is taken from what will really be decoded.
  Decode(code);
  return code;
}

int32_t TAdpcmChannel::StepSize() const { return kStepTable[Index]; }

int16_t TAdpcmChannel::Decode(uint8_t code) {
  int32_t step = kStepTable[Index];
  // Delta is step / 8 plus step, step / 2 and step / 4 for the set bits. Code 6 at step 7 gives 0
  // + 7 + 3 = 10.
  int32_t delta = step >> 3;
  if (code & 4) delta += step;
  if (code & 2) delta += step >> 1;
  if (code & 1) delta += step >> 2;
  Predictor += (code & 8) ? -delta : delta;
  Predictor = std::clamp(Predictor, -32768, 32767);
  // Large codes widen the step and small ones narrow it by one index. The clamp keeps the index
  // inside the 89-entry table; code 6 moves index 0 to 6.
  Index = std::clamp(Index + kIndexTable[code & 15], 0, 88);
  return static_cast<int16_t>(Predictor);
}

size_t AdpcmCodedSize(size_t pcmBytes) {
  // Each 2-byte sample becomes one nibble, so the codes take a quarter of the bytes, plus 6 state
  // bytes per started block. For example, 5000 bytes give 1250 + 3 * 6 = 1268.
  size_t blocks = (pcmBytes + AdpcmPcmBlock - 1) / AdpcmPcmBlock;
  return pcmBytes / 4 + AdpcmStateBytes * blocks;
}

void AdpcmEncode(const uint8_t* pcm, size_t pcmBytes, bool stereo, uint8_t* out) {
  TAdpcmChannel left, right;
  for (size_t done = 0; done < pcmBytes; done += AdpcmPcmBlock) {
    size_t b = std::min(AdpcmPcmBlock, pcmBytes - done);
    const uint8_t* block = pcm + done;
    if (stereo) {
      size_t perChannel = b / 4;  // samples of one channel in this block
      if (perChannel % 2 != 0)
        Raise(ESoundAssertion("Assertion failed: odd sample count for the stereo coder (Setup\\TN_PakSystem)"));
      EncodeRun(block, perChannel, 4, left, out);
      // Each channel gets perChannel / 2 = b / 8 code bytes, so the right channel's codes start
      // that far in.
      EncodeRun(block + 2, perChannel, 4, right, out + b / 8);
    } else {
      EncodeRun(block, b / 2, 2, left, out);
    }
    out += b / 4;
    // Mono blocks store a fresh channel on the right side, so its predictor and index are written
    // as zero.
    PutState(out, left, stereo ? right : TAdpcmChannel{});
    out += AdpcmStateBytes;
  }
}

TBytes AdpcmDecode(const uint8_t* coded, size_t codedBytes, size_t pcmBytes, bool stereo) {
  TBytes pcm(pcmBytes, 0);
  if (codedBytes < AdpcmCodedSize(pcmBytes)) return {};
  TAdpcmChannel left, right;
  for (size_t done = 0; done < pcmBytes; done += AdpcmPcmBlock) {
    size_t b = std::min(AdpcmPcmBlock, pcmBytes - done);
    if (stereo) {
      DecodeRun(coded, b / 4, 4, left, pcm.data() + done);
      DecodeRun(coded + b / 8, b / 4, 4, right, pcm.data() + done + 2);
    } else {
      DecodeRun(coded, b / 2, 2, left, pcm.data() + done);
    }
    // The stored state bytes are skipped. The decoder carries its own state from the previous
    // block, which matches what the encoder stored.
    coded += b / 4 + AdpcmStateBytes;
  }
  return pcm;
}
