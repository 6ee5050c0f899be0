// Where each numbered translatable text of a window shows among the Qt widgets: the control and
// property behind every number of the window's section in a language file.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <string>

namespace v5::qt {

class MainWindow;
class LoginDialog;

struct TextBinding {
  std::function<QString()> get;                 // as the widget shows it
  std::function<void(const std::string&)> set;  // the text as the logic holds it (UTF-8)
};
using TextBindings = std::map<int, TextBinding>;

// Every number of the main window that a widget shows; the open dialog's title and the HTTP
// client's values are held by the logic.
TextBindings MainWindowTextBindings(MainWindow& w);
TextBindings LoginDialogTextBindings(LoginDialog& d);

// A text as a widget shows it: the CR LF line breaks of language files become Qt's LF.
QString DisplayText(const std::string& text);

// Sets a number's text; numbers the window does not have are ignored.
void SetBoundText(const TextBindings& bindings, int number, const std::string& text);

}  // namespace v5::qt
