// Language files beside the executable: the scan, registration, the choice at start and the texts
// it gives the main window, the session and the named texts.
#include "app/languages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/fake_window.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using test::FakeWindow;
using test::TempDir;

// A complete English file: it translates every window text, the open dialog's title and the HTTP
// headers, plus two named texts. The constant not_ours is not a named text, and ID 00000002 is in
// no window table, yet loading must still show no message. Its 20 lines each end in a newline, so
// extra starts a line of its own.
std::string English(const std::string& extra = "") {
  return "LANGID=1033\n"
         "[$CONSTANTS]\nhlsend=Sending data\nHVSOUB=Choose a file\nnot_ours=x\n"
         "[Form1]\n"
         "00000001=Vandu5 - English\n00000010=Choose ...\n"
         "00000014=text/plain\n00000015=*/*\n00000016=Agent/1\n"
         "00000018=FW file :\n00000034=Version\n00000063=MPFS file :\n00000065=IMG|*.img\n00000066=img\n"
         "00000067=Configuration file :\n00000068=CONF|*.vnd\n00000069=cfg\n00000002=no such text\n" +
         extra;
}

// An 8-bit file for LANGID 1049 (ru in the table below), holding one named text and Form1 text 18
// in bytes outside ASCII; the ID is written without leading zeros.
std::string Russian() {
  return "LANGID=1049\n[$CONSTANTS]\nhlsend=\xCF\xEE\xF1\xFB\xEB\xE0\xFE\n[Form1]\n18=\xD4\xC0\xC9\xCB\n";
}

// Every text the main window's logic and headless controls hold, all at their built-in values.
void ExpectBuiltIn(FakeWindow& f) {
  EXPECT_EQ(f.w.form.Caption(), "Vandu5 - Firmware download (ver.2.0)");
  EXPECT_EQ(f.w.Label4.Text(), "Soubor FW :");
  EXPECT_EQ(f.w.Label1.Text(), "Soubor MPFS :");
  EXPECT_EQ(f.w.Label3.Text(), "Soubor konfigurace :");
  EXPECT_EQ(f.w.Label5.Text(), "Verze");
  EXPECT_EQ(f.w.mpfsname.Filter(), "BIN|*.bin");
  EXPECT_EQ(f.w.mpfsname.DefaultExt(), "bin");
  EXPECT_EQ(f.w.cfname.Filter(), "VANDU5|*.vnd|VANDU5 záloha|*.vnd$$$|MIRT8|*.mr8");
  EXPECT_EQ(f.w.cfname.DefaultExt(), "vnd");
  EXPECT_EQ(f.s().OpenDialogTitle, "Vyber soubor ...");
  EXPECT_EQ(f.s().IdHTTP1.Request.ContentType, "text/html");
  EXPECT_EQ(f.s().IdHTTP1.Request.Accept, "text/html, */*");
  EXPECT_EQ(f.s().IdHTTP1.Request.UserAgent, "Mozilla/3.0 (compatible; Indy Library)");
  // Every named text is checked, not only the ones a file might set, so a partial or failed load
  // that left even one text applied shows up here.
  for (const std::string& name : NamedTexts::Names())
    EXPECT_EQ(f.s().LangText(name), NamedTexts::BuiltIn(name));
  // 1029 is the built-in texts' own language; Current() reports it whenever no file's texts are
  // applied.
  EXPECT_EQ(f.form.languages().Current(), 1029);
}

// Which of Qt's own translations the window loads for its language.
TEST(Languages, LocaleNameOfALanguageIdentifier) {
  struct Case {
    int langId;
    const char* name;
  };
  // Several identifiers of one language give one name, except where the translations differ by
  // region (pt_BR and pt, zh_CN and zh_TW). 0x0409 is 1033 written in hex. 0x10405 has 0x0405,
  // which is 1029, in its low 16 bits, yet it must give no name, so the value is not cut to 16
  // bits before the lookup.
  const Case cases[] = {
      {1029, "cs"},
      {1033, "en"},
      {2057, "en"},  // Czech; English of the USA and of Britain
      {1031, "de"},
      {3079, "de"},
      {1049, "ru"},
      {1051, "sk"},
      {1045, "pl"},
      {1046, "pt_BR"},
      {2070, "pt"},
      {2052, "zh_CN"},
      {1028, "zh_TW"},
      {1030, "da"},
      {0x0409, "en"},
      // Unknown languages and values no identifier has: none.
      {1054, ""},
      {0, ""},
      {-1029, ""},
      {0x10405, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LocaleNameOfLanguage(c.langId), c.name) << c.langId;
}

TEST(Languages, NoFileKeepsTheBuiltInTexts) {
  TempDir d;
  // None of these is taken: a .txt file, a name with more after .lng, a prefix one letter short, a
  // match inside a subfolder (only the folder itself is scanned) and a folder whose name matches.
  d.Write("Vandu5_FW.txt", English());
  d.Write("Vandu5_FW_en.lng.bak", English());
  d.Write("Vandu5_F_en.lng", English());
  std::filesystem::create_directory(d / "sub");
  d.Write("sub/Vandu5_FW_en.lng", English());
  std::filesystem::create_directory(d / "Vandu5_FW_dir.lng");
  FakeWindow f(d.path() + "/");
  // Count() includes the built-in language, so 1 means no file was registered.
  EXPECT_EQ(f.form.languages().Count(), 1);
  ExpectBuiltIn(f);
  EXPECT_TRUE(f.services.messages.empty());
}

TEST(Languages, EnglishFileReplacesTheMainWindowsTextsAndTheNamedTexts) {
  TempDir d;
  d.Write("Vandu5_FW_en.lng", English());
  FakeWindow f(d.path() + "/");
  // Two languages, the built-in one and the file's, and the file's is made current at start.
  ASSERT_EQ(f.form.languages().Count(), 2);
  EXPECT_EQ(f.form.languages().Current(), 1033);
  EXPECT_EQ(f.w.form.Caption(), "Vandu5 - English");
  EXPECT_EQ(f.w.Label4.Text(), "FW file :");
  EXPECT_EQ(f.w.Label1.Text(), "MPFS file :");
  EXPECT_EQ(f.w.Label3.Text(), "Configuration file :");
  EXPECT_EQ(f.w.Label5.Text(), "Version");
  EXPECT_EQ(f.w.mpfsname.Filter(), "IMG|*.img");
  EXPECT_EQ(f.w.mpfsname.DefaultExt(), "img");
  EXPECT_EQ(f.w.cfname.Filter(), "CONF|*.vnd");
  EXPECT_EQ(f.w.cfname.DefaultExt(), "cfg");
  EXPECT_EQ(f.s().OpenDialogTitle, "Choose ...");
  EXPECT_EQ(f.s().IdHTTP1.Request.ContentType, "text/plain");
  EXPECT_EQ(f.s().IdHTTP1.Request.Accept, "*/*");
  EXPECT_EQ(f.s().IdHTTP1.Request.UserAgent, "Agent/1");
  EXPECT_EQ(f.s().LangText("hlsend"), "Sending data");
  // Named texts are looked up without regard to letter case.
  EXPECT_EQ(f.s().LangText("HlSend"), "Sending data");
  EXPECT_EQ(f.s().LangText("hvsoub"), "Choose a file");
  // Named texts the file does not give keep theirs.
  EXPECT_EQ(f.s().LangText("hlput"), "Odesílání souboru :");
  // The fixed filter of Fname is not translatable.
  EXPECT_EQ(f.w.Fname.Filter(), "BIN|*.bin");
  EXPECT_TRUE(f.services.messages.empty());
}

TEST(Languages, TheOpenDialogOfThePackageToolHasTheLanguagesTitle) {
  TempDir d;
  d.Write("Vandu5_FW_en.lng", English());
  FakeWindow f(d.path() + "/");
  f.form.LMDButton2Click();
  EXPECT_EQ(f.Only("open"), std::vector<std::string>{"Choose ..."});
}

TEST(Languages, WindowTextsBuiltInWhereTheFileHasNone) {
  TempDir d;
  d.Write("Vandu5_FW_en.lng", "LANGID=1033\n[FORM1]\n63=MPFS only\n");
  FakeWindow f(d.path() + "/");
  EXPECT_EQ(f.w.Label1.Text(), "MPFS only");  // plain number, section in capitals
  // Everything the file leaves out (this label, the caption, the header values and the named
  // texts) keeps its built-in value even though the file is current.
  EXPECT_EQ(f.w.Label4.Text(), "Soubor FW :");
  EXPECT_EQ(f.w.form.Caption(), "Vandu5 - Firmware download (ver.2.0)");
  EXPECT_EQ(f.s().IdHTTP1.Request.UserAgent, "Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_EQ(f.s().LangText("hlsend"), "Posílám data");
}

TEST(Languages, NoTextCarriesControlSequences) {
  TempDir d;
  d.Write("Vandu5_FW_en.lng",
          "LANGID=1033\n[$CONSTANTS]\nhlsend=a\\27[2Jb\\nc\n[Form1]\n18=FW\x1B]0;x\\07\\t.\n");
  FakeWindow f(d.path() + "/");
  EXPECT_EQ(f.s().LangText("hlsend"), "a\xEF\xBF\xBD[2Jb\r\nc");
  EXPECT_EQ(f.w.Label4.Text(), "FW\xEF\xBF\xBD]0;x\xEF\xBF\xBD\t.");
}

TEST(Languages, ANamedTextsLineBreakStaysInsideItsLogLineAndItsMarksStay) {
  TempDir d;
  // UTF-8 with its byte-order mark; the joiners and direction marks of a script that needs them.
  d.Write("Vandu5_FW_fa.lng",
          "\xEF\xBB\xBFLANGID=1065\n[$CONSTANTS]\nhcil=Spojuji\\nUpdate FW -> OK\u200C\u200D\u200E\u200F:\n");
  FakeWindow f(d.path() + "/");
  // 1065 being current shows that LANGID was read behind the byte-order mark.
  ASSERT_EQ(f.form.languages().Current(), 1065);
  f.s().Log(f.s().LangText("hcil") + "127.0.0.1");
  // Log turns the CR LF that \n gave into " / ", so the entry stays one log line, and U+200C to
  // U+200F pass through unchanged.
  EXPECT_EQ(f.w.log.lines,
            std::vector<std::string>{"Spojuji / Update FW -> OK\u200C\u200D\u200E\u200F:127.0.0.1"});
}

TEST(Languages, TheBuiltInLanguageIsNeverApplied) {
  TempDir d;
  d.Write("Vandu5_FW_cz.lng", "LANGID=1029\n[$CONSTANTS]\nhlsend=Jiný text\n[Form1]\n18=Jiný\n");
  FakeWindow f(d.path() + "/");
  Languages l;
  EXPECT_TRUE(l.Register(d / "Vandu5_FW_cz.lng"));  // counts as registered, adds nothing
  // Count stays 1 and the window keeps every built-in text, so a file claiming the built-in
  // language never replaces it.
  EXPECT_EQ(l.Count(), 1);
  EXPECT_EQ(f.form.languages().Count(), 1);
  ExpectBuiltIn(f);
}

struct FilesCase {
  std::vector<std::pair<std::string, std::string>> files;  // name, contents
  std::vector<int> languages;                              // index 1 and up
  std::string label4;                                      // what the chosen file says
  const char* what;
};

TEST(Languages, RegistrationInNameOrderAndTheFirstLanguageChosen) {
  const std::string en1 = "LANGID=1033\n[Form1]\n18=first English\n";
  const std::string en2 = "LANGID=1033\n[Form1]\n18=second English\n";
  // Files register in the byte order of their names, whatever order they were written in, and the
  // first registered language is chosen at start. A later file with an identifier already listed
  // takes that entry's place, so en2 replaces en1 at index 0 and is the one applied. 'B' (0x42)
  // sorts before 'a' (0x61). The last case drops, without a message, a LANGID that is not a
  // number, a missing one, zero, and 1081.
  const FilesCase cases[] = {
      {{{"Vandu5_FW_b.lng", Russian()}, {"Vandu5_FW_a.lng", en1}},
       {1033, 1049},
       "first English",
       "by name, not by age"},
      {{{"Vandu5_FW_a.lng", Russian()}, {"Vandu5_FW_b.lng", en1}},
       {1049, 1033},
       "ФАЙЛ",
       "Russian in Windows-1251"},
      {{{"Vandu5_FW_a.lng", en1}, {"Vandu5_FW_b.lng", Russian()}, {"Vandu5_FW_c.lng", en2}},
       {1033, 1049},
       "second English",
       "the same language again replaces its file at its old index"},
      {{{"Vandu5_FW_a.lng", en1}, {"Vandu5_FW_B.lng", Russian()}},
       {1049, 1033},
       "ФАЙЛ",
       "byte order: capitals first"},
      {{{"VANDU5_fw_X.LNG", en1}}, {1033}, "first English", "letter case of the name ignored"},
      {{{"Vandu5_FW.lng", en1}}, {1033}, "first English", "the star may stand for nothing"},
      {{{"Vandu5_FW_a.lng", "LANGID=x\n[Form1]\n18=bad\n"},
        {"Vandu5_FW_b.lng", "[Form1]\n18=bad\n"},
        {"Vandu5_FW_c.lng", "LANGID=0\n"},
        {"Vandu5_FW_d.lng", "LANGID=1081\n[Form1]\n18=bad\n"},
        {"Vandu5_FW_e.lng", en1}},
       {1033},
       "first English",
       "files without a usable LANGID are ignored"},
  };
  for (const auto& c : cases) {
    TempDir d;
    // Each case gets its own folder, so one case's files cannot reach another.
    for (const auto& [name, contents] : c.files) d.Write(name, contents);
    FakeWindow f(d.path() + "/");
    std::vector<int> ids;
    // registered() lists only the files' languages in their order; the built-in one is not in it.
    for (const auto& r : f.form.languages().registered()) ids.push_back(r.id);
    EXPECT_EQ(ids, c.languages) << c.what;
    EXPECT_EQ(f.w.Label4.Text(), c.label4) << c.what;
    EXPECT_TRUE(f.services.messages.empty()) << c.what;
  }
}

TEST(Languages, FilesThatCannotBeReadOrAreTooLargeAreSkipped) {
  TempDir d;
  // A file that opens but cannot be read: its first page is never mapped.
  std::filesystem::create_symlink("/proc/self/mem", d / "Vandu5_FW_a.lng");
  std::string big = "LANGID=1049\n;";
  big.resize(Languages::kMaxFileSize + 1, 'x');
  // One byte over kMaxFileSize: skipped, even though its LANGID is valid.
  d.Write("Vandu5_FW_b.lng", big);
  std::string justFits = "LANGID=1033\n[Form1]\n18=fits\n;";
  justFits.resize(Languages::kMaxFileSize, 'x');
  // Exactly kMaxFileSize bytes: accepted, so the limit is inclusive. The padding follows ';', and
  // the file still loads with no message.
  d.Write("Vandu5_FW_c.lng", justFits);
  FakeWindow f(d.path() + "/");
  ASSERT_EQ(f.form.languages().registered().size(), 1u);
  EXPECT_EQ(f.form.languages().registered()[0].id, 1033);
  EXPECT_EQ(f.w.Label4.Text(), "fits");
  EXPECT_TRUE(f.services.messages.empty());
  Languages l;
  // Register fails for a path that does not exist and for a folder.
  EXPECT_FALSE(l.Register(d / "missing.lng"));
  EXPECT_FALSE(l.Register(d.path()));
}

// Bytes this process has read from files so far; nothing where the system does not count them.
std::optional<std::uint64_t> BytesRead() {
  // On Linux, rchar counts every byte the process received through read calls, from files or not,
  // so the difference bounds what the scan read from above.
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  // Each line holds a key ending in a colon, then a number; the loop stops at the first pair that
  // does not parse and then gives none.
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return std::nullopt;
}

TEST(Languages, TheScanReadsAFileOnlyUpToItsFirstSection) {
  TempDir d;
  // UTF-16 with 4 MiB of translations after its parameters.
  std::string english = "\xFF\xFE";
  // Each ASCII character becomes its UTF-16LE pair; the if skips the literal's terminating null.
  for (char c : "LANGID=1033\r\n[Form1]\r\n18=English\r\n")
    if (c) english += {c, '\0'};
  // The padding after the section is what the scan must not read.
  english.resize(Languages::kMaxFileSize, ' ');
  d.Write("Vandu5_FW_en.lng", english);
  // 8-bit text whose parameters span several reads.
  std::string russian = std::string(40000, ';') + "\nLANGID=1049\n[Form1]\n";
  russian.resize(Languages::kMaxFileSize, ';');
  d.Write("Vandu5_FW_ru.lng", russian);

  const std::optional<std::uint64_t> before = BytesRead();
  if (!before) GTEST_SKIP() << "the system does not count the bytes a process reads";
  Languages l;
  // Scan returns how many files it registered.
  EXPECT_EQ(l.Scan(d.path()), 2);
  // The two files hold 2 × kMaxFileSize bytes together. Less than 128 KiB read means each was read
  // only as far as [Form1], the 8-bit one past its first line of 40000 bytes.
  EXPECT_LT(*BytesRead() - *before, 128u * 1024) << "of " << 2 * Languages::kMaxFileSize << " bytes";
  ASSERT_EQ(l.registered().size(), 2u);
  EXPECT_EQ(l.registered()[0].id, 1033);
  EXPECT_EQ(l.registered()[1].id, 1049);
  // Choosing the language still reads its file completely.
  NamedTexts texts;
  // MakeCurrent returns no error text on success.
  EXPECT_EQ(l.MakeCurrent(1033, texts), std::nullopt);
  // A window started on the folder still reads text 18, which lies after the section.
  FakeWindow f(d.path() + "/");
  EXPECT_EQ(f.w.Label4.Text(), "English");
}

struct LoadErrorCase {
  std::string extra;
  std::string message;
};

TEST(Languages, AFileThatFailsToLoadShowsItsErrorAndKeepsTheBuiltInTexts) {
  // English() has 20 lines before `extra`.
  const LoadErrorCase cases[] = {
      {"00000018=again\n",
       "Loading translations failed.\r\nLine 20: Duplicate property value translation ID (18)"},
      {"[$CONSTANTS]\n2x=y\n", "Loading translations failed.\r\nLine 21: Invalid constant name (\"2x\")"},
      {"[$Constants]\nHLSEND=again\n",
       "Loading translations failed.\r\nLine 21: Duplicate constant name (\"HLSEND\")"},
  };
  for (const auto& c : cases) {
    TempDir d;
    d.Write("Vandu5_FW_en.lng", English(c.extra));
    FakeWindow f(d.path() + "/");
    // Exactly one message: the heading, CR LF, then the line and the cause.
    EXPECT_EQ(f.services.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(f.form.languages().Count(), 2);
    // The file stays registered but is marked failed, and none of its texts apply, not even the
    // ones before the bad line.
    EXPECT_TRUE(f.form.languages().LoadFailed());
    ExpectBuiltIn(f);
  }
}

TEST(Languages, AFileGoneBeforeItIsReadCompletely) {
  TempDir d;
  Languages l;
  // Write returns the file's path, so the file just written is the one registered.
  ASSERT_TRUE(l.Register(d.Write("Vandu5_FW_en.lng", English())));
  std::filesystem::remove(d / "Vandu5_FW_en.lng");
  NamedTexts texts;
  // Registration read only the start of the file; the full read at MakeCurrent finds it gone.
  auto error = l.MakeCurrent(1033, texts);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->rfind("Loading translations failed.\r\n", 0), 0u) << *error;
  EXPECT_NE(error->find("Vandu5_FW_en.lng"), std::string::npos) << *error;
  // After the failure the built-in language is current and the named texts stay built-in.
  EXPECT_EQ(l.Current(), 1029);
  EXPECT_EQ(texts.LangText("hlsend"), "Posílám data");
  // A language not in the list, and the built-in one, make the built-in one current.
  EXPECT_EQ(l.MakeCurrent(1049, texts), std::nullopt);
  EXPECT_EQ(l.MakeCurrent(1029, texts), std::nullopt);
  EXPECT_EQ(l.Current(), 1029);
}

TEST(Languages, TheSessionsDesignValuesAreTheTablesBuiltInTexts) {
  FakeWindow f;
  // Form1Texts is the table window texts are looked up in. The session starts from its builtIn
  // values, so a file that lacks an ID leaves the same text the window began with.
  const WindowTexts& t = Form1Texts();
  EXPECT_EQ(f.s().OpenDialogTitle, t.Find(kOpenDialogTitle)->builtIn);
  EXPECT_EQ(f.s().IdHTTP1.Request.ContentType, t.Find(kHttpContentType)->builtIn);
  EXPECT_EQ(f.s().IdHTTP1.Request.Accept, t.Find(kHttpAccept)->builtIn);
  EXPECT_EQ(f.s().IdHTTP1.Request.UserAgent, t.Find(kHttpUserAgent)->builtIn);
  EXPECT_EQ(f.w.form.Caption(), t.Find(1)->builtIn);
  EXPECT_EQ(f.w.cfname.Filter(), t.Find(68)->builtIn);
}

}  // namespace
}  // namespace v5
