// A private configuration folder for tests that touch settings: makes a temp
// folder, points VELLUNA_HOME at it, drops the registry held in memory, and
// undoes all of that at the end.
#pragma once

#include "platform/win/Registry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vl::test {

class SettingsHome {
public:
    SettingsHome()
    {
        char pattern[] = "/tmp/vlsettings.XXXXXX";
        if (::mkdtemp(pattern) != nullptr)
            root_ = pattern;
        const char* old = std::getenv("VELLUNA_HOME");
        hadOld_ = old != nullptr;
        if (hadOld_)
            old_ = old;
        ::setenv("VELLUNA_HOME", root_.c_str(), 1);
        vl::platform::UnloadRegistry();
    }
    ~SettingsHome()
    {
        vl::platform::UnloadRegistry();
        if (hadOld_)
            ::setenv("VELLUNA_HOME", old_.c_str(), 1);
        else
            ::unsetenv("VELLUNA_HOME");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    SettingsHome(const SettingsHome&) = delete;
    SettingsHome& operator=(const SettingsHome&) = delete;

    // The folder with a trailing '/'.
    std::string Folder() const { return root_ + "/"; }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

private:
    std::string root_;
    std::string old_;
    bool hadOld_ = false;
};

} // namespace vl::test
