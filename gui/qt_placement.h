// A Qt top-level window as the settings file places it. "NormPos" is the outer rectangle, frame
// included, in logical pixels; "PixelsPerInch" the primary screen's logical dots per inch; the key
// suffix the primary screen's size; "ShowCmd" the window state; "Flags" 0 and "MinMaxPos"
// -1,-1,-1,-1, as Qt places minimised and maximised windows itself.
#pragma once

#include <QObject>
#include <QRect>

#include "frontend/placement.h"

class QWidget;

namespace v5::qt {

// `outer`, a window's outer rectangle, moved by the least distance that brings it fully inside the
// work area of the screen that shows `mainWindow` (null: of the screen that shows most of `outer`,
// which is where a main window being placed will be).
QRect KeptOnScreen(QRect outer, const QWidget* mainWindow);

// Moves a window that may be placed by the program (not on Wayland) to KeptOnScreen's place.
void KeepOnScreen(QWidget* window, const QWidget* mainWindow);

class QtPlacement : public QObject, public PlacedWindow {
 public:
  // `mainWindow`: a stored minimised state minimises the window once shown; any other window (a
  // modal prompt) is shown normal, since a minimised prompt would look like a program that hangs.
  QtPlacement(QWidget* window, bool mainWindow);

  WindowPlacement Placement() const override;
  // Applies the size always and the position where the windowing system lets a program place its
  // windows (not on Wayland). A rectangle larger than both the desktop and the window is cut to the
  // larger of the two, and one that no screen shows any longer (a screen since removed) is centred
  // on the primary screen. A rectangle partly outside the work area of the main window's screen is
  // moved inside it by the least distance.
  void SetNormalRect(const WindowRect& rect) override;
  void SetShow(WindowShow show) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Apply(QRect outer);

  QWidget* w_;
  bool main_;
  // A window manager frames a window only once it is mapped: a rectangle applied before then is
  // applied again as soon as the frame is known, so that the outer size is what was stored.
  QRect unframed_;
};

}  // namespace v5::qt
