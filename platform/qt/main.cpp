/*
 * Shows a single labelled window until the application quits.
 */
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel l("Vandu5");
  l.show();
  return app.exec();
}
