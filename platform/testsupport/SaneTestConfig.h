// A private SANE configuration for a test: a folder whose dll.conf names
// only the `test` backend (the packaged list comments it out) and whose
// test.conf sets up its devices, made the SANE_CONFIG_DIR of the process
// while the object lives. Settings given replace the defaults by key.
//
//   SaneTestConfig sane({{"test-picture", "\"Color pattern\""}});
//   if (!sane.LibraryPresent()) GTEST_SKIP() << "libsane is not installed";
#pragma once

#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/TempFolder.h"

#include <string>
#include <utility>
#include <vector>

namespace vl::test {

class SaneTestConfig {
public:
    using Settings = std::vector<std::pair<std::string, std::string>>;
    // `backends` is the dll.conf list ("test"; empty: no backend at all).
    explicit SaneTestConfig(const Settings& settings = {}, const std::string& backends = "test");

    // Whether libsane can be loaded on this machine.
    static bool LibraryPresent();
    const std::string& Folder() const { return folder_.Folder(); }
    // The environment scanimage needs to see the same devices.
    std::string ConfigDir() const { return folder_.Root(); }

private:
    TempFolder folder_{"vlsane."};
    ScopedEnv env_;
};

} // namespace vl::test
