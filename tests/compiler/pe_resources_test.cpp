// The resource section writer on a small hand-made PE image: resources go in
// and come back, what follows the section moves with the headers fixed, and
// images it cannot rewrite safely are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "file_stream.h"
#include "pe_resources.h"
#include "stub_icon.h"
#include "temp_dir.h"

namespace {

// Stores v little-endian, low byte first, so Put16(s, at, 0x8664) writes 0x64 then 0x86;
// std::string's operator[] does no bounds check, so at + 1 must already lie inside s.
void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
// Two Put16 calls, low half first, so 0x42000040 lands as the bytes 40 00 00 42, the byte order
// the PE format uses.
void Put32(std::string& s, size_t at, uint32_t v) {
  Put16(s, at, static_cast<uint16_t>(v));
  Put16(s, at + 2, static_cast<uint16_t>(v >> 16));
}
uint32_t Get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  // Reads from the highest byte down and shifts each earlier one left by 8: the bytes 40 00 00 42
  // give 0x42000040, the reverse of Put32.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

// Offsets in the image below.
constexpr size_t Pe = 0x80, Optional = Pe + 24, Directories = Optional + 112, Sections = Directories + 16 * 8;

// A PE32+ image with .text, an empty .rsrc and a section after it (".reloc"
// unless named otherwise), 512-byte file and 4 KiB section alignment, and a
// tail appended after the sections.
std::string SmallImage(const std::string& lastName = ".reloc") {
  // The first 0x400 bytes are the headers (SizeOfHeaders is set to 0x400 below), and e_lfanew at
  // 0x3C points to the PE signature at 0x80.
  std::string image(0x400, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  Put32(image, 0x3C, Pe);
  image.replace(Pe, 4, std::string("PE\0\0", 4));
  // Machine 0x8664 and three sections. The optional header is 112 bytes of PE32+ fields plus 16
  // data directories of 8 bytes, 240 in all, which is how Directories and Sections are computed.
  Put16(image, Pe + 4, 0x8664);
  Put16(image, Pe + 6, 3);
  Put16(image, Pe + 20, 112 + 16 * 8);
  Put16(image, Optional, 0x20B);
  // These are the PE32+ fields for section alignment (0x1000), file alignment (0x200), SizeOfImage
  // (0x4000, the end of the third section's page) and SizeOfHeaders (0x400). The field at 108
  // gives 16 directories.
  Put32(image, Optional + 32, 0x1000);
  Put32(image, Optional + 36, 0x200);
  Put32(image, Optional + 56, 0x4000);
  Put32(image, Optional + 60, 0x400);
  Put32(image, Optional + 108, 16);
  struct S { const char* Name; uint32_t Rva, VirtualSize, Raw, Characteristics; };
  // Each section has 0x200 stored bytes, at 0x400, 0x600 and 0x800, so the three sit back to back
  // in the file. Their pages are 0x1000, 0x2000 and 0x3000. A last section named other than .reloc
  // also gets different characteristics, which the "data section after the resources" case depends
  // on.
  const S sections[3] = {{".text", 0x1000, 0x10, 0x400, 0x60000020},
                         {".rsrc", 0x2000, 0x10, 0x600, 0x40000040},
                         {lastName.c_str(), 0x3000, 0x20, 0x800, lastName == ".reloc" ? 0x42000040u : 0xC0000040u}};
  for (int i = 0; i < 3; ++i) {
    const size_t at = Sections + 40 * i;
    // Copies only the name's characters into the 8-byte name field, which the zero fill pads; a
    // name longer than 8 would run into VirtualSize.
    image.replace(at, std::string(sections[i].Name).size(), sections[i].Name);
    Put32(image, at + 8, sections[i].VirtualSize);
    Put32(image, at + 12, sections[i].Rva);
    Put32(image, at + 16, 0x200);
    Put32(image, at + 20, sections[i].Raw);
    Put32(image, at + 36, sections[i].Characteristics);
  }
  // 0xA00 is where the third section's stored bytes end (0x800 + 0x200), so everything up to there
  // belongs to a section.
  image.resize(0xA00, '\0');
  // A marker at the start of .text's stored bytes, checked after each rewrite to show .text was
  // left alone.
  image.replace(0x400, 4, "CODE");
  // An empty resource directory, and base relocations pointing at .text.
  Put32(image, Directories + 8 * 2, 0x2000);
  Put32(image, Directories + 8 * 2 + 4, 16);
  Put32(image, Directories + 8 * 5, 0x3000);
  Put32(image, Directories + 8 * 5 + 4, 0x20);
  // A marker at the start of .reloc's stored bytes, so the test can find where the relocations end
  // up.
  image.replace(0x800, 8, "RELOCDAT");
  // Bytes past the last section, an overlay that no section header describes; the writer has to
  // carry it along.
  return image + "APPENDED TAIL";
}

// Covers numbered and named types and names, one group under two languages, an empty data block,
// and two named entries given B before A, so sorting by the writer can be seen when read back.
// bigSize sets the size of the first resource.
std::vector<TResource> Sample(size_t bigSize) {
  return {
      {TResourceKey::Number(3), TResourceKey::Number(1), 0, 0, std::string(bigSize, 'i')},
      {TResourceKey::Number(14), TResourceKey::Named(u"MAINICON"), 0, 0, "group"},
      {TResourceKey::Number(14), TResourceKey::Named(u"MAINICON"), 1033, 1252, "older group"},
      {TResourceKey::Number(16), TResourceKey::Number(1), 1033, 0, "version"},
      {TResourceKey::Named(u"CUSTOM"), TResourceKey::Named(u"B"), 7, 0, ""},
      {TResourceKey::Named(u"CUSTOM"), TResourceKey::Named(u"A"), 7, 0, "a"},
  };
}

// Compares all five fields. The tests search for each wanted resource instead of comparing by
// position, because reading gives directory order, not the order written.
bool Same(const TResource& a, const TResource& b) {
  return a.Type == b.Type && a.Name == b.Name && a.Language == b.Language && a.CodePage == b.CodePage && a.Data == b.Data;
}

}  // namespace

TEST(PeResources, WrittenResourcesReadBackAndTheImageStaysWhole) {
  // Small enough to fit the old section's stored bytes, and large enough to
  // push the relocations two pages on.
  for (size_t bigSize : {size_t(16), size_t(9000)}) {
    // Tags any failure inside the loop with the size under test.
    SCOPED_TRACE(bigSize);
    std::string image = SmallImage(), why;
    const std::vector<TResource> wanted = Sample(bigSize);
    // Rewrites image in place; on failure the reason is in why.
    ASSERT_TRUE(WritePeResources(image, wanted, why)) << why;
    std::vector<TResource> got;
    ASSERT_TRUE(ReadPeResources(image, got, why)) << why;
    ASSERT_EQ(got.size(), wanted.size());
    for (const TResource& w : wanted) {
      bool found = false;
      for (const TResource& g : got) found = found || Same(w, g);
      EXPECT_TRUE(found) << "resource of " << w.Data.size() << " bytes lost";
    }
    // Directory order: names before numbers, names by code unit.
    EXPECT_TRUE(got.front().Type.IsText());
    EXPECT_EQ(got.front().Name.Text, u"A");

    // Fields of the second (.rsrc) and third section headers, 40 bytes apart: SizeOfRawData is at
    // 16, VirtualAddress at 12, PointerToRawData at 20.
    const uint32_t rsrcRaw = Get32(image, Sections + 40 + 16), relocRva = Get32(image, Sections + 80 + 12);
    const uint32_t relocRaw = Get32(image, Sections + 80 + 20);
    EXPECT_EQ(rsrcRaw % 0x200, 0u);
    EXPECT_EQ(relocRva % 0x1000, 0u);
    // The following section must start no lower than the end of .rsrc in memory, 0x2000 plus its
    // VirtualSize.
    EXPECT_GE(relocRva, 0x2000 + Get32(image, Sections + 40 + 8));
    // .rsrc still starts at 0x600, so the relocations must follow its stored bytes with no gap.
    // With 16 bytes of data the stored size stays 0x200 and this is 0x800, as before.
    EXPECT_EQ(relocRaw, 0x600 + rsrcRaw);
    EXPECT_EQ(image.substr(relocRaw, 8), "RELOCDAT");
    // Base relocations now point at the moved section; the resource directory keeps RVA 0x2000
    // because .rsrc itself never moves.
    EXPECT_EQ(Get32(image, Directories + 8 * 5), relocRva);
    EXPECT_EQ(Get32(image, Directories + 8 * 2), 0x2000u);
    // The relocations' VirtualSize of 0x20 fits in one page, so the image ends one page after
    // their RVA.
    EXPECT_EQ(Get32(image, Optional + 56), relocRva + 0x1000);
    EXPECT_EQ(image.substr(0x400, 4), "CODE");
    EXPECT_EQ(image.substr(image.size() - 13), "APPENDED TAIL");
    // Optional + 64 is the checksum field. It must match a checksum worked out again over the
    // final image; because that checksum is non-zero, the match cannot come from both sides being
    // zero.
    EXPECT_EQ(Get32(image, Optional + 64), PeChecksum(image));
    EXPECT_NE(PeChecksum(image), 0u);

    // Writing what was read gives the same image again.
    std::string again = image;
    // Writing back exactly what was read must give the same bytes, so the writer's output depends
    // only on the resources and the image.
    ASSERT_TRUE(WritePeResources(again, got, why)) << why;
    EXPECT_EQ(again, image);
  }
}

TEST(PeResources, AnImageWithoutResourcesGetsASectionForThem) {
  std::string image = SmallImage(), why;
  // Clearing the resource directory makes the image read as having none, while the unused .rsrc
  // header stays in place.
  Put32(image, Directories + 8 * 2, 0);
  Put32(image, Directories + 8 * 2 + 4, 0);
  ASSERT_TRUE(WritePeResources(image, Sample(5000), why)) << why;
  std::vector<TResource> got;
  ASSERT_TRUE(ReadPeResources(image, got, why)) << why;
  EXPECT_EQ(got.size(), Sample(5000).size());
  // The new header goes after the three existing ones, at Sections + 120; the 0x400 bytes of
  // headers leave room for it.
  const size_t added = Sections + 3 * 40;
  EXPECT_EQ(image.substr(added, 6), std::string(".rsrc\0", 6));
  // The new section starts at 0x4000, the old SizeOfImage, after every existing section, so
  // nothing has to move.
  EXPECT_EQ(Get32(image, added + 12), 0x4000u);
  EXPECT_EQ(Get32(image, Directories + 8 * 2), 0x4000u);
  EXPECT_EQ(Get32(image, Optional + 56), 0x4000u + 0x2000u) << "5000 bytes and more take two pages";
  EXPECT_EQ(image.substr(0x800, 8), "RELOCDAT") << "the relocations stay where they were";
  EXPECT_EQ(image.substr(image.size() - 13), "APPENDED TAIL");
}

// A case either fails to read, leaving its reason in why, or reads and must then fail to write;
// either way why must contain the expected phrase.
TEST(PeResources, ImagesItCannotRewriteAreRefused) {
  struct TCase {
    const char* Name;
    std::string Image;
    const char* Why;
  };
  std::string signedImage = SmallImage();
  // Directory 4 is the certificate table; a non-zero entry marks the image as signed.
  Put32(signedImage, Directories + 8 * 4, 0x800);
  Put32(signedImage, Directories + 8 * 4 + 4, 0x20);
  std::string inside = SmallImage();
  // Points the resources 8 bytes into .text, so they no longer start at a section boundary.
  Put32(inside, Directories + 8 * 2, 0x1008);
  std::string outside = SmallImage();
  // .rsrc's stored bytes start at 0x600, and offset 14 of a resource directory table is its count
  // of numbered entries; at 8 bytes each, 0x4000 of them need 128 KiB.
  Put16(outside, 0x600 + 14, 0x4000);  // 16,384 entries in a 512-byte section
  const std::vector<TCase> cases = {
      {"not a program", "MZ nothing more", "not a Windows program"},
      {"cut short", SmallImage().substr(0, 0x300), "not a Windows program"},
      {"signed", signedImage, "signed"},
      {"resources inside another section", inside, "do not start a section"},
      {"data section after the resources", SmallImage(".data"), "cannot be moved"},
      {"directory beyond its section", outside, "outside the section"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string image = c.Image, why;
    std::vector<TResource> read;
    const bool readOk = ReadPeResources(image, read, why);
    // The write is tried only on images that read; a refused write has to leave the bytes
    // untouched.
    if (readOk) {
      EXPECT_FALSE(WritePeResources(image, Sample(4), why));
      EXPECT_EQ(image, c.Image) << "a refused image must stay as it was";
    }
    EXPECT_NE(why.find(c.Why), std::string::npos) << why;
  }
}

TEST(PeResources, StubIconReplacesTheGroupAndItsImages) {
  TempDir dir;
  // ApplyStubIcon works on a file on disk, so the image is written to one first.
  const std::string exe = dir.File("setup.exe");
  const std::string icon = std::string(TARN_SOURCE_DIR) + "/examples/demo/layout/DemoInstall/icon.ico";
  std::string image = SmallImage(), why;
  // The old group (US English) names icons 5 and 6; icon 7 belongs to no group.
  std::vector<TResource> old = {
      {TResourceKey::Number(3), TResourceKey::Number(5), 1033, 0, "old five"},
      {TResourceKey::Number(3), TResourceKey::Number(6), 1033, 0, "old six"},
      {TResourceKey::Number(3), TResourceKey::Number(7), 1033, 0, "other"},
      {TResourceKey::Number(14), TResourceKey::Named(u"MAINICON"), 1033, 0,
       std::string("\0\0\1\0\2\0", 6) + std::string(12, 'x') + std::string("\5\0", 2) + std::string(12, 'x') +
           std::string("\6\0", 2)},
  };
  ASSERT_TRUE(WritePeResources(image, old, why)) << why;
  ASSERT_TRUE(WriteWholeFile(exe, image.data(), image.size()));
  // A second round checks that replacing a group written by the first round gives the same result.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(ApplyStubIcon(exe, icon, why)) << why;
    std::string ico, written;
    ASSERT_TRUE(ReadWholeFile(icon, ico));
    ASSERT_TRUE(ReadWholeFile(exe, written));
    std::vector<TResource> got;
    ASSERT_TRUE(ReadPeResources(written, got, why)) << why;
    // Byte 4 of an .ico file is the low byte of its image count; only that byte is read here.
    const size_t images = static_cast<uint8_t>(ico[4]);
    // Icons 5 and 6 go with the old group, icon 7 stays, and the group itself is replaced, so this
    // is the number of new images plus two.
    ASSERT_EQ(got.size(), images + 2) << "the new images, the group and icon 7";
    for (const TResource& r : got) {
      if (r.Type == TResourceKey::Number(14)) {
        EXPECT_EQ(r.Name.Text, u"MAINICON");
        EXPECT_EQ(r.Language, 0);
        // The new group holds the 6-byte header and one 14-byte entry per image.
        EXPECT_EQ(r.Data.size(), 6 + 14 * images);
      } else if (r.Name.Id == 7) {
        EXPECT_EQ(r.Data, "other");
      } else {
        ASSERT_GE(r.Name.Id, 1);
        ASSERT_LE(r.Name.Id, images);
        EXPECT_EQ(r.Language, 0);
        // The .ico directory has 16-byte entries after a 6-byte header; icon n comes from entry n
        // - 1, whose size is at 8 and offset at 12.
        const size_t entry = 6 + 16 * (r.Name.Id - 1);
        EXPECT_EQ(r.Data, ico.substr(Get32(ico, entry + 12), Get32(ico, entry + 8)));
      }
    }
  }
}
