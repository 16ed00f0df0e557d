// A catalog's sound annotation end to end over SDL's file-backed audio
// driver: recorded through the recorder from a file of sox's samples,
// stored in the catalog, and played into an output file that holds
// exactly the stored samples.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalog/CatalogFile.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/present/SdlAudio.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Mci.h"
#include "platform/win/Sound.h"
#include "platform/win/TestDriver.h"
#include "platform/win/WaveAudio.h"
#include "services/DibResources.h"
#include "slideshow/SoundAnnotations.h"
#include "slideshow/SoundRecorderDialog.h"

namespace {

TEST(SoundAnnotationTest, ARecordedAnnotationIsStoredAndPlayedSampleForSample)
{
    vl::test::TempFolder folder("vlannotation.");
    ASSERT_TRUE(folder.Made());
    vl::test::ScopedEnv env;
    env.Set("TMPDIR", folder.Root().c_str());
    // Twelve seconds of a tone as the input device's samples; the driver
    // reads and writes its files without waiting.
    const std::string input = folder.Path("input.u8");
    const std::string output = folder.Path("output.u8");
    ASSERT_TRUE(vl::test::RunCommand("sox -n -r 11025 -b 8 -e unsigned -c 1 -t raw " + vl::test::Quote(input) +
                                     " synth 12 sine 440 sine 660"));
    env.Set("SDL_AUDIODRIVER", "disk");
    env.Set("SDL_DISKAUDIOFILEIN", input.c_str());
    env.Set("SDL_DISKAUDIOFILE", output.c_str());
    env.Set("SDL_DISKAUDIODELAY", "0");

    vl::platform::test::UiDriver ui;
    HMODULE resources = vl::test::LoadProgramResources();
    ASSERT_NE(resources, nullptr);
    AfxSetResourceHandle(resources);
    SetBitmapResourceInstance(resources);
    auto app = std::make_unique<CWinApp>("Annotation");
    ASSERT_TRUE(vl::platform::InstallSdlWaveAudio());
    EXPECT_GE(waveOutGetNumDevs(), 1u);
    EXPECT_GE(waveInGetNumDevs(), 1u);
    InstallSoundAnnotationCalls();

    const std::string path = folder.Path("voices.col");
    {
        CatalogFile catalog;
        ASSERT_TRUE(catalog.CreateCatalogAt(FilePath(path.c_str())));
        int step = 0;
        ui.SetResponder([&](HWND modal) {
            if (GetDlgItem(modal, kRecorderTime) == nullptr)
                return false;
            if (step == 0) {
                ui.Click(ui.FindById(modal, kRecorderRecord), 2, 2);
                step = 1;
                return true;
            }
            // Ten seconds run out on the clock; then Done.
            if (step == 1 && IsWindowEnabled(GetDlgItem(modal, kRecorderDone))) {
                ui.Click(ui.FindById(modal, kRecorderDone), 2, 2);
                step = 2;
                return true;
            }
            return false;
        });
        ASSERT_EQ(catalog.LoadSoundAnnotation(), 1);
        EXPECT_EQ(catalog.GetSoundLength(), 44 + 110250);
    }

    // The annotation is the WAV of the first ten seconds of the input.
    const std::string stored = vl::test::ReadAll(path);
    ASSERT_GT(stored.size(), 293u + 44u + 110250u);
    const std::string wave = stored.substr(293, 44 + 110250);
    const std::string samples = wave.substr(44);
    const std::string fed = vl::test::ReadAll(input);
    EXPECT_EQ(samples, fed.substr(0, 110250));
    const std::string copy = folder.Write("annotation.wav", wave);
    std::string facts;
    ASSERT_TRUE(vl::test::RunCommand("soxi -r " + copy + "; soxi -b " + copy + "; soxi -c " + copy, &facts));
    EXPECT_EQ(facts, "11025\n8\n1\n");

    {
        CatalogFile catalog;
        catalog.SetPath(FilePath(path.c_str()));
        ASSERT_TRUE(catalog.LoadCatalog(1));
        ASSERT_EQ(catalog.HasSoundAnnotation(), 1);
        EXPECT_EQ(catalog.PlaySoundAnnotation(), 1);
    }
    // The output device got the samples whole, with at most silence around
    // them: the device may run before the first buffer is queued, more so on
    // a busy machine.
    const std::string heard = vl::test::ReadAll(output);
    ASSERT_GE(heard.size(), samples.size());
    const size_t at = heard.find(samples);
    ASSERT_NE(at, std::string::npos) << "the stored samples were not played whole";
    EXPECT_EQ(heard.substr(0, at).find_first_not_of('\x80'), std::string::npos) << "sound before the samples";
    EXPECT_EQ(heard.find_first_not_of('\x80', at + samples.size()), std::string::npos) << "sound after the samples";

    SetCatalogSoundCalls(nullptr);
    vl::platform::SetWaveAudio(nullptr);
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    ui.SetResponder(nullptr);
    vl::platform::test::ResetWindowSystem();
    app.reset();
    SetBitmapResourceInstance(nullptr);
    AfxSetResourceHandle(nullptr);
    FreeLibrary(resources);
    EXPECT_TRUE(ui.Failures().empty());
}

} // namespace

namespace {

TEST(SoundAnnotationTest, WithoutAnAudioDeviceThereAreNoWaveDevicesAndNoRecording)
{
    vl::test::ScopedEnv env;
    env.Set("SDL_AUDIODRIVER", "no-such-driver");
    EXPECT_FALSE(vl::platform::InstallSdlWaveAudio());
    EXPECT_EQ(vl::platform::CurrentWaveAudio(), nullptr);
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    EXPECT_EQ(waveInGetNumDevs(), 0u);
    MCI_OPEN_PARMS open{};
    open.lpstrDeviceType = "waveaudio";
    open.lpstrElementName = "";
    ASSERT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)), 0u);
    EXPECT_EQ(mciSendCommand(open.wDeviceID, MCI_RECORD, 0, 0), MCIERR_WAVE_INPUTSUNSUITABLE);
    EXPECT_EQ(mciSendCommand(open.wDeviceID, MCI_CLOSE, 0, 0), 0u);
}

} // namespace
