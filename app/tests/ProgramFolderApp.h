// The product's application object in tests, with its program folder where
// the build put the resource library (or where a test wants it).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "app/ProductApp.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/win/TestDriver.h"

namespace vl::test {

// The build's program folder with a trailing '/'; empty when the tests run
// without VL_BIN_DIR.
inline std::string BinFolder()
{
    const char* bin = std::getenv("VL_BIN_DIR");
    return bin != nullptr ? std::string(bin) + "/" : std::string();
}

class ProgramFolderApp : public CProductApp {
public:
    explicit ProgramFolderApp(std::string folder = BinFolder()) : folder_(std::move(folder)) {}

protected:
    std::string ExecutableFolder() override { return folder_; }

private:
    std::string folder_;
};

// A runtime folder of the test's own, "run/" under `home` and open to the
// owner alone (the program keeps its single-instance socket there), named
// by XDG_RUNTIME_DIR while `env` lives.
inline void UsePrivateRuntimeFolder(const std::string& home, ScopedEnv& env)
{
    const std::string runtime = home + "run/";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    env.Set("XDG_RUNTIME_DIR", runtime.c_str());
}

// Writes a 40 x 30 BMP with ImageMagick: a green to pink gradient with a
// blue block, something for every adjustment to change and an edge for the
// filters. False when convert is missing.
inline bool WriteSweepPicture(const std::string& path)
{
    const std::string make = "convert -size 40x30 gradient:'#20C040'-'#E03090' -fill '#3060F0' -draw "
                             "'rectangle 8,6 20,14' -alpha off -type TrueColor '" +
                             path + "' 2>/dev/null";
    return std::system(make.c_str()) == 0;
}

// Dispatches what waits as the program's loop does (accelerators first),
// then runs the idle work (which puts the "*" into changed pictures'
// titles), twice over, so that what the idle work posts is handled too.
inline void PumpAsTheProgramLoop(CWinApp& app, platform::test::UiDriver& ui)
{
    for (int round = 0; round < 2; ++round) {
        MSG msg;
        for (int i = 0; i < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
            if (!app.PreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
        ui.PumpUntilIdle();
        for (LONG i = 0; i < 20 && app.OnIdle(i); ++i) {
        }
    }
}

} // namespace vl::test
