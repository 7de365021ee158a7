/*
 * Tests the length-prefixed string format and the bounded buffer reader. A stored string is a
 * little-endian 16-bit count followed by the bytes; it is checked in memory, on a file and under
 * an injected write fault. TBufferManager reads from a fixed array through a Position that
 * advances and never passes Size, so reads near the end are shortened or fail. The empty-buffer
 * case also shows that failed typed reads clear their output.
 */
#include <gtest/gtest.h>

#include "buffer_type.h"
#include "temp_dir.h"

TEST(StoredString, EncodesCountThenBytes) {
  TBytes out;
  PutStoredString(out, "abc");
  EXPECT_EQ(out, (TBytes{0x03, 0x00, 'a', 'b', 'c'}));
  out.clear();
  PutStoredString(out, "");
  EXPECT_EQ(out, (TBytes{0x00, 0x00}));
}

TEST(StoredString, LongestTextAndTooLongText) {
  TBytes out;
  // 65535 is the largest count two bytes hold: the count FF FF plus 65535 bytes gives 65537.
  PutStoredString(out, std::string(65535, 'x'));
  ASSERT_EQ(out.size(), 65537u);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xFF);
  EXPECT_THROW(PutStoredString(out, std::string(65536, 'x')), EFormatLimit);
}

TEST(StoredString, RoundTripOnFileAndTruncatedRead) {
  TempDir dir;
  const std::string path = dir.File("s.bin");
  {
    auto f = TFileStream::Open(path, FileMode::Create);
    ASSERT_TRUE(f);
    // The write functions return an error flag, so false means the string was written.
    EXPECT_FALSE(WriteStoredString(*f, "hello"));
    EXPECT_FALSE(WriteStoredString(*f, ""));
  }
  auto f = TFileStream::Open(path, FileMode::ReadShared);
  std::string s;
  EXPECT_TRUE(ReadStoredString(*f, s));
  EXPECT_EQ(s, "hello");
  EXPECT_TRUE(ReadStoredString(*f, s));
  EXPECT_EQ(s, "");
  EXPECT_FALSE(ReadStoredString(*f, s));  // end of file

  // A count that promises more than the file holds keeps what came.
  const uint8_t cut[] = {0x05, 0x00, 'a', 'b'};
  ASSERT_TRUE(WriteWholeFile(path, cut, sizeof cut));
  auto g = TFileStream::Open(path, FileMode::ReadShared);
  EXPECT_FALSE(ReadStoredString(*g, s));
  EXPECT_EQ(s, "ab");
}

TEST(StoredString, ShortWriteRaisesErrorFlag) {
  TempDir dir;
  auto f = TFileStream::Open(dir.File("s.bin"), FileMode::Create);
  FileFaults::FailWriteAt(1, 1);
  EXPECT_TRUE(WriteStoredString(*f, "abc"));
  FileFaults::Disarm();
}

TEST(BufferManager, ReadsShortenAtTheEnd) {
  const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  TBufferManager b(data, 10);
  int32_t got = -1;
  TBytes r = b.Read(4, got);
  EXPECT_EQ(got, 4);
  EXPECT_EQ(b.Position, 4);
  EXPECT_EQ(r, (TBytes{0, 1, 2, 3}));
  // Position is 4 of 10, so a request for 8 yields only the 6 bytes left.
  r = b.Read(8, got);
  EXPECT_EQ(got, 6);
  EXPECT_EQ(r.size(), 6u);
  EXPECT_EQ(r.back(), 9);
  r = b.Read(1, got);
  EXPECT_EQ(got, 0);
  EXPECT_TRUE(r.empty());
}

TEST(BufferManager, EmptyBufferGivesNothing) {
  TBufferManager b(nullptr, 0);
  int32_t got = -1;
  EXPECT_TRUE(b.Read(4, got).empty());
  EXPECT_EQ(got, 0);
  uint8_t dest[4] = {7, 7, 7, 7};
  EXPECT_EQ(b.ReadInto(4, dest), 0);
  EXPECT_EQ(dest[0], 7);
  int32_t i32 = 5;
  std::string s = "x";
  EXPECT_FALSE(b.ReadInt32(i32));
  EXPECT_EQ(i32, 0);
  EXPECT_FALSE(b.ReadString(s));
  EXPECT_EQ(s, "");
}

TEST(BufferManager, TypedReadsAreLittleEndianAndBounded) {
  // Laid out as 0x12345678 little-endian, then FE FF (-2 as int16), then count 2 with "hi", then
  // count 9 with a single byte after it.
  const uint8_t data[] = {0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0x02, 0x00, 'h', 'i', 0x09, 0x00, 'x'};
  TBufferManager b(data, sizeof data);
  int32_t i32;
  int16_t i16;
  std::string s;
  ASSERT_TRUE(b.ReadInt32(i32));
  EXPECT_EQ(i32, 0x12345678);
  ASSERT_TRUE(b.ReadInt16(i16));
  EXPECT_EQ(i16, -2);
  ASSERT_TRUE(b.ReadString(s));
  EXPECT_EQ(s, "hi");
  // Count 9 with one byte left: the read fails, nothing beyond the buffer.
  EXPECT_FALSE(b.ReadString(s));
  // The failed read still leaves Position at the end (13), never past it.
  EXPECT_EQ(b.Position, b.Size);
  EXPECT_FALSE(b.ReadInt16(i16));
}

TEST(BufferManager, SeekOutsideNeverReadsOutside) {
  const uint8_t data[4] = {1, 2, 3, 4};
  // Positions before the start, exactly at the end, past it and far beyond it: none may yield a
  // byte.
  for (int32_t pos : {-100, -1, 4, 5, 1 << 30}) {
    TBufferManager b(data, 4);
    b.Seek(pos);
    int32_t got = -1;
    EXPECT_TRUE(b.Read(2, got).empty()) << pos;
    EXPECT_EQ(got, 0);
    uint32_t v;
    EXPECT_FALSE(b.ReadUInt32(v)) << pos;
  }
}
