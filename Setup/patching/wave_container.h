// Sound containers of the pak: a WAV file with a canonical 44-byte header is
// stored behind a 58-byte header of its own, its PCM either copied or coded
// as IMA ADPCM (see ima_adpcm.h).
//
//   0  44 bytes  the source's canonical header (data size rounded when coded)
//   44 u8        coded flag
//   45 s32       loop start (PCM byte position, -1 none)
//   49 s32       loop end   (-1 none)
//   53 u8        1 when the loop end was not given and set to the data's end
//   54 s32       D, the number of data bytes that follow
//   58 D bytes
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "buffer_type.h"

inline constexpr size_t WaveHeaderSize = 44;
inline constexpr size_t SoundContainerHeaderSize = 58;

struct TWaveFormat {
  uint16_t FormatTag = 0;
  uint16_t Channels = 0;
  uint32_t SampleRate = 0;
  uint32_t ByteRate = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 0;
  int32_t DataSize = 0;
};

// The canonical-header test: "RIFF" at 0, "WAVE" at 8, "fmt " at 12, 16 at
// 16, "data" at 36, a data size above 0 at 40, and (unlike a bare header
// test) enough bytes after the header to hold that data.
std::optional<TWaveFormat> ReadCanonicalWave(const TBytes& file);

struct TLoopPoints {
  int32_t Start = -1;
  int32_t End = -1;
  bool EndWasDefault = false;
};

// Loop points from the first two cue points of the "cue " chunks that follow
// the data chunk.
TLoopPoints FindLoopPoints(const TBytes& file, const TWaveFormat& format);

// The stored bytes of a sound container for the package entry entryName, or
// nothing when the file is not a canonical WAV and must be skipped. ADPCM is
// used for 16-bit sounds without loop points whose name does not contain
// "\Effects\" (case-sensitive, as the game's folders are spelled).
std::optional<TBytes> BuildSoundContainer(const std::string& entryName, const TBytes& file);

struct TSoundContainerInfo {
  TWaveFormat Format;
  bool Coded = false;
  TLoopPoints Loop;
  int32_t DataBytes = 0;
};
// Parses a container header; nothing when the bytes are too short or D does
// not match their length.
std::optional<TSoundContainerInfo> ReadSoundContainer(const TBytes& stored);
// The WAV file a container stands for (PCM decoded when coded), for tools.
std::optional<TBytes> SoundContainerToWave(const TBytes& stored);
