/*
 * Tests how a configuration file name picks the model, the image size and the backup name, then
 * the messages CheckConfigImage gives for images of wrong size, version or signature. The last
 * part drives the window's file check through SelectionTest. Setting cfname's text runs the check
 * at once, and the test reads Label3's text and colour and the visibility of chzal, ulad and chds
 * straight after. The fixture resets the label and the options before each case, so any change the
 * check makes shows against a known start.
 */
#include "config/image.h"

#include <gtest/gtest.h>

#include "config_fixture.h"

namespace v5::test {
namespace {

// The model is chosen case-insensitively from the extension of the last path component. The first
// model is chosen when that extension begins with ".vnd", and any other extension or none gives
// the second model.
TEST(ConfigModelRule, ExtensionDecidesTheModel) {
  struct Case {
    const char* name;
    ConfigModel model;
  } cases[] = {
      {"plant.vnd", ConfigModel::First},
      {"/data/PLANT.VND", ConfigModel::First},
      {"plant.vnd$$$", ConfigModel::First},
      {"plant.VnD$$$", ConfigModel::First},
      {"plant.vndx", ConfigModel::First},  // only the first four characters count
      {"plant.mr8", ConfigModel::Second},
      {"plant.mr8$$$", ConfigModel::Second},
      {"plant.txt", ConfigModel::Second},
      {"plant", ConfigModel::Second},
      {"/data/set.vnd/plant", ConfigModel::Second},  // a dot in the folder is no extension
      {"plant.vn", ConfigModel::Second},
      {"plant.old.vnd", ConfigModel::First},
  };
  for (const auto& c : cases) EXPECT_EQ(ConfigModelOf(c.name), c.model) << c.name;
  EXPECT_EQ(ConfigImageSize(ConfigModel::First), 4096u);
  EXPECT_EQ(ConfigImageSize(ConfigModel::Second), 8000u);
  // The backup name is the configuration path with "$$$" appended.
  EXPECT_EQ(BackupFileName("/d/plant.vnd"), "/d/plant.vnd$$$");
}

TEST(ConfigImageCheck, RefusesWrongSizeVersionAndSignature) {
  // This builds a first-model image of 4096 bytes with the given version byte and signature
  // stamped from byte 1.
  auto first = [](int version, const char* signature) {
    Bytes b = PatternImage(4096);
    Stamp(b, signature, version);
    return b;
  };
  // Byte 8 is set after Stamp, so an eight-character signature, which ends at byte 8, has its last
  // character replaced. With "Vandu5.1" and '1' the signature stays whole.
  auto second = [](const char* signature, std::uint8_t byte0, std::uint8_t byte8) {
    Bytes b = PatternImage(8000);
    Stamp(b, signature, byte0);
    b[8] = byte8;
    return b;
  };
  const std::string ok;
  struct Case {
    const char* what;
    ConfigModel model;
    Bytes image;
    // The size is given apart from the buffer, so wrong lengths are tested on an image whose
    // content is otherwise valid.
    std::uint64_t size;
    std::string line;
  } cases[] = {
      {"valid first", ConfigModel::First, first(4, "Vandu5.1"), 4096, ok},
      {"version 255", ConfigModel::First, first(255, "Vandu5.1"), 4096, ok},
      {"first too short", ConfigModel::First, first(7, "Vandu5.1"), 4095, "Soubor CF má špatnou velikost"},
      {"first too long", ConfigModel::First, first(7, "Vandu5.1"), 4097, "Soubor CF má špatnou velikost"},
      {"4096 bytes as second", ConfigModel::Second, second("Mirt8.0", 0, 0), 4096,
       "Soubor CF má špatnou velikost"},
      {"version 3", ConfigModel::First, first(3, "Vandu5.1"), 4096, "Soubor CF má špatnou verzi"},
      {"version 0 before signature", ConfigModel::First, first(0, "Xxxxxxxx"), 4096,
       "Soubor CF má špatnou verzi"},
      {"last signature char", ConfigModel::First, first(7, "Vandu5.2"), 4096,
       "Soubor není konfigurace Vandu5.1"},
      {"first char", ConfigModel::First, first(7, "vandu5.1"), 4096, "Soubor není konfigurace Vandu5.1"},
      {"second any byte 0 and 8", ConfigModel::Second, second("Mirt8.0", 0, 'X'), 8000, ok},
      {"second wrong signature", ConfigModel::Second, second("Mirt8.1", 4, 0), 8000,
       "Soubor není konfigurace Mirt8.0"},
      // a backup stamped with the first model's header cannot go back as a second-model image
      {"second with first header", ConfigModel::Second, second("Vandu5.1", 4, '1'), 8000,
       "Soubor není konfigurace Mirt8.0"},
  };
  for (const auto& c : cases) {
    auto got = CheckConfigImage(c.model, c.image.data(), c.size);
    // A passing image returns no line, which value_or turns into the empty expected text.
    EXPECT_EQ(got.value_or(""), c.line) << c.what;
  }
}

// The selection check on the window: label text and colour, and which options it shows.
struct SelectionTest : ::testing::Test {
  // Every option hidden or shown beforehand, to see what the check changes.
  void Options(bool visible) {
    // All three options are hidden or all shown, so a case sees which ones the check turns on,
    // turns off or leaves alone.
    for (auto* b : {&f.w.chzal, &f.w.ulad, &f.w.chds}) b->SetVisible(visible);
  }
  // Each visible name is followed by a space, matching the case strings exactly.
  std::string Visible() const {
    std::string out;
    if (f.w.chzal.Visible()) out += "chzal ";
    if (f.w.ulad.Visible()) out += "ulad ";
    if (f.w.chds.Visible()) out += "chds ";
    return out;
  }
  FakeWindow f;
  TempDir dir;
};

// The cases show the rules. A valid first-model file shows all three options, or only ulad and
// chds for a "$$$" backup. An invalid one is shown in red with its version byte and turns chzal on
// for a plain file, leaving ulad and chds as they were. A missing file is shown in red and changes
// no option. Second-model and other files leave the label untouched and show only chzal.
TEST_F(SelectionTest, LabelAndOptionsForEachKindOfFile) {
  Bytes shortValid = FirstModelFile(5);
  // The file is one byte short of 4096 with a valid version and signature, so only the size is
  // wrong.
  shortValid.pop_back();
  Bytes badSignature = FirstModelFile(7);
  // Byte 8 is the last character of the eight-character signature stamped from byte 1.
  badSignature[8] = '2';
  const std::string red = "red", plain = "plain";
  const std::string unchanged = "Soubor konfigurace : earlier";
  struct Case {
    const char* name;
    std::optional<Bytes> content;  // nothing: the file does not exist
    bool optionsBefore;
    std::string label, colour, visible;
  } cases[] = {
      {"missing.vnd", std::nullopt, false, "Soubor konfigurace : soubor nenalezen", red, ""},
      {"missing.mr8", std::nullopt, true, "Soubor konfigurace : soubor nenalezen", red, "chzal ulad chds "},
      {"v7.vnd", FirstModelFile(7), false, "Soubor konfigurace : typ7", plain, "chzal ulad chds "},
      {"V7.VND", FirstModelFile(7), false, "Soubor konfigurace : typ7", plain, "chzal ulad chds "},
      {"backup.vnd$$$", FirstModelFile(4), true, "Soubor konfigurace : typ4", plain, "ulad chds "},
      {"backup.VND$$$", FirstModelFile(4), false, "Soubor konfigurace : typ4", plain, "ulad chds "},
      {"v3.vnd", FirstModelFile(3), false, "Soubor konfigurace : neplatný soubor - typ3", red, "chzal "},
      {"v3b.vnd", FirstModelFile(3), true, "Soubor konfigurace : neplatný soubor - typ3", red,
       "chzal ulad chds "},
      {"short.vnd", shortValid, false, "Soubor konfigurace : neplatný soubor - typ5", red, "chzal "},
      {"sig.vnd", badSignature, false, "Soubor konfigurace : neplatný soubor - typ7", red, "chzal "},
      {"empty.vnd", Bytes{}, false, "Soubor konfigurace : neplatný soubor - typ0", red, "chzal "},
      {"badbackup.vnd$$$", FirstModelFile(2), true, "Soubor konfigurace : neplatný soubor - typ2", red,
       "ulad chds "},
      {"plant.mr8", SecondModelFile(), true, unchanged, plain, "chzal "},
      {"plant.mr8$$$", SecondModelFile(), false, unchanged, plain, "chzal "},
      {"plant.txt", Bytes{1, 2, 3}, false, unchanged, plain, "chzal "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Options(c.optionsBefore);
    // The label is reset before each case, so "unchanged" proves the check left it alone rather
    // than rewrote it with the same text.
    f.w.Label3.SetText(unchanged);
    f.w.Label3.SetColour(TextColour::WindowText);
    const std::string path = c.content ? dir.Write(c.name, *c.content) : dir / c.name;
    f.w.cfname.SetText(path);
    EXPECT_EQ(f.w.Label3.Text(), c.label);
    EXPECT_EQ(f.w.Label3.Colour() == TextColour::Red ? red : plain, c.colour);
    EXPECT_EQ(Visible(), c.visible);
  }
  // No case opens a message box; every outcome shows only in the label and the options.
  EXPECT_TRUE(f.services.messages.empty());
}

// Before any file is chosen, the label has no detail after the colon. The dialog offers three
// filters and defaults to "vnd".
TEST_F(SelectionTest, LabelStartsWithTheLayoutText) {
  EXPECT_EQ(f.w.Label3.Text(), "Soubor konfigurace :");
  EXPECT_EQ(f.w.cfname.Filter(), "VANDU5|*.vnd|VANDU5 záloha|*.vnd$$$|MIRT8|*.mr8");
  EXPECT_EQ(f.w.cfname.DefaultExt(), "vnd");
}

}  // namespace
}  // namespace v5::test
