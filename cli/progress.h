// The progress line of vandu5-cli: where the window moves its progress bar, one line on standard
// error redrawn in place (percentage, bytes done of the total, rate, time left), erased before any
// other output so that log lines and messages stay whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace v5::cli {

// The line for `done` of `total` bytes after `seconds`, at most `width` characters wide. Every line
// of one transfer (the same total) at one width has the same length, so that each update covers
// the one before it exactly.
std::string FormatProgress(std::uint64_t done, std::uint64_t total, double seconds, int width);

class ProgressLine {
 public:
  using Write = std::function<void(const std::string& bytes)>;
  using Clock = std::function<double()>;  // monotonic seconds

  static constexpr double kRedrawInterval = 0.1;  // at most ten redraws a second

  ProgressLine(Write write, Clock clock, int width);
  ~ProgressLine() { Erase(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Start(std::uint64_t totalBytes);
  void Advance(std::uint64_t bytes);
  void End();
  // Takes the line off the screen before other output; the next step draws it again.
  void Erase();
  // Writes `text` (whole lines) where the progress line stood, from any thread; the next step draws
  // the progress line again below it.
  void WriteAbove(const std::string& text);

 private:
  void Draw();
  void EraseLocked();

  std::mutex mutex_;  // a note may come from another thread

  Write write_;
  Clock clock_;
  int width_;
  bool active_ = false;
  std::uint64_t done_ = 0, total_ = 0;
  double started_ = 0, lastDraw_ = 0;
  std::size_t shown_ = 0;  // characters of the line on the screen; 0 when none
};

// A progress line on standard error, or nothing when standard error is not a terminal.
std::unique_ptr<ProgressLine> TerminalProgressLine();

}  // namespace v5::cli
