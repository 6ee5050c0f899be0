// The translatable texts of the two windows: for each, the number that language files use for it,
// the control and property it belongs to, and its built-in text. The numbers never change, since
// language files refer to the texts by them alone.
#pragma once

#include <string>
#include <vector>

namespace v5 {

struct TranslatableText {
  int number;
  const char* control;   // the design name; the window itself for its caption
  const char* property;  // Caption, Hint, Title, Items, Filter, ...
  std::string builtIn;   // a list property holds its items separated by CR LF
};

struct WindowTexts {
  const char* section;                    // the window's name: its section in a language file
  std::vector<TranslatableText> entries;  // ascending numbers

  const TranslatableText* Find(int number) const;
};

// TForm1, section "Form1": its controls' texts are those of its design (app/window_design.h).
const WindowTexts& Form1Texts();
// TFlogin, section "Flogin".
const WindowTexts& FloginTexts();

// Entry numbers of the main window's texts that the logic keeps rather than a control: the open
// dialog's title and the HTTP client's design values.
inline constexpr int kOpenDialogTitle = 10;
inline constexpr int kHttpContentType = 14;
inline constexpr int kHttpAccept = 15;
inline constexpr int kHttpUserAgent = 16;
// The log's pop-up menu items, which the window design does not list.
inline constexpr int kLogClearItem = 12;
inline constexpr int kLogSaveItem = 13;
// The order radio group's items.
inline constexpr int kOrderItems = 37;

}  // namespace v5
