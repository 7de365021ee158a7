/*
 * Shared fixtures for the archive tests. They cover whole-file read and write wrappers and a
 * package writer that closes its writer before reopening the file for reading. FakeHost answers
 * string requests and replays scripted message-box answers. There are builders for synthetic WAV
 * files, PCM noise and cue chunks, plus random bytes. DiskFullStream wraps another stream and
 * stops writing past a set capacity.
 */
#include "archive_fixtures.h"

#include <cmath>
#include <random>

#include "buffer_type.h"
#include "text_encoding.h"

std::string ReadAll(const std::string& path) {
  std::string s;
  ReadWholeFile(path, s);
  return s;
}

void WriteAll(const std::string& path, const std::string& bytes) { WriteWholeFile(path, bytes.data(), bytes.size()); }

TBytes ToBytes(const std::string& s) { return TBytes(s.begin(), s.end()); }

std::unique_ptr<TPak> MakePackage(const std::string& path, const std::vector<PackageFile>& files) {
  {
    TPak w(path, false, true);
    std::vector<std::string> names;
    for (const PackageFile& f : files) names.push_back(f.name);
    w.TextForm = StoredFormFor(names);
    for (const PackageFile& f : files) {
      int i = w.AddEntry(f.name, "", f.group);
      // Empty contents still get a non-null pointer.
      static const char none = 0;
      w.WriteEntryFromBuffer(i, f.content.empty() ? &none : f.content.data(), f.content.size());
    }
    w.WriteDirectory();
  }
  return std::make_unique<TPak>(path);
}

std::string FakeHost::GetString(int number) {
  // Only these numbers return texts with placeholders, so tests can see substitution; any other
  // number returns "S" followed by the number.
  switch (number) {
    case 19: return "S19 <%TNPNAME%> <%FNUM%>/<%FTOTAL%>";
    case 20: return "S20 <%TNPNAME%>";
    case 23: return "S23 failed";
    case 29: return "S29 <%TNPNAME%>";
    default: return "S" + std::to_string(number);
  }
}

// Each call records "caption|text" and takes the next scripted answer in order; once the script is
// used up, every answer is Cancel.
MessageAnswer FakeHost::Ask(const std::string& text, const std::string& caption, MessageButtons, MessageIcon) {
  asked.push_back(caption + "|" + text);
  if (onAsk) onAsk();
  if (answers.empty()) return MessageAnswer::Cancel;
  MessageAnswer a = answers.front();
  answers.erase(answers.begin());
  return a;
}

static void Put32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
}
static void Put16(std::string& b, uint16_t v) {
  b += char(v & 0xFF);
  b += char(v >> 8);
}

// A 44-byte PCM header: the RIFF size is 36 + data + after. The after bytes follow the data chunk
// without counting in its size. For example, 2 channels at 16 bits and 44100 Hz give an alignment
// of 4 and 176400 bytes per second.
std::string MakeWave(uint16_t channels, uint16_t bits, uint32_t rate, const std::string& pcm, const std::string& after) {
  std::string w = "RIFF";
  Put32(w, uint32_t(36 + pcm.size() + after.size()));
  w += "WAVEfmt ";
  Put32(w, 16);
  Put16(w, 1);
  Put16(w, channels);
  Put32(w, rate);
  uint16_t align = uint16_t(channels * bits / 8);
  Put32(w, rate * align);
  Put16(w, align);
  Put16(w, bits);
  w += "data";
  Put32(w, uint32_t(pcm.size()));
  return w + pcm + after;
}

std::string MakePcm(size_t bytes, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-3000, 3000);
  std::string pcm;
  // Whole 16-bit samples are written until bytes is reached, then the result is cut to length, so
  // an odd count ends on half a sample.
  for (size_t i = 0; pcm.size() < bytes; ++i) {
    double v = 20000 * std::sin(double(i) * 0.031) + 6000 * std::sin(double(i) * 0.5) + noise(rng);
    // Samples 0, 997, 1994 and so on are forced to full scale: even indexes give -32768 and odd
    // ones 32767.
    if (i % 997 == 0) v = (i % 2) ? 32767 : -32768;  // full-scale jumps
    int s = int(std::max(-32768.0, std::min(32767.0, v)));
    Put16(pcm, uint16_t(int16_t(s)));
  }
  pcm.resize(bytes);
  return pcm;
}

std::string CueChunk(const std::vector<uint32_t>& positions) {
  std::string c = "cue ";
  // The size counts the 4-byte point count plus 24 bytes per point. Each point has an id counting
  // from 1, its position, the "data" chunk id, two zero fields and the position again.
  Put32(c, uint32_t(4 + 24 * positions.size()));
  Put32(c, uint32_t(positions.size()));
  uint32_t id = 1;
  for (uint32_t p : positions) {
    Put32(c, id++);
    Put32(c, p);
    c += "data";
    Put32(c, 0);
    Put32(c, 0);
    Put32(c, p);
  }
  return c;
}

std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(rng() & 0xFF);
  return s;
}

size_t DiskFullStream::Write(const void* s, size_t n) {
  int64_t pos = inner_->Position();
  int64_t room = capacity_ - pos;
  // Writes stop at capacity_ measured from the current position. With a capacity of 100, position
  // 90 and 20 bytes, only 10 are written; at or past the capacity nothing is written and 0 is
  // returned.
  size_t allowed = room <= 0 ? 0 : (int64_t(n) > room ? size_t(room) : n);
  size_t done = allowed ? inner_->Write(s, allowed) : 0;
  return done;
}

bool DiskFullStream::Truncate(int64_t s) {
  // Before the truncation is passed on, the file faults are disarmed when faultCall is set and the
  // counted write calls have reached it.
  if (faultCall > 0 && FileFaults::WriteCalls() >= faultCall) FileFaults::Disarm();
  return inner_->Truncate(s);
}
