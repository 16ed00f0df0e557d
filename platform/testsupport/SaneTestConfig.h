// A private SANE configuration for a test: a folder whose dll.conf names
// only the `test` backend (the packaged list comments it out) and whose
// test.conf sets up its devices, made the SANE_CONFIG_DIR of the process
// while the object lives. Settings given replace the defaults by key.
// SANE keeps the configuration path it saw first for the life of the
// process, so every configuration is written into one folder of the
// process (removed at its end); the backends read the files afresh at
// each sane_init.
//
//   SaneTestConfig sane({{"test-picture", "\"Color pattern\""}});
//   if (!sane.LibraryPresent()) GTEST_SKIP() << "libsane is not installed";
#pragma once

#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/TempFolder.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace vl::test {

// scanimage's picture of SANE's test device with the arguments given: the
// PNM header's size and the bytes after it. False when scanimage fails or
// gives no PNM.
struct ScanimagePnm {
    int width = 0, height = 0;
    std::string data;
};
bool ScanimagePicture(const std::string& args, ScanimagePnm* out);
bool ScanimagePresent();
// Why SANE's test device cannot be scanned here beside scanimage: libsane
// or scanimage missing; empty when both are there.
std::string ScanimageComparisonMissing();

class SaneTestConfig {
public:
    using Settings = std::vector<std::pair<std::string, std::string>>;
    // `backends` is the dll.conf list ("test"; empty: no backend at all).
    explicit SaneTestConfig(std::initializer_list<std::pair<std::string, std::string>> settings = {},
                            const std::string& backends = "test");
    SaneTestConfig(const SaneTestConfig&) = delete;
    SaneTestConfig& operator=(const SaneTestConfig&) = delete;

    // Whether libsane can be loaded on this machine.
    static bool LibraryPresent();
    static const TempFolder& Shared();
    const std::string& Folder() const { return Shared().Folder(); }

private:
    ScopedEnv env_;
};

} // namespace vl::test
