// The backup's permission bits on POSIX systems: taken from its configuration file, within the umask.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "backup_fixture.h"

namespace v5::test {
namespace {

// The backup is as private as the configuration it belongs to, whatever the umask.
TEST_F(BackupTest, TakesThePermissionBitsOfItsConfigurationFile) {
  struct Case {
    std::optional<mode_t> configuration;  // nothing: no such file
    mode_t earlierBackup;                 // 0: none
    mode_t umask;
    mode_t backup;
  };
  const Case cases[] = {
      {0640, 0, 022, 0640}, {0600, 0644, 022, 0600},    {0664, 0600, 077, 0664},
      {0604, 0, 0, 0604},   {std::nullopt, 0, 0, 0600}, {std::nullopt, 0666, 022, 0600},
  };
  const mode_t saved = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.configuration.value_or(0) << " " << c.earlierBackup
                                    << " " << c.umask);
    TempDir here;
    const std::string cf = here / "plant.vnd";
    if (c.configuration) ::chmod(here.Write("plant.vnd", FirstModelFile()).c_str(), *c.configuration);
    if (c.earlierBackup) ::chmod(here.Write("plant.vnd$$$", Bytes(10)).c_str(), c.earlierBackup);
    f.w.cfname.SetText(cf);
    ::umask(c.umask);
    ASSERT_TRUE(Backup());
    ::umask(022);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat((cf + "$$$").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.backup) << std::oct << (st.st_mode & 07777);
  }
  ::umask(saved);
}

}  // namespace
}  // namespace v5::test
