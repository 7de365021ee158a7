/*
 * Draws the gradient gauge windows of the wizard pages and turns layout colours into screen
 * colours for every painter. Each gauge window keeps a TGaugeWindow in its user data from
 * WM_NCCREATE to WM_NCDESTROY, pointing at the page control whose Gauge values it shows. Paint
 * composes the background, border, filled bar, empty remainder and caption in a memory bitmap and
 * copies it in one BitBlt. The filled bar is stretched from a gradient bitmap cached per size and
 * colours. LayoutColour swaps in the user's system colours in high-contrast mode, which it caches
 * in an atomic until HighContrastChanged resets it.
 */
#include "gauge_window.h"

#include <atomic>

#include "window_data.h"
#include "window_scale.h"

namespace {
constexpr wchar_t kClassName[] = L"TGradGauge";

// Per-window state, owned by the window: created in WM_NCCREATE and deleted together with its
// gradient bitmap in WM_NCDESTROY. Control is not owned and must outlive the window.
struct TGaugeWindow {
  TPageControl* Control;
  HBITMAP Gradient = nullptr;  // width x (height - 5), prepared once per size and colours
  // The size and colours the cached gradient was built for; PrepareGradient compares them to
  // decide whether to rebuild.
  int GradientWidth = 0, GradientHeight = 0;
  int32_t GradientColour1 = 0, GradientColour2 = 0;
};

// Null for messages before WM_NCCREATE stores the data and after WM_NCDESTROY clears it; Paint
// checks for that.
TGaugeWindow* DataOf(HWND window) { return reinterpret_cast<TGaugeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

// Rebuilds only when the size or either colour changed. The key fields are recorded before the
// size check, so a gauge too small for a gradient keeps a null bitmap and Paint falls back to a
// solid fill. Rows are height - 5: a 20-pixel gauge gets a 15-row gradient.
void PrepareGradient(HDC dc, TGaugeWindow& data, int width, int height) {
  const TGradGauge& gauge = data.Control->Gauge;
  const int rows = height - 5;
  if (data.Gradient && data.GradientWidth == width && data.GradientHeight == rows &&
      data.GradientColour1 == gauge.Color1 && data.GradientColour2 == gauge.Color2)
    return;
  if (data.Gradient) DeleteObject(data.Gradient);
  data.Gradient = nullptr;
  data.GradientWidth = width;
  data.GradientHeight = rows;
  data.GradientColour1 = gauge.Color1;
  data.GradientColour2 = gauge.Color2;
  if (width <= 0 || rows <= 0) return;
  data.Gradient = CreateCompatibleBitmap(dc, width, rows);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, data.Gradient);
  // One solid brush per row: row y gets the colour GaugeGradientRow computes between Color1 and
  // Color2, passed through LayoutColour as a fill, so in high-contrast mode every row is the
  // highlight colour.
  for (int y = 0; y < rows; ++y) {
    const COLORREF colour = LayoutColour(GaugeGradientRow(gauge.Color1, gauge.Color2, y, rows), TColourRole::Fill);
    HBRUSH brush = CreateSolidBrush(colour);
    const RECT row = {0, y, width, y + 1};
    FillRect(memory, &row, brush);
    DeleteObject(brush);
  }
  // The bitmap is deselected before the memory DC goes, because Paint later selects it into a DC
  // of its own and a bitmap can be selected into only one DC at a time.
  SelectObject(memory, old);
  DeleteDC(memory);
}

// Draws a polyline with a temporary one-pixel pen and restores the DC's previous pen before
// deleting it.
void Line(HDC dc, COLORREF colour, const POINT* points, int count) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  Polyline(dc, points, count);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The gauge's drawing, step by step as the control defines it; the parts
// the gauge leaves alone (row and column 0) show the page colour.
void Paint(HWND window, HDC target) {
  TGaugeWindow* data = DataOf(window);
  if (!data) return;
  const TGradGauge& gauge = data->Control->Gauge;
  RECT client;
  GetClientRect(window, &client);
  const int w = client.right, h = client.bottom;
  if (w <= 0 || h <= 0) return;
  HDC dc = CreateCompatibleDC(target);
  HBITMAP canvas = CreateCompatibleBitmap(target, w, h);
  HGDIOBJ oldCanvas = SelectObject(dc, canvas);

  // The parent decides the page background by answering WM_CTLCOLORSTATIC as it would for a static
  // control; a null answer falls back to the window colour.
  HBRUSH page = reinterpret_cast<HBRUSH>(
      SendMessageW(GetParent(window), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)));
  FillRect(dc, &client, page ? page : GetSysColorBrush(COLOR_WINDOW));
  PrepareGradient(target, *data, w, h);

  const COLORREF border = LayoutColour(gauge.BorderColor, TColourRole::Text), white = RGB(255, 255, 255);
  // Solid draws a one-pixel frame from (1,1) to (w,h) with a hollow brush. Raised and lowered draw
  // the same two L-shaped lines with white and the border colour swapped: white top-left for
  // raised, bottom-right for lowered. Any other style draws no border.
  switch (gauge.BorderStyle) {
    case TggBorderStyle::ggSolid: {
      HPEN pen = CreatePen(PS_SOLID, 1, border);
      HGDIOBJ oldPen = SelectObject(dc, pen);
      HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
      Rectangle(dc, 1, 1, w, h);
      SelectObject(dc, oldBrush);
      SelectObject(dc, oldPen);
      DeleteObject(pen);
      break;
    }
    case TggBorderStyle::ggRaised:
    case TggBorderStyle::ggLowered: {
      const bool raised = gauge.BorderStyle == TggBorderStyle::ggRaised;
      const POINT first[] = {{1, h}, {1, 1}, {w - 1, 1}};
      const POINT second[] = {{w - 1, 1}, {w - 1, h - 1}, {0, h - 1}};
      Line(dc, raised ? white : border, first, 3);
      Line(dc, raised ? border : white, second, 3);
      break;
    }
  }

  // fill is the bar's width in pixels from GaugeFillWidth; the bar runs from x = 2 to fill + 2 and
  // from y = 2 to h - 1.
  const int32_t percent = GaugePercent(gauge);
  const int32_t fill = GaugeFillWidth(w, percent);
  if (fill != 0) {
    const RECT bar = {2, 2, fill + 2, h - 1};
    // Equal colours, or no gradient bitmap (a gauge too small to hold one), give a plain fill of
    // Color1.
    if (gauge.Color1 == gauge.Color2 || !data->Gradient) {
      HBRUSH brush = CreateSolidBrush(LayoutColour(gauge.Color1, TColourRole::Fill));
      FillRect(dc, &bar, brush);
      DeleteObject(brush);
    } else {
      HDC source = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(source, data->Gradient);
      // The whole gradient, built for the full width, is squeezed into the bar's width, so the
      // second colour always ends at the bar's right edge.
      StretchBlt(dc, bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top, source, 0, 0, data->GradientWidth,
                 data->GradientHeight, SRCCOPY);
      SelectObject(source, old);
      DeleteDC(source);
    }
  }
  // Below 100 percent, the rest of the gauge from fill + 2 to the right edge takes the back
  // colour.
  if (percent < 100) {
    HBRUSH brush = CreateSolidBrush(LayoutColour(gauge.Backcolor, TColourRole::Background));
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, fill + 2, 2, w, h);  // an invisible pen paints only the interior
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
  }

  // The font comes from the window's own font property through WM_GETFONT; without one, the DC's
  // default font stays.
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  // The system window text colour when the control follows its parent's font, else its own font
  // colour.
  SetTextColor(dc, LayoutColour(data->Control->ParentFont ? WidgetColour::SystemWindowText : data->Control->Font.Colour,
                                TColourRole::Text));
  RECT all = client;
  DrawTextA(dc, gauge.Caption().c_str(), -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (oldFont) SelectObject(dc, oldFont);

  // The canvas is deselected before it is deleted, hence the order of these steps.
  BitBlt(target, 0, 0, w, h, dc, 0, 0, SRCCOPY);
  SelectObject(dc, oldCanvas);
  DeleteObject(canvas);
  DeleteDC(dc);
}

// HandleOwnFont answers WM_SETFONT and WM_GETFONT before anything else and drops the font property
// on WM_DESTROY.
LRESULT CALLBACK GaugeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT answer = 0;
  if (HandleOwnFont(window, message, wParam, lParam, answer)) return answer;
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      // lpCreateParams is the TPageControl handed over by CreateGaugeWindow; the gradient fields
      // start empty.
      auto* data = new TGaugeWindow{static_cast<TPageControl*>(create->lpCreateParams)};
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
      break;
    }
    case WM_NCDESTROY: {
      TGaugeWindow* data = DataOf(window);
      if (data && data->Gradient) DeleteObject(data->Gradient);
      delete data;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
    }
    // Nothing is erased, because Paint covers every pixel and an erase first would flash.
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      Paint(window, dc);
      EndPaint(window, &paint);
      return 0;
    }
    // WM_PRINTCLIENT paints into the DC the sender passes in wParam.
    case WM_PRINTCLIENT:
      Paint(window, reinterpret_cast<HDC>(wParam));
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
}  // namespace

// Negative values name a system colour by the index in their low byte. Other values are RGB in the
// low three bytes with the top byte dropped, so 0x00FF8040 stays 0x00FF8040.
COLORREF WidgetColourRef(int32_t colour) {
  if (colour < 0) return GetSysColor(colour & 0xFF);
  return static_cast<COLORREF>(colour & 0xFFFFFF);
}

namespace {
// Asked of the system once and again after a settings change, not at every
// paint of every control: 1 on, 0 off, -1 not asked yet.
std::atomic<int> g_highContrast{-1};
}  // namespace

// Asks the system on the first call after a reset; a failing SystemParametersInfoW counts as off.
// Two threads may ask at the same time, and each stores the same answer.
bool HighContrast() {
  int known = g_highContrast.load();
  if (known < 0) {
    HIGHCONTRASTW contrast = {};
    contrast.cbSize = sizeof contrast;
    known = SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
                    (contrast.dwFlags & HCF_HIGHCONTRASTON)
                ? 1
                : 0;
    g_highContrast.store(known);
  }
  return known == 1;
}

void HighContrastChanged() { g_highContrast.store(-1); }

// Outside high-contrast mode this is the layout's own colour. Inside it, the role picks a system
// colour, so a gauge fill and a selected item both get the highlight colour. A role outside the
// switch keeps the layout colour.
COLORREF LayoutColour(int32_t colour, TColourRole role, bool highContrast) {
  if (!highContrast) return WidgetColourRef(colour);
  switch (role) {
    case TColourRole::Background: return GetSysColor(COLOR_WINDOW);
    case TColourRole::Text: return GetSysColor(COLOR_WINDOWTEXT);
    case TColourRole::Fill:
    case TColourRole::SelectedBackground: return GetSysColor(COLOR_HIGHLIGHT);
    case TColourRole::SelectedText: return GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  return WidgetColourRef(colour);
}

// The flag is set only when registration succeeds, so a failure is tried again on the next call.
// There is no background brush because the gauge paints all of itself.
void RegisterGaugeClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = GaugeProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  windowClass.lpszClassName = kClassName;
  registered = RegisterClassExW(&windowClass) != 0;
}

// The window starts hidden (no WS_VISIBLE) at the control's layout rectangle scaled to the screen
// resolution; &control reaches WM_NCCREATE as lpCreateParams.
HWND CreateGaugeWindow(HWND parent, TPageControl& control, int id) {
  RegisterGaugeClass();
  return CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_CLIPSIBLINGS, Scaled(control.Left), Scaled(control.Top), Scaled(control.Width),
                         Scaled(control.Height), parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), &control);
}

// Paints at once through GetDC, then validates the whole client area so a pending WM_PAINT does
// not draw it a second time. A hidden gauge is left alone.
void PaintGaugeNow(HWND gauge) {
  if (!IsWindowVisible(gauge)) return;
  HDC dc = GetDC(gauge);
  Paint(gauge, dc);
  ReleaseDC(gauge, dc);
  ValidateRect(gauge, nullptr);
}
