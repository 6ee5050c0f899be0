/*
 * Builds the main window from the window design: each design control becomes a Qt widget named
 * after it, the named widgets are gathered into the Controls bundle that TForm1 drives, and button
 * clicks and log-menu items are routed into TForm1's handlers. The panels are stacked again by
 * Relayout on every resize and every panel visibility change. The constructor keeps a fixed order:
 * controls, text bindings, style, layout, then the logic, its events and its FormCreate. The
 * services' beforeCommand and afterCommand hooks lock and unlock the inputs around a command, and
 * afterCommand also carries out a close that was held while the command ran.
 */
#include "gui/main_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>

#include "app/window_design.h"
#include "gui/qt_look.h"

namespace v5::qt {
namespace {

// A fontPixels of zero or less keeps the default font's size; only boldness and a positive pixel
// size are taken from the design.
QFont DesignFont(const ControlDesign& c) {
  QFont f = DefaultFont();
  f.setBold(c.bold);
  if (c.fontPixels > 0) f.setPixelSize(c.fontPixels);
  return f;
}

QStringList ToQList(const std::vector<std::string>& items) {
  QStringList list;
  for (const std::string& item : items) list << ToQ(item);
  return list;
}

// The widget of one control of the design; it carries the control's design name, so that it can
// be found by it.
QWidget* MakeControl(const ControlDesign& c, QWidget* parent, Services& services) {
  switch (c.kind) {
    case ControlKind::Panel:
      return new QtPanel(parent, c.width, c.height, ToQColor(c.colour), c.visible);
    case ControlKind::Label:
      return new QtLabel(parent, ToQ(c.text));
    case ControlKind::Edit:
      return new QtEdit(parent, c.text);
    case ControlKind::FileEdit:
      return new QtFileEdit(parent, services, c.filter, c.defaultExt);
    case ControlKind::CheckBox:
      return new QtCheckBox(parent, ToQ(c.text), ToQ(c.hint));
    case ControlKind::RadioGroup: {
      auto* group = new QtRadioGroup(parent, ToQ(c.text), ToQList(c.items));
      if (c.itemIndex >= 0) group->SetItemIndex(c.itemIndex);
      return group;
    }
    case ControlKind::Button:
      return new QtButton(parent, ToQ(c.text));
    case ControlKind::ProgressBar:
      return new QtProgressBar(parent);
    case ControlKind::Log:
      return new QtLog(parent);
  }
  return nullptr;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent, const std::string& appFolder) : QWidget(parent) {
  const WindowDesign& design = Form1Design();
  if (!appFolder.empty()) services_.SetExecutableFolder(appFolder);
  setWindowTitle(ToQ(design.caption));
  ApplyWindowLook(this);
  resize(design.outerWidth, design.outerHeight);
  BuildControls();
  texts_ = MainWindowTextBindings(*this);
  ApplyControlStyle(this);
  Relayout();
  // TForm1 is given the Controls that BuildControls has just filled, so it cannot be created
  // earlier; WireEvents then captures a reference to this same TForm1.
  form_ = std::make_unique<TForm1>(controls_, services_);
  WireEvents();
  // While a command runs, every input registered in BuildControls is locked; the close step after
  // unlocking lets a close held by HoldClose go ahead.
  services_.beforeCommand = [this] { inputs_.Lock(); };
  services_.afterCommand = [this] {
    inputs_.Unlock();
    CloseIfHeld();
  };
  form_->FormCreate();
}

// Destroyed without a close having saved the settings (the close saves them), they are saved now.
MainWindow::~MainWindow() {
  form_->SaveSettings(placement_, true);
}

template <class W>
W* MainWindow::Control(const char* name) const {
  auto* w = findChild<W*>(QLatin1String(name));
  // qFatal ends the program, so a design that lacks a control the window expects stops it at the
  // first start instead of leaving a null member.
  if (!w) qFatal("The window design has no control %s of its kind", name);
  return w;
}

void MainWindow::BuildControls() {
  // Created in the design's order, which is each panel's tab order: Qt moves the focus in the order
  // in which widgets were created.
  for (const ControlDesign& c : Form1Design().controls) {
    // An empty parent name puts the control on the window itself; otherwise the panel must already
    // exist, so the design has to list each panel before its children or Control aborts.
    QtPanel* panel = *c.parent ? Control<QtPanel>(c.parent) : nullptr;
    QWidget* w = MakeControl(c, panel ? static_cast<QWidget*>(panel) : this, services_);
    w->setObjectName(QLatin1String(c.name));
    // Panels get no geometry here: Relayout places them, and a Fill-docked panel goes to filling_
    // while all others go to stacked_.
    if (c.kind == ControlKind::Panel) {
      auto* p = static_cast<QtPanel*>(w);
      p->OnVisibility = [this] { Relayout(); };
      (c.dock == Dock::Fill ? filling_ : stacked_).push_back(p);
      continue;
    }
    // Without a design width only the position is set and the widget keeps its own size, as a
    // label sized to its text does.
    if (c.width > 0)
      w->setGeometry(c.left, c.top, c.width, c.height);
    else
      w->move(c.left, c.top);
    if (c.bold || c.fontPixels > 0) {
      w->setFont(DesignFont(c));
      // A label sized itself to its text when it was made, so after a font change it has to be
      // measured again.
      if (c.kind == ControlKind::Label) w->adjustSize();
    }
    if (!c.visible) w->setVisible(false);
    if (!c.enabled) w->setEnabled(false);
    // Anchor measures the gaps from the geometry and font just applied, so it must come after
    // them.
    if (panel && (c.stretchRight || c.stretchDown)) panel->Anchor(w, c.stretchRight, c.stretchDown);
    if (TakesInput(c.kind)) inputs_.Add(w);
    if (c.kind == ControlKind::CheckBox) static_cast<QtCheckBox*>(w)->SetLock(&inputs_);
  }

  Padmin = Control<QtPanel>("Padmin");
  Label5 = Control<QtLabel>("Label5");
  lfv = Control<QtEdit>("lfv");
  LMDButton2 = Control<QtButton>("LMDButton2");
  Rporadi = Control<QtRadioGroup>("Rporadi");
  Lres = Control<QtCheckBox>("Lres");
  Phlav = Control<QtPanel>("Phlav");
  Label2 = Control<QtLabel>("Label2");
  TargetSystemEdit = Control<QtEdit>("TargetSystemEdit");
  LMDButton5 = Control<QtButton>("LMDButton5");
  chmpfs = Control<QtCheckBox>("chmpfs");
  chcf = Control<QtCheckBox>("chcf");
  Charp = Control<QtCheckBox>("Charp");
  chclog = Control<QtCheckBox>("chclog");
  Pmpfs = Control<QtPanel>("Pmpfs");
  Label1 = Control<QtLabel>("Label1");
  LMDButton3 = Control<QtButton>("LMDButton3");
  mpfsname = Control<QtFileEdit>("mpfsname");
  Pconf = Control<QtPanel>("Pconf");
  Label3 = Control<QtLabel>("Label3");
  LMDButton4 = Control<QtButton>("LMDButton4");
  cfname = Control<QtFileEdit>("cfname");
  uleth = Control<QtCheckBox>("uleth");
  ulad = Control<QtCheckBox>("ulad");
  chds = Control<QtCheckBox>("chds");
  chzal = Control<QtCheckBox>("chzal");
  Pbot = Control<QtPanel>("Pbot");
  Label4 = Control<QtLabel>("Label4");
  LMDButton1 = Control<QtButton>("LMDButton1");
  Fname = Control<QtFileEdit>("Fname");
  ProgressBar1 = Control<QtProgressBar>("ProgressBar1");
  log = Control<QtLog>("log");

  // The logic sees the same widgets through their control interfaces; the window itself serves as
  // the form and as the target of translated texts.
  Controls& c = controls_;
  c.form = this;
  c.texts = this;
  c.Padmin = Padmin;
  c.Label5 = Label5;
  c.lfv = lfv;
  c.Rporadi = Rporadi;
  c.Lres = Lres;
  c.Phlav = Phlav;
  c.TargetSystemEdit = TargetSystemEdit;
  c.LMDButton5 = LMDButton5;
  c.chmpfs = chmpfs;
  c.chcf = chcf;
  c.Charp = Charp;
  c.chclog = chclog;
  c.Pmpfs = Pmpfs;
  c.Label1 = Label1;
  c.mpfsname = mpfsname;
  c.Pconf = Pconf;
  c.Label3 = Label3;
  c.cfname = cfname;
  c.uleth = uleth;
  c.ulad = ulad;
  c.chds = chds;
  c.chzal = chzal;
  c.Pbot = Pbot;
  c.Label4 = Label4;
  c.Fname = Fname;
  c.ProgressBar1 = ProgressBar1;
  c.log = log;
}

void MainWindow::WireEvents() {
  TForm1& f = *form_;
  // Button clicks go through RunCommand, the log's menu items through RunHandler; the connections
  // use this window as context, so they end with it.
  connect(LMDButton1, &QPushButton::clicked, this, [&f] { f.RunCommand([&f] { f.LMDButton1Click(); }); });
  connect(LMDButton2, &QPushButton::clicked, this, [&f] { f.RunCommand([&f] { f.LMDButton2Click(); }); });
  connect(LMDButton3, &QPushButton::clicked, this, [&f] { f.RunCommand([&f] { f.LMDButton3Click(); }); });
  connect(LMDButton4, &QPushButton::clicked, this, [&f] { f.RunCommand([&f] { f.LMDButton4Click(); }); });
  connect(LMDButton5, &QPushButton::clicked, this, [&f] { f.RunCommand([&f] { f.LMDButton5Click(); }); });
  log->OnClear = [&f] { f.RunHandler([&f] { f.Clear1Click(); }); };
  log->OnSave = [&f] { f.RunHandler([&f] { f.SaveLog1Click(); }); };
}

// Example: stacked panels of design heights 40, 60 (hidden) and 80 are placed at tops 0, 40 and
// 40, because a hidden panel takes no room; the filling panel then starts at 120 and gets the rest
// of the height, never less than 0.
void MainWindow::Relayout() {
  int top = 0;
  for (QtPanel* p : stacked_) {
    p->setGeometry(0, top, width(), p->DesignHeight());
    p->ApplyAnchors();
    if (p->Visible()) top += p->DesignHeight();
  }
  for (QtPanel* p : filling_) {
    p->setGeometry(0, top, width(), std::max(0, height() - top));
    p->ApplyAnchors();
  }
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Relayout();
}

void MainWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Spontaneous show events come from the window system, for example when the window is restored;
  // the setup below runs only for the first show the program asks for.
  if (shownOnce_ || e->spontaneous()) return;
  shownOnce_ = true;
  // The reference sizes of the stretching controls hold at the reference outer width.
  const int frameWidth = frameGeometry().width() - width();
  for (QtPanel* p : stacked_) p->SetAnchorSlack(frameWidth);
  for (QtPanel* p : filling_) p->SetAnchorSlack(frameWidth);
  const WindowDesign& design = Form1Design();
  FitOuterSize(this, QSize(design.outerWidth, design.outerHeight));
  // Centred on the primary screen's available area; without a primary screen the window stays
  // where it is.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  // The remembered placement and control states; restoring a check box or a file name runs its
  // change handler. The log is fitted afterwards, also when the file said to restore nothing.
  form_->RestoreSettings(placement_);
  form_->RunHandler([this] { form_->FitLogHeight(); });
}

void MainWindow::closeEvent(QCloseEvent* e) {
  // A held close returns before saving; the settings are saved on the close that follows the
  // command's end.
  if (HoldClose(e)) return;
  // The window closes even when the settings could not be written (the operator is told so).
  form_->SaveSettings(placement_, false);
  QWidget::closeEvent(e);
}

// Nothing is torn down under a running command: a close request waits for its end.
bool MainWindow::HoldClose(QCloseEvent* e) {
  if (!form_->Busy()) return false;
  closeHeld_ = true;
  e->ignore();
  return true;
}

void MainWindow::CloseIfHeld() {
  if (!closeHeld_) return;
  // The flag is cleared first, so the repeated close is judged afresh by HoldClose; the zero-delay
  // timer has this window as its context and is dropped if the window is destroyed first.
  closeHeld_ = false;
  // Closed from the event loop, once the command's handler has returned.
  QTimer::singleShot(0, this, [this] { close(); });
}

}  // namespace v5::qt
