// The separation tests' cases of settings and the independent model they
// are checked against (output/tests/data/separation_reference.py, run with
// the system's Python).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "formats/testsupport/CodecTestSupport.h"
#include "platform/testsupport/TempFolder.h"
#include "prefs/OutputSettings.h"

namespace separation_test {

struct SeparationCase {
    const char* name;
    int16_t level;
    int16_t maxBlack;
    int16_t midtone;
    int32_t lookChosen;
    int16_t impurity[6];
};

constexpr int16_t kStandardInks[6] = {10, 0, 33, 5, 45, 10};
constexpr int16_t kInkSet3[6] = {8, 1, 40, 2, 32, 25};
constexpr int16_t kEditedInks[6] = {20, 5, 25, 10, 40, 15};
// Cyan absorbs fully where magenta does, magenta almost so where cyan does:
// a determinant of 100 and neutral densities far past 16 bits.
constexpr int16_t kNearlySingularInks[6] = {100, 100, 99, 0, 0, 0};

inline SeparationCase Case(const char* name, int16_t level, int16_t maxBlack, int16_t midtone, int32_t look,
                           const int16_t (&inks)[6])
{
    SeparationCase c{name, level, maxBlack, midtone, look, {}};
    for (int i = 0; i < 6; ++i)
        c.impurity[i] = inks[i];
    return c;
}

inline OutputSettings SettingsOf(const SeparationCase& c)
{
    OutputSettings s;
    s.blackGenerationLevel = c.level;
    s.maxBlackPercent = c.maxBlack;
    s.midtoneAdjust = c.midtone;
    s.printLookChosen = c.lookChosen;
    for (int i = 0; i < 6; ++i)
        s.inkImpurity[i] = c.impurity[i];
    return s;
}

inline std::string ReferenceScript()
{
    const char* root = std::getenv("VL_SOURCE_DIR");
    const std::filesystem::path source =
        root != nullptr ? std::filesystem::path(root) / "output" / "tests" : std::filesystem::path(__FILE__).parent_path();
    return (source / "data" / "separation_reference.py").string();
}

// Runs the model in `mode` ("tables", "rgb2cmyk", "cmyk2rgb") with the
// case's settings on `input` (ignored for tables); its output bytes, or
// empty with the failure in *error.
inline std::string RunReference(const std::string& mode, const SeparationCase& c, const std::string& input,
                                std::string* error)
{
    vl::test::TempFolder temp("vlseparation.");
    std::string command = "/usr/bin/python3 " + vl::test::Quote(ReferenceScript()) + " " + mode;
    for (int value : {int(c.level), int(c.maxBlack), int(c.midtone), int(c.lookChosen)})
        command += " " + std::to_string(value);
    for (int16_t p : c.impurity)
        command += " " + std::to_string(p);
    if (mode != "tables")
        command += " " + vl::test::Quote(temp.Write("in.bin", input));
    const std::string out = temp.Path("out.bin");
    command += " " + vl::test::Quote(out);
    if (!vl::test::RunCommand(command, error))
        return std::string();
    return vl::test::ReadAll(out);
}

} // namespace separation_test
