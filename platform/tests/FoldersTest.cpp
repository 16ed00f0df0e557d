#include "platform/win/Folders.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct EnvGuard {
    std::string name;
    std::string saved;
    bool had;
    EnvGuard(const char* n, const char* value) : name(n)
    {
        const char* old = std::getenv(n);
        had = old != nullptr;
        if (had)
            saved = old;
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~EnvGuard()
    {
        if (had)
            setenv(name.c_str(), saved.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

} // namespace

TEST(Folders, VellunaHomeHoldsEveryWritableFolder)
{
    char pattern[] = "/tmp/vlfolders.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string root = pattern;
    EnvGuard home("VELLUNA_HOME", (root + "/home").c_str());

    EXPECT_EQ(vl::platform::ConfigFolder(), root + "/home/");
    EXPECT_EQ(vl::platform::CacheFolder(), root + "/home/cache/");
    EXPECT_EQ(vl::platform::DataFolder(), root + "/home/data/");
    EXPECT_TRUE(std::filesystem::is_directory(root + "/home/cache"));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/home/data"));
    std::filesystem::remove_all(root);
}

TEST(Folders, XdgFoldersWithoutVellunaHome)
{
    char pattern[] = "/tmp/vlfolders.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string root = pattern;
    EnvGuard home("VELLUNA_HOME", nullptr);
    EnvGuard config("XDG_CONFIG_HOME", (root + "/cfg").c_str());
    EnvGuard cache("XDG_CACHE_HOME", (root + "/cache").c_str());
    EnvGuard data("XDG_DATA_HOME", nullptr);
    EnvGuard userHome("HOME", (root + "/user").c_str());

    EXPECT_EQ(vl::platform::ConfigFolder(), root + "/cfg/lumivane/velluna/");
    EXPECT_EQ(vl::platform::CacheFolder(), root + "/cache/velluna/");
    EXPECT_EQ(vl::platform::DataFolder(), root + "/user/.local/share/velluna/");
    std::filesystem::remove_all(root);
}

TEST(Folders, ProgramFolderIsTheTestBinaryFolder)
{
    std::string folder = vl::platform::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(folder + "vl_platform_tests"));
}
