// The command table: order (the file format), kinds, definition flags, and how
// run steps reach the setup program.
#include <gtest/gtest.h>

#include "compiled_lines.h"
#include "script_commands.h"

// Keywords in stored order: a command's position plus one is the number compiled packages store.
TEST(CommandTable, FixedOrder) {
  const char* keywords[] = {"goto", "name", "outfile", "installdir", "installdirregkey", "iffileexists", "file",
                            "delete", "writeregstr", "changelog", "tnpupdate", "rmdir", "createdirectory",
                            "createshortcut", "message", "messagebox", "copyfile", "language", "failure", "pages",
                            "shortname", "uninstallpages", "uninstalllanguage", "prefix", "uninstalllogload",
                            "uninstalllogsave", "tnpofficial", "duplicateentry", "writeregstr_url", "vfsupdate",
                            "rename", "execute"};
  ASSERT_EQ(CommandTable.size(), 32u);
  for (int i = 0; i < 32; ++i) {
    EXPECT_STREQ(CommandTable[i].Keyword, keywords[i]);
    EXPECT_EQ(CommandTable[i].Index, i + 1);
    EXPECT_EQ(FindCommandInfo(keywords[i]), &CommandTable[i]);
    EXPECT_EQ(CommandInfoAt(i + 1), &CommandTable[i]);
  }
  // Keyword lookup ignores case, and an unknown keyword gives nullptr.
  EXPECT_EQ(FindCommandInfo("WriteRegStr_URL"), &CommandTable[28]);
  EXPECT_EQ(FindCommandInfo("nothing"), nullptr);
  // Numbers outside 1 to 32 give nullptr.
  EXPECT_EQ(CommandInfoAt(0), nullptr);
  EXPECT_EQ(CommandInfoAt(33), nullptr);
}

// What scripts and compiled packages rely on, written out here rather than
// taken from the table: position (the stored command number), keyword, group
// kind, definition flag and the minimum number of parameters a script line
// gives.
TEST(CommandTable, EachCommandAsDocumented) {
  // Kind is 1 only for file, 2 for tnpupdate and vfsupdate, and 0 for the rest; nine commands are
  // definitions.
  const struct {
    const char* keyword;
    uint8_t kind;
    bool definition;
    int32_t minParams;
  } expected[32] = {
      {"goto", 0, false, 1},             {"name", 0, true, 1},
      {"outfile", 0, true, 1},           {"installdir", 0, true, 1},
      {"installdirregkey", 0, true, 3},  {"iffileexists", 0, false, 3},
      {"file", 1, false, 1},             {"delete", 0, false, 1},
      {"writeregstr", 0, false, 4},      {"changelog", 0, true, 1},
      {"tnpupdate", 2, false, 3},        {"rmdir", 0, false, 1},
      {"createdirectory", 0, false, 1},  {"createshortcut", 0, false, 3},
      {"message", 0, false, 1},          {"messagebox", 0, false, 4},
      {"copyfile", 0, false, 2},         {"language", 0, false, 1},
      {"failure", 0, false, 0},          {"pages", 0, true, 1},
      {"shortname", 0, true, 1},         {"uninstallpages", 0, true, 1},
      {"uninstalllanguage", 0, false, 1}, {"prefix", 0, true, 1},
      {"uninstalllogload", 0, false, 1}, {"uninstalllogsave", 0, false, 1},
      {"tnpofficial", 0, false, 3},      {"duplicateentry", 0, false, 3},
      {"writeregstr_url", 0, false, 3},  {"vfsupdate", 2, false, 2},
      {"rename", 0, false, 2},           {"execute", 0, false, 1},
  };
  TCommandList list;
  RegisterCommands(list);
  ASSERT_EQ(list.Commands.size(), 32u);
  for (int i = 0; i < 32; ++i) {
    SCOPED_TRACE(expected[i].keyword);
    const TCommandInfo* info = CommandInfoAt(i + 1);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->Keyword, expected[i].keyword);
    EXPECT_EQ(info->Kind, expected[i].kind);
    EXPECT_EQ(info->IsDefinition, expected[i].definition);
    EXPECT_EQ(info->MinParams, expected[i].minParams);
    // The registered objects say the same.
    const TCommandClass& command = *list.ByIndex(i + 1);
    EXPECT_EQ(command.Keyword, expected[i].keyword);
    EXPECT_EQ(command.GroupKind(), expected[i].kind);
    EXPECT_EQ(command.IsDefinition, expected[i].definition);
  }
}

TEST(CommandTable, RegistryMatchesTheTable) {
  TCommandList list;
  RegisterCommands(list);
  // The second call must leave the 32 registered commands as they are.
  RegisterCommands(list);  // a second call adds nothing
  ASSERT_EQ(list.Commands.size(), 32u);
  int definitions = 0;
  for (int i = 0; i < 32; ++i) {
    const TCommandClass& c = *list.Commands[i];
    EXPECT_EQ(c.Keyword, CommandTable[i].Keyword);
    EXPECT_EQ(c.IsDefinition, CommandTable[i].IsDefinition);
    EXPECT_EQ(c.GroupKind(), CommandTable[i].Kind) << c.Keyword;
    EXPECT_EQ(list.ByIndex(i + 1), &c);
    definitions += c.IsDefinition;
  }
  // Nine definitions, matching the flags in the table.
  EXPECT_EQ(definitions, 9);
  // Positions 6, 10 and 29 are file, tnpupdate and vfsupdate, the only commands whose kind is not
  // 0.
  EXPECT_EQ(list.Commands[6]->GroupKind(), 1);
  EXPECT_EQ(list.Commands[10]->GroupKind(), 2);
  EXPECT_EQ(list.Commands[29]->GroupKind(), 2);
  // writeregstr_url, at position 28, has a class of its own.
  EXPECT_NE(dynamic_cast<TWriteRegStr_URLCommand*>(list.Commands[28].get()), nullptr);
}

namespace {
// Records each runtime call as its keyword and line number, so the test sees which commands reach
// the runtime and with which line.
struct Recorder : TCommandRuntime {
  std::vector<std::string> calls;
  void Note(const char* what, int32_t line) { calls.push_back(std::string(what) + " " + std::to_string(line)); }
  void RunGoto(int32_t l) override { Note("goto", l); }
  void RunIfFileExists(int32_t l) override { Note("iffileexists", l); }
  void RunFile(int32_t l) override { Note("file", l); }
  void RunDelete(int32_t l) override { Note("delete", l); }
  void RunWriteRegStr(int32_t l) override { Note("writeregstr", l); }
  void RunTNPUpdate(int32_t l) override { Note("tnpupdate", l); }
  void RunRMDir(int32_t l) override { Note("rmdir", l); }
  void RunCreateDirectory(int32_t l) override { Note("createdirectory", l); }
  void RunCreateShortCut(int32_t l) override { Note("createshortcut", l); }
  void RunMessage(int32_t l) override { Note("message", l); }
  void RunMessageBox(int32_t l) override { Note("messagebox", l); }
  void RunCopyFile(int32_t l) override { Note("copyfile", l); }
  void RunFailure(int32_t l) override { Note("failure", l); }
  void RunUninstallLogLoad(int32_t l) override { Note("uninstalllogload", l); }
  void RunUninstallLogSave(int32_t l) override { Note("uninstalllogsave", l); }
  void RunTNPOfficial(int32_t l) override { Note("tnpofficial", l); }
  void RunDuplicateEntry(int32_t l) override { Note("duplicateentry", l); }
  void RunWriteRegStrURL(int32_t l) override { Note("writeregstr_url", l); }
  void RunVFSUpdate(int32_t l) override { Note("vfsupdate", l); }
  void RunRename(int32_t l) override { Note("rename", l); }
  void RunExecute(int32_t l) override { Note("execute", l); }
};
}  // namespace

TEST(CommandTable, RunStepsGoToTheInstalledRuntime) {
  TCommandList list;
  RegisterCommands(list);
  // With no runtime installed, running file throws ENoRunStep, while name, a definition, runs
  // without one.
  SetCommandRuntime(nullptr);
  EXPECT_THROW(list.ByIndex(7)->SFXProcess(3), ENoRunStep);
  EXPECT_NO_THROW(list.ByIndex(2)->SFXProcess(3));  // definitions do nothing when run

  Recorder recorder;
  SetCommandRuntime(&recorder);
  // Each command runs with ten times its number as the line, so file gives 70 and execute 320.
  for (int i = 1; i <= 32; ++i) list.ByIndex(i)->SFXProcess(i * 10);
  SetCommandRuntime(nullptr);
  // Take 32 commands, less the 9 definitions, less language and uninstalllanguage, which have no
  // override here and add nothing to the record: that leaves 21 calls.
  ASSERT_EQ(recorder.calls.size(), 21u);
  EXPECT_EQ(recorder.calls.front(), "goto 10");
  EXPECT_EQ(recorder.calls[2], "file 70");
  EXPECT_EQ(recorder.calls.back(), "execute 320");

  // Dispatch uses the stored line index and passes over what it cannot run.
  SetCommandRuntime(&recorder);
  recorder.calls.clear();
  TCompLine line;
  line.CommandIndex = ciGoto;
  line.LineIndex = 41;
  // Dispatch passes the stored LineIndex, 41, rather than a position, and returns true when a step
  // ran.
  EXPECT_TRUE(list.Dispatch(line));
  line.CommandIndex = 0;
  // 0, 33 and -5 are not command numbers: Dispatch returns false and calls nothing.
  EXPECT_FALSE(list.Dispatch(line));
  line.CommandIndex = 33;
  EXPECT_FALSE(list.Dispatch(line));
  line.CommandIndex = -5;
  EXPECT_FALSE(list.Dispatch(line));
  SetCommandRuntime(nullptr);
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"goto 41"});
}
