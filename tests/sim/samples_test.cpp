#include "sim/samples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/image.h"
#include "firmware/package.h"
#include "base/errors.h"
#include "support/temp_dir.h"
#include "webimage/mpfs.h"

namespace v5::sim {
namespace {

using test::ReadFile;
using test::TempDir;

// The samples pass the checks the tool runs before it sends each of them.
TEST(Samples, PassTheToolsOwnChecks) {
  TempDir dir;
  const std::vector<std::string> paths = WriteSamples(dir.path());
  EXPECT_EQ(paths,
            (std::vector<std::string>{dir / "sample.bin", dir / "sample.vnd", dir / "sample_web.bin"}));
  const FirmwareSelection firmware = InspectFirmwareFile(dir / "sample.bin");
  EXPECT_EQ(firmware.state, FirmwareSelection::State::Valid);
  EXPECT_EQ(firmware.version, "1.0.00");
  const Bytes config = ReadFile(dir / "sample.vnd");
  ASSERT_EQ(config.size(), ConfigImageSize(ConfigModel::First));
  EXPECT_EQ(CheckConfigImage(ConfigModelOf("sample.vnd"), config.data(), config.size()), std::nullopt);
  EXPECT_TRUE(HasMpfsSignature(dir / "sample_web.bin"));
}

// A file of a sample's name is never replaced: the error names it, and no sample is written.
TEST(Samples, ReplaceNoFile) {
  for (const std::string existing : {"sample.bin", "sample.vnd", "sample_web.bin"}) {
    SCOPED_TRACE(existing);
    TempDir dir;
    const std::string own = "the user's own file";
    dir.Write(existing, own);
    try {
      WriteSamples(dir.path());
      ADD_FAILURE() << "no error";
    } catch (const CommandError& e) {
      EXPECT_EQ(std::string(e.what()), dir / existing + " exists: not replaced");
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{existing});
    EXPECT_EQ(ReadFile(dir / existing), Bytes(own.begin(), own.end()));
  }
}

}  // namespace
}  // namespace v5::sim
