#include "gui/text_bindings.h"

#include <QAction>

#include "app/language_file.h"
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
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return q;
}

void SetBoundText(const TextBindings& bindings, int number, const std::string& text) {
  auto it = bindings.find(number);
  if (it != bindings.end()) it->second.set(text);
}

TextBindings MainWindowTextBindings(MainWindow& w) {
  QtRadioGroup* order = w.Rporadi;
  return {
      {1, Caption(&w)},
      {12, Text(w.log->clearItem())},
      {13, Text(w.log->saveItem())},
      {18, Text(w.Label4)},
      {21, Text(w.LMDButton1)},
      {31, Text(w.LMDButton2)},
      {34, Text(w.Label5)},
      {36,
       {[order] { return order->title(); },
        [order](const std::string& t) { order->setTitle(DisplayText(t)); }}},
      {37,
       {[order] { return order->Items().join(u'\n'); },
        [order](const std::string& t) {
          QStringList items;
          for (const std::string& item : SplitLines(t)) items << ToQ(item);
          order->SetItems(items);
        }}},
      {45, Text(w.Lres)},
      {61, Text(w.Label2)},
      {62, Text(w.LMDButton5)},
      {63, Text(w.Label1)},
      {64, Text(w.LMDButton3)},
      {65, Filter(w.mpfsname)},
      {66, DefaultExt(w.mpfsname)},
      {67, Text(w.Label3)},
      {68, Filter(w.cfname)},
      {69, DefaultExt(w.cfname)},
      {70, Text(w.LMDButton4)},
      {71, Hint(w.uleth)},
      {72, Text(w.uleth)},
      {73, Hint(w.ulad)},
      {74, Text(w.ulad)},
      {75, Hint(w.Lres)},
      {76, Hint(w.chcf)},
      {77, Text(w.chcf)},
      {78, Hint(w.chmpfs)},
      {79, Text(w.chmpfs)},
      {80, Hint(w.Charp)},
      {81, Text(w.Charp)},
      {82, Hint(w.chds)},
      {83, Text(w.chds)},
      {84, Hint(w.chclog)},
      {85, Text(w.chclog)},
      {86, Hint(w.chzal)},
      {87, Text(w.chzal)},
  };
}

TextBindings LoginDialogTextBindings(LoginDialog& d) {
  return {
      {1, Caption(&d)},        {2, Text(d.Label1)},     {3, Text(d.Label2)},
      {4, Text(d.LMDButton1)}, {5, Text(d.LMDButton2)}, {6, Text(d.ulpass)},
  };
}

}  // namespace v5::qt
