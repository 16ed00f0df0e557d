// A private settings home for tests: a temp folder that VELLUNA_HOME points
// at for the test's lifetime, so configuration, cache and data folders and
// every file a test writes live inside it. Removed again at the end.
#pragma once

#include "platform/win/Registry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vl::test {

class TestHome {
public:
    TestHome()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vlapp.XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            root_ = pattern;
        const char* old = std::getenv("VELLUNA_HOME");
        hadOld_ = old != nullptr;
        if (hadOld_)
            old_ = old;
        ::setenv("VELLUNA_HOME", root_.c_str(), 1);
        Reload();
    }
    ~TestHome()
    {
        Reload();
        if (hadOld_)
            ::setenv("VELLUNA_HOME", old_.c_str(), 1);
        else
            ::unsetenv("VELLUNA_HOME");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    // The folder with a trailing '/'.
    std::string Folder() const { return root_ + "/"; }

    // Forgets the settings held in memory, as a new process would start.
    static void Reload()
    {
        vl::platform::UnloadRegistry();
    }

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
