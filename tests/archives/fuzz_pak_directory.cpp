// Pak trailers, footers and directories from arbitrary bytes, and the sound
// container builder over the same bytes taken as a WAV file.
#include <cstdint>

#include "file_stream.h"
#include "pak_archive.h"
#include "wave_container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBytes bytes(data, data + size);
  TMemoryStream stream(std::string(data, data + size));
  TPakLayout layout;
  if (ReadPakLayout(stream, layout) == PakReadStatus::Ok) {
    size_t n = 0;
    for (const TPakEntry& e : layout.Entries) {
      if (++n > 64) break;
      TBytes out;
      if (ReadPakEntryData(stream, e, out) && e.Kind == PakKindSound) SoundContainerToWave(out);
    }
  }
  BuildSoundContainer("Sounds\\fuzz.wav", bytes);
  BuildSoundContainer("Sounds\\Effects\\fuzz.wav", bytes);
  return 0;
}
