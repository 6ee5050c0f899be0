// What the window and the dialog share in their look and placement.
#pragma once

#include <QColor>
#include <QFont>
#include <QSize>

#include "app/window_design.h"

class QWidget;

namespace v5::qt {

inline QColor ToQColor(const Colour& c) {
  return QColor(c.red, c.green, c.blue);
}

// 8-point sans serif at the desktop's usual 96 dpi: 11 pixels high.
QFont DefaultFont();

// Background colour (the main window's) and default font of a top-level window.
void ApplyWindowLook(QWidget* window);

// Gives `root` and every widget in it the window's style: the desktop style with the tighter
// check-box spacing of the reference layout and "*" for password characters.
void ApplyControlStyle(QWidget* root);

// Sizes a shown top-level window so that its outer size, frame included, is `outer`.
void FitOuterSize(QWidget* window, QSize outer);

}  // namespace v5::qt
