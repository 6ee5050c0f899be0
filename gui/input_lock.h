// The window's inputs shown disabled while a command runs. Each input's own enabled state (the
// program's choice, such as Lres enabled only in the order "FW - CF - MPFS") is kept apart from the
// lock, so that the input comes back exactly as the program left it, even when the program changed
// it meanwhile. Visibility is not touched.
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

namespace v5::qt {

class InputLock {
 public:
  void Add(QWidget* input);
  void Lock();
  void Unlock();
  bool Locked() const { return locked_; }

  // An input's own enabled state: shown at once when unlocked, kept for Unlock while locked.
  void SetEnabled(QWidget* input, bool enabled);
  bool Enabled(const QWidget* input) const;

 private:
  struct Input {
    QPointer<QWidget> widget;
    bool enabled = true;  // while locked: its own state, whatever the lock shows
  };
  Input* Find(const QWidget* widget);
  const Input* Find(const QWidget* widget) const;

  std::vector<Input> inputs_;
  QPointer<QWidget> focus_;  // the input that had the keyboard focus when the lock came
  bool locked_ = false;
};

}  // namespace v5::qt
