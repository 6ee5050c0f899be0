// The configuration upload end to end against the in-process device.
#include "config/upload.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "config_fixture.h"
#include "base/errors.h"

namespace v5::test {
namespace {

// Each chunk is {address, count, status}. Here the range 91..310 (219 bytes) is sent as two full
// chunks of 100 and a final chunk of 19 (291 + 19 = 310), all with status 0.
const std::vector<Chunk> kKonfig = {{91, 100, 0}, {191, 100, 0}, {291, 19, 0}};

// The device memory is filled with 0xEE first, so any byte the upload did not write keeps 0xEE.
struct UploadTest : DeviceFixture {
  UploadTest() {
    // The device's memory holds its own values, to see what the upload leaves in place.
    memory.Load(Bytes(4096, 0xEE));
  }
  // Keeps the file's bytes in image for Holds and puts the written file's path into cfname, which
  // SendConfiguration reads.
  void Choose(const std::string& name, const Bytes& content) {
    image = content;
    f.w.cfname.SetText(dir.Write(name, content));
  }
  // The default refresh matches the Send button path. RunCommand returns false when the command
  // ends on an error, as with the dropped connection or the unreadable file below.
  bool Send(bool refreshAfterWrite = true) {
    return f.form.RunCommand([&] { SendConfiguration(f.s(), refreshAfterWrite); });
  }
  // Device bytes [from, to) equal the file's.
  ::testing::AssertionResult Holds(int from, int to) const {
    const Bytes got = memory.Contents();
    // Both the device memory and image must reach to; the first model's file and the 4096 loaded
    // bytes do.
    for (int i = from; i < to; ++i)
      if (got[i] != image[i]) return ::testing::AssertionFailure() << "byte " << i << " differs";
    return ::testing::AssertionSuccess();
  }
  // Device bytes [from, to) still hold the device's own value.
  ::testing::AssertionResult Kept(int from, int to, std::uint8_t own = 0xEE) const {
    const Bytes got = memory.Contents();
    for (int i = from; i < to; ++i)
      if (got[i] != own) return ::testing::AssertionFailure() << "byte " << i << " was written";
    return ::testing::AssertionSuccess();
  }
  // The chosen file's bytes, which Holds compares with the device memory.
  Bytes image;
};

TEST_F(UploadTest, PlainFirstModelFromTheSendButtonPath) {
  Choose("plant.vnd", FirstModelFile());
  ASSERT_TRUE(Send());

  EXPECT_EQ(f.log(),
            (std::vector<std::string>{"Update Conf ->", "Write konfig : 91 310", "Write zbytek : 390 4095",
                                      "Aktualizace konfigu ...", "Update Conf -> OK"}));
  // 3 chunks for 91..310 and 38 for 390..4095, so 41 in all.
  EXPECT_EQ(Written(), Concat({kKonfig, RangeChunks(390, 4095, 0)}));
  // 390 + 37 * 100 = 4090, which leaves 5 bytes up to 4095 for the final chunk.
  EXPECT_EQ(Written().back(), (Chunk{4090, 5, 0}));
  EXPECT_EQ(RangeChunks(390, 4095, 0).size(), 38u);
  auto commands = memory.Commands();
  ASSERT_GE(commands.size(), 2u);
  // The refresh is the pair Gg then GC, and it comes after every write.
  EXPECT_EQ(std::vector<std::string>(commands.end() - 2, commands.end()),
            (std::vector<std::string>{"Gg", "GC"}));
  // Each of the 41 chunks is one XW request.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "XW"), 41);
  // The refresh pair carries nothing; GC closes the one connection the whole upload used.
  EXPECT_EQ(device.Requests().back().raw, (Bytes{'#', 'G', 'C', 0, 0, 0}));
  // The single connection opened for the first range carries every request up to GC, and it is
  // closed once GC is done.
  EXPECT_EQ(ConnectionsUsed(), std::vector<int>{1});
  EXPECT_FALSE(f.s().link.IsOpen());
  EXPECT_TRUE(device.WaitForNoConnections(2000));

  // With no options ticked, the header below 56 (with the network block below 91), the block
  // 310..389 and byte 4095 keep the device's own values.
  EXPECT_TRUE(Kept(0, 91));
  EXPECT_TRUE(Holds(91, 310));
  EXPECT_TRUE(Kept(310, 390));
  EXPECT_TRUE(Holds(390, 4095));
  EXPECT_TRUE(Kept(4095, 4096));
  // A successful run shows no message box, hides the progress bar and restores the normal cursor.
  EXPECT_TRUE(f.services.messages.empty());
  EXPECT_FALSE(f.w.ProgressBar1.Visible());
  EXPECT_FALSE(f.services.busyCursor);
}

TEST_F(UploadTest, EveryBlockWithNetworkTickedCarriesStatusTenAtTheEnd) {
  Bytes file = FirstModelFile();
  file[cfgmap::kSensorTypes] = '(';  // written all the same: chds is ticked
  Choose("plant.vnd", file);
  f.w.uleth.SetChecked(true);
  f.w.ulad.SetChecked(true);
  f.w.chds.SetChecked(true);
  ASSERT_TRUE(Send());

  EXPECT_EQ(f.log(), (std::vector<std::string>{"Update Conf ->", "Write Eth.: 56 91", "Write konfig : 91 310",
                                               "Write AD konst.: 310 390", "Write zbytek : 390 4095",
                                               "Aktualizace konfigu ...", "Update Conf -> OK"}));
  // Only the network block's and the rest block's final chunks carry status 10; the final chunks
  // of konfig and of 310..390 carry 0.
  EXPECT_EQ(Written(),
            Concat({{{56, 35, 10}}, kKonfig, RangeChunks(310, 390, 0), RangeChunks(390, 4095, 10)}));
  EXPECT_TRUE(Kept(0, 56));
  EXPECT_TRUE(Holds(56, 4095));
  EXPECT_TRUE(Kept(4095, 4096));
}

// The sensor-type marker at entry 15 keeps device bytes 517..524 in place, because chds is hidden
// and so counts as unticked. ulad is also hidden, so 310..390 is skipped.
TEST_F(UploadTest, HiddenOptionsCountAsUnticked) {
  Bytes file = FirstModelFile();
  file[cfgmap::kSensorTypes + 15] = ')';
  Choose("plant.vnd", file);
  f.w.ulad.SetChecked(true);
  f.w.chds.SetChecked(true);
  f.w.ulad.SetVisible(false);
  f.w.chds.SetVisible(false);
  ASSERT_TRUE(Send());
  // The DS range runs from 390 up to the kept entry. Entries are 7 bytes from 412, so entry 15
  // starts at 412 + 15 * 7 = 517 and the rest resumes at 524.
  EXPECT_EQ(f.log()[2], "Write DS : 390 517");
  EXPECT_EQ(f.log()[3], "Write zbytek : 524 4095");
  EXPECT_EQ(Written(), Concat({kKonfig, RangeChunks(390, 517, 0), RangeChunks(524, 4095, 0)}));
  // 390..517 is 127 bytes: one full chunk of 100 and a final chunk of 27.
  EXPECT_EQ(Written()[3], (Chunk{390, 100, 0}));
  EXPECT_EQ(Written()[4], (Chunk{490, 27, 0}));
  EXPECT_TRUE(Kept(310, 390));
  EXPECT_TRUE(Holds(390, 517));
  EXPECT_TRUE(Kept(517, 524));
  EXPECT_TRUE(Holds(524, 4095));
}

// Markers in entries 0 and 1 keep bytes 412..426 in place. The DS range shrinks to 390..412, a
// single 22-byte final chunk, and the rest starts at 412 + 2 * 7 = 426.
TEST_F(UploadTest, DsEntriesZeroAndOneStayInTheDevice) {
  Bytes file = FirstModelFile();
  file[cfgmap::kSensorTypes] = '(';
  file[cfgmap::kSensorTypes + 1] = '(';
  Choose("plant.vnd", file);
  // No refresh is asked for here, so the log has no "Aktualizace konfigu ..." line.
  ASSERT_TRUE(Send(false));

  EXPECT_EQ(f.log(),
            (std::vector<std::string>{"Update Conf ->", "Write konfig : 91 310", "Write DS : 390 412",
                                      "Write zbytek : 426 4095", "Update Conf -> OK"}));
  EXPECT_EQ(Written(), Concat({kKonfig, {{390, 22, 0}}, RangeChunks(426, 4095, 0)}));
  // 426 + 36 * 100 = 4026, which leaves 69 bytes up to 4095.
  EXPECT_EQ(Written().back(), (Chunk{4026, 69, 0}));
  EXPECT_TRUE(Holds(390, 412));
  EXPECT_TRUE(Kept(412, 426));
  EXPECT_TRUE(Holds(426, 4095));
}

TEST_F(UploadTest, WithoutRefreshTheLastRangeClosesTheLink) {
  Choose("plant.vnd", FirstModelFile());
  // send-all in the order "MPFS - CF - FW"
  ASSERT_TRUE(Send(false));
  // Without a refresh, neither Gg nor GC is sent; the last range's write closes the link.
  EXPECT_EQ(std::count(f.log().begin(), f.log().end(), "Aktualizace konfigu ..."), 0);
  for (const auto& c : memory.Commands()) EXPECT_EQ(c, "XW");
  EXPECT_FALSE(f.s().link.IsOpen());
  EXPECT_EQ(ConnectionsUsed(), std::vector<int>{1});

  // The order "FW - CF - MPFS" asks for the refresh even without the Send button.
  f.w.Rporadi.SetItemIndex(1);
  ASSERT_TRUE(Send(false));
  EXPECT_EQ(memory.Commands().back(), "GC");
  // The second command opens its own connection, numbered 2, and the GC it ends with closes it.
  EXPECT_EQ(ConnectionsUsed(), (std::vector<int>{1, 2}));
  EXPECT_FALSE(f.s().link.IsOpen());
}

TEST_F(UploadTest, ProgressMovesOnlyWhenThePercentageChanges) {
  Choose("plant.vnd", FirstModelFile());
  // The bar already shows 2, the position of the first chunk at 91: that chunk moves nothing.
  f.w.ProgressBar1.SetPosition(2);
  // Only this upload's events are left, so the counts below refer to it alone.
  f.services.events.clear();
  ASSERT_TRUE(Send());

  std::vector<std::string> progress = f.Only("progress");
  ASSERT_GE(progress.size(), 3u);
  // The first entry is the bar being shown and the last is the bar being hidden; the numbers
  // between are positions.
  EXPECT_EQ(progress.front(), "shown");
  EXPECT_EQ(progress.back(), "hidden");
  // 191*100/4095 = 4, then the rest block from 390 (9) to 3990 (97); final chunks move nothing.
  EXPECT_EQ(progress[1], "4");
  EXPECT_EQ(progress[2], "9");
  EXPECT_EQ(progress[progress.size() - 2], "97");
  // Each change lets the window repaint once, right after it.
  int changes = 0;
  // Events that are not progress numbers are skipped, as are the shown and hidden entries; each
  // number left must be followed at once by the window's event processing.
  for (std::size_t i = 0; i < f.services.events.size(); ++i) {
    const std::string& e = f.services.events[i];
    if (e.rfind("progress: ", 0) != 0 || e == "progress: shown" || e == "progress: hidden") continue;
    ++changes;
    ASSERT_LT(i + 1, f.services.events.size());
    EXPECT_EQ(f.services.events[i + 1], "events");
  }
  // Window messages are processed only after progress changes, and nowhere else during the upload.
  EXPECT_EQ(f.services.processMessagesCalls, changes);
  EXPECT_EQ(changes, 38);  // 39 full chunks, the first at an unchanged position
}

TEST_F(UploadTest, RefusedChunkEndsItsRangeOnlyAndTheEndSaysChyba) {
  Choose("plant.vnd", FirstModelFile());
  memory.RefuseWrite(2);  // the chunk at 191
  ASSERT_TRUE(Send());

  // A refused chunk shows one "Chyba přenosu dat" box, and the log still ends with CHYBA.
  EXPECT_EQ(f.services.messages, std::vector<std::string>{"Chyba přenosu dat"});
  // The cursor is back to normal before the box shows.
  auto it = std::find(f.services.events.begin(), f.services.events.end(), "message: Chyba přenosu dat");
  // The message is not the first event, so an event comes before it to check.
  ASSERT_NE(it, f.services.events.begin());
  EXPECT_EQ(*(it - 1), "cursor: normal");
  // No final chunk at 291; the next range goes on over the same connection.
  EXPECT_EQ(Written(), Concat({{{91, 100, 0}, {191, 100, 0}}, RangeChunks(390, 4095, 0)}));
  EXPECT_EQ(ConnectionsUsed(), std::vector<int>{1});
  EXPECT_EQ(f.log(),
            (std::vector<std::string>{"Update Conf ->", "Write konfig : 91 310", "Write zbytek : 390 4095",
                                      "Aktualizace konfigu ...", "Update Conf -> CHYBA"}));
  // The refused chunk at 191 stored nothing, and the chunk at 291 was never sent, so 191..310
  // keeps 0xEE.
  EXPECT_TRUE(Kept(191, 310));
}

TEST_F(UploadTest, RefusedFinalChunkPassesUnreported) {
  Choose("plant.vnd", FirstModelFile());
  memory.RefuseWrite(3);  // the final chunk at 291
  ASSERT_TRUE(Send());
  EXPECT_TRUE(f.services.messages.empty());
  EXPECT_EQ(f.log().back(), "Update Conf -> OK");
  // A refused final chunk neither ends anything early nor counts as an error: all 41 chunks went
  // out.
  EXPECT_EQ(Written().size(), 41u);
}

TEST_F(UploadTest, DroppedConnectionEndsTheWholeUpload) {
  Choose("plant.vnd", FirstModelFile());
  memory.DropAtWrite(5);  // in the rest block
  // A dropped connection ends the whole command as failed, not just its range.
  EXPECT_FALSE(Send());

  ASSERT_EQ(f.services.messages.size(), 1u);
  // The one message is the connection's error, not the transfer message that a refused chunk
  // gives.
  EXPECT_NE(f.services.messages[0], "Chyba přenosu dat");
  // No "Write zbytek" line is added for the range the drop interrupted, and the log has no end
  // line.
  EXPECT_EQ(f.log(), (std::vector<std::string>{"Update Conf ->", "Write konfig : 91 310"}));
  EXPECT_EQ(Written().size(), 4u);  // the fifth arrived and was never answered
  // Five requests reached the device; the fifth, the second chunk of the rest block, got no reply.
  EXPECT_EQ(device.Requests().size(), 5u);
  EXPECT_FALSE(f.s().link.IsOpen());
  // The next command connects anew and works.
  f.services.messages.clear();
  // The link was closed by the drop, so this command opens a new connection.
  ASSERT_TRUE(Send());
  EXPECT_EQ(f.log().back(), "Update Conf -> OK");
}

TEST_F(UploadTest, DeviceOutOfReachShowsEachRangesFailureAndSaysChyba) {
  Choose("plant.vnd", FirstModelFile());
  f.w.uleth.SetChecked(true);
  UseDeadDevice();
  ASSERT_TRUE(Send());

  // 56..91 has only its final chunk: the connect failure's box and nothing more.
  int transfer = 0, connect = 0;
  // Each message is counted as either the transfer message or a connect failure.
  for (const auto& m : f.services.messages) (m == "Chyba přenosu dat" ? transfer : connect)++;
  EXPECT_EQ(transfer, 2);  // 91..310 and 390..4095
  EXPECT_EQ(connect, 5);   // three ranges, Gg and GC
  EXPECT_EQ(f.log(), (std::vector<std::string>{"Update Conf ->", "Write Eth.: 56 91", "Write konfig : 91 310",
                                               "Write zbytek : 390 4095", "Aktualizace konfigu ...",
                                               "Update Conf -> CHYBA"}));
  // Even after every connect failed, the bar is hidden and the cursor is normal again.
  EXPECT_FALSE(f.w.ProgressBar1.Visible());
  EXPECT_FALSE(f.services.busyCursor);
}

TEST_F(UploadTest, UnreachableNetworkBlockAloneAlsoSaysChyba) {
  // Only the final chunk of 56..91 fails: its link failure still counts.
  Choose("plant.vnd", FirstModelFile());
  f.w.uleth.SetChecked(true);
  int port = device.Port();
  UseDeadDevice();
  // Window messages are first processed after the network block's connect failed, and at that
  // point the session is pointed back at the live command port, so every later range connects.
  f.services.onProcessMessages = [&] {
    DeviceEndpoints e;
    e.command = static_cast<std::uint16_t>(port);
    f.s().endpoints = e;
  };
  ASSERT_TRUE(Send());
  // The network block failed only to connect, so just its connect message shows; that failure
  // alone still ends the log with CHYBA.
  EXPECT_EQ(std::count(f.services.messages.begin(), f.services.messages.end(), "Chyba přenosu dat"), 0);
  EXPECT_EQ(f.services.messages.size(), 1u);
  EXPECT_EQ(f.log().back(), "Update Conf -> CHYBA");
  // The konfig and rest ranges arrive whole. With uleth ticked, the rest block's final chunk
  // carries status 10.
  EXPECT_EQ(Written(), Concat({kKonfig, RangeChunks(390, 4095, 10)}));
}

TEST_F(UploadTest, RefusedFilesSendNothingAndTouchNothing) {
  // These are variants of valid files: a version-3 file, a changed byte 8 and a file one byte
  // short.
  Bytes v3 = FirstModelFile(3), sig = FirstModelFile(), shortFile = FirstModelFile();
  sig[8] = '0';
  shortFile.pop_back();
  // A second-model file stamped with the first model's text at offset 4, uploaded under a
  // backup-style name.
  Bytes oldStyleBackup = SecondModelFile();
  Stamp(oldStyleBackup, "Vandu5.1", 4);
  Bytes mirtBad = SecondModelFile();
  mirtBad[1] = 'm';
  struct Case {
    const char* name;
    Bytes content;
    const char* line;
  } cases[] = {
      {"short.vnd", shortFile, "Soubor CF má špatnou velikost"},
      {"small.mr8", FirstModelFile(), "Soubor CF má špatnou velikost"},
      {"big.vnd", SecondModelFile(), "Soubor CF má špatnou velikost"},
      {"v3.vnd", v3, "Soubor CF má špatnou verzi"},
      {"sig.vnd", sig, "Soubor není konfigurace Vandu5.1"},
      {"bad.mr8", mirtBad, "Soubor není konfigurace Mirt8.0"},
      {"old.mr8$$$", oldStyleBackup, "Soubor není konfigurace Mirt8.0"},
  };
  // Each case is refused before any request, with the file's line in the log.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f.w.log.Clear();
    f.services.events.clear();
    Choose(c.name, c.content);
    ASSERT_TRUE(Send());
    EXPECT_EQ(f.log(), (std::vector<std::string>{"Update Conf ->", c.line}));
    // The refusal comes before the busy cursor and the progress bar, so neither shows.
    EXPECT_TRUE(f.Only("cursor").empty());
    EXPECT_TRUE(f.Only("progress").empty());
  }
  // Across all cases no request ever reached the device.
  EXPECT_TRUE(device.Requests().empty());
}

TEST_F(UploadTest, UnreadableFileEndsTheCommandWithAMessage) {
  // This path was never written, so reading the file fails.
  f.w.cfname.SetText(dir / "gone.vnd");
  EXPECT_FALSE(Send());
  ASSERT_EQ(f.services.messages.size(), 1u);
  EXPECT_NE(f.services.messages[0].find("gone.vnd"), std::string::npos);
  EXPECT_TRUE(device.Requests().empty());
}

TEST_F(UploadTest, RangeOfWholeChunksStillSendsAnEmptyFinalChunk) {
  Choose("plant.vnd", FirstModelFile());
  // WriteImageRange sends from the session's ConfigImage, not from the file, so the image is
  // copied there first.
  std::copy(image.begin(), image.end(), f.s().ConfigImage.begin());
  ASSERT_TRUE(f.form.RunCommand([&] { EXPECT_TRUE(WriteImageRange(f.s(), 390, 590, 10, true)); }));
  // 390..590 is exactly two full chunks, yet a final chunk of length 0 is still sent, and only it
  // carries the status 10.
  EXPECT_EQ(Written(), (std::vector<Chunk>{{390, 100, 0}, {490, 100, 0}, {590, 0, 10}}));
  const auto requests = device.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // address 390 travels as 0x86 0x01
  Bytes first = {'#', 'X', 'W', 0, 103, 0, 0x86, 0x01, 100};
  first.insert(first.end(), image.begin() + 390, image.begin() + 490);
  EXPECT_EQ(requests[0].raw, first);
  // The empty final chunk has status 10, length 3, address 590 as 0x4E 0x02 and count 0.
  EXPECT_EQ(requests[2].raw, (Bytes{'#', 'X', 'W', 10, 3, 0, 0x4E, 0x02, 0}));
  EXPECT_FALSE(f.s().link.IsOpen());
}

// A file in the "$$$" backup form, named after its .vnd original, is accepted and sent as the same
// 41 chunks.
TEST_F(UploadTest, FirstModelBackupFileUploadsLikeItsOriginal) {
  Bytes backup = FirstModelFile(4);
  Choose("plant.vnd$$$", backup);
  ASSERT_TRUE(Send());
  EXPECT_EQ(f.log().back(), "Update Conf -> OK");
  EXPECT_EQ(Written().size(), 41u);
}

class SecondModelDevice : public DeviceFixture {
 public:
  // The device's memory holds 8000 bytes of 0xEE, covering every address the second model writes.
  SecondModelDevice() : DeviceFixture(cfgmap::kSecondModelSize) { memory.Load(Bytes(8000, 0xEE)); }
  void Choose(const std::string& name, const Bytes& content) {
    image = content;
    f.w.cfname.SetText(dir.Write(name, content));
  }
  Bytes image;
};

TEST_F(SecondModelDevice, OneRangeClosesTheLinkAndNoRefreshFollows) {
  Bytes file = SecondModelFile();
  // Bytes 0 and 8 are changed; both lie below 56 and so are never written, and the upload still
  // goes ahead.
  file[8] = 'Z';
  file[0] = 0;
  Choose("plant.mr8", file);
  f.w.uleth.SetChecked(true);
  f.w.ulad.SetChecked(true);  // hidden by the selection check, so it counts for nothing
  ASSERT_FALSE(f.w.ulad.Visible());
  // A refresh is asked for, yet the second model sends neither Gg nor GC.
  ASSERT_TRUE(f.form.RunCommand([&] { SendConfiguration(f.s(), true); }));

  EXPECT_EQ(f.log(), (std::vector<std::string>{"Update Conf ->", "Write Eth.: 56 91", "Write ....: 91 7999",
                                               "Update Conf -> OK"}));
  const auto chunks = Written();
  // The network block goes as one 35-byte final chunk. 91..7999 is 7908 bytes: 79 full chunks and
  // an 8-byte final chunk at 7991, with status 10.
  EXPECT_EQ(chunks, Concat({{{56, 35, 10}}, RangeChunks(91, 7999, 10)}));
  EXPECT_EQ(chunks.size(), 1u + 79u + 1u);
  EXPECT_EQ(chunks.back(), (Chunk{7991, 8, 10}));
  for (const auto& c : memory.Commands()) EXPECT_EQ(c, "XW");
  EXPECT_EQ(ConnectionsUsed(), std::vector<int>{1});
  EXPECT_FALSE(f.s().link.IsOpen());

  const Bytes got = memory.Contents();
  // Bytes below 56 and byte 7999 keep 0xEE; 56..7998 match the file.
  EXPECT_TRUE(std::all_of(got.begin(), got.begin() + 56, [](auto b) { return b == 0xEE; }));
  EXPECT_TRUE(std::equal(got.begin() + 56, got.begin() + 7999, image.begin() + 56));
  EXPECT_EQ(got[7999], 0xEE);
  // Positions pass 100 near the end; the bar shows full.
  EXPECT_EQ(f.w.ProgressBar1.Position(), 100);
  // Each reported position is capped at 100.
  for (const auto& p : f.Only("progress"))
    if (p != "shown" && p != "hidden") {
      EXPECT_LE(std::stoi(p), 100);
    }
}

}  // namespace
}  // namespace v5::test
