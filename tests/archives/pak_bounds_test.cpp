// Size fields of a damaged pak must not make the reader allocate more than
// the file's own bytes could stand for. The binary's operator new records the
// largest single request, so a test can see an allocation that would succeed
// here but fail (or stall) on a 32-bit build.
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <cstdlib>
#include <new>

#include "file_stream.h"
#include "pak_archive.h"

namespace {
std::atomic<size_t> largestRequest{0};
}  // namespace

// Once inlined, GCC sees new-expressions elsewhere meet the free() below and
// reports a mismatch; new and delete are both replaced here and do match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t size) {
  size_t seen = largestRequest.load();
  while (size > seen && !largestRequest.compare_exchange_weak(seen, size)) {
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {
void Put32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
}

// A version-1 pak: data, then the tail of the given records.
std::string Pak(const std::string& data, const std::vector<TPakEntry>& records) {
  std::vector<const TPakEntry*> ptrs;
  for (const TPakEntry& e : records) ptrs.push_back(&e);
  const TBytes tail = EncodePakTailVersion(ptrs, TExtraInfo{}, 1, 3, 4);
  return data + std::string(tail.begin(), tail.end());
}

TPakEntry Record(int32_t offset, int32_t stored, int32_t unpacked) {
  TPakEntry e;
  e.Offset = offset;
  e.StoredSize = stored;
  e.UnpackedSize = unpacked;
  e.SetName("a.txt");
  return e;
}

constexpr size_t kSmall = 1 << 20;
}  // namespace

TEST(PakBounds, DirectorySizeBeyondTheFileIsRefusedWithoutAllocating) {
  // 39 bytes: 19 bytes standing for the directory, then a footer that claims
  // 7,064,090 records (about 1 GiB inflated).
  std::string file(19, 'x');
  const uint32_t count = 7064090;
  Put32(file, 19);
  Put32(file, count * 152);
  Put32(file, 5);
  Put32(file, count);
  Put32(file, 0);
  ASSERT_EQ(file.size(), 39u);
  TMemoryStream stream(file);
  TPakLayout layout;
  largestRequest = 0;
  EXPECT_EQ(ReadPakLayout(stream, layout), PakReadStatus::CorruptHeader);
  EXPECT_LT(largestRequest.load(), kSmall);
}

TEST(PakBounds, RecordSizesAreBoundedByTheFile) {
  const TBytes packedBytes = DeflateLevel9(reinterpret_cast<const uint8_t*>("hello hello"), 11);
  TBytes scrambled = packedBytes;
  ScramblePackedStream(scrambled);
  const std::string data(scrambled.begin(), scrambled.end());
  const int32_t n = static_cast<int32_t>(data.size());
  struct Case {
    const char* what;
    TPakEntry record;
    bool readable;
  };
  const Case cases[] = {
      {"sound", Record(0, n, 11), true},
      {"the real record", Record(0, n, 11), true},
      {"stored size past the end", Record(0, 0x7FFFFFF0, 11), false},
      {"offset past the end", Record(0x7FFF0000, n, 11), false},
      {"unpacked size of 1 GiB", Record(0, n, 1 << 30), false},
      {"unpacked size of 2 GiB - 1", Record(0, n, 0x7FFFFFFF), false},
      {"negative unpacked size", Record(0, n, -1), false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    TPakEntry record = cases[i].record;
    if (i == 0) record.Kind = PakKindSound;
    TMemoryStream stream(Pak(data, {record}));
    TPakLayout layout;
    ASSERT_EQ(ReadPakLayout(stream, layout), PakReadStatus::Ok) << cases[i].what;
    ASSERT_EQ(layout.Entries.size(), 1u);
    TBytes out;
    largestRequest = 0;
    EXPECT_EQ(ReadPakEntryData(stream, layout.Entries[0], out), cases[i].readable) << cases[i].what;
    EXPECT_LT(largestRequest.load(), kSmall) << cases[i].what;
  }
}

// The bound refuses nothing a real stream gives: highly repetitive data
// inflates far beyond its size and still reads back exactly.
TEST(PakBounds, InflateExactKeepsRealStreams) {
  const TBytes zeros(4 << 20, 0);
  const TBytes packed = DeflateLevel9(zeros.data(), zeros.size());
  EXPECT_LE(zeros.size(), MaxInflatedSize(packed.size()));
  TBytes out;
  EXPECT_TRUE(InflateExact(packed.data(), packed.size(), zeros.size(), out));
  EXPECT_EQ(out, zeros);
  EXPECT_FALSE(InflateExact(packed.data(), packed.size(), zeros.size() - 1, out));
  EXPECT_FALSE(InflateExact(packed.data(), packed.size(), zeros.size() + 1, out));
  const TBytes empty = DeflateLevel9(nullptr, 0);
  EXPECT_TRUE(InflateExact(empty.data(), empty.size(), 0, out));
  EXPECT_FALSE(InflateExact(empty.data(), empty.size(), 1, out));
}
