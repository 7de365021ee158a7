// "writeregstr", "writeregstr_url", "createshortcut", "execute", "message"
// and the two install-log commands, over the host stand-in.
#include <chrono>
#include <thread>

#include "run_steps_fixture.h"

namespace {

class SystemCommandsTest : public RunStepsTest {
 protected:
  // An empty name reads the key's default value. std::nullopt means the value is absent, as the
  // refused-write tests expect.
  std::optional<std::string> Value(RegRoot root, const std::string& key, const std::string& name = "") {
    return system.RegValue(root, key, name);
  }
};

TEST_F(SystemCommandsTest, WriteRegStrWritesExpandedAndRecordsUnexpandedOnce) {
  int32_t line = Line({"HKCU", "Software\\Game", "", "$INSTDIR"});
  steps.RunWriteRegStr(line);
  // The second run of the same line must not add a second log entry.
  steps.RunWriteRegStr(line);  // again, as through a jump
  EXPECT_EQ(Value(RegRoot::CurrentUser, "Software\\Game"), "C:\\Games\\X");
  EXPECT_EQ(process.InstallLog.RegistryValues, (std::vector<std::string>{"\"HKCU\" \"Software\\Game\" \"\" \"$INSTDIR\""}));
  // Expansion works on a copy, so the stored parameter still reads $INSTDIR. The log therefore
  // keeps the unexpanded text, and repeated runs produce identical entries that are recorded once.
  EXPECT_EQ(Params(line)[3], "$INSTDIR");
}

TEST_F(SystemCommandsTest, WriteRegStrRootsAndAFailedWriteIsStillRecorded) {
  // Root texts match without regard to case, so "hkcr" selects ClassesRoot.
  steps.RunWriteRegStr(Line({"hkcr", "game", "Name", "v"}));
  steps.RunWriteRegStr(Line({"WHATEVER", "Software\\Game", "Name", "v"}));  // other texts mean HKLM
  EXPECT_EQ(Value(RegRoot::ClassesRoot, "game", "Name"), "v");
  EXPECT_EQ(Value(RegRoot::LocalMachine, "Software\\Game", "Name"), "v");
  // Arms a failure of the first registry write. The value is then missing, yet the line below
  // still adds its log entry, giving three entries for two stored values.
  system.FailAt(FaultKind::RegistryWrite, 1, true);
  steps.RunWriteRegStr(Line({"HKCU", "Software\\Locked", "Name", "v"}));
  system.Disarm();
  EXPECT_EQ(Value(RegRoot::CurrentUser, "Software\\Locked", "Name"), std::nullopt);
  EXPECT_EQ(process.InstallLog.RegistryValues.size(), 3u);
}

// A double quote in the root, key or value name would make the uninstaller
// cut the entry wrongly: such a value is neither written nor recorded, and
// the user is told. In the value text it is harmless.
TEST_F(SystemCommandsTest, QuotesThatWouldSplitTheLogEntryAreRefused) {
  steps.RunWriteRegStr(Line({"HKCU", "Software\\\"Game\"", "", "x"}));
  steps.RunWriteRegStr(Line({"HKCU", "Software\\Game", "a\" \"b", "x"}));
  // An empty dump shows that neither refused line touched the registry at all.
  EXPECT_EQ(system.RegDump(), "");
  EXPECT_TRUE(process.InstallLog.RegistryValues.empty());
  ASSERT_EQ(system.Boxes().size(), 2u);
  EXPECT_EQ(system.Boxes()[0].Caption, u"Setup Error");
  // The error box quotes the offending key text, so the user can see which entry was refused.
  EXPECT_NE(system.Boxes()[0].Text.find(u"Software\\\"Game\""), std::u16string::npos);

  // Quotes inside the value text are accepted, and $INSTDIR inside them is expanded.
  steps.RunWriteRegStr(Line({"HKCR", "game\\shell\\open\\command", "", "\"$INSTDIR\\game.exe\" \"%1\""}));
  EXPECT_EQ(Value(RegRoot::ClassesRoot, "game\\shell\\open\\command"), "\"C:\\Games\\X\\game.exe\" \"%1\"");
  EXPECT_EQ(process.InstallLog.RegistryValues.size(), 1u);

  // A quote in the protocol name is refused the same way: no log entry is added, and a third box
  // appears.
  steps.RunWriteRegStrURL(Line({"ga\"me", "icon", "program"}));
  EXPECT_EQ(process.InstallLog.RegistryValues.size(), 1u);
  EXPECT_EQ(system.Boxes().size(), 3u);
}

TEST_F(SystemCommandsTest, WriteRegStrURLRegistersTheProtocolAndRecordsFourEntries) {
  // Parameters are the protocol, the icon, the program, and then any number of arguments.
  steps.RunWriteRegStrURL(Line({"game", "$INSTDIR\\game.ico", "$INSTDIR\\game.exe", "-connect", "%1"}));
  EXPECT_EQ(Value(RegRoot::ClassesRoot, "game"), "URL:game Protocol");
  EXPECT_EQ(Value(RegRoot::ClassesRoot, "game", "URL Protocol"), "");
  EXPECT_EQ(Value(RegRoot::ClassesRoot, "game\\DefaultIcon"), "C:\\Games\\X\\game.ico");
  // The program and each trailing argument are quoted one by one, so game.exe, -connect and %1
  // become three quoted words.
  EXPECT_EQ(Value(RegRoot::ClassesRoot, "game\\shell\\open\\command"),
            "\"C:\\Games\\X\\game.exe\" \"-connect\" \"%1\"");
  // Each of the four keys and values written is logged with empty value text. The two subkey
  // entries end in a backslash, unlike the two entries for the protocol key itself.
  EXPECT_EQ(process.InstallLog.RegistryValues,
            (std::vector<std::string>{"\"HKCR\" \"game\" \"\" \"\"", "\"HKCR\" \"game\" \"URL Protocol\" \"\"",
                                      "\"HKCR\" \"game\\DefaultIcon\\\" \"\" \"\"",
                                      "\"HKCR\" \"game\\shell\\open\\command\\\" \"\" \"\""}));
}

TEST_F(SystemCommandsTest, CreateShortcutUsesTheTargetsIconUnlessOneIsGiven) {
  steps.RunCreateShortCut(Line({"$INSTDIR\\Menu\\Game.lnk", "$INSTDIR\\game.exe", "-window"}));
  steps.RunCreateShortCut(Line({"$INSTDIR\\Menu\\Setup.lnk", "$INSTDIR\\setup.exe", "", "$INSTDIR\\setup.ico"}));
  std::vector<TShortcut> links = system.Shortcuts();
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].LinkPath, "C:\\Games\\X\\Menu\\Game.lnk");
  EXPECT_EQ(links[0].Target, "C:\\Games\\X\\game.exe");
  EXPECT_EQ(links[0].Arguments, "-window");
  // With no fourth parameter the icon stays empty rather than copying the target.
  EXPECT_EQ(links[0].IconFile, "");
  EXPECT_EQ(links[1].IconFile, "C:\\Games\\X\\setup.ico");
  // Links are logged as files, in their unexpanded form.
  EXPECT_EQ(process.InstallLog.Files,
            (std::vector<std::string>{"$INSTDIR\\Menu\\Game.lnk", "$INSTDIR\\Menu\\Setup.lnk"}));
}

TEST_F(SystemCommandsTest, ExecuteWaitsWatchingStopAndLeavesTheLineAsItWas) {
  TShellCall seen;
  const std::atomic<bool>* stopFlag = nullptr;
  // Runs on the calling thread. It polls the stop flag it is given, with a 10-second limit so that
  // a broken flag cannot hang the test.
  system.OnShellStart = [&](const TShellCall& call, const std::atomic<bool>* stop) {
    seen = call;
    stopFlag = stop;
    // A program that runs until the installation is stopped.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!stop->load() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return TProcessResult{true, true, stop->load(), 0};
  };
  int32_t line = Line({"$INSTDIR\\redist.exe", "/q $INSTDIR"});
  // Sets StopRequested after 20 ms. Because Wait is true, RunExecute returns only after the hook
  // sees the flag.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    process.StopRequested = true;
  });
  steps.RunExecute(line);
  stopper.join();
  EXPECT_EQ(seen.File, "C:\\Games\\X\\redist.exe");
  EXPECT_EQ(seen.Parameters, "/q C:\\Games\\X");
  EXPECT_TRUE(seen.Wait);
  // The flag handed to the shell is the process's own StopRequested, not a copy of it.
  EXPECT_EQ(stopFlag, &process.StopRequested);
  EXPECT_EQ(Params(line), (std::vector<std::string>{"$INSTDIR\\redist.exe", "/q $INSTDIR"}));
  // Execute writes nothing to the install log.
  EXPECT_TRUE(process.InstallLog.RegistryValues.empty());
  EXPECT_TRUE(process.InstallLog.Files.empty());
}

TEST_F(SystemCommandsTest, ExecuteOfAFileThatCannotStartGoesOnQuietly) {
  // The first field being false means the program could not start. The step neither shows a box
  // nor stops the script.
  system.ShellResult = TProcessResult{false, false, false, 0};
  steps.RunExecute(Line({"C:\\missing.exe"}));
  ASSERT_EQ(system.ShellCalls().size(), 1u);
  // A missing second parameter is passed on as empty parameters.
  EXPECT_EQ(system.ShellCalls()[0].Parameters, "");
  EXPECT_TRUE(system.Boxes().empty());
}

// A document is the player's: an elevated setup has the user's shell open it
// and does not wait; a program is started and waited for; a document the
// user's shell cannot take is started as before.
TEST_F(SystemCommandsTest, ExecuteOpensDocumentsAsTheUserAndStartsPrograms) {
  std::vector<std::string> opened;
  bool shellTakesIt = true;
  system.OnOpenAsUser = [&](const std::string& file, const std::string& parameters) {
    opened.push_back(file + "|" + parameters);
    return shellTakesIt;
  };
  steps.RunExecute(Line({"$INSTDIR\\docs\\ReadMe.txt"}));
  // A URL also counts as a document. Its parameters reach the user's shell after the '|' joined in
  // by the hook.
  steps.RunExecute(Line({"https://example.com", "-x"}));
  EXPECT_EQ(opened, (std::vector<std::string>{"C:\\Games\\X\\docs\\ReadMe.txt|", "https://example.com|-x"}));
  EXPECT_TRUE(system.ShellCalls().empty());
  // The extension check ignores case, so .EXE is a program: it is started and waited for, and is
  // not handed to OnOpenAsUser.
  steps.RunExecute(Line({"$INSTDIR\\Setup.EXE", "/q"}));
  ASSERT_EQ(system.ShellCalls().size(), 1u);
  EXPECT_TRUE(system.ShellCalls()[0].Wait);
  EXPECT_EQ(opened.size(), 2u) << "a program is never handed to the user's shell";
  // Once the user's shell refuses the document, the document falls back to an ordinary start
  // through ShellCalls.
  shellTakesIt = false;
  steps.RunExecute(Line({"$INSTDIR\\docs\\ReadMe.txt"}));
  ASSERT_EQ(system.ShellCalls().size(), 2u);
  EXPECT_EQ(system.ShellCalls()[1].File, "C:\\Games\\X\\docs\\ReadMe.txt");
}

TEST(ExecuteTarget, DocumentsAndPrograms) {
  struct Case { const char* file; bool document; };
  const Case cases[] = {
      {"C:\\Games\\X\\ReadMe.txt", true},   {"C:\\Games\\X\\manual.pdf", true},
      {"C:\\Games\\X\\Game.lnk", true},     {"http://example.com", true},
      {"C:\\Games\\X\\game.exe", false},    {"C:\\Games\\X\\SETUP.EXE", false},
      {"C:\\Games\\X\\fix.bat", false},     {"C:\\Games\\X\\redist.msi", false},
      {"C:\\Games\\X.v2\\game", false},     {"game", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDocumentFile(c.file), c.document) << c.file;
}

TEST_F(SystemCommandsTest, MessageShowsTheTranslatedText) {
  // String 7 contains <LANG8>, so translating <LANG7> expands a second tag. The trailing ! of the
  // message is kept.
  LoadLanguage(u"Other\r\n0407\r\n7 Seven <LANG8>\r\n8 eight\r\n");
  process.Languages.Current = 1;
  steps.RunMessage(Line({"<LANG7>!"}));
  EXPECT_EQ(StatusText(), u"Seven eight!");
}

TEST_F(SystemCommandsTest, UninstallLogSaveAndLoadThroughTheScript) {
  ASSERT_TRUE(system.CreateFolder("C:\\Games"));
  ASSERT_TRUE(system.CreateFolder("C:\\Games\\X"));
  process.InstallLog.AddFolder("C:\\Games\\X");
  process.InstallLog.AddFile("C:\\Games\\X\\a.txt");
  // A trailing backslash on the folder is accepted, and the prefix is placed before install.log.
  // Logged paths under the install folder are saved with $INSTDIR in place of C:\Games\X.
  steps.RunUninstallLogSave(Line({"$INSTDIR\\", "Game_"}));
  TUninstallList saved;
  ASSERT_TRUE(saved.Decode(Read("C:\\Games\\X\\Game_install.log")));
  EXPECT_EQ(saved.Files, (std::vector<std::string>{"$INSTDIR\\a.txt"}));

  process.InstallLog.Clear();
  process.InstallLog.AddFolder("C:\\Games\\X");
  process.InstallLog.AddFile("C:\\Games\\X\\b.txt");
  // Loading merges rather than replaces. The saved entries come first, and the current folder is
  // kept even though it duplicates the loaded one.
  steps.RunUninstallLogLoad(Line({"$INSTDIR", "Game_"}));
  EXPECT_EQ(process.InstallLog.Files, (std::vector<std::string>{"$INSTDIR\\a.txt", "$INSTDIR\\b.txt"}));
  EXPECT_EQ(process.InstallLog.Folders, (std::vector<std::string>{"C:\\Games\\X", "C:\\Games\\X"}));

  // Without a prefix parameter the log is plain "install.log".
  steps.RunUninstallLogSave(Line({"$INSTDIR"}));
  EXPECT_TRUE(system.FileExists("C:\\Games\\X\\install.log"));
}

TEST_F(SystemCommandsTest, AFailedLogSaveIsReportedAndTheScriptGoesOn) {
  // The folder does not exist, so the save fails. The box names the full log path, and the step
  // returns normally.
  steps.RunUninstallLogSave(Line({"C:\\Missing\\Folder", "Game_"}));
  ASSERT_EQ(system.Boxes().size(), 1u);
  EXPECT_NE(system.Boxes()[0].Text.find(u"C:\\Missing\\Folder\\Game_install.log"), std::u16string::npos);
}

}  // namespace
