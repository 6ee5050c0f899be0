#include "platform/shell_quote.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/outside_text.h"

namespace v5 {
namespace {

// One character of a word and what a POSIX shell makes of it.
struct Piece {
  std::string_view bytes;
  bool raw;         // a terminal may show it as it is
  bool special;     // the word needs quotes
  bool doubleSafe;  // it may stand inside double quotes unchanged
};

std::vector<Piece> Pieces(std::string_view text) {
  std::vector<Piece> out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8SequenceLength(text, i);
    const std::string_view bytes = text.substr(i, n ? n : 1);
    Piece p{bytes, true, false, true};
    const unsigned char c = static_cast<unsigned char>(bytes[0]);
    if (n == 0 || c < 0x20 || c == 0x7F || (n > 1 && EscapeOutside(bytes) != bytes)) {
      p = {bytes, false, true, false};
    } else if (n == 1) {
      if (std::strchr("{}", c) && text.size() == 1) {
        p.special = true;  // a lone brace
      } else if (std::strchr("{}", c)) {
        p.doubleSafe = false;
      } else if (std::strchr("#~", c)) {
        if (i == 0)
          p.special = true;  // a comment, a home folder
        else
          p.doubleSafe = false;
      } else if (c == ' ' || c == '\'') {
        p.special = true;
      } else if (std::strchr("!\"$&()*;<=>?[\\^`|", c)) {
        p.special = true;
        p.doubleSafe = false;
      }
    }
    out.push_back(p);
    i += bytes.size();
  }
  return out;
}

// The bytes of characters a terminal must not get raw, as the inside of $'...'.
std::string CEscapes(std::string_view bytes) {
  std::string out;
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const char* named = std::strchr("\a\b\f\n\r\t\v", c);
    if (c != 0 && named) {
      out += '\\';
      out += "abfnrtv"[named - "\a\b\f\n\r\t\v"];
    } else {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    }
  }
  return out;
}

}  // namespace

std::string PosixShellWord(std::string_view text) {
  if (text.empty()) return "''";
  const std::vector<Piece> pieces = Pieces(text);
  bool special = false, doubleSafe = true, quote = false;
  for (const Piece& p : pieces) {
    special |= p.special;
    doubleSafe &= p.doubleSafe;
    quote |= p.bytes == "'";
  }
  if (!special) return std::string(text);
  if (quote && doubleSafe) return "\"" + std::string(text) + "\"";
  std::string out = "'";
  bool open = true;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    if (!p.raw) {
      std::string run;
      for (; i < pieces.size() && !pieces[i].raw; ++i) run += CEscapes(pieces[i].bytes);
      --i;
      out += (open ? "'$'" : "$'") + run + "'";
      open = false;
      continue;
    }
    if (!open) out += '\'';
    open = true;
    out += p.bytes == "'" ? std::string("'\\''") : std::string(p.bytes);
  }
  if (open) out += '\'';
  return out;
}

std::string CmdWord(std::string_view text) {
  // A double quote is no part of a Windows name; doubled, it keeps what follows inside the quotes.
  std::string shown;
  for (const Piece& p : Pieces(text)) {
    if (p.bytes == "\"")
      shown += "\"\"";
    else if (p.bytes == "\\")
      shown += p.bytes;  // the separator of Windows' paths
    else
      shown += EscapeOutside(p.bytes);
  }
  // The characters cmd.exe's own help lists as needing quotes, and those it reads as redirections.
  const bool quote = shown.empty() || shown.find_first_of(" &()[]{}^=;!'+,`~<>|%\"") != std::string::npos;
  return quote ? "\"" + shown + "\"" : shown;
}

}  // namespace v5
