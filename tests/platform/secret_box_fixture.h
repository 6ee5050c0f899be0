// A secret box's key place in a temporary home, shared by the portable and the POSIX tests.
#pragma once

#include <gtest/gtest.h>

#include "platform/secrets.h"
#include "support/temp_dir.h"

namespace v5 {

struct SecretBox : ::testing::Test {
  test::TempDir home;
  SecretKeyPlace place{home / "config/vandu5", "machine-a"};
};

}  // namespace v5
