// The error report: its file name numbering, its layout, the message, one
// report per process when two threads fail, and the Windows naming.
#include <gtest/gtest.h>

#include <thread>

#include "error_report.h"
#include "exit_codes.h"
#include "host_system.h"
#include "setup_process.h"
#include "system_info.h"
#include "temp_dir.h"
#include "text_encoding.h"

namespace {

// Each test gets its own temporary folder, a host system over it and a setup process bound to that
// system.
class ErrorReportTest : public ::testing::Test {
 protected:
  TempDir dir;
  THostSystem system{dir.Path()};
  TSetupProcess process{system};

  std::string Read(const std::string& path) {
    auto file = system.OpenFile(path, FileMode::ReadShared);
    if (!file) return "<none>";
    std::string bytes(static_cast<size_t>(file->Size()), '\0');
    if (!bytes.empty()) file->ReadExact(bytes.data(), bytes.size());
    return bytes;
  }
  // The returned stream is dropped at once, leaving an empty file that takes up a report number.
  void Touch(const std::string& path) { system.OpenFile(path, FileMode::Create); }
  // WriteErrorReport ends the process by throwing EProcessExit, and its exit code is returned; -1
  // means the call returned normally.
  int Report(const std::string& message, const std::string& stage) {
    try {
      WriteErrorReport(process, message, stage);
    } catch (const EProcessExit& exit) {
      return exit.ExitCode;
    }
    return -1;
  }
};

TEST(ErrorReportTextTest, NamesAndParams) {
  // Numbers pad to four digits; 12345 keeps all five.
  EXPECT_EQ(ErrorReportName(0), "ErrorLog0000.TXT");
  EXPECT_EQ(ErrorReportName(42), "ErrorLog0042.TXT");
  EXPECT_EQ(ErrorReportName(12345), "ErrorLog12345.TXT");
  const struct {
    std::vector<std::string> Arguments;
    std::string Text;
  } cases[] = {
      {{}, ""},
      {{"-silent", "/j", "secret", "1.2.3.4", "-id"}, "-SILENT /j X X.X.X.X -ID"},
      {{"/J", "/j", "a", "b", "c"}, "/j X X.X.X.X /j X X.X.X.X C"},
      {{"/j"}, "/j X X.X.X.X"},
      {{"-id", "C:\\Games\\x"}, "-ID C:\\GAMES\\X"},
  };
  // With no arguments the text is empty. Other arguments are uppercased, but values after a /j in
  // either case never appear: they become X and X.X.X.X.
  for (const auto& c : cases) EXPECT_EQ(ParamsText(c.Arguments), c.Text) << ::testing::PrintToString(c.Arguments);
  // Memory beyond 4 GiB is counted in full.
  EXPECT_EQ(PhysicalMemoryMB(8ull << 30), 8193u);
  EXPECT_EQ(PhysicalMemoryMB(0), 1u);
}

TEST(ErrorReportTextTest, Layout) {
  // Every line ends in CR LF and every label is padded so its colon sits in the same column. No
  // stage is set here, so ErrorType reads Unknown.
  TErrorReportFacts facts;
  facts.SetupName = "Game 1.0";
  facts.SetupExeName = "GameSetup.exe";
  facts.HasPackage = true;
  facts.ID = "TNPF";
  facts.Version = 1;
  facts.Count = 12;
  facts.Message = "Access violation";
  facts.Arguments = {"-silent"};
  facts.Product = "Windows 7";
  facts.BuildNumber = 7601;
  facts.ServicePack = "Service Pack 1";
  facts.ServicePackMajor = 1;
  facts.PhysicalMemoryMB = 8193;
  facts.CPUSpeedMHz = 2993;
  // The Product line keeps a trailing blank after the name, and ServicePackMinor prints 0 because
  // it is never set.
  EXPECT_EQ(ErrorReportText(facts),
            "General Info\r\n"
            "------------\r\n"
            "Setup Name             : Game 1.0\r\n"
            "Setup EXE Name         : GameSetup.exe\r\n"
            "\r\n"
            "Pak Info\r\n"
            "--------\r\n"
            "ID                     : TNPF\r\n"
            "Version                : 1\r\n"
            "Count                  : 12\r\n"
            "\r\n"
            "ErrorType              : Unknown\r\n"
            "ErrorText              : Access violation\r\n"
            "\r\n"
            "Params                 : -SILENT\r\n"
            "ParamCount             : 1\r\n"
            "\r\n"
            "Windows Info\r\n"
            "------------\r\n"
            "Product                : Windows 7 \r\n"
            "BuildNumber            : 7601\r\n"
            "ServicePack            : Service Pack 1\r\n"
            "ServicePackMajor       : 1\r\n"
            "ServicePackMinor       : 0\r\n"
            "\r\n"
            "Physical Memory        : 8193MB\r\n"
            "CPU Speed              : 2993Mhz\r\n");
  // Without a package the three Pak Info labels stay, each with an empty value.
  facts.HasPackage = false;
  const std::string text = ErrorReportText(facts);
  EXPECT_NE(text.find("ID                     : \r\nVersion                : \r\nCount                  : \r\n"),
            std::string::npos);
}

TEST_F(ErrorReportTest, TakesTheNextFreeNumberTellsTheUserAndOpensIt) {
  // Numbers 0000 and 0001 are taken, so the report must become 0002.
  Touch("C:\\Temp\\ErrorLog0000.TXT");
  Touch("C:\\Temp\\ErrorLog0001.TXT");
  process.CommandLine.Arguments = {"-silent"};
  process.SetupInfoFile.Info.SetupName = "Game 1.0";
  EXPECT_EQ(Report("Disk on fire", "Verification Stage"), ExitErrorReport);
  // The path shown to the user and handed to the shell has a doubled backslash after the temporary
  // folder; the file itself is read back through the single-backslash path.
  const std::string path = "C:\\Temp\\\\ErrorLog0002.TXT";
  const std::string text = Read("C:\\Temp\\ErrorLog0002.TXT");
  EXPECT_NE(text.find("ErrorType              : Verification Stage\r\n"), std::string::npos);
  EXPECT_NE(text.find("ErrorText              : Disk on fire\r\n"), std::string::npos);
  EXPECT_NE(text.find("Setup Name             : Game 1.0\r\n"), std::string::npos);
  ASSERT_EQ(system.Boxes().size(), 1u);
  EXPECT_EQ(Utf16ToUtf8(system.Boxes()[0].Caption), "Error Report");
  EXPECT_EQ(Utf16ToUtf8(system.Boxes()[0].Text),
            "Verification Stage Error: Disk on fire\r\rError Log Created. Please Include \"" + path +
                "\" with your bug report");
  ASSERT_EQ(system.ShellCalls().size(), 1u);
  EXPECT_EQ(system.ShellCalls()[0].File, path);
  // Nothing else is left in the temporary folder.
  std::vector<TFolderItem> items;
  system.ListFolder("C:\\Temp", items);
  // Two touched files plus the new report.
  EXPECT_EQ(items.size(), 3u);
}

// A report that names something in another script is UTF-8 with the mark
// editors tell it by, and the box shows the name as it is; a plain ASCII
// report carries no mark.
TEST_F(ErrorReportTest, NamesInAnyLanguageReachTheReportAndTheBox) {
  // Only this name and the message below are outside ASCII.
  process.SetupInfoFile.Info.SetupName = "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 1.0";  // Игра 1.0
  EXPECT_EQ(Report("Cannot write C:\\\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\\a.dat", "Installation Stage"),
            ExitErrorReport);
  const std::string text = Read("C:\\Temp\\ErrorLog0000.TXT");
  // A non-ASCII report starts with the UTF-8 byte-order mark.
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(text.find("Setup Name             : \xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 1.0\r\n"), std::string::npos);
  ASSERT_EQ(system.Boxes().size(), 1u);
  EXPECT_NE(system.Boxes()[0].Text.find(u"C:\\ゲーム\\a.dat"), std::u16string::npos);
  process.SetupInfoFile.Info.SetupName = "Game";
  // Number 0000 is now taken, so this report becomes 0001 and is plain ASCII without the mark.
  EXPECT_EQ(Report("Disk on fire", "Verification Stage"), ExitErrorReport);
  const std::string plain = Read("C:\\Temp\\ErrorLog0001.TXT");
  ASSERT_FALSE(plain.empty());
  EXPECT_NE(plain.substr(0, 3), "\xEF\xBB\xBF");
}

TEST_F(ErrorReportTest, UnattendedRunsDoNotOpenTheReport) {
  // Even with message boxes suppressed, the report is written and one box is still recorded; only
  // the shell open is left out.
  process.CommandLine.SuppressMessageBoxes = true;
  EXPECT_EQ(Report("x", ""), ExitErrorReport);
  EXPECT_TRUE(system.FileExists("C:\\Temp\\ErrorLog0000.TXT"));
  EXPECT_TRUE(system.ShellCalls().empty());
  EXPECT_EQ(system.Boxes().size(), 1u);
}

TEST_F(ErrorReportTest, WithoutATemporaryFolderTheUserIsStillTold) {
  // The report cannot be written under this folder, yet the exit code and the box stay the same;
  // only the box's last sentence changes.
  system.SetTempFolder("Q:\\Nowhere\\");
  EXPECT_EQ(Report("x", "Setup Thread"), ExitErrorReport);
  ASSERT_EQ(system.Boxes().size(), 1u);
  EXPECT_EQ(Utf16ToUtf8(system.Boxes()[0].Text), "Setup Thread Error: x\r\rError Log could not be created.");
}

TEST_F(ErrorReportTest, TwoFailingThreadsWriteOneReport) {
  int codes[2] = {-1, -1};
  // Each thread writes its own element of codes, so the threads share no slot.
  std::thread first([&] { codes[0] = Report("first", "Setup Thread"); });
  std::thread second([&] { codes[1] = Report("second", ""); });
  first.join();
  second.join();
  EXPECT_EQ(codes[0], ExitErrorReport);
  EXPECT_EQ(codes[1], ExitErrorReport);
  // Whichever thread comes second writes no report and shows no box, yet still ends with the same
  // exit code.
  EXPECT_TRUE(system.FileExists("C:\\Temp\\ErrorLog0000.TXT"));
  EXPECT_FALSE(system.FileExists("C:\\Temp\\ErrorLog0001.TXT"));
  EXPECT_EQ(system.Boxes().size(), 1u);
}

TEST(OSInfoTest, ProductsEditionsAndServicePacks) {
  TempDir dir;
  THostSystem system(dir.Path());
  // Builds a version with extended info, so the product type and suite mask take part in naming.
  auto nt = [](uint32_t major, uint32_t minor, uint8_t type, uint16_t suite = 0) {
    TOSVersion v;
    v.Major = major;
    v.Minor = minor;
    v.HasExtendedInfo = true;
    v.ProductType = type;
    v.SuiteMask = suite;
    return v;
  };
  const struct {
    TOSVersion Version;
    std::string Product, Edition;
  } cases[] = {
      {nt(6, 1, 1), "Windows 7", ""},
      {nt(6, 1, 3), "Windows Server 2008 R2", ""},
      {nt(5, 1, 1, 512), "Windows XP", "Home Edition"},
      {nt(5, 1, 1), "Windows XP", "Professional"},
      {nt(5, 2, 3, 1024), "Windows Server2003", "Web Edition"},
      {nt(5, 2, 3, 128 | 2), "Windows Server2003", "DataCenter Edition"},
      {nt(5, 0, 2, 2), "Windows 2000", "Advanced Server"},
      {nt(4, 0, 3, 2), "Windows NT4", "Server 4.0, Enterprise Edition"},
      {nt(10, 0, 1), "Unknown OS", ""},
  };
  for (const auto& c : cases) {
    const TOSInfo os(c.Version, system);
    EXPECT_EQ(os.ProductName(), c.Product);
    EXPECT_EQ(os.Edition(), c.Edition) << c.Product;
  }
  // Non-NT family, major 4, service pack text "b": reported as OSR2 with product type class 0.
  TOSVersion win95;
  win95.NTFamily = false;
  win95.Major = 4;
  win95.ServicePackText = "b";
  EXPECT_EQ(TOSInfo(win95, system).ServicePack(), "OSR2");
  EXPECT_EQ(TOSInfo(win95, system).ProductTypeClass(), 0);

  // This version has no extended info, so the edition is read from the ProductType value in the
  // registry instead.
  TOSVersion nt4;
  nt4.Major = 4;
  nt4.ServicePackText = "service pack 6";
  system.RegWriteString(RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType",
                        "LanManNT");
  // Until the hotfix key exists, the service pack text passes through unchanged.
  EXPECT_EQ(TOSInfo(nt4, system).ServicePack(), "service pack 6");
  EXPECT_EQ(TOSInfo(nt4, system).Edition(), "Server 4.0");
  system.RegCreateKey(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009");
  // The same system keeps its registry across these calls, so creating this key changes the answer
  // for the same version.
  EXPECT_EQ(TOSInfo(nt4, system).ServicePack(), "Service Pack 6a");
}

}  // namespace
