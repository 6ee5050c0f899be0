// Services for benchmarks: no window, no waits. Messages are dropped, or raised as errors when a
// benchmark must not go on past one.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "frontend/services.h"

namespace v5::bench {

class QuietServices : public Services {
 public:
  explicit QuietServices(bool messagesAreErrors = false) : messagesAreErrors_(messagesAreErrors) {}
  void ShowMessage(const std::string& text) override {
    if (messagesAreErrors_) throw std::runtime_error("message: " + text);
  }
  void ShowLoginDialog() override {}
  std::optional<std::string> OpenFileDialog(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  void ProcessMessages() override {}
  void Pause(int) override {}
  void SetBusyCursor(bool) override {}
  std::string ExecutableFolder() override { return "./"; }
  double Now() override { return 0; }
  std::string FormatShortDate(double) override { return {}; }
  std::string FormatLongTime(double) override { return {}; }

 private:
  bool messagesAreErrors_;
};

}  // namespace v5::bench
