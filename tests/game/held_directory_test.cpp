// The working directory held around a model load: whatever the loader does with it is undone.

#include <gtest/gtest.h>

#include <filesystem>

#include "game/assets.h"

namespace {

namespace fs = std::filesystem;

TEST(HeldDirectory, IsReturnedToWhereverTheLoaderWent) {
    const fs::path cwd = fs::current_path();
    HeldDirectory held = holdWorkingDirectory();
    ASSERT_GE(held.fd, 0);
    fs::current_path(fs::temp_directory_path());
    returnToDirectory(held);
    EXPECT_EQ(fs::current_path(), cwd);
    EXPECT_EQ(held.fd, -1);
    // Letting go twice does nothing.
    returnToDirectory(held);
    EXPECT_EQ(fs::current_path(), cwd);
}

}  // namespace
