/*
 * Draws one transfer progress line on a terminal. FormatProgress builds the text from bytes done,
 * the total and the seconds elapsed; ProgressLine holds that state under a mutex, redraws no more
 * often than kRedrawInterval and erases the line by overwriting it with blanks before any other
 * output. Start has to come first: Advance does nothing while the line is inactive.
 * TerminalProgressLine connects it to standard error with a steady clock, or returns nothing when
 * standard error is no terminal.
 */
#include "cli/progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/console.h"

namespace v5::cli {
namespace {

std::string Amount(double bytes) {
  char buf[32];
  // 1536 bytes give "1.5 KiB", and 1023 give "1023 B".
  if (bytes < 1024)
    std::snprintf(buf, sizeof buf, "%.0f B", bytes);
  else if (bytes < 1024.0 * 1024)
    std::snprintf(buf, sizeof buf, "%.1f KiB", bytes / 1024);
  else
    std::snprintf(buf, sizeof buf, "%.1f MiB", bytes / (1024.0 * 1024));
  return buf;
}

std::string Duration(double seconds) {
  // Rounds to the nearest second: 59.6 gives "1:00" and 3725.4 gives "1:02:05".
  const long s = static_cast<long>(seconds + 0.5);
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

// Beyond this the time left is no estimate worth showing (and would not fit its field).
constexpr double kLongestEstimate = 100 * 3600 - 0.5;

}  // namespace

std::string FormatProgress(std::uint64_t done, std::uint64_t total, double seconds, int width) {
  // A total of 0 counts as complete, at 100 percent.
  done = std::min(done, total);
  const int percent = total ? static_cast<int>(done * 100 / total) : 100;
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  std::string left = "--:--";
  // "--:--" stays when no rate is known yet or the estimate would exceed kLongestEstimate.
  if (done == total)
    left = Duration(0);
  else if (rate > 0 && static_cast<double>(total - done) / rate < kLongestEstimate)
    left = Duration(static_cast<double>(total - done) / rate);
  // Fields that change are right-aligned in their widest form ("1023.9 KiB", "1023.9 KiB/s",
  // "99:59:59"): the line keeps its length while the numbers change.
  char tailText[128];
  std::snprintf(tailText, sizeof tailText, "%3d%%  %10s / %s  %12s  %8s left", percent,
                Amount(static_cast<double>(done)).c_str(), Amount(static_cast<double>(total)).c_str(),
                (rate > 0 ? Amount(rate) + "/s" : std::string("--")).c_str(), left.c_str());
  const std::string tail = tailText;
  // With width 79 and a 50-character tail, room is 26, so the bar is 26 wide; at 50 percent 13 of
  // its cells are '#'.
  const int room = width - static_cast<int>(tail.size()) - 3;  // "[", "] "
  // Too narrow for a bar, the tail is cut to the width; a negative width gives an empty line.
  if (room < 5) return tail.substr(0, static_cast<std::size_t>(std::max(width, 0)));
  const int bar = std::min(room, 30);
  const int filled = bar * percent / 100;
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(bar - filled), '-') + "] " + tail;
}

ProgressLine::ProgressLine(Write write, Clock clock, int width)
    : write_(std::move(write)), clock_(std::move(clock)), width_(width) {}

void ProgressLine::Start(std::uint64_t totalBytes) {
  std::lock_guard lock(mutex_);
  active_ = true;
  done_ = 0;
  total_ = totalBytes;
  started_ = clock_();
  Draw();
}

void ProgressLine::Advance(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  if (!active_) return;
  done_ += bytes;
  // Bytes are always counted, but the line is redrawn only after a full interval.
  if (clock_() - lastDraw_ >= kRedrawInterval) Draw();
}

void ProgressLine::End() {
  std::lock_guard lock(mutex_);
  active_ = false;
  EraseLocked();
}

void ProgressLine::Erase() {
  std::lock_guard lock(mutex_);
  EraseLocked();
}

void ProgressLine::WriteAbove(const std::string& text) {
  std::lock_guard lock(mutex_);
  EraseLocked();
  write_(text);
  // Moves the last draw back by one interval so the next Advance redraws at once.
  lastDraw_ = clock_() - kRedrawInterval;  // drawn again at the next step
}

void ProgressLine::EraseLocked() {
  if (!shown_) return;
  // Blanks rather than a terminal control sequence: every terminal understands them.
  write_("\r" + std::string(shown_, ' ') + "\r");
  shown_ = 0;
}

void ProgressLine::Draw() {
  lastDraw_ = clock_();
  const std::string line = FormatProgress(done_, total_, lastDraw_ - started_, width_ - 1);
  // A shorter line covers the rest of the longer one before it.
  const std::size_t pad = shown_ > line.size() ? shown_ - line.size() : 0;
  write_("\r" + line + std::string(pad, ' '));
  // shown_ keeps the widest line drawn, so EraseLocked blanks every column that was used.
  shown_ = std::max(line.size(), shown_);
}

std::unique_ptr<ProgressLine> TerminalProgressLine() {
  if (!StderrIsTerminal()) return nullptr;
  // Assumes 80 columns when the terminal width cannot be read.
  const int width = StderrColumns().value_or(80);
  const auto start = std::chrono::steady_clock::now();
  return std::make_unique<ProgressLine>(
      [](const std::string& bytes) {
        std::fwrite(bytes.data(), 1, bytes.size(), stderr);
        std::fflush(stderr);
      },
      [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); },
      width);
}

}  // namespace v5::cli
