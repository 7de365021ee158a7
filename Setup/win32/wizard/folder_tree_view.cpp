/*
 * Shows the drives and their folders in a tree view for choosing a folder. Each item's lParam
 * indexes paths_ and filled_, which grow together, and a folder's children are listed only when it
 * first expands. Drives appear at once under their letters with a plain folder icon. A work queue
 * thread asks the shell for their names and icons, stores them in a locked shared box and posts
 * ShellInfoMessage to the parent; ApplyShellInfo moves them into the items.
 */
#include "folder_tree_view.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>

#include "gauge_window.h"
#include "text_encoding.h"
#include "threading.h"
#include "window_scale.h"
#include "work_queue.h"

namespace {
// Folds only ASCII letters; sorting and path matching use it, so other letters compare by code.
WideString Lower(WideString text) {
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

// Stored paths end in a backslash, so a child's path is the folder plus its name.
WideString WithBackslash(WideString path) {
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return path;
}

int ShellIcon(const WideString& path, bool open) {
  SHFILEINFOW info = {};
  UINT flags = SHGFI_SYSICONINDEX | SHGFI_SMALLICON | (open ? SHGFI_OPENICON : 0);
  if (!SHGetFileInfoW(path.c_str(), 0, &info, sizeof info, flags)) return 0;
  return info.iIcon;
}
}  // namespace

// What the worker learned about one drive; Drive is its position in both roots and drives_, which
// are filled together.
struct TShellTree::TShellInfo {
  size_t Drive = 0;  // index into drives_
  WideString Name;   // empty: the shell had none
  int Icon = 0, OpenIcon = 0;
};

// Shared by the tree and the worker so it outlives whichever lets go first; Lock guards Items, and
// Stop asks the worker to end.
struct TShellTree::TShellInfoBox {
  TMutex Lock;
  std::vector<TShellInfo> Items;
  std::atomic<bool> Stop{false};
};

void TShellTree::ApplyColours() {
  SendMessageW(window_, TVM_SETBKCOLOR, 0, static_cast<LPARAM>(LayoutColour(control_.Colour, TColourRole::Background)));
  // With the parent's font the control keeps its default text colour.
  if (!control_.ParentFont)
    SendMessageW(window_, TVM_SETTEXTCOLOR, 0,
                 static_cast<LPARAM>(LayoutColour(control_.Font.Colour, TColourRole::Text)));
}

TShellTree::TShellTree(HWND parent, TPageControl& control, int id) : control_(control) {
  const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                      TVS_SHOWSELALWAYS;
  window_ = CreateWindowExW(control.Border ? WS_EX_CLIENTEDGE : 0, WC_TREEVIEWW, L"", style, Scaled(control.Left), Scaled(control.Top),
                            Scaled(control.Width), Scaled(control.Height), parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  // Without a window nothing else is set up; shellInfo_ stays empty, so ApplyShellInfo does
  // nothing.
  if (!window_) return;
  // The system's small icons; a folder's by its attributes alone, which
  // looks at no disk.
  SHFILEINFOW info = {};
  // The returned handle is the system image list, whose indices the shell icon calls here refer
  // to.
  auto images = reinterpret_cast<HIMAGELIST>(SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                                                            SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  const int plainIcon = images ? info.iIcon : 0;
  if (images) SendMessageW(window_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
  ApplyColours();

  std::vector<WideString> roots;
  const DWORD drives = GetLogicalDrives();
  // Bit d of the mask is drive letter A + d: a mask of 12 gives C: and D:, shown as "C:" until the
  // shell's name arrives.
  for (int d = 0; d < 26; ++d) {
    if (!(drives & (1u << d))) continue;
    const WideString root = WideString(1, static_cast<wchar_t>(L'A' + d)) + L":\\";
    drives_.push_back(AddItem(TVI_ROOT, root, root.substr(0, 2), plainIcon, plainIcon));
    roots.push_back(root);
  }
  // No drives: no worker and no box.
  if (roots.empty()) return;
  shellInfo_ = std::shared_ptr<TShellInfoBox>(new TShellInfoBox());  // not make_shared: see work_queue.cpp
  work_ = std::make_unique<TWorkQueue>(500);
  std::shared_ptr<TShellInfoBox> box = shellInfo_;
  HWND tree = window_;
  // Captures copies and window handles, never this, so the worker does not touch the tree object.
  work_->Post([box, roots, parent, tree] {
    // The shell calls need COM on this thread; it is undone only when it succeeded.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Stop is checked between drives, so the destructor ends the loop at the next drive, not
    // within one.
    for (size_t i = 0; i < roots.size() && !box->Stop; ++i) {
      TShellInfo item;
      item.Drive = i;
      SHFILEINFOW name = {};
      if (SHGetFileInfoW(roots[i].c_str(), 0, &name, sizeof name, SHGFI_DISPLAYNAME) && name.szDisplayName[0])
        item.Name = name.szDisplayName;
      item.Icon = ShellIcon(roots[i], false);
      item.OpenIcon = ShellIcon(roots[i], true);
      {
        // Held only for the push; ApplyShellInfo takes the items under the same lock.
        TLock hold(box->Lock);
        box->Items.push_back(std::move(item));
      }
      // One message per drive, but ApplyShellInfo takes all waiting items, so a message may find
      // several or none.
      PostMessageW(parent, ShellInfoMessage, 0, reinterpret_cast<LPARAM>(tree));
    }
    if (SUCCEEDED(com)) CoUninitialize();
  });
}

TShellTree::~TShellTree() {
  // Stop is raised before the queue goes, so the worker leaves at its next check.
  if (shellInfo_) shellInfo_->Stop = true;
  work_.reset();
}

void TShellTree::ApplyShellInfo() {
  if (!shellInfo_) return;
  std::vector<TShellInfo> items;
  {
    TLock hold(shellInfo_->Lock);
    // Swapping keeps the lock only for the exchange, not for the tree updates.
    items.swap(shellInfo_->Items);
  }
  for (const TShellInfo& item : items) {
    if (item.Drive >= drives_.size() || !drives_[item.Drive]) continue;
    TVITEMW data = {};
    data.hItem = drives_[item.Drive];
    data.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    data.iImage = item.Icon;
    data.iSelectedImage = item.OpenIcon;
    // Without a shell name the drive keeps its letter as text.
    if (!item.Name.empty()) {
      data.mask |= TVIF_TEXT;
      data.pszText = const_cast<wchar_t*>(item.Name.c_str());
    }
    SendMessageW(window_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&data));
  }
}

HTREEITEM TShellTree::AddItem(HTREEITEM parent, const WideString& path, const WideString& text, int icon,
                              int openIcon) {
  TVINSERTSTRUCTW insert = {};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  insert.item.pszText = const_cast<wchar_t*>(text.c_str());
  // The new item's lParam is the index paths_ and filled_ are about to get.
  insert.item.lParam = static_cast<LPARAM>(paths_.size());
  insert.item.cChildren = 1;  // known when the item first opens
  // A negative icon asks the shell for this path's own icon.
  insert.item.iImage = icon >= 0 ? icon : ShellIcon(path, false);
  insert.item.iSelectedImage = openIcon >= 0 ? openIcon : ShellIcon(path, true);
  paths_.push_back(WithBackslash(path));
  filled_.push_back(false);
  return reinterpret_cast<HTREEITEM>(SendMessageW(window_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

// One level of subfolders, sorted by name as the shell lists them.
void TShellTree::Fill(HTREEITEM item) {
  TVITEMW data = {};
  data.mask = TVIF_PARAM;
  data.hItem = item;
  if (!SendMessageW(window_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data))) return;
  // The lParam leads to the item's path; an item already filled is left alone, so expanding twice
  // adds no duplicates.
  const auto index = static_cast<size_t>(data.lParam);
  if (index >= paths_.size() || filled_[index]) return;
  // Marked before listing, so an unreadable folder is not listed again either.
  filled_[index] = true;
  const WideString folder = paths_[index];
  std::vector<WideString> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const WideString name = found.cFileName;
      // Only folders, without the . and .. entries, and none hidden or of the system.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == L"." || name == L"..") continue;
      if (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
      names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  std::sort(names.begin(), names.end(), [](const WideString& a, const WideString& b) { return Lower(a) < Lower(b); });
  for (const WideString& name : names) AddItem(item, folder + name, name);
  // With no subfolders the expand button, shown since the insert, is removed.
  if (names.empty()) {
    data.mask = TVIF_CHILDREN;
    data.cChildren = 0;
    SendMessageW(window_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&data));
  }
}

HTREEITEM TShellTree::FindChild(HTREEITEM parent, const WideString& path) const {
  const WideString wanted = Lower(WithBackslash(path));
  auto item = reinterpret_cast<HTREEITEM>(
      SendMessageW(window_, TVM_GETNEXTITEM, parent == TVI_ROOT ? TVGN_ROOT : TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
  while (item) {
    TVITEMW data = {};
    data.mask = TVIF_PARAM;
    data.hItem = item;
    SendMessageW(window_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    const auto index = static_cast<size_t>(data.lParam);
    if (index < paths_.size() && Lower(paths_[index]) == wanted) return item;
    item = reinterpret_cast<HTREEITEM>(SendMessageW(window_, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
  }
  return nullptr;
}

bool TShellTree::SelectFolder(const std::string& folder) {
  const WideString path = WithBackslash(Wide(folder));
  if (path.size() < 3) return false;
  HTREEITEM item = FindChild(TVI_ROOT, path.substr(0, 3));
  if (!item) return false;
  // Redraw is off while levels are filled and opened, and back on before the item is scrolled into
  // view.
  SendMessageW(window_, WM_SETREDRAW, FALSE, 0);
  size_t at = 3;
  while (at < path.size()) {
    const size_t slash = path.find(L'\\', at);
    if (slash == WideString::npos) break;
    Fill(item);
    SendMessageW(window_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    HTREEITEM child = FindChild(item, path.substr(0, slash + 1));
    // A missing level ends the walk: the deepest folder found is selected and true is still
    // returned.
    if (!child) break;
    item = child;
    at = slash + 1;
  }
  SendMessageW(window_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  SendMessageW(window_, WM_SETREDRAW, TRUE, 0);
  SendMessageW(window_, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
  InvalidateRect(window_, nullptr, TRUE);
  return true;
}

std::string TShellTree::SelectedFolder() const {
  auto item = reinterpret_cast<HTREEITEM>(SendMessageW(window_, TVM_GETNEXTITEM, TVGN_CARET, 0));
  // Empty with no selection; otherwise the path ends in a backslash.
  if (!item) return std::string();
  TVITEMW data = {};
  data.mask = TVIF_PARAM;
  data.hItem = item;
  SendMessageW(window_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
  const auto index = static_cast<size_t>(data.lParam);
  if (index >= paths_.size()) return std::string();
  const WideString& path = paths_[index];
  return Utf16ToUtf8(std::u16string(path.begin(), path.end()));
}

// The custom colours: a selected item in its own font and background colour
// (when the layout set them), other items in the custom font colour.
LRESULT TShellTree::CustomDraw(NMTVCUSTOMDRAW& draw) const {
  if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
  const TTreeColours& colours = control_.TreeColours;
  if (draw.nmcd.uItemState & CDIS_SELECTED) {
    if (colours.HasSelFontCol) draw.clrText = LayoutColour(colours.CustomSelFontCol, TColourRole::SelectedText);
    if (colours.HasSelCol) draw.clrTextBk = LayoutColour(colours.CustomSelCol, TColourRole::SelectedBackground);
    // Clearing the selected and focus states stops the control painting its own highlight over
    // these colours.
    if (colours.HasSelFontCol || colours.HasSelCol) draw.nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED | CDIS_FOCUS);
  } else if (colours.HasFontCol) {
    draw.clrText = LayoutColour(colours.CustomFontCol, TColourRole::Text);
  }
  // Tells the control to use the colours set in draw.
  return CDRF_NEWFONT;
}

bool TShellTree::OnNotify(const NMHDR& header, LRESULT& result) {
  // False for other windows and codes, so the caller handles them.
  if (header.hwndFrom != window_) return false;
  switch (header.code) {
    case TVN_ITEMEXPANDINGW: {
      const auto& view = reinterpret_cast<const NMTREEVIEWW&>(header);
      // Fills before the item opens, so its children exist; FALSE lets the expansion go ahead.
      if (view.action & TVE_EXPAND) const_cast<TShellTree*>(this)->Fill(view.itemNew.hItem);
      result = FALSE;
      return true;
    }
    case NM_CUSTOMDRAW:
      result = CustomDraw(reinterpret_cast<NMTVCUSTOMDRAW&>(const_cast<NMHDR&>(header)));
      return true;
    default:
      return false;
  }
}
