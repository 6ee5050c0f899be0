// What the harnesses share: a reader over the fuzzer's bytes, the window logic on headless controls
// with services that never wait, a scratch folder, and checks that abort (libFuzzer then reports
// the input that caused it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/headless_window.h"
#include "app/main_box.h"
#include "platform/files.h"

namespace v5::fuzz {

// The fuzzer's bytes, front to back. Past the end it gives zeros and empty spans, so a harness
// never reads beyond what it was given.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
  // At most `n` bytes (fewer at the end).
  Bytes Take(std::size_t n);
  Bytes Rest() { return Take(Left()); }
  std::size_t Left() const { return size_ - pos_; }
  bool Empty() const { return pos_ == size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Services that answer at once: the login dialog cancels, pauses do not wait, dates use the
// program's own formatting (so it is fuzzed too).
class QuietServices : public Services {
 public:
  std::vector<std::string> messages;
  bool busyCursor = false;

  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ShowLoginDialog() override;
  std::optional<std::string> OpenFileDialog(const std::string&, const std::string&,
                                            const std::string&) override {
    return std::nullopt;
  }
  void ProcessMessages() override {}
  void Pause(int) override {}
  void SetBusyCursor(bool busy) override { busyCursor = busy; }
  std::string ExecutableFolder() override;
  double Now() override { return 45640.5; }
  std::string FormatShortDate(double dayCount) override;
  std::string FormatLongTime(double dayCount) override;

  OperatorState* op = nullptr;
};

// The window logic as the program creates it; a harness makes a fresh one per input.
struct Window {
  Window();
  HeadlessWindow w;
  QuietServices services;
  TForm1 form;
  Session& s() { return form.session(); }
};

// A folder of this process for the files a harness writes; removed when the process ends.
const std::string& ScratchDir();
std::string WriteScratch(const std::string& name, const Bytes& data);

[[noreturn]] void Fail(const char* what, const char* file, int line);
bool IsUtf8(std::string_view text);
// Valid UTF-8 without control characters (C0 including tab, DEL, C1): a log line as outside text
// becomes once escaped.
bool IsOneLine(std::string_view text);
// A message box's text: lines as IsOneLine, separated by CR LF.
bool IsMessageText(std::string_view text);

// What must hold after every operator command, however it ended: no command marked as running, the
// normal cursor, log lines of one line each and messages of whole lines, without control characters. With
// VANDU5_FUZZ_SHOW set in the environment it prints them (and forgets them), to see what a reproducer does.
void CheckAfterCommand(Window& win);

}  // namespace v5::fuzz

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::v5::fuzz::Fail(#cond, __FILE__, __LINE__))
