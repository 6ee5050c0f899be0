#include "gui/command_input.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>
#include <algorithm>

namespace v5::qt {
namespace {

// The top-level window a widget belongs to; a pop-up (menu, combo list) belongs to the window
// that opened it.
QWidget* OwningWindow(QWidget* w) {
  QWidget* top = w->window();
  while (top->windowType() == Qt::Popup && top->parentWidget()) top = top->parentWidget()->window();
  return top;
}

// The kinds of event that carry the operator's input.
bool IsInput(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

void CommandInputFilter::Start() {
  fenced_.clear();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) fenced_.emplace_back(w);
  if (!active_) qApp->installEventFilter(this);
  active_ = true;
}

void CommandInputFilter::Stop() {
  if (active_) qApp->removeEventFilter(this);
  active_ = false;
  fenced_.clear();
}

bool CommandInputFilter::Fenced(QObject* target) const {
  // Input reaches a window first and then its widget; actions and shortcuts belong to a widget.
  for (QObject* o = target; o; o = o->parent()) {
    if (auto* window = qobject_cast<QWindow*>(o))
      return std::any_of(fenced_.begin(), fenced_.end(),
                         [window](const QPointer<QWidget>& w) { return w && w->windowHandle() == window; });
    if (auto* widget = qobject_cast<QWidget*>(o)) {
      QWidget* top = OwningWindow(widget);
      return std::any_of(fenced_.begin(), fenced_.end(),
                         [top](const QPointer<QWidget>& w) { return w == top; });
    }
  }
  return false;
}

bool CommandInputFilter::eventFilter(QObject* watched, QEvent* event) {
  return active_ && IsInput(*event) && Fenced(watched);
}

}  // namespace v5::qt
