// The install-folder page's folder tree: a tree view of the drives and their
// folders, filled one level at a time as items open, drawn with the custom
// colours a layout gives it (selected font and background, other items'
// font), with the shell's small folder icons.
//
// The drives show at once by their letters ("C:") with a plain folder icon;
// their names and icons are asked of the shell on a worker thread, as an
// optical or network drive may take seconds to answer, and replace the
// letters as they come (ShellInfoMessage, posted to the parent).
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "page_controls.h"
#include "wide_string.h"

class TWorkQueue;

class TShellTree {
 public:
  // Posted to the parent with the tree's window as lParam: the shell's
  // names and icons of drives came; the parent calls ApplyShellInfo.
  static constexpr UINT ShellInfoMessage = WM_APP + 2;

  TShellTree(HWND parent, TPageControl& control, int id);
  ~TShellTree();
  TShellTree(const TShellTree&) = delete;
  TShellTree& operator=(const TShellTree&) = delete;

  HWND Window() const { return window_; }
  // The layout's colours, or the user's in high-contrast mode.
  void ApplyColours();
  // Opens the tree down to folder (ends in "\") and selects it; false when
  // no drive of the tree holds it.
  bool SelectFolder(const std::string& folder);
  // The folder of the selected item with a trailing "\" (ANSI), or empty.
  std::string SelectedFolder() const;
  // The parent's notification handlers.
  bool OnNotify(const NMHDR& header, LRESULT& result);
  // Shows the drives' names and icons the worker found so far.
  void ApplyShellInfo();

  struct TShellInfo;
  struct TShellInfoBox;

 private:
  // Without icons given, the shell's icons of path.
  HTREEITEM AddItem(HTREEITEM parent, const WideString& path, const WideString& text, int icon = -1,
                    int openIcon = -1);
  void Fill(HTREEITEM item);
  HTREEITEM FindChild(HTREEITEM parent, const WideString& path) const;
  LRESULT CustomDraw(NMTVCUSTOMDRAW& draw) const;

  HWND window_ = nullptr;
  TPageControl& control_;
  std::vector<WideString> paths_;   // lParam of an item indexes this
  std::vector<bool> filled_;
  std::vector<HTREEITEM> drives_;   // the drive items, in the worker's order
  std::shared_ptr<TShellInfoBox> shellInfo_;  // shared with the worker's job
  std::unique_ptr<TWorkQueue> work_;
};
