#include "gui/qt_look.h"

#include <QApplication>
#include <QPalette>
#include <QProxyStyle>
#include <QWidget>

#include "gui/qt_controls.h"

namespace v5::qt {
namespace {

class ControlStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // The reference layout's check boxes are narrow; the desktop's wide label gap would clip them.
    if (metric == PM_CheckBoxLabelSpacing || metric == PM_RadioButtonLabelSpacing) return 3;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

QFont DefaultFont() {
  QFont f(QStringLiteral("Sans Serif"));
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(11);
  return f;
}

void ApplyWindowLook(QWidget* window) {
  QPalette p = window->palette();
  p.setColor(QPalette::Window, ToQColor(Form1Design().colour));
  window->setPalette(p);
  window->setAutoFillBackground(true);
  window->setFont(DefaultFont());
}

void ApplyControlStyle(QWidget* root) {
  // One style for the whole run; widgets do not own the style they are given, so the application does.
  static QStyle* style = [] {
    auto* s = new ControlStyle;
    s->setParent(qApp);
    return s;
  }();
  root->setStyle(style);
  for (QWidget* w : root->findChildren<QWidget*>()) w->setStyle(style);
}

void FitOuterSize(QWidget* window, QSize outer) {
  // The frame is known only once the window manager has framed the window; without one the
  // outer size is the client size.
  const QSize frame = window->frameGeometry().size() - window->geometry().size();
  window->resize(outer - frame);
}

}  // namespace v5::qt
