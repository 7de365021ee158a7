// The sound coder and containers against the independent coder.
#include <gtest/gtest.h>

#include "archive_fixtures.h"
#include "ima_adpcm.h"
#include "independent_checker.h"
#include "wave_container.h"

namespace {

struct CoderCase {
  const char* label;
  size_t pcmBytes;
  bool stereo;
};

class AdpcmAgreement : public ::testing::TestWithParam<CoderCase> {};

TEST_P(AdpcmAgreement, MatchesIndependentCoderByteForByte) {
  const CoderCase& c = GetParam();
  // The noise seed is fixed, so both coders see the same input on every run.
  std::string pcm = MakePcm(c.pcmBytes, 42);
  // Coded sizes here follow 518 bytes for each mono block of 2048 PCM bytes. That is 1024 samples
  // packed two to a byte (512 bytes), plus 6 bytes of state at the block's end.
  TBytes out(AdpcmCodedSize(c.pcmBytes));
  AdpcmEncode(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size(), c.stereo, out.data());
  EXPECT_EQ(std::string(out.begin(), out.end()), checker::AdpcmBlocks(pcm, c.stereo));
}

// The cases cover a block shorter than one byte pair, exact blocks, and tails after whole blocks,
// in both mono and stereo.
INSTANTIATE_TEST_SUITE_P(Sizes, AdpcmAgreement,
                         ::testing::Values(CoderCase{"one short mono block", 4, false},
                                           CoderCase{"exact mono block", 2048, false},
                                           CoderCase{"mono with a short tail", 4096 + 12, false},
                                           CoderCase{"long mono", 2048 * 9 + 100, false},
                                           CoderCase{"one short stereo block", 8, true},
                                           CoderCase{"stereo blocks and tail", 2048 * 5 + 24, true}),
                         [](const auto& info) {
                           // Test names only accept letters and digits, so every other character
                           // of the label becomes an underscore.
                           std::string s = info.param.label;
                           for (char& ch : s)
                             if (!isalnum(uint8_t(ch))) ch = '_';
                           return s;
                         });

TEST(Adpcm, StateAfterEachBlockLetsADecoderStartThere) {
  std::string pcm = MakePcm(2048 * 3, 7);
  TBytes coded(AdpcmCodedSize(pcm.size()));
  AdpcmEncode(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size(), false, coded.data());
  // Decode block 2 alone from the state stored after block 1.
  const uint8_t* state = coded.data() + 518 * 1 - 6;
  TAdpcmChannel ch;
  ch.Predictor = int16_t(LoadU16(state));
  ch.Index = state[2];
  TBytes whole = AdpcmDecode(coded.data(), coded.size(), pcm.size(), false);
  for (size_t i = 0; i < 512; ++i) {
    uint8_t b = coded[518 + i];
    // Each code byte gives two samples, high nibble first. Block 2's samples start at PCM byte
    // 2048, 2 bytes per sample.
    ASSERT_EQ(ch.Decode(b >> 4), int16_t(LoadU16(whole.data() + 2048 + 4 * i)));
    ASSERT_EQ(ch.Decode(b & 15), int16_t(LoadU16(whole.data() + 2048 + 4 * i + 2)));
  }
  // In a 6-byte state the last three bytes belong to the right channel. Byte 518 * 3 - 3 is the
  // first of these in block 3, and mono leaves it 0.
  EXPECT_EQ(coded[518 * 3 - 3], 0);  // right half of a mono state stays 0
}

TEST(Adpcm, DecodedSoundFollowsTheSource) {
  std::string pcm = MakePcm(2048 * 4, 3);
  TBytes coded(AdpcmCodedSize(pcm.size()));
  AdpcmEncode(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size(), true, coded.data());
  TBytes back = AdpcmDecode(coded.data(), coded.size(), pcm.size(), true);
  // The squared error must stay under 5% of the signal's energy, which is loose enough for a lossy
  // 4-bit coder but fails on garbage.
  double err = 0, sig = 0;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    double a = int16_t(LoadU16(reinterpret_cast<const uint8_t*>(pcm.data()) + i));
    double b = int16_t(LoadU16(back.data() + i));
    err += (a - b) * (a - b);
    sig += a * a;
  }
  EXPECT_LT(err, sig * 0.05);
}

// A full-scale square wave drives the step index to its top value, 88, and
// holds it there: known answers, worked out from the published IMA tables
// outside this code base, for the first code bytes and the state after each
// of the two blocks (predictor, step index).
TEST(Adpcm, FullScaleSquareWaveReachesTheTopStepIndex) {
  struct Case {
    int half;  // samples per half period
    const char* firstCodes;  // the first 16 code bytes, in hex
    int16_t predictor[2];
    uint8_t index[2];
  } cases[] = {{1, "7f7f7f7f7f7e7f7f7f7f7f7f7f7f7f7f", {-32768, -32768}, {88, 88}},
               {3, "777fff777ff8710f98710f98710f9871", {-18018, 30303}, {88, 87}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.half);
    std::string pcm;
    for (int k = 0; k < 2048; ++k) {
      // With half = 1 the samples alternate every sample between the largest and smallest 16-bit
      // values; with half = 3 they alternate every three.
      const uint16_t sample = (k / c.half) % 2 == 0 ? 0x7FFF : 0x8000;
      pcm += static_cast<char>(sample & 0xFF);
      pcm += static_cast<char>(sample >> 8);
    }
    TBytes coded(AdpcmCodedSize(pcm.size()));
    // 2048 samples are 4096 PCM bytes, which makes exactly two full mono blocks.
    ASSERT_EQ(coded.size(), 2u * 518);
    AdpcmEncode(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size(), false, coded.data());
    std::string hex;
    for (size_t i = 0; i < 16; ++i) {
      static const char digits[] = "0123456789abcdef";
      hex += digits[coded[i] >> 4];
      hex += digits[coded[i] & 15];
    }
    EXPECT_EQ(hex, c.firstCodes);
    TBytes decoded = AdpcmDecode(coded.data(), coded.size(), pcm.size(), false);
    for (int block = 0; block < 2; ++block) {
      const uint8_t* state = coded.data() + 518 * (block + 1) - 6;
      EXPECT_EQ(int16_t(LoadU16(state)), c.predictor[block]) << block;
      EXPECT_EQ(state[2], c.index[block]) << block;
      // Bytes 3 to 5 are the right channel's state, all zero in mono.
      EXPECT_EQ(LoadU16(state + 3), 0) << block;
      EXPECT_EQ(state[5], 0) << block;
      // The decoder arrives at the same predictor.
      EXPECT_EQ(int16_t(LoadU16(decoded.data() + 2048 * (block + 1) - 2)), c.predictor[block]) << block;
    }
  }
}

// Four bytes in stereo are two samples, one per channel, and the encoder treats that as an
// assertion. The test only checks that the message contains the module path shown.
TEST(Adpcm, OddSampleCountInStereoIsAnAssertionNamingTheModule) {
  std::string pcm = MakePcm(4, 1);
  TBytes out(64);
  try {
    AdpcmEncode(reinterpret_cast<const uint8_t*>(pcm.data()), 4, true, out.data());
    FAIL() << "no assertion";
  } catch (const ESoundAssertion& e) {
    EXPECT_NE(std::string(e.what()).find("Setup\\TN_PakSystem"), std::string::npos);
  }
}

// One container case. coded is the expected Coded flag as 0 or 1, and loopFlag the expected
// EndWasDefault. Cases without a readable cue point expect loops of -1.
struct ContainerCase {
  const char* label;
  std::string name;
  std::string file;
  bool skipped;
  int coded;        // expected coded flag
  int32_t loopStart, loopEnd;
  int loopFlag;
  size_t storedSize;  // 0: not checked
};

std::vector<ContainerCase> ContainerCases() {
  std::string pcm4099 = MakePcm(4099, 5);
  std::string stereo = MakePcm(4100, 6);
  std::string fmt18 = MakeWave(1, 16, 22050, MakePcm(100, 1));
  // Offset 16 is the fmt chunk's size field, which MakeWave writes as 16; it is set to 18 here.
  fmt18.replace(16, 4, std::string("\x12\0\0\0", 4));
  std::string chunkFirst = MakeWave(1, 16, 22050, MakePcm(100, 1));
  // Offset 36 holds the data chunk's id, so renaming it leaves some other chunk where the data was
  // expected.
  chunkFirst.replace(36, 4, "LIST");
  std::string zeroData = MakeWave(1, 16, 22050, "");
  std::string truncated = MakeWave(1, 16, 22050, MakePcm(100, 1));
  // The header claims 100 data bytes but the file stops 56 bytes after a 44-byte header.
  truncated.resize(100);
  std::string noRate = MakeWave(1, 8, 0, MakePcm(64, 1), CueChunk({5}));
  return {
      {"mono 4099 bytes coded from 4096", "Sounds\\a.wav", MakeWave(1, 16, 22050, pcm4099), false, 1, -1, -1, 0, 1094},
      {"stereo rounded to 8", "Music\\s.wav", MakeWave(2, 16, 44100, stereo), false, 1, -1, -1, 0,
       58 + 4096 / 4 + 6 * 2},
      {"lower-case effects folder is coded", "Sounds\\effects\\a.wav", MakeWave(1, 16, 22050, pcm4099), false, 1, -1,
       -1, 0, 1094},
      {"Effects folder stays raw", "Sounds\\Effects\\a.wav", MakeWave(1, 16, 22050, pcm4099), false, 0, -1, -1, 0,
       58 + 4099},
      {"Effects without a leading backslash is coded", "Effects\\a.wav", MakeWave(1, 16, 22050, pcm4099), false, 1,
       -1, -1, 0, 1094},
      {"8-bit stays raw", "a.WAV", MakeWave(1, 8, 22050, MakePcm(300, 2)), false, 0, -1, -1, 0, 358},
      {"one cue point loops to the end", "l.wav", MakeWave(1, 16, 22050, MakePcm(4000, 3), CueChunk({100})), false, 0,
       200, 4000, 1, 58 + 4000},
      {"two cue points in reverse are swapped", "l2.wav",
       MakeWave(2, 16, 11025, MakePcm(4000, 3), "junk" + std::string("\x03\0\0\0abc", 7) + CueChunk({300, 10})),
       false, 0, 40, 1200, 0, 58 + 4000},
      {"each cue chunk is read on its own", "l3.wav",
       MakeWave(1, 16, 22050, MakePcm(4000, 3), CueChunk({100}) + CueChunk({300})), false, 0, 600, 4000, 1,
       58 + 4000},
      {"an xxxx chunk ends the walk", "x.wav",
       MakeWave(1, 16, 22050, pcm4099, "xxxx" + std::string("\0\0\0\0", 4) + CueChunk({100})), false, 1, -1, -1, 0,
       1094},
      {"fmt chunk of 18 bytes is skipped", "f.wav", fmt18, true, 0, 0, 0, 0, 0},
      {"a chunk before the data is skipped", "c.wav", chunkFirst, true, 0, 0, 0, 0, 0},
      {"empty data is skipped", "z.wav", zeroData, true, 0, 0, 0, 0, 0},
      {"data running past the end is skipped", "t.wav", truncated, true, 0, 0, 0, 0, 0},
      {"shorter than a header is skipped", "s.wav", "RIFF", true, 0, 0, 0, 0, 0},
      {"a sample rate of 0 gives loop position 0", "r.wav", noRate, false, 0, 0, 64, 1, 58 + 64},
  };
}

class Containers : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(Containers, BuildAsDescribed) {
  const ContainerCase& c = GetParam();
  // The built container and the independent checker must agree on both whether the file is skipped
  // and on every byte.
  std::optional<TBytes> got = BuildSoundContainer(c.name, ToBytes(c.file));
  std::optional<std::string> want = checker::ExpectedStored(c.name, c.file);
  ASSERT_EQ(got.has_value(), !c.skipped);
  ASSERT_EQ(want.has_value(), !c.skipped);
  if (c.skipped) return;
  EXPECT_EQ(std::string(got->begin(), got->end()), *want);
  std::optional<TSoundContainerInfo> info = ReadSoundContainer(*got);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Coded, c.coded == 1);
  EXPECT_EQ(info->Loop.Start, c.loopStart);
  EXPECT_EQ(info->Loop.End, c.loopEnd);
  EXPECT_EQ(info->Loop.EndWasDefault, c.loopFlag == 1);
  if (c.storedSize) {
    EXPECT_EQ(got->size(), c.storedSize);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Containers, ::testing::ValuesIn(ContainerCases()), [](const auto& info) {
  std::string s = info.param.label;
  for (char& ch : s)
    if (!isalnum(uint8_t(ch))) ch = '_';
  return s;
});

}  // namespace
