// Keeping a window on the screen: the least move that brings its outer rectangle inside the work
// area (the screen less its panels). Pure, so that the rule is decided apart from any toolkit.
#pragma once

#include "frontend/placement.h"

namespace v5 {

// `window` moved by the least distance that puts every part of it inside `area`; a window already
// inside stays where it is, and its size never changes. Along an axis where the window is larger
// than the area, its left (or top) edge goes to the area's, so that its title bar and the start
// of its content stay reachable. An empty area moves nothing.
WindowRect MoveInside(const WindowRect& window, const WindowRect& area);

}  // namespace v5
