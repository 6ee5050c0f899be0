// The upload received by busboy, a multipart parser nobody here wrote, run by node.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "webimage/send.h"

namespace v5::test {
namespace {

constexpr const char* kNodePath = "/usr/share/nodejs";

bool BusboyInstalled() {
  return FileExists("/usr/bin/node") && FileExists(std::string(kNodePath) + "/busboy/package.json");
}

// node running the receiver: its port first, then one JSON line about the upload.
class Receiver {
 public:
  explicit Receiver(const std::string& out) {
    const std::string command =
        std::string("NODE_PATH=") + kNodePath + " /usr/bin/node " +
        Quoted(std::string(VANDU5_SOURCE_DIR) + "/tests/webimage/busboy_receiver.js") + " " + Quoted(out);
    // If popen fails, pipe_ stays null and Line returns an empty string, which the test reports as
    // "node did not start".
    pipe_ = ::popen(command.c_str(), "r");
  }
  ~Receiver() {
    if (pipe_) ::pclose(pipe_);
  }
  std::string Line() {
    std::string line;
    char buf[4096];
    // fgets stops at 4095 bytes, so a longer line arrives in pieces that are appended until one
    // ends in a newline; at end of output the loop returns whatever it has, possibly nothing.
    while (pipe_ && std::fgets(buf, sizeof buf, pipe_)) {
      line += buf;
      if (line.back() == '\n') {
        line.pop_back();
        break;
      }
    }
    return line;
  }

 private:
  FILE* pipe_ = nullptr;
};

TEST(BusboyInterop, SeesOneFilePartWithTheFullPath) {
  if (!BusboyInstalled())
    GTEST_SKIP() << "node and busboy are not installed (Debian packages nodejs, node-busboy)";
  TempDir dir;
  std::string binary = "MPFS";
  // 200000 bytes derived from the index cover every byte value, so CR, LF and NUL all occur inside
  // the content.
  for (int i = 0; i < 200000; ++i) binary += static_cast<char>(i * 131 + (i >> 7));
  // The bare boundary lacks the extra "--" that a delimiter line carries, so the parser must keep
  // it as content.
  binary += "\r\n--------121424120000000\r\n--";  // the boundary itself inside the content
  struct Case {
    std::string name, content, filename;  // filename: as the parser should report it
  } cases[] = {
      {"web.bin", binary, ""},
      {"Obrázky webu/MPFS obraz č. 2.bin", "MPFS" + std::string(1000, '\0'), ""},
      {"short.bin", "MPFS", ""},
      {"q\"uote.bin", "MPFS\r\n", "q%22uote.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t slash = c.name.rfind('/');
    // The case whose name has a folder part needs that folder to exist before Write; mkdir's
    // result is ignored.
    if (slash != std::string::npos) ::mkdir((dir / c.name.substr(0, slash)).c_str(), 0700);
    const std::string path = dir.Write(c.name, c.content);
    const std::string out = dir / "received";
    Receiver receiver(out);
    const std::string port = receiver.Line();
    ASSERT_FALSE(port.empty()) << "node did not start";

    FakeWindow f;
    f.w.TargetSystemEdit.SetText("127.0.0.1");
    f.s().endpoints.http = static_cast<std::uint16_t>(std::stoi(port));
    f.s().op.UserName = "tech";
    f.s().op.Password = "tajne";
    f.w.mpfsname.SetText(path);
    ASSERT_TRUE(f.form.RunCommand([&] { SendWebImage(f.s()); }));
    EXPECT_EQ(f.log(), (std::vector<std::string>{"Update MPFS ->", "MPFS uložen", "Update MPFS -> OK"}));

    const auto seen = nlohmann::json::parse(receiver.Line());
    ASSERT_FALSE(seen.contains("error")) << seen.dump();
    EXPECT_EQ(seen["method"], "POST");
    EXPECT_EQ(seen["url"], "/mpfsupload");
    EXPECT_EQ(seen["httpVersion"], "1.0");
    ASSERT_EQ(seen["parts"].size(), 1u) << seen.dump();
    const auto& part = seen["parts"][0];
    EXPECT_EQ(part["name"], "File1");
    // An empty expected filename means the path exactly as written; otherwise the folder plus the
    // encoded name, so q"uote.bin is expected back as q%22uote.bin.
    const std::string expectedName = c.filename.empty() ? path : dir.path() + "/" + c.filename;
    EXPECT_EQ(part["filename"], expectedName);
    EXPECT_EQ(part["mimeType"], "application/octet-stream");
    const Bytes got = ReadFile(out + ".0");
    // The body puts an extra CRLF after the file before the closing delimiter, so the parser's
    // part is the content plus "\r\n".
    EXPECT_TRUE(std::string(got.begin(), got.end()) == c.content + "\r\n")
        << "received " << got.size() << " bytes";
  }
}

}  // namespace
}  // namespace v5::test
