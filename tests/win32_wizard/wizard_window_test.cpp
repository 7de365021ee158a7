// The wizard window over the demo's pages, driven as a user would through
// the controls' own messages (BM_CLICK, WM_SETTEXT, menu commands) and read
// back through the Win32 API: class names, texts, positions, visibility,
// and a few pixels of the gauge. Screenshots of each page are written for
// people; nothing here waits on a window.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap_file.h"
#include "debug_form.h"
#include "exit_codes.h"
#include "file_stream.h"
#include "gauge_window.h"
#include "package_file.h"
#include "repaint_limiter.h"
#include "setup_startup.h"
#include "text_encoding.h"
#include "text_replace.h"
#include "verify_form.h"
#include "wizard_fixture.h"
#include "wizard_form.h"

std::string SolidJpeg(int width, int height, unsigned char r, unsigned char g, unsigned char b);  // picture_test.cpp

namespace {
std::u16string Text(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return std::u16string(text.begin(), text.end());
}

std::string ClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::u16string CrLf(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')) out += u'\n';
  }
  return out;
}

RECT RectIn(HWND window, HWND parent) {
  RECT r;
  GetWindowRect(window, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void Flush() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Writes the window as it is drawn to a 24-bit BMP file. It is read from
// the window's own drawing surface: the X screen may not have it yet.
void Screenshot(HWND form, const std::string& name) {
  const char* dir = std::getenv("TARN_SCREENSHOT_DIR");
  if (!dir || !*dir) return;
  Flush();
  RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT r;
  GetWindowRect(form, &r);
  HDC window = GetWindowDC(form);
  const std::string path = std::string(dir) + "\\" + name + ".bmp";  // ASCII: the build folder and our names
  SaveBitmapFile(window, 0, 0, r.right - r.left, r.bottom - r.top, std::wstring(path.begin(), path.end()).c_str());
  ReleaseDC(form, window);
}

std::u16string FormatProgressText(std::u16string text, const std::u16string& name, int k, int n) {
  text = ReplaceAll(text, u"<%TNPNAME%>", name);
  text = ReplaceAll(text, u"<%FNUM%>", Utf8ToUtf16(std::to_string(k)));
  return ReplaceAll(text, u"<%FTOTAL%>", Utf8ToUtf16(std::to_string(n)));
}

// The window class each layout kind is made of.
const char* ClassOfKind(TControlKind kind) {
  switch (kind) {
    case TControlKind::Label:
    case TControlKind::Bevel:
      return "Static";
    case TControlKind::Edit:
    case TControlKind::Memo:
      return "Edit";
    case TControlKind::ShellTreeView:
      return "SysTreeView32";
    case TControlKind::Button:
    case TControlKind::Radio:
      return "Button";
    case TControlKind::Image:
      return "TImage";
    case TControlKind::Panel:
      return "TPanel";
    case TControlKind::RichEdit:
      return "RichEdit20W";
    case TControlKind::ProgressBar:
      return "TGradGauge";
  }
  return "";
}

// Plays the runner while the installation run polls: publishes a status
// and progress steps through the mailbox, then ends the run. What the
// window showed at each step is kept.
class TPlayedForm : public TWizardForm {
 public:
  void PumpMessages() override {
    TWizardForm::PumpMessages();
    if (!Process || !Process->RunRequested) return;
    ++Pumps;
    if (Pumps > 5000) {  // a run that never ends fails instead of hanging
      ADD_FAILURE() << "the run never ended";
      Process->RunRequested = false;
      return;
    }
    if (Step < Total && Pumps % 3 == 0) {
      {
        TLock lock(Process->Mailbox.Lock);
        Process->Mailbox.StatusText = u"Extracting file " + Utf8ToUtf16(std::to_string(Step + 1));
        Process->Mailbox.StatusChanged = true;
        Process->Mailbox.ProgressCount = Step + 1;
        Process->Mailbox.ProgressChanged = true;
      }
      ++Step;
      return;
    }
    if (Step > 0 && Seen.size() < static_cast<size_t>(Step)) {
      // The previous poll applied the mailbox: read back what it shows.
      Seen.push_back(Text(Status));
      if (Step == Total / 2) Screenshot(Window(), "install-4-patching");
      if (Step == Total / 2) HalfWay = GaugePixels();
    }
    if (Step >= Total && Seen.size() >= static_cast<size_t>(Total)) Process->RunRequested = false;
  }

  // What the window showed when the gauge reached a given item.
  void ControlChanged(TPageControl& control, bool now) override {
    TWizardForm::ControlChanged(control, now);
    if (ShootUninstallAt > 0 && Model && now && &control == Model->PatchingProgressBar &&
        control.Gauge.Progress() == ShootUninstallAt) {
      UninstallStatus = Text(ControlWindow(Model->PatchingStatusLabel));
      Screenshot(Window(), "uninstall-1-uninstalling");
    }
  }

  // Left border, the fill near its start, the unfilled part at the end.
  std::vector<COLORREF> GaugePixels() const {
    RECT r;
    GetClientRect(Gauge, &r);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    SendMessageW(Gauge, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    std::vector<COLORREF> pixels = {GetPixel(memory, 1, r.bottom / 2), GetPixel(memory, 4, r.bottom / 2),
                                    GetPixel(memory, r.right - 4, r.bottom / 2)};
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
  }

  TWizardModel* Model = nullptr;
  int ShootUninstallAt = 0;
  std::u16string UninstallStatus;
  TSetupProcess* Process = nullptr;
  HWND Status = nullptr;
  HWND Gauge = nullptr;
  int Pumps = 0, Step = 0, Total = 6;
  std::vector<std::u16string> Seen;
  std::vector<COLORREF> HalfWay;
};

class WizardWindow : public ::testing::Test {
 protected:
  void Build(const std::string& pageSet) {
    // Every look at the clock finds a repaint due: each step is painted and
    // can be read back.
    fixture.System.AdvanceClockOnRead(kRepaintIntervalMs);
    fixture.AddDemo(pageSet);
    fixture.LoadLanguages();
    model = std::make_unique<TWizardModel>(fixture.Process, &form);
    runs = std::make_unique<TWizardRuns>(*model);
    model->SetRuns(runs.get());
    form.Attach(*model);
    form.Model = model.get();
    form.Process = &fixture.Process;
    model->SetPagesUp();
    form.Show();
    form.Status = form.ControlWindow(model->PatchingStatusLabel);
    form.Gauge = form.ControlWindow(model->PatchingProgressBar);
    Flush();
  }
  void TearDown() override {
    if (model) model->SetView(nullptr);
  }

  // Every control of the page set: its class, place and visibility as the
  // layout and the current page say, its text as the language says.
  void ExpectControlsMatchModel() {
    const int32_t current = model->PageControl.CurrentPage;
    for (size_t p = 0; p < model->PageControl.PageList.size(); ++p) {
      const TControlParser& page = *model->PageControl.PageList[p];
      const bool shown = static_cast<int32_t>(p) == current || page.PageType == ptMainLayout;
      for (const TPageControl* c : page.Controls) {
        SCOPED_TRACE("page " + std::to_string(p) + " control " + c->Name);
        HWND window = form.ControlWindow(c);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(ClassOf(window), ClassOfKind(c->Kind));
        const RECT r = RectIn(window, form.PanelWindow());
        EXPECT_EQ(r.left, c->Left);
        EXPECT_EQ(r.top, c->Top);
        if (!c->AutoSize || c->Kind != TControlKind::Label) {
          EXPECT_EQ(r.right - r.left, c->Width);
          EXPECT_EQ(r.bottom - r.top, c->Height);
        }
        EXPECT_EQ(IsWindowVisible(window) != FALSE, shown);
        if (c->Kind == TControlKind::Label || c->Kind == TControlKind::Radio || c->Kind == TControlKind::Panel) {
          EXPECT_EQ(Text(window), CrLf(c->Caption));
        }
        if (c->Kind == TControlKind::Edit) {
          EXPECT_EQ(Text(window), c->Text);
        }
      }
    }
  }

  std::u16string Lang(int n) { return fixture.Process.Languages.GetString(n); }
  HWND Button(int id) { return form.ButtonWindow(id); }
  // Handles messages until the drive worker's answer for the install folder
  // shown has come back, at most ten seconds.
  bool AwaitDriveAnswer() {
    const uint64_t deadline = GetTickCount64() + 10000;
    do {
      Flush();
      if (!model->DriveAnswerPending()) return true;
      Sleep(5);
    } while (GetTickCount64() < deadline);
    return false;
  }
  void Click(int id) {
    SendMessageW(Button(id), BM_CLICK, 0, 0);
    Flush();
  }

  WizardFixture fixture;
  TPlayedForm form;
  std::unique_ptr<TWizardModel> model;
  std::unique_ptr<TWizardRuns> runs;
};
}  // namespace

TEST_F(WizardWindow, FormAndButtonRowHaveTheirPlaces) {
  Build("DemoInstall");
  RECT client;
  GetClientRect(form.Window(), &client);
  EXPECT_EQ(client.right, 578);
  EXPECT_EQ(client.bottom, 413);
  EXPECT_EQ(Text(form.Window()), u" Tarn Demo 1.0");
  const RECT panel = RectIn(form.PanelWindow(), form.Window());
  EXPECT_EQ(panel.bottom - panel.top, 375);
  const struct {
    int Id, Left, Width;
    std::u16string Caption;
    bool Visible;
  } row[] = {{TWizardForm::IdLanguage, 8, 89, u"English", true}, {TWizardForm::IdDebug, 112, 75, u"Debug", false},
             {TWizardForm::IdBack, 344, 73, Lang(12), false},    {TWizardForm::IdNext, 416, 73, Lang(13), true},
             {TWizardForm::IdCancel, 496, 75, Lang(14), true}};
  for (const auto& b : row) {
    SCOPED_TRACE(b.Id);
    const RECT r = RectIn(Button(b.Id), form.Window());
    EXPECT_EQ(r.left, b.Left);
    EXPECT_EQ(r.top, 384);
    EXPECT_EQ(r.right - r.left, b.Width);
    EXPECT_EQ(r.bottom - r.top, 25);
    EXPECT_EQ(Text(Button(b.Id)), b.Caption);
    EXPECT_EQ(IsWindowVisible(Button(b.Id)) != FALSE, b.Visible);
  }
  ExpectControlsMatchModel();
  // The welcome page's title as the language table and the layout give it.
  const std::u16string title = Text(form.ControlWindow(model->PageControl.PageList[0]->Controls[0]));
  EXPECT_EQ(title, model->LanguageStrings.Substitute(Lang(100)));
  Screenshot(form.Window(), "install-0-welcome");
}

TEST_F(WizardWindow, NextBackAndLanguageSwitchWalkTheDemo) {
  Build("DemoInstall");
  Click(TWizardForm::IdNext);
  EXPECT_EQ(model->PageControl.CurrentPage, 1);
  EXPECT_TRUE(IsWindowVisible(Button(TWizardForm::IdBack)));
  ExpectControlsMatchModel();
  // The change log came from its package entry as rich text.
  HWND changes = form.ControlWindow(model->PageControl.PageList[1]->Controls[1]);
  EXPECT_GT(GetWindowTextLengthW(changes), 10);
  Screenshot(form.Window(), "install-1-changelog");

  Click(TWizardForm::IdBack);
  EXPECT_EQ(model->PageControl.CurrentPage, 0);
  EXPECT_FALSE(IsWindowVisible(Button(TWizardForm::IdBack)));

  // Deutsch from the language menu: buttons, menu ticks and every caption.
  SendMessageW(form.Window(), WM_COMMAND, TWizardForm::IdFirstLanguage + 1, 0);
  Flush();
  EXPECT_EQ(Text(Button(TWizardForm::IdLanguage)), u"Deutsch");
  EXPECT_EQ(Text(Button(TWizardForm::IdNext)), Lang(13));
  EXPECT_EQ(Text(Button(TWizardForm::IdCancel)), Lang(14));
  EXPECT_NE(Lang(13), u"Next >");
  ExpectControlsMatchModel();
  Screenshot(form.Window(), "install-0-welcome-deutsch");
  SendMessageW(form.Window(), WM_COMMAND, TWizardForm::IdFirstLanguage + 0, 0);
  Flush();
  EXPECT_EQ(Text(Button(TWizardForm::IdNext)), Lang(13));
  EXPECT_EQ(Text(Button(TWizardForm::IdLanguage)), u"English");

  // Enter presses Next.
  SetFocus(Button(TWizardForm::IdNext));
  PostMessageW(Button(TWizardForm::IdNext), WM_KEYDOWN, VK_RETURN, 0);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    if (!form.PreTranslate(message)) DispatchMessageW(&message);
  EXPECT_EQ(model->PageControl.CurrentPage, 1);
}

TEST_F(WizardWindow, InstallFolderPageKeepsEditAndTreeInStep) {
  // The folders exist for the page model's system as on the tree's drive.
  fixture.System.CreateFolder("C:\\windows");
  fixture.System.CreateFolder("C:\\windows\\system32");
  fixture.Process.SetupInfoFile.Info.InstallDir = "C:\\windows\\system32\\Tarn Demo Test";
  Build("DemoInstall");
  Click(TWizardForm::IdNext);
  Click(TWizardForm::IdNext);
  ASSERT_EQ(model->PageControl.CurrentType(), ptInstallDir);
  ASSERT_TRUE(AwaitDriveAnswer());
  ExpectControlsMatchModel();
  HWND edit = form.ControlWindow(model->InstallDirEdit);
  HWND tree = form.ControlWindow(model->InstallDirTree);
  EXPECT_EQ(Text(edit), u"C:\\windows\\system32\\Tarn Demo Test");
  // The tree shows the deepest folder that exists.
  auto selectedText = [&] {
    wchar_t text[260] = {};
    TVITEMW item = {};
    item.mask = TVIF_TEXT;
    item.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    item.pszText = text;
    item.cchTextMax = 260;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return std::wstring(text);
  };
  EXPECT_EQ(CharLowerW(selectedText().data()), std::wstring(L"system32"));
  Screenshot(form.Window(), "install-2-installdir");

  // Typing a folder: the model takes it when the drive worker answered, the
  // tree follows.
  SetWindowTextW(edit, L"C:\\windows\\Games Here");
  ASSERT_TRUE(AwaitDriveAnswer());
  EXPECT_EQ(fixture.Process.SetupInfoFile.Info.InstallDir, "C:\\windows\\Games Here\\");
  EXPECT_EQ(CharLowerW(selectedText().data()), std::wstring(L"windows"));
  EXPECT_TRUE(IsWindowEnabled(Button(TWizardForm::IdNext)));
  // A drive that does not exist disables Next, at once and after the answer.
  SetWindowTextW(edit, L"Q:\\Nowhere");
  EXPECT_FALSE(IsWindowEnabled(Button(TWizardForm::IdNext)));
  ASSERT_TRUE(AwaitDriveAnswer());
  EXPECT_FALSE(IsWindowEnabled(Button(TWizardForm::IdNext)));
  SetWindowTextW(edit, L"C:\\Tarn");
  ASSERT_TRUE(AwaitDriveAnswer());
  EXPECT_TRUE(IsWindowEnabled(Button(TWizardForm::IdNext)));
  EXPECT_EQ(fixture.Process.SetupInfoFile.Info.InstallDir, "C:\\Tarn\\");
}

// The drives show at once by their letters; the shell's names for them come
// from the tree's worker thread.
TEST_F(WizardWindow, TreeDrivesTakeTheShellsNamesFromTheWorker) {
  Build("DemoInstall");
  HWND tree = form.ControlWindow(model->InstallDirTree);
  ASSERT_NE(tree, nullptr);
  SHFILEINFOW info = {};
  ASSERT_NE(SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_DISPLAYNAME), 0u);
  const std::wstring wanted = info.szDisplayName[0] ? info.szDisplayName : L"C:";
  auto driveText = [&] {
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    for (; item; item = reinterpret_cast<HTREEITEM>(
                     SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
      wchar_t text[260] = {};
      TVITEMW data = {};
      data.mask = TVIF_TEXT;
      data.hItem = item;
      data.pszText = text;
      data.cchTextMax = 260;
      SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
      const std::wstring shown = text;
      if (shown == L"C:" || shown == wanted) return shown;
    }
    return std::wstring();
  };
  const uint64_t deadline = GetTickCount64() + 10000;
  while (driveText() != wanted && GetTickCount64() < deadline) {
    Flush();
    Sleep(5);
  }
  EXPECT_EQ(driveText(), wanted);
}

TEST_F(WizardWindow, InstallationRunFeedsStatusAndGaugeFromTheMailbox) {
  fixture.AddEntry("game.bin", "x", 1);
  fixture.AddEntry("more.bin", "y", 1);
  Build("DemoInstall");
  for (int i = 0; i < 3; ++i) Click(TWizardForm::IdNext);
  ASSERT_EQ(model->PageControl.CurrentType(), ptPatch);
  ExpectControlsMatchModel();
  Screenshot(form.Window(), "install-3-ready");
  form.Total = 2;  // the two grouped entries
  Click(TWizardForm::IdNext);  // runs until the played runner ends
  EXPECT_EQ(form.Seen, (std::vector<std::u16string>{u"Extracting file 1", u"Extracting file 2"}));
  ASSERT_EQ(model->PageControl.CurrentType(), ptFinish);
  EXPECT_FALSE(model->Working);
  // Half way: border colour at the left edge, the bar's colour at its start,
  // the background colour at its end.
  const TGradGauge& gauge = model->PatchingProgressBar->Gauge;
  ASSERT_EQ(form.HalfWay.size(), 3u);
  EXPECT_EQ(form.HalfWay[0], WidgetColourRef(gauge.BorderColor));
  EXPECT_EQ(form.HalfWay[1], WidgetColourRef(gauge.Color1));
  EXPECT_EQ(form.HalfWay[2], WidgetColourRef(gauge.Backcolor));
  EXPECT_EQ(gauge.Progress(), 2);
  EXPECT_EQ(gauge.Caption(), "100%");
  // The finish page: only Cancel, showing string 16.
  EXPECT_FALSE(IsWindowVisible(Button(TWizardForm::IdNext)));
  EXPECT_FALSE(IsWindowVisible(Button(TWizardForm::IdBack)));
  EXPECT_EQ(Text(Button(TWizardForm::IdCancel)), Lang(16));
  ExpectControlsMatchModel();
  Screenshot(form.Window(), "install-5-finish");
  Click(TWizardForm::IdCancel);
  EXPECT_TRUE(form.Closed());
}

TEST_F(WizardWindow, UninstallationRunPaintsItsProgress) {
  fixture.Process.SetupInfoFile.Info.IsUninstaller = 1;
  for (const char* file : {"C:\\Tarn\\a.bin", "C:\\Tarn\\b.bin", "C:\\Tarn\\c.bin"})
    fixture.Process.InstallLog.AddFile(file);
  fixture.Process.InstallLog.AddFolder("C:\\Tarn");
  Build("DemoUninstall");
  ExpectControlsMatchModel();
  Screenshot(form.Window(), "uninstall-0-welcome");
  form.ShootUninstallAt = 4;  // the last item: the folder
  Click(TWizardForm::IdNext);  // the removal works beside the window, which paints its progress
  EXPECT_EQ(form.UninstallStatus, CrLf(FormatProgressText(Lang(19), Lang(25), 1, 1)));
  ASSERT_EQ(model->PageControl.CurrentType(), ptFinish);
  EXPECT_EQ(model->PatchingProgressBar->Gauge.Progress(), 4);
  ExpectControlsMatchModel();
  Screenshot(form.Window(), "uninstall-2-finish");
  Click(TWizardForm::IdCancel);
  EXPECT_TRUE(form.Closed());
}

namespace {
// One control of every kind the layouts know, with the options that change
// how they are drawn.
std::string AllKindsLayout() {
  return Lines({"[Caption]", "type=tlabel", "left=8", "top=8", "width=200", "height=13", "autosize=false",
                "caption=<LANG40><BR><%SETUPTITLE%>", "[Name]", "type=tedit", "left=8", "top=40", "width=150",
                "height=21", "text=<%SETUPSHORTTITLE%>", "colour=$00FFFF", "[Notes]", "type=tmemo", "left=8",
                "top=70", "width=150", "height=60", "text=first<br>second", "[Log]", "type=trichedit", "left=170",
                "top=70", "width=150", "height=60", "file=notes.txt", "[Folders]", "type=tshelltreeview", "left=330",
                "top=8", "width=200", "height=120", "[Press]", "type=tbutton", "left=8", "top=140", "width=75",
                "height=25", "[Photo]", "type=timage", "left=100", "top=140", "width=60", "height=40",
                "file=photo.jpg", "tile=true", "[Box]", "type=tpanel", "left=170", "top=140", "width=100",
                "height=40", "caption=Panel <LANG40>", "colour=$FF0000", "[Rule]", "type=tbevel", "left=8",
                "top=190", "width=500", "height=2", "[Bar]", "type=tprogressbar", "left=8", "top=200",
                "width=200", "height=18", "[First]", "type=tradio", "left=8", "top=230", "width=120",
                "height=17", "caption=&Alpha", "checked=true", "[Second]", "type=tradio", "left=140", "top=230",
                "width=120", "height=17", "caption=&Beta"});
}
}  // namespace

TEST_F(WizardWindow, EveryControlKindComesFromItsLayout) {
  fixture.AddEntry("Pages.txt", Lines({"[pages]", "kinds.txt", "[pagetypes]", "languageselection"}));
  fixture.AddEntry("kinds.txt", AllKindsLayout());
  fixture.AddEntry("notes.txt", "Plain notes");
  fixture.AddEntry("photo.jpg", SolidJpeg(20, 10, 10, 200, 30));
  fixture.AddEntry("LANGUAGE-English", EnglishFile());
  fixture.AddEntry("LANGUAGE-Deutsch", GermanFile());
  fixture.LoadLanguages();
  model = std::make_unique<TWizardModel>(fixture.Process, &form);
  runs = std::make_unique<TWizardRuns>(*model);
  model->SetRuns(runs.get());
  form.Attach(*model);
  model->SetPagesUp();
  form.Show();
  Flush();
  ExpectControlsMatchModel();
  auto window = [&](size_t i) { return form.ControlWindow(model->PageControl.PageList[0]->Controls[i]); };
  EXPECT_EQ(Text(window(0)), u"Hello\r\nTarn Demo 1.0");
  EXPECT_EQ(Text(window(1)), u"Tarn Demo");
  EXPECT_EQ(Text(window(2)), u"first\r\nsecond");
  EXPECT_EQ(Text(window(3)), u"Plain notes");
  EXPECT_EQ(Text(window(7)), u"Panel Hello");
  // The tiled JPEG: copies of its green from the top left on.
  HDC dc = GetDC(window(6));
  for (POINT p : {POINT{5, 5}, POINT{25, 5}, POINT{45, 15}}) {
    const COLORREF pixel = GetPixel(dc, p.x, p.y);
    EXPECT_NEAR(GetGValue(pixel), 200, 8) << p.x << "," << p.y;
    EXPECT_NEAR(GetRValue(pixel), 10, 8) << p.x << "," << p.y;
  }
  ReleaseDC(window(6), dc);
  // Radio buttons: one selected; a click moves the selection.
  EXPECT_EQ(SendMessageW(window(10), BM_GETCHECK, 0, 0), BST_CHECKED);
  SendMessageW(window(11), BM_CLICK, 0, 0);
  Flush();
  EXPECT_TRUE(model->PageControl.PageList[0]->Controls[11]->Checked);
  EXPECT_EQ(SendMessageW(window(10), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(window(11), BM_GETCHECK, 0, 0), BST_CHECKED);
  // Alt with an access key selects its radio button.
  MSG alt = {};
  alt.hwnd = form.Window();
  alt.message = WM_SYSCHAR;
  alt.wParam = 'a';
  EXPECT_TRUE(form.PreTranslate(alt));
  Flush();
  EXPECT_TRUE(model->PageControl.PageList[0]->Controls[10]->Checked);
  Screenshot(form.Window(), "all-kinds");
  // A switch to Deutsch re-translates labels and panels.
  SendMessageW(form.Window(), WM_COMMAND, TWizardForm::IdFirstLanguage + 1, 0);
  Flush();
  EXPECT_EQ(Text(window(0)), u"Hallo\r\nTarn Demo 1.0");
  EXPECT_EQ(Text(window(7)), u"Panel Hallo");
  EXPECT_EQ(Text(window(1)), u"Tarn Demo");  // edit boxes keep their text
}

TEST_F(WizardWindow, KeyboardWalksLayoutOrderAndEscapeAsks) {
  Build("DemoInstall");
  Click(TWizardForm::IdNext);
  Click(TWizardForm::IdNext);
  ASSERT_EQ(model->PageControl.CurrentType(), ptInstallDir);
  auto press = [&](UINT key) {
    MSG message = {};
    message.hwnd = GetFocus();
    message.message = WM_KEYDOWN;
    message.wParam = key;
    if (!form.PreTranslate(message)) DispatchMessageW(&message);
    Flush();
  };
  // Tab: the page's controls in layout order, then the button row.
  SetFocus(form.ControlWindow(model->InstallDirEdit));
  const std::vector<HWND> expected = {form.ControlWindow(model->InstallDirTree), Button(TWizardForm::IdLanguage),
                                      Button(TWizardForm::IdBack), Button(TWizardForm::IdNext),
                                      Button(TWizardForm::IdCancel), form.ControlWindow(model->InstallDirEdit)};
  for (HWND next : expected) {
    press(VK_TAB);
    EXPECT_EQ(GetFocus(), next);
  }
  // Escape asks the question of strings 27/28; No keeps the wizard.
  fixture.System.QueueAnswer(MessageAnswer::No);
  press(VK_ESCAPE);
  ASSERT_EQ(fixture.System.Boxes().size(), 1u);
  EXPECT_EQ(fixture.System.Boxes()[0].Text, Lang(27));
  EXPECT_EQ(fixture.System.Boxes()[0].Caption, Lang(28));
  EXPECT_FALSE(form.Closed());
  // While a run works closing is refused without a question.
  model->SetWorkingState(true);
  SendMessageW(form.Window(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(form.Closed());
  EXPECT_EQ(fixture.System.Boxes().size(), 1u);
  model->SetWorkingState(false);
  fixture.System.QueueAnswer(MessageAnswer::Yes);
  SendMessageW(form.Window(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(form.Closed());
  EXPECT_EQ(model->ExitCode(), ExitCancelled);
}

namespace {
// The verification window while start-up checks a package of a few hundred
// entries: a screenshot half way, the counter read back.
class TWatchedVerifyForm : public TVerifyForm {
 public:
  void SetBar(int32_t position, int32_t maximum) override {
    TVerifyForm::SetBar(position, maximum);
    if (maximum > 0 && position == maximum / 2) {
      HWND status = FindWindowExW(Window(), nullptr, L"STATIC", nullptr);
      status = FindWindowExW(Window(), status, L"STATIC", nullptr);
      HalfWay = Text(status);
      HWND bar = FindWindowExW(Window(), nullptr, PROGRESS_CLASSW, nullptr);
      BarAt = bar ? static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0)) : -1;
      BarVisible = bar && IsWindowVisible(bar);
      Screenshot(Window(), "verify-window");
    }
  }
  std::u16string HalfWay;
  int BarAt = -1;
  bool BarVisible = false;
};

std::vector<std::u16string> DebugTextSeen;
void CALLBACK ReadAndCloseDebugView(HWND, UINT, UINT_PTR timer, DWORD) {
  static int ticks = 0;
  HWND debug = FindWindowW(L"TFrmDebug", L"Debug");
  if (!debug && ++ticks < 200) return;  // 10 s at most
  KillTimer(nullptr, timer);
  if (!debug) return;
  Screenshot(debug, "debug-view");
  HWND text = GetWindow(debug, GW_CHILD);
  std::u16string all = Text(text);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find_first_of(u"\r\n", start);
    if (end == std::u16string::npos) end = all.size();
    if (end > start) DebugTextSeen.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  PostMessageW(debug, WM_CLOSE, 0, 0);
}
}  // namespace

TEST(StartupWindows, VerificationCountsAndDebugViewListsThePackage) {
  WizardFixture fixture;
  for (int i = 0; i < 300; ++i) fixture.AddEntry("file" + std::to_string(i) + ".dat", std::string(64, 'a' + i % 26), 1);
  fixture.AddEntry("SetupInfo", "", 0);
  fixture.LoadLanguages();
  fixture.System.AdvanceClockOnRead(kRepaintIntervalMs);  // every count is painted
  {
    TWatchedVerifyForm verify;
    VerifyPackage(fixture.Process, &verify);
    EXPECT_EQ(verify.HalfWay, u"Status: 150 out of 301 files verifyed");
    EXPECT_EQ(verify.BarAt, 150);
    EXPECT_TRUE(verify.BarVisible);
  }
  DebugTextSeen.clear();
  SetTimer(nullptr, 0, 50, ReadAndCloseDebugView);
  ShowDebugView(fixture.Process);
  std::vector<std::u16string> expected;
  for (const std::string& line : DebugViewLines(fixture.Process))
    if (!line.empty()) expected.push_back(Utf8ToUtf16(line));
  ASSERT_EQ(DebugTextSeen.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(DebugTextSeen[i], expected[i]) << "line " << i;
}

namespace {
// What a thread timer saw when it fired: the window's messages are handled
// while the work goes on.
struct TTimerWitness {
  HWND Window = nullptr;
  bool Fired = false, Working = false, CloseGreyed = false, AliveAfterClose = false;
  TWizardModel* Model = nullptr;
} Witness;

void CALLBACK WitnessUninstall(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  Witness.Fired = true;
  Witness.Working = Witness.Model && Witness.Model->Working;
  const UINT state = GetMenuState(GetSystemMenu(Witness.Window, FALSE), SC_CLOSE, MF_BYCOMMAND);
  Witness.CloseGreyed = state != static_cast<UINT>(-1) && (state & MF_GRAYED);
  SendMessageW(Witness.Window, WM_CLOSE, 0, 0);  // refused while the run works
  Witness.AliveAfterClose = IsWindowVisible(Witness.Window) != FALSE;
}

void CALLBACK WitnessVerify(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  Witness.Fired = true;
  SendMessageW(Witness.Window, WM_CLOSE, 0, 0);  // the verification window cannot be closed
  Witness.AliveAfterClose = IsWindow(Witness.Window) != FALSE;
}

// A verification window that slows each entry down a little, as a large
// package on a slow disk does.
class TSlowVerifyForm : public TVerifyForm {
 public:
  void SetStatus(const std::u16string& text) override {
    TVerifyForm::SetStatus(text);
    Last = text;
  }
  std::u16string Last;
};
}  // namespace

// The uninstallation works on the window's thread: it handles the window's
// messages meanwhile (a timer fires during the run), its close box is greyed
// and closing is refused until the run has ended.
TEST_F(WizardWindow, UninstallationKeepsTheWindowAnswering) {
  fixture.Process.SetupInfoFile.Info.IsUninstaller = 1;
  for (int i = 0; i < 400; ++i) fixture.Process.InstallLog.AddFile("C:\\Tarn\\f" + std::to_string(i) + ".bin");
  Build("DemoUninstall");
  fixture.System.AdvanceClockOnRead(1);
  Witness = TTimerWitness{};
  Witness.Window = form.Window();
  Witness.Model = model.get();
  SetTimer(nullptr, 0, 1, WitnessUninstall);
  Sleep(20);                   // the timer is due before the run starts
  Click(TWizardForm::IdNext);  // runs the whole uninstallation on this thread
  ASSERT_TRUE(Witness.Fired);
  EXPECT_TRUE(Witness.Working) << "the timer fired during the run";
  EXPECT_TRUE(Witness.CloseGreyed);
  EXPECT_TRUE(Witness.AliveAfterClose);
  ASSERT_EQ(model->PageControl.CurrentType(), ptFinish);
  EXPECT_EQ(model->PatchingProgressBar->Gauge.Progress(), 400);
  const UINT after = GetMenuState(GetSystemMenu(form.Window(), FALSE), SC_CLOSE, MF_BYCOMMAND);
  EXPECT_FALSE(after & MF_GRAYED) << "the close box comes back after the run";
  Click(TWizardForm::IdCancel);
  EXPECT_TRUE(form.Closed());
}

// Verification handles the window's messages too, shows the last count, and
// its window cannot be closed.
TEST(StartupWindows, VerificationKeepsTheWindowAnsweringAndOpen) {
  WizardFixture fixture;
  for (int i = 0; i < 2000; ++i) fixture.AddEntry("file" + std::to_string(i) + ".dat", std::string(64, 'a'), 1);
  fixture.LoadLanguages();
  fixture.System.AdvanceClockOnRead(1);
  TSlowVerifyForm verify;
  Witness = TTimerWitness{};
  Witness.Window = verify.Window();
  SetTimer(nullptr, 0, 1, WitnessVerify);
  VerifyPackage(fixture.Process, &verify);
  EXPECT_TRUE(Witness.Fired) << "messages were handled while verifying or pausing";
  EXPECT_TRUE(Witness.AliveAfterClose);
  EXPECT_EQ(verify.Last, u"Status: 2000 out of 2000 files verifyed");
}

// The window's icon is the program's own (its resource is named), not the
// generic one.
TEST_F(WizardWindow, TheClassIconIsTheProgramsOwn) {
  Build("DemoInstall");
  const auto icon = reinterpret_cast<HICON>(GetClassLongPtrW(form.Window(), GCLP_HICON));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon, LoadIconW(GetModuleHandleW(nullptr), L"MAINICON"));
  EXPECT_NE(GetClassLongPtrW(form.Window(), GCLP_HICONSM), 0u);
}

// After the user switched to another window and back, the control that had
// the keyboard has it again (not the form, where no key would work).
TEST_F(WizardWindow, FocusComesBackAfterReactivation) {
  Build("DemoInstall");
  Click(TWizardForm::IdNext);
  Click(TWizardForm::IdNext);
  ASSERT_EQ(model->PageControl.CurrentType(), ptInstallDir);
  HWND edit = form.ControlWindow(model->InstallDirEdit);
  SetActiveWindow(form.Window());
  SetFocus(edit);
  ASSERT_EQ(GetFocus(), edit);
  HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  SetActiveWindow(other);
  Flush();
  EXPECT_NE(GetFocus(), edit);
  SetActiveWindow(form.Window());
  Flush();
  EXPECT_EQ(GetFocus(), edit);
  DestroyWindow(other);
  Flush();
  // The remembered control gone (hidden with its page): Next takes it.
  SetActiveWindow(other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100,
                                          nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
  Flush();
  model->BackButtonClick();  // as a language switch or a run would change the page meanwhile
  Flush();
  SetActiveWindow(form.Window());
  Flush();
  EXPECT_EQ(GetFocus(), Button(TWizardForm::IdNext));
  DestroyWindow(other);
}

// A page's radio buttons are one group: one tab stop (the checked one), and
// the arrow keys move the check through the group.
TEST_F(WizardWindow, ArrowKeysMoveThroughARadioGroup) {
  fixture.AddEntry("Pages.txt", Lines({"[pages]", "kinds.txt", "[pagetypes]", "languageselection"}));
  fixture.AddEntry("kinds.txt", AllKindsLayout());
  fixture.AddEntry("notes.txt", "Plain notes");
  fixture.AddEntry("photo.jpg", SolidJpeg(20, 10, 10, 200, 30));
  fixture.AddEntry("LANGUAGE-English", EnglishFile());
  fixture.LoadLanguages();
  model = std::make_unique<TWizardModel>(fixture.Process, &form);
  runs = std::make_unique<TWizardRuns>(*model);
  model->SetRuns(runs.get());
  form.Attach(*model);
  model->SetPagesUp();
  form.Show();
  Flush();
  const auto& controls = model->PageControl.PageList[0]->Controls;
  TPageControl* first = nullptr;
  TPageControl* second = nullptr;
  for (TPageControl* c : controls) {
    if (c->Name == "First") first = c;
    if (c->Name == "Second") second = c;
  }
  ASSERT_TRUE(first && second);
  HWND a = form.ControlWindow(first), b = form.ControlWindow(second);
  auto press = [&](UINT key) {
    MSG message = {};
    message.hwnd = GetFocus();
    message.message = WM_KEYDOWN;
    message.wParam = key;
    if (!form.PreTranslate(message)) DispatchMessageW(&message);
    Flush();
  };
  SetFocus(a);
  press(VK_DOWN);
  EXPECT_EQ(GetFocus(), b);
  EXPECT_TRUE(second->Checked);
  EXPECT_FALSE(first->Checked);
  EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  press(VK_RIGHT);  // round to the first again
  EXPECT_EQ(GetFocus(), a);
  EXPECT_TRUE(first->Checked);
  press(VK_UP);
  EXPECT_EQ(GetFocus(), b);
  // Tab leaves the group at once: the other radio button is no stop.
  press(VK_TAB);
  EXPECT_NE(GetFocus(), a);
  EXPECT_NE(GetFocus(), b);
}

// In high-contrast mode the pages take the user's colours instead of the
// layout's: backgrounds the window colour, text the window text colour,
// gauge fills and selections the highlight; otherwise the layout's own.
TEST(LayoutColours, HighContrastTakesTheUsersColours) {
  const int32_t red = 0x0000FF, navy = 0x800000;
  struct Case { TColourRole role; int system; };
  const Case cases[] = {{TColourRole::Background, COLOR_WINDOW},
                        {TColourRole::Text, COLOR_WINDOWTEXT},
                        {TColourRole::Fill, COLOR_HIGHLIGHT},
                        {TColourRole::SelectedBackground, COLOR_HIGHLIGHT},
                        {TColourRole::SelectedText, COLOR_HIGHLIGHTTEXT}};
  for (const Case& c : cases) {
    EXPECT_EQ(LayoutColour(red, c.role, false), RGB(255, 0, 0));
    EXPECT_EQ(LayoutColour(navy, c.role, true), GetSysColor(c.system));
  }
  // A layout that names a system colour keeps it outside high contrast.
  EXPECT_EQ(LayoutColour(WidgetColour::SystemWindowText, TColourRole::Text, false), GetSysColor(COLOR_WINDOWTEXT));
}
