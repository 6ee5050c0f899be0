/*
 * Keeps a list of inputs and disables them all on Lock, noting each one's own enabled state first.
 * While locked, SetEnabled and Enabled work on that noted state, and Unlock puts it back on the
 * widgets. Repeated Lock or Unlock calls do nothing.
 */
#include "gui/input_lock.h"

#include <QApplication>
#include <algorithm>

namespace v5::qt {

void InputLock::Add(QWidget* input) {
  inputs_.push_back({input});
}

InputLock::Input* InputLock::Find(const QWidget* widget) {
  auto it =
      std::find_if(inputs_.begin(), inputs_.end(), [widget](const Input& i) { return i.widget == widget; });
  return it == inputs_.end() ? nullptr : &*it;
}

const InputLock::Input* InputLock::Find(const QWidget* widget) const {
  return const_cast<InputLock*>(this)->Find(widget);
}

void InputLock::Lock() {
  if (locked_) return;
  locked_ = true;
  // Disabling the focused input moves the focus on; it comes back to it afterwards.
  focus_ = QApplication::focusWidget();
  for (Input& i : inputs_) {
    // The QPointer turns null once its widget is destroyed, so destroyed inputs are skipped.
    if (!i.widget) continue;
    // WA_ForceDisabled marks an explicit setEnabled(false) on the widget itself, so an input
    // disabled only through its parent still counts as enabled.
    i.enabled = !i.widget->testAttribute(Qt::WA_ForceDisabled);
    i.widget->setEnabled(false);
  }
}

void InputLock::Unlock() {
  if (!locked_) return;
  locked_ = false;
  for (Input& i : inputs_)
    if (i.widget) i.widget->setEnabled(i.enabled);
  // The focus returns only if its input is usable again and its window is active.
  if (focus_ && focus_->isEnabled() && focus_->isVisible() && focus_->window()->isActiveWindow())
    focus_->setFocus(Qt::OtherFocusReason);
  focus_ = nullptr;
}

void InputLock::SetEnabled(QWidget* input, bool enabled) {
  // Inputs never added, or any input while unlocked, are set on the widget at once.
  if (Input* i = Find(input); i && locked_) {
    i->enabled = enabled;
    return;
  }
  input->setEnabled(enabled);
}

bool InputLock::Enabled(const QWidget* input) const {
  const Input* i = Find(input);
  if (i && locked_) return i->enabled;
  return input->isEnabled();
}

}  // namespace v5::qt
