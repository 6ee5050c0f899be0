#include "platform/qt/qt_look.h"

#include <QPalette>
#include <QWidget>

#include "platform/qt/qt_controls.h"

namespace v5::qt {

QFont DefaultFont() {
  QFont f(QStringLiteral("Sans Serif"));
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(11);
  return f;
}

void ApplyWindowLook(QWidget* window) {
  QPalette p = window->palette();
  p.setColor(QPalette::Window, kWindowColour);
  window->setPalette(p);
  window->setAutoFillBackground(true);
  window->setFont(DefaultFont());
}

void FitOuterSize(QWidget* window, QSize outer) {
  // The frame is known only once the window manager has framed the window; without one the
  // outer size is the client size.
  const QSize frame = window->frameGeometry().size() - window->geometry().size();
  window->resize(outer - frame);
}

}  // namespace v5::qt
