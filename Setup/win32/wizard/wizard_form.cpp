/*
 * Builds and runs the wizard's main window from the page model: a form holding a page panel, an
 * etched line, a row of buttons, and one child window per page control. The model drives the form
 * through calls such as PagesBuilt, PageShown, ControlChanged and ButtonsChanged, and the form
 * reports clicks, typing, radio choices, tree selections and drive answers back through the
 * model's handlers. Messages for the panel's children reach ControlMessage through PanelProc, and
 * those for the form reach FormMessage. PreTranslate handles Tab, arrows, Enter, Escape and Alt
 * keys before dispatch, as a dialog would. Fonts and brushes are cached in maps and freed with the
 * form.
 */
#include "wizard_form.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>

#include "debug_form.h"
#include "folder_tree_view.h"
#include "gauge_window.h"
#include "picture.h"
#include "setup_process.h"
#include "system_libraries.h"
#include "text_encoding.h"
#include "window_data.h"
#include "window_scale.h"
#include "work_queue.h"
#include "wizard_session.h"
#include "wizard_window.h"

namespace {
constexpr wchar_t kFormClass[] = L"TFrmMain";
constexpr wchar_t kPanelClass[] = L"TPanelPage";
constexpr wchar_t kImageClass[] = L"TImage";
constexpr wchar_t kBoxClass[] = L"TPanel";
// Button row geometry in layout units, scaled with Scaled like every other position.
constexpr int kButtonTop = 384, kButtonHeight = 25;

// Reinterprets UTF-16 text as wchar_t, which has the same 16-bit width on Windows; the pointer
// lives only as long as text.
const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// Captions break lines at a lone carriage return; Win32 controls want CR LF.
std::u16string WindowsLines(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // A lone CR gains an LF; an existing CR LF and a lone LF stay as they are, so "a\rb" becomes
    // "a\r\nb".
    if (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')) out += u'\n';
  }
  return out;
}

// Reads with room for the terminator, then trims it off.
std::u16string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  WideString text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return std::u16string(text.begin(), text.end());
}

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// Registers only if this module has no class of that name yet, so repeated calls share one
// registration.
void RegisterClassOnce(const wchar_t* name, WNDPROC proc, HBRUSH background) {
  WNDCLASSEXW existing = {};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(Instance(), name, &existing)) return;
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = proc;
  windowClass.hInstance = Instance();
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hbrBackground = background;
  // The program's icon is named (mksetup replaces it by the page set's).
  windowClass.hIcon = LoadIconW(Instance(), L"MAINICON");
  windowClass.hIconSm = static_cast<HICON>(LoadImageW(Instance(), L"MAINICON", IMAGE_ICON,
                                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  windowClass.lpszClassName = name;
  RegisterClassExW(&windowClass);
}

// Image controls: the picture drawn stretched, centred, tiled or at its own
// size in the top left corner.
struct TImageData {
  TPageControl* Control;
  const TPicture* Picture;
};

LRESULT CALLBACK ImageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WindowData keeps lpCreateParams on WM_NCCREATE, so data is null for messages before it.
  auto* data = WindowData<TImageData>(window, message, lParam);
  switch (message) {
    case WM_NCDESTROY:
      delete data;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      // Like the gauge, the image asks its parent for the page background.
      HBRUSH page = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(window), WM_CTLCOLORSTATIC,
                                                          reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)));
      FillRect(dc, &client, page ? page : GetSysColorBrush(COLOR_WINDOW));
      if (data && data->Picture && data->Picture->Width() > 0 && data->Picture->Height() > 0) {
        const TPageControl& c = *data->Control;
        const int pw = data->Picture->Width(), ph = data->Picture->Height();
        // Tile wins over Stretch, and Stretch over Center. The loops run one past the last whole
        // tile: a 100-pixel-wide client with 30-pixel tiles draws columns at 0, 30, 60 and 90, the
        // last one clipped.
        if (c.Tile) {
          for (int a = 0; a <= client.right / pw; ++a)
            for (int b = 0; b <= client.bottom / ph; ++b) {
              const RECT tile = {a * pw, b * ph, a * pw + pw, b * ph + ph};
              data->Picture->Draw(dc, tile, c.Transparent);
            }
        } else if (c.Stretch) {
          data->Picture->Draw(dc, client, c.Transparent);
        } else {
          // A picture larger than the client gets negative offsets when centred and is cropped on
          // both sides.
          const int x = c.Center ? (client.right - pw) / 2 : 0, y = c.Center ? (client.bottom - ph) / 2 : 0;
          const RECT at = {x, y, x + pw, y + ph};
          data->Picture->Draw(dc, at, c.Transparent);
        }
      }
      EndPaint(window, &paint);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Panels: a raised frame in their own colour with the caption centred.
LRESULT CALLBACK BoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // control is null before WM_NCCREATE, in which case painting falls back to the button-face and
  // window-text colours.
  auto* control = WindowData<TPageControl>(window, message, lParam);
  LRESULT answer = 0;
  if (HandleOwnFont(window, message, wParam, lParam, answer)) return answer;
  switch (message) {
    // After the default handling stores the text, the whole panel is invalidated so the new
    // caption is drawn.
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProcW(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, TRUE);
      return r;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      HBRUSH brush =
          CreateSolidBrush(LayoutColour(control ? control->Colour : WidgetColour::SystemButtonFace, TColourRole::Background));
      FillRect(dc, &client, brush);
      DeleteObject(brush);
      DrawEdge(dc, &client, BDR_RAISEDINNER, BF_RECT);
      HFONT font = OwnFont(window);
      HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, LayoutColour(control && !control->ParentFont ? control->Font.Colour : WidgetColour::SystemWindowText,
                                    TColourRole::Text));
      const std::u16string text = WindowText(window);
      DrawTextW(dc, W(text), -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      if (old) SelectObject(dc, old);
      EndPaint(window, &paint);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// EM_STREAMIN calls this repeatedly; the cookie is a pair of the source string and the offset
// reached so far. Returning 0 with *given = 0 once the string is used up tells the control the
// text has ended.
DWORD CALLBACK StreamFromString(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
  auto* source = reinterpret_cast<std::pair<const std::string*, size_t>*>(cookie);
  const size_t left = source->first->size() - source->second;
  const size_t n = std::min(left, static_cast<size_t>(wanted));
  std::copy_n(source->first->data() + source->second, n, buffer);
  source->second += n;
  *given = static_cast<LONG>(n);
  return 0;
}

// The rich-text loader: rich text when the bytes say so, plain text otherwise.
void LoadRichText(HWND box, const std::string& bytes) {
  std::pair<const std::string*, size_t> source{&bytes, 0};
  EDITSTREAM stream = {};
  stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
  stream.pfnCallback = StreamFromString;
  // An RTF document begins with {\rtf. Shorter bytes compare unequal, so they load as plain text.
  const bool rtf = bytes.compare(0, 5, "{\\rtf") == 0;
  SendMessageW(box, EM_STREAMIN, rtf ? SF_RTF : SF_TEXT, reinterpret_cast<LPARAM>(&stream));
}

// The access key of a caption ("&Next" -> 'N'), or 0.
wchar_t AccessKey(const std::u16string& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    // A doubled && is a literal ampersand and is skipped with its partner, so "Save && &Exit"
    // gives 'E'. A lone & at the very end gives no key.
    if (caption[i + 1] == u'&') {
      ++i;
      continue;
    }
    // CharUpperW with a character in the pointer's low word upper-cases that one character, so
    // keys match without regard to case.
    return static_cast<wchar_t>(
        reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(caption[i + 1])))));
  }
  return 0;
}
}  // namespace

TWizardForm::TWizardForm() {
  // The common controls and the rich edit library are loaded before CreateControl creates any of
  // their windows.
  InitCommonControlClasses(ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES);
  LoadSystemLibrary(L"riched20.dll");
  // The form has the button-face background, while the panel, image and box classes paint their
  // own and get no brush.
  RegisterClassOnce(kFormClass, FormProc, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  RegisterClassOnce(kPanelClass, PanelProc, nullptr);
  RegisterClassOnce(kImageClass, ImageProc, nullptr);
  RegisterClassOnce(kBoxClass, BoxProc, nullptr);
  RegisterGaugeClass();

  formFont_ = CreateFormFont();
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  // The frame is sized so the client area is exactly the scaled layout size, then centred on the
  // primary screen.
  RECT frame = {0, 0, Scaled(ClientWidth), Scaled(ClientHeight)};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  // this reaches WM_NCCREATE as lpCreateParams, where WindowData stores it for FormProc.
  form_ = CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, L"Setup", style, left, top, width, height, nullptr, nullptr,
                          Instance(), this);
  if (!form_) return;
  panel_ = CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                           Scaled(ClientWidth), Scaled(PanelHeight), form_, nullptr, Instance(), this);
  bevel_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, 0, Scaled(PanelHeight),
                           Scaled(ClientWidth), Scaled(3), form_, nullptr, Instance(), nullptr);
  CreateButtons();
  // Opened on a monitor whose resolution is not the system's.
  const int dpi = WindowDpi(form_);
  if (dpi != ScreenDpi()) ChangeDpi(dpi, nullptr);
}

HFONT TWizardForm::CreateFormFont() const {
  // The negative height asks for a character height of Scaled(11) pixels rather than a cell
  // height.
  return CreateFontW(-Scaled(11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Shell Dlg 2");
}

namespace {
struct TButtonPlace {
  int Id, Left, Width;
};
// Positions shared by CreateButtons and ChangeDpi, so both place the buttons the same way.
constexpr TButtonPlace kButtonPlaces[] = {{TWizardForm::IdLanguage, 8, 89}, {TWizardForm::IdDebug, 112, 75},
                                          {TWizardForm::IdBack, 344, 73}, {TWizardForm::IdNext, 416, 73},
                                          {TWizardForm::IdCancel, 496, 75}};
}  // namespace

// suggested is the rectangle the system proposes with WM_DPICHANGED. Without it the form keeps its
// top-left corner and only its size changes.
void TWizardForm::ChangeDpi(int dpi, const RECT* suggested) {
  if (dpi <= 0 || !form_) return;
  SetScreenDpi(dpi);
  // The fonts at the new resolution; the old ones go once nothing uses them.
  HFONT oldForm = formFont_;
  std::map<WideString, HFONT> oldFonts;
  // Swapping empties the cache, so FontOf creates fonts at the new resolution instead of handing
  // back the old ones.
  oldFonts.swap(fonts_);
  formFont_ = CreateFormFont();
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(form_, GWL_STYLE));
  RECT frame = {0, 0, Scaled(ClientWidth), Scaled(ClientHeight)};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  RECT place;
  GetWindowRect(form_, &place);
  if (suggested) place = *suggested;
  SetWindowPos(form_, nullptr, place.left, place.top, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(panel_, nullptr, 0, 0, Scaled(ClientWidth), Scaled(PanelHeight), SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(bevel_, nullptr, 0, Scaled(PanelHeight), Scaled(ClientWidth), Scaled(3), SWP_NOZORDER | SWP_NOACTIVATE);
  for (const TButtonPlace& b : kButtonPlaces) {
    HWND button = GetDlgItem(form_, b.Id);
    if (!button) continue;
    SetWindowPos(button, nullptr, Scaled(b.Left), Scaled(kButtonTop), Scaled(b.Width), Scaled(kButtonHeight),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(formFont_), FALSE);
  }
  // Each control is moved to its scaled layout rectangle and given its font again; self-sizing
  // labels are measured again with the new font.
  for (TControlWindow& entry : controls_) {
    const TPageControl& c = *entry.Control;
    SetWindowPos(entry.Window, nullptr, Scaled(c.Left), Scaled(c.Top), Scaled(c.Width), Scaled(c.Height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    entry.Font = FontOf(c);
    SendMessageW(entry.Window, WM_SETFONT, reinterpret_cast<WPARAM>(entry.Font), FALSE);
    if (c.Kind == TControlKind::Label) AutoSizeLabel(entry);
  }
  // The old fonts are deleted only after every window has received a new one, so no window is left
  // holding a deleted font.
  for (auto& [key, font] : oldFonts) DeleteObject(font);
  if (oldForm) DeleteObject(oldForm);
  RedrawWindow(form_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

TWizardForm::~TWizardForm() {
  // First the worker: it posts to the window.
  driveWork_.reset();
  // Destroying the form destroys the panel and every control window, which free their own data;
  // after that the cached fonts and brushes have no users.
  if (form_ && IsWindow(form_)) DestroyWindow(form_);
  if (languageMenu_) DestroyMenu(languageMenu_);
  for (auto& [key, font] : fonts_) DeleteObject(font);
  for (auto& [colour, brush] : brushes_) DeleteObject(brush);
  if (formFont_) DeleteObject(formFont_);
}

void TWizardForm::CreateButtons() {
  struct TButtonDef {
    int Id, Left, Width;
    const wchar_t* Caption;
    DWORD Style;
  } buttons[] = {
      {IdLanguage, kButtonPlaces[0].Left, kButtonPlaces[0].Width, L"English", BS_OWNERDRAW},
      {IdDebug, kButtonPlaces[1].Left, kButtonPlaces[1].Width, L"Debug", BS_PUSHBUTTON},
      {IdBack, kButtonPlaces[2].Left, kButtonPlaces[2].Width, L"< Back", BS_PUSHBUTTON},
      {IdNext, kButtonPlaces[3].Left, kButtonPlaces[3].Width, L"Next >", BS_DEFPUSHBUTTON},
      {IdCancel, kButtonPlaces[4].Left, kButtonPlaces[4].Width, L"Cancel", BS_PUSHBUTTON},
  };
  for (const TButtonDef& b : buttons) {
    const DWORD visible = b.Id == IdDebug ? 0 : WS_VISIBLE;  // the package dump button stays hidden
    HWND button = CreateWindowExW(0, L"BUTTON", b.Caption, WS_CHILD | WS_TABSTOP | visible | b.Style, Scaled(b.Left),
                                  Scaled(kButtonTop), Scaled(b.Width), Scaled(kButtonHeight), form_,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.Id)), Instance(), nullptr);
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(formFont_), FALSE);
  }
  // The menu starts with a single checked entry; RebuildLanguageMenu replaces it from the model.
  languageMenu_ = CreatePopupMenu();
  AppendMenuW(languageMenu_, MF_STRING | MF_CHECKED, IdFirstLanguage, L"English");
}

void TWizardForm::Show() {
  ShowWindow(form_, SW_SHOWNORMAL);
  UpdateWindow(form_);
  SetForegroundWindow(form_);
  SetFocus(ButtonWindow(IdNext));
}

HWND TWizardForm::ControlWindow(const TPageControl* control) const {
  for (const TControlWindow& entry : controls_)
    if (entry.Control == control) return entry.Window;
  return nullptr;
}

TWizardForm::TControlWindow* TWizardForm::EntryOf(HWND window) {
  for (TControlWindow& entry : controls_)
    if (entry.Window == window) return &entry;
  return nullptr;
}

TWizardForm::TControlWindow* TWizardForm::EntryOf(const TPageControl* control) {
  for (TControlWindow& entry : controls_)
    if (entry.Control == control) return &entry;
  return nullptr;
}

// Fonts are shared by face, point size and weight, keyed like "Face|10|b". The height converts
// points to pixels at the current resolution: 10 points at 96 dpi give -MulDiv(10, 96, 72) = -13.
HFONT TWizardForm::FontOf(const TPageControl& control) {
  if (control.ParentFont) return formFont_;
  const TControlFont& f = control.Font;
  const std::u16string face = Utf8ToUtf16(f.Face);
  const std::string size = std::to_string(f.Size);  // to_wstring would bring the wide formatted output
  const WideString key =
      WideString(face.begin(), face.end()) + L"|" + WideString(size.begin(), size.end()) + (f.Bold ? L"|b" : L"");
  auto found = fonts_.find(key);
  if (found != fonts_.end()) return found->second;
  const int height = -MulDiv(f.Size, ScreenDpi(), 72);
  HFONT font = CreateFontW(height, 0, 0, 0, f.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, W(face));
  fonts_[key] = font;
  return font;
}

// One brush per colour, kept until the form is destroyed; callers must not delete what this
// returns.
HBRUSH TWizardForm::Brush(COLORREF colour) {
  auto found = brushes_.find(colour);
  if (found != brushes_.end()) return found->second;
  HBRUSH brush = CreateSolidBrush(colour);
  brushes_[colour] = brush;
  return brush;
}

// One window per page control, created hidden and in the panel's stacking
// order; the page set shows them.
void TWizardForm::CreateControl(TPageControl& control) {
  // Ids follow IdFirstControl in creation order, so the first control gets IdFirstControl itself.
  const int id = IdFirstControl + static_cast<int>(controls_.size());
  const auto menu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
  const DWORD child = WS_CHILD | WS_CLIPSIBLINGS;
  const DWORD edge = control.Border ? WS_EX_CLIENTEDGE : 0;
  TControlWindow entry;
  entry.Control = &control;
  HWND window = nullptr;
  // make creates a child of the panel at the control's scaled rectangle; the optional param
  // becomes lpCreateParams.
  auto make = [&](DWORD exStyle, const wchar_t* windowClass, DWORD style, void* param = nullptr) {
    return CreateWindowExW(exStyle, windowClass, L"", child | style, Scaled(control.Left), Scaled(control.Top),
                           Scaled(control.Width), Scaled(control.Height), panel_, menu, Instance(), param);
  };
  switch (control.Kind) {
    case TControlKind::Label:
      window = make(0, L"STATIC", control.WordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP);
      break;
    case TControlKind::Edit:
      window = make(edge, L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL);
      break;
    case TControlKind::ShellTreeView:
      entry.Tree = std::make_unique<TShellTree>(panel_, control, id);
      window = entry.Tree->Window();
      break;
    case TControlKind::Button:
      window = make(0, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON);
      break;
    case TControlKind::Image:
      entry.Picture = TPicture::Decode(control.PictureEntry, control.Picture);
      // The picture stays in the entry, and the window's TImageData points at it.
      window = make(0, kImageClass, 0, new TImageData{&control, entry.Picture.get()});
      break;
    case TControlKind::Panel:
      window = make(0, kBoxClass, 0, &control);
      break;
    case TControlKind::Bevel:
      window = make(0, L"STATIC", SS_ETCHEDFRAME);
      break;
    case TControlKind::Memo:
      window = make(edge, L"EDIT", WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN);
      break;
    case TControlKind::RichEdit:
      window = make(edge, RICHEDIT_CLASSW, WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_WANTRETURN |
                                               ES_AUTOVSCROLL | ES_AUTOHSCROLL);
      break;
    case TControlKind::ProgressBar:
      window = CreateGaugeWindow(panel_, control, id);
      break;
    case TControlKind::Radio:
      window = make(0, L"BUTTON", WS_TABSTOP | BS_RADIOBUTTON);
      break;
  }
  entry.Window = window;
  // A window that could not be created is not recorded.
  if (!window) return;
  entry.Font = FontOf(control);
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(entry.Font), FALSE);
  if (control.Kind == TControlKind::RichEdit) {
    // The rich edit takes its background by message rather than through WM_CTLCOLOR*. Rich text
    // bytes take precedence over the plain text.
    SendMessageW(window, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(LayoutColour(control.Colour, TColourRole::Background)));
    if (!control.RichText.empty()) LoadRichText(window, control.RichText);
    else SetWindowTextW(window, W(WindowsLines(control.Text)));
  }
  // Edits and memos get a brush in their own colour, recorded so RefreshColours can replace it.
  if (control.Kind == TControlKind::Edit || control.Kind == TControlKind::Memo)
    entry.Background = Brush(LayoutColour(control.Colour, TColourRole::Background));
  EnableWindow(window, control.Enabled);
  controls_.push_back(std::move(entry));
  // The entry in controls_ then takes its texts and state; now is false, so nothing paints
  // synchronously.
  ApplyControl(controls_.back(), false);
}

// The control's texts and state from the model.
void TWizardForm::ApplyControl(TControlWindow& entry, bool now) {
  TPageControl& c = *entry.Control;
  HWND window = entry.Window;
  // Labels, panels, radios, edits and memos take their texts from the model; other kinds only
  // repaint.
  switch (c.Kind) {
    case TControlKind::Label:
      SetWindowTextW(window, W(WindowsLines(c.Caption)));
      AutoSizeLabel(entry);
      break;
    case TControlKind::Panel:
    case TControlKind::Radio:
      SetWindowTextW(window, W(c.Caption));
      if (c.Kind == TControlKind::Radio) SendMessageW(window, BM_SETCHECK, c.Checked ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case TControlKind::Edit:
    case TControlKind::Memo:
      // SetTextKeepingModel writes only when the text differs and marks the write, so the
      // EN_CHANGE it raises is not taken for typing.
      SetTextKeepingModel(window, WindowsLines(c.Text));
      break;
    case TControlKind::ProgressBar:
      // The gauge returns early because it paints itself and needs no page repaint.
      if (now) PaintGaugeNow(window);
      else InvalidateRect(window, nullptr, FALSE);
      return;
    default:
      break;
  }
  if (now && IsWindowVisible(window)) {
    // The label paints on the page: let the page behind it repaint first.
    RECT r;
    GetWindowRect(window, &r);
    // The window's screen corners are mapped into panel coordinates, which is what RedrawWindow on
    // the panel expects.
    MapWindowPoints(nullptr, panel_, reinterpret_cast<POINT*>(&r), 2);
    RedrawWindow(panel_, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  } else {
    InvalidateRect(window, nullptr, TRUE);
  }
}

// A label that sizes itself: to its text's width and height, or, when it
// wraps, to the height of the wrapped text at its width.
void TWizardForm::AutoSizeLabel(TControlWindow& entry) {
  TPageControl& c = *entry.Control;
  // Only controls with AutoSize change size, and the top-left corner stays where it is.
  if (!c.AutoSize) return;
  const std::u16string text = WindowsLines(c.Caption);
  HDC dc = GetDC(entry.Window);
  HGDIOBJ old = SelectObject(dc, entry.Font);
  // A zero width lets DT_CALCRECT widen the rectangle to the longest line. With wrapping, the
  // width is fixed and only the height grows.
  RECT r = {0, 0, c.WordWrap ? Scaled(c.Width) : 0, 0};
  // An empty caption is measured as a space, so the label keeps the height of one line.
  const std::u16string measured = text.empty() ? u" " : text;
  DrawTextW(dc, W(measured), -1, &r, DT_CALCRECT | (c.WordWrap ? DT_WORDBREAK : 0));
  SelectObject(dc, old);
  ReleaseDC(entry.Window, dc);
  const int width = c.WordWrap ? Scaled(c.Width) : static_cast<int>(r.right);
  const int height = static_cast<int>(r.bottom);
  SetWindowPos(entry.Window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWizardForm::RefreshColours() {
  // The cached high-contrast state is reset first, so each LayoutColour below asks the system
  // again.
  HighContrastChanged();
  for (TControlWindow& entry : controls_) {
    const TPageControl& control = *entry.Control;
    if (control.Kind == TControlKind::RichEdit)
      SendMessageW(entry.Window, EM_SETBKGNDCOLOR, 0,
                   static_cast<LPARAM>(LayoutColour(control.Colour, TColourRole::Background)));
    // The brush cache is keyed by colour, so the previous brush stays cached for other users.
    if (entry.Background) entry.Background = Brush(LayoutColour(control.Colour, TColourRole::Background));
    if (entry.Tree) entry.Tree->ApplyColours();
  }
  RedrawWindow(form_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TWizardForm::SetTextKeepingModel(HWND window, const std::u16string& text) {
  if (WindowText(window) == text) return;
  settingText_ = true;
  SetWindowTextW(window, W(text));
  settingText_ = false;
}

void TWizardForm::PagesBuilt() {
  if (!model_) return;
  SetWindowTextW(form_, W(model_->Caption));
  // All control windows are created once, walking the panel's z-order.
  for (TPageControl* control : model_->Panel.ZOrder()) CreateControl(*control);
  // Later in the panel's order means nearer the front.
  for (const TControlWindow& entry : controls_)
    SetWindowPos(entry.Window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // The install-folder tree opens to the model's folder before the page is first shown.
  if (model_->InstallDirTree) SelectTreeFolder(*model_->InstallDirTree);
  RebuildLanguageMenu();
  PageShown();
  InvalidateRect(form_, nullptr, TRUE);
}

void TWizardForm::PageShown() {
  if (!model_) return;
  for (TControlWindow& entry : controls_) {
    const bool visible = entry.Control->Visible;
    // Windows are shown or hidden only when their state differs from the model's Visible;
    // SW_SHOWNA shows them without activating them.
    if (visible != (IsWindowVisible(entry.Window) != FALSE)) ShowWindow(entry.Window, visible ? SW_SHOWNA : SW_HIDE);
  }
  ApplyButtons();
}

void TWizardForm::ControlChanged(TPageControl& control, bool now) {
  if (TControlWindow* entry = EntryOf(&control)) {
    ApplyControl(*entry, now);
    // Checking one radio may uncheck others in the model, so every radio window is set from its
    // own control's Checked.
    if (control.Kind == TControlKind::Radio)
      for (TControlWindow& other : controls_)
        if (other.Control->Kind == TControlKind::Radio)
          SendMessageW(other.Window, BM_SETCHECK, other.Control->Checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

void TWizardForm::ButtonsChanged() { ApplyButtons(); }

void TWizardForm::ApplyButtons() {
  if (!model_) return;
  const TWizardButtons& b = model_->Buttons;
  const struct {
    int Id;
    const TWizardButton* Button;
  } row[] = {{IdLanguage, &b.Language}, {IdBack, &b.Back}, {IdNext, &b.Next}, {IdCancel, &b.Cancel}};
  // The focus is read before the buttons change, because hiding or disabling the focused button
  // makes the system move the focus.
  HWND focus = GetFocus();
  for (const auto& r : row) {
    HWND button = ButtonWindow(r.Id);
    // A caption is rewritten only when it changed; the owner-drawn language button is invalidated
    // every time so its caption and triangle are drawn again.
    if (WindowText(button) != r.Button->Caption) SetWindowTextW(button, W(r.Button->Caption));
    EnableWindow(button, r.Button->Enabled);
    ShowWindow(button, r.Button->Visible ? SW_SHOWNA : SW_HIDE);
    if (r.Id == IdLanguage) InvalidateRect(button, nullptr, TRUE);
  }
  // A button that went away must not keep the keyboard.
  if (focus && (!IsWindowVisible(focus) || !IsWindowEnabled(focus)) && GetParent(focus) == form_) {
    // The first of Next, Cancel and Back that is visible and enabled takes the keyboard.
    for (int id : {IdNext, IdCancel, IdBack})
      if (IsWindowVisible(ButtonWindow(id)) && IsWindowEnabled(ButtonWindow(id))) {
        SetFocus(ButtonWindow(id));
        break;
      }
  }
}

void TWizardForm::LanguageChanged() {
  // Every control takes the new language's texts without painting synchronously, and then the
  // page's visibility and buttons are applied again.
  for (TControlWindow& entry : controls_) ApplyControl(entry, false);
  RebuildLanguageMenu();
  PageShown();
}

void TWizardForm::RebuildLanguageMenu() {
  if (!model_) return;
  while (GetMenuItemCount(languageMenu_) > 0) DeleteMenu(languageMenu_, 0, MF_BYPOSITION);
  for (const TLanguageMenuItem& item : model_->LanguageMenu)
    AppendMenuW(languageMenu_, MF_STRING | (item.Checked ? MF_CHECKED : MF_UNCHECKED), IdFirstLanguage + item.Tag,
                W(item.Caption));
}

void TWizardForm::SelectTreeFolder(TPageControl& tree) {
  TControlWindow* entry = EntryOf(&tree);
  if (!entry || !entry->Tree) return;
  entry->Tree->SelectFolder(tree.TreeFolder);
}

// The worker asks the drive through the model's system (the program's lives
// as long as the process) and posts the answer back; of several queries
// waiting only the newest of each kind is asked.
bool TWizardForm::MeasureDriveLater(const TDriveQuery& query) {
  if (!model_ || !form_) return false;
  // The queue and the answer box are created with the first query; the destructor resets the queue
  // before the window goes.
  if (!driveWork_) {
    driveAnswers_ = std::shared_ptr<TDriveAnswers>(new TDriveAnswers());  // not make_shared: see work_queue.cpp
    driveWork_ = std::make_unique<TWorkQueue>();
  }
  TSystem& system = model_->Process().System;
  // The job holds its own share of the answer box and copies of the query and the form's handle,
  // so it never touches this object.
  std::shared_ptr<TDriveAnswers> answers = driveAnswers_;
  HWND form = form_;
  driveWork_->Post(
      [&system, query, answers, form] {
        TDriveAnswer answer = MeasureDrive(system, query);
        {
          TLock hold(answers->Lock);
          answers->Items.push_back(std::move(answer));
        }
        // The post only queues a message; the model gets the answers on the window's thread in
        // DeliverDriveAnswers.
        PostMessageW(form, DriveMeasuredMessage, 0, 0);
      },
      query.FromTree ? 2 : 1);
  return true;
}

// Answers are swapped out under the lock and handed over after it is released, so the model's
// handlers never run while the worker waits on the lock.
void TWizardForm::DeliverDriveAnswers() {
  if (!driveAnswers_ || !model_) return;
  std::vector<TDriveAnswer> answers;
  {
    TLock hold(driveAnswers_->Lock);
    answers.swap(driveAnswers_->Items);
  }
  for (const TDriveAnswer& answer : answers) model_->DriveMeasured(answer);
}

// Handles every waiting message with the same keyboard handling as RunMessageLoop, and returns
// once the queue is empty.
void TWizardForm::PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));  // for the outer loop
      return;
    }
    if (PreTranslate(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void TWizardForm::WorkingChanged(bool working) {
  // The close box in the system menu is greyed while work runs and enabled again afterwards.
  if (HMENU menu = GetSystemMenu(form_, FALSE))
    EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (working ? MF_GRAYED : MF_ENABLED));
}

void TWizardForm::Close() {
  // closed_ ends RunMessageLoop after its current message, and PostQuitMessage also wakes a
  // GetMessageW that is waiting.
  closed_ = true;
  ShowWindow(form_, SW_HIDE);
  PostQuitMessage(0);
}

void TWizardForm::RunMessageLoop() {
  MSG message;
  // GetMessageW returns 0 for WM_QUIT and -1 on error, and both end the loop.
  while (!closed_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (PreTranslate(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// The visible, enabled controls that take the keyboard: the page's in
// layout order, then the button row.
std::vector<HWND> TWizardForm::TabOrder(bool all) const {
  std::vector<HWND> order;
  if (model_)
    for (const auto& page : model_->PageControl.PageList) {
      // The group's stop: its checked radio button, else its first.
      const TPageControl* radioStop = nullptr;
      // For radios A, B (checked) and C the stop is B; with none checked, it is A.
      for (const TPageControl* control : page->Controls)
        if (control->Kind == TControlKind::Radio && (!radioStop || (control->Checked && !radioStop->Checked)))
          radioStop = control;
      for (const TPageControl* control : page->Controls) {
        // With all, every radio is kept, even those without WS_TABSTOP, so access keys can reach
        // any of them.
        if (control->Kind == TControlKind::Radio && !all && control != radioStop) continue;
        for (const TControlWindow& entry : controls_)
          if (entry.Control == control && ((GetWindowLongW(entry.Window, GWL_STYLE) & WS_TABSTOP) ||
                                           (all && control->Kind == TControlKind::Radio)))
            order.push_back(entry.Window);
      }
    }
  // The debug button is never part of the order.
  for (int id : {IdLanguage, IdBack, IdNext, IdCancel}) order.push_back(ButtonWindow(id));
  order.erase(std::remove_if(order.begin(), order.end(),
                             [](HWND w) { return !IsWindowVisible(w) || !IsWindowEnabled(w); }),
              order.end());
  return order;
}

void TWizardForm::MoveFocus(bool backwards) {
  const std::vector<HWND> order = TabOrder();
  if (order.empty()) return;
  HWND focus = GetFocus();
  while (focus && GetParent(focus) != panel_ && GetParent(focus) != form_) focus = GetParent(focus);
  auto at = std::find(order.begin(), order.end(), focus);
  size_t index = 0;
  if (at != order.end()) {
    const size_t here = static_cast<size_t>(at - order.begin());
    // Wraps in both directions: with 4 stops, forward from index 3 gives 0 and backward from 0
    // gives 3.
    index = backwards ? (here + order.size() - 1) % order.size() : (here + 1) % order.size();
  } else if (backwards) {
    index = order.size() - 1;
  }
  SetFocus(order[index]);
  // Controls with ES_AUTOHSCROLL get their whole text selected on arrival, as in a dialog.
  if (GetWindowLongW(order[index], GWL_STYLE) & ES_AUTOHSCROLL) SendMessageW(order[index], EM_SETSEL, 0, -1);
}

// Arrows move among the visible, enabled radios of the focused radio's page, wrapping around, and
// click the new one. True means the key was used up, even for a radio alone in its group; a
// non-radio gets false and handles the arrow itself.
bool TWizardForm::MoveInRadioGroup(HWND focus, bool backwards) {
  const TControlWindow* at = EntryOf(focus);
  if (!at || at->Control->Kind != TControlKind::Radio || !model_) return false;
  for (const auto& page : model_->PageControl.PageList) {
    std::vector<HWND> group;
    bool here = false;
    for (const TPageControl* control : page->Controls) {
      if (control->Kind != TControlKind::Radio) continue;
      here |= control == at->Control;
      HWND window = ControlWindow(control);
      if (window && IsWindowVisible(window) && IsWindowEnabled(window)) group.push_back(window);
    }
    if (!here) continue;
    auto found = std::find(group.begin(), group.end(), focus);
    if (found == group.end() || group.size() < 2) return true;
    const size_t index = static_cast<size_t>(found - group.begin());
    HWND next = group[backwards ? (index + group.size() - 1) % group.size() : (index + 1) % group.size()];
    SetFocus(next);
    SendMessageW(next, BM_CLICK, 0, 0);
    return true;
  }
  return false;
}

HWND TWizardForm::FocusOnActivation() const {
  // The remembered control is used if it still exists, belongs to the form and can take the
  // keyboard; otherwise the first usable of Next, Cancel and Back; otherwise none.
  if (lastFocus_ && IsWindow(lastFocus_) && IsChild(form_, lastFocus_) && IsWindowVisible(lastFocus_) &&
      IsWindowEnabled(lastFocus_))
    return lastFocus_;
  for (int id : {IdNext, IdCancel, IdBack})
    if (IsWindowVisible(ButtonWindow(id)) && IsWindowEnabled(ButtonWindow(id))) return ButtonWindow(id);
  return nullptr;
}

bool TWizardForm::PreTranslate(const MSG& message) {
  // Only messages for the form or its descendants are handled, and only once a model is attached.
  // True means the message was consumed and must not be dispatched.
  if (!form_ || !model_ || (message.hwnd != form_ && !IsChild(form_, message.hwnd))) return false;
  if (message.message == WM_KEYDOWN) {
    switch (message.wParam) {
      case VK_UP:
      case VK_LEFT:
      case VK_DOWN:
      case VK_RIGHT:
        // Up and left move backward; down and right move forward.
        return MoveInRadioGroup(GetFocus(), message.wParam == VK_UP || message.wParam == VK_LEFT);
      case VK_TAB:
        MoveFocus(GetKeyState(VK_SHIFT) < 0);
        return true;
      case VK_RETURN: {
        HWND focus = GetFocus();
        const TControlWindow* entry = EntryOf(focus);
        // Multi-line text controls keep Enter for new lines.
        if (entry && (entry->Control->Kind == TControlKind::Memo || entry->Control->Kind == TControlKind::RichEdit))
          return false;
        // Enter on a focused form button other than Next clicks that button. Otherwise Next is
        // clicked if it is usable, and Enter is used up either way.
        if (focus && GetParent(focus) == form_ && GetDlgCtrlID(focus) != IdNext) {
          SendMessageW(focus, BM_CLICK, 0, 0);
          return true;
        }
        if (model_->Buttons.Next.Visible && model_->Buttons.Next.Enabled) SendMessageW(ButtonWindow(IdNext), BM_CLICK, 0, 0);
        return true;
      }
      case VK_ESCAPE:
        if (model_->Buttons.Cancel.Visible && model_->Buttons.Cancel.Enabled)
          SendMessageW(ButtonWindow(IdCancel), BM_CLICK, 0, 0);
        return true;
      default:
        return false;
    }
  }
  if (message.message == WM_SYSCHAR) {
    // Alt+key: the upper-cased key is compared with the access key of each window in the full tab
    // order, and the first match takes the focus.
    const wchar_t key = static_cast<wchar_t>(
        reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(message.wParam)))));
    for (HWND window : TabOrder(true)) {
      if (AccessKey(WindowText(window)) != key) continue;
      SetFocus(window);
      // Form buttons and radio buttons are also clicked; other page controls only take the focus.
      if (GetParent(window) == form_ || (GetWindowLongW(window, GWL_STYLE) & 0xF) == BS_RADIOBUTTON)
        SendMessageW(window, BM_CLICK, 0, 0);
      return true;
    }
  }
  return false;
}

void TWizardForm::ShowLanguageMenu() {
  HWND button = ButtonWindow(IdLanguage);
  RECT r;
  GetWindowRect(button, &r);
  // The menu opens under the button's bottom-left corner, and its commands arrive at the form as
  // WM_COMMAND.
  TrackPopupMenu(languageMenu_, TPM_LEFTALIGN | TPM_TOPALIGN, r.left, r.bottom, 0, form_, nullptr);
}

// The language button: its caption with a small triangle to the right, both
// in the button text colour (the user's, in high-contrast mode too).
void TWizardForm::DrawLanguageButton(const DRAWITEMSTRUCT& item) {
  RECT r = item.rcItem;
  const bool pushed = item.itemState & ODS_SELECTED;
  DrawFrameControl(item.hDC, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
  const std::u16string caption = WindowText(item.hwndItem);
  HGDIOBJ old = SelectObject(item.hDC, formFont_);
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, GetSysColor(item.itemState & ODS_DISABLED ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  SIZE extent = {};
  GetTextExtentPoint32W(item.hDC, W(caption), static_cast<int>(caption.size()), &extent);
  // Caption and triangle are centred together: total = text width + gap + glyph, so a 40-pixel
  // caption with gap 4 and glyph 9 gives 53.
  const int glyph = Scaled(9), gap = Scaled(4), total = extent.cx + gap + glyph;
  // A pressed button moves its content one pixel right and down.
  const int shift = pushed ? 1 : 0;
  const int x = (r.right - r.left - total) / 2 + shift, y = (r.bottom - r.top - extent.cy) / 2 + shift;
  TextOutW(item.hDC, x, y, W(caption), static_cast<int>(caption.size()));
  SelectObject(item.hDC, old);
  const int gx = x + extent.cx + gap, gy = (r.bottom - r.top - Scaled(6)) / 2 + shift;
  // With glyph 9 there are (9 + 1) / 2 = 5 rows, each one pixel narrower on both sides: 9, 7, 5, 3
  // and 1 pixels wide, a downward triangle.
  const int rows = (glyph + 1) / 2;
  for (int row = 0; row < rows; ++row) {  // the triangle in a glyph x glyph/1.5 box
    RECT line = {gx + row, gy + row, gx + glyph - row, gy + row + 1};
    FillRect(item.hDC, &line, GetSysColorBrush(item.itemState & ODS_DISABLED ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  }
  if (item.itemState & ODS_FOCUS) {
    RECT focus = r;
    InflateRect(&focus, -4, -4);
    DrawFocusRect(item.hDC, &focus);
  }
}

LRESULT CALLBACK TWizardForm::FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages before WM_NCCREATE, or for another window of the class, get the default handling.
  auto* form = WindowData<TWizardForm>(window, message, lParam);
  if (form && form->form_ == window) return form->FormMessage(message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TWizardForm::FormMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (!model_) break;
      // Language menu ids lie from IdFirstLanguage up to IdFirstControl, and the offset is the
      // item's tag.
      if (id >= IdFirstLanguage && id < IdFirstControl) {
        model_->English1Click(id - IdFirstLanguage);
        return 0;
      }
      // The button ids below are acted on only for clicks.
      if (HIWORD(wParam) != BN_CLICKED) break;
      switch (id) {
        case IdLanguage:
          ShowLanguageMenu();
          return 0;
        case IdBack:
          model_->BackButtonClick();
          return 0;
        case IdNext:
          model_->NextButtonClick();
          return 0;
        case IdCancel:
          model_->CancelButtonClick();
          return 0;
        case IdDebug:
          if (process_) ShowDebugView(*process_);
          return 0;
        default:
          break;
      }
      break;
    }
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item.CtlID == IdLanguage) {
        DrawLanguageButton(item);
        return TRUE;
      }
      break;
    }
    case WM_CLOSE:
      // The question and the working state decide; the model closes us.
      if (model_) model_->Close();
      return 0;
    case WM_ACTIVATE:
      // As a dialog does: the control that had the keyboard is remembered
      // when the window is left and gets it back on return. The default
      // handling would give it to the form itself, where no key works.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(form_, focus)) lastFocus_ = focus;
        return 0;
      }
      if (HIWORD(wParam)) break;  // minimised
      if (HWND target = FocusOnActivation()) {
        SetFocus(target);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      // When the form itself gets the focus, it passes the focus on to a child.
      if (HWND target = FocusOnActivation()) SetFocus(target);
      return 0;
    case DriveMeasuredMessage:
      DeliverDriveAnswers();
      return 0;
    case WM_DPICHANGED:
      // The high word holds the new resolution, and lParam points to the suggested window
      // rectangle.
      ChangeDpi(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
      // High-contrast mode switched on or off, or the system colours changed:
      // the pages take the colours anew.
      RefreshColours();
      // The default handling still runs after the colours are refreshed.
      break;
    default:
      break;
  }
  return DefWindowProcW(form_, message, wParam, lParam);
}

LRESULT CALLBACK TWizardForm::PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* form = WindowData<TWizardForm>(window, message, lParam);
  if (form && form->panel_ == window) {
    // The panel's background is the model's panel colour (white before a model is attached), taken
    // from the brush cache so no brush is created for each erase.
    if (message == WM_ERASEBKGND) {
      RECT client;
      GetClientRect(window, &client);
      const int32_t colour = form->model_ ? form->model_->Panel.Colour : WidgetColour::White;
      FillRect(reinterpret_cast<HDC>(wParam), &client, form->Brush(LayoutColour(colour, TColourRole::Background)));
      return 1;
    }
    LRESULT result = 0;
    if (form->ControlMessage(message, wParam, lParam, result)) return result;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool TWizardForm::ControlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Returns true with result set when the message was handled; false lets the panel's default
  // handling run.
  if (!model_) return false;
  switch (message) {
    case TShellTree::ShellInfoMessage: {
      // lParam is the tree's window, so each tree finds its own entry.
      TControlWindow* entry = EntryOf(reinterpret_cast<HWND>(lParam));
      if (entry && entry->Tree) entry->Tree->ApplyShellInfo();
      result = 0;
      return true;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN: {
      auto dc = reinterpret_cast<HDC>(wParam);
      TControlWindow* entry = EntryOf(reinterpret_cast<HWND>(lParam));
      const TPageControl* c = entry ? entry->Control : nullptr;
      // Only edits and memos use their own colour. Every other control gets the panel colour,
      // which is how the gauge and image windows learn the page background.
      const bool ownBackground = c && (c->Kind == TControlKind::Edit || c->Kind == TControlKind::Memo);
      const COLORREF back = LayoutColour(ownBackground ? c->Colour : model_->Panel.Colour, TColourRole::Background);
      if (c) SetTextColor(dc, LayoutColour(c->ParentFont ? WidgetColour::SystemWindowText : c->Font.Colour, TColourRole::Text));
      SetBkColor(dc, back);
      // Transparent controls draw their text without filling behind it.
      if (c && c->Transparent) SetBkMode(dc, TRANSPARENT);
      result = reinterpret_cast<LRESULT>(Brush(back));
      return true;
    }
    case WM_COMMAND: {
      TControlWindow* entry = EntryOf(reinterpret_cast<HWND>(lParam));
      if (!entry) return false;
      TPageControl& c = *entry->Control;
      const int code = HIWORD(wParam);
      // Typing updates the model: the install-folder edit goes through the model's handler, and
      // any other edit or memo stores its text. Writes made by SetTextKeepingModel are ignored.
      if (code == EN_CHANGE && !settingText_ && (c.Kind == TControlKind::Edit || c.Kind == TControlKind::Memo)) {
        const std::u16string text = WindowText(entry->Window);
        if (&c == model_->InstallDirEdit) model_->InstallDirEditTyped(text);
        else c.Text = text;
      } else if (code == BN_CLICKED && c.Kind == TControlKind::Radio) {
        model_->RadioClicked(c);
      }
      result = 0;
      return true;
    }
    case WM_NOTIFY: {
      const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
      TControlWindow* entry = EntryOf(header.hwndFrom);
      if (!entry || !entry->Tree) return false;
      // A selection change reports the selected folder to the model; other notifications go to the
      // tree itself.
      if (header.code == TVN_SELCHANGEDW) {
        model_->ShellTreeViewChange(entry->Tree->SelectedFolder());
        result = 0;
        return true;
      }
      return entry->Tree->OnNotify(header, result);
    }
    default:
      return false;
  }
}

// The window goes before the session: its controls refer to the model's
// data until they are destroyed.
int RunWizardWindow(TSetupProcess& process) {
  TWizardSession session(process);
  TWizardModel& model = session.Model();
  int exitCode = 0;
  {
    TWizardForm form;
    form.Attach(model);
    form.AttachProcess(process);
    // SetView comes before SetPagesUp, so the form is already the model's view while the pages are
    // set up.
    model.SetView(&form);
    model.SetPagesUp();
    form.Show();
    form.RunMessageLoop();
    // The exit code is read and the view cleared while the form still exists, so the model never
    // holds a pointer to a destroyed form.
    exitCode = model.ExitCode();
    model.SetView(nullptr);
  }
  return exitCode;
}
