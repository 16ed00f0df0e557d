/*
 * Checks the paths the folder functions answer under chosen environment variables, each path
 * ending in a slash. The variables point into a temporary folder, so no real user folder is
 * expected in the results. VELLUNA_HOME gathers all three writable folders under one root; without
 * it the XDG variables and HOME decide.
 */
#include "platform/win/Folders.h"

#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

using vl::test::ScopedEnv;

TEST(Folders, VellunaHomeHoldsEveryWritableFolder)
{
    vl::test::TempFolder temp("vlfolders.");
    ASSERT_TRUE(temp.Made());
    std::string root = temp.Root();
    ScopedEnv home("VELLUNA_HOME", (root + "/home").c_str());

    EXPECT_EQ(vl::platform::ConfigFolder(), root + "/home/");
    EXPECT_EQ(vl::platform::CacheFolder(), root + "/home/cache/");
    EXPECT_EQ(vl::platform::DataFolder(), root + "/home/data/");
    // The test makes neither directory itself, so asking for the cache and data paths above must
    // have created them.
    EXPECT_TRUE(std::filesystem::is_directory(root + "/home/cache"));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/home/data"));
}

TEST(Folders, XdgFoldersWithoutVellunaHome)
{
    vl::test::TempFolder temp("vlfolders.");
    ASSERT_TRUE(temp.Made());
    std::string root = temp.Root();
    ScopedEnv home("VELLUNA_HOME", nullptr);
    ScopedEnv config("XDG_CONFIG_HOME", (root + "/cfg").c_str());
    ScopedEnv cache("XDG_CACHE_HOME", (root + "/cache").c_str());
    // With no XDG_DATA_HOME, the data folder is expected in .local/share under HOME.
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv userHome("HOME", (root + "/user").c_str());

    EXPECT_EQ(vl::platform::ConfigFolder(), root + "/cfg/lumivane/velluna/");
    EXPECT_EQ(vl::platform::CacheFolder(), root + "/cache/velluna/");
    EXPECT_EQ(vl::platform::DataFolder(), root + "/user/.local/share/velluna/");
}

TEST(Folders, ProgramFolderIsTheTestBinaryFolder)
{
    std::string folder = vl::platform::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // Relies on the test binary's file name, so renaming that target breaks this check.
    EXPECT_TRUE(std::filesystem::exists(folder + "vl_platform_tests"));
}
