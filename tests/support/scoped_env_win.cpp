#include <cstdlib>

#include "platform/utf16_win.h"
#include "support/scoped_env.h"

namespace v5::test {

void SetEnvironmentVariableTo(const std::string& name, const std::optional<std::string>& value) {
  const std::optional<std::wstring> wideName = WideText(name);
  if (!wideName || wideName->empty()) return;
  const std::optional<std::wstring> wideValue = value ? WideText(*value) : std::optional<std::wstring>();
  if (value && !wideValue) return;
  // Through the C runtime, which updates its own copies (getenv) and the process's (child programs).
  _wputenv_s(wideName->c_str(), value ? wideValue->c_str() : L"");
}

}  // namespace v5::test
