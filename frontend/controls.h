// The window as the program logic sees it: one small interface per kind of control.
// The Qt window, the command-line program and the test fake each implement these.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/datetime.h"

namespace v5 {

enum class TextColour { WindowText, Red };

// Base of every control. OnChange is set by the logic (TForm1) and raised by the implementation
// whenever the control's value really changes, whether the operator or the program changed it.
class Widget {
 public:
  virtual ~Widget() = default;
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool visible) = 0;
  std::function<void()> OnChange;

 protected:
  void Changed() {
    if (OnChange) OnChange();
  }
};

// One-line edit. Texts are UTF-8 throughout the program.
class Edit : public Widget {
 public:
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
};

// Edit with a browse button; the button opens a file dialog with Filter and DefaultExt.
// Filter is in the "Name|*.ext|Name|*.ext" form.
class FileEdit : public Edit {
 public:
  virtual std::string Filter() const = 0;
  virtual void SetFilter(const std::string& filter) = 0;
  virtual std::string DefaultExt() const = 0;
};

class CheckBox : public Widget {
 public:
  virtual bool Checked() const = 0;
  virtual void SetChecked(bool checked) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
};

class Label : public Widget {
 public:
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual TextColour Colour() const = 0;
  virtual void SetColour(TextColour colour) = 0;
};

class Panel : public Widget {
 public:
  // Distance of the panel's top edge from the top of the window's client area, in pixels.
  virtual int Top() const = 0;
};

class RadioGroup : public Widget {
 public:
  virtual int ItemIndex() const = 0;
  virtual void SetItemIndex(int index) = 0;
};

class ProgressBar : public Widget {
 public:
  virtual int Position() const = 0;
  virtual void SetPosition(int position) = 0;
};

// The read-only log area. Appending brings the new line into view. Every entry comes as one line
// (Session::Log makes its line breaks " / "), so one entry never looks like two. Each line keeps
// the local moment it was appended (a day count, see datetime.h), which the view never shows.
class LogView {
 public:
  virtual ~LogView() = default;
  virtual void AppendLine(const std::string& line, double when) = 0;
  void AppendLine(const std::string& line) { AppendLine(line, NowDayCount()); }
  virtual void Clear() = 0;
  // The lines as the operator sees them, oldest first.
  virtual std::vector<std::string> Lines() const = 0;
  // When each of Lines() was appended, in the same order.
  virtual std::vector<double> LineTimes() const = 0;
  virtual int Height() const = 0;
  virtual void SetHeight(int height) = 0;
};

// The main window itself.
class FormWindow {
 public:
  virtual ~FormWindow() = default;
  virtual int OuterHeight() const = 0;
  virtual std::string Caption() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
};

// A window's translatable texts, set by their number in the window's section of a language file.
// The window knows the control and property behind each number and ignores numbers it lacks.
class TranslatableTexts {
 public:
  virtual ~TranslatableTexts() = default;
  virtual void SetTranslatableText(int number, const std::string& text) = 0;
};

// Every control of the main window that the logic reads or writes, by its design name.
struct Controls {
  FormWindow* form = nullptr;
  TranslatableTexts* texts = nullptr;  // the main window's translatable texts

  // expert panel
  Panel* Padmin = nullptr;
  Label* Label5 = nullptr;
  Edit* lfv = nullptr;
  RadioGroup* Rporadi = nullptr;
  CheckBox* Lres = nullptr;

  // address panel
  Panel* Phlav = nullptr;
  Edit* TargetSystemEdit = nullptr;
  Widget* LMDButton5 = nullptr;
  CheckBox* chmpfs = nullptr;
  CheckBox* chcf = nullptr;
  CheckBox* Charp = nullptr;
  CheckBox* chclog = nullptr;

  // web image panel
  Panel* Pmpfs = nullptr;
  Label* Label1 = nullptr;
  FileEdit* mpfsname = nullptr;

  // configuration panel
  Panel* Pconf = nullptr;
  Label* Label3 = nullptr;
  FileEdit* cfname = nullptr;
  CheckBox* uleth = nullptr;
  CheckBox* ulad = nullptr;
  CheckBox* chds = nullptr;
  CheckBox* chzal = nullptr;

  // client area
  Panel* Pbot = nullptr;
  Label* Label4 = nullptr;
  FileEdit* Fname = nullptr;
  ProgressBar* ProgressBar1 = nullptr;
  LogView* log = nullptr;
};

}  // namespace v5
