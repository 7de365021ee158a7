// The wizard window over the demo's pages, driven as a user would through
// the controls' own messages (BM_CLICK, WM_SETTEXT, menu commands) and read
// back through the Win32 API: class names, texts, positions, visibility,
// and a few pixels of the gauge. Screenshots of each page are written for
// people; nothing here waits on a window.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Ggauge_window.h"
#include "text_encoding.h"
#include "wizard_fixture.h"
#include "wizard_window.h"

namespace {
std::u16string Text(HWND window) {
  wchar_t buffer[2048] = {};
  GetWindowTextW(window, buffer, 2048);
  const std::wstring text(buffer);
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

// Writes the form as the screen shows it to a 24-bit BMP file.
void Screenshot(HWND form, const std::string& name) {
  const char* dir = std::getenv("TARN_SCREENSHOT_DIR");
  if (!dir || !*dir) return;
  Flush();
  RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT r;
  GetWindowRect(form, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  const DWORD stride = (static_cast<DWORD>(w) * 3 + 3) & ~3u, size = stride * static_cast<DWORD>(h);
  BITMAPFILEHEADER file = {0x4D42, static_cast<DWORD>(sizeof file + sizeof info.bmiHeader + size), 0, 0,
                           static_cast<DWORD>(sizeof file + sizeof info.bmiHeader)};
  const std::string path = std::string(dir) + "\\" + name + ".bmp";
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(&file, sizeof file, 1, out);
    std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
    std::fwrite(bits, 1, size, out);
    std::fclose(out);
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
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
        std::lock_guard<std::mutex> lock(Process->Mailbox.Lock);
        Process->Mailbox.StatusText = u"Extracting file " + AnsiToUtf16(std::to_string(Step + 1));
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
    fixture.AddDemo(pageSet);
    fixture.LoadLanguages();
    model = std::make_unique<TWizardModel>(fixture.Process, &form);
    form.Attach(*model);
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
  void Click(int id) {
    SendMessageW(Button(id), BM_CLICK, 0, 0);
    Flush();
  }

  WizardFixture fixture;
  TPlayedForm form;
  std::unique_ptr<TWizardModel> model;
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

  // Typing a folder: the model takes it, the tree follows.
  SetWindowTextW(edit, L"C:\\windows\\Games Here");
  Flush();
  EXPECT_EQ(fixture.Process.SetupInfoFile.Info.InstallDir, "C:\\windows\\Games Here\\");
  EXPECT_EQ(CharLowerW(selectedText().data()), std::wstring(L"windows"));
  EXPECT_TRUE(IsWindowEnabled(Button(TWizardForm::IdNext)));
  // A drive that does not exist disables Next.
  SetWindowTextW(edit, L"Q:\\Nowhere");
  Flush();
  EXPECT_FALSE(IsWindowEnabled(Button(TWizardForm::IdNext)));
  SetWindowTextW(edit, L"C:\\Tarn");
  Flush();
  EXPECT_TRUE(IsWindowEnabled(Button(TWizardForm::IdNext)));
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

TEST_F(WizardWindow, UninstallPagesAreBuiltToo) {
  fixture.Process.SetupInfoFile.Info.IsUninstaller = 1;
  Build("DemoUninstall");
  ExpectControlsMatchModel();
  Screenshot(form.Window(), "uninstall-0-welcome");
}
