// What the EPS tests share: the engine with the program's resource library
// (the PostScript texts live there), a fixed clock and the output settings
// put back after every test; saving EPS and DCS files; Ghostscript.
#pragma once

#include <ctime>
#include <string>

#include "formats/codec/EpsCodec.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "platform/testsupport/ProgramResources.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"

namespace vl::test {

// Loaded once for the test program and kept.
inline HMODULE EpsProgramResources()
{
    static HMODULE library = LoadProgramResources();
    return library;
}

inline time_t EpsFixedClock() { return 1700000000; }

class EpsEngineTest : public CodecEngineTest {
protected:
    using CodecEngineTest::CodecEngineTest;

    void SetUp() override
    {
        CodecEngineTest::SetUp();
        ASSERT_NE(EpsProgramResources(), nullptr) << "the resource library is missing";
        InitEngineServices(EpsProgramResources(), "Velluna", "");
        SetEpsClock(EpsFixedClock);
        savedOutput_ = *GetOutputSettings();
    }
    void TearDown() override
    {
        *GetOutputSettings() = savedOutput_;
        SetEpsClock(nullptr);
        CodecEngineTest::TearDown();
    }

    // Saves the image as EPS (or DCS) through the frame under `path`, the
    // name the writer titles it with.
    CodecBytes SaveEps(ImageDescriptorRecord* image, const std::string& path, uint32_t options, int16_t* status,
                       int16_t fileType = kFileTypeEps)
    {
        std::snprintf(image->path, sizeof image->path, "%s", path.c_str());
        return SaveImageFile(image, path, options, status, fileType);
    }

    OutputSettings savedOutput_;
};

inline bool HaveGhostscript() { return RunCommand("command -v gs"); }

// Runs Ghostscript on a PostScript or EPS file with the device; true when
// it ran without error. `output` takes what it printed.
inline bool RunGhostscript(const std::string& input, const std::string& device, const std::string& outputFile,
                           bool epsCrop, std::string* printed = nullptr)
{
    std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -r72 ";
    // Print jobs are laid out on US letter.
    command += epsCrop ? "-dEPSCrop " : "-sPAPERSIZE=letter ";
    command += "-sDEVICE=" + device + " -o " + Quote(outputFile) + " " + Quote(input) + " 2>&1";
    std::string out;
    const bool ran = RunCommand(command, &out);
    if (printed != nullptr)
        *printed = out;
    return ran && out.find("Error") == std::string::npos;
}

inline std::string BytesText(const CodecBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

} // namespace vl::test
