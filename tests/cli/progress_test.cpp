// The command-line progress line: its text and how often it is drawn. (vandu5-cli on a real
// terminal: progress_posix_test.cpp.)
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <string>

namespace v5::cli {
namespace {

TEST(FormatProgress, Lines) {
  const auto bar = [](int filled, int empty) {
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(empty), '-') + "] ";
  };
  struct Case {
    std::uint64_t done, total;
    double seconds;
    int width;
    std::string line;
  } cases[] = {
      {0, 1000, 0, 79, bar(0, 22) + "  0%         0 B / 1000 B            --     --:-- left"},
      {512, 1024, 1, 79, bar(10, 11) + " 50%       512 B / 1.0 KiB       512 B/s      0:01 left"},
      {3 << 20, 6 << 20, 2, 79, bar(10, 11) + " 50%     3.0 MiB / 6.0 MiB     1.5 MiB/s      0:02 left"},
      // a longer total leaves less room for the bar
      {102400, 102400, 0.5, 79, bar(19, 0) + "100%   100.0 KiB / 100.0 KiB   200.0 KiB/s      0:00 left"},
      // hours when the rest takes long
      {1024, 10 << 20, 10, 79, bar(0, 20) + "  0%     1.0 KiB / 10.0 MiB       102 B/s  28:26:30 left"},
      // beyond 100 hours no estimate
      {1, 10 << 20, 7200, 79, bar(0, 20) + "  0%         1 B / 10.0 MiB         0 B/s     --:-- left"},
      // an empty transfer is complete; more than the total counts as the total
      {0, 0, 0, 79, bar(25, 0) + "100%         0 B / 0 B            --      0:00 left"},
      {2000, 1000, 1, 79, bar(22, 0) + "100%      1000 B / 1000 B      1000 B/s      0:00 left"},
      // a wide terminal: the bar stops at 30
      {512, 1024, 1, 100, bar(15, 15) + " 50%       512 B / 1.0 KiB       512 B/s      0:01 left"},
      // a narrower terminal: no bar, then the text cut at the edge
      {512, 1024, 1, 60, " 50%       512 B / 1.0 KiB       512 B/s      0:01 left"},
      {512, 1024, 1, 46, " 50%       512 B / 1.0 KiB       512 B/s      "},
      {512, 1024, 1, 30, " 50%       512 B / 1.0 KiB    "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string line = FormatProgress(c.done, c.total, c.seconds, c.width);
    EXPECT_EQ(line, c.line);
    EXPECT_LE(line.size(), static_cast<std::size_t>(c.width));
  }
}

// Every update of one transfer has the same width, however its numbers grow: the bytes done
// (B, KiB, MiB), the rate and the time left.
TEST(FormatProgress, OneTransferKeepsItsWidth) {
  const std::uint64_t total = 5 << 20;
  for (int width : {40, 79, 120}) {
    SCOPED_TRACE(width);
    const std::size_t first = FormatProgress(0, total, 0, width).size();
    for (std::uint64_t done : {std::uint64_t{1}, std::uint64_t{999}, std::uint64_t{1024},
                               std::uint64_t{500000}, std::uint64_t{3} << 20, total})
      for (double seconds : {0.0, 0.01, 1.0, 7200.0})
        EXPECT_EQ(FormatProgress(done, total, seconds, width).size(), first) << done << " " << seconds;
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
  EXPECT_EQ(redrawn, drawn);  // now with a rate, at the same width

  f.out.clear();
  f.line.End();
  EXPECT_EQ(f.out, "\r" + std::string(redrawn, ' ') + "\r");
  f.out.clear();
  f.now = 1;
  f.line.Advance(10);
  f.line.Erase();
  EXPECT_EQ(f.out, "");  // nothing after the end
}

// A note (Ctrl-C's) never shares a line with the progress: the line is taken off first, and the
// next step draws it again below the note.
TEST(ProgressLine, ANoteEndsTheLineFirst) {
  LineFixture f;
  f.line.Start(1000);
  const std::string drawn = f.out;
  f.out.clear();
  f.line.WriteAbove("Ctrl-C: note\n");
  EXPECT_EQ(f.out, "\r" + std::string(drawn.size() - 1, ' ') + "\rCtrl-C: note\n");
  f.out.clear();
  f.now = 0.01;  // within the redraw limit: drawn all the same, the line being gone
  f.line.Advance(10);
  EXPECT_EQ(f.Draws(), 1);
  EXPECT_EQ(f.out.size(), drawn.size());
}

}  // namespace
}  // namespace v5::cli
