// The launchers under Wine: each is copied beside a stand-in for the game's
// program, started with a command line, and the stand-in reports what it
// received.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher_command_line.h"

namespace fs = std::filesystem;

namespace {

// Waits at most this long for a launcher to end or for the stand-in's report.
constexpr DWORD WaitLimitMs = 60000;

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

// A game folder ("Tarn Game", with a blank) holding a launcher and, unless
// left out, the stand-in under the launcher's target name.
class GameFolder {
 public:
  GameFolder(const char* launcher, const wchar_t* target, bool withTarget = true) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    root_ = fs::path(temp) / (L"tarn-launcher-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++counter_));
    folder_ = root_ / L"Tarn Game";
    fs::create_directories(folder_);
    launcherName_ = fs::path(launcher).filename().wstring();
    fs::copy_file(launcher, folder_ / launcherName_);
    if (withTarget) fs::copy_file(TARN_PROBE_EXE, folder_ / target);
  }
  ~GameFolder() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& Folder() const { return folder_; }
  fs::path Launcher() const { return folder_ / launcherName_; }

 private:
  static inline int counter_ = 0;
  fs::path root_, folder_;
  std::wstring launcherName_;
};

// Starts the program with the given text after its quoted path; returns its
// exit code, or -1 when it could not be started or did not end in time.
long RunProgram(const fs::path& program, const std::wstring& arguments) {
  std::wstring line = L"\"" + program.wstring() + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return -1;
  CloseHandle(process.hThread);
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, WaitLimitMs) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process.hProcess, &code))
    code = static_cast<DWORD>(-1);
  CloseHandle(process.hProcess);
  return static_cast<long>(code);
}

// The stand-in's report: its command line, then the arguments it parsed.
// Empty when no report came within the time limit.
std::vector<std::string> Received(const fs::path& folder) {
  const fs::path report = folder / L"received.txt";
  for (DWORD waited = 0; !fs::exists(report) && waited < WaitLimitMs; waited += 50) Sleep(50);
  std::vector<std::string> lines;
  std::ifstream in(report, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct TArgumentCase {
  const char* Name;
  std::wstring CommandTail;                // what follows the launcher's path
  std::vector<std::string> Arguments;      // what the game must receive
  std::string TailSeen;                    // what follows the game's quoted path
};

const std::vector<TArgumentCase> ArgumentCases = {
    {"none", L"", {}, ""},
    {"two", L"+connect 10.0.0.1", {"+connect", "10.0.0.1"}, " +connect 10.0.0.1"},
    {"with blanks", L"-mod \"My Mod Folder\" x",
     {"-mod", "My Mod Folder", "x"}, " -mod \"My Mod Folder\" x"},
    {"quotes and backslashes", L"\"say \\\"hi\\\"\" \"C:\\Tarn Game\\\\\" \"\" a\\\\b",
     {"say \"hi\"", "C:\\Tarn Game\\", "", "a\\\\b"}, " \"say \\\"hi\\\"\" \"C:\\Tarn Game\\\\\" \"\" a\\\\b"},
};

}  // namespace

TEST(LauncherCommandLine, QuotedArgumentsParseBackUnchanged) {
  const std::vector<std::wstring> arguments = {
      L"plain", L"", L"two words", L"tab\there", L"\"", L"a\"b", L"ends\\", L"ends in blank\\",
      L"\\\\server\\share", L"\\\"", L"C:\\Program Files\\", L"\u00e9t\u00e9 \u4e2d"};
  std::vector<wchar_t*> argv;
  for (const std::wstring& a : arguments) argv.push_back(const_cast<wchar_t*>(a.c_str()));
  TWideText line;
  LauncherCommandLine(line, L"C:\\Games\\TarnFull.exe", L"TarnClient.exe", argv.data(), static_cast<int>(argv.size()));
  ASSERT_FALSE(line.Failed);
  int count = 0;
  LPWSTR* parsed = CommandLineToArgvW(line.Data, &count);
  ASSERT_NE(parsed, nullptr);
  ASSERT_EQ(static_cast<size_t>(count), arguments.size() + 1);
  EXPECT_STREQ(parsed[0], L"C:\\Games\\TarnClient.exe");
  for (size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(parsed[i + 1], arguments[i]) << i;
  LocalFree(parsed);
}

TEST(LauncherCommandLine, FolderOfTheLauncher) {
  const struct {
    const wchar_t* Program;
    const wchar_t* Line;
  } cases[] = {
      {L"C:\\Games\\Tarn\\TarnFull.exe", L"\"C:\\Games\\Tarn\\TarnClient.exe\""},
      {L"C:\\TarnFull.exe", L"\"C:\\\\TarnClient.exe\""},  // the root keeps its backslash
      {L"\\\\server\\share\\TarnFull.exe", L"\"\\\\server\\share\\TarnClient.exe\""},
  };
  for (const auto& c : cases) {
    TWideText line;
    LauncherCommandLine(line, c.Program, L"TarnClient.exe", nullptr, 0);
    EXPECT_STREQ(line.Data, c.Line);
  }
}

TEST(Launcher, PassesEveryArgumentOnExactly) {
  for (const TArgumentCase& c : ArgumentCases) {
    SCOPED_TRACE(c.Name);
    GameFolder game(TARN_FULL_EXE, L"TarnClient.exe");
    EXPECT_EQ(RunProgram(game.Launcher(), c.CommandTail), 0);
    const std::vector<std::string> received = Received(game.Folder());
    ASSERT_FALSE(received.empty()) << "the game was not started";
    const std::string path = "\"" + Utf8((game.Folder() / L"TarnClient.exe").wstring()) + "\"";
    EXPECT_EQ(received[0], path + c.TailSeen);
    EXPECT_EQ(std::vector<std::string>(received.begin() + 1, received.end()), c.Arguments);
  }
}

TEST(Launcher, DedicatedStartsTheServerManager) {
  GameFolder game(TARN_DEDICATED_EXE, L"TarnServerManager.exe");
  EXPECT_EQ(RunProgram(game.Launcher(), L"-port 27960 \"Server Name\""), 0);
  const std::vector<std::string> received = Received(game.Folder());
  ASSERT_FALSE(received.empty()) << "the server manager was not started";
  EXPECT_EQ(std::vector<std::string>(received.begin() + 1, received.end()),
            (std::vector<std::string>{"-port", "27960", "Server Name"}));
}

TEST(Launcher, MissingTargetEndsNonZero) {
  for (const char* launcher : {TARN_FULL_EXE, TARN_DEDICATED_EXE}) {
    SCOPED_TRACE(launcher);
    GameFolder game(launcher, L"TarnClient.exe", false);
    EXPECT_NE(RunProgram(game.Launcher(), L"a b"), 0);
  }
}

// The build maps a drive letter of the Wine prefix onto an empty folder and
// names the letter in TARN_LAUNCHER_DRIVE (Wine resolves drive letters from
// the prefix, not from the drives a program defines at run time).
TEST(Launcher, StartsTheGameFromADriveRoot) {
  const char* letter = std::getenv("TARN_LAUNCHER_DRIVE");
  if (!letter || !*letter) GTEST_SKIP() << "no drive mapped for this test";
  const std::wstring drive = std::wstring(1, static_cast<wchar_t>(letter[0])) + L":";
  const fs::path root = drive + L"\\";
  for (const wchar_t* name : {L"TarnFull.exe", L"TarnClient.exe", L"received.txt"}) fs::remove(root / name);
  fs::copy_file(TARN_FULL_EXE, root / L"TarnFull.exe");
  fs::copy_file(TARN_PROBE_EXE, root / L"TarnClient.exe");
  EXPECT_EQ(RunProgram(root / L"TarnFull.exe", L"one \"two three\""), 0);
  const std::vector<std::string> received = Received(root);
  ASSERT_FALSE(received.empty()) << "the game was not started";
  // The root keeps its backslash and the target's adds one more.
  EXPECT_EQ(received[0], "\"" + Utf8(drive) + "\\\\TarnClient.exe\" one \"two three\"");
  EXPECT_EQ(std::vector<std::string>(received.begin() + 1, received.end()),
            (std::vector<std::string>{"one", "two three"}));
}
