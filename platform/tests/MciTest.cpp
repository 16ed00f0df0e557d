// The multimedia commands: the wave device's record, stop, play and save on
// the layer clock with notifications to the callback window, the shareable
// movie device, refusals, and memory sounds that claim more than they hold.
#include "platform/win/Clock.h"
#include "platform/win/Mci.h"
#include "platform/win/Sound.h"
#include "platform/win/TestDriver.h"
#include "platform/win/WaveAudio.h"
#include "platform/testsupport/FileAccess.h"
#include "platform/testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for the sound hardware. Captured bytes are there at once and playback is never
// pending, so the lengths and end times these tests see can come only from the layer clock.
class RampAudio : public vl::platform::WaveAudio {
public:
    UINT OutputDevices() override { return 1; }
    UINT InputDevices() override { return inputs; }
    bool StartCapture(uint32_t) override { return true; }
    void TakeCaptured(std::vector<BYTE>* samples) override
    {
        // Appends 50000 bytes however long the recording ran, more than the longest one here needs
        // (27562), so the device has to cut the take to the time elapsed. Byte i is i * 7 modulo
        // 256, which lets a test check a sample by its position.
        for (int i = 0; i < 50000; ++i)
            samples->push_back(static_cast<BYTE>(i * 7));
    }
    void StopCapture() override {}
    bool StartPlayback(const vl::platform::WaveSound& sound) override
    {
        // Only the byte count is kept. The sounds played here are 8-bit mono, so it equals the
        // number of samples.
        played.push_back(sound.samples.size());
        return true;
    }
    bool PlaybackPending() override { return false; }
    void StopPlayback() override {}

    UINT inputs = 1;
    std::vector<size_t> played;
};

// Filled by the window procedure, which is a plain function and cannot reach the fixture, hence a
// global. Each pair holds the result code and the device id, in order of arrival; SetUp empties it
// so that no test sees another's notifications.
std::vector<std::pair<WPARAM, LPARAM>> g_notified;

LRESULT NotedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == MM_MCINOTIFY) {
        g_notified.emplace_back(wParam, lParam);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class MciTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_notified.clear();
        auto audio = std::make_unique<RampAudio>();
        // The raw pointer has to be taken before the move, which leaves the unique_ptr empty. It
        // lets the tests read what was played and change the number of inputs, and it is not used
        // once TearDown has replaced the audio.
        audio_ = audio.get();
        vl::platform::SetWaveAudio(std::move(audio));
        WNDCLASS wc{};
        wc.lpfnWndProc = NotedProc;
        wc.lpszClassName = "MciNoted";
        // Every test registers the class anew and the result is not checked; the assertion on the
        // window below is what decides whether the setup worked.
        RegisterClass(&wc);
        window_ = CreateWindowEx(0, "MciNoted", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override
    {
        vl::platform::SetWaveAudio(nullptr);
        DestroyWindow(window_);
    }
    // Opens the wave device with an empty element name, which asks for a new recording rather than
    // a file. The check inside is an EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    MCIDEVICEID OpenWave()
    {
        MCI_OPEN_PARMS open{};
        open.lpstrDeviceType = "waveaudio";
        open.lpstrElementName = "";
        EXPECT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)), 0u);
        return open.wDeviceID;
    }

    vl::platform::test::UiDriver ui_;
    vl::test::TempFolder folder_{"vlmci."};
    RampAudio* audio_ = nullptr;
    HWND window_ = nullptr;
};

TEST_F(MciTest, ARecordingLastsWhatTheClockRanAndPlaysToANotificationAtItsEnd)
{
    const MCIDEVICEID device = OpenWave();
    MCI_RECORD_PARMS record{};
    // The notification target is a window handle carried as an integer, and it is used only when
    // MCI_NOTIFY is among the flags.
    record.dwCallback = reinterpret_cast<DWORD_PTR>(window_);
    ASSERT_EQ(mciSendCommand(device, MCI_RECORD, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&record)), 0u);
    // At 11025 samples a second, 2500 ms make 27562.5 samples; the half sample is dropped, hence
    // the 27562 expected further down.
    ui_.AdvanceClock(2500);
    MCI_GENERIC_PARMS stop{reinterpret_cast<DWORD_PTR>(window_)};
    ASSERT_EQ(mciSendCommand(device, MCI_STOP, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&stop)), 0u);
    // The notifications are window messages, so they reach NotedProc only when the queue is
    // pumped.
    ui_.PumpUntilIdle();
    // The record was cut short, the stop succeeded.
    EXPECT_EQ(g_notified, (std::vector<std::pair<WPARAM, LPARAM>>{{MCI_NOTIFY_ABORTED, device},
                                                                    {MCI_NOTIFY_SUCCESSFUL, device}}));

    g_notified.clear();
    // MCI_FROM with a start of 0 plays from the beginning instead of from the current position, so
    // all 27562 samples go to the output.
    MCI_PLAY_PARMS play{reinterpret_cast<DWORD_PTR>(window_), 0, 0};
    ASSERT_EQ(mciSendCommand(device, MCI_PLAY, MCI_NOTIFY | MCI_FROM, reinterpret_cast<DWORD_PTR>(&play)), 0u);
    ASSERT_EQ(audio_->played, std::vector<size_t>{27562});
    // The take lasts just under 2500 ms. At 2400 ms nothing may have been announced yet; the
    // further 200 ms bring the clock to 2600, past the end.
    ui_.AdvanceClock(2400);
    EXPECT_TRUE(g_notified.empty());
    ui_.AdvanceClock(200);
    EXPECT_EQ(g_notified, (std::vector<std::pair<WPARAM, LPARAM>>{{MCI_NOTIFY_SUCCESSFUL, device}}));

    const std::string path = folder_.Path("take.wav");
    MCI_SAVE_PARMS save{0, path.c_str()};
    ASSERT_EQ(mciSendCommand(device, MCI_SAVE, MCI_SAVE_FILE | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&save)), 0u);
    vl::platform::WaveSound saved;
    ASSERT_TRUE(vl::platform::ReadWaveFile(path, &saved));
    EXPECT_EQ(saved.sampleRate, 11025u);
    EXPECT_EQ(saved.bitsPerSample, 8);
    EXPECT_EQ(saved.channels, 1);
    ASSERT_EQ(saved.samples.size(), 27562u);
    // Sample 100 is 700 modulo 256, that is 188, which shows that the file starts with the first
    // captured byte.
    EXPECT_EQ(saved.samples[100], static_cast<BYTE>(700));
    // A folder that does not exist cannot take it.
    const std::string nowhere = folder_.Path("gone/take.wav");
    // The structure holds only a pointer, so the string it points into must outlive the call.
    save.lpfilename = nowhere.c_str();
    EXPECT_EQ(mciSendCommand(device, MCI_SAVE, MCI_SAVE_FILE | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&save)),
              MCIERR_FILE_NOT_SAVED);
    EXPECT_EQ(mciSendCommand(device, MCI_CLOSE, 0, 0), 0u);
    // A closed id is dead: a later command is refused by the id itself, before the command
    // matters.
    EXPECT_EQ(mciSendCommand(device, MCI_PLAY, 0, 0), MCIERR_INVALID_DEVICE_ID);
}

TEST_F(MciTest, ASaveThatCannotBeWrittenWholeLeavesTheFileThereAsItWas)
{
    const MCIDEVICEID device = OpenWave();
    MCI_RECORD_PARMS record{};
    ASSERT_EQ(mciSendCommand(device, MCI_RECORD, 0, reinterpret_cast<DWORD_PTR>(&record)), 0u);
    // 2000 ms at 11025 Hz give 22050 samples; with the 44 bytes of header the file comes to 22,094
    // bytes.
    ui_.AdvanceClock(2000);
    ASSERT_EQ(mciSendCommand(device, MCI_STOP, 0, 0), 0u);

    // An earlier take under the name chosen; the disk then takes no more
    // than 4000 bytes of the 22,094 of the new one.
    const std::string earlier(3000, '\x5A');
    const std::string path = folder_.Write("take.wav", earlier);
    MCI_SAVE_PARMS save{0, path.c_str()};
    {
        // The limit holds for this block only, so the later save has room again. The earlier file
        // was written before it and, at 3000 bytes, lies below it.
        vl::test::FileSizeLimit full(4000);
        // Without a working limit the save would succeed and the test would say nothing about a
        // full disk, so it stops here.
        ASSERT_TRUE(full.Active());
        EXPECT_EQ(mciSendCommand(device, MCI_SAVE, MCI_SAVE_FILE | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&save)),
                  MCIERR_FILE_NOT_SAVED);
    }
    EXPECT_EQ(vl::test::ReadAll(path), earlier);
    // Nothing is left beside it.
    std::vector<std::string> names;
    // The directory must hold the one name and no other, so a save that fails may not leave a
    // partial or temporary file behind.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Root()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"take.wav"});

    // With room, the new take replaces it whole.
    ASSERT_EQ(mciSendCommand(device, MCI_SAVE, MCI_SAVE_FILE | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&save)), 0u);
    vl::platform::WaveSound saved;
    ASSERT_TRUE(vl::platform::ReadWaveFile(path, &saved));
    EXPECT_EQ(saved.samples.size(), 22050u);
    EXPECT_EQ(mciSendCommand(device, MCI_CLOSE, 0, 0), 0u);
}

TEST_F(MciTest, DevicesOpenOnlyAsTheProgramUsesThem)
{
    // One attempt to open a device, with the result code it must give; 0 stands for success.
    struct Case {
        const char* what;
        const char* type;
        const char* element;
        DWORD flags;
        MCIERROR expected;
    };
    // The device type is matched without regard to case: "AVIVideo" and "avivideo" both name the
    // movie device. The devices the first two cases open are not closed in the loop.
    const Case cases[] = {
        {"a new recording", "waveaudio", "", MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, 0},
        {"the movie device", "AVIVideo", nullptr, MCI_OPEN_TYPE | MCI_OPEN_SHAREABLE, 0},
        {"a wave device without an element", "waveaudio", nullptr, MCI_OPEN_TYPE, MCIERR_UNSUPPORTED_FUNCTION},
        {"a movie file that is missing", "avivideo", "clip.avi", MCI_OPEN_TYPE | MCI_OPEN_ELEMENT,
         MCIERR_FILE_NOT_FOUND},
        {"the movie device with an empty element", "avivideo", "", MCI_OPEN_TYPE | MCI_OPEN_ELEMENT,
         MCIERR_UNSUPPORTED_FUNCTION},
        {"an unknown device", "cdaudio", nullptr, MCI_OPEN_TYPE, MCIERR_INVALID_DEVICE_NAME},
        {"no type", nullptr, nullptr, MCI_OPEN_TYPE, MCIERR_MISSING_PARAMETER},
    };
    for (const Case& c : cases) {
        MCI_OPEN_PARMS open{};
        open.lpstrDeviceType = c.type;
        open.lpstrElementName = c.element;
        EXPECT_EQ(mciSendCommand(0, MCI_OPEN, c.flags, reinterpret_cast<DWORD_PTR>(&open)), c.expected) << c.what;
        // An id is looked at only where the open succeeds; a refused open promises none.
        if (c.expected == 0) {
            EXPECT_NE(open.wDeviceID, 0u) << c.what;
        }
    }
    // The shareable movie device is one device, found by its name.
    MCI_OPEN_PARMS again{};
    again.lpstrDeviceType = "avivideo";
    ASSERT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_SHAREABLE, reinterpret_cast<DWORD_PTR>(&again)), 0u);
    // The lookup by name must give the id the second open returned, although the loop already
    // opened the same device.
    EXPECT_EQ(mciGetDeviceID("avivideo"), again.wDeviceID);
    EXPECT_EQ(mciSendCommand(again.wDeviceID, MCI_RECORD, 0, 0), MCIERR_UNSUPPORTED_FUNCTION);
    EXPECT_EQ(mciSendCommand(again.wDeviceID, MCI_CLOSE, 0, 0), 0u);
    // Without an input device nothing records.
    audio_->inputs = 0;
    // Opening still works with no input device; the refusal comes only when recording is asked
    // for.
    const MCIDEVICEID wave = OpenWave();
    EXPECT_EQ(mciSendCommand(wave, MCI_RECORD, 0, 0), MCIERR_WAVE_INPUTSUNSUITABLE);
    mciSendCommand(wave, MCI_CLOSE, 0, 0);
    // The wave device opened by the first case is still open; no id was kept for it, so it is
    // found by its type name and closed.
    mciSendCommand(mciGetDeviceID("waveaudio"), MCI_CLOSE, 0, 0);
}

TEST_F(MciTest, MemorySoundsPlayOnTheClockAndNothingPastTheirBytesIsRead)
{
    // 11025 Hz, 8-bit mono, 2205 samples: 200 ms.
    std::vector<BYTE> wave = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                              1,   0,   1,   0,   0x11, 0x2B, 0, 0, 0x11, 0x2B, 0, 0, 1, 0, 8, 0,
                              'd', 'a', 't', 'a', 0x9D, 0x08, 0, 0};
    wave.resize(wave.size() + 2205, 0x80);
    // The RIFF size counts what follows the first 8 bytes: 44 + 2205 - 8 = 2241. It is stored
    // lowest byte first at offsets 4 to 7.
    const uint32_t riff = static_cast<uint32_t>(wave.size() - 8);
    for (int i = 0; i < 4; ++i)
        wave[4 + i] = static_cast<BYTE>(riff >> (8 * i));
    const uint64_t before = vl::platform::ClockNow();
    // Without SND_ASYNC the call returns only when the sound has ended, so the clock itself must
    // have moved by 2205 / 11025 s, or 200 ms.
    EXPECT_TRUE(sndPlaySound(reinterpret_cast<LPCSTR>(wave.data()), SND_MEMORY));
    EXPECT_EQ(vl::platform::ClockNow() - before, 200u);
    EXPECT_EQ(audio_->played, std::vector<size_t>{2205});
    // A sound whose data claims more than the bytes given is refused.
    EXPECT_FALSE(vl::platform::PlayWaveMemory(wave.data(), wave.size() - 100));
    // Without SND_MEMORY the pointer is taken as the name of a sound, and these bytes name none.
    EXPECT_FALSE(sndPlaySound(reinterpret_cast<LPCSTR>(wave.data()), 0));
}

// A catalog's sound annotation of 256 KB, 8-bit mono, claiming `rate`.
std::vector<BYTE> AnnotationWave(uint32_t rate)
{
    // 44 bytes of header and 262100 of samples make exactly 262144 bytes, 256 KB.
    const uint32_t samples = 262144 - 44;
    std::vector<BYTE> wave(44 + samples, 0x80);
    // Writes the lowest `bytes` bytes of v at offset `at`, lowest first, as RIFF numbers are
    // stored. The offset is not checked, so it must lie inside the buffer.
    const auto put = [&wave](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wave[at + i] = static_cast<BYTE>(v >> (8 * i));
    };
    std::memcpy(wave.data(), "RIFF", 4);
    put(4, static_cast<uint32_t>(wave.size() - 8), 4);
    std::memcpy(wave.data() + 8, "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, 1, 2); // PCM
    put(22, 1, 2); // mono
    put(24, rate, 4);
    // The bytes per second equal the rate because each sample is a single byte.
    put(28, rate, 4);
    put(32, 1, 2);
    put(34, 8, 2);
    std::memcpy(wave.data() + 36, "data", 4);
    put(40, samples, 4);
    return wave;
}

TEST_F(MciTest, AMemorySoundOfAbsurdlyFewSamplesASecondIsRefusedNotWaitedFor)
{
    // Played to its end, 256 KB at one sample a second would hold the
    // program for three days; from 1000 a second on a sound plays whole.
    struct Case {
        uint32_t rate;
        bool plays;
        // How far the clock must move during the call: 262100 samples at 1000 a second take 262100
        // ms; at 8000 they take 32762.5, rounded up to 32763. A refused sound must take no time at
        // all.
        uint64_t heldMs;
    } cases[] = {{1, false, 0}, {999, false, 0}, {1000, true, 262100}, {8000, true, 32763}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        // The list would otherwise still hold the sound of the case before, and the comparison
        // below is with the whole list.
        audio_->played.clear();
        const std::vector<BYTE> wave = AnnotationWave(c.rate);
        const uint64_t before = vl::platform::ClockNow();
        EXPECT_EQ(sndPlaySound(reinterpret_cast<LPCSTR>(wave.data()), SND_MEMORY) != FALSE, c.plays);
        EXPECT_EQ(vl::platform::ClockNow() - before, c.heldMs);
        EXPECT_EQ(audio_->played, c.plays ? std::vector<size_t>{262100} : std::vector<size_t>{});
    }
}

} // namespace
