// A window kept on the screen: the least move into the work area, its size untouched.
#include <gtest/gtest.h>

#include "app/screen_fit.h"

namespace v5::test {
namespace {

// The login dialog's design size at its fixed place, and work areas beside, below and around it.
TEST(ScreenFit, LeastMoveIntoTheWorkArea) {
  struct Case {
    const char* what;
    WindowRect window, area, placed;
  };
  const WindowRect dialog{980, 200, 1282, 370};
  const Case cases[] = {
      {"inside stays", dialog, {0, 0, 1920, 1040}, dialog},
      {"touching every edge stays", {0, 0, 302, 170}, {0, 0, 302, 170}, {0, 0, 302, 170}},
      {"narrow screen: left by the overhang only", dialog, {0, 0, 1024, 728}, {722, 200, 1024, 370}},
      {"short screen: up by the overhang only", {10, 600, 312, 770}, {0, 0, 800, 700}, {10, 530, 312, 700}},
      {"both at once", dialog, {0, 0, 800, 300}, {498, 130, 800, 300}},
      {"above and left of the area: down and right",
       {-50, -20, 252, 150},
       {0, 30, 1024, 768},
       {0, 30, 302, 200}},
      // A panel on the left or a second screen's area that does not start at 0.
      {"area with an offset", dialog, {1920, 0, 3200, 1024}, {1920, 200, 2222, 370}},
      {"negative coordinates", {-300, 10, 2, 180}, {-1280, 0, 0, 1024}, {-302, 10, 0, 180}},
      // Larger than the area: its left and top edges at the area's, the overhang right and below.
      {"wider than the area", {100, 100, 1100, 300}, {0, 0, 800, 600}, {0, 100, 1000, 300}},
      {"taller than the area", {100, 100, 500, 900}, {0, 20, 800, 620}, {100, 20, 500, 820}},
      {"empty area: unchanged", dialog, {0, 0, 0, 0}, dialog},
  };
  for (const Case& c : cases) EXPECT_EQ(MoveInside(c.window, c.area), c.placed) << c.what;
}

}  // namespace
}  // namespace v5::test
