// A private settings home for a test: a temporary folder that $VELLUNA_HOME
// points at while the test runs, so that the registry, the INI files and the
// cache and data folders, and every file the test writes there, live inside
// it. The settings held in memory are dropped at the start and at the end, as
// a new process would start; the variable is put back and the folder removed.
#pragma once

#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/TempFolder.h"

#include <string>

namespace vl::test {

class SettingsHome {
public:
    SettingsHome();
    ~SettingsHome();
    SettingsHome(const SettingsHome&) = delete;
    SettingsHome& operator=(const SettingsHome&) = delete;

    // The folder with a trailing '/'.
    const std::string& Folder() const { return folder_.Folder(); }

    // Forgets the settings held in memory, so that the next read comes from
    // the files again.
    static void Reload();

    static std::string ReadFile(const std::string& path) { return ReadAll(path); }
    static void WriteFile(const std::string& path, const std::string& bytes) { WriteAll(path, bytes); }

private:
    // Declared in this order so that the variable is put back before the
    // folder goes.
    TempFolder folder_;
    ScopedEnv env_;
};

} // namespace vl::test
