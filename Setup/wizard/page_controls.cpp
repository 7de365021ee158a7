/*
 * Owns every page control and enforces the rules shared across all pages. Names must be
 * identifiers and unique without regard to case, and each new control starts with its kind's size
 * and flags. A separate pointer list keeps the stacking order, which SendToBack rearranges.
 * Checking a radio button clears all the others on the panel.
 */
#include "page_controls.h"

#include <algorithm>

#include "ansi_text.h"

namespace {
// Names must start with an ASCII letter or underscore and continue with letters, digits or
// underscores: "_a1" passes, "2nd" fails.
bool IsIdentifier(const std::string& name) {
  if (name.empty()) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// Creation sizes of the widget set's controls.
void ApplyDefaults(TPageControl& c) {
  struct Size {
    int32_t w, h;
  };
  // The table is indexed by TControlKind, so its 11 entries follow the enum's order: Label is
  // 65x13 and Radio is 113x17.
  static const Size sizes[] = {{65, 13},   {121, 21}, {121, 97}, {75, 25},  {105, 105}, {185, 41},
                               {50, 50},   {185, 89}, {185, 89}, {200, 40}, {113, 17}};
  const Size s = sizes[static_cast<int>(c.Kind)];
  c.Width = s.w;
  c.Height = s.h;
  // These defaults come before the layout's properties, which may override them.
  c.AutoSize = c.Kind == TControlKind::Label || c.Kind == TControlKind::Edit;
  c.Border = c.Kind == TControlKind::Edit || c.Kind == TControlKind::Memo || c.Kind == TControlKind::RichEdit ||
             c.Kind == TControlKind::ShellTreeView;
  if (c.Kind == TControlKind::Label || c.Kind == TControlKind::Panel || c.Kind == TControlKind::Radio)
    c.Colour = WidgetColour::SystemButtonFace;
}
}  // namespace

TPageControl& TPagePanel::Create(TControlKind kind, const std::string& name) {
  // Unnamed controls skip both checks, so any number of them may exist.
  if (!name.empty()) {
    if (!IsIdentifier(name)) Raise(EComponentError("'" + name + "' is not a valid component name"));
    for (const auto& c : controls_)
      if (AsciiSameText(c->Name, name)) Raise(EComponentError("A component named " + name + " already exists"));
  }
  auto control = std::make_unique<TPageControl>();
  control->Kind = kind;
  control->Name = name;
  ApplyDefaults(*control);
  controls_.push_back(std::move(control));
  // A new control is placed on top of the stacking order.
  zOrder_.push_back(controls_.back().get());
  return *controls_.back();
}

void TPagePanel::SendToBack(TPageControl& control) {
  auto it = std::find(zOrder_.begin(), zOrder_.end(), &control);
  // A control that is not in the list is ignored.
  if (it == zOrder_.end()) return;
  zOrder_.erase(it);
  zOrder_.insert(zOrder_.begin(), &control);
}

void TPagePanel::CheckRadio(TPageControl& control, bool checked) {
  control.Checked = checked;
  // Unchecking, or checking a control that is not a radio button, changes only that control's
  // flag.
  if (!checked || control.Kind != TControlKind::Radio) return;
  for (const auto& c : controls_)
    if (c.get() != &control && c->Kind == TControlKind::Radio) c->Checked = false;
}
