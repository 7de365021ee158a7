// The install-folder page's folder tree: a tree view of the drives and their
// folders, filled one level at a time as items open, drawn with the custom
// colours a layout gives it (selected font and background, other items'
// font), with the shell's small folder icons.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "page_controls.h"
#include "wide_string.h"

class TShellTree {
 public:
  TShellTree(HWND parent, TPageControl& control, int id);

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

 private:
  HTREEITEM AddItem(HTREEITEM parent, const WideString& path, const WideString& text);
  void Fill(HTREEITEM item);
  HTREEITEM FindChild(HTREEITEM parent, const WideString& path) const;
  LRESULT CustomDraw(NMTVCUSTOMDRAW& draw) const;

  HWND window_ = nullptr;
  TPageControl& control_;
  std::vector<WideString> paths_;   // lParam of an item indexes this
  std::vector<bool> filled_;
};
