/*
 * Keeps the named texts of the current language in a map. Reset fills the map from a built-in
 * table, and Set may overwrite its entries one name at a time. Lookups lower-case the name first,
 * and the table's names are all lower case, so any letter case finds the entry.
 */
#include "device/named_texts.h"

#include <algorithm>
#include <utility>

namespace v5 {
namespace {

// Built on first use and kept for the program's life; Reset, Names and BuiltIn all read it.
const std::vector<std::pair<std::string, std::string>>& Table() {
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"error", "Chyba"},
      {"ferror", "Toto není FW pro Vandu5"},
      {"flerror", "Velikost není stejná"},
      {"hcend", "Spojení zrušeno"},
      {"hcil", "Cíl :"},
      {"hesoub", "Soubor neexistuje"},
      {"hlcon", "- - -"},
      {"hlput", "Odesílání souboru :"},
      {"hlsend", "Posílám data"},
      {"hlwrite", "Požadavek na zápis"},
      {"hssoub", "Soubor úspěšně odeslán"},
      {"hvsoub", "Vyberte soubor"},
      {"lerror", "Chyba přihlášení"},
      {"perror", "Chyba při odesílání souboru"},
  };
  return table;
}

// Only ASCII A to Z change, whatever the locale; all other bytes, UTF-8 included, pass unchanged.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c); });
  return s;
}

}  // namespace

NamedTexts::NamedTexts() { Reset(); }

void NamedTexts::Reset() {
  texts_.clear();
  // Clearing first drops every text Set replaced.
  for (const auto& [name, text] : Table()) texts_[name] = text;
}

std::string NamedTexts::LangText(const std::string& name) const {
  auto it = texts_.find(Lower(name));
  return it == texts_.end() ? std::string() : it->second;
}

bool NamedTexts::Set(const std::string& name, const std::string& text) {
  auto it = texts_.find(Lower(name));
  // Unknown names are refused rather than added, so the map holds only the table's names.
  if (it == texts_.end()) return false;
  it->second = text;
  return true;
}

const std::vector<std::string>& NamedTexts::Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& entry : Table()) n.push_back(entry.first);
    return n;
  }();
  return names;
}

// Reads the table, not the map, so a name whose text Set replaced still gives the built-in text.
std::string NamedTexts::BuiltIn(const std::string& name) {
  const std::string key = Lower(name);
  for (const auto& [n, text] : Table())
    if (n == key) return text;
  return {};
}

}  // namespace v5
