/*
 * Implements the shared harness pieces: a clamped byte reader, the quiet services' non-inline
 * answers, the window's wiring, a per-process scratch folder, the abort on a failed property, and
 * the text checks for log lines and messages. The window constructor links the services to the
 * session's operator state before FormCreate runs. The scratch folder is made on first use and
 * removed depth-first at exit. IsMessageText is built on IsOneLine, which is built on IsUtf8.
 */
#include "fuzz_support.h"

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/datetime.h"

namespace v5::fuzz {

// The request is clamped to what is left: with 10 bytes left, Take(16) gives 10, after which
// Byte() returns 0.
Bytes Input::Take(std::size_t n) {
  const std::size_t k = n < Left() ? n : Left();
  Bytes out(data_ + pos_, data_ + pos_ + k);
  pos_ += k;
  return out;
}

void QuietServices::ShowLoginDialog() {
  // op stays null until the Window constructor sets it.
  if (op) op->LoginConfirmed = false;
}

std::string QuietServices::ExecutableFolder() {
  // The executable folder is the scratch folder, so the program finds files written with
  // WriteScratch there.
  return ScratchDir() + "/";
}

std::string QuietServices::FormatShortDate(double dayCount) {
  // A day count the program cannot format shows as "?".
  return v5::FormatShortDate(dayCount).value_or("?");
}

std::string QuietServices::FormatLongTime(double dayCount) {
  return v5::FormatLongTime(dayCount).value_or("?");
}

// Members are built in declaration order, so the form is constructed after the controls and
// services it is given.
Window::Window() : form(w.controls(), services) {
  services.op = &form.session().op;
  form.FormCreate();
}

namespace {

std::string& Scratch() {
  static std::string path;
  return path;
}

void RemoveScratch() {
  // With FTW_DEPTH a folder's contents are removed before the folder itself, and FTW_PHYS keeps
  // links from being followed.
  if (Scratch().empty()) return;
  ::nftw(
      Scratch().c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

}  // namespace

const std::string& ScratchDir() {
  if (Scratch().empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vandu5-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl.data())) Fail("mkdtemp", __FILE__, __LINE__);
    Scratch() = tmpl;
    // This is registered only once, because it runs only while the path is still empty.
    std::atexit(RemoveScratch);
  }
  return Scratch();
}

std::string WriteScratch(const std::string& name, const Bytes& data) {
  const std::string path = ScratchDir() + "/" + name;
  // Truncating means a name reused within the process holds only the latest bytes.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!f) Fail("writing a scratch file", __FILE__, __LINE__);
  return path;
}

void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "\nproperty failed: %s (%s:%d)\n", what, file, line);
  std::fflush(stderr);
  std::abort();
}

bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  while (i < text.size()) {
    const unsigned char c = s[i];
    // n counts the continuation bytes, and 9 marks a byte that cannot start a character (a
    // continuation byte, or F8 and above).
    std::size_t n = c < 0x80             ? 0
                    : (c & 0xE0) == 0xC0 ? 1
                    : (c & 0xF0) == 0xE0 ? 2
                    : (c & 0xF8) == 0xF0 ? 3
                                         : 9;
    // C0 and C1 can only start overlong two-byte forms, and leads above F4 would pass U+10FFFF.
    if (n == 9 || (n == 1 && c < 0xC2) || (n == 3 && c > 0xF4)) return false;
    // The n continuation bytes must lie before the end: a lone C3 as the last byte fails here.
    if (n > 0 && i + n >= text.size()) return false;  // cut off at the end
    // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    std::uint32_t cp = n == 0 ? c : c & (0x3F >> n);
    for (std::size_t k = 1; k <= n; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = cp << 6 | (s[i + k] & 0x3F);
    }
    // Overlong three- and four-byte forms, surrogates and code points past U+10FFFF.
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

bool IsOneLine(std::string_view text) {
  if (!IsUtf8(text)) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return false;
    // IsUtf8 has already ensured a byte follows C2; C2 80..C2 9F encode the C1 controls.
    if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return false;  // U+0080..U+009F
  }
  return true;
}

bool IsMessageText(std::string_view text) {
  for (std::size_t pos = 0;;) {
    // A bare CR or LF inside a line still fails, as a control character.
    const std::size_t end = text.find("\r\n", pos);
    if (!IsOneLine(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos)))
      return false;
    if (end == std::string_view::npos) return true;
    pos = end + 2;
  }
}

void CheckAfterCommand(Window& win) {
  // With VANDU5_FUZZ_SHOW set, a reproducer shows what the window showed.
  static const bool show = std::getenv("VANDU5_FUZZ_SHOW") != nullptr;
  if (show) {
    for (const auto& line : win.w.log.lines) std::fprintf(stderr, "log: %s\n", line.c_str());
    for (const auto& m : win.services.messages) std::fprintf(stderr, "message: %s\n", m.c_str());
    // With the flag set, the checks below see empty lists.
    win.w.log.lines.clear();
    win.services.messages.clear();
  }
  FUZZ_CHECK(!win.form.Busy());
  FUZZ_CHECK(!win.services.busyCursor);
  for (const auto& line : win.w.log.lines) FUZZ_CHECK(IsOneLine(line));
  for (const auto& m : win.services.messages) FUZZ_CHECK(IsMessageText(m));
}

}  // namespace v5::fuzz
