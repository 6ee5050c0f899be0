/*
 * Implements the Qt widgets behind the control interfaces the logic uses: panels that keep
 * anchored children at fixed distances from their right and bottom edges, edits, a file edit with
 * a browse button, a check box, a label, a radio group, a progress bar and the log. The edit, file
 * edit, check box and radio group connect a Qt signal to Changed, so a change made by the operator
 * or by the program raises the same event, and their setters skip values that would change
 * nothing. Text crosses between QString and std::string as UTF-8.
 */
#include "gui/qt_controls.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

namespace v5::qt {

QString ToQ(const std::string& utf8) {
  return QString::fromStdString(utf8);
}
std::string FromQ(const QString& text) {
  return text.toStdString();
}

QString QtFileFilter(const std::string& filter) {
  if (filter.empty()) return {};
  const QStringList parts = ToQ(filter).split(u'|');
  QStringList entries;
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    const QString name = parts[i];
    // A name without its pattern still lists every file rather than none.
    QString patterns = i + 1 < parts.size() ? parts[i + 1] : QStringLiteral("*");
    patterns.replace(u';', u' ');
    if (name.isEmpty() && patterns.trimmed().isEmpty()) continue;
    entries << (name.isEmpty() ? patterns : name) + QStringLiteral(" (") + patterns + u')';
  }
  return entries.join(QStringLiteral(";;"));
}

// --- QtPanel ---

QtPanel::QtPanel(QWidget* parent, int designWidth, int designHeight, const QColor& colour, bool visible)
    : QWidget(parent), designHeight_(designHeight) {
  // The colour goes into the Window role, and the background is painted only because
  // autoFillBackground is on.
  QPalette p = palette();
  p.setColor(QPalette::Window, colour);
  setPalette(p);
  setAutoFillBackground(true);
  // The design width holds only until the window's Relayout gives the panel the window's width.
  resize(designWidth, designHeight);
  setVisible(visible);
}

void QtPanel::SetVisible(bool visible) {
  // Nothing happens when the state would not change, so the window is not laid out again
  // needlessly.
  if (visible == !isHidden()) return;
  setVisible(visible);
  if (OnVisibility) OnVisibility();
}

void QtPanel::Measure(Anchoring& a) const {
  const QRect g = a.child->geometry();
  // Example: panel 400 wide, slack 0, child at x 10 and 300 wide gives a right gap of 90; at a
  // panel width of 500, ApplyAnchors makes the child 500 - 90 - 10 = 400 wide.
  a.rightGap = width() + slack_ - (g.x() + g.width());
  a.bottomGap = height() - (g.y() + g.height());
}

void QtPanel::Anchor(QWidget* child, bool right, bool bottom) {
  Anchoring a{child, right, bottom};
  Measure(a);
  anchors_.push_back(a);
}

void QtPanel::Reanchor(QWidget* child) {
  for (Anchoring& a : anchors_)
    if (a.child == child) Measure(a);
}

void QtPanel::ApplyAnchors() {
  for (const Anchoring& a : anchors_) {
    QRect g = a.child->geometry();
    // Clamped at 0 so that a panel narrower than the remembered gap gives an empty size rather
    // than a negative one.
    if (a.right) g.setWidth(std::max(0, width() + slack_ - a.rightGap - g.x()));
    if (a.bottom) g.setHeight(std::max(0, height() - a.bottomGap - g.y()));
    a.child->setGeometry(g);
  }
}

// Example: gaps measured at panel width 400 with slack 0, then a slack of 16: the 300-wide child
// above gets its design width back when the panel is 384 wide, as 384 + 16 - 90 - 10 = 300.
void QtPanel::SetAnchorSlack(int slack) {
  slack_ = slack;
  ApplyAnchors();
}

void QtPanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ApplyAnchors();
}

// --- edits ---

QtEdit::QtEdit(QWidget* parent, const std::string& text) : QLineEdit(ToQ(text), parent) {
  // textChanged fires for text set by the program as well, which is how program changes reach
  // Changed.
  connect(this, &QLineEdit::textChanged, this, [this] { Changed(); });
}

void QtEdit::SetText(const std::string& text) {
  const QString t = ToQ(text);
  if (t != this->text()) setText(t);
}

QtFileEdit::QtFileEdit(QWidget* parent, Services& services, std::string filter, std::string defaultExt)
    : QWidget(parent), services_(services), filter_(std::move(filter)), defaultExt_(std::move(defaultExt)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  edit_ = new QLineEdit(this);
  browse_ = new QToolButton(this);
  browse_->setText(QStringLiteral("..."));
  // The button takes no focus, and the focus proxy hands the widget's focus to the line edit, so
  // the tab order moves between the edits alone.
  browse_->setFocusPolicy(Qt::NoFocus);
  browse_->setFixedWidth(22);
  browse_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  row->addWidget(edit_);
  row->addWidget(browse_);
  setFocusProxy(edit_);
  connect(edit_, &QLineEdit::textChanged, this, [this] { Changed(); });
  connect(browse_, &QToolButton::clicked, this, [this] { Browse(); });
}

void QtFileEdit::SetText(const std::string& text) {
  const QString t = ToQ(text);
  if (t != edit_->text()) edit_->setText(t);
}

void QtFileEdit::Browse() {
  // A cancelled dialog leaves the text as it was; a chosen file is set as text, which raises
  // Changed through textChanged.
  if (auto chosen = services_.OpenFileDialog("", filter_, defaultExt_)) SetText(*chosen);
}

// --- check box, label, button, radio group, progress bar ---

QtCheckBox::QtCheckBox(QWidget* parent, const QString& text, const QString& hint) : QCheckBox(text, parent) {
  setToolTip(hint);
  connect(this, &QCheckBox::toggled, this, [this] { Changed(); });
}

QtLabel::QtLabel(QWidget* parent, const QString& text) : QLabel(text, parent) {
  // The palette's colour at creation is kept so SetColour can switch back from red.
  normal_ = palette().color(QPalette::WindowText);
  adjustSize();
}

void QtLabel::SetText(const std::string& text) {
  setText(ToQ(text));
  adjustSize();
}

void QtLabel::SetColour(TextColour colour) {
  colour_ = colour;
  QPalette p = palette();
  p.setColor(QPalette::WindowText, colour == TextColour::Red ? QColor(Qt::red) : normal_);
  setPalette(p);
}

QtButton::QtButton(QWidget* parent, const QString& text) : QPushButton(text, parent) {}

QtRadioGroup::QtRadioGroup(QWidget* parent, const QString& caption, const QStringList& items)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 0, 2, 0);
  column->setSpacing(0);
  AddItems(items);
  // Moving the choice unchecks one button and checks another; only the check is the change.
  connect(group_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) Changed();
  });
}

void QtRadioGroup::AddItems(const QStringList& items) {
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], this);
    group_->addButton(b, i);
    layout()->addWidget(b);
  }
}

void QtRadioGroup::SetItems(const QStringList& items) {
  const int index = ItemIndex();
  // The choice stays on its item while that exists, else it moves to the last one.
  const int kept = std::min(index, static_cast<int>(items.size()) - 1);
  {
    // The blocker silences idToggled while the buttons are rebuilt, so at most one Changed
    // follows, and only if the index moved.
    const QSignalBlocker quiet(group_);
    for (QAbstractButton* b : group_->buttons()) {
      group_->removeButton(b);
      delete b;
    }
    AddItems(items);
    if (kept >= 0) group_->button(kept)->setChecked(true);
  }
  if (kept != index) Changed();
}

QStringList QtRadioGroup::Items() const {
  QStringList items;
  // Ids run from 0 without gaps, as AddItems gives them, so the loop ends at the first id with no
  // button.
  for (int i = 0; QAbstractButton* b = group_->button(i); ++i) items << b->text();
  return items;
}

int QtRadioGroup::ItemIndex() const {
  return group_->checkedId();
}

void QtRadioGroup::SetItemIndex(int index) {
  if (index == ItemIndex()) return;
  // An index with no button, such as -1, falls through to clearing the choice.
  if (QAbstractButton* b = group_->button(index)) {
    b->setChecked(true);
    return;
  }
  // No item chosen: an exclusive group refuses to uncheck its last button.
  group_->setExclusive(false);
  if (QAbstractButton* b = group_->checkedButton()) b->setChecked(false);
  group_->setExclusive(true);
  Changed();
}

QAbstractButton* QtRadioGroup::item(int index) const {
  return group_->button(index);
}

QtProgressBar::QtProgressBar(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setTextVisible(false);
}

// --- log ---

QtLog::QtLog(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Only a vertical scroll bar: long lines wrap at the edge.
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setContextMenuPolicy(Qt::CustomContextMenu);
  menu_ = new QMenu(this);
  clear_ = menu_->addAction(QStringLiteral("Clear"));
  connect(clear_, &QAction::triggered, this, [this] {
    if (OnClear) OnClear();
  });
  save_ = menu_->addAction(QStringLiteral("Uložit log..."));
  connect(save_, &QAction::triggered, this, [this] {
    if (OnSave) OnSave();
  });
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { menu_->popup(viewport()->mapToGlobal(at)); });
}

void QtLog::AppendLine(const std::string& line, double when) {
  // times_ holds one entry per line, in the order of the lines.
  times_.push_back(when);
  QTextCursor c(document());
  c.movePosition(QTextCursor::End);
  // The first line goes into the document's existing empty block; later lines each open a new
  // block.
  if (lines_ > 0) c.insertBlock();
  c.insertText(ToQ(line));
  ++lines_;
  c.movePosition(QTextCursor::End);
  // The cursor is set at the start of the last line, so scrolling to it shows that line from its
  // left edge.
  c.movePosition(QTextCursor::StartOfBlock);
  setTextCursor(c);
  ensureCursorVisible();
}

void QtLog::Clear() {
  clear();
  lines_ = 0;
  times_.clear();
}

void QtLog::SetHeight(int height) {
  resize(width(), std::max(0, height));
  // Re-measuring the gaps keeps the new height when the panel applies its anchors again, instead
  // of restoring the old bottom distance.
  if (auto* panel = dynamic_cast<QtPanel*>(parentWidget())) panel->Reanchor(this);
}

std::vector<std::string> QtLog::Lines() const {
  std::vector<std::string> out;
  // An empty document still has one empty block, so without lines_ it would read as one empty
  // line.
  if (lines_ == 0) return out;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) out.push_back(FromQ(b.text()));
  return out;
}

// A double click would select a word; the log has no use for that.
void QtLog::mouseDoubleClickEvent(QMouseEvent* e) {
  e->accept();
}

}  // namespace v5::qt
