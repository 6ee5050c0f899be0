// The check of the chosen web image file and the state of its label.
#include "webimage/mpfs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "support/fake_window.h"
#include "support/temp_dir.h"

namespace v5::test {
namespace {

// Tests the check of a chosen web image. MpfsSignatureText returns the first four bytes for
// comparison with "MPFS", but only for names ending in .bin in any letter case. The label tests
// check the Label1 state that follows each change of mpfsname: plain text for a valid image, red
// "neplatný soubor" for a wrong signature or extension, and red "soubor nenalezen" for a missing
// file, an empty field or a folder. A file that cannot be read instead leaves the label as it was
// and shows one message.
TEST(MpfsSignature, TextReadAsTheCheckReadsIt) {
  struct Case {
    const char* path;
    std::string head;
    std::string text;
  } cases[] = {
      {"a.bin", "MPFS\x01\x02", "MPFS"},
      {"a.BIN", "MPFS", "MPFS"},
      {"a.Bin", "MPFS", "MPFS"},
      {"a.bin", "mpfs", "mpfs"},
      {"a.bin", "MPF", "MPFF"},  // a byte past the end repeats the one before
      {"a.bin", "M", "MMMM"},
      {"a.bin", "", std::string(4, '\0')},
      {"a.img", "MPFS", ""},  // other extensions are not read
      {"a.bin.img", "MPFS", ""},
      {"dir.bin/a", "MPFS", ""},
      {"a", "MPFS", ""},
  };
  // For a .bin name, a short head repeats its last byte up to four and an empty head gives four
  // NULs; for any other name the text is empty, so the check fails.
  for (const auto& c : cases)
    EXPECT_EQ(MpfsSignatureText(c.path, Bytes(c.head.begin(), c.head.end())), c.text)
        << c.path << " " << c.head;
}

TEST(MpfsLabel, StatesOfTheChosenFile) {
  TempDir dir;
  struct Case {
    std::string name;
    std::optional<std::string> content;  // nothing: no such file
    const char* text;
    TextColour colour;
  } cases[] = {
      {"web.bin", "MPFS\x02\x01rest", "Soubor MPFS :", TextColour::WindowText},
      {"web.Bin", "MPFS", "Soubor MPFS :", TextColour::WindowText},
      {"WEB.BIN", "MPFS", "Soubor MPFS :", TextColour::WindowText},
      {"web.img", "MPFS", "Soubor MPFS : neplatný soubor", TextColour::Red},
      {"lower.bin", "mpfs", "Soubor MPFS : neplatný soubor", TextColour::Red},
      {"three.bin", "MPF", "Soubor MPFS : neplatný soubor", TextColour::Red},
      {"empty.bin", "", "Soubor MPFS : neplatný soubor", TextColour::Red},
      {"gone.bin", std::nullopt, "Soubor MPFS : soubor nenalezen", TextColour::Red},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindow f;
    const std::string path = c.content ? dir.Write(c.name, *c.content) : dir / c.name;
    f.w.mpfsname.SetText(path);
    // Setting the field text alone updates the label. "mpfs" in lower case is invalid, so the
    // signature compare is case-sensitive while the extension match is not.
    EXPECT_EQ(f.w.Label1.Text(), c.text);
    EXPECT_EQ(f.w.Label1.Colour(), c.colour);
    // None of these states raises a message box.
    EXPECT_TRUE(f.services.messages.empty());
  }
}

TEST(MpfsLabel, EmptyFieldAndAFolderAreNotFound) {
  TempDir dir;
  FakeWindow f;
  f.w.mpfsname.SetText(dir.Write("web.bin", "MPFS"));
  // Clearing the field after a valid file switches the label to not found; it does not keep the
  // old state.
  f.w.mpfsname.SetText("");
  EXPECT_EQ(f.w.Label1.Text(), "Soubor MPFS : soubor nenalezen");
  EXPECT_EQ(f.w.Label1.Colour(), TextColour::Red);
  // An existing folder also counts as not found.
  f.w.mpfsname.SetText(dir.path());
  EXPECT_EQ(f.w.Label1.Text(), "Soubor MPFS : soubor nenalezen");
}

TEST(MpfsLabel, UnreadableFileKeepsTheLabelAndShowsWhy) {
  TempDir dir;
  FakeWindow f;
  f.w.mpfsname.SetText(dir.Write("web.bin", "MPFS"));
  // Reading the process's own memory at address 0 fails, even for root.
  const std::string unreadable = dir / "mem.bin";
  std::filesystem::create_symlink("/proc/self/mem", unreadable);
  f.w.mpfsname.SetText(unreadable);
  // The label keeps the state of the previous valid file, and the single message names the path
  // that failed.
  EXPECT_EQ(f.w.Label1.Text(), "Soubor MPFS :");
  EXPECT_EQ(f.w.Label1.Colour(), TextColour::WindowText);
  ASSERT_EQ(f.services.messages.size(), 1u);
  EXPECT_NE(f.services.messages[0].find(unreadable), std::string::npos) << f.services.messages[0];
}

}  // namespace
}  // namespace v5::test
