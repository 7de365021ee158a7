// What the page model asks of a window. The Win32 wizard implements it with
// real controls over the model's data (TPagePanel, TWizardButtons, the
// language menu); silent runs and tests use TNullWizardView.
//
// Contract for an implementation:
// - Every call comes on the main thread. The model has already changed its
//   data; the view re-reads what the call names and shows it.
// - Text the view itself puts into a control on the model's behalf must not
//   be reported back (the model already ran its change handler). Only the
//   user's own input goes back: TWizardModel::InstallDirEditTyped,
//   ShellTreeViewChange, RadioClicked and the button and menu handlers,
//   and the answers of the view's drive worker: DriveMeasured.
#pragma once

#include "drive_queries.h"

struct TPageControl;

class TWizardView {
 public:
  virtual ~TWizardView() = default;

  // The pages exist: create a window for every control of the panel (in its
  // stacking order), set the title, the panel colour, the buttons and the
  // language menu.
  virtual void PagesBuilt() {}
  // Visibility of the page controls and the button row changed (a page was
  // shown or the buttons were set).
  virtual void PageShown() {}
  // One control's caption, text, picture or gauge values changed. With now,
  // paint it at once rather than invalidating: the uninstallation run keeps
  // the main thread busy between its looks at the messages.
  virtual void ControlChanged(TPageControl& /*control*/, bool /*now*/) {}
  // Button states or captions changed (Next enabled by the drive check...).
  virtual void ButtonsChanged() {}
  // The language changed: menu ticks, the language button, every caption.
  virtual void LanguageChanged() {}
  // Select tree.TreeFolder in the folder tree; when tree.TreeExpandPath is
  // not empty, open the tree down to it and select it if it is an existing
  // folder. Selection changes made here come back through
  // ShellTreeViewChange, which the model ignores while it selects.
  virtual void SelectTreeFolder(TPageControl& /*tree*/) {}
  // Measures the drive of the install folder off the main thread (a slow
  // drive must not stop the window): the answer comes back on the main
  // thread through TWizardModel::DriveMeasured, with the query's ticket.
  // False when the view has no worker: the model then measures at once.
  virtual bool MeasureDriveLater(const TDriveQuery& /*query*/) { return false; }
  // Processes pending window messages: called every few milliseconds while
  // the script runs, and at the repaint rate while the uninstallation works
  // on the main thread.
  virtual void PumpMessages() {}
  // A run started (true) or ended: while it works the window cannot be
  // closed, and its close box shows that.
  virtual void WorkingChanged(bool /*working*/) {}
  // The model decided to close: destroy the window and end the message loop.
  virtual void Close() {}
};

// For silent runs: nothing is shown.
class TNullWizardView : public TWizardView {};
