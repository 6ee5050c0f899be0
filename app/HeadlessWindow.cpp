/*
 * Works out a plain panel's top from the heights of the visible panels stacked above it, and fills
 * the window's Controls table with the address of each control. The window logic then reaches
 * every control through that table.
 */
#include "app/HeadlessWindow.h"

namespace v5 {

int PlainPanel::Top() const {
  int top = 0;
  // The panels stack in this fixed order. For example, with Padmin hidden and Phlav 40 high and
  // visible, Pmpfs's top is 40.
  for (const PlainPanel* p : {&window_.Padmin, &window_.Phlav, &window_.Pmpfs, &window_.Pconf}) {
    if (p == this) return top;
    if (p->Visible()) top += p->height();
  }
  // A panel outside the list, such as Pbot, gets the sum of all visible panels in it.
  return top;
}

HeadlessWindow::HeadlessWindow() {
  Controls& c = controls_;
  c.form = &form;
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

}  // namespace v5
