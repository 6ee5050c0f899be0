#include "app/screen_fit.h"

namespace v5 {
namespace {

// The shift along one axis: [lo, hi) into [areaLo, areaHi).
int Shift(int lo, int hi, int areaLo, int areaHi) {
  if (lo < areaLo || hi - lo > areaHi - areaLo) return areaLo - lo;
  if (hi > areaHi) return areaHi - hi;
  return 0;
}

}  // namespace

WindowRect MoveInside(const WindowRect& w, const WindowRect& area) {
  if (area.right <= area.left || area.bottom <= area.top) return w;
  const int dx = Shift(w.left, w.right, area.left, area.right);
  const int dy = Shift(w.top, w.bottom, area.top, area.bottom);
  return {w.left + dx, w.top + dy, w.right + dx, w.bottom + dy};
}

}  // namespace v5
