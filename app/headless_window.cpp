/*
 * Backs the toolkit-free main window. It looks up each control's design defaults, stacks the plain
 * panels by the visible ones above, and fills the Controls table with every control. It also
 * routes numbered translatable texts to the controls that show them.
 */
#include "app/headless_window.h"

#include <stdexcept>

namespace v5 {

const ControlDesign& Designed(std::string_view name) {
  const ControlDesign* c = Form1Design().Find(name);
  // Throws instead of returning null, so a design without a control stops the window's
  // construction.
  if (!c) throw std::logic_error("the window's design has no control " + std::string(name));
  return *c;
}

int PlainPanel::Top() const {
  int top = 0;
  for (const PlainPanel* p : {&window_.Padmin, &window_.Phlav, &window_.Pmpfs, &window_.Pconf}) {
    if (p == this) return top;
    if (p->Visible()) top += p->height();
  }
  return top;
}

HeadlessWindow::HeadlessWindow() {
  Controls& c = controls_;
  c.form = &form;
  // The window itself takes the translatable texts.
  c.texts = this;
  c.Padmin = &Padmin;
  c.Label5 = &Label5;
  c.lfv = &lfv;
  c.Rporadi = &Rporadi;
  c.Lres = &Lres;
  c.Phlav = &Phlav;
  c.TargetSystemEdit = &TargetSystemEdit;
  c.LMDButton5 = &LMDButton5;
  c.chmpfs = &chmpfs;
  c.chcf = &chcf;
  c.Charp = &Charp;
  c.chclog = &chclog;
  c.Pmpfs = &Pmpfs;
  c.Label1 = &Label1;
  c.mpfsname = &mpfsname;
  c.Pconf = &Pconf;
  c.Label3 = &Label3;
  c.cfname = &cfname;
  c.uleth = &uleth;
  c.ulad = &ulad;
  c.chds = &chds;
  c.chzal = &chzal;
  c.Pbot = &Pbot;
  c.Label4 = &Label4;
  c.Fname = &Fname;
  c.ProgressBar1 = &ProgressBar1;
  c.log = &log;
}

void HeadlessWindow::SetTranslatableText(int number, const std::string& text) {
  // Numbers without a case belong to controls this window lacks and are ignored.
  switch (number) {
    case 1:
      form.SetCaption(text);
      break;
    case 18:
      Label4.SetText(text);
      break;
    case 34:
      Label5.SetText(text);
      break;
    case 63:
      Label1.SetText(text);
      break;
    case 65:
      mpfsname.SetFilter(text);
      break;
    case 66:
      mpfsname.SetDefaultExt(text);
      break;
    case 67:
      Label3.SetText(text);
      break;
    case 68:
      cfname.SetFilter(text);
      break;
    case 69:
      cfname.SetDefaultExt(text);
      break;
    default:
      break;
  }
}

}  // namespace v5
