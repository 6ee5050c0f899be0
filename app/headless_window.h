// The main window without a toolkit: plain controls that hold their state and raise change events
// like the real ones. The command-line program and the tests run the window logic on it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/window_design.h"
#include "frontend/controls.h"

namespace v5 {

// The main window's design of one control; a name the design lacks is a programming error.
const ControlDesign& Designed(std::string_view name);

// Setting the same text raises no Changed event; only a real change does.
class PlainEdit : public Edit {
 public:
  explicit PlainEdit(std::string text = {}) : text_(std::move(text)) {}
  bool Visible() const override { return visible_; }
  void SetVisible(bool v) override { visible_ = v; }
  std::string Text() const override { return text_; }
  void SetText(const std::string& t) override {
    if (t == text_) return;
    text_ = t;
    Changed();
  }

 private:
  std::string text_;
  bool visible_ = true;
};

// Like PlainEdit, plus the file dialog's filter and default extension, which change without any
// event.
class PlainFileEdit : public FileEdit {
 public:
  PlainFileEdit(std::string filter, std::string defaultExt)
      : filter_(std::move(filter)), ext_(std::move(defaultExt)) {}
  bool Visible() const override { return visible_; }
  void SetVisible(bool v) override { visible_ = v; }
  std::string Text() const override { return text_; }
  void SetText(const std::string& t) override {
    if (t == text_) return;
    text_ = t;
    Changed();
  }
  std::string Filter() const override { return filter_; }
  void SetFilter(const std::string& f) override { filter_ = f; }
  std::string DefaultExt() const override { return ext_; }
  void SetDefaultExt(const std::string& e) { ext_ = e; }

 private:
  std::string text_, filter_, ext_;
  bool visible_ = true;
};

// Visibility and enabling come from the design. Checked starts false, and only a real change
// raises Changed.
class PlainCheckBox : public CheckBox {
 public:
  PlainCheckBox(bool visible = true, bool enabled = true) : visible_(visible), enabled_(enabled) {}
  bool Visible() const override { return visible_; }
  void SetVisible(bool v) override { visible_ = v; }
  bool Checked() const override { return checked_; }
  void SetChecked(bool c) override {
    if (c == checked_) return;
    checked_ = c;
    Changed();
  }
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool e) override { enabled_ = e; }

 private:
  bool visible_, enabled_, checked_ = false;
};

// Always visible; SetVisible is ignored. Text and colour changes raise no event.
class PlainLabel : public Label {
 public:
  explicit PlainLabel(std::string text) : text_(std::move(text)) {}
  bool Visible() const override { return true; }
  void SetVisible(bool) override {}
  std::string Text() const override { return text_; }
  void SetText(const std::string& t) override { text_ = t; }
  TextColour Colour() const override { return colour_; }
  void SetColour(TextColour c) override { colour_ = c; }

 private:
  std::string text_;
  TextColour colour_ = TextColour::WindowText;
};

// A button with visibility only; it holds no other state here.
class PlainButton : public Widget {
 public:
  explicit PlainButton(bool visible = true) : visible_(visible) {}
  bool Visible() const override { return visible_; }
  void SetVisible(bool v) override { visible_ = v; }

 private:
  bool visible_;
};

// Always visible. The selected index starts at 0, and only a real change raises Changed.
class PlainRadioGroup : public RadioGroup {
 public:
  bool Visible() const override { return true; }
  void SetVisible(bool) override {}
  int ItemIndex() const override { return index_; }
  void SetItemIndex(int i) override {
    if (i == index_) return;
    index_ = i;
    Changed();
  }

 private:
  int index_ = 0;
};

// Starts hidden at position 0. Unlike the other controls, it reports every set, changed or not,
// through whichever callback is attached.
class PlainProgressBar : public ProgressBar {
 public:
  bool Visible() const override { return visible_; }
  void SetVisible(bool v) override {
    visible_ = v;
    if (OnVisibility) OnVisibility(v);
  }
  int Position() const override { return position_; }
  void SetPosition(int p) override {
    position_ = p;
    if (OnPosition) OnPosition(p);
  }
  std::function<void(bool)> OnVisibility;
  std::function<void(int)> OnPosition;

 private:
  bool visible_ = false;
  int position_ = 0;
};

// Keeps each appended line and its time in two parallel vectors that Clear empties together.
// OnAppend sees each line as it is added.
class PlainLog : public LogView {
 public:
  using LogView::AppendLine;
  void AppendLine(const std::string& line, double when) override {
    lines.push_back(line);
    times.push_back(when);
    if (OnAppend) OnAppend(line);
  }
  void Clear() override {
    lines.clear();
    times.clear();
  }
  std::vector<std::string> Lines() const override { return lines; }
  std::vector<double> LineTimes() const override { return times; }
  int Height() const override { return height_; }
  void SetHeight(int h) override { height_ = h; }
  std::vector<std::string> lines;
  std::vector<double> times;
  std::function<void(const std::string&)> OnAppend;

 private:
  int height_ = 257;
};

class HeadlessWindow;

// A panel of the reference layout; its top follows from the visible panels above it.
class PlainPanel : public Panel {
 public:
  // Holds a reference to its window, so it must not outlive the window that constructs it with
  // *this.
  PlainPanel(const HeadlessWindow& w, int height, bool visible)
      : window_(w), height_(height), visible_(visible) {}
  bool Visible() const override { return visible_; }
  void SetVisible(bool v) override { visible_ = v; }
  // Defined in the .cpp file: the sum of the heights of the visible panels listed before this one.
  int Top() const override;
  int height() const { return height_; }

 private:
  const HeadlessWindow& window_;
  int height_;
  bool visible_;
};

// The outer height and the starting caption come from Form1Design; only the caption can change.
class PlainForm : public FormWindow {
 public:
  int OuterHeight() const override { return Form1Design().outerHeight; }
  std::string Caption() const override { return caption_; }
  void SetCaption(const std::string& c) override { caption_ = c; }

 private:
  std::string caption_ = Form1Design().caption;
};

// Every control of the main window with its design defaults and start state.
class HeadlessWindow : public TranslatableTexts {
 public:
  HeadlessWindow();
  // Copying is deleted because the panels and the Controls table point back into this very object.
  HeadlessWindow(const HeadlessWindow&) = delete;
  HeadlessWindow& operator=(const HeadlessWindow&) = delete;

  Controls& controls() { return controls_; }
  // The translatable texts of the controls it has; the others are the Qt window's alone.
  void SetTranslatableText(int number, const std::string& text) override;

  // Each control starts as the window's design has it (app/window_design.cpp).
  PlainForm form;
  // Padmin, Phlav, Pmpfs and Pconf stack in this order in Top. Pbot is not in that list, so its
  // top is the sum of all four visible heights.
  PlainPanel Padmin{*this, Designed("Padmin").height, Designed("Padmin").visible},
      Phlav{*this, Designed("Phlav").height, Designed("Phlav").visible},
      Pmpfs{*this, Designed("Pmpfs").height, Designed("Pmpfs").visible},
      Pconf{*this, Designed("Pconf").height, Designed("Pconf").visible},
      Pbot{*this, 0, true};  // takes what the panels above leave: no height of its own here
  PlainLabel Label5{Designed("Label5").text};
  PlainEdit lfv{Designed("lfv").text};
  // Rporadi and the unnamed-default check boxes take no design values: they start at index 0 or
  // unchecked, visible and enabled.
  PlainRadioGroup Rporadi;
  PlainCheckBox Lres{Designed("Lres").visible, Designed("Lres").enabled};
  PlainEdit TargetSystemEdit{Designed("TargetSystemEdit").text};
  PlainButton LMDButton5{Designed("LMDButton5").visible};
  PlainCheckBox chmpfs, chcf, Charp, chclog;
  PlainLabel Label1{Designed("Label1").text};
  PlainFileEdit mpfsname{Designed("mpfsname").filter, Designed("mpfsname").defaultExt};
  PlainLabel Label3{Designed("Label3").text};
  PlainFileEdit cfname{Designed("cfname").filter, Designed("cfname").defaultExt};
  PlainCheckBox uleth, ulad, chds, chzal;
  PlainLabel Label4{Designed("Label4").text};
  PlainFileEdit Fname{Designed("Fname").filter, Designed("Fname").defaultExt};
  // Starts hidden, at position 0, with no callbacks.
  PlainProgressBar ProgressBar1;
  PlainLog log;

 private:
  // Filled in the constructor body with the address of each member above, so it is valid only
  // while this object lives.
  Controls controls_;
};

}  // namespace v5
