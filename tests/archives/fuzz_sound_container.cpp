// Arbitrary bytes as a WAV file on its way into a pak, and as a stored sound
// container on its way out.
//
// What must hold for a WAV file the builder accepts: the container reads back
// with the source's header; raw PCM comes back byte for byte; coded PCM comes
// back as the coder's own reconstruction, and every sample lies within the
// coder's error bound of its source (a quarter step plus one, plus whatever
// the source jumped beyond the largest code, see TAdpcmChannel::StepSize).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ima_adpcm.h"
#include "wave_container.h"

namespace {

int16_t SampleAt(const uint8_t* p) { return static_cast<int16_t>(LoadU16(p)); }

// The samples of one channel (every stride bytes from first), coded as the
// container's coder does, checked against the decoded PCM.
void CheckChannel(const uint8_t* source, const uint8_t* decoded, size_t bytes, size_t stride) {
  TAdpcmChannel channel;
  for (size_t at = 0; at + 2 <= bytes; at += stride) {
    const int32_t predictor = channel.Predictor;
    const int32_t step = channel.StepSize();
    const int32_t x = SampleAt(source + at);
    channel.Encode(static_cast<int16_t>(x));
    const int32_t y = SampleAt(decoded + at);
    if (y != channel.Predictor) __builtin_trap();  // the decoder follows the coder exactly
    const int32_t reach = step + (step >> 1) + (step >> 2) + (step >> 3);
    const int32_t excess = std::abs(x - predictor) > reach ? std::abs(x - predictor) - reach : 0;
    if (std::abs(x - y) > (step >> 2) + 1 + excess) __builtin_trap();
  }
}

void CheckWave(const TBytes& file, const std::string& entryName) {
  std::optional<TBytes> stored;
  try {
    stored = BuildSoundContainer(entryName, file);
  } catch (const ESoundAssertion&) {
    __builtin_trap();  // correct sizes never reach the coder's checks
  }
  const std::optional<TWaveFormat> format = ReadCanonicalWave(file);
  if (!stored) {
    if (format) __builtin_trap();  // a canonical WAV is never left out
    return;
  }
  if (!format) __builtin_trap();
  const std::optional<TSoundContainerInfo> info = ReadSoundContainer(*stored);
  const std::optional<TBytes> wave = SoundContainerToWave(*stored);
  if (!info || !wave || wave->size() < WaveHeaderSize) __builtin_trap();
  // The header is the source's but for the sizes.
  if (std::memcmp(wave->data() + 8, file.data() + 8, 32) != 0) __builtin_trap();
  const size_t pcmBytes = wave->size() - WaveHeaderSize;
  if (pcmBytes != static_cast<uint32_t>(info->Format.DataSize) || pcmBytes > static_cast<uint32_t>(format->DataSize))
    __builtin_trap();
  const uint8_t* source = file.data() + WaveHeaderSize;
  const uint8_t* decoded = wave->data() + WaveHeaderSize;
  if (!info->Coded) {
    if (pcmBytes != static_cast<uint32_t>(format->DataSize) || std::memcmp(source, decoded, pcmBytes) != 0)
      __builtin_trap();
    return;
  }
  if (format->BitsPerSample != 16 || info->Loop.Start != -1 || info->Loop.End != -1) __builtin_trap();
  if (format->Channels == 2) {
    CheckChannel(source, decoded, pcmBytes, 4);
    if (pcmBytes >= 2) CheckChannel(source + 2, decoded + 2, pcmBytes - 2, 4);
  } else {
    CheckChannel(source, decoded, pcmBytes, 2);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TBytes bytes(data, data + size);
  CheckWave(bytes, "Sounds\\fuzz.wav");
  CheckWave(bytes, "Sounds\\Effects\\fuzz.wav");
  // The same bytes as a stored container: read or refused, never past the end.
  if (std::optional<TBytes> wave = SoundContainerToWave(bytes)) {
    const std::optional<TSoundContainerInfo> info = ReadSoundContainer(bytes);
    if (!info || wave->size() != WaveHeaderSize + (info->Coded ? static_cast<uint32_t>(info->Format.DataSize)
                                                                : static_cast<uint32_t>(info->DataBytes)))
      __builtin_trap();
  }
  return 0;
}
