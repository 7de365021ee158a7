// TPakSystem against the independent checker and the edge cases of the pak
// format and its update.
#include <gtest/gtest.h>

#include <set>

#include "archive_io.h"
#include "build_settings.h"
#include "pak_test_support.h"
#include "pak_update.h"

namespace {

// A fixed date lets every written record's date be compared exactly.
const uint32_t kToday = DosDate(2026, 12, 15);

class PakSystemTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeHost host;
  std::string pakPath;

  void SetUp() override {
    host.installDir = dir.Path();
    pakPath = dir.Path() + "\\game.pak";
  }
  void Package(const std::vector<PackageFile>& files) { host.package = MakePackage(dir.File("setup.pkg"), files); }
  // The seed changes the trailer's key bytes; Today is fixed to kToday.
  std::unique_ptr<TPakSystem> System(uint32_t seed = 1) {
    auto s = std::make_unique<TPakSystem>(host);
    s->SeedKeys(seed);
    s->Today = [] { return kToday; };
    return s;
  }
  // Every problem the checker reports becomes a test failure, but the parsed pak is still returned
  // so later assertions can run.
  checker::Pak Check() {
    checker::Pak pak;
    std::vector<std::string> problems = checker::CheckPak(ReadAll(pakPath), &pak);
    for (const auto& p : problems) ADD_FAILURE() << p;
    return pak;
  }
  const checker::PakRecord* Record(const checker::Pak& pak, const std::string& name) {
    for (const auto& r : pak.records)
      if (r.name == name) return &r;
    return nullptr;
  }
};

// Group 2's file must stay out, so 4 of the 5 package files are recorded, the empty file among
// them.
TEST_F(PakSystemTest, UpdateStoresEveryFileAsTheCheckerExpects) {
  std::string wav = MakeWave(1, 16, 22050, MakePcm(5000, 9));
  std::string big = RandomBytes(70000, 4);
  Package({{1, "Data\\big.bin", big},
           {1, "Data\\text.txt", std::string(100000, 'x')},
           {1, "Sounds\\a.wav", wav},
           {1, "empty.dat", ""},
           {2, "other.txt", "not this group"}});
  // An empty version-1 pak has no trailer; after the update it must be version 3 and hold the
  // given password.
  WriteAll(pakPath, BuildPak(1, "", false, {}));
  System()->UpdateFromGroup(1, "game.pak", "secret");
  checker::Pak pak = Check();
  EXPECT_EQ(pak.version, 3);
  EXPECT_EQ(pak.password, "secret");
  ASSERT_EQ(pak.records.size(), 4u);
  std::string file = ReadAll(pakPath);
  for (const auto& [name, content] : std::vector<std::pair<std::string, std::string>>{
           {"Data\\big.bin", big}, {"Data\\text.txt", std::string(100000, 'x')}, {"Sounds\\a.wav", wav},
           {"empty.dat", ""}}) {
    const checker::PakRecord* r = Record(pak, name);
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(checker::StoredBytes(file, *r), *checker::ExpectedStored(name, content)) << name;
    EXPECT_EQ(r->unpacked, int32_t(content.size()));
    EXPECT_EQ(r->date, kToday);
  }
  EXPECT_GE(pak.keyA, 2);
  EXPECT_LE(pak.keyA, 6);
  EXPECT_GE(pak.keyB, 2);
  EXPECT_LE(pak.keyB, 6);
}

// The key bytes are drawn anew for every trailer: over a few updates each of
// the five values turns up, for either key, and the password still reads back.
TEST_F(PakSystemTest, KeyBytesTakeEveryValueFromTwoToSix) {
  Package({{1, "a.txt", "a"}});
  WriteAll(pakPath, BuildPak(1, "", false, {}));
  std::set<int> seenA, seenB;
  // 40 seeds give enough draws for all five values from 2 to 6 to turn up for both keys.
  for (uint32_t seed = 0; seed < 40; ++seed) {
    System(seed)->UpdateFromGroup(1, "game.pak", "secret");
    checker::Pak pak = Check();
    ASSERT_EQ(pak.password, "secret") << seed;
    seenA.insert(pak.keyA);
    seenB.insert(pak.keyB);
  }
  EXPECT_EQ(seenA, (std::set<int>{2, 3, 4, 5, 6}));
  EXPECT_EQ(seenB, (std::set<int>{2, 3, 4, 5, 6}));
}

// A version-1 pak has no password, so the one given is stored; versions 2 and 3 must be opened
// with their own password, which they keep.
TEST_F(PakSystemTest, OlderTrailersComeOutAsVersion3AndKeepTheirPassword) {
  struct Case {
    int version;
    std::string password;
    std::string stored;
  } cases[] = {{1, "", "given"}, {2, "abc12", "abc12"}, {3, "Zz9", "Zz9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Package({{1, "a.txt", "alpha"}});
    WriteAll(pakPath, BuildPak(c.version, c.password, false, {{"old.txt", "old"}}));
    System()->UpdateFromGroup(1, "game.pak", c.version == 1 ? "given" : c.password);
    EXPECT_TRUE(host.fatal.empty()) << host.fatal;
    checker::Pak pak = Check();
    EXPECT_EQ(pak.version, 3);
    EXPECT_EQ(pak.password, c.stored);
    EXPECT_EQ(pak.records.size(), 2u);
  }
}

TEST_F(PakSystemTest, VersionTwoPasswordIsTheLeadingLettersAndDigits) {
  Package({{1, "a.txt", "alpha"}});
  std::string pak = BuildPak(2, "", false, {});
  // The last 9 bytes are the version-2 password field; reading stops at '-', so the password is
  // "ab1".
  pak.replace(pak.size() - 9, 9, std::string("ab1-x\0zz\0", 9));
  WriteAll(pakPath, pak);
  System()->UpdateFromGroup(1, "game.pak", "ab1");
  EXPECT_TRUE(host.fatal.empty());
  EXPECT_EQ(Check().password, "ab1");
}

// All nine bytes of a version-2 trailer can hold the password: nine letters
// and digits are nine characters, not eight.
TEST_F(PakSystemTest, VersionTwoPasswordOfNineCharactersIsKeptWhole) {
  // Reading stops at the first byte that is not a letter or digit: "12345678-" gives 8 characters,
  // "Abcdefgh9" all 9.
  const struct {
    std::string bytes;     // the trailer's nine password bytes
    std::string password;  // what the pak is locked to
    std::string shorter;   // a password that must not open it
  } cases[] = {{"Abcdefgh9", "Abcdefgh9", "Abcdefgh"},
               {std::string("abcdefgh\0", 9), "abcdefgh", "abcdefg"},
               {"12345678-", "12345678", "1234567"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    Package({{1, "a.txt", "alpha"}});
    std::string pak = BuildPak(2, "", false, {});
    pak.replace(pak.size() - 9, 9, c.bytes);
    WriteAll(pakPath, pak);
    host.fatal.clear();
    // One character too few must be refused with this exact message and with the file left
    // untouched.
    EXPECT_THROW(System()->UpdateFromGroup(1, "game.pak", c.shorter), EPatchAborted);
    EXPECT_EQ(host.fatal, "Error Incorrect Password\rFile: game.pak");
    EXPECT_EQ(ReadAll(pakPath), pak);
    host.fatal.clear();
    System()->UpdateFromGroup(1, "game.pak", c.password);
    EXPECT_TRUE(host.fatal.empty()) << host.fatal;
    EXPECT_EQ(Check().password, c.password);
  }
}

// "Secret" locks the pak, and "secret" does not open it.
TEST_F(PakSystemTest, PasswordDifferingOnlyInCaseIsRefusedAndThePakStaysAsItWas) {
  Package({{1, "a.txt", "alpha"}});
  WriteAll(pakPath, BuildPak(1, "", false, {}));
  System()->UpdateFromGroup(1, "game.pak", "Secret");
  std::string before = ReadAll(pakPath);
  EXPECT_THROW(System()->UpdateFromGroup(1, "game.pak", "secret"), EPatchAborted);
  EXPECT_EQ(host.fatal, "Error Incorrect Password\rFile: game.pak");
  EXPECT_EQ(ReadAll(pakPath), before);
}

// An empty password stores none, so the next update may set "lock".
TEST_F(PakSystemTest, EmptyPasswordLeavesThePakOpenToTheNextPassword) {
  Package({{1, "a.txt", "alpha"}});
  WriteAll(pakPath, BuildPak(1, "", false, {}));
  System()->UpdateFromGroup(1, "game.pak", "");
  EXPECT_EQ(Check().password, "");
  System()->UpdateFromGroup(1, "game.pak", "lock");
  EXPECT_EQ(Check().password, "lock");
}

// a.txt's content matches the package, so it keeps date 0x12340000; the second run, with other key
// bytes, must leave every byte before the directory, every date and every offset as the first run
// left them.
TEST_F(PakSystemTest, RerunWithTheSameFilesWritesNoDataAndKeepsDates) {
  Package({{1, "a.txt", "alpha"}, {1, "b.wav", MakeWave(2, 16, 8000, MakePcm(3000, 1))}});
  WriteAll(pakPath, BuildPak(3, "", false, {{"a.txt", "alpha"}}));  // a.txt already there, older date
  System(1)->UpdateFromGroup(1, "game.pak", "");
  checker::Pak first = Check();
  std::string before = ReadAll(pakPath);
  System(2)->UpdateFromGroup(1, "game.pak", "");
  checker::Pak second = Check();
  std::string after = ReadAll(pakPath);
  EXPECT_EQ(second.dirStart, first.dirStart);
  EXPECT_EQ(after.substr(0, size_t(second.dirStart)), before.substr(0, size_t(first.dirStart)));
  ASSERT_EQ(second.records.size(), first.records.size());
  for (size_t i = 0; i < first.records.size(); ++i) {
    EXPECT_EQ(second.records[i].date, first.records[i].date);
    EXPECT_EQ(second.records[i].offset, first.records[i].offset);
  }
  EXPECT_EQ(Record(second, "a.txt")->date, 0x12340000u);  // unchanged file kept its old date
}

// "data\map.dat" finds "Data\Map.DAT" regardless of case; the record keeps the stored spelling and
// moves after keep.txt, while its old bytes at offset 0 stay as dead space and the new data is
// appended.
TEST_F(PakSystemTest, ReplacementAppendsKeepsTheOldCaseAndMovesTheRecordToTheEnd) {
  WriteAll(pakPath, BuildPak(1, "", false, {{"Data\\Map.DAT", "old map"}, {"keep.txt", "keep"}}));
  Package({{1, "data\\map.dat", "new map"}});
  System()->UpdateFromGroup(1, "game.pak", "");
  checker::Pak pak = Check();
  ASSERT_EQ(pak.records.size(), 2u);
  EXPECT_EQ(pak.records[0].name, "keep.txt");
  EXPECT_EQ(pak.records[1].name, "Data\\Map.DAT");
  std::string file = ReadAll(pakPath);
  std::string oldStored = *checker::ExpectedStored("Data\\Map.DAT", "old map");
  EXPECT_EQ(file.substr(0, oldStored.size()), oldStored);  // dead space stays
  EXPECT_GT(pak.records[1].offset, 0);
  EXPECT_EQ(checker::StoredBytes(file, pak.records[1]), *checker::ExpectedStored("data\\map.dat", "new map"));
}

// Bytes 36 to 39 of the canonical 44-byte header hold the "data" chunk tag; "LIST" there makes the
// wave non-canonical, so it is left out yet still takes one of the two progress steps.
TEST_F(PakSystemTest, NonCanonicalWaveIsSkippedButCounted) {
  std::string bad = MakeWave(1, 16, 8000, MakePcm(100, 1));
  bad.replace(36, 4, "LIST");
  Package({{1, "a.wav", bad}, {1, "b.txt", "b"}});
  WriteAll(pakPath, BuildPak(1, "", false, {}));
  System()->UpdateFromGroup(1, "game.pak", "");
  checker::Pak pak = Check();
  ASSERT_EQ(pak.records.size(), 1u);
  EXPECT_EQ(pak.records[0].name, "b.txt");
  EXPECT_EQ(host.steps.size(), 2u);
}

// Group 7 has no files, so the pak is not even opened: a wrong password, no status text and no
// change.
TEST_F(PakSystemTest, EmptyGroupLeavesThePakAloneAndShowsNothing) {
  Package({{1, "a.txt", "a"}});
  std::string before = BuildPak(3, "pw", false, {{"x", "y"}});
  WriteAll(pakPath, before);
  System()->UpdateFromGroup(7, "game.pak", "other");
  EXPECT_EQ(ReadAll(pakPath), before);
  EXPECT_TRUE(host.statuses.empty());
  EXPECT_TRUE(host.fatal.empty());
}

// The name is 151 characters; the 128-byte field keeps 127 after the length byte, so on the second
// update the cut name does not match the full one and a second record is appended.
TEST_F(PakSystemTest, LongNamesAreCutAndAppendedAgainOnTheNextUpdate) {
  std::string longName = "Folder\\" + std::string(140, 'n') + ".txt";
  Package({{1, longName, "data"}});
  WriteAll(pakPath, BuildPak(1, "", false, {}));
  System()->UpdateFromGroup(1, "game.pak", "");
  System()->UpdateFromGroup(1, "game.pak", "");
  checker::Pak pak = Check();
  ASSERT_EQ(pak.records.size(), 2u);
  EXPECT_EQ(pak.records[0].name, longName.substr(0, 127));
  EXPECT_EQ(pak.records[1].name, longName.substr(0, 127));
}

TEST_F(PakSystemTest, StatusTextsAndProgressNotifications) {
  Package({{1, "a", "1"}, {1, "b", "2"}, {1, "c", "3"}});
  WriteAll(pakPath, BuildPak(1, "", false, {}));
  System()->UpdateFromGroup(1, "game.pak", "");
  EXPECT_EQ(host.statuses, (std::vector<std::string>{"S19 game.pak 0/3", "S19 game.pak 0/3", "S19 game.pak 1/3",
                                                     "S19 game.pak 2/3", "S20 game.pak"}));
  EXPECT_EQ(host.steps, (std::vector<bool>{false, true, true}));
}

// 250 files give 250 notifications, but only 99 of them are marked true.
TEST_F(PakSystemTest, ProgressNotifiesAtMostOncePerPercent) {
  std::vector<PackageFile> files;
  for (int i = 0; i < 250; ++i) files.push_back({1, "f" + std::to_string(i), std::to_string(i)});
  Package(files);
  WriteAll(pakPath, BuildPak(1, "", false, {}));
  System()->UpdateFromGroup(1, "game.pak", "");
  EXPECT_EQ(host.steps.size(), 250u);
  EXPECT_EQ(std::count(host.steps.begin(), host.steps.end(), true), 99);
}

// word and flag are passed to SetOfficial; opened says whether the word unlocks the pak, and
// official is the flag expected afterwards.
struct OfficialCase {
  std::string word, flag;
  bool opened, official;
};

TEST_F(PakSystemTest, SetOfficialFollowsTheAccessWordAndFlagText) {
  std::string word = BuildSettings::PakAccessWord;
  std::string upper = word;
  for (char& c : upper) c = char(toupper(c));
  // "TRUE", "True", "t" and "1" set the flag, "yes" and "0" clear it, and the access word matches
  // regardless of case; each pak starts with the opposite flag so every opened case must rewrite
  // it.
  OfficialCase cases[] = {{word, "TRUE", true, true},  {word, "yes", true, false}, {upper, "t", true, true},
                          {word, "1", true, true},     {word, "0", true, false},   {word, "True", true, true},
                          {"wrongwd", "1", false, false}};
  for (const OfficialCase& c : cases) {
    SCOPED_TRACE(c.word + "/" + c.flag);
    WriteAll(pakPath, BuildPak(3, "pw", !c.official, {{"x", "y"}}));
    std::string before = ReadAll(pakPath);
    System()->SetOfficial("game.pak", c.word, c.flag);
    if (!c.opened) {
      EXPECT_EQ(ReadAll(pakPath), before);
      continue;
    }
    checker::Pak pak = Check();
    EXPECT_EQ(pak.official, c.official);
    EXPECT_EQ(pak.password, "pw");
  }
}

// A wrong access word stops before the pak is looked for, so no missing-file question is asked.
TEST_F(PakSystemTest, SetOfficialWithAWrongWordDoesNotEvenLookForThePak) {
  System()->SetOfficial("missing.pak", "wrongwd", "1");
  EXPECT_TRUE(host.asked.empty());
}

// The source is found regardless of case ("SRC.TXT" finds "Src.txt"); the new record gets the
// lower-cased target name and points at the source's offset and stored size instead of a copy of
// its data.
TEST_F(PakSystemTest, DuplicateEntryCases) {
  std::string base = BuildPak(3, "", false, {{"Src.txt", "source"}, {"same.txt", "source"}, {"other.txt", "x"}});
  // Missing source: byte for byte unchanged.
  WriteAll(pakPath, base);
  System()->DuplicateEntry("game.pak", "nope.txt", "t.txt");
  EXPECT_EQ(ReadAll(pakPath), base);
  // New target: a record with the lower-cased name and the source's data.
  System()->DuplicateEntry("game.pak", "SRC.TXT", "New\\Copy.TXT");
  checker::Pak pak = Check();
  ASSERT_EQ(pak.records.size(), 4u);
  EXPECT_EQ(pak.records[3].name, "new\\copy.txt");
  EXPECT_EQ(pak.records[3].offset, pak.records[0].offset);
  EXPECT_EQ(pak.records[3].stored, pak.records[0].stored);
  // A target pointing at other data stays as it was.
  System()->DuplicateEntry("game.pak", "src.txt", "other.txt");
  checker::Pak after = Check();
  EXPECT_NE(Record(after, "other.txt")->offset, Record(after, "Src.txt")->offset);
}

// The first question is answered Retry, and onAsk writes the pak while it is asked, so the retry
// finds it and Cancel is never needed.
TEST_F(PakSystemTest, MissingPakIsReportedAsNotFoundAndRetryWorks) {
  Package({{1, "a.txt", "a"}});
  host.answers = {MessageAnswer::Retry, MessageAnswer::Cancel};
  host.onAsk = [&] {
    if (host.asked.size() == 1) WriteAll(pakPath, BuildPak(1, "", false, {}));
  };
  System()->UpdateFromGroup(1, "game.pak", "");
  ASSERT_EQ(host.asked.size(), 1u);
  EXPECT_EQ(host.asked[0], "Error|File not found: \"" + pakPath + "\".");
  EXPECT_EQ(Check().records.size(), 1u);
}

// No pak exists, so the update aborts and the host records exit code 0.
TEST_F(PakSystemTest, CancelEndsTheProgramWithExitCodeZero) {
  Package({{1, "a.txt", "a"}});
  EXPECT_THROW(System()->UpdateFromGroup(1, "game.pak", ""), EPatchAborted);
  EXPECT_EQ(host.terminated, 0);
}

TEST_F(PakSystemTest, ReadOnlyPakIsMadeWritable) {
  Package({{1, "a.txt", "a"}});
  WriteAll(pakPath, BuildPak(1, "", false, {}));
  ASSERT_TRUE(SetReadOnly(pakPath));
  System()->UpdateFromGroup(1, "game.pak", "");
  EXPECT_TRUE(host.asked.empty());
  EXPECT_FALSE(IsFileReadOnly(pakPath));
  EXPECT_EQ(Check().records.size(), 1u);
}

// The footer is the last 20 bytes: the value 5 at size-12 becomes 6, the reserved zero's last byte
// becomes 1, and the count at size-8 goes from 1 to 2; each damaged file must be refused and left
// as it was.
TEST_F(PakSystemTest, CorruptHeadersEndWithTheFatalMessageAndChangeNothing) {
  std::string good = BuildPak(1, "", false, {{"a", "b"}});
  std::string badFormat = good;
  badFormat[good.size() - 12] = 6;
  std::string badReserved = good;
  badReserved[good.size() - 1] = 1;
  std::string badCount = good;
  badCount[good.size() - 8] = 2;
  // A version-3 marker with nothing after it is no trailer: the file is read
  // as version 1, whose footer it then is not.
  std::string bareMarker = good + std::string("TNP3\x01\x00", 6);
  std::string cases[] = {badFormat, badReserved, badCount, "short", good.substr(good.size() - 30), bareMarker};
  Package({{1, "a.txt", "a"}});
  for (const std::string& bytes : cases) {
    WriteAll(pakPath, bytes);
    host.fatal.clear();
    EXPECT_THROW(System()->UpdateFromGroup(1, "game.pak", ""), EPatchAborted);
    EXPECT_EQ(host.fatal, "File " + pakPath + " has corrupted header.");
    EXPECT_EQ(ReadAll(pakPath), bytes);
  }
}

// 41 characters is the longest password kept; 42 is refused before the pak is written.
TEST_F(PakSystemTest, PasswordsUpTo41CharactersAreKeptLongerOnesRefusedBeforeWriting) {
  Package({{1, "a.txt", "a"}});
  std::string p41(41, 'q');
  WriteAll(pakPath, BuildPak(1, "", false, {}));
  System()->UpdateFromGroup(1, "game.pak", p41);
  EXPECT_EQ(Check().password, p41);

  WriteAll(pakPath, BuildPak(1, "", false, {}));
  std::string before = ReadAll(pakPath);
  EXPECT_THROW(System()->UpdateFromGroup(1, "game.pak", std::string(42, 'q')), EPatchAborted);
  EXPECT_NE(host.fatal.find("Password too long"), std::string::npos);
  EXPECT_EQ(ReadAll(pakPath), before);
}

}  // namespace

namespace {

// Damaging b.txt's stored bytes makes the update fail part way: a.txt is recorded, c.txt is never
// reached, and the directory is still written, as the final S20 status shows.
TEST_F(PakSystemTest, AnErrorPartWayStillWritesTheDirectoryOfWhatWasDone) {
  std::string text(20000, 't');  // stored compressed in the package
  Package({{1, "a.txt", "first"}, {1, "b.txt", text}, {1, "c.txt", "never reached"}});
  // Damage b.txt's stored bytes in the package so that it cannot be read.
  std::string pkg = ReadAll(dir.File("setup.pkg"));
  // The offset comes from the package's own file table; the package is reopened so it reads the
  // damaged bytes.
  uint32_t offset = host.package->Files[1].Offset;
  pkg[offset + 5] ^= 0x55;
  host.package.reset();
  WriteAll(dir.File("setup.pkg"), pkg);
  host.package = std::make_unique<TPak>(dir.File("setup.pkg"));
  WriteAll(pakPath, BuildPak(1, "", false, {}));
  EXPECT_THROW(System()->UpdateFromGroup(1, "game.pak", ""), EPatchError);
  EXPECT_EQ(host.statuses.back(), "S20 game.pak");
  checker::Pak pak = Check();
  ASSERT_EQ(pak.records.size(), 1u);
  EXPECT_EQ(pak.records[0].name, "a.txt");
}

// With key bytes 5 and 2 and revision 7: EIH1 has no official byte, EIH2 has one, and an unknown
// tag yields no password, so "new" is accepted; only EIH2 comes out official, though XYZW also
// carries the byte 1.
TEST_F(PakSystemTest, TrailerTagsOfVersion3) {
  struct Case {
    const char* label;
    std::string tag;
    bool officialByte;
    std::string password;  // expected after reading
  } cases[] = {{"EIH1 has no official byte", "EIH1", false, "old1"},
               {"EIH2", "EIH2", true, "old1"},
               {"another tag leaves no password", "XYZW", true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string pak = BuildPak(1, "", false, {{"x.txt", "x"}});
    TMarskEncryptionType cipher;
    cipher.Seed1 = 5;
    cipher.Seed2 = 2;
    std::string e = cipher.Encrypt("old1");
    pak += "TNP3";
    pak += std::string("\x07\x00", 2);  // revision is ignored when reading
    pak += c.tag;
    pak += char(5);
    pak += char(2);
    pak += char(e.size());
    pak += '\0';
    pak += e;
    if (c.officialByte) pak += char(1);
    WriteAll(pakPath, pak);
    Package({{1, "y.txt", "y"}});
    host.fatal.clear();
    System()->UpdateFromGroup(1, "game.pak", c.password.empty() ? "new" : c.password);
    EXPECT_TRUE(host.fatal.empty()) << host.fatal;
    checker::Pak out = Check();
    EXPECT_EQ(out.password, c.password.empty() ? "new" : c.password);
    EXPECT_EQ(out.official, c.tag == "EIH2");
    EXPECT_EQ(out.records.size(), 2u);
  }
}

}  // namespace

// Names inside the program are UTF-8; the pak holds Windows-1252 names. One
// the code page cannot hold is refused before the pak is touched.
TEST_F(PakSystemTest, NamesGoInAsTheCodePageAndOthersAreRefusedWithNothingWritten) {
  // UTF-8 é (C3 A9) and è (C3 A8) are stored as the code page's E9 and E8; Ω and И do not exist in
  // Windows-1252, so those names are refused and the pak stays byte for byte the same.
  WriteAll(pakPath, BuildPak(1, "", false, {{"keep.txt", "keep"}}));
  Package({{1, "Caf\xC3\xA9\\cr\xC3\xA8me.txt", "coffee"}, {2, "\xCE\xA9mega.txt", "greek"},
           {2, "plain.txt", "plain"}});
  System()->UpdateFromGroup(1, "game.pak", "");
  EXPECT_NE(Record(Check(), "Caf\xE9\\cr\xE8me.txt"), nullptr);

  const std::string before = ReadAll(pakPath);
  try {
    System()->UpdateFromGroup(2, "game.pak", "");
    ADD_FAILURE() << "a Greek name went into the pak";
  } catch (const EPatchError& e) {
    EXPECT_NE(std::string(e.what()).find("\"\xCE\xA9mega.txt\" cannot be stored in the archive game.pak"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(ReadAll(pakPath), before);
  // DuplicateEntry applies the same rule to its target name as an update does.
  EXPECT_THROW(System()->DuplicateEntry("game.pak", "keep.txt", "\xD0\x98.txt"), EPatchError);
  EXPECT_EQ(ReadAll(pakPath), before);
  System()->DuplicateEntry("game.pak", "keep.txt", "kopi\xC3\xA9.txt");
  EXPECT_NE(Record(Check(), "kopi\xE9.txt"), nullptr);
}
