/*
 * Maps each translatable text number of a window to a pair of functions that read and write one
 * widget property. The setters take UTF-8 text and pass it through DisplayText. The main window's
 * map starts from its caption and the log's menu items, then adds entries for every control in
 * Form1Design found by object name, choosing the property by widget type. The login dialog's map
 * is a fixed set of numbers 1 to 6. SetBoundText writes through whichever map it is given.
 */
#include "gui/text_bindings.h"

#include <QAction>

#include "app/language_file.h"
#include "app/window_design.h"
#include "app/window_texts.h"
#include "gui/login_dialog.h"
#include "gui/main_window.h"

namespace v5::qt {
namespace {

TextBinding Caption(QWidget* w) {
  return {[w] { return w->windowTitle(); }, [w](const std::string& t) { w->setWindowTitle(DisplayText(t)); }};
}

TextBinding Hint(QWidget* w) {
  return {[w] { return w->toolTip(); }, [w](const std::string& t) { w->setToolTip(DisplayText(t)); }};
}

TextBinding Text(QAbstractButton* b) {
  return {[b] { return b->text(); }, [b](const std::string& t) { b->setText(DisplayText(t)); }};
}

TextBinding Text(QAction* a) {
  return {[a] { return a->text(); }, [a](const std::string& t) { a->setText(DisplayText(t)); }};
}

// Labels size themselves to their text.
TextBinding Text(QLabel* l) {
  return {[l] { return l->text(); },
          [l](const std::string& t) {
            l->setText(DisplayText(t));
            // Resizes after the text changes; otherwise a longer translation would be clipped at
            // the label's old width.
            l->adjustSize();
          }};
}

TextBinding Filter(QtFileEdit* e) {
  return {[e] { return ToQ(e->Filter()); }, [e](const std::string& t) { e->SetFilter(t); }};
}

TextBinding DefaultExt(QtFileEdit* e) {
  return {[e] { return ToQ(e->DefaultExt()); }, [e](const std::string& t) { e->SetDefaultExt(t); }};
}

}  // namespace

QString DisplayText(const std::string& text) {
  QString q = ToQ(text);
  // Only CR LF pairs are replaced: "a\r\nb" becomes "a\nb", and a lone CR stays.
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return q;
}

void SetBoundText(const TextBindings& bindings, int number, const std::string& text) {
  auto it = bindings.find(number);
  // An unknown number is ignored.
  if (it != bindings.end()) it->second.set(text);
}

TextBindings MainWindowTextBindings(MainWindow& w) {
  const WindowDesign& design = Form1Design();
  // These keys go in first; emplace never overwrites, so a control number that equals one of them
  // leaves the earlier binding in place.
  TextBindings bindings{
      {design.captionNumber, Caption(&w)},
      {kLogClearItem, Text(w.log->clearItem())},
      {kLogSaveItem, Text(w.log->saveItem())},
  };
  // The controls' texts, where their design gives them a number.
  for (const ControlDesign& c : design.controls) {
    // Looks the control up by its design name; a design control with no such widget gets no
    // bindings.
    QWidget* widget = w.findChild<QWidget*>(QLatin1String(c.name));
    if (!widget) continue;
    if (c.textNumber != 0) {
      // The widget's type decides what the text number sets: a label's text, a button's text or a
      // group box's title, tried in that order. Any other widget type gets no text binding.
      if (auto* label = qobject_cast<QLabel*>(widget))
        bindings.emplace(c.textNumber, Text(label));
      else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        bindings.emplace(c.textNumber, Text(button));
      else if (auto* group = qobject_cast<QGroupBox*>(widget))
        bindings.emplace(c.textNumber,
                         TextBinding{[group] { return group->title(); },
                                     [group](const std::string& t) { group->setTitle(DisplayText(t)); }});
    }
    // Any widget type can carry a tooltip number.
    if (c.hintNumber != 0) bindings.emplace(c.hintNumber, Hint(widget));
    // The get side joins the radio items with LF, and the set side makes one item of each line
    // that SplitLines yields.
    if (auto* group = dynamic_cast<QtRadioGroup*>(widget); group && c.itemsNumber != 0)
      bindings.emplace(c.itemsNumber, TextBinding{[group] { return group->Items().join(u'\n'); },
                                                  [group](const std::string& t) {
                                                    QStringList items;
                                                    for (const std::string& item : SplitLines(t))
                                                      items << ToQ(item);
                                                    group->SetItems(items);
                                                  }});
    // Only file edits take the filter and default-extension numbers.
    if (auto* file = dynamic_cast<QtFileEdit*>(widget)) {
      if (c.filterNumber != 0) bindings.emplace(c.filterNumber, Filter(file));
      if (c.defaultExtNumber != 0) bindings.emplace(c.defaultExtNumber, DefaultExt(file));
    }
  }
  return bindings;
}

TextBindings LoginDialogTextBindings(LoginDialog& d) {
  // The login dialog has a fixed numbering, not one taken from a design.
  return {
      {1, Caption(&d)},        {2, Text(d.Label1)},     {3, Text(d.Label2)},
      {4, Text(d.LMDButton1)}, {5, Text(d.LMDButton2)}, {6, Text(d.ulpass)},
  };
}

}  // namespace v5::qt
