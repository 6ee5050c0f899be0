// The window's controls as Qt widgets. Each one is the widget and the control interface the logic
// uses at the same time; change events fire on every real change, by the operator or the program.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "frontend/controls.h"
#include "frontend/services.h"
#include "gui/input_lock.h"

class QButtonGroup;
class QMenu;
class QAction;

namespace v5::qt {

QString ToQ(const std::string& utf8);
std::string FromQ(const QString& text);

// "Name|*.ext|Name|*.a;*.b" -> "Name (*.ext);;Name (*.a *.b)", the form QFileDialog takes.
QString QtFileFilter(const std::string& filter);

// A panel of fixed design height. Children registered with Anchor keep their distance to the
// panel's right and/or bottom edge when the panel changes size, as they had it when registered.
class QtPanel : public QWidget, public Panel {
 public:
  QtPanel(QWidget* parent, int designWidth, int designHeight, const QColor& colour, bool visible);
  bool Visible() const override { return !isHidden(); }
  void SetVisible(bool visible) override;
  int Top() const override { return y(); }
  int DesignHeight() const { return designHeight_; }

  void Anchor(QWidget* child, bool right, bool bottom);
  // Takes a child's current geometry as its new distance to the edges (after the program sized it).
  void Reanchor(QWidget* child);
  void ApplyAnchors();
  // Widths of anchored children are as designed when the panel is `slack` pixels narrower than
  // its design width: the window's frame takes that much of the reference outer width.
  void SetAnchorSlack(int slack);
  // The window lays the panels out again when one is shown or hidden.
  std::function<void()> OnVisibility;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  struct Anchoring {
    QWidget* child;
    bool right, bottom;
    int rightGap = 0, bottomGap = 0;
  };
  void Measure(Anchoring& a) const;
  std::vector<Anchoring> anchors_;
  int designHeight_;
  int slack_ = 0;
};

class QtEdit : public QLineEdit, public Edit {
 public:
  QtEdit(QWidget* parent, const std::string& text);
  bool Visible() const override { return !isHidden(); }
  void SetVisible(bool visible) override { setVisible(visible); }
  std::string Text() const override { return FromQ(text()); }
  void SetText(const std::string& text) override;
};

// A one-line edit with a browse button that opens the open-file dialog.
class QtFileEdit : public QWidget, public FileEdit {
 public:
  QtFileEdit(QWidget* parent, Services& services, std::string filter, std::string defaultExt);
  bool Visible() const override { return !isHidden(); }
  void SetVisible(bool visible) override { setVisible(visible); }
  std::string Text() const override { return FromQ(edit_->text()); }
  void SetText(const std::string& text) override;
  std::string Filter() const override { return filter_; }
  void SetFilter(const std::string& filter) override { filter_ = filter; }
  std::string DefaultExt() const override { return defaultExt_; }
  void SetDefaultExt(const std::string& ext) { defaultExt_ = ext; }

  QLineEdit* edit() const { return edit_; }
  QToolButton* browseButton() const { return browse_; }
  void Browse();

 private:
  Services& services_;
  std::string filter_, defaultExt_;
  QLineEdit* edit_;
  QToolButton* browse_;
};

class QtCheckBox : public QCheckBox, public CheckBox {
 public:
  QtCheckBox(QWidget* parent, const QString& text, const QString& hint);
  bool Visible() const override { return !isHidden(); }
  void SetVisible(bool visible) override { setVisible(visible); }
  bool Checked() const override { return isChecked(); }
  void SetChecked(bool checked) override { setChecked(checked); }
  bool Enabled() const override { return lock_ ? lock_->Enabled(this) : isEnabled(); }
  void SetEnabled(bool enabled) override { lock_ ? lock_->SetEnabled(this, enabled) : setEnabled(enabled); }
  // The program's enabled state goes through the window's lock, which it outlasts a command in.
  void SetLock(InputLock* lock) { lock_ = lock; }

 private:
  InputLock* lock_ = nullptr;
};

// Sizes itself to its text, like the design's auto-sized labels.
class QtLabel : public QLabel, public Label {
 public:
  QtLabel(QWidget* parent, const QString& text);
  bool Visible() const override { return !isHidden(); }
  void SetVisible(bool visible) override { setVisible(visible); }
  std::string Text() const override { return FromQ(text()); }
  void SetText(const std::string& text) override;
  TextColour Colour() const override { return colour_; }
  void SetColour(TextColour colour) override;

 private:
  TextColour colour_ = TextColour::WindowText;
  QColor normal_;
};

class QtButton : public QPushButton, public Widget {
 public:
  QtButton(QWidget* parent, const QString& text);
  bool Visible() const override { return !isHidden(); }
  void SetVisible(bool visible) override { setVisible(visible); }
};

class QtRadioGroup : public QGroupBox, public RadioGroup {
 public:
  QtRadioGroup(QWidget* parent, const QString& caption, const QStringList& items);
  bool Visible() const override { return !isHidden(); }
  void SetVisible(bool visible) override { setVisible(visible); }
  int ItemIndex() const override;
  void SetItemIndex(int index) override;
  QAbstractButton* item(int index) const;
  // New items; the chosen index stays while its item exists, else it moves to the last item.
  void SetItems(const QStringList& items);
  QStringList Items() const;

 private:
  void AddItems(const QStringList& items);
  QButtonGroup* group_;
};

class QtProgressBar : public QProgressBar, public ProgressBar {
 public:
  explicit QtProgressBar(QWidget* parent);
  bool Visible() const override { return !isHidden(); }
  void SetVisible(bool visible) override { setVisible(visible); }
  int Position() const override { return value(); }
  void SetPosition(int position) override { setValue(position); }
};

// The log: read-only, one appended line at a time, kept in view; a pop-up menu with "Clear" and
// "Uložit log...".
class QtLog : public QPlainTextEdit, public LogView {
 public:
  explicit QtLog(QWidget* parent);
  using LogView::AppendLine;
  void AppendLine(const std::string& line, double when) override;
  void Clear() override;
  int Height() const override { return height(); }
  void SetHeight(int height) override;

  std::vector<std::string> Lines() const override;
  std::vector<double> LineTimes() const override { return times_; }
  QMenu* popupMenu() const { return menu_; }
  QAction* clearItem() const { return clear_; }
  QAction* saveItem() const { return save_; }
  std::function<void()> OnClear;
  std::function<void()> OnSave;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  QMenu* menu_;
  QAction* clear_;
  QAction* save_;
  int lines_ = 0;  // an empty document and one empty line look alike, so count them
  std::vector<double> times_;
};

}  // namespace v5::qt
