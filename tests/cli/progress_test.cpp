// The command-line progress line: its text and how often it is drawn. (vandu5-cli on a real
// terminal: progress_posix_test.cpp.)
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <string>

namespace v5::cli {
namespace {

TEST(FormatProgress, Lines) {
  const std::string none(30, '-'), half = std::string(15, '#') + std::string(15, '-'), full(30, '#');
  struct Case {
    std::uint64_t done, total;
    double seconds;
    int width;
    std::string line;
  } cases[] = {
      {0, 1000, 0, 79, "[" + none + "]   0%  0 B / 1000 B  --  --:-- left"},
      {512, 1024, 1, 79, "[" + half + "]  50%  512 B / 1.0 KiB  512 B/s  0:01 left"},
      {3 << 20, 6 << 20, 2, 79, "[" + half + "]  50%  3.0 MiB / 6.0 MiB  1.5 MiB/s  0:02 left"},
      // a longer text leaves less room for the bar
      {102400, 102400, 0.5, 79,
       "[" + std::string(25, '#') + "] 100%  100.0 KiB / 100.0 KiB  200.0 KiB/s  0:00 left"},
      // hours when the rest takes long
      {1024, 10 << 20, 10, 79,
       "[" + std::string(28, '-') + "]   0%  1.0 KiB / 10.0 MiB  102 B/s  28:26:30 left"},
      // an empty transfer is complete; more than the total counts as the total
      {0, 0, 0, 79, "[" + full + "] 100%  0 B / 0 B  --  0:00 left"},
      {2000, 1000, 1, 79, "[" + full + "] 100%  1000 B / 1000 B  1000 B/s  0:00 left"},
      // a narrower terminal: a shorter bar, then none, then the text cut at the edge
      {512, 1024, 1, 60, "[########--------]  50%  512 B / 1.0 KiB  512 B/s  0:01 left"},
      {512, 1024, 1, 46, " 50%  512 B / 1.0 KiB  512 B/s  0:01 left"},
      {512, 1024, 1, 30, " 50%  512 B / 1.0 KiB  512 B/s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string line = FormatProgress(c.done, c.total, c.seconds, c.width);
    EXPECT_EQ(line, c.line);
    EXPECT_LE(line.size(), static_cast<std::size_t>(c.width));
  }
}

// A progress line on a fake clock, writing into a string.
struct LineFixture {
  double now = 0;
  std::string out;
  ProgressLine line{[this](const std::string& b) { out += b; }, [this] { return now; }, 80};
  int Draws() const {
    int n = 0;
    for (std::size_t i = 0; (i = out.find("\r[", i)) != std::string::npos; ++i) ++n;
    return n;
  }
};

TEST(ProgressLine, AtMostTenRedrawsASecond) {
  LineFixture f;
  f.line.Start(100000);
  EXPECT_EQ(f.Draws(), 1);  // at once, at 0 %
  for (int ms = 1; ms <= 1000; ++ms) {
    f.now = ms / 1000.0;
    f.line.Advance(100);
  }
  EXPECT_GE(f.Draws(), 10);
  EXPECT_LE(f.Draws(), 11);
  EXPECT_NE(f.out.rfind(" 90%"), std::string::npos);
}

TEST(ProgressLine, ErasedBeforeOtherOutputAndAtTheEnd) {
  LineFixture f;
  f.line.Erase();
  f.line.Advance(10);
  EXPECT_EQ(f.out, "");  // nothing before a transfer starts

  f.line.Start(1000);
  const std::size_t drawn = f.out.size() - 1;  // without the leading "\r"
  f.out.clear();
  f.line.Erase();
  EXPECT_EQ(f.out, "\r" + std::string(drawn, ' ') + "\r");
  f.out.clear();
  f.line.Erase();
  EXPECT_EQ(f.out, "");  // nothing left to take away

  // After an erase the line comes back with the next step, within the redraw limit.
  f.now = 0.05;
  f.line.Advance(10);
  EXPECT_EQ(f.out, "");
  f.now = 0.2;
  f.line.Advance(10);
  EXPECT_EQ(f.Draws(), 1);
  const std::size_t redrawn = f.out.size() - 1;
  EXPECT_GT(redrawn, drawn);  // now with a rate

  f.out.clear();
  f.line.End();
  EXPECT_EQ(f.out, "\r" + std::string(redrawn, ' ') + "\r");
  f.out.clear();
  f.now = 1;
  f.line.Advance(10);
  f.line.Erase();
  EXPECT_EQ(f.out, "");  // nothing after the end
}

}  // namespace
}  // namespace v5::cli
