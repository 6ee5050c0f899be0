// A top-level window's place on the screen, as the settings file keeps it.
#pragma once

#include <array>

namespace v5 {

// Left, top, right, bottom: the outer rectangle, right and bottom exclusive.
struct WindowRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const WindowRect&) const = default;
};

enum class WindowShow { Normal, Minimised, Maximised };

struct WindowPlacement {
  int flags = 0;
  int showCmd = 1;  // 1 normal, 2 minimised, 3 maximised
  int pixelsPerInch = 96;
  std::array<int, 4> minMaxPos{-1, -1, -1, -1};  // minimised x, y and maximised x, y
  WindowRect normPos;                            // the normal (not maximised) rectangle
  int screenWidth = 0, screenHeight = 0;         // of the screen the values belong to
};

// What the settings need of a window: its placement now, and placing it.
class PlacedWindow {
 public:
  virtual ~PlacedWindow() = default;
  virtual WindowPlacement Placement() const = 0;
  virtual void SetNormalRect(const WindowRect& rect) = 0;
  virtual void SetShow(WindowShow show) = 0;
};

}  // namespace v5
