/*
 * Runs the wizard's pages, buttons, install-folder checks and ending without a window, and reports
 * each visible change to a TWizardView, or to a built-in null view when none is given. SetPagesUp
 * must run first: it builds the pages, binds the named controls and fills the install-folder edit
 * and tree. NextButtonClick and BackButtonClick move through PageControl, and Next then runs the
 * new page's entry action, which may start a run, check free space or close. The edit box, the
 * folder tree and the worker's drive answers share tickets, pending flags and the last known drive
 * root, so only the newest query's answer is applied.
 */
#include "wizard_model.h"

#include <cstdlib>

#include "ansi_text.h"
#include "drive_queries.h"
#include "error_report.h"
#include "exit_codes.h"
#include "number_format.h"
#include "path_variables.h"
#include "setup_process.h"
#include "system_files.h"
#include "text_encoding.h"
#include "text_replace.h"

namespace {
// Drives the installation can never go to (UsableDriveType), and relative
// folders, which would be resolved against the program's working folder.
bool UnusableDrive(TSystem& system, const std::string& path) {
  // Relative paths are refused before any system call; for full paths the first three characters
  // ("c:\") are the root given to GetDriveType.
  if (!IsFullPath(path)) return true;
  return !UsableDriveType(system.GetDriveType(path.substr(0, 3)));
}

// The root of a full path ("c:\"), lower case, as the drive answers are kept.
std::string RootOf(const std::string& path) { return AsciiLowerCase(path.substr(0, 3)); }

// Sets the flag for the scope's life and clears it on every exit, including ShowFolderInTree's
// early return.
class TFlagScope {
 public:
  explicit TFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~TFlagScope() { flag_ = false; }

 private:
  bool& flag_;
};
}  // namespace

// PageControl takes a reference to LanguageStrings, Buttons and Panel, so these must be declared
// before it in the header, as they are.
TWizardModel::TWizardModel(TSetupProcess& process, TWizardView* view)
    : LanguageStrings(TLanguageStrings::ForProcess(process)),
      PageControl(process, LanguageStrings, Buttons, Panel),
      process_(process),
      view_(view ? view : &nullView_) {}

// A null view is replaced by the model's own null view, so view_ is never null.
void TWizardModel::SetView(TWizardView* view) { view_ = view ? view : &nullView_; }

bool TWizardModel::SilentMode() const { return process_.CommandLine.SilentMode; }

bool TWizardModel::UninstallMode() const { return process_.SetupInfoFile.Info.IsUninstaller == 1; }

void TWizardModel::SetPagesUp() {
  const TSetupInfo& info = process_.SetupInfoFile.Info;
  // An uninstaller's title is its short name followed by string 26.
  Title = UninstallMode() ? Utf8ToUtf16(info.SetupShortName) + u" " + process_.Languages.GetString(26)
                          : Utf8ToUtf16(info.SetupName);
  Caption = u" " + Title;

  PageControl.LoadPages("Pages.txt");
  // The panel colour comes from the [settings] section, so it is copied only after LoadPages.
  Panel.Colour = PageControl.Colour;

  // Pointers to member fields. Each control whose lower-cased name matches an entry is stored in
  // that field, and when several controls match, the last one found wins.
  static const struct {
    const char* Name;
    TPageControl* TWizardModel::*Field;
  } named[] = {{"patching_statuslabel", &TWizardModel::PatchingStatusLabel},
               {"patching_progressbar", &TWizardModel::PatchingProgressBar},
               {"finishtext", &TWizardModel::FinishText},
               {"installdir_edit", &TWizardModel::InstallDirEdit},
               {"installdir_shelltreeview", &TWizardModel::InstallDirTree},
               {"spaceavalible", &TWizardModel::SpaceLabel}};
  for (auto& page : PageControl.PageList)
    for (TPageControl* control : page->Controls) {
      const std::string name = TextLowerCase(control->Name);
      for (const auto& n : named)
        if (name == n.Name) this->*n.Field = control;
    }
  process_.HasStatusLabel = PatchingStatusLabel != nullptr;
  process_.HasProgressBar = PatchingProgressBar != nullptr;
  process_.HasFinishText = FinishText != nullptr;

  std::string& installDir = process_.SetupInfoFile.Info.InstallDir;
  // The folder is expanded in place, so every later read of InstallDir sees the expanded path.
  installDir = ExpandPathVariables(process_, installDir);
  // Start-up could not measure a folder still written with a path variable.
  if (!process_.FreeBytesKnown) UpdateFreeSpace(installDir);
  RefreshSpaceTexts();
  if (InstallDirTree) {
    treeHandlerAttached_ = true;
    InstallDirTree->Visible = true;
    SelectPathInTree(Utf8ToUtf16(installDir), false);
    InstallDirTree->Visible = false;
  }
  if (InstallDirEdit) {
    InstallDirEdit->Text = Utf8ToUtf16(installDir);
    // The handler flag is set only after the text is assigned directly, so this first fill runs no
    // drive check.
    editHandlerAttached_ = true;
  }
  Buttons.Back.Caption = process_.Languages.GetString(12);
  Buttons.Next.Caption = process_.Languages.GetString(13);
  Buttons.Cancel.Caption = process_.Languages.GetString(14);
  SetupLanguages();
  view_->PagesBuilt();
}

void TWizardModel::NextButtonClick() {
  // The drive of the folder shown is not answered yet: what comes after
  // this page needs it, so it is measured now.
  if (editQueryPending_ && InstallDirEdit && PageControl.CurrentType() == ptInstallDir) {
    CheckInstallDrive(false);
    if (!Buttons.Next.Enabled) return;
  }
  const int32_t before = PageControl.CurrentPage;
  PageControl.GoToPage(before + 1);
  const uint8_t type = PageControl.CurrentType();
  // GoToPage ignores an index past the last page, so moved is false there.
  const bool moved = PageControl.CurrentPage != before;
  if (!moved && SilentMode() && type != ptPatching && type != ptFinish) {
    // The last page again: nothing on it can end the run.
    process_.System.ExitProcess(ExitNoProgress);
  }
  view_->PageShown();
  ReportingErrors(process_, "", [&] { EnterPage(type); });
}

void TWizardModel::EnterPage(uint8_t type) {
  switch (type) {
    case ptInstallDir:
      EnterInstallDirPage();
      break;
    case ptPatch:
      EnterPatchPage();
      break;
    case ptPatching:
      if (runs_) runs_->InstallRun();
      break;
    case ptFinish:
      EnterFinishPage();
      break;
    case ptUninstall:
      if (runs_) runs_->UninstallRun();
      break;
    default:
      break;
  }
}

void TWizardModel::RunSilently() {
  // Ends only when ExitProcess is called inside NextButtonClick: through EndSilentRun on a finish
  // page, or with ExitNoProgress.
  for (;;) NextButtonClick();
}

void TWizardModel::BackButtonClick() {
  // GoToPage ignores -1, so Back on the first page changes nothing but the view is still notified.
  PageControl.GoToPage(PageControl.CurrentPage - 1);
  view_->PageShown();
}

void TWizardModel::EnterInstallDirPage() {
  if (!InstallDirEdit) return;
  // The configured folder fills the edit only on the first visit; later visits keep what the user
  // typed.
  if (!InstallDirShown) {
    InstallDirShown = true;
    SetEditText(Utf8ToUtf16(process_.SetupInfoFile.Info.InstallDir));
  }
  InstallDir_Edit_Change();
}

void TWizardModel::EnterPatchPage() {
  // GoToPage has just enabled Next; a known shortfall of space disables it again.
  if (process_.FreeBytes < process_.RequiredBytes) {
    Buttons.Next.Enabled = false;
    view_->ButtonsChanged();
  }
  if (SpaceLabel) {
    const std::u16string text = ReplaceAll(process_.Languages.Translate(u"<LANG7>"), u"<BR>", u"\r");
    SetCaption(SpaceLabel, LanguageStrings.Substitute(text), false);
  }
}

int TWizardModel::CompletedExitCode() const {
  // Outcomes are checked in order: cancelled, script failure, missing uninstaller, then files
  // left.
  if (process_.Cancelled) return ExitCancelled;
  if (process_.ScriptFailed) return ExitScriptFailure;
  if (process_.UninstallerFailed) return ExitNoUninstaller;
  return process_.FilesLeft > 0 ? ExitFilesLeft : ExitSuccess;
}

void TWizardModel::EndSilentRun() {
  if (process_.CommandLine.CommandLineInstallDir.empty())
    process_.System.MessageBox(u"Completed", u"Information", MessageButtons::Ok, MessageIcon::None);
  process_.System.ExitProcess(CompletedExitCode());
  std::abort();  // ExitProcess never returns
}

void TWizardModel::EndCancelledRun() {
  if (SilentMode()) {
    process_.System.ExitProcess(ExitCancelled);
    std::abort();  // ExitProcess never returns
  }
  // A second cancel after the window closed does nothing.
  if (Closed) return;
  // FormCloseQuery is skipped, so there is no question and Working does not block closing.
  FormClose();
  Closed = true;
  exitCode_ = ExitCancelled;
  view_->Close();
}

// The finaliser starts once either way: here in silent mode, from FormClose
// otherwise.
void TWizardModel::EnterFinishPage() {
  // EndSilentRun does not return, so Close is reached only in an interactive run.
  if (SilentMode()) {
    if (UninstallMode() && runs_) runs_->StartFinaliser();
    EndSilentRun();
  }
  Close();
}

bool TWizardModel::FormCloseQuery() {
  if (Working) return false;
  if (PageControl.CurrentType() == ptFinish) return true;
  return process_.System.MessageBox(process_.Languages.GetString(27), process_.Languages.GetString(28),
                                    MessageButtons::YesNo, MessageIcon::None) == MessageAnswer::Yes;
}

void TWizardModel::FormClose() {
  if (StopRunner) StopRunner();
  if (PageControl.CurrentType() == ptFinish && UninstallMode() && runs_) runs_->StartFinaliser();
}

bool TWizardModel::Close() {
  if (Closed || !FormCloseQuery()) return false;
  FormClose();
  Closed = true;
  // Closing on the finish page reports the run's outcome; closing on any other page counts as
  // cancelled.
  exitCode_ = PageControl.CurrentType() == ptFinish ? CompletedExitCode() : ExitCancelled;
  view_->Close();
  return true;
}

void TWizardModel::SetupLanguages() {
  const TLanguages& languages = process_.Languages;
  // When Current lies outside the list, for example -1, the button keeps its caption.
  const bool current = languages.Current >= 0 && static_cast<size_t>(languages.Current) < languages.Items.size();
  if (current) Buttons.Language.Caption = languages.Items[static_cast<size_t>(languages.Current)]->Name;
  // With fewer than two languages there is nothing to switch to, so the button is hidden.
  if (languages.Items.size() < 2) Buttons.Language.Visible = false;
  LanguageMenu.clear();
  for (size_t i = 0; i < languages.Items.size(); ++i)
    LanguageMenu.push_back({languages.Items[i]->Name, static_cast<int32_t>(i), static_cast<int32_t>(i) == languages.Current});
}

void TWizardModel::SetupCheckedLanguage() {
  for (TLanguageMenuItem& item : LanguageMenu) item.Checked = item.Tag == process_.Languages.Current;
}

void TWizardModel::English1Click(int32_t tag) {
  TLanguages& languages = process_.Languages;
  if (tag < 0 || static_cast<size_t>(tag) >= languages.Items.size()) return;
  languages.Current = tag;
  Buttons.Language.Caption = languages.Items[static_cast<size_t>(tag)]->Name;
  SetupCheckedLanguage();
  Buttons.Back.Caption = languages.GetString(12);
  Buttons.Next.Caption = languages.GetString(13);
  Buttons.Cancel.Caption = languages.GetString(14);
  // Showing the current page again resets Next and Cancel by its type in the new language; this
  // also turns navigation back on for that page's type.
  PageControl.GoToPage(PageControl.CurrentPage);
  PageControl.RetranslateAll();
  view_->LanguageChanged();
}

void TWizardModel::SetEditText(const std::u16string& text) {
  InstallDirEdit->Text = text;
  view_->ControlChanged(*InstallDirEdit, false);
  // Before SetPagesUp attaches the handler, text changes trigger no drive check.
  if (editHandlerAttached_) InstallDir_Edit_Change();
}

void TWizardModel::InstallDirEditTyped(const std::u16string& text) {
  if (InstallDirEdit) SetEditText(text);
}

void TWizardModel::InstallDir_Edit_Change() {
  if (!InstallDirEdit) return;
  if (PageControl.CurrentType() == ptInstallDir) {
    CheckInstallDrive(true);
    return;
  }
  if (InstallDirTree && !treeSync_) SelectPathInTree(InstallDirEdit->Text, true);
}

void TWizardModel::CheckInstallDrive(bool later) {
  const std::string path = Utf16ToUtf8(InstallDirEdit->Text);
  // Each check gets a new ticket, so DriveMeasured drops an answer to an older query because its
  // ticket no longer matches.
  editQuery_ = TDriveQuery();
  editQuery_.Ticket = ++lastTicket_;
  editQueryPending_ = false;
  if (!IsFullPath(path)) {
    SetNextEnabled(false);
    return;
  }
  editQuery_.Root = path.substr(0, 3);
  const std::string spaceFolder =
      InstallDirShown ? AddTrailingBackslash(path) : process_.SetupInfoFile.Info.InstallDir;
  // Clearing bit 0x20 upper-cases an ASCII letter, so 'c' gives 'C'; a path starting with a
  // backslash names no drive, and no space is measured.
  const char drive = spaceFolder.empty() ? '\0' : static_cast<char>(spaceFolder[0] & ~0x20);
  if (drive >= 'A' && drive <= 'Z') editQuery_.SpaceFolder = spaceFolder;
  if (InstallDirTree && !treeSync_) editQuery_.TreePath = path;
  if (later && !SilentMode() && view_->MeasureDriveLater(editQuery_)) {
    workerAnswers_ = true;
    editQueryPending_ = true;
    // The type of a drive does not change while a folder on it is typed:
    // what the last answer said of it stands until this one comes.
    SetNextEnabled(RootOf(path) == knownRoot_ && knownRootUsable_);
    return;
  }
  ApplyEditAnswer(MeasureDrive(process_.System, editQuery_));
}

void TWizardModel::ApplyEditAnswer(const TDriveAnswer& answer) {
  editQueryPending_ = false;
  knownRoot_ = AsciiLowerCase(editQuery_.Root);
  knownRootUsable_ = UsableDriveType(answer.Type);
  SetNextEnabled(knownRootUsable_);
  // An unusable drive leaves InstallDir and the space figures untouched.
  if (!knownRootUsable_) return;
  const std::u16string& text = InstallDirEdit->Text;
  if (InstallDirShown) process_.SetupInfoFile.Info.InstallDir = AddTrailingBackslash(Utf16ToUtf8(text));
  if (answer.SpaceMeasured) {
    SetFreeBytes(answer.FreeBytes);
    RefreshSpaceTexts();
  }
  // TreePath is set only when a tree exists and the change did not come from the tree.
  if (!editQuery_.TreePath.empty()) ShowFolderInTree(answer.TreeFolder, text, true);
}

void TWizardModel::ApplyTreeAnswer(const TDriveAnswer& answer) {
  treeQueryPending_ = false;
  knownRoot_ = AsciiLowerCase(treeQuery_.Root);
  knownRootUsable_ = UsableDriveType(answer.Type);
  // A folder typed after the tree's was chosen stands.
  if (editQuery_.Ticket > treeQuery_.Ticket) return;
  if (knownRootUsable_) SetEditText(Utf8ToUtf16(treePath_));
}

void TWizardModel::DriveMeasured(const TDriveAnswer& answer) {
  const bool forEdit = editQueryPending_ && answer.Ticket == editQuery_.Ticket;
  const bool forTree = treeQueryPending_ && answer.Ticket == treeQuery_.Ticket;
  if (!InstallDirEdit || PageControl.CurrentType() != ptInstallDir) {
    // The page was left: its next visit asks again.
    if (forEdit) editQueryPending_ = false;
    if (forTree) treeQueryPending_ = false;
    return;
  }
  if (forEdit) ApplyEditAnswer(answer);
  else if (forTree) ApplyTreeAnswer(answer);
  // Anything else answers a folder shown before.
}

void TWizardModel::SetNextEnabled(bool enabled) {
  Buttons.Next.Enabled = enabled;
  view_->ButtonsChanged();
}

// Selections the model makes itself (SelectPathInTree) do not come back into
// the edit box: they would replace a typed folder that does not exist yet by
// its existing parent.
void TWizardModel::ShellTreeViewChange(const std::string& path) {
  // treeSync_ is set while ShowFolderInTree selects, which is how the model's own selections are
  // ignored here.
  if (treeSync_ || !treeHandlerAttached_ || !InstallDirEdit || PageControl.CurrentType() != ptInstallDir || path.empty()) return;
  if (workerAnswers_ && !SilentMode()) {
    if (!IsFullPath(path)) return;
    // Same drive as the last answer: its verdict is reused without a new query.
    if (RootOf(path) == knownRoot_) {
      if (knownRootUsable_) SetEditText(Utf8ToUtf16(path));
      return;
    }
    TDriveQuery query;
    query.Ticket = ++lastTicket_;
    query.Root = path.substr(0, 3);
    query.FromTree = true;
    if (view_->MeasureDriveLater(query)) {
      treeQuery_ = query;
      treePath_ = path;
      treeQueryPending_ = true;
      return;
    }
  }
  // Without a worker answer, the drive is checked at once before the path goes into the edit.
  if (UnusableDrive(process_.System, path)) return;
  SetEditText(Utf8ToUtf16(path));
}

// Selects the deepest folder of path that exists, so a folder still to be
// created shows where it will go.
void TWizardModel::SelectPathInTree(const std::u16string& path, bool expanding) {
  if (!InstallDirTree || path.empty()) return;
  ShowFolderInTree(DeepestExistingFolder(process_.System, Utf16ToUtf8(path)), path, expanding);
}

void TWizardModel::ShowFolderInTree(const std::string& folder, const std::u16string& path, bool expanding) {
  TFlagScope sync(treeSync_);
  if (!InstallDirTree || folder.empty()) return;
  InstallDirTree->TreeFolder = AddTrailingBackslash(folder);
  InstallDirTree->TreeExpandPath = expanding ? Utf16ToUtf8(path) : std::string();
  view_->SelectTreeFolder(*InstallDirTree);
}

void TWizardModel::RadioClicked(TPageControl& radio) {
  Panel.CheckRadio(radio, true);
  view_->ControlChanged(radio, false);
}

bool TWizardModel::UpdateFreeSpace(const std::string& folder) {
  const char drive = folder.empty() ? '\0' : static_cast<char>(folder[0] & ~0x20);
  if (drive < 'A' || drive > 'Z') return false;
  SetFreeBytes(process_.System.FreeBytes(folder));
  return true;
}

void TWizardModel::SetFreeBytes(int64_t bytes) {
  process_.FreeBytes = bytes;
  process_.FreeBytesKnown = bytes >= 0;
  process_.SpaceAvailableText = SizeText(bytes);
}

void TWizardModel::RefreshSpaceTexts() {
  for (auto& page : PageControl.PageList) {
    for (size_t i = 0; i < page->Controls.size(); ++i) {
      TPageControl* control = page->Controls[i];
      const std::u16string& raw = page->RawCaptions[i];
      // Edit boxes are skipped so typed text is never overwritten.
      if (raw.empty() || control->Kind == TControlKind::Edit) continue;
      // Searching the translated, lower-cased text finds markers inside language strings and in
      // any case.
      const std::string shown = AsciiLowerCase(Utf16ToUtf8(process_.Languages.Translate(raw)));
      if (shown.find("<%spacereq%>") == std::string::npos && shown.find("<%spaceava%>") == std::string::npos)
        continue;
      std::u16string caption = page->CaptionText(raw);
      if (caption != control->Caption) SetCaption(control, caption, false);
    }
  }
}

void TWizardModel::SetCaption(TPageControl* control, const std::u16string& caption, bool now) {
  if (!control) return;
  control->Caption = caption;
  view_->ControlChanged(*control, now);
}

void TWizardModel::ApplyMailbox() {
  TProgressMailbox& box = process_.Mailbox;
  std::u16string status, finish;
  int32_t count = 0;
  bool statusChanged, progressChanged, finishChanged;
  {
    // Flags and texts are copied and reset under the lock; the controls are updated after it is
    // released.
    TLock lock(box.Lock);
    statusChanged = box.StatusChanged;
    progressChanged = box.ProgressChanged;
    finishChanged = box.FinishChanged;
    if (statusChanged) status = box.StatusText;
    if (finishChanged) finish = box.FinishText;
    count = box.ProgressCount;
    box.StatusChanged = box.ProgressChanged = box.FinishChanged = false;
  }
  if (statusChanged) SetCaption(PatchingStatusLabel, status, true);
  // The view is told only when SetProgress returns true.
  if (progressChanged && PatchingProgressBar && PatchingProgressBar->Gauge.SetProgress(count))
    view_->ControlChanged(*PatchingProgressBar, true);
  if (finishChanged) SetCaption(FinishText, finish, true);
}

void TWizardModel::SetGauge(int32_t progress, int32_t max, bool setMax) {
  if (!PatchingProgressBar) return;
  TGradGauge& gauge = PatchingProgressBar->Gauge;
  gauge.SetProgress(progress);
  if (setMax) gauge.SetMax(max);  // 0 keeps the previous maximum
  view_->ControlChanged(*PatchingProgressBar, true);
}

void TWizardModel::ShowPageAfterRun() {
  PageControl.GoToPage(PageControl.CurrentPage + 1);
  view_->PageShown();
}
