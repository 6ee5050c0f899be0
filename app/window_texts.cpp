/*
 * Builds the two windows' tables of translatable texts. Form1's table is derived from its window
 * design, plus the caption and six fixed entries for parts the design does not list, and is then
 * sorted by number. Flogin's table is written out directly. Each table is a function-local static,
 * built on first use and kept for the program's life.
 */
#include "app/window_texts.h"

#include <algorithm>
#include <utility>

#include "app/window_design.h"

namespace v5 {

// A linear scan, so it needs no particular order. It returns the first entry with the number, or
// nullptr when none has it.
const TranslatableText* WindowTexts::Find(int number) const {
  auto it =
      std::find_if(entries.begin(), entries.end(), [number](const auto& e) { return e.number == number; });
  return it == entries.end() ? nullptr : &*it;
}

namespace {

std::string JoinLines(const std::vector<std::string>& items) {
  std::string joined;
  // CR LF goes only between items: two items give one string with one CR LF, and an empty list
  // gives "".
  for (const std::string& item : items) joined += (joined.empty() ? "" : "\r\n") + item;
  return joined;
}

// The controls' texts come from the window design; the rest belong to no control of it.
WindowTexts MakeForm1Texts() {
  const WindowDesign& design = Form1Design();
  WindowTexts texts{
      "Form1",
      {
          {design.captionNumber, design.name, "Caption", design.caption},
          {kOpenDialogTitle, "OpenDialog", "Title", "Vyber soubor ..."},
          {kLogClearItem, "Clear1", "Caption", "Clear"},
          {kLogSaveItem, "SaveLog1", "Caption", "Uložit log..."},
          {kHttpContentType, "IdHTTP1", "Request.ContentType", "text/html"},
          {kHttpAccept, "IdHTTP1", "Request.Accept", "text/html, */*"},
          {kHttpUserAgent, "IdHTTP1", "Request.UserAgent", "Mozilla/3.0 (compatible; Indy Library)"},
      }};
  for (const ControlDesign& c : design.controls) {
    // Each control offers up to five texts, kept only when their number is non-zero. For example,
    // Label5 yields only its caption (34), and Rporadi yields its caption (36) and its two items
    // joined (37).
    const std::pair<int, TranslatableText> owned[] = {
        {c.textNumber, {c.textNumber, c.name, "Caption", c.text}},
        {c.hintNumber, {c.hintNumber, c.name, "Hint", c.hint}},
        {c.itemsNumber, {c.itemsNumber, c.name, "Items", JoinLines(c.items)}},
        {c.filterNumber, {c.filterNumber, c.name, "Filter", c.filter}},
        {c.defaultExtNumber, {c.defaultExtNumber, c.name, "DefaultExt", c.defaultExt}},
    };
    for (const auto& [number, entry] : owned)
      if (number != 0) texts.entries.push_back(entry);
  }
  // The fixed entries are pushed first, so this sort is what makes the numbers ascend, from
  // caption 1, through 10 to 16, to the controls' 18 and up.
  std::sort(texts.entries.begin(), texts.entries.end(),
            [](const auto& a, const auto& b) { return a.number < b.number; });
  return texts;
}

}  // namespace

const WindowTexts& Form1Texts() {
  static const WindowTexts texts = MakeForm1Texts();
  return texts;
}

const WindowTexts& FloginTexts() {
  static const WindowTexts texts{"Flogin",
                                 {
                                     {1, "Flogin", "Caption", "Login"},
                                     {2, "Label1", "Caption", "Jméno"},
                                     {3, "Label2", "Caption", "Heslo"},
                                     {4, "LMDButton1", "Caption", "OK"},
                                     {5, "LMDButton2", "Caption", "Zruš"},
                                     {6, "ulpass", "Caption", "Uložit heslo"},
                                 }};
  return texts;
}

}  // namespace v5
