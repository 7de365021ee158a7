// Page controls as data: what a layout file describes, kept without any
// window so the page model runs (and is tested) the same with or without a
// screen. The window layer creates one real control per TPageControl and
// keeps it in step when the model reports a change (wizard_view.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gradient_gauge.h"
#include "tarn_error.h"

// The widget set's colour values: low byte red, then green, then blue;
// values with the top bit set name a system colour by its index.
namespace WidgetColour {
inline constexpr int32_t White = 0xFFFFFF;
inline constexpr int32_t Black = 0x000000;
inline constexpr int32_t SystemWindow = static_cast<int32_t>(0x80000005u);
inline constexpr int32_t SystemWindowText = static_cast<int32_t>(0x80000008u);
inline constexpr int32_t SystemButtonFace = static_cast<int32_t>(0x8000000Fu);
}  // namespace WidgetColour

// A bad or duplicate control name: the widget set's naming error.
class EComponentError : public ETarnError {
 public:
  using ETarnError::ETarnError;
};

// The layout types, by their keywords "tlabel" ... "tradio".
enum class TControlKind { Label, Edit, ShellTreeView, Button, Image, Panel, Bevel, Memo, RichEdit, ProgressBar, Radio };

struct TControlFont {
  std::string Face = "MS Shell Dlg 2";
  int32_t Size = 8;  // points
  int32_t Colour = WidgetColour::SystemWindowText;
  bool Bold = false;
};

// Custom colours of a folder tree; each one counts only once it was set.
struct TTreeColours {
  bool HasSelFontCol = false, HasFontCol = false, HasSelCol = false;
  int32_t CustomSelFontCol = 0, CustomFontCol = 0, CustomSelCol = 0;
};

struct TPageControl {
  TControlKind Kind = TControlKind::Label;
  std::string Name;  // case as the layout wrote it; may be empty
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool Enabled = true;
  bool Visible = true;

  // Labels, radio buttons and panels show Caption; edit boxes, multi-line
  // edits and rich-text boxes show Text. A panel's caption holds only what
  // the ANSI code page can (others became "?").
  std::u16string Caption;
  std::u16string Text;

  TControlFont Font;
  bool ParentFont = true;  // false once a layout set a font property
  int32_t Colour = WidgetColour::SystemWindow;  // background of edits, rich-text boxes, trees
  bool Border = true;
  bool AutoSize = false;
  bool WordWrap = false;
  bool Transparent = false;
  bool Checked = false;  // radio buttons; one per panel (see TPagePanel::CheckRadio)

  // Rich-text box: the package entry's bytes, rich text or plain, as the
  // window layer's rich-text loader decides.
  std::string RichTextEntry;
  std::string RichText;

  // Image: the package entry's bytes; the entry name's extension chooses the
  // decoder (bitmap, icon, metafile, JPEG). Decode them from memory: the
  // entry name comes from the package and is no safe file name. Tile is set
  // only when a picture was there to tile.
  std::string PictureEntry;
  std::string Picture;
  bool Stretch = false, Tile = false, Center = false;

  // Folder tree.
  TTreeColours TreeColours;
  // The folder the tree should show selected (ends in "\"), and the path to
  // open the tree down to (empty: no expanding); set by the page model.
  std::string TreeFolder;
  std::string TreeExpandPath;

  // Progress bar.
  TGradGauge Gauge;
};

// The page panel: owner of every control of every page. Names are unique
// across all pages (ignoring case) because they share this one owner.
class TPagePanel {
 public:
  int32_t Colour = WidgetColour::White;

  // Creates a control with its kind's defaults. Raises EComponentError for a
  // name that is not an identifier or that another control already has.
  TPageControl& Create(TControlKind kind, const std::string& name);
  // Moves the control behind all others.
  void SendToBack(TPageControl& control);
  // Selects a radio button and clears every other radio button of the panel,
  // as radio buttons sharing a parent do.
  void CheckRadio(TPageControl& control, bool checked);

  // Every control, lowest first (the window layer stacks them this way).
  const std::vector<TPageControl*>& ZOrder() const { return zOrder_; }
  size_t Count() const { return controls_.size(); }

 private:
  std::vector<std::unique_ptr<TPageControl>> controls_;
  std::vector<TPageControl*> zOrder_;
};
