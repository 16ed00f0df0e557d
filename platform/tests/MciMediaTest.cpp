// The multimedia devices opened on files: a WAV sound on the wave device and
// a small AVI movie (three solid frames and a PCM sound stream, built byte
// by byte) on the movie device, with its child video window, the status
// items, time formats, plays on the layer clock and their notifications,
// seeks, and files the devices refuse.
#include "platform/present/SdlPresenter.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/XServer.h"
#include "platform/win/Clock.h"
#include "platform/win/Presenter.h"
#include "platform/win/Mci.h"
#include "platform/win/Surface.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "platform/win/WaveAudio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using MediaBytes = std::string;

// RIFF files store numbers with the lowest byte first, whatever the machine's own order: 1000
// (0x3E8) becomes E8 03 00 00.
void MediaPut32(MediaBytes* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<char>(v >> (8 * i)));
}
void MediaPut16(MediaBytes* out, uint16_t v)
{
    out->push_back(static_cast<char>(v));
    out->push_back(static_cast<char>(v >> 8));
}
// Builds a RIFF chunk: a four-character id, the size, the data, and a zero byte if the data is odd
// in length so the next chunk starts at an even offset. The size leaves that byte out: 3 bytes of
// data give size 3 and 12 bytes in all. The id must have four characters, which is why "fmt "
// carries a space.
MediaBytes MediaChunk(const char* id, const MediaBytes& data)
{
    MediaBytes out(id, 4);
    MediaPut32(&out, static_cast<uint32_t>(data.size()));
    out += data;
    if (data.size() & 1)
        out.push_back('\0');
    return out;
}
// A list is a chunk whose data starts with its own type, so its size counts those 4 bytes as well.
MediaBytes MediaList(const char* type, const MediaBytes& chunks) { return MediaChunk("LIST", MediaBytes(type, 4) + chunks); }

// A stream header: type, handler, then scale, rate and length.
MediaBytes MediaStreamHeader(const char* type, uint32_t scale, uint32_t rate, uint32_t length)
{
    MediaBytes out(type, 4);
    // Fills the fields between the type and the scale with zeros, which puts the scale at offset
    // 20, the rate at 24, the start at 28 and the length at 32.
    out.resize(20, '\0');
    MediaPut32(&out, scale);
    MediaPut32(&out, rate);
    MediaPut32(&out, 0);
    MediaPut32(&out, length);
    // The rest of the 56-byte header stays zero.
    out.resize(56, '\0');
    return out;
}

// One colour for each frame, different enough that a single pixel tells which frame is shown.
constexpr COLORREF kMediaColours[3] = {RGB(200, 0, 0), RGB(0, 180, 0), RGB(0, 0, 220)};

// Three 4 x 2 frames of 24-bit colour at 10 frames a second, with 300 ms of
// 8-bit mono sound at 1000 samples a second; `compression` 0 is BI_RGB.
MediaBytes MediaMovie(uint32_t compression = 0)
{
    // A 40-byte bitmap header: its own size, width 4, height 2, one plane, 24 bits, then the
    // compression. These take 20 bytes and the resize fills the rest with zeros.
    MediaBytes format;
    MediaPut32(&format, 40);
    MediaPut32(&format, 4);
    MediaPut32(&format, 2);
    MediaPut16(&format, 1);
    MediaPut16(&format, 24);
    MediaPut32(&format, compression);
    format.resize(40, '\0');
    MediaBytes sound;
    MediaPut16(&sound, 1);    // PCM
    MediaPut16(&sound, 1);    // mono
    MediaPut32(&sound, 1000); // samples a second
    // Bytes a second equal samples a second, since a mono sample of 8 bits is one byte; the block
    // size that follows is 1 for the same reason.
    MediaPut32(&sound, 1000);
    MediaPut16(&sound, 1);
    MediaPut16(&sound, 8);
    // The main header is all zeros, so the length has to come from the stream headers: 3 frames at
    // rate 10 over scale 1 are 300 ms, as are 300 samples at 1000 a second.
    const MediaBytes headers = MediaList(
        "hdrl", MediaChunk("avih", MediaBytes(56, '\0')) +
                    MediaList("strl", MediaChunk("strh", MediaStreamHeader("vids", 1, 10, 3)) + MediaChunk("strf", format)) +
                    MediaList("strl", MediaChunk("strh", MediaStreamHeader("auds", 1, 1000, 300)) + MediaChunk("strf", sound)));
    MediaBytes movie;
    for (int f = 0; f < 3; ++f) {
        MediaBytes frame;
        // Eight pixels, 4 by 2, stored blue, green, red. A row is 12 bytes, already a multiple of
        // four, so it needs no padding. With one solid colour the order of the rows doesn't
        // matter.
        for (int i = 0; i < 8; ++i) {
            frame.push_back(static_cast<char>(GetBValue(kMediaColours[f])));
            frame.push_back(static_cast<char>(GetGValue(kMediaColours[f])));
            frame.push_back(static_cast<char>(GetRValue(kMediaColours[f])));
        }
        movie += MediaChunk("00db", frame);
        MediaBytes samples;
        // Sample n of the whole movie has the value n modulo 256, so the first byte handed to the
        // audio shows where a play started: sample 100 is 100.
        for (int i = 0; i < 100; ++i)
            samples.push_back(static_cast<char>(f * 100 + i));
        movie += MediaChunk("01wb", samples);
    }
    return MediaChunk("RIFF", "AVI " + headers + MediaList("movi", movie));
}

// A mono 8-bit sound in which sample i has the value 3 * i modulo 256. One sample is one byte, so
// at a rate of 1000 a sample also lasts one millisecond.
MediaBytes MediaWave(size_t count, uint32_t rate)
{
    MediaBytes out = "WAVE";
    MediaBytes fmt;
    MediaPut16(&fmt, 1);
    MediaPut16(&fmt, 1);
    MediaPut32(&fmt, rate);
    MediaPut32(&fmt, rate);
    MediaPut16(&fmt, 1);
    MediaPut16(&fmt, 8);
    MediaBytes samples;
    for (size_t i = 0; i < count; ++i)
        samples.push_back(static_cast<char>(i * 3));
    out += MediaChunk("fmt ", fmt) + MediaChunk("data", samples);
    return MediaChunk("RIFF", out);
}

// Stands in for the sound hardware: accepts each playback and keeps a copy of its samples. It
// reports no playback pending at any time, so when a play ends is decided by the clock the test
// advances and not by the audio.
class MediaNotingAudio : public vl::platform::WaveAudio {
public:
    UINT OutputDevices() override { return 1; }
    UINT InputDevices() override { return 0; }
    bool StartCapture(uint32_t) override { return false; }
    void TakeCaptured(std::vector<BYTE>*) override {}
    void StopCapture() override {}
    bool StartPlayback(const vl::platform::WaveSound& sound) override
    {
        played.push_back(sound.samples);
        return true;
    }
    bool PlaybackPending() override { return false; }
    void StopPlayback() override { ++stops; }

    std::vector<std::vector<BYTE>> played;
    int stops = 0;
};

// The outcomes of plays in the order they arrived, taken from the wParam of MM_MCINOTIFY. They
// gather until a test clears them.
std::vector<WPARAM> g_mediaNotes;

LRESULT MediaNotedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == MM_MCINOTIFY) {
        g_mediaNotes.push_back(wParam);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class MciMediaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.Made());
        g_mediaNotes.clear();
        auto audio = std::make_unique<MediaNotingAudio>();
        // The platform owns the audio object after the move. This plain pointer is good until
        // TearDown replaces the audio.
        audio_ = audio.get();
        vl::platform::SetWaveAudio(std::move(audio));
        WNDCLASS wc{};
        wc.lpfnWndProc = MediaNotedProc;
        wc.lpszClassName = "MciMediaNoted";
        RegisterClass(&wc);
        window_ = CreateWindowEx(0, "MciMediaNoted", "", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override
    {
        vl::platform::SetWaveAudio(nullptr);
        DestroyWindow(window_);
        vl::platform::test::ResetWindowSystem();
    }
    // A null type leaves out MCI_OPEN_TYPE, so the device has to be found from the file itself.
    // The caller adds the flags that make the parent and style count. The id is copied out
    // whatever the result, so the returned error has to be checked before the id is used.
    MCIERROR OpenFile(const std::string& path, const char* type, DWORD extra, MCIDEVICEID* id)
    {
        MCI_DGV_OPEN_PARMS open{};
        open.lpstrDeviceType = type;
        open.lpstrElementName = path.c_str();
        open.dwStyle = WS_CHILD;
        open.hWndParent = window_;
        const DWORD flags = MCI_OPEN_ELEMENT | (type != nullptr ? MCI_OPEN_TYPE : 0) | extra;
        const MCIERROR error = mciSendCommand(0, MCI_OPEN, flags, reinterpret_cast<DWORD_PTR>(&open));
        *id = open.wDeviceID;
        return error;
    }
    // For items that must succeed: a refused item fails the test here. To check a refusal, send
    // the command directly.
    static DWORD_PTR Status(MCIDEVICEID id, DWORD item)
    {
        MCI_STATUS_PARMS status{};
        status.dwItem = item;
        EXPECT_EQ(mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)), 0u);
        return status.dwReturn;
    }
    // No start or end is given, so the play runs from the present position to the end. Without
    // MCI_WAIT the command returns at once, and the outcome comes later as a message to window_,
    // once the test has advanced the clock and pumped.
    MCIERROR Play(MCIDEVICEID id)
    {
        MCI_PLAY_PARMS play{};
        play.dwCallback = reinterpret_cast<DWORD_PTR>(window_);
        return mciSendCommand(id, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));
    }
    // Hands the error back instead of checking it, because one test seeks out of range on purpose.
    static MCIERROR SeekTo(MCIDEVICEID id, DWORD to)
    {
        MCI_SEEK_PARMS seek{};
        seek.dwTo = to;
        return mciSendCommand(id, MCI_SEEK, MCI_TO, reinterpret_cast<DWORD_PTR>(&seek));
    }
    // Reads the pixel in the middle of the window from the screen surface, so it sees what was
    // really painted there. A pixel is 4 bytes starting with blue, green, red: for a window from
    // (10,10) to (50,30) the middle is (30,20), at byte 120 of row 20.
    static COLORREF Centre(HWND window)
    {
        RECT rect{};
        GetWindowRect(window, &rect);
        const vl::platform::Surface& screen = vl::platform::ScreenSurface();
        const BYTE* p = screen.Row((rect.top + rect.bottom) / 2) + (rect.left + rect.right) / 2 * 4;
        return RGB(p[2], p[1], p[0]);
    }

    vl::platform::test::UiDriver ui_;
    vl::test::TempFolder folder_{"vlmcimedia."};
    MediaNotingAudio* audio_ = nullptr;
    HWND window_ = nullptr;
};

TEST_F(MciMediaTest, AWaveFilePlaysOnTheClockAndPausesKeepItsNotificationForTheNextPlay)
{
    const std::string path = folder_.Write("tone.wav", MediaWave(2000, 1000));
    // Opened once by device name and once with no name, and both must behave alike. The cast is
    // needed because a list of a string and a bare nullptr has no common type to deduce.
    for (const char* type : {"waveaudio", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(type != nullptr ? type : "no type");
        g_mediaNotes.clear();
        audio_->played.clear();
        MCIDEVICEID id = 0;
        ASSERT_EQ(OpenFile(path, type, 0, &id), 0u);
        EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 2000u);
        EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 0u);
        // Sent directly and not through Status, which would count the expected refusal as a
        // failure.
        MCI_STATUS_PARMS hwnd{};
        hwnd.dwItem = MCI_DGV_STATUS_HWND;
        EXPECT_NE(mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&hwnd)), 0u)
            << "a sound has no video window";

        ASSERT_EQ(Play(id), 0u);
        ASSERT_EQ(audio_->played.size(), 1u);
        EXPECT_EQ(audio_->played[0].size(), 2000u);
        // Moves the layer's clock without any real waiting, so positions can be checked exactly.
        ui_.AdvanceClock(500);
        EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 500u);
        MCI_GENERIC_PARMS pause{};
        ASSERT_EQ(mciSendCommand(id, MCI_PAUSE, 0, reinterpret_cast<DWORD_PTR>(&pause)), 0u);
        // Time passing during the pause must not move the position, which is why it is still 500
        // below.
        ui_.AdvanceClock(500);
        ui_.PumpUntilIdle();
        EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 500u);
        EXPECT_TRUE(g_mediaNotes.empty()) << "a pause leaves the notification waiting";
        // The play resumes from where it was: the rest of the samples.
        ASSERT_EQ(Play(id), 0u);
        ui_.PumpUntilIdle();
        // The first play's notification was still waiting, and the second play with its own
        // notification replaces it. The old one is reported as superseded, not as finished.
        EXPECT_EQ(g_mediaNotes, std::vector<WPARAM>{MCI_NOTIFY_SUPERSEDED});
        ASSERT_EQ(audio_->played.size(), 2u);
        // 2000 samples less the 500 already played. The first of them has the value 1500 modulo
        // 256, which is 220.
        EXPECT_EQ(audio_->played[1].size(), 1500u);
        EXPECT_EQ(audio_->played[1][0], static_cast<BYTE>(500 * 3));
        // 1500 ms are left, so 1600 goes past the end; the position then stops at the length,
        // 2000.
        ui_.AdvanceClock(1600);
        ui_.PumpUntilIdle();
        EXPECT_EQ(g_mediaNotes, (std::vector<WPARAM>{MCI_NOTIFY_SUPERSEDED, MCI_NOTIFY_SUCCESSFUL}));
        EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 2000u);
        EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
    }
}

TEST_F(MciMediaTest, AMovieShowsTheFrameOfItsPositionInAChildVideoWindow)
{
    const std::string path = folder_.Write("three.avi", MediaMovie());
    MCIDEVICEID id = 0;
    ASSERT_EQ(OpenFile(path, nullptr, MCI_DGV_OPEN_PARENT | MCI_DGV_OPEN_WS, &id), 0u);
    const auto video = reinterpret_cast<HWND>(Status(id, MCI_DGV_STATUS_HWND));
    ASSERT_TRUE(IsWindow(video));
    EXPECT_EQ(GetParent(video), window_);
    // The style passed at the open is WS_CHILD without WS_VISIBLE, so the window stays hidden
    // until it is shown.
    EXPECT_FALSE(IsWindowVisible(video));
    MCI_DGV_WINDOW_PARMS show{};
    show.nCmdShow = SW_SHOW;
    ASSERT_EQ(mciSendCommand(id, MCI_WINDOW, MCI_DGV_WINDOW_STATE, reinterpret_cast<DWORD_PTR>(&show)), 0u);
    EXPECT_TRUE(IsWindowVisible(video));
    MCI_DGV_RECT_PARMS where{};
    ASSERT_EQ(mciSendCommand(id, MCI_WHERE, MCI_DGV_WHERE_SOURCE, reinterpret_cast<DWORD_PTR>(&where)), 0u);
    // The size of the movie's own picture, which doesn't depend on the window's size.
    EXPECT_EQ(where.rc.right, 4);
    EXPECT_EQ(where.rc.bottom, 2);

    // Milliseconds unless frames are asked for.
    EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 300u);
    MCI_SET_PARMS set{};
    set.dwTimeFormat = MCI_FORMAT_FRAMES;
    ASSERT_EQ(mciSendCommand(id, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set)), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 3u);
    // Back to milliseconds, because the seeks and positions below are given in them.
    set.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
    ASSERT_EQ(mciSendCommand(id, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set)), 0u);
    EXPECT_EQ(Status(id, MCI_STATUS_LENGTH), 300u);

    // The frame of each position, stretched over the window.
    MoveWindow(video, 0, 0, 40, 20, TRUE);
    // A frame lasts 100 ms, so 150 falls in frame 1 and 299 in frame 2. The end, 300, is a valid
    // position and keeps showing the last frame, as there is no frame 3. The final 99 seeks
    // backwards and lands just before frame 1 begins.
    const struct {
        DWORD at;
        int frame;
    } seeks[] = {{0, 0}, {150, 1}, {299, 2}, {300, 2}, {99, 0}};
    for (const auto& s : seeks) {
        ASSERT_EQ(SeekTo(id, s.at), 0u);
        UpdateWindow(video);
        ui_.PumpUntilIdle();
        EXPECT_EQ(Centre(video), kMediaColours[s.frame]) << s.at;
    }
    // One past the length: the end itself is accepted above, anything later is not.
    EXPECT_EQ(SeekTo(id, 301), MCIERR_OUTOFRANGE);

    // A play from 100 ms: the sound from its 100th sample; the frames follow
    // the clock; the end notifies.
    ASSERT_EQ(SeekTo(id, 100), 0u);
    audio_->played.clear();
    ASSERT_EQ(Play(id), 0u);
    ASSERT_EQ(audio_->played.size(), 1u);
    // 300 samples less the 100 before the position. The first one has the value 100, so sound and
    // picture start at the same place.
    ASSERT_EQ(audio_->played[0].size(), 200u);
    EXPECT_EQ(audio_->played[0][0], 100);
    ui_.AdvanceClock(100);
    ui_.PumpUntilIdle();
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 200u);
    EXPECT_EQ(Centre(video), kMediaColours[2]);
    // 150 ms would lead to 350; the play ends at 300 and reports success.
    ui_.AdvanceClock(150);
    ui_.PumpUntilIdle();
    EXPECT_EQ(g_mediaNotes, std::vector<WPARAM>{MCI_NOTIFY_SUCCESSFUL});
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION), 300u);

    // A close while a play runs aborts it and takes the window.
    ASSERT_EQ(SeekTo(id, 0), 0u);
    ASSERT_EQ(Play(id), 0u);
    ASSERT_EQ(mciSendCommand(id, MCI_CLOSE, 0, 0), 0u);
    ui_.PumpUntilIdle();
    // The list wasn't cleared after the earlier play, so its success still comes first and the
    // aborted play follows.
    EXPECT_EQ(g_mediaNotes, (std::vector<WPARAM>{MCI_NOTIFY_SUCCESSFUL, MCI_NOTIFY_ABORTED}));
    EXPECT_FALSE(IsWindow(video));
}

TEST_F(MciMediaTest, FilesTheDevicesCannotPlayAreRefused)
{
    const MediaBytes movie = MediaMovie();
    // The cuts leave the sizes in the headers untouched, so the chunks claim more than the file
    // holds. The cut sound has 44 bytes of headers, which leaves 456 of the 1000 samples its data
    // chunk announces; the movie's last sound chunk keeps 60 of 100. The two swaps show that a
    // device named by the caller refuses the other's files.
    const struct {
        const char* what;
        MediaBytes bytes;
        const char* type;
        MCIERROR expected;
    } cases[] = {
        {"another codec", MediaMovie(0x44495658u /* 'XVID' */), "avivideo", MCIERR_INVALID_FILE},
        {"a cut movie", movie.substr(0, movie.size() - 40), "avivideo", MCIERR_INVALID_FILE},
        {"a sound on the movie device", MediaWave(10, 1000), "avivideo", MCIERR_INVALID_FILE},
        {"a movie on the wave device", movie, "waveaudio", MCIERR_INVALID_FILE},
        {"a cut sound", MediaWave(1000, 1000).substr(0, 500), "waveaudio", MCIERR_INVALID_FILE},
        {"no RIFF form", "plain text, no movie", nullptr, MCIERR_INVALID_FILE},
    };
    for (const auto& c : cases) {
        const std::string path = folder_.Write("refused.bin", c.bytes);
        MCIDEVICEID id = 0;
        EXPECT_EQ(OpenFile(path, c.type, MCI_DGV_OPEN_PARENT | MCI_DGV_OPEN_WS, &id), c.expected) << c.what;
    }
    MCIDEVICEID id = 0;
    // A missing file has an error of its own, apart from a file that is there but can't be played.
    EXPECT_EQ(OpenFile(folder_.Path("missing.avi"), "avivideo", 0, &id), MCIERR_FILE_NOT_FOUND);
}

// The same movie on a real display (a private Xvfb) through the SDL2
// presenter: the frame of the position sought reaches the X screen.
TEST(MciMediaXvfbTest, AMoviesFrameReachesTheDisplayThroughTheSdlPresenter)
{
    // Without the tools there is no display to test on, so the test is skipped and doesn't fail.
    if (!vl::test::XServer::Installed())
        GTEST_SKIP() << "Xvfb or xdotool is missing (scripts/deps.sh installs them)";
    vl::test::XServer x(1280, 1024);
    ASSERT_TRUE(x.Running());
    vl::test::ScopedEnv env;
    // These have to be set before the presenter is created, as SDL reads them when it starts its
    // video. Together they lead SDL to the private X server and away from a Wayland session, with
    // software drawing so no graphics hardware is needed.
    env.Set("DISPLAY", x.Display().c_str());
    env.Set("WAYLAND_DISPLAY", nullptr);
    env.Set("SDL_VIDEODRIVER", "x11");
    env.Set("SDL_RENDER_DRIVER", "software");
    env.Set("SDL_FRAMEBUFFER_ACCELERATION", "0");
    env.Set("VELLUNA_SCALE", "1");
    vl::test::TempFolder folder("vlmcixvfb.");
    ASSERT_TRUE(folder.Made());
    vl::platform::test::UiDriver ui;
    auto presenter = vl::platform::CreateSdlPresenter("Velluna movie on Xvfb");
    ASSERT_NE(presenter, nullptr);
    vl::platform::SetPresenter(std::move(presenter));
    // One turn of the display: take in its events, let the windows handle and paint them, then
    // show the result. Presenting comes last so the frame holds what was just painted. The tool
    // calls below are given this too, so they can keep the window alive while they run.
    auto pump = [&ui] {
        vl::platform::CurrentPresenter().PumpEvents();
        ui.PumpUntilIdle();
        vl::platform::CurrentPresenter().Present();
    };

    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "MciXvfbParent";
    RegisterClass(&wc);
    HWND parent = CreateWindowEx(0, "MciXvfbParent", "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 120, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    const std::string path = folder.Write("three.avi", MediaMovie());
    MCI_DGV_OPEN_PARMS open{};
    open.lpstrElementName = path.c_str();
    open.dwStyle = WS_CHILD;
    open.hWndParent = parent;
    ASSERT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_DGV_OPEN_PARENT | MCI_DGV_OPEN_WS,
                             reinterpret_cast<DWORD_PTR>(&open)),
              0u);
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_DGV_STATUS_HWND;
    ASSERT_EQ(mciSendCommand(open.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)), 0u);
    const auto video = reinterpret_cast<HWND>(status.dwReturn);
    // The video covers the whole 200 by 120 parent, so the middle of one is the middle of the
    // other.
    MoveWindow(video, 0, 0, 200, 120, TRUE);
    ShowWindow(video, SW_SHOW);
    MCI_SEEK_PARMS seek{};
    // 150 ms lies within frame 1, the green one.
    seek.dwTo = 150;
    ASSERT_EQ(mciSendCommand(open.wDeviceID, MCI_SEEK, MCI_TO, reinterpret_cast<DWORD_PTR>(&seek)), 0u);
    UpdateWindow(video);
    pump();

    const vl::test::ToolResult found = x.Run({"xdotool", "search", "--name", "Velluna movie on Xvfb"}, pump);
    // The search prints one window id on each line; the first is used. No output gives an empty
    // id, which the check below catches.
    const std::string id = found.output.substr(0, found.output.find('\n'));
    ASSERT_FALSE(id.empty());
    const vl::test::ToolResult geometry = x.Run({"xdotool", "getwindowgeometry", "--shell", id}, pump);
    // The output has lines such as "X=100". The number after the key is read up to the end of its
    // line, and a missing key gives -1, which the check on left reports.
    auto value = [&](const std::string& key) {
        const size_t at = geometry.output.find(key + "=");
        return at == std::string::npos ? -1 : std::stoi(geometry.output.substr(at + key.size() + 1));
    };
    const int left = value("X"), top = value("Y");
    ASSERT_GE(left, 0);
    // The middle of the video window shows frame 1's green.
    const COLORREF green = kMediaColours[1];
    // Red in the highest byte and blue in the lowest, the reverse of a COLORREF: green 180 gives
    // 0x00B400.
    const long want = (static_cast<long>(GetRValue(green)) << 16) | (GetGValue(green) << 8) | GetBValue(green);
    long seen = -1;
    // The X server shows the frame some time after it is presented, so the pixel is read up to 200
    // times with 10 ms between tries. The point is the parent's corner (100,100) plus half its
    // size, which is (200,160), moved by the place of the SDL window on the screen.
    for (int i = 0; i < 200 && seen != want; ++i) {
        pump();
        seen = x.ScreenPixel(left + 200, top + 160, pump);
        if (seen != want)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(seen, want);
    // The movie is closed while its parent window still exists, and the presenter goes once the
    // windows it showed are gone.
    mciSendCommand(open.wDeviceID, MCI_CLOSE, 0, 0);
    DestroyWindow(parent);
    vl::platform::SetPresenter(nullptr);
    vl::platform::test::ResetWindowSystem();
    EXPECT_TRUE(ui.Failures().empty());
}

} // namespace
