/*
 * Holds the main window's single design table, built on the first call to Form1Design, and two
 * queries over it. TakesInput sorts control kinds into those the operator edits or presses and
 * those that only show or hold content. WindowDesign::Find looks a control up by its design name.
 * The table lists five panels, four docked at the top and one filling the rest, each followed by
 * its children. Every entry carries its geometry, its start state and the numbers under which
 * Form1Texts turns its captions, hints, items, filters and extensions into translatable entries.
 */
#include "app/window_design.h"

#include <algorithm>

namespace v5 {

using enum ControlKind;

// Five of the nine kinds take input. Panels, labels, the progress bar and the log do not, so the
// log is not among them even though it has a tab order of its own (2 within Pbot).
bool TakesInput(ControlKind kind) {
  return kind == Edit || kind == FileEdit || kind == CheckBox || kind == RadioGroup || kind == Button;
}

// A linear search in table order that compares the characters of the names, not the pointers, so a
// name built at run time still matches. The first control with that name wins, and an unknown name
// gives nullptr. c.name must not be null.
const ControlDesign* WindowDesign::Find(std::string_view wanted) const {
  auto it =
      std::find_if(controls.begin(), controls.end(), [wanted](const auto& c) { return c.name == wanted; });
  // The pointer points into controls, so it stays valid as long as the WindowDesign does; for
  // Form1Design, that is the rest of the program.
  return it == controls.end() ? nullptr : &*it;
}

namespace {

// The outer window width, frame included, which is also the design width of each of the five
// top-level panels.
constexpr int kWidth = 399;
// The outer window height, frame included. The fill panel's design height is derived from it: 653
// - 68 = 585, where 68 is the address panel's height.
constexpr int kHeight = 653;
// The background of the window and of four of the five panels; the expert panel alone takes
// kExpert.
constexpr Colour kWindow{129, 254, 225};
constexpr Colour kExpert{190, 250, 238};

}  // namespace

// The table is built on the first call, and every later call returns the same object. C++ runs
// that first initialisation only once, even when several threads call at the same moment.
const WindowDesign& Form1Design() {
  // Entry order matters: each panel comes before its children, and the children follow their tab
  // order. At start, the expert, MPFS and configuration panels are hidden. Text numbers must be
  // unique across this table and the fixed entries of Form1Texts (1, 10, 12 to 16), since
  // WindowTexts::Find returns the first match. Rporadi's items number 37 is the one kOrderItems
  // names. lfv, TargetSystemEdit, Fname, the progress bar and the log carry no numbers, so none of
  // their texts become translatable entries.
  static const WindowDesign design{
      "Form1",
      "Vandu5 - Firmware download (ver.2.0)",
      1,
      kWidth,
      kHeight,
      kWindow,
      // clang-format off
      {
          // expert panel
          {.name = "Padmin", .kind = Panel, .parent = "", .width = kWidth, .height = 89, .tabOrder = 0,
           .visible = false, .dock = Dock::Top, .colour = kExpert},
          {.name = "Label5", .kind = Label, .parent = "Padmin", .left = 12, .top = 12, .text = "Verze",
           .textNumber = 34},
          {.name = "lfv", .kind = Edit, .parent = "Padmin", .left = 60, .top = 8, .width = 53, .height = 21,
           .tabOrder = 0, .text = "1.0.00"},
          {.name = "LMDButton2", .kind = Button, .parent = "Padmin", .left = 120, .top = 8, .width = 41,
           .height = 22, .tabOrder = 1, .text = "Crypt", .textNumber = 31},
          {.name = "Rporadi", .kind = RadioGroup, .parent = "Padmin", .left = 172, .top = 8, .width = 113,
           .height = 69, .tabOrder = 2, .text = "Pořadí", .items = {"MPFS - CF - FW", "FW - CF - MPFS"},
           .itemIndex = 0, .textNumber = 36, .itemsNumber = 37},
          {.name = "Lres", .kind = CheckBox, .parent = "Padmin", .left = 12, .top = 40, .width = 65,
           .height = 17, .tabOrder = 3, .text = "Restart", .hint = "Restart po upgrade", .enabled = false,
           .textNumber = 45, .hintNumber = 75},
          // address panel
          {.name = "Phlav", .kind = Panel, .parent = "", .width = kWidth, .height = 68, .tabOrder = 1,
           .dock = Dock::Top, .colour = kWindow},
          {.name = "Label2", .kind = Label, .parent = "Phlav", .left = 8, .top = 12, .text = "IP adresa Vandu5",
           .bold = true, .textNumber = 61},
          {.name = "TargetSystemEdit", .kind = Edit, .parent = "Phlav", .left = 124, .top = 8, .width = 133,
           .height = 21, .tabOrder = 0, .text = "192.168.1.103", .bold = true, .fontPixels = 13},
          {.name = "LMDButton5", .kind = Button, .parent = "Phlav", .left = 292, .top = 8, .width = 75,
           .height = 21, .tabOrder = 1, .text = "Pošli vše", .visible = false, .textNumber = 62},
          {.name = "chmpfs", .kind = CheckBox, .parent = "Phlav", .left = 8, .top = 44, .width = 61,
           .height = 17, .tabOrder = 2, .text = "MPFS", .hint = "Zobraz panel MPFS", .textNumber = 79,
           .hintNumber = 78},
          {.name = "chcf", .kind = CheckBox, .parent = "Phlav", .left = 78, .top = 44, .width = 59,
           .height = 17, .tabOrder = 3, .text = "Konfig.", .hint = "Zobraz panel kofigurace", .textNumber = 77,
           .hintNumber = 76},
          {.name = "Charp", .kind = CheckBox, .parent = "Phlav", .left = 148, .top = 44, .width = 69,
           .height = 17, .tabOrder = 4, .text = "ARP", .hint = "Vymazat ARP záznam před  upgradem",
           .textNumber = 81, .hintNumber = 80},
          {.name = "chclog", .kind = CheckBox, .parent = "Phlav", .left = 218, .top = 44, .width = 77,
           .height = 17, .tabOrder = 5, .text = "Clear Log", .hint = "Vymazat výpis před odesláním dat",
           .textNumber = 85, .hintNumber = 84},
          // web image panel
          {.name = "Pmpfs", .kind = Panel, .parent = "", .width = kWidth, .height = 56, .tabOrder = 2,
           .visible = false, .dock = Dock::Top, .colour = kWindow},
          {.name = "Label1", .kind = Label, .parent = "Pmpfs", .left = 8, .top = 4, .text = "Soubor MPFS :",
           .textNumber = 63},
          {.name = "LMDButton3", .kind = Button, .parent = "Pmpfs", .left = 320, .top = 4, .width = 54,
           .height = 20, .tabOrder = 0, .text = "Pošli", .textNumber = 64},
          {.name = "mpfsname", .kind = FileEdit, .parent = "Pmpfs", .left = 4, .top = 28, .width = 370,
           .height = 21, .tabOrder = 1, .filter = "BIN|*.bin", .defaultExt = "bin", .stretchRight = true,
           .filterNumber = 65, .defaultExtNumber = 66},
          // configuration panel
          {.name = "Pconf", .kind = Panel, .parent = "", .width = kWidth, .height = 70, .tabOrder = 3,
           .visible = false, .dock = Dock::Top, .colour = kWindow},
          {.name = "Label3", .kind = Label, .parent = "Pconf", .left = 8, .top = 4,
           .text = "Soubor konfigurace :", .textNumber = 67},
          {.name = "LMDButton4", .kind = Button, .parent = "Pconf", .left = 320, .top = 4, .width = 54,
           .height = 20, .tabOrder = 0, .text = "Pošli", .textNumber = 70},
          {.name = "cfname", .kind = FileEdit, .parent = "Pconf", .left = 4, .top = 42, .width = 370,
           .height = 21, .tabOrder = 1, .filter = "VANDU5|*.vnd|VANDU5 záloha|*.vnd$$$|MIRT8|*.mr8",
           .defaultExt = "vnd", .stretchRight = true, .filterNumber = 68, .defaultExtNumber = 69},
          {.name = "uleth", .kind = CheckBox, .parent = "Pconf", .left = 8, .top = 24, .width = 65,
           .height = 18, .tabOrder = 2, .text = "Ulož eth.", .hint = "IP adr., Maska. Brana, DNS server",
           .textNumber = 72, .hintNumber = 71},
          {.name = "ulad", .kind = CheckBox, .parent = "Pconf", .left = 78, .top = 24, .width = 62,
           .height = 18, .tabOrder = 3, .text = "Ulož AD", .hint = "Uložit kalibrační konstanty",
           .textNumber = 74, .hintNumber = 73},
          {.name = "chds", .kind = CheckBox, .parent = "Pconf", .left = 148, .top = 24, .width = 69,
           .height = 17, .tabOrder = 4, .text = "Ulož DS", .hint = "Uložit sériová čísla teploměrů",
           .textNumber = 83, .hintNumber = 82},
          {.name = "chzal", .kind = CheckBox, .parent = "Pconf", .left = 218, .top = 24, .width = 65,
           .height = 17, .tabOrder = 5, .text = "Záloha", .hint = "Vytvoření zálohy", .textNumber = 87,
           .hintNumber = 86},
          // client area; its design height is what is left under the address panel at start
          {.name = "Pbot", .kind = Panel, .parent = "", .width = kWidth, .height = kHeight - 68, .tabOrder = 4,
           .dock = Dock::Fill, .colour = kWindow},
          {.name = "Label4", .kind = Label, .parent = "Pbot", .left = 8, .top = 4, .text = "Soubor FW :",
           .textNumber = 18},
          {.name = "LMDButton1", .kind = Button, .parent = "Pbot", .left = 320, .top = 4, .width = 54,
           .height = 20, .tabOrder = 0, .text = "Pošli", .textNumber = 21},
          {.name = "Fname", .kind = FileEdit, .parent = "Pbot", .left = 4, .top = 28, .width = 370,
           .height = 21, .tabOrder = 1, .filter = "BIN|*.bin", .defaultExt = "bin", .stretchRight = true},
          {.name = "ProgressBar1", .kind = ProgressBar, .parent = "Pbot", .left = 5, .top = 60, .width = 368,
           .height = 9, .visible = false, .stretchRight = true},
          {.name = "log", .kind = Log, .parent = "Pbot", .left = 4, .top = 72, .width = 370, .height = 257,
           .tabOrder = 2, .stretchRight = true, .stretchDown = true},
      }};
  // clang-format on
  return design;
}

}  // namespace v5
