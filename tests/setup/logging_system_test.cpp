// The run log written by the logging decorator: what a deployment tool or a
// support person reads after an unattended run.
#include "logging_system.h"

#include <gtest/gtest.h>

#include "exit_codes.h"
#include "host_system.h"
#include "message_defaults.h"
#include "temp_dir.h"

namespace {

// Fixture members are built in declaration order, so dir must come before host (which is rooted in
// its path) and logBytes before log; the expected texts below have no time prefix because the log
// gets a null clock.
class LoggingSystemTest : public ::testing::Test {
 protected:
  TempDir dir;
  THostSystem host{dir.Path()};
  // In memory, so that the faults the tests inject hit only the logged calls.
  TMemoryStream* logBytes = new TMemoryStream;
  // The log owns the stream through the unique_ptr, and logBytes stays only as a borrowed view
  // that Logged() reads back; it is valid while log is alive.
  std::shared_ptr<TRunLog> log = std::make_shared<TRunLog>(std::unique_ptr<TStream>(logBytes), nullptr);

  std::string Logged() { return logBytes->Bytes(); }
  // Writing through the given system means that, when sys is the decorator, both the open and the
  // write are logged; a failed ASSERT_TRUE here returns only from this helper, not from the test.
  void WriteFile(TSystem& sys, const std::string& path, const std::string& bytes) {
    auto f = sys.OpenFile(path, FileMode::Create);
    ASSERT_TRUE(f);
    f->WriteExact(bytes.data(), bytes.size());
  }
};

// The exact text shows that reads (FileExists, RegReadString) log nothing, that each change logs
// one line, and that a failure logs a "not" line with the system's own message; an empty value
// name is logged as "(default)".
TEST_F(LoggingSystemTest, ChangesAreLoggedAndReadsAreNot) {
  TLoggingSystem sys(host, log, false);
  sys.LogLine("Start-up: package C:\\Setup\\setup.exe");
  ASSERT_TRUE(sys.CreateFolder("C:\\Game"));
  WriteFile(sys, "C:\\Game\\a.txt", "hello");
  EXPECT_TRUE(sys.FileExists("C:\\Game\\a.txt"));
  EXPECT_TRUE(sys.CopyFile("C:\\Game\\a.txt", "C:\\Game\\b.txt"));
  EXPECT_TRUE(sys.MoveFile("C:\\Game\\b.txt", "C:\\Game\\a.txt", true));
  // The file was never created, so the delete fails and its reason appears in the log.
  EXPECT_FALSE(sys.DeleteFile("C:\\Game\\none.txt"));
  EXPECT_TRUE(sys.RegWriteString(RegRoot::CurrentUser, "Software\\Game", "", "C:\\Game"));
  EXPECT_TRUE(sys.RegWriteString(RegRoot::CurrentUser, "Software\\Game", "Path", "C:\\Game"));
  std::string value;
  sys.RegReadString(RegRoot::CurrentUser, "Software\\Game", "Path", value);
  EXPECT_TRUE(sys.RegDeleteValue(RegRoot::CurrentUser, "Software\\Game", "Path"));
  TShortcut link{"C:\\Users\\Player\\Desktop\\Game.lnk", "C:\\Game\\game.exe", "-x", "C:\\Game", 1, "", 0};
  EXPECT_TRUE(sys.CreateShortcut(link));
  // The queued shell result carries exit code 7, which is what the "Run finished" line must report
  // after the "(waiting)" run.
  host.ShellResult = {true, true, false, 7};
  sys.ShellStart("C:\\Game\\tool.exe", "/q", true, nullptr);
  // The folder still holds the shortcut made above, so removing it fails.
  EXPECT_TRUE(sys.RemoveFolder("C:\\Users\\Player\\Desktop") == false);
  EXPECT_EQ(Logged(),
            "Start-up: package C:\\Setup\\setup.exe\r\n"
            "Folder created: C:\\Game\r\n"
            "File written: C:\\Game\\a.txt (5 bytes)\r\n"
            "File copied: C:\\Game\\a.txt -> C:\\Game\\b.txt\r\n"
            "File moved (replacing): C:\\Game\\b.txt -> C:\\Game\\a.txt\r\n"
            "File not deleted: C:\\Game\\none.txt (The system cannot find the file specified.)\r\n"
            "Registry value written: HKEY_CURRENT_USER\\Software\\Game, (default) = \"C:\\Game\"\r\n"
            "Registry value written: HKEY_CURRENT_USER\\Software\\Game, \"Path\" = \"C:\\Game\"\r\n"
            "Registry value deleted: HKEY_CURRENT_USER\\Software\\Game, \"Path\"\r\n"
            "Shortcut created: C:\\Users\\Player\\Desktop\\Game.lnk -> \"C:\\Game\\game.exe\" -x, in \"C:\\Game\"\r\n"
            "Run: \"C:\\Game\\tool.exe\" /q (waiting)\r\n"
            "Run finished: \"C:\\Game\\tool.exe\", exit code 7\r\n"
            "Folder not removed: C:\\Users\\Player\\Desktop (The directory is not empty.)\r\n");
}

// With suppression on, each box returns the answer from SuppressedAnswer's table without reaching
// the host; comparing both calls checks that the decorator uses that same table.
TEST_F(LoggingSystemTest, SuppressedBoxesTakeTheTableAnswerWithoutShowing) {
  TLoggingSystem sys(host, log, true);
  struct Case {
    MessageButtons buttons;
    MessageAnswer answer;
  } cases[] = {{MessageButtons::Ok, MessageAnswer::Ok},
               {MessageButtons::OkCancel, MessageAnswer::Ok},
               {MessageButtons::RetryCancel, MessageAnswer::Cancel},
               {MessageButtons::YesNo, MessageAnswer::No}};
  for (const Case& c : cases) {
    EXPECT_EQ(sys.MessageBox(u"Text", u"Title", c.buttons, MessageIcon::Information), c.answer);
    EXPECT_EQ(SuppressedAnswer(c.buttons), c.answer);
  }
  EXPECT_TRUE(host.Boxes().empty());
  std::string text = Logged();
  // The box is still logged in full, followed by an answer line that names the option that kept it
  // hidden.
  EXPECT_NE(text.find("Message box: title \"Title\", buttons Retry/Cancel, icon information, text \"Text\"\r\n"
                      "Message box answer: Cancel (not shown: -suppressmsgboxes)\r\n"),
            std::string::npos);
}

// The queued answer stands in for the user's click; the carriage return in the text is logged as
// the two characters backslash and n, so the entry stays on one log line.
TEST_F(LoggingSystemTest, ShownBoxesLogTheUsersAnswerAndLineBreaksStayOnOneLine) {
  TLoggingSystem sys(host, log, false);
  host.QueueAnswer(MessageAnswer::Retry);
  EXPECT_EQ(sys.MessageBox(u"Error: Verification Failed. Setup is corrupt.\rID: 3", u"Verification Error",
                           MessageButtons::RetryCancel, MessageIcon::Error),
            MessageAnswer::Retry);
  EXPECT_EQ(host.Boxes().size(), 1u);
  EXPECT_EQ(Logged(),
            "Message box: title \"Verification Error\", buttons Retry/Cancel, icon error, text \"Error: Verification "
            "Failed. Setup is corrupt.\\nID: 3\"\r\n"
            "Message box answer: Retry\r\n");
}

// Once a value is registered with LogSecret, every later line is masked with "***", including
// registry values and shell arguments; searching for a prefix of the value checks that no part of
// it leaks.
TEST_F(LoggingSystemTest, SecretsNeverReachTheLog) {
  TLoggingSystem sys(host, log, false);
  sys.LogSecret("s3cr\xC3\xA9t");
  sys.LogLine("pakupdate data.pak with password s3cr\xC3\xA9t");
  sys.RegWriteString(RegRoot::LocalMachine, "Software\\Game", "Key", "s3cr\xC3\xA9t");
  sys.ShellStart("C:\\tool.exe", "-p s3cr\xC3\xA9t", false, nullptr);
  std::string text = Logged();
  EXPECT_EQ(text.find("s3cr"), std::string::npos);
  EXPECT_NE(text.find("with password ***"), std::string::npos);
  EXPECT_NE(text.find("\"Key\" = \"***\""), std::string::npos);
}

// Both iterations share one log, so the final search only needs to find the fatal-exit and
// exit-code lines once; the host records the fatal text only when boxes are not suppressed.
TEST_F(LoggingSystemTest, FatalExitEndsWithoutTheSystemBoxWhenSuppressed) {
  for (bool suppress : {true, false}) {
    THostSystem inner(dir.Path());
    TLoggingSystem sys(inner, log, suppress);
    try {
      sys.FatalExit(u"Archive damaged", ExitFatalArchive);
    } catch (const EProcessExit& e) {
      EXPECT_EQ(e.ExitCode, ExitFatalArchive);
    }
    EXPECT_EQ(inner.FatalText(), suppress ? u"" : u"Archive damaged");
  }
  EXPECT_NE(Logged().find("Fatal exit: \"Archive damaged\"\r\nExit code: 6\r\n"), std::string::npos);
}

// The capacity of 3 cuts the 5-byte write short, so the failure line comes first and the written
// line then reports the 3 bytes that landed; the injected fault then makes the next open for
// writing fail.
TEST_F(LoggingSystemTest, ShortWritesAndRefusedOpensCarryTheReason) {
  TLoggingSystem sys(host, log, false);
  host.SetWriteCapacity(3);
  WriteFile(sys, "C:\\full.bin", "12345");
  host.Disarm();
  host.FailAt(FaultKind::OpenForWrite, 1);
  EXPECT_FALSE(sys.OpenFile("C:\\x.bin", FileMode::Create));
  EXPECT_EQ(Logged(),
            "File write failed: C:\\full.bin (There is not enough space on the disk.)\r\n"
            "File written: C:\\full.bin (3 bytes)\r\n"
            "File not opened for writing: C:\\x.bin (Access is denied.)\r\n");
}

// Every occurrence of every secret is masked, also when one secret begins
// with another (the longer one must go first, whatever order they came in).
TEST(RunLogTest, EveryOccurrenceOfEverySecretIsMasked) {
  // Each occurrence becomes exactly three asterisks whatever the secret's length; for example,
  // with "ab", "abc" and "abcd" the run "abcdabcab" yields three masks (nine asterisks), because
  // the longest match is taken first whatever the registration order.
  struct Case {
    std::vector<std::string> secrets;  // in the order they are registered
    const char* line;
    const char* logged;
  } cases[] = {
      {{"pw1"}, "pw1 and pw1 and again pw1", "*** and *** and again ***"},
      {{"pw1"}, "pw1pw1", "******"},
      {{"pass", "password1"}, "password1 then pass", "*** then ***"},
      {{"password1", "pass"}, "password1 then pass", "*** then ***"},
      {{"ab", "abc", "abcd"}, "abcd abc ab abcdabcab", "*** *** *** *********"},
      {{"s3cr\xC3\xA9t"}, "key=s3cr\xC3\xA9t;again=s3cr\xC3\xA9t", "key=***;again=***"},
  };
  // A fresh stream and log for each case keep secrets from one case out of the next.
  for (const Case& c : cases) {
    auto stream = std::make_unique<TMemoryStream>();
    TMemoryStream* memory = stream.get();
    TRunLog log(std::move(stream), nullptr);
    for (const std::string& secret : c.secrets) log.AddSecret(secret);
    log.Write(c.line);
    EXPECT_EQ(memory->Bytes(), std::string(c.logged) + "\r\n") << c.line;
  }
}

// Each line is the clock's text, two spaces, then the message with any line feed escaped, and
// finally CRLF.
TEST(RunLogTest, EachLineStartsWithTheClocksText) {
  auto stream = std::make_unique<TMemoryStream>();
  TMemoryStream* memory = stream.get();
  TRunLog log(std::move(stream), [] { return std::string("12:00"); });
  log.Write("one\ntwo");
  EXPECT_EQ(memory->Bytes(), "12:00  one\\ntwo\r\n");
  EXPECT_FALSE(log.WriteFailed());
  // YYYY-MM-DD hh:mm:ss.mmm
  const std::string now = TRunLog::LocalTime();
  ASSERT_EQ(now.size(), 23u);
  for (size_t i = 0; i < now.size(); ++i) {
    // The expected character for each index: 4 and 7 are dashes, 10 a space, 13 and 16 colons, and
    // 19 a dot; every other position is a digit, 23 characters in all.
    const char expected = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : i == 19 ? '.' : '#';
    if (expected == '#')
      EXPECT_TRUE(now[i] >= '0' && now[i] <= '9') << now;
    else
      EXPECT_EQ(now[i], expected) << now;
  }
}

}  // namespace
