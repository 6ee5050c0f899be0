#include "gui/main_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>

#include "gui/qt_look.h"

namespace v5::qt {
namespace {

// Reference layout: outer size of the window, and the width the panels' controls are placed in.
constexpr int kOuterWidth = 399;
constexpr int kOuterHeight = 653;
const QColor kExpertColour{190, 250, 238};

// Controls carry their design names, so that they can be found by them.
template <class W>
W* Place(W* w, const char* name, int x, int y, int width, int height) {
  w->setObjectName(QLatin1String(name));
  w->setGeometry(x, y, width, height);
  return w;
}

template <class W>
W* Place(W* w, const char* name, int x, int y) {
  w->setObjectName(QLatin1String(name));
  w->move(x, y);
  return w;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent, const std::string& appFolder) : QWidget(parent) {
  if (!appFolder.empty()) services_.SetExecutableFolder(appFolder);
  setWindowTitle(QStringLiteral("Vandu5 - Firmware download (ver.2.0)"));
  ApplyWindowLook(this);
  resize(kOuterWidth, kOuterHeight);
  BuildControls();
  texts_ = MainWindowTextBindings(*this);
  ApplyControlStyle(this);
  Relayout();
  form_ = std::make_unique<TForm1>(controls_, services_);
  WireEvents();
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

void MainWindow::BuildControls() {
  const int w = kOuterWidth;

  Padmin = new QtPanel(this, w, 89, kExpertColour, false);
  Label5 = Place(new QtLabel(Padmin, QStringLiteral("Verze")), "Label5", 12, 12);
  lfv = Place(new QtEdit(Padmin, "1.0.00"), "lfv", 60, 8, 53, 21);
  LMDButton2 = Place(new QtButton(Padmin, QStringLiteral("Crypt")), "LMDButton2", 120, 8, 41, 22);
  Rporadi = Place(new QtRadioGroup(Padmin, QStringLiteral("Pořadí"),
                                   {QStringLiteral("MPFS - CF - FW"), QStringLiteral("FW - CF - MPFS")}),
                  "Rporadi", 172, 8, 113, 69);
  Rporadi->SetItemIndex(0);
  Lres = Place(new QtCheckBox(Padmin, QStringLiteral("Restart"), QStringLiteral("Restart po upgrade")),
               "Lres", 12, 40, 65, 17);
  Lres->setEnabled(false);

  Phlav = new QtPanel(this, w, 68, kWindowColour, true);
  Label2 = Place(new QtLabel(Phlav, QStringLiteral("IP adresa Vandu5")), "Label2", 8, 12);
  QFont bold = DefaultFont();
  bold.setBold(true);
  Label2->setFont(bold);
  Label2->adjustSize();
  TargetSystemEdit = Place(new QtEdit(Phlav, "192.168.1.103"), "TargetSystemEdit", 124, 8, 133, 21);
  QFont address = bold;
  address.setPixelSize(13);
  TargetSystemEdit->setFont(address);
  LMDButton5 = Place(new QtButton(Phlav, QStringLiteral("Pošli vše")), "LMDButton5", 292, 8, 75, 21);
  LMDButton5->setVisible(false);
  chmpfs = Place(new QtCheckBox(Phlav, QStringLiteral("MPFS"), QStringLiteral("Zobraz panel MPFS")), "chmpfs",
                 8, 44, 61, 17);
  chcf = Place(new QtCheckBox(Phlav, QStringLiteral("Konfig."), QStringLiteral("Zobraz panel kofigurace")),
               "chcf", 78, 44, 59, 17);
  Charp =
      Place(new QtCheckBox(Phlav, QStringLiteral("ARP"), QStringLiteral("Vymazat ARP záznam před  upgradem")),
            "Charp", 148, 44, 69, 17);
  chclog = Place(
      new QtCheckBox(Phlav, QStringLiteral("Clear Log"), QStringLiteral("Vymazat výpis před odesláním dat")),
      "chclog", 218, 44, 77, 17);

  Pmpfs = new QtPanel(this, w, 56, kWindowColour, false);
  Label1 = Place(new QtLabel(Pmpfs, QStringLiteral("Soubor MPFS :")), "Label1", 8, 4);
  LMDButton3 = Place(new QtButton(Pmpfs, QStringLiteral("Pošli")), "LMDButton3", 320, 4, 54, 20);
  mpfsname = Place(new QtFileEdit(Pmpfs, services_, "BIN|*.bin", "bin"), "mpfsname", 4, 28, 370, 21);
  Pmpfs->Anchor(mpfsname, true, false);

  Pconf = new QtPanel(this, w, 70, kWindowColour, false);
  Label3 = Place(new QtLabel(Pconf, QStringLiteral("Soubor konfigurace :")), "Label3", 8, 4);
  LMDButton4 = Place(new QtButton(Pconf, QStringLiteral("Pošli")), "LMDButton4", 320, 4, 54, 20);
  cfname = Place(new QtFileEdit(Pconf, services_, "VANDU5|*.vnd|VANDU5 záloha|*.vnd$$$|MIRT8|*.mr8", "vnd"),
                 "cfname", 4, 42, 370, 21);
  Pconf->Anchor(cfname, true, false);
  uleth = Place(
      new QtCheckBox(Pconf, QStringLiteral("Ulož eth."), QStringLiteral("IP adr., Maska. Brana, DNS server")),
      "uleth", 8, 24, 65, 18);
  ulad =
      Place(new QtCheckBox(Pconf, QStringLiteral("Ulož AD"), QStringLiteral("Uložit kalibrační konstanty")),
            "ulad", 78, 24, 62, 18);
  chds = Place(
      new QtCheckBox(Pconf, QStringLiteral("Ulož DS"), QStringLiteral("Uložit sériová čísla teploměrů")),
      "chds", 148, 24, 69, 17);
  chzal = Place(new QtCheckBox(Pconf, QStringLiteral("Záloha"), QStringLiteral("Vytvoření zálohy")), "chzal",
                218, 24, 65, 17);

  // Pbot's design size is what is left under the address panel at start.
  Pbot = new QtPanel(this, w, kOuterHeight - 68, kWindowColour, true);
  Label4 = Place(new QtLabel(Pbot, QStringLiteral("Soubor FW :")), "Label4", 8, 4);
  LMDButton1 = Place(new QtButton(Pbot, QStringLiteral("Pošli")), "LMDButton1", 320, 4, 54, 20);
  Fname = Place(new QtFileEdit(Pbot, services_, "BIN|*.bin", "bin"), "Fname", 4, 28, 370, 21);
  ProgressBar1 = Place(new QtProgressBar(Pbot), "ProgressBar1", 5, 60, 368, 9);
  ProgressBar1->setVisible(false);
  log = Place(new QtLog(Pbot), "log", 4, 72, 370, 257);
  Pbot->Anchor(Fname, true, false);
  Pbot->Anchor(ProgressBar1, true, false);
  Pbot->Anchor(log, true, true);

  Padmin->setObjectName(QStringLiteral("Padmin"));
  Phlav->setObjectName(QStringLiteral("Phlav"));
  Pmpfs->setObjectName(QStringLiteral("Pmpfs"));
  Pconf->setObjectName(QStringLiteral("Pconf"));
  Pbot->setObjectName(QStringLiteral("Pbot"));
  for (QtPanel* p : {Padmin, Phlav, Pmpfs, Pconf, Pbot}) p->OnVisibility = [this] { Relayout(); };

  for (QWidget* input : std::initializer_list<QWidget*>{
           lfv,   LMDButton2, Rporadi, Lres,       TargetSystemEdit, LMDButton5, chmpfs,
           chcf,  Charp,      chclog,  LMDButton3, mpfsname,         LMDButton4, cfname,
           uleth, ulad,       chds,    chzal,      LMDButton1,       Fname})
    inputs_.Add(input);
  for (QtCheckBox* box : {Lres, chmpfs, chcf, Charp, chclog, uleth, ulad, chds, chzal})
    box->SetLock(&inputs_);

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
  connect(LMDButton1, &QPushButton::clicked, this, [&f] { f.RunCommand([&f] { f.LMDButton1Click(); }); });
  connect(LMDButton2, &QPushButton::clicked, this, [&f] { f.RunCommand([&f] { f.LMDButton2Click(); }); });
  connect(LMDButton3, &QPushButton::clicked, this, [&f] { f.RunCommand([&f] { f.LMDButton3Click(); }); });
  connect(LMDButton4, &QPushButton::clicked, this, [&f] { f.RunCommand([&f] { f.LMDButton4Click(); }); });
  connect(LMDButton5, &QPushButton::clicked, this, [&f] { f.RunCommand([&f] { f.LMDButton5Click(); }); });
  log->OnClear = [&f] { f.RunHandler([&f] { f.Clear1Click(); }); };
  log->OnSave = [&f] { f.RunHandler([&f] { f.SaveLog1Click(); }); };
}

void MainWindow::Relayout() {
  int top = 0;
  for (QtPanel* p : {Padmin, Phlav, Pmpfs, Pconf}) {
    p->setGeometry(0, top, width(), p->DesignHeight());
    p->ApplyAnchors();
    if (p->Visible()) top += p->DesignHeight();
  }
  Pbot->setGeometry(0, top, width(), std::max(0, height() - top));
  Pbot->ApplyAnchors();
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Relayout();
}

void MainWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (shownOnce_ || e->spontaneous()) return;
  shownOnce_ = true;
  // The reference sizes of the stretching controls hold at the reference outer width.
  const int frameWidth = frameGeometry().width() - width();
  for (QtPanel* p : {Padmin, Phlav, Pmpfs, Pconf, Pbot}) p->SetAnchorSlack(frameWidth);
  FitOuterSize(this, QSize(kOuterWidth, kOuterHeight));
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
  closeHeld_ = false;
  // Closed from the event loop, once the command's handler has returned.
  QTimer::singleShot(0, this, [this] { close(); });
}

}  // namespace v5::qt
