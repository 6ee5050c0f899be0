// The Qt main window: the widgets of the window design, wired to the TForm1 logic.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "app/main_box.h"
#include "gui/input_lock.h"
#include "gui/qt_controls.h"
#include "gui/qt_placement.h"
#include "gui/qt_services.h"
#include "gui/text_bindings.h"

namespace v5::qt {

class MainWindow : public QWidget, public FormWindow, public TranslatableTexts {
 public:
  // Builds every control, then the logic, and runs its FormCreate. `appFolder` stands for the
  // executable's folder when given (tests).
  explicit MainWindow(QWidget* parent = nullptr, const std::string& appFolder = {});
  ~MainWindow() override;

  TForm1& form() { return *form_; }
  // A close request that came while a command ran; the window closes once the command has ended.
  bool CloseHeld() const { return closeHeld_; }
  QtServices& services() { return services_; }
  // Every input of the window; locked (shown disabled) while a command runs.
  const InputLock& inputs() const { return inputs_; }
  Controls& controls() { return controls_; }

  int OuterHeight() const override { return frameGeometry().height(); }
  std::string Caption() const override { return FromQ(windowTitle()); }
  void SetCaption(const std::string& caption) override { setWindowTitle(ToQ(caption)); }
  void SetTranslatableText(int number, const std::string& text) override {
    SetBoundText(texts_, number, text);
  }
  const TextBindings& textBindings() const { return texts_; }

  // Stacks the panels from the top; a hidden one takes no room and Pbot takes the rest.
  void Relayout();

  // expert panel
  QtPanel* Padmin;
  QtLabel* Label5;
  QtEdit* lfv;
  QtButton* LMDButton2;  // "Crypt"
  QtRadioGroup* Rporadi;
  QtCheckBox* Lres;
  // address panel
  QtPanel* Phlav;
  QtLabel* Label2;
  QtEdit* TargetSystemEdit;
  QtButton* LMDButton5;  // "Pošli vše"
  QtCheckBox* chmpfs;
  QtCheckBox* chcf;
  QtCheckBox* Charp;
  QtCheckBox* chclog;
  // web image panel
  QtPanel* Pmpfs;
  QtLabel* Label1;
  QtButton* LMDButton3;
  QtFileEdit* mpfsname;
  // configuration panel
  QtPanel* Pconf;
  QtLabel* Label3;
  QtButton* LMDButton4;
  QtFileEdit* cfname;
  QtCheckBox* uleth;
  QtCheckBox* ulad;
  QtCheckBox* chds;
  QtCheckBox* chzal;
  // client area
  QtPanel* Pbot;
  QtLabel* Label4;
  QtButton* LMDButton1;
  QtFileEdit* Fname;
  QtProgressBar* ProgressBar1;
  QtLog* log;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void BuildControls();
  // The control of that design name, which the window must have.
  template <class W>
  W* Control(const char* name) const;
  void WireEvents();
  bool HoldClose(QCloseEvent* e);
  void CloseIfHeld();

  // The panels stacked from the top, and the one that fills the rest, in the design's order.
  std::vector<QtPanel*> stacked_, filling_;
  QtServices services_;
  InputLock inputs_;
  Controls controls_;
  TextBindings texts_;
  std::unique_ptr<TForm1> form_;
  QtPlacement placement_{this, true};
  bool shownOnce_ = false;
  bool closeHeld_ = false;
};

}  // namespace v5::qt
