// While a command runs, the operator's input to the windows that were open when it started is
// discarded, not deferred: a click kept for later would start a command after this one. A dialog
// that the command opens takes input as usual.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace v5::qt {

class CommandInputFilter : public QObject {
 public:
  // Fences the visible top-level windows and starts discarding their input.
  void Start();
  void Stop();
  bool Active() const { return active_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Fenced(QObject* target) const;

  std::vector<QPointer<QWidget>> fenced_;
  bool active_ = false;
};

}  // namespace v5::qt
