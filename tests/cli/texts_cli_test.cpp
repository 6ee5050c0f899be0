// vandu5-cli --app-dir and texts: the language files of a folder, and the current language's
// texts written out as a language file.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "app/language_file.h"
#include "app/window_texts.h"
#include "platform/codepage.h"
#include "device/named_texts.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using test::Cli;
using test::CliResult;
using test::ReadFile;
using test::TempDir;
// Alias for the helper that every path argument passes through when it is spliced into a Cli
// command line.
const auto Q = test::Quoted;

// Concatenates the build-supplied source directory with the English language file shipped in the
// source tree.
const std::string kEnglish = VANDU5_SOURCE_DIR "/lang/Vandu5_FW_en.lng";
const std::string kBom = "\xEF\xBB\xBF";

std::string Text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Without a declared LANGID the file is read as language 1033. A parse error is reported as a test
// failure and an empty LanguageFile is returned, so the comparisons that follow fail instead of
// throwing.
LanguageFile Parse(const std::string& file) {
  auto id = DeclaredLanguage(file);
  auto text = LanguageFileText(file, id.value_or(1033));
  if (!text) return {};
  auto r = ParseLanguageFile(*text);
  if (const auto* e = std::get_if<LanguageFileError>(&r))
    ADD_FAILURE() << "line " << e->line << ": " << e->text;
  return std::holds_alternative<LanguageFile>(r) ? std::get<LanguageFile>(r) : LanguageFile{};
}

TEST(TextsCli, EveryEntryOfTheEnglishFileWithItsValue) {
  TempDir d;
  const std::string english = Text(ReadFile(kEnglish));
  d.Write("Vandu5_FW_en.lng", english);
  CliResult r = Cli("--app-dir " + Q(d.path()) + " texts");
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.out.substr(0, 3), kBom);
  EXPECT_EQ(DeclaredLanguage(r.out), 1033);
  // Comparing parsed constants and sections, not raw bytes, allows for differences in line endings
  // and escaping between the given file and the printed one.
  const LanguageFile printed = Parse(r.out), given = Parse(english);
  EXPECT_EQ(printed.constants, given.constants);
  EXPECT_EQ(printed.sections, given.sections);
}

TEST(TextsCli, TheEnglishFileTranslatesEveryText) {
  const LanguageFile english = Parse(Text(ReadFile(kEnglish)));
  EXPECT_EQ(DeclaredLanguage(Text(ReadFile(kEnglish))), 1033);
  for (const std::string& name : NamedTexts::Names()) EXPECT_TRUE(english.constants.count(name)) << name;
  // Together with the loop above, this means the English file has every named text and no extra
  // ones.
  EXPECT_EQ(english.constants.size(), NamedTexts::Names().size());
  for (const WindowTexts* window : {&Form1Texts(), &FloginTexts()}) {
    const auto section = english.sections.find(SectionKey(window->section));
    ASSERT_NE(section, english.sections.end()) << window->section;
    EXPECT_EQ(section->second.size(), window->entries.size()) << window->section;
    for (const auto& e : window->entries)
      EXPECT_TRUE(section->second.count(e.number)) << window->section << e.number;
  }
}

TEST(TextsCli, BuiltInTextsWithoutLanguageFiles) {
  TempDir d;
  CliResult r = Cli("--app-dir " + Q(d.path()) + " texts");
  EXPECT_EQ(r.rc, 0);
  // The 48 bytes are the 3-byte BOM plus 12 for "LANGID=1029\n", 1 for the blank line, 13 for
  // "[$CONSTANTS]\n", 12 for "error=Chyba\n" and 7 for "ferror=".
  EXPECT_EQ(r.out.substr(0, 48), kBom + "LANGID=1029\n\n[$CONSTANTS]\nerror=Chyba\nferror=");
  EXPECT_NE(
      r.out.find("\nperror=Chyba při odesílání souboru\n\n[Form1]\n00000001=Vandu5 - Firmware download"),
      std::string::npos);
  EXPECT_NE(r.out.find("\n00000012=Clear\n00000013=Uložit log...\n00000014="), std::string::npos);
  EXPECT_NE(r.out.find("\n00000037=MPFS - CF - FW\\nFW - CF - MPFS\n"), std::string::npos);
  // The double space is part of the built-in text and must be kept.
  EXPECT_NE(r.out.find("\n00000080=Vymazat ARP záznam před  upgradem\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n[Flogin]\n00000001=Login\n00000002=Jméno\n"), std::string::npos);
  const std::string last = "\n00000006=Uložit heslo\n";
  // The last Flogin entry ends the output, so no section follows it.
  EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
  const LanguageFile printed = Parse(r.out);
  EXPECT_EQ(printed.constants.size(), 14u);
  EXPECT_EQ(printed.sections.at("form1").size(), Form1Texts().entries.size());
  EXPECT_EQ(printed.sections.at("flogin").size(), 6u);
}

TEST(TextsCli, SavedOutputIsALanguageFileThatReadsBackTheSame) {
  TempDir first, second;
  // UTF-16 with values that need every escape on the way out.
  const std::string source =
      "LANGID=1049\r\n[$CONSTANTS]\r\nhlsend=\\32 lead\\\\back\\tslash\\13\\nЖ\\32\r\n"
      "[Form1]\r\n00000037=один\\nдва\r\n00000018=\\01\\x\\\r\n";
  // FF FE is the UTF-16LE byte-order mark, placed before the converted text.
  first.Write("Vandu5_FW_ru.lng", "\xFF\xFE" + *Convert(source, "UTF-8", "UTF-16LE"));
  CliResult r1 = Cli("--app-dir " + Q(first.path()) + " texts");
  ASSERT_EQ(r1.rc, 0) << r1.err;
  EXPECT_NE(r1.out.find("\nhlsend=\\32 lead\\\\back\\tslash\\13\\nЖ\\32\n"), std::string::npos) << r1.out;
  // The \01 escape is not kept as written, and the unknown \x and the trailing lone backslash come
  // back with doubled backslashes.
  EXPECT_NE(r1.out.find("\n00000018=\xEF\xBF\xBD\\\\x\\\\\n"), std::string::npos) << r1.out;
  second.Write("Vandu5_FW_xx.lng", r1.out);
  CliResult r2 = Cli("--app-dir " + Q(second.path()) + " texts");
  EXPECT_EQ(r2.rc, 0) << r2.err;
  // Output read back as a language file prints identically, so writing out texts is a fixed point.
  EXPECT_EQ(r2.out, r1.out);
}

TEST(TextsCli, AFileThatFailsToLoadLeavesTheBuiltInTextsAndExitsWithOne) {
  TempDir d;
  // 18 and 00000018 name the same entry, so the second counts as a duplicate and the whole file is
  // rejected.
  d.Write("Vandu5_FW_en.lng", "LANGID=1033\n[Form1]\n18=a\n00000018=b\n");
  CliResult r = Cli("--app-dir " + Q(d.path()) + " texts");
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err,
            "message: Loading translations failed. / Line 3: Duplicate property value translation ID (18)\n");
  // After the failed load the built-in Czech texts are printed, though the exit status is 1.
  EXPECT_EQ(r.out.substr(0, 15), kBom + "LANGID=1029\n");
  EXPECT_NE(r.out.find("\n00000018=Soubor FW :\n"), std::string::npos);
}

TEST(TextsCli, NamedTextsOfOtherCommandsFollowTheLanguage) {
  TempDir d;
  d.Write("junk.bin", std::string(300, 'x'));
  CliResult cz = Cli("--app-dir " + Q(d.path()) + " fw-info " + Q(d / "junk.bin"));
  EXPECT_EQ(cz.err, "message: Toto není FW pro Vandu5\n");
  d.Write("Vandu5_FW_en.lng", ReadFile(kEnglish));
  CliResult en = Cli("--app-dir " + Q(d.path()) + " fw-info " + Q(d / "junk.bin"));
  // Messages of other commands also come from the loaded language file.
  EXPECT_EQ(en.err, "message: This is not firmware for Vandu5\n");
}

TEST(TextsCli, UsageErrors) {
  TempDir d;
  d.Write("file", "x");
  // A missing folder, a plain file, an empty path, an extra word, and --app-dir with no value
  // after the subcommand.
  const std::string cases[] = {"--app-dir " + Q(d / "missing") + " texts",
                               "--app-dir " + Q(d / "file") + " texts", "--app-dir " + Q("") + " texts",
                               "--app-dir " + Q(d.path()) + " texts extra", "texts --app-dir"};
  for (const std::string& args : cases) {
    CliResult r = Cli(args);
    EXPECT_EQ(r.rc, 2) << args;
    EXPECT_EQ(r.err.rfind("usage: ", 0), 0u) << args << ": " << r.err;
    EXPECT_EQ(r.out, "") << args;
  }
}

}  // namespace
}  // namespace v5
