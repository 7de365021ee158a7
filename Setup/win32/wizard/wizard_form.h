// The installer's main form over the page model. One real
// control per page control, kept in step through the TWizardView calls; the
// user's input goes back to the model's handlers.
//
// Keyboard: Enter presses Next (or the focused button), Escape Cancel, Tab
// walks the visible controls in layout order and then the button row (a
// page's radio buttons are one stop; the arrow keys move within them), and
// Alt with a button's access key presses it. The control that had the
// keyboard gets it back when the window is activated again.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "threading.h"
#include "wide_string.h"
#include "wizard_model.h"
#include "wizard_view.h"

struct TSetupProcess;
class TPicture;
class TShellTree;
class TWorkQueue;

class TWizardForm : public TWizardView {
 public:
  static constexpr int ClientWidth = 578, ClientHeight = 413;
  static constexpr int PanelHeight = 375;
  // Command ids of the button row and the first language menu item.
  enum : int { IdLanguage = 10, IdDebug, IdBack, IdNext, IdCancel, IdFirstLanguage = 1000, IdFirstControl = 2000 };
  // Posted to the form by the drive worker: answers wait in its box.
  static constexpr UINT DriveMeasuredMessage = WM_APP + 1;

  TWizardForm();
  ~TWizardForm() override;
  TWizardForm(const TWizardForm&) = delete;
  TWizardForm& operator=(const TWizardForm&) = delete;

  // The model the window shows; set before SetPagesUp.
  void Attach(TWizardModel& model) { model_ = &model; }
  // The process the hidden Debug button lists.
  void AttachProcess(const TSetupProcess& process) { process_ = &process; }
  void Show();
  // Runs until the model closes the window.
  void RunMessageLoop();
  // The form's keyboard handling for one message; true when it was used.
  bool PreTranslate(const MSG& message);

  HWND Window() const { return form_; }
  HWND PanelWindow() const { return panel_; }
  HWND ButtonWindow(int id) const { return GetDlgItem(form_, id); }
  // The window of a page control, or null.
  HWND ControlWindow(const TPageControl* control) const;
  bool Closed() const { return closed_; }

  // TWizardView
  void PagesBuilt() override;
  void PageShown() override;
  void ControlChanged(TPageControl& control, bool now) override;
  void ButtonsChanged() override;
  void LanguageChanged() override;
  void SelectTreeFolder(TPageControl& tree) override;
  bool MeasureDriveLater(const TDriveQuery& query) override;
  void PumpMessages() override;
  void WorkingChanged(bool working) override;
  void Close() override;

 private:
  struct TControlWindow {
    TPageControl* Control = nullptr;
    HWND Window = nullptr;
    HFONT Font = nullptr;  // owned by fonts_
    HBRUSH Background = nullptr;  // owned by brushes_
    std::unique_ptr<TPicture> Picture;
    std::unique_ptr<TShellTree> Tree;
  };

  static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT FormMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Notifications of the page controls (they are children of the panel).
  bool ControlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

  void CreateButtons();
  void CreateControl(TPageControl& control);
  void ApplyControl(TControlWindow& entry, bool now);
  void AutoSizeLabel(TControlWindow& entry);
  void ApplyButtons();
  void RebuildLanguageMenu();
  // The layout's colours (or, in high-contrast mode, the user's) applied anew.
  void RefreshColours();
  // The window moved to a monitor of another resolution (or opened on one):
  // the form takes the given outer rectangle (or keeps its place and grows),
  // and every child, font and label is laid out anew at that resolution.
  void ChangeDpi(int dpi, const RECT* suggested);
  HFONT CreateFormFont() const;
  void DrawLanguageButton(const DRAWITEMSTRUCT& item);
  void ShowLanguageMenu();
  void MoveFocus(bool backwards);
  // The radio buttons of a page form one group: the arrow keys move the
  // check and the focus through it, as in a dialog. True when used.
  bool MoveInRadioGroup(HWND focus, bool backwards);
  // The control that takes the keyboard when the window is activated again:
  // the one that had it, else the first of Next, Cancel and Back.
  HWND FocusOnActivation() const;
  // Without all, a page's radio buttons are one tab stop: the checked one
  // (the first when none is checked), as in a dialog.
  std::vector<HWND> TabOrder(bool all = false) const;
  TControlWindow* EntryOf(HWND window);
  TControlWindow* EntryOf(const TPageControl* control);
  HFONT FontOf(const TPageControl& control);
  HBRUSH Brush(COLORREF colour);
  void SetTextKeepingModel(HWND window, const std::u16string& text);
  // Hands the worker's answers to the model.
  void DeliverDriveAnswers();

  // The drive worker's answers, shared with its jobs: a job may outlive the
  // form when its drive never answers.
  struct TDriveAnswers {
    TMutex Lock;
    std::vector<TDriveAnswer> Items;
  };

  TWizardModel* model_ = nullptr;
  const TSetupProcess* process_ = nullptr;
  HWND form_ = nullptr;
  HWND panel_ = nullptr;
  HMENU languageMenu_ = nullptr;
  HFONT formFont_ = nullptr;
  HWND bevel_ = nullptr;
  std::vector<TControlWindow> controls_;  // in the panel's order, lowest first
  std::map<WideString, HFONT> fonts_;
  std::map<COLORREF, HBRUSH> brushes_;
  bool settingText_ = false;  // our own text changes are not the user's
  HWND lastFocus_ = nullptr;  // the control that had the keyboard when the window was left
  bool closed_ = false;
  std::shared_ptr<TDriveAnswers> driveAnswers_;
  std::unique_ptr<TWorkQueue> driveWork_;  // started with the first drive query
};
