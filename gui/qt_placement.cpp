#include "gui/qt_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "app/screen_fit.h"

namespace v5::qt {
namespace {

QScreen* Primary() {
  return QGuiApplication::primaryScreen();
}

// Widths of the frame on each side: the outer rectangle less the client one.
QMargins Frame(const QWidget* w) {
  const QRect outer = w->frameGeometry(), inner = w->geometry();
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

// The screen that shows most of `r`; the primary one when none shows any of it.
QScreen* ScreenShowing(const QRect& r) {
  QScreen* best = nullptr;
  qint64 most = 0;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect shown = s->geometry().intersected(r);
    const qint64 area = qint64(shown.width()) * shown.height();
    if (area > most) {
      most = area;
      best = s;
    }
  }
  return best ? best : Primary();
}

WindowRect ToWindowRect(const QRect& r) {
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

bool ProgramPlacesWindows() {
  return QGuiApplication::platformName() != QLatin1String("wayland");
}

}  // namespace

QRect KeptOnScreen(QRect outer, const QWidget* mainWindow) {
  QScreen* screen = ScreenShowing(mainWindow ? mainWindow->frameGeometry() : outer);
  if (!screen) return outer;
  const WindowRect placed = MoveInside(ToWindowRect(outer), ToWindowRect(screen->availableGeometry()));
  return QRect(QPoint(placed.left, placed.top), outer.size());
}

void KeepOnScreen(QWidget* window, const QWidget* mainWindow) {
  const QRect outer = window->frameGeometry();
  const QRect placed = KeptOnScreen(outer, mainWindow);
  if (placed != outer && ProgramPlacesWindows()) window->move(placed.topLeft());
}

QtPlacement::QtPlacement(QWidget* window, bool mainWindow) : w_(window), main_(mainWindow) {}

WindowPlacement QtPlacement::Placement() const {
  WindowPlacement p;
  const Qt::WindowStates state = w_->windowState();
  p.showCmd = state & Qt::WindowMinimized ? 2 : state & (Qt::WindowMaximized | Qt::WindowFullScreen) ? 3 : 1;
  if (QScreen* s = Primary()) {
    p.pixelsPerInch = qRound(s->logicalDotsPerInch());
    p.screenWidth = s->size().width();
    p.screenHeight = s->size().height();
  }
  QRect outer = w_->frameGeometry();
  if (p.showCmd != 1 && w_->normalGeometry().isValid()) outer = w_->normalGeometry().marginsAdded(Frame(w_));
  p.normPos = {outer.left(), outer.top(), outer.left() + outer.width(), outer.top() + outer.height()};
  return p;
}

void QtPlacement::SetNormalRect(const WindowRect& r) {
  QRect want(r.left, r.top, std::max(1, r.right - r.left), std::max(1, r.bottom - r.top));
  if (QScreen* s = Primary()) {
    // Never larger than the desktop, unless the window already is (a small screen).
    want.setSize(
        want.size().boundedTo(s->availableVirtualGeometry().size().expandedTo(w_->frameGeometry().size())));
    bool shown = false;
    for (QScreen* any : QGuiApplication::screens())
      shown = shown || any->availableGeometry().intersects(want);
    if (!shown) want.moveCenter(s->availableGeometry().center());
    // A prompt keeps to the screen of the window it belongs to; the main window to its own.
    const QWidget* owner = main_ || !w_->parentWidget() ? nullptr : w_->parentWidget()->window();
    want = KeptOnScreen(want, owner);
  }
  unframed_ = Frame(w_).isNull() ? want : QRect();
  if (unframed_.isValid() && w_->windowHandle()) w_->windowHandle()->installEventFilter(this);
  Apply(want);
}

void QtPlacement::Apply(QRect outer) {
  w_->resize(outer.size().shrunkBy(Frame(w_)));
  if (ProgramPlacesWindows()) w_->move(outer.topLeft());
}

bool QtPlacement::eventFilter(QObject* watched, QEvent* e) {
  // The native window learns of its frame (the widget hears nothing of it); by its first exposure
  // after that, the window manager has settled the first placement.
  if (unframed_.isValid() && watched == w_->windowHandle() && e->type() == QEvent::Expose &&
      !Frame(w_).isNull()) {
    const QRect outer = std::exchange(unframed_, QRect());
    watched->removeEventFilter(this);
    // A maximised or minimised window keeps its state; only a normal one is placed again.
    if (!(w_->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
      Apply(outer);
  }
  return false;
}

void QtPlacement::SetShow(WindowShow show) {
  switch (show) {
    case WindowShow::Maximised:
      w_->setWindowState(w_->windowState() | Qt::WindowMaximized);
      break;
    case WindowShow::Minimised:
      // Shown normal first; the window is minimised once the showing is over.
      if (main_) QTimer::singleShot(0, w_, [w = w_] { w->showMinimized(); });
      break;
    case WindowShow::Normal:
      break;
  }
}

}  // namespace v5::qt
