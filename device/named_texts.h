// The fourteen localisable texts that operations look up by name.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace v5 {

class NamedTexts {
 public:
  NamedTexts();

  // The text of a name in the current language; names compare without regard to letter case.
  // An unknown name gives an empty text.
  std::string LangText(const std::string& name) const;

  // Replaces the text of a known name; returns false for a name that is not one of the fourteen.
  bool Set(const std::string& name, const std::string& text);

  // Back to the built-in (Czech) texts.
  void Reset();

  // The fourteen names, in table order.
  static const std::vector<std::string>& Names();
  static std::string BuiltIn(const std::string& name);

 private:
  std::map<std::string, std::string> texts_;  // keyed by lower-case name
};

}  // namespace v5
