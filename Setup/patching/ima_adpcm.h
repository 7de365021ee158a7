// The block-wise IMA ADPCM coder of pak sound containers.
//
// PCM (16-bit little-endian samples) is cut into blocks of 2048 bytes, the
// last one possibly shorter. A block of b bytes becomes b / 4 code bytes and
// then 6 bytes of coder state taken after the block:
//   left (or only) predictor s16, left step index u8,
//   right predictor s16, right step index u8 (zero unless stereo).
// Stereo blocks hold the left channel's b / 8 code bytes, then the right's;
// other layouts code all samples as one stream in file order. The earlier
// sample of a code byte is its high nibble. The state carries on from block
// to block, starting at predictor 0 and step index 0, so a decoder can start
// at any block with the state stored after the one before.
#pragma once

#include <cstddef>
#include <cstdint>

#include "buffer_type.h"
#include "tarn_error.h"

inline constexpr size_t AdpcmPcmBlock = 2048;
inline constexpr size_t AdpcmStateBytes = 6;

// An internal consistency check of the sound coder failed; the text names the
// source module, as assertion failures of the system do.
class ESoundAssertion : public ETarnError {
 public:
  using ETarnError::ETarnError;
};

struct TAdpcmChannel {
  int32_t Predictor = 0;
  int32_t Index = 0;
  // Codes one sample and returns its 4-bit code.
  uint8_t Encode(int16_t sample);
  // Decodes one 4-bit code and returns the sample.
  int16_t Decode(uint8_t code);
  // The quantiser's step at the current index. The next sample decodes to
  // within a quarter step (plus one for rounding) of its source, unless the
  // source lies further from the predictor than the largest code reaches
  // (1.875 steps): then the excess adds to the error.
  int32_t StepSize() const;
};

// Size of the coded form of pcmBytes bytes (pcmBytes a multiple of 4).
size_t AdpcmCodedSize(size_t pcmBytes);

// Codes pcmBytes bytes of PCM (a multiple of 4, of 8 in stereo) into out,
// which must hold AdpcmCodedSize(pcmBytes) bytes. Raises ESoundAssertion when
// a stereo block holds an odd number of samples per channel.
void AdpcmEncode(const uint8_t* pcm, size_t pcmBytes, bool stereo, uint8_t* out);
// The inverse, for tools and tests: decodes coded bytes back into PCM of
// pcmBytes bytes.
TBytes AdpcmDecode(const uint8_t* coded, size_t codedBytes, size_t pcmBytes, bool stereo);
