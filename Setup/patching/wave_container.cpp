/*
 * Converts between WAV files with a canonical 44-byte header and the pak's sound containers.
 * ReadCanonicalWave validates the header and returns the format, and FindLoopPoints walks the
 * chunks after the data looking for cue points. BuildSoundContainer uses both results to decide
 * between copying the PCM and IMA ADPCM coding, then writes the container header.
 * ReadSoundContainer parses that header back, and SoundContainerToWave rebuilds a WAV from it,
 * decoding when the coded flag is set and recomputing the size fields.
 */
#include "wave_container.h"

#include <cstring>

#include "ima_adpcm.h"

namespace {
bool TagAt(const TBytes& b, size_t pos, const char* tag) {
  // The bounds check runs first, so a tag that would run past the end counts as absent.
  return pos + 4 <= b.size() && std::memcmp(b.data() + pos, tag, 4) == 0;
}
}  // namespace

std::optional<TWaveFormat> ReadCanonicalWave(const TBytes& file) {
  if (file.size() < WaveHeaderSize) return std::nullopt;
  const uint8_t* p = file.data();
  // The fixed offsets only hold when the fmt chunk is exactly 16 bytes long, so any other fmt size
  // is refused.
  if (!TagAt(file, 0, "RIFF") || !TagAt(file, 8, "WAVE") || !TagAt(file, 12, "fmt ") || LoadU32(p + 16) != 16 ||
      !TagAt(file, 36, "data"))
    return std::nullopt;
  TWaveFormat f;
  f.FormatTag = LoadU16(p + 20);
  f.Channels = LoadU16(p + 22);
  f.SampleRate = LoadU32(p + 24);
  f.ByteRate = LoadU32(p + 28);
  f.BlockAlign = LoadU16(p + 32);
  f.BitsPerSample = LoadU16(p + 34);
  f.DataSize = static_cast<int32_t>(LoadU32(p + 40));
  // The size is read as signed, so a stored value of 0x80000000 or more is negative and is refused
  // along with 0.
  if (f.DataSize <= 0) return std::nullopt;
  // A data size beyond the file's end would make the copy read past the
  // buffer; such a file is as unusable as one without a canonical header.
  if (static_cast<uint64_t>(f.DataSize) > file.size() - WaveHeaderSize) return std::nullopt;
  return f;
}

TLoopPoints FindLoopPoints(const TBytes& file, const TWaveFormat& format) {
  TLoopPoints loop;
  bool startSet = false, endSet = false;
  // Without a sample rate there is no frame size; positions then count as 0
  // rather than dividing by zero.
  uint32_t frameBytes = format.SampleRate ? format.ByteRate / format.SampleRate : 0;
  // Chunk sizes are taken unsigned so that the walk only ever moves forward.
  uint64_t pos = WaveHeaderSize + static_cast<uint64_t>(format.DataSize);
  // Each step needs a whole 8-byte chunk header; a trailing fragment shorter than that ends the
  // walk.
  while (pos + 8 <= file.size()) {
    const uint8_t* chunk = file.data() + pos;
    uint32_t size = LoadU32(chunk + 4);
    // A chunk tagged "xxxx" ends the walk.
    if (std::memcmp(chunk, "xxxx", 4) == 0) break;
    if (std::memcmp(chunk, "cue ", 4) == 0 && pos + 12 <= file.size()) {
      uint32_t count = LoadU32(chunk + 8);
      uint64_t point = pos + 12;
      // Each cue point is 24 bytes with its position at offset 4. Points that would pass the file
      // end stop the loop, and only indexes 0 and 1 are kept.
      for (uint32_t i = 0; i < count && point + 24 <= file.size(); ++i, point += 24) {
        uint32_t position = LoadU32(file.data() + point + 4);
        // A frame position becomes a byte position. With ByteRate 176400 and SampleRate 44100,
        // frameBytes is 4, so position 1000 gives byte 4000.
        int32_t bytePos = static_cast<int32_t>(frameBytes * position);
        if (i == 0) {
          loop.Start = bytePos;
          startSet = true;
        } else if (i == 1) {
          loop.End = bytePos;
          endSet = true;
        }
      }
    }
    pos += 8 + static_cast<uint64_t>(size);
  }
  if (startSet && endSet) {
    // Reversed points are swapped so that Start never exceeds End.
    if (loop.End < loop.Start) std::swap(loop.Start, loop.End);
  } else if (startSet) {
    // With only a start point, the end defaults to the data size and the flag records that
    // default.
    loop.End = format.DataSize;
    loop.EndWasDefault = true;
  } else {
    // With no start point, the loop is reset to -1 and -1.
    loop = TLoopPoints{};
  }
  return loop;
}

std::optional<TBytes> BuildSoundContainer(const std::string& entryName, const TBytes& file) {
  std::optional<TWaveFormat> format = ReadCanonicalWave(file);
  if (!format) return std::nullopt;
  TLoopPoints loop = FindLoopPoints(file, *format);
  // Both loop points must be -1 for coding, so a sound with only a start cue is stored as plain
  // PCM.
  bool coded = format->BitsPerSample == 16 && loop.Start == -1 && loop.End == -1 &&
               entryName.find("\\Effects\\") == std::string::npos;
  uint32_t dataSize = static_cast<uint32_t>(format->DataSize);
  uint32_t dataBytes = dataSize;
  if (coded) {
    // Coded data is cut down to a multiple of 4 bytes for one channel and 8 otherwise. For
    // example, 1003 mono bytes become 1000, and the header stores the cut size.
    dataSize &= format->Channels == 1 ? ~3u : ~7u;
    dataBytes = static_cast<uint32_t>(AdpcmCodedSize(dataSize));
  }
  // One allocation at the final size, plus a guard byte that the coder must
  // never reach.
  const uint8_t guard = 0xA5;
  // The buffer starts zeroed at its final size: header plus data plus one guard byte.
  TBytes out(SoundContainerHeaderSize + dataBytes + 1, 0);
  out.back() = guard;
  uint8_t* p = out.data();
  // The source header is copied whole, then its data size at offset 40 is overwritten with the
  // possibly cut size.
  std::memcpy(p, file.data(), WaveHeaderSize);
  StoreU32(p + 40, dataSize);
  p[44] = coded ? 1 : 0;
  StoreU32(p + 45, static_cast<uint32_t>(loop.Start));
  StoreU32(p + 49, static_cast<uint32_t>(loop.End));
  p[53] = loop.EndWasDefault ? 1 : 0;
  StoreU32(p + 54, dataBytes);
  if (coded)
    AdpcmEncode(file.data() + WaveHeaderSize, dataSize, format->Channels == 2, p + SoundContainerHeaderSize);
  else
    std::memcpy(p + SoundContainerHeaderSize, file.data() + WaveHeaderSize, dataSize);
  // A changed guard byte means the encoder wrote past dataBytes; this raises instead of returning
  // the buffer.
  if (out.back() != guard)
    Raise(ESoundAssertion("Assertion failed: sound buffer guard overwritten (Setup\\TN_PakSystem)"));
  // Dropping the guard leaves exactly header plus dataBytes, the length that ReadSoundContainer
  // demands.
  out.pop_back();
  return out;
}

std::optional<TSoundContainerInfo> ReadSoundContainer(const TBytes& stored) {
  if (stored.size() < SoundContainerHeaderSize) return std::nullopt;
  const uint8_t* p = stored.data();
  TSoundContainerInfo info;
  info.Format.FormatTag = LoadU16(p + 20);
  info.Format.Channels = LoadU16(p + 22);
  info.Format.SampleRate = LoadU32(p + 24);
  info.Format.ByteRate = LoadU32(p + 28);
  info.Format.BlockAlign = LoadU16(p + 32);
  info.Format.BitsPerSample = LoadU16(p + 34);
  info.Format.DataSize = static_cast<int32_t>(LoadU32(p + 40));
  info.Coded = p[44] != 0;
  info.Loop.Start = static_cast<int32_t>(LoadU32(p + 45));
  info.Loop.End = static_cast<int32_t>(LoadU32(p + 49));
  info.Loop.EndWasDefault = p[53] != 0;
  info.DataBytes = static_cast<int32_t>(LoadU32(p + 54));
  // D must match the remaining length exactly, and a negative D is refused before the cast.
  if (info.DataBytes < 0 || static_cast<size_t>(info.DataBytes) != stored.size() - SoundContainerHeaderSize)
    return std::nullopt;
  return info;
}

std::optional<TBytes> SoundContainerToWave(const TBytes& stored) {
  std::optional<TSoundContainerInfo> info = ReadSoundContainer(stored);
  if (!info) return std::nullopt;
  // The first 44 bytes are the source header; its size fields are rewritten at the end.
  TBytes wave(stored.begin(), stored.begin() + WaveHeaderSize);
  const uint8_t* data = stored.data() + SoundContainerHeaderSize;
  if (info->Coded) {
    // For coded data, D must equal the coded size of the stored PCM size, so the decoder's input
    // and output sizes agree.
    if (info->Format.DataSize < 0 ||
        AdpcmCodedSize(static_cast<size_t>(info->Format.DataSize)) != static_cast<size_t>(info->DataBytes))
      return std::nullopt;
    TBytes pcm = AdpcmDecode(data, info->DataBytes, info->Format.DataSize, info->Format.Channels == 2);
    wave.insert(wave.end(), pcm.begin(), pcm.end());
  } else {
    wave.insert(wave.end(), data, data + info->DataBytes);
  }
  // The data size at offset 40 and the RIFF size at offset 4 (the file length minus 8) follow the
  // rebuilt data. For example, 1000 data bytes give 1000 and 1036.
  StoreU32(wave.data() + 40, static_cast<uint32_t>(wave.size() - WaveHeaderSize));
  StoreU32(wave.data() + 4, static_cast<uint32_t>(wave.size() - 8));
  return wave;
}
