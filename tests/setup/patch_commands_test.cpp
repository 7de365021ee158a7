// "tnpupdate", "tnpofficial" and "vfsupdate" through the setup program's
// archive host: secrets deciphered into locals (a line runs again through a
// jump), the install log saved before a fatal archive exit, and a VFS archive
// left open by the last line finished in the closing steps.
#include "build_settings.h"
#include "digit_key_cipher.h"
#include "exit_codes.h"
#include "fixture_keys.h"
#include "pak_archive.h"
#include "run_steps_fixture.h"
#include "script_runner.h"
#include "text_encoding.h"
#include "vfs_archive.h"

namespace {

// Enciphers a secret with the build's update parameter key, so a test line carries its second
// parameter in the same form a compiled script holds it.
std::string Enciphered(const std::string& secret) { return DigitKeyEncode(BuildSettings::UpdateParamKey, secret); }

// Fixture for the archive steps: it makes C:\Games\X and loads a language table whose numbered
// texts carry placeholders such as <%TNPNAME%>; the status and finish texts checked further down
// are these entries with the archive name put in.
class PatchCommandsTest : public RunStepsTest {
 protected:
  PatchCommandsTest() {
    system.CreateFolder("C:\\Games");
    system.CreateFolder("C:\\Games\\X");
    // Text 20 gives "Finishing a.vfs" in the closing-steps test, and text 23 is the finish text
    // expected when a missing archive stops the script.
    LoadLanguage(u"Patch\r\n0408\r\n19 Adding <%FNUM%>/<%FTOTAL%> to <%TNPNAME%>\r\n20 Finishing <%TNPNAME%>\r\n"
                 u"23 The installation has failed.\r\n29 Opening <%TNPNAME%>\r\n");
    process.Languages.Current = 1;
  }

  // Writes a pak that holds only its tail: no entries and an extra block marked as password
  // protected with the given password.
  void WritePak(const std::string& name, const std::string& password) {
    TExtraInfo extra;
    extra.HasPassword = true;
    extra.Password = password;
    TBytes tail = EncodePakTail({}, extra, 3, 4);
    // ASSERT_TRUE in a helper returns only from the helper, so a failed write leaves the calling
    // test running and its later pak checks fail instead.
    ASSERT_TRUE(Write("C:\\Games\\X\\" + name, std::string(tail.begin(), tail.end())));
  }
  // Reads the pak back through a shared-read stream; if the open or the read fails, a non-fatal
  // failure is recorded and the default layout is returned, so PakNames then gives an empty list.
  TPakLayout Pak(const std::string& name) {
    TPakLayout layout;
    auto stream = TFileStream::Open(system.HostPath("C:\\Games\\X\\" + name), FileMode::ReadShared);
    EXPECT_TRUE(stream && ReadPakLayout(*stream, layout) == PakReadStatus::Ok);
    return layout;
  }
  // Gives the entry names in stored order, the form the update tests compare with whole vectors.
  std::vector<std::string> PakNames(const std::string& name) {
    std::vector<std::string> names;
    for (const TPakEntry& e : Pak(name).Entries) names.push_back(e.Name);
    return names;
  }

  // An empty archive as the archive tool makes it.
  void WriteVFS(const std::string& name) {
    // Apart from the magic and the numbers written explicitly, the header and body are zero bytes;
    // the closing-steps test reopens the result with TVFSFile and expects a root table of 8
    // entries.
    TBytes head;
    PutBytes(head, "TVFS", 4);
    PutU32(head, 512);
    PutU32(head, 64);
    PutU32(head, 8);
    for (int i = 0; i < 3; ++i) PutU32(head, 0);
    head.resize(head.size() + 16, 0);
    PutU32(head, VFSTextSize);
    head.resize(head.size() + VFSTextSize, 0);
    PutU32(head, 0);
    head.resize(head.size() + 8 * 64 + VFSEntrySize * 8 + 512 * 64, 0);
    ASSERT_TRUE(Write("C:\\Games\\X\\" + name, std::string(head.begin(), head.end())));
  }
  // Drops the last four characters and adds ".ht", so "a.vfs" is finished once C:\Games\X\a.ht
  // exists; the name needs a four-character extension such as ".vfs".
  bool Finished(const std::string& name) {
    return system.FileExists("C:\\Games\\X\\" + name.substr(0, name.size() - 4) + ".ht");
  }

  // Runs a step that must end the process; gives the exit code.
  template <class F>
  int ExitCodeOf(F step) {
    // A step that ends the process throws EProcessExit, and its exit code is the result; a step
    // that returns normally is recorded as a failure and gives -1.
    try {
      step();
    } catch (const EProcessExit& exit) {
      return exit.ExitCode;
    }
    ADD_FAILURE() << "the process did not end";
    return -1;
  }
};

// The password is enciphered once into the line, and after each run the second parameter must
// still equal that text, so each run deciphers into a local and a second pass over the same line,
// as after a jump back, deciphers the same text again. After both runs each file appears once and
// the pak's password is unchanged.
TEST_F(PatchCommandsTest, TNPUpdateRunsAgainThroughAJumpWithTheSamePassword) {
  WritePak("data.pak", "s3cret");
  UsePackage({{"a.txt", "alpha", 1}, {"b.txt", "beta", 1}});
  const std::string stored = Enciphered("s3cret");
  // Parameters: folder inside the package, enciphered password, pak name and the group number "1";
  // Line gives the new line's index.
  int32_t line = Line({"Data\\", stored, "data.pak", "1"});
  steps.RunTNPUpdate(line);
  EXPECT_EQ(Params(line)[1], stored);
  steps.RunTNPUpdate(line);  // a "goto" back over the line
  EXPECT_EQ(Params(line)[1], stored);
  EXPECT_EQ(PakNames("data.pak"), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(Pak("data.pak").Extra.Password, "s3cret");
  EXPECT_TRUE(system.FatalText().empty());
}

// Compiled scripts in the field carry their second parameter enciphered with
// the default key: these bytes (worked out outside this code base) open a pak
// locked to "secret", and "r~iszmt" is the access word "quarrel".
TEST_F(PatchCommandsTest, KnownEncipheredParametersOfTheDefaultKey) {
  if (!FixtureKeys::UpdateParamKeyIsDefault()) GTEST_SKIP() << "built with an update parameter key of its own";
  WritePak("data.pak", "secret");
  UsePackage({{"a.txt", "alpha", 1}});
  steps.RunTNPUpdate(Line({"Data\\", "tnksm|", "data.pak", "1"}));
  EXPECT_TRUE(system.FatalText().empty());
  EXPECT_EQ(PakNames("data.pak"), std::vector<std::string>{"a.txt"});
  // The access-word half runs only when the build's access word is the one the fixed bytes were
  // made for; otherwise only the update half is checked.
  if (std::string_view(BuildSettings::PakAccessWord) == "quarrel") {
    steps.RunTNPOfficial(Line({"data.pak", "r~iszmt", "1"}));
    EXPECT_TRUE(Pak("data.pak").Extra.Official);
  }
}

// The same through the runner: a "goto" loop passes the line twice.
TEST_F(PatchCommandsTest, TNPUpdateInAGotoLoopOfTheRunner) {
  WritePak("data.pak", "s3cret");
  UsePackage({{"a.txt", "alpha", 1}});
  // Adds a line and sets its command index; lines are numbered in the order they are added, so the
  // trailing numbers are the indexes a jump names.
  auto line = [&](int32_t command, std::initializer_list<std::string> params) {
    process.Script.Lines[static_cast<size_t>(Line(params))].CommandIndex = command;
  };
  line(0, {});
  line(0, {"again"});                                                        // 1
  line(ciTNPUpdate, {"Data\\", Enciphered("s3cret"), "data.pak", "1"});      // 2
  line(ciIfFileExists, {"$INSTDIR\\second.flag", "7", ""});                 // 3
  line(ciCopyFile, {"$INSTDIR\\data.pak", "$INSTDIR\\second.flag"});        // 4
  line(ciGoto, {"1"});                                                       // 5
  line(0, {"unused"});                                                       // 6
  line(0, {"done"});                                                         // 7
  // Runs the script through the runner with the same process and steps the fixture uses. The
  // update line is passed on the first pass and again after the goto, and the flag file exists
  // only because the copy ran; the pak still holding a.txt with no fatal text shows the second
  // pass deciphered the unchanged password.
  TCommandList commands;
  RegisterCommands(commands);
  SetCommandRuntime(&steps);
  TSetupThread runner(process, &steps, commands);
  runner.Run();
  EXPECT_TRUE(system.FileExists("C:\\Games\\X\\second.flag"));
  EXPECT_EQ(PakNames("data.pak"), (std::vector<std::string>{"a.txt"}));
  EXPECT_TRUE(system.FatalText().empty());
  EXPECT_FALSE(process.StopRequested);
}

// A wrong password ends the process with ExitFatalArchive and leaves the pak without entries.
// Before that the install log is saved as UninstallPrefix plus "install.log", here
// Game_install.log, with the install folder written as $INSTDIR in its file names.
TEST_F(PatchCommandsTest, AWrongPasswordEndsTheProcessAfterSavingTheLog) {
  WritePak("data.pak", "s3cret");
  UsePackage({{"a.txt", "alpha", 1}});
  process.SetupInfoFile.Info.UninstallPrefix = "Game_";
  process.InstallLog.AddFolder("C:\\Games\\X");
  process.InstallLog.AddFile("C:\\Games\\X\\game.exe");
  int32_t line = Line({"Data\\", Enciphered("wrong"), "data.pak", "1"});
  EXPECT_EQ(ExitCodeOf([&] { steps.RunTNPUpdate(line); }), ExitFatalArchive);
  EXPECT_EQ(system.FatalText(), u"Error Incorrect Password\rFile: data.pak");
  EXPECT_TRUE(PakNames("data.pak").empty());
  TUninstallList saved;
  ASSERT_TRUE(saved.Decode(Read("C:\\Games\\X\\Game_install.log")));
  EXPECT_EQ(saved.Files, (std::vector<std::string>{"$INSTDIR\\game.exe"}));
}

TEST_F(PatchCommandsTest, CancelInTheRetryBoxEndsAsCancelledAfterSavingTheLog) {
  UsePackage({{"a.txt", "alpha", 1}});
  process.InstallLog.AddFile("C:\\Games\\X\\game.exe");
  system.QueueAnswer(MessageAnswer::Cancel);
  int32_t line = Line({"Data\\", Enciphered(""), "missing.pak", "1"});
  EXPECT_EQ(ExitCodeOf([&] { steps.RunTNPUpdate(line); }), ExitCancelled);
  ASSERT_EQ(system.Boxes().size(), 1u);
  EXPECT_EQ(system.Boxes()[0].Buttons, MessageButtons::RetryCancel);
  EXPECT_TRUE(system.FileExists("C:\\Games\\X\\install.log"));
}

// The "set" line runs three times and sets the flag each time, so the stored word is deciphered
// again on every run. "True" sets and "0" clears, and a wrong word leaves the flag as it was
// without ending the process.
TEST_F(PatchCommandsTest, TNPOfficialDeciphersTheAccessWordEachTime) {
  WritePak("data.pak", "");
  UsePackage({{"a.txt", "alpha", 1}});
  int32_t set = Line({"data.pak", Enciphered(BuildSettings::PakAccessWord), "True"});
  steps.RunTNPOfficial(set);
  EXPECT_TRUE(Pak("data.pak").Extra.Official);
  steps.RunTNPOfficial(Line({"data.pak", Enciphered(BuildSettings::PakAccessWord), "0"}));
  EXPECT_FALSE(Pak("data.pak").Extra.Official);
  steps.RunTNPOfficial(set);
  EXPECT_TRUE(Pak("data.pak").Extra.Official);
  steps.RunTNPOfficial(Line({"data.pak", Enciphered("notword"), "0"}));
  EXPECT_TRUE(Pak("data.pak").Extra.Official);
}

// The update leaves a.vfs open and unfinished until FinishOpenArchives runs, which shows text 20
// with the archive name; a second call with nothing open must simply return.
TEST_F(PatchCommandsTest, AnArchiveLeftOpenByTheLastLineIsFinishedInTheClosingSteps) {
  WriteVFS("a.vfs");
  UsePackage({{"x\\1.txt", "one", 1}, {"2.txt", "two", 1}});
  steps.RunVFSUpdate(Line({"Data\\", "a.vfs", "0", "1"}));
  EXPECT_FALSE(Finished("a.vfs"));
  steps.FinishOpenArchives();
  EXPECT_TRUE(Finished("a.vfs"));
  EXPECT_EQ(StatusText(), u"Finishing a.vfs");
  steps.FinishOpenArchives();  // nothing open any more

  TVFSFile archive;
  ASSERT_TRUE(archive.Open(system.HostPath("C:\\Games\\X\\a.vfs"), true));
  EXPECT_EQ(archive.RootTable.size(), 8u);
}

// A missing archive shows one "VFS Error" box and marks the script both stopped and failed,
// without ending the process; the finish text is language text 23.
TEST_F(PatchCommandsTest, AMissingArchiveStopsTheScriptLikeFailure) {
  UsePackage({{"1.txt", "one", 1}});
  steps.RunVFSUpdate(Line({"Data\\", "missing.vfs", "1"}));
  ASSERT_EQ(system.Boxes().size(), 1u);
  EXPECT_EQ(system.Boxes()[0].Text, u"Error: Unable to find <missing.vfs>");
  EXPECT_EQ(system.Boxes()[0].Caption, u"VFS Error");
  EXPECT_TRUE(process.StopRequested);
  EXPECT_TRUE(process.ScriptFailed);
  EXPECT_EQ(FinishText(), u"The installation has failed.");
}

// The run log learns each deciphered secret before anything could show it,
// and its own lines never carry one.
TEST(PatchCommandSecrets, TheRunLogIsToldToMaskThem) {
  // Records calls instead of logging: LogSecret gets each deciphered secret, LogLine each UTF-8
  // log line.
  struct TRecordingSystem : THostSystem {
    using THostSystem::THostSystem;
    std::vector<std::string> Secrets, Lines;
    void LogSecret(const std::string& ansi) override { Secrets.push_back(ansi); }
    void LogLine(const std::string& utf8) override { Lines.push_back(utf8); }
  };
  TempDir dir;
  TRecordingSystem system(dir.Path());
  TSetupProcess process(system);
  process.SetupInfoFile.Info.InstallDir = "C:\\Games\\X";
  TRunSteps steps(process);
  TCompLine line;
  for (const char* p : {"data.pak", "", "1"}) line.AddParam(p);
  // The second parameter is replaced after AddParam, so the line holds the enciphered text and is
  // index 0 of the script.
  line.Params[1] = Enciphered("n0tTheWord");
  process.Script.Lines.push_back(line);
  steps.RunTNPOfficial(0);
  // The word is not the access word, yet it is still reported as a secret, so masking does not
  // hang on the word being right.
  EXPECT_EQ(system.Secrets, (std::vector<std::string>{"n0tTheWord"}));
  ASSERT_FALSE(system.Lines.empty());
  for (const std::string& text : system.Lines) EXPECT_EQ(text.find("n0tTheWord"), std::string::npos) << text;
}

// A missing group number, a non-numeric one such as "x", or a too-large one such as 70000 is
// refused with ETarnError, as a damaged line.
TEST_F(PatchCommandsTest, LinesWithoutAGroupNumberAreReportedAsDamaged) {
  UsePackage({{"1.txt", "one", 1}});
  EXPECT_THROW(steps.RunTNPUpdate(Line({"Data\\", Enciphered("p"), "data.pak"})), ETarnError);
  EXPECT_THROW(steps.RunVFSUpdate(Line({"Data\\", "a.vfs", "x"})), ETarnError);
  EXPECT_THROW(steps.RunTNPUpdate(Line({"Data\\", Enciphered("p"), "data.pak", "70000"})), ETarnError);
}

}  // namespace
