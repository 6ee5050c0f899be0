// The window design against itself: what every front end building from it relies on.
#include "app/window_design.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "app/window_texts.h"

namespace v5::test {
namespace {

TEST(WindowDesign, ParentsNamesTabOrdersAndPlacesHoldTogether) {
  const WindowDesign& design = Form1Design();
  std::set<std::string> names;
  std::map<std::string, int> lastTab;  // per parent; the window is ""
  for (const ControlDesign& c : design.controls) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(names.insert(c.name).second) << "name given twice";
    int parentWidth = design.outerWidth, parentHeight = design.outerHeight;
    if (*c.parent) {
      // Parents come first, so a front end has each one before its children.
      ASSERT_TRUE(names.count(c.parent)) << "parent " << c.parent << " not (yet) in the design";
      const ControlDesign* parent = design.Find(c.parent);
      ASSERT_EQ(parent->kind, ControlKind::Panel) << "parent " << c.parent << " is no panel";
      parentWidth = parent->width;
      parentHeight = parent->height;
    } else {
      EXPECT_EQ(c.kind, ControlKind::Panel) << "only panels sit on the window itself";
    }
    if (c.tabOrder >= 0) {
      // Unique within the parent and ascending in the design's order, which is the creation order.
      auto [last, first] = lastTab.try_emplace(c.parent, c.tabOrder);
      if (!first) {
        EXPECT_GT(c.tabOrder, last->second) << "tab order repeated or out of order";
      }
      last->second = c.tabOrder;
    }
    EXPECT_GE(c.left, 0);
    EXPECT_GE(c.top, 0);
    EXPECT_LE(c.left + c.width, parentWidth) << "beyond its parent's right edge";
    EXPECT_LE(c.top + c.height, parentHeight) << "beyond its parent's bottom edge";
  }
}

// Language files refer to the texts by number alone: one number, one text.
TEST(WindowDesign, EveryTranslatableNumberNamesOneText) {
  std::set<int> numbers;
  for (const TranslatableText& t : Form1Texts().entries)
    EXPECT_TRUE(numbers.insert(t.number).second) << t.number << " " << t.control << "." << t.property;
}

}  // namespace
}  // namespace v5::test
