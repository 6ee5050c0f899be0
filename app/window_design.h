// The main window's design, written once for every front end: each control's name, kind, parent
// panel, place, size, design texts, tab order, colour and the numbers of its translatable texts.
// A front end builds its widgets from this table and keeps no design values of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace v5 {

enum class ControlKind { Panel, Label, Edit, FileEdit, CheckBox, RadioGroup, Button, ProgressBar, Log };

// The kinds the operator works with: they are locked while a command runs.
bool TakesInput(ControlKind kind);

struct Colour {
  int red = 0, green = 0, blue = 0;
};

// How a panel takes its place in the window: the panels with Dock::Top are stacked from the top at
// their own height (a hidden one takes no room); the Dock::Fill panel takes what is left under them.
enum class Dock { None, Top, Fill };

struct ControlDesign {
  const char* name;
  ControlKind kind;
  const char* parent;  // a panel's name; "" for the window itself
  // Within the parent. A label's width and height are 0: it sizes itself to its text.
  int left = 0, top = 0, width = 0, height = 0;
  int tabOrder = -1;   // within the parent; -1: takes no part in the tab order
  std::string text{};  // a label's, button's or check box's caption, an edit's text, a radio group's title
  std::string hint{};  // the tool tip
  std::vector<std::string> items{};  // a radio group's items
  std::string filter{};              // a file edit's open-dialog filter ("Name|*.ext|...")
  std::string defaultExt{};          // a file edit's default extension, without its dot
  int itemIndex = -1;                // a radio group's chosen item at start
  bool visible = true, enabled = true;
  bool bold = false;
  int fontPixels = 0;  // 0: the window's font size
  // A child that keeps its distance to the parent's right and/or bottom edge: it stretches with it.
  bool stretchRight = false, stretchDown = false;
  Dock dock = Dock::None;
  Colour colour{};  // a panel's background
  // Numbers of the translatable texts (0: none) in the window's section of a language file.
  int textNumber = 0, hintNumber = 0, itemsNumber = 0, filterNumber = 0, defaultExtNumber = 0;
};

struct WindowDesign {
  const char* name;  // the window's design name, which its caption's translatable text belongs to
  std::string caption;
  int captionNumber;
  int outerWidth, outerHeight;  // frame included
  Colour colour;
  // Parents come before their children, and the children of one parent in their tab order: a front
  // end whose focus moves in creation order may create the controls in this order.
  std::vector<ControlDesign> controls;

  const ControlDesign* Find(std::string_view name) const;
};

// TForm1, the main window.
const WindowDesign& Form1Design();

}  // namespace v5
