// The movie and sound windows headless: movies made by ffmpeg play on the
// layer clock and show the frames ffmpeg decodes, a sound plays on open
// through SDL's file-writing audio, the transport commands and their seeks,
// the frame's and the pop-up's places, the length labels, Save As with its
// progress and failures, and files the movie library refuses.
#include "app/tests/OpeningTestSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/testsupport/CodecTestSupport.h"
#include "platform/framework/FrameworkCommandIds.h"
#include "platform/framework/RecentFileList.h"
#include "platform/framework/WinApp.h"
#include "platform/present/SdlAudio.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Folders.h"
#include "platform/win/Mci.h"
#include "platform/win/Surface.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "platform/win/WaveAudio.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/SystemEnvironment.h"
#include "slideshow/AviFileLibrary.h"
#include "slideshow/MovieDocument.h"
#include "slideshow/MovieFrame.h"

namespace {

namespace fs = std::filesystem;

// Save As reports through a plain function pointer, which carries no object, so the values land in
// this one list. It outlives a test, so a test that reads it clears it first.
std::vector<int16_t>& MovieProgressValues()
{
    static std::vector<int16_t> values;
    return values;
}
void NoteMovieProgress(int16_t value) { MovieProgressValues().push_back(value); }

// ffmpeg's test picture, `seconds` long at `rate` frames a second.
bool MakeWindowMovie(const std::string& path, int width, int height, int rate, int seconds, const std::string& codec)
{
    // Motion-JPEG keeps full colour resolution (4:4:4) here, so that halved colour samples don't
    // add to the difference a pixel comparison measures. The raw frames stay 24-bit BGR and lose
    // nothing.
    const std::string format = codec == "mjpeg" ? "yuvj444p" : "bgr24";
    // The movie holds rate times seconds frames: 10 a second for 2 seconds gives 20 frames and a
    // length of 2000 ms. The -y lets a run overwrite a file of the same name instead of waiting
    // for an answer.
    return vl::test::RunCommand("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
                                std::to_string(height) + ":rate=" + std::to_string(rate) + " -t " +
                                std::to_string(seconds) + " -c:v " + codec + " -pix_fmt " + format + " " +
                                vl::test::Quote(path));
}

// ffmpeg's decoding of the frame at `seconds`, top row first, RGB.
std::string MovieFrameAt(const std::string& path, int seconds)
{
    // The lone dash sends the raw frame to standard output, which is collected here. The command's
    // own result is not looked at, so the caller has to check the size: a 64 x 48 frame is 64 * 48
    // * 3 = 9216 bytes.
    std::string out;
    vl::test::RunCommand("ffmpeg -loglevel error -ss " + std::to_string(seconds) + " -i " + vl::test::Quote(path) +
                             " -frames:v 1 -f rawvideo -pix_fmt rgb24 -",
                         &out);
    return out;
}

// A PCM WAV file of 8-bit mono samples.
std::string MovieWaveBytes(const std::string& samples, uint32_t rate)
{
    // Each cast keeps the lowest byte of the shifted value, which gives little-endian order on any
    // host: 8000 is 0x1F40 and comes out as 40 1F 00 00.
    auto le32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    // The RIFF size counts what follows the size field itself: 4 bytes of "WAVE", 24 of the format
    // chunk and 8 of the data chunk's header make 36, then come the samples and their padding. A
    // file with an even number of samples is therefore 44 bytes longer than its samples.
    std::string out = "RIFF" + le32(static_cast<uint32_t>(36 + samples.size() + (samples.size() & 1))) + "WAVEfmt ";
    // The lengths given to std::string matter, as the literals contain zero bytes that would
    // otherwise end them. The fields are PCM, one channel, the sample rate, the bytes a second
    // (the same number, at one byte a sample), a block of 1 byte and 8 bits.
    out += le32(16) + std::string("\x01\x00\x01\x00", 4) + le32(rate) + le32(rate) + std::string("\x01\x00\x08\x00", 4);
    out += "data" + le32(static_cast<uint32_t>(samples.size())) + samples;
    // RIFF chunks start on even offsets, so an odd run of samples gets a padding byte. It counts
    // in the RIFF size above but not in the data chunk's own size.
    if (samples.size() & 1)
        out.push_back('\0');
    return out;
}

// Bytes from 0 to 250 in steps of 7, wrapping at 251: sample 35 is 245 and sample 36 is 252 % 251
// = 1. As 7 and 251 share no factor, the pattern repeats only after 251 samples, so a small shift
// or a dropped sample shows up in a comparison.
std::string MovieRamp(size_t count)
{
    std::string samples(count, '\0');
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<char>(i * 7 % 251);
    return samples;
}

std::string MovieTextOf(HWND window)
{
    // The buffer starts zeroed, so a window without text gives an empty string. Text longer than
    // 127 characters is cut.
    char text[128] = {};
    GetWindowText(window, text, sizeof text);
    return text;
}

// Adds a media document template to the application of the base fixture, with the movie library
// loaded around each test. Tests open files through Open, reach the window through ViewOf and
// MediaFrameOf, send commands with Transport, and move time by hand with the clock of ui_. The
// playing flag, the progress callback and the wave output are process-wide, so SetUp or TearDown
// resets them.
class MovieWindowTest : public opening_test::OpeningTest {
protected:
    void SetUp() override
    {
        // The base goes first because app_ is used below.
        OpeningTest::SetUp();
        ASSERT_EQ(LoadAviFileLibrary(), 1);
        media_ = CreateMediaTemplate(3);
        ASSERT_NE(media_, nullptr);
        app_->AddDocTemplate(media_);
        // The flag is shared by the whole process; a play left over from an earlier test would
        // otherwise look like one started here.
        SetMediaPlayingFlag(0);
    }
    void TearDown() override
    {
        // The documents close while the movie library is still loaded, and the pump lets their
        // windows finish going away before the library is unloaded. Unloading first would pull it
        // from under open movies.
        media_->CloseAllDocuments(FALSE);
        ui_.PumpUntilIdle();
        UnloadAviFileLibrary();
        SetProgressCallback(nullptr);
        vl::platform::SetWaveAudio(nullptr);
        OpeningTest::TearDown();
    }
    OvAviMFCDoc* Open(const std::string& path)
    {
        // Null means either that the template refused the file or that it made another kind of
        // document. Messages posted while opening are handled before the caller looks at the
        // windows.
        auto* document = dynamic_cast<OvAviMFCDoc*>(media_->OpenDocumentFile(path.c_str()));
        ui_.PumpUntilIdle();
        return document;
    }
    static OvAviMFCView* ViewOf(CDocument* document)
    {
        // Takes the first view only. The document must not be null, and the result is null if that
        // view is of another class.
        POSITION pos = document->GetFirstViewPosition();
        return dynamic_cast<OvAviMFCView*>(document->GetNextView(pos));
    }
    static OvAviFrameWnd* MediaFrameOf(CDocument* document)
    {
        return dynamic_cast<OvAviFrameWnd*>(ViewOf(document)->GetParentFrame());
    }
    // Sends a transport command as its button does.
    static void Transport(CWnd* target, UINT id) { target->SendMessage(WM_COMMAND, id, 0); }
    static RECT WindowRectIn(HWND window, HWND parent)
    {
        RECT rect{};
        GetWindowRect(window, &rect);
        // A null source window means screen coordinates. The rectangle is passed as its two corner
        // points, so both are moved into the parent's client area.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }
    // The screen under the window's client area, RGB rows.
    static std::string ClientPixels(HWND window, int width, int height)
    {
        // Reads the composed screen rather than the window's own picture, so a wrong position or a
        // covering window changes the result too. Nothing is clipped here: the caller keeps width
        // and height within what is visible.
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        const vl::platform::Surface& screen = vl::platform::ScreenSurface();
        std::string out;
        for (int y = 0; y < height; ++y) {
            const BYTE* row = screen.Row(origin.y + y) + static_cast<size_t>(origin.x) * 4;
            for (int x = 0; x < width; ++x) {
                // A screen pixel is 4 bytes, blue first; they are written out red, green, blue to
                // match the rgb24 that ffmpeg gives for a frame.
                out.push_back(static_cast<char>(row[x * 4 + 2]));
                out.push_back(static_cast<char>(row[x * 4 + 1]));
                out.push_back(static_cast<char>(row[x * 4]));
            }
        }
        return out;
    }

    // Sound goes into the file instead of a sound card, as it is played.
    static void HearInto(vl::test::ScopedEnv& env, const std::string& output)
    {
        // SDL picks its driver from the environment when audio starts, so these come before the
        // install. The zero delay writes the buffers out without waiting as long as they would
        // sound. The variables live in the caller's env, which has to last until the play is over.
        env.Set("SDL_AUDIODRIVER", "disk");
        env.Set("SDL_DISKAUDIOFILE", output.c_str());
        env.Set("SDL_DISKAUDIODELAY", "0");
        ASSERT_TRUE(vl::platform::InstallSdlWaveAudio());
    }
    // Lets the sound output drain, ends the play on the clock after
    // `length` milliseconds, closes the window and answers what was heard.
    std::string PlayToTheEndAndClose(CDocument* document, const std::string& output, uint32_t length)
    {
        // The output runs on real time while the transport runs on the test's clock, so this waits
        // for real: at most 400 times 10 ms, 4 seconds. An output must be installed, as its
        // pointer is used unchecked.
        for (int i = 0; i < 400 && vl::platform::CurrentWaveAudio()->PlaybackPending(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The length has to lie past the end of the sound, such as 2100 for a sound of 2000 ms;
        // otherwise the play is still going and the flag below stays set.
        ui_.AdvanceClock(length);
        ui_.PumpUntilIdle();
        EXPECT_EQ(MediaPlayingFlag(), 0);
        document->OnCloseDocument();
        ui_.PumpUntilIdle();
        // The window is closed and the output detached before the file is read, so the play is no
        // longer under way when its bytes are compared. The next sound needs a new HearInto.
        vl::platform::SetWaveAudio(nullptr);
        return vl::test::ReadAll(output);
    }

    // Made anew for each test and added to the application; the fixture closes its documents but
    // does not delete it.
    CMultiDocTemplate* media_ = nullptr;
};

TEST(MovieLengthTextTest, SecondsBelowSixtyOneAreSecondsElseMinutesAndSeconds)
{
    // The cases sit on the border: 60 still reads as seconds and 61 is the first in minutes.
    // Seconds are not padded to two digits, and minutes don't roll over into hours: 3605 is 60 *
    // 60 + 5, so "60:5".
    const std::pair<int, const char*> cases[] = {
        {0, "0 sec"}, {60, "60 sec"}, {61, "1:1 (min:sec)"}, {70, "1:10 (min:sec)"}, {3605, "60:5 (min:sec)"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(MediaLengthText(seconds), text) << seconds;
}

// A movie's frames on the layer clock: a second in, the position is 1000 and
// the video window shows ffmpeg's frame 10 (exact for raw frames, within 2
// per channel for Motion-JPEG); the end of the play clears the playing flag.
TEST_F(MovieWindowTest, AMoviePlaysOnTheLayerClockAndShowsFfmpegsFrames)
{
    const struct {
        const char* codec;
        int tolerance;
    } cases[] = {{"rawvideo", 0}, {"mjpeg", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        const std::string path = temp_.Path(std::string("clock-") + c.codec + ".avi");
        ASSERT_TRUE(MakeWindowMovie(path, 64, 48, 10, 2, c.codec));
        OvAviMFCDoc* document = Open(path);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->GetKind(), kMovieDocumentKind);
        OvAviMFCView* view = ViewOf(document);
        // A device id of 0 would mean that the view has no open movie, and the checks below would
        // have nothing to look at.
        ASSERT_NE(view->GetDeviceId(), 0u);
        EXPECT_EQ(view->GetMediaLength(), 2000u);
        HWND video = view->GetVideoWindow();
        ASSERT_TRUE(IsWindow(video));
        EXPECT_EQ(GetParent(video), view->GetSafeHwnd());
        // Shown at the picture's own size, so that pixels compare one to one.
        MoveWindow(video, 0, 0, 64, 48, TRUE);

        Transport(view, kCommandMediaPlay);
        EXPECT_EQ(MediaPlayingFlag(), 1);
        // At 10 frames a second a frame lasts 100 ms, so 1000 ms lands on frame 10, counted from
        // 0. It is the frame MovieFrameAt decodes for second 1.
        ui_.AdvanceClock(1000);
        ui_.PumpUntilIdle();
        EXPECT_EQ(view->GetMediaPosition(), 1000u);
        RECT client{};
        view->GetClientRect(&client);
        // The video window is a child of the view, so what reaches past the view's client area is
        // cut off. Only the part that can be seen is compared.
        const int w = std::min<int>(64, client.right);
        const int h = std::min<int>(48, client.bottom);
        ASSERT_GT(w, 0);
        ASSERT_GT(h, 0);
        const std::string shown = ClientPixels(video, w, h);
        const std::string want = MovieFrameAt(path, 1);
        ASSERT_EQ(want.size(), 64u * 48u * 3u);
        // The rows have different lengths: those from the screen are w pixels wide, ffmpeg's stay
        // 64. The bytes go through uint8_t first, as a signed char would turn 0xF0 into -16
        // instead of 240.
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x)
                worst = std::max(worst, std::abs(static_cast<int>(static_cast<uint8_t>(shown[y * w * 3 + x])) -
                                                 static_cast<uint8_t>(want[y * 64 * 3 + x])));
        EXPECT_LE(worst, c.tolerance);

        // 1000 + 1100 is 2100 ms, past the end at 2000, so the end notification is due. The
        // position then stays at the length and does not run on to 2100.
        ui_.AdvanceClock(1100);
        ui_.PumpUntilIdle();
        EXPECT_EQ(MediaPlayingFlag(), 0) << "the end notification clears the flag";
        EXPECT_EQ(view->GetMediaPosition(), 2000u);
        document->OnCloseDocument();
        ui_.PumpUntilIdle();
    }
}

TEST_F(MovieWindowTest, StepsAndSeeksStayInsideTheMediaAndPauseFirst)
{
    const std::string movie = temp_.Path("steps.avi");
    ASSERT_TRUE(MakeWindowMovie(movie, 32, 24, 10, 3, "rawvideo"));
    // Ten seconds of sound at 1000 samples a second.
    const std::string sound = temp_.Path("steps.wav");
    vl::test::WriteAll(sound, MovieWaveBytes(MovieRamp(10000), 1000));
    // No wave output is needed here: the test looks at positions and the playing flag, not at what
    // is heard.
    vl::platform::SetWaveAudio(nullptr);

    OvAviMFCDoc* movieDoc = Open(movie);
    ASSERT_NE(movieDoc, nullptr);
    OvAviMFCView* movieView = ViewOf(movieDoc);
    ASSERT_EQ(movieView->GetMediaLength(), 3000u);
    // Places the medium at an exact time through MCI, without the view's commands. The ASSERT
    // inside leaves only the lambda, so after a failed seek the caller goes on to its own checks.
    auto seekTo = [](OvAviMFCView* view, DWORD ms) {
        MCI_SEEK_PARMS seek{};
        seek.dwTo = ms;
        ASSERT_EQ(mciSendCommand(view->GetDeviceId(), MCI_SEEK, MCI_TO, reinterpret_cast<DWORD_PTR>(&seek)), 0u);
    };
    // A movie steps by 1000 ms and stops at either end: 2500 + 1000 would be 3500 and becomes
    // 3000, and 300 - 1000 becomes 0 instead of wrapping around as an unsigned number.
    const struct {
        DWORD from;
        UINT command;
        uint32_t to;
    } movieCases[] = {{2500, kCommandMediaStepForward, 3000}, {300, kCommandMediaStepBack, 0},
                      {1200, kCommandMediaStepForward, 2200}, {1200, kCommandMediaStepBack, 200},
                      {1200, kCommandMediaSeekStart, 0},      {1200, kCommandMediaSeekEnd, 3000}};
    for (const auto& c : movieCases) {
        seekTo(movieView, c.from);
        Transport(movieView, c.command);
        EXPECT_EQ(movieView->GetMediaPosition(), c.to) << c.from << " " << c.command;
    }

    OvAviMFCDoc* soundDoc = Open(sound);
    ASSERT_NE(soundDoc, nullptr);
    EXPECT_EQ(soundDoc->GetKind(), kSoundDocumentKind);
    OvAviMFCView* soundView = ViewOf(soundDoc);
    ASSERT_EQ(soundView->GetMediaLength(), 10000u);
    // The sound started on open; a step pauses it and moves a tenth.
    EXPECT_EQ(MediaPlayingFlag(), 1);
    // A tenth of 10000 ms is 1000. The ends hold here as well: 9500 goes to 10000, not 10500, and
    // 500 goes back to 0.
    const struct {
        DWORD from;
        UINT command;
        uint32_t to;
    } soundCases[] = {{0, kCommandMediaStepForward, 1000},
                      {9500, kCommandMediaStepForward, 10000},
                      {500, kCommandMediaStepBack, 0},
                      {4000, kCommandMediaStepBack, 3000}};
    for (const auto& c : soundCases) {
        seekTo(soundView, c.from);
        Transport(soundView, c.command);
        EXPECT_EQ(MediaPlayingFlag(), 0);
        EXPECT_EQ(soundView->GetMediaPosition(), c.to) << c.from << " " << c.command;
    }

    // Seeking to the start or the end pauses a play first.
    for (UINT command : {kCommandMediaSeekStart, kCommandMediaSeekEnd}) {
        // Playing from 1000 for 300 ms leaves the movie in its middle, so neither 0 nor 3000 can
        // be reached by chance.
        seekTo(movieView, 1000);
        Transport(movieView, kCommandMediaPlay);
        ui_.AdvanceClock(300);
        ui_.PumpUntilIdle();
        ASSERT_EQ(MediaPlayingFlag(), 1);
        Transport(movieView, command);
        EXPECT_EQ(MediaPlayingFlag(), 0);
        // The clock moves on after the command; a play that had merely jumped would carry the
        // position away from the start.
        const uint32_t at = movieView->GetMediaPosition();
        ui_.AdvanceClock(500);
        ui_.PumpUntilIdle();
        EXPECT_EQ(movieView->GetMediaPosition(), at) << "the play stopped";
        EXPECT_EQ(at, command == kCommandMediaSeekStart ? 0u : 3000u);
    }
}

// The playing flag belongs to the process and not to a window, so a pause sent to the second
// window clears it although the first one was playing.
TEST_F(MovieWindowTest, PausingOneWindowClearsThePlayingStateOfAll)
{
    const std::string path = temp_.Path("two.avi");
    ASSERT_TRUE(MakeWindowMovie(path, 32, 24, 10, 2, "rawvideo"));
    // The same file opened twice gives two documents with their own frames, which the visibility
    // of the two pop-ups below tells apart.
    OvAviMFCDoc* first = Open(path);
    OvAviMFCDoc* second = Open(path);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The second window's activation took the first's: kind 12, then 0 as
    // the first let go, then 12 again; only the active one shows its pop-up.
    const std::vector<int>& kinds = app_->activeViewKinds;
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.back(), kMovieDocumentKind);
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), 0), kinds.end());
    EXPECT_FALSE(IsWindowVisible(MediaFrameOf(first)->PopUp().GetSafeHwnd()));
    EXPECT_TRUE(IsWindowVisible(MediaFrameOf(second)->PopUp().GetSafeHwnd()));
    Transport(ViewOf(first), kCommandMediaPlay);
    ui_.AdvanceClock(200);
    ui_.PumpUntilIdle();
    Transport(ViewOf(second), kCommandMediaPause);
    EXPECT_EQ(MediaPlayingFlag(), 0);
    // A pause followed by a play: the first play's notification is
    // superseded, which leaves the new play's flag alone.
    Transport(ViewOf(first), kCommandMediaPause);
    Transport(ViewOf(first), kCommandMediaPlay);
    // Handles whatever the pause and the new play have queued. Without the pump a late
    // notification could still clear the flag after the check.
    ui_.PumpUntilIdle();
    EXPECT_EQ(MediaPlayingFlag(), 1);
}

TEST_F(MovieWindowTest, FramesTakeThePicturesSizeAndThePopUpSitsAboveAMovie)
{
    const std::string path = temp_.Path("wide.avi");
    ASSERT_TRUE(MakeWindowMovie(path, 320, 240, 5, 1, "rawvideo"));
    OvAviMFCDoc* document = Open(path);
    ASSERT_NE(document, nullptr);
    OvAviFrameWnd* frame = MediaFrameOf(document);
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->IsSoundFrame());
    // The frame's place is measured in its parent's client area, since kMovieFrameMinimumTop is
    // compared with a position inside the parent, not on the screen.
    HWND client = ::GetParent(frame->GetSafeHwnd());
    const RECT place = WindowRectIn(frame->GetSafeHwnd(), client);
    // The edge thickness depends on the shell look, so the test asks the same question instead of
    // fixing a number.
    const bool newShell = UseNewShellLook() != 0;
    const int edgeX = GetSystemMetrics(newShell ? SM_CXEDGE : SM_CXFRAME);
    const int edgeY = GetSystemMetrics(newShell ? SM_CYEDGE : SM_CYFRAME);
    EXPECT_EQ(place.right - place.left, 320 + 2 * edgeX);
    // One border is taken off the caption and the two edges. With a caption of 19, edges of 2 and
    // a border of 1, a picture 240 high gives 240 + 19 + 4 - 1 = 262.
    EXPECT_EQ(place.bottom - place.top, 240 + GetSystemMetrics(SM_CYCAPTION) + 2 * edgeY - GetSystemMetrics(SM_CYBORDER));
    EXPECT_GE(place.top, kMovieFrameMinimumTop);
    // The video window covers the view.
    OvAviMFCView* view = ViewOf(document);
    RECT viewClient{};
    view->GetClientRect(&viewClient);
    RECT videoClient{};
    GetClientRect(view->GetVideoWindow(), &videoClient);
    EXPECT_EQ(videoClient.right, viewClient.right);
    EXPECT_EQ(videoClient.bottom, viewClient.bottom);

    // The pop-up: 2 px above the frame, 420 wide, the frame's title, the
    // length in its label; shown while the view is active.
    frame->ActivateFrame();
    ui_.PumpUntilIdle();
    HWND popUp = frame->PopUp().GetSafeHwnd();
    ASSERT_TRUE(IsWindow(popUp));
    EXPECT_TRUE(IsWindowVisible(popUp));
    EXPECT_TRUE(frame->PopUp().Placed());
    RECT frameScreen{};
    RECT popUpScreen{};
    GetWindowRect(frame->GetSafeHwnd(), &frameScreen);
    GetWindowRect(popUp, &popUpScreen);
    EXPECT_EQ(popUpScreen.bottom, frameScreen.top - 2);
    EXPECT_EQ(popUpScreen.left, frameScreen.left);
    EXPECT_EQ(popUpScreen.right - popUpScreen.left, 420);
    EXPECT_EQ(popUpScreen.bottom - popUpScreen.top, GetSystemMetrics(SM_CYCAPTION) + 36);
    EXPECT_EQ(MovieTextOf(popUp), MovieTextOf(frame->GetSafeHwnd()));
    EXPECT_EQ(MovieTextOf(frame->PopUp().LengthLabel().GetSafeHwnd()), "1 sec");
    ASSERT_FALSE(app_->activeViewKinds.empty());
    EXPECT_EQ(app_->activeViewKinds.back(), kMovieDocumentKind);

    // Its buttons reach the view through the frame's descendants.
    CToolBar& bar = frame->PopUp().ToolBar();
    // The button is found by its command and clicked in its middle, so the test doesn't depend on
    // the order of the buttons. A negative index would mean that the bar lacks the command.
    const int play = bar.CommandToIndex(kCommandMediaPlay);
    ASSERT_GE(play, 0);
    RECT button{};
    bar.GetItemRect(play, &button);
    ui_.Click(bar.GetSafeHwnd(), (button.left + button.right) / 2, (button.top + button.bottom) / 2);
    ui_.PumpUntilIdle();
    EXPECT_EQ(MediaPlayingFlag(), 1);
    frame->PopUp().SendMessage(WM_COMMAND, kCommandMediaPause, 0);
    EXPECT_EQ(MediaPlayingFlag(), 0);
}

TEST_F(MovieWindowTest, ASoundPlaysOnOpenSampleForSampleThroughTheDiskDriver)
{
    vl::test::ScopedEnv env;
    const std::string output = temp_.Path("heard.u8");
    // The output has to be in place before the file is opened, because a sound starts playing on
    // open. The wrapper is needed since an ASSERT inside HearInto returns only from HearInto.
    ASSERT_NO_FATAL_FAILURE(HearInto(env, output));

    // Two seconds of a ramp at 8000 samples a second.
    const std::string samples = MovieRamp(16000);
    const std::string path = temp_.Path("ramp.wav");
    vl::test::WriteAll(path, MovieWaveBytes(samples, 8000));
    OvAviMFCDoc* document = Open(path);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(MediaPlayingFlag(), 1);
    OvAviFrameWnd* frame = MediaFrameOf(document);
    ASSERT_TRUE(frame->IsSoundFrame());
    EXPECT_EQ(MovieTextOf(frame->LengthLabel().GetSafeHwnd()), "2 sec");
    // A sound frame has no pop-up; its length label sits in the frame itself.
    EXPECT_EQ(frame->PopUp().GetSafeHwnd(), nullptr);
    // The strip's 200 x 1 is scaled to 420 wide (2 high) under the tool bar;
    // the frame is at least 420 wide; its least size is 420 x 32 with its
    // view, 420 x 96 without one.
    RECT place{};
    frame->GetWindowRect(&place);
    EXPECT_EQ(place.right - place.left, kSoundFrameMinimumWidth);
    const int edgeY = GetSystemMetrics(UseNewShellLook() != 0 ? SM_CYEDGE : SM_CYFRAME);
    // The height is the scaled strip (200 x 1 at 420 wide is 2.1, so 2), the caption and edges as
    // for a movie frame, and 32 for the tool bar.
    EXPECT_EQ(place.bottom - place.top, 2 + GetSystemMetrics(SM_CYCAPTION) + 2 * edgeY - GetSystemMetrics(SM_CYBORDER) + 32);
    MINMAXINFO limits{};
    frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, 420);
    EXPECT_EQ(limits.ptMinTrackSize.y, 32);
    CView* active = frame->GetActiveView();
    // With the active view taken away, the same message has to give the larger least height. The
    // view is put back afterwards so that the rest of the test runs on a complete window.
    frame->SetActiveView(nullptr, FALSE);
    frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.y, 96);
    frame->SetActiveView(active, FALSE);

    const std::string heard = PlayToTheEndAndClose(document, output, 2100);
    // The samples must appear in one unbroken run. Before them only 0x80 may stand, which is
    // silence in unsigned 8-bit sound; silence after them is not checked.
    const size_t at = heard.find(samples);
    ASSERT_NE(at, std::string::npos) << "the file's samples were not played whole";
    EXPECT_EQ(heard.substr(0, at).find_first_not_of('\x80'), std::string::npos) << "sound before the samples";
}

TEST_F(MovieWindowTest, SoxSoundsOfEveryDepthAreHeardAsSoxConvertsThem)
{
    if (!vl::test::RunCommand("command -v sox"))
        GTEST_SKIP() << "sox is not installed";
    // The output takes 8, 16 and 32-bit samples; 24-bit ones go out as
    // 32-bit, as sox widens them.
    struct Case {
        const char* name;
        const char* encoding;
        int bits;
    };
    const Case cases[] = {
        {"u8.wav", "unsigned-integer", 8},
        {"s16.wav", "signed-integer", 16},
        {"s24.wav", "signed-integer", 24},
        {"s32.wav", "signed-integer", 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each depth gets its own output file and a fresh install, since PlayToTheEndAndClose
        // takes the output away at the end of every round. The environment lasts for one round.
        vl::test::ScopedEnv env;
        const std::string output = temp_.Path(std::string(c.name) + ".heard");
        ASSERT_NO_FATAL_FAILURE(HearInto(env, output));

        // A second of two different tones, one a channel, at 8000 Hz.
        const std::string path = temp_.Path(c.name);
        // The two channels carry different tones, so swapped or merged channels can't match what
        // sox writes.
        ASSERT_TRUE(vl::test::RunCommand("sox -n -r 8000 -c 2 -b " + std::to_string(c.bits) + " -e " + c.encoding +
                                         " " + vl::test::Quote(path) + " synth 1 sine 440 sine 660"));
        std::string expected;
        const int outBits = c.bits == 24 ? 32 : c.bits;
        ASSERT_TRUE(vl::test::RunCommand("sox " + vl::test::Quote(path) + " -b " + std::to_string(outBits) + " -e " +
                                             c.encoding + " -t raw -",
                                         &expected));
        // 8000 frames of two channels: 16000 bytes at 8 bits, 32000 at 16, and 64000 at 32. The
        // 24-bit file also gives 64000, as it is compared in its widened form.
        ASSERT_EQ(expected.size(), 8000u * 2 * (outBits / 8));

        OvAviMFCDoc* document = Open(path);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(ViewOf(document)->GetMediaLength(), 1000u);
        EXPECT_EQ(MovieTextOf(MediaFrameOf(document)->LengthLabel().GetSafeHwnd()), "1 sec");
        EXPECT_EQ(MediaPlayingFlag(), 1);
        const std::string heard = PlayToTheEndAndClose(document, output, 1100);
        EXPECT_NE(heard.find(expected), std::string::npos) << "the file's samples were not played whole";
    }
}

TEST_F(MovieWindowTest, SaveAsCopiesInBlocksUnderProgressAndTakesTheNewName)
{
    const std::string source = temp_.Path("forty.wav");
    // The 44 bytes taken off are the header, and 39956 samples are an even number without padding,
    // so the file is exactly 40000 bytes. The progress values expected below depend on this size.
    vl::test::WriteAll(source, MovieWaveBytes(MovieRamp(40000 - 44), 8000));
    ASSERT_EQ(fs::file_size(source), 40000u);
    OvAviMFCDoc* document = Open(source);
    ASSERT_NE(document, nullptr);
    const std::string target = temp_.Path("copy.wav");

    // The same path stops before anything is copied.
    MovieProgressValues().clear();
    SetProgressCallback(NoteMovieProgress);
    // The script's step runs while Save As waits in its dialog: it fills in the file name field
    // and clicks OK, without which the call would not return.
    script_.Add([&](HWND modal) {
        SetDlgItemText(modal, edt1, document->GetPathName());
        ui_.Click(GetDlgItem(modal, IDOK), 3, 3);
    });
    document->OnFileSaveAs();
    ui_.PumpUntilIdle();
    EXPECT_TRUE(MovieProgressValues().empty());
    // (The dialog asked whether to replace the existing file.)
    script_.ClearBoxes();
    // A new list is put in before the second Save As, so that its first entry can be checked
    // against the new name.
    app_->m_pRecentFileList = std::make_unique<CRecentFileList>(ID_FILE_MRU_FILE1, "Recent File List", "File%d", 4);

    std::string proposed;
    script_.Add([&](HWND modal) {
        char text[MAX_PATH] = {};
        GetDlgItemText(modal, edt1, text, sizeof text);
        proposed = text;
        SetDlgItemText(modal, edt1, target.c_str());
        ui_.Click(GetDlgItem(modal, IDOK), 3, 3);
    });
    document->OnFileSaveAs();
    ui_.PumpUntilIdle();
    EXPECT_TRUE(script_.Done());
    EXPECT_TRUE(script_.Boxes().empty());
    // The dialog proposes the file's name alone, without its folder.
    EXPECT_EQ(proposed, "forty.wav");
    EXPECT_EQ(vl::test::ReadAll(target), vl::test::ReadAll(source));
    // Begin, two full blocks of the two counted, the end.
    EXPECT_EQ(MovieProgressValues(), (std::vector<int16_t>{0, 50, 100, 100}));
    EXPECT_EQ(std::string(document->GetPathName()), target);
    ASSERT_NE(app_->m_pRecentFileList, nullptr);
    ASSERT_GE(app_->m_pRecentFileList->GetSize(), 1);
    EXPECT_EQ(std::string((*app_->m_pRecentFileList)[0]), target);
    // Playing still reads the file it was opened with.
    EXPECT_EQ(std::string(document->GetMediaPath()), source);
    for (const auto& entry : fs::directory_iterator(temp_.Root()))
        EXPECT_EQ(entry.path().filename().string().find(".vlsave"), std::string::npos) << "a temporary file stayed";
}

TEST_F(MovieWindowTest, AFailedReadDuringSaveAsShowsTheMessageAndLeavesNoFile)
{
    const std::string source = temp_.Path("gone.wav");
    vl::test::WriteAll(source, MovieWaveBytes(MovieRamp(20000), 8000));
    OvAviMFCDoc* document = Open(source);
    ASSERT_NE(document, nullptr);
    // The file turns into a folder: it opens, but nothing reads from it.
    fs::remove(source);
    fs::create_directory(source);
    const std::string target = temp_.Path("never.wav");
    script_.Add([&](HWND modal) {
        SetDlgItemText(modal, edt1, target.c_str());
        ui_.Click(GetDlgItem(modal, IDOK), 3, 3);
    });
    document->OnFileSaveAs();
    ui_.PumpUntilIdle();
    ASSERT_EQ(script_.Boxes().size(), 1u);
    EXPECT_EQ(script_.Boxes()[0], LoadResourceText(kStringMediaCopyFailed));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(std::string(document->GetPathName()), source) << "the document keeps its name";
    for (const auto& entry : fs::directory_iterator(temp_.Root()))
        EXPECT_EQ(entry.path().filename().string().find(".vlsave"), std::string::npos) << "a temporary file stayed";
    fs::remove(source);
}

TEST_F(MovieWindowTest, AnUntitledMovieIsNamedByNumberProposedInTheDataFolderAndDeletedWithIt)
{
    const std::string path = temp_.Path("scratch.avi");
    ASSERT_TRUE(MakeWindowMovie(path, 32, 24, 10, 1, "rawvideo"));
    // The mark is set before the open because the document takes it up while it is being made.
    OvAviMFCDoc::MarkNextMediaDocumentUntitled();
    OvAviMFCDoc* document = Open(path);
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->GetUntitledNumber(), 0);
    // The number varies with what was opened before, so it is read from the document: number 3
    // would give the title "MOVIE3" and the proposed file "MOVIE3.AVI".
    const std::string name = "MOVIE" + std::to_string(document->GetUntitledNumber());
    EXPECT_EQ(std::string(document->GetTitle()), name);
    std::string proposed;
    script_.Add([&](HWND modal) {
        char text[MAX_PATH] = {};
        GetDlgItemText(modal, edt1, text, sizeof text);
        proposed = text;
        // Escape cancels the dialog once the proposed name has been noted, so nothing is saved and
        // the document stays untitled for the steps below.
        ui_.Press(VK_ESCAPE);
    });
    document->OnFileSaveAs();
    ui_.PumpUntilIdle();
    EXPECT_EQ(proposed, name + ".AVI");
    EXPECT_TRUE(fs::is_directory(vl::platform::DataFolder() + "AVI"));

    // Closing asks to save it; Yes (the default button) runs Save As, whose
    // Cancel leaves it untitled and open.
    script_.ClearBoxes();
    // This step answers the Save As dialog that follows the question. The false result of
    // SaveModified tells the caller not to close the document.
    script_.Add([&](HWND) { ui_.Press(VK_ESCAPE); });
    EXPECT_FALSE(document->SaveModified());
    ASSERT_EQ(script_.Boxes().size(), 1u);
    std::string question = LoadResourceText(61699);
    // The resource text has a %1 where the document's name goes. If it were missing, replace would
    // throw, as its position would lie past the end.
    question.replace(question.find("%1"), 2, name);
    EXPECT_EQ(script_.Boxes()[0], question);
    EXPECT_TRUE(script_.Done());
    // Called directly, this closes the document whatever SaveModified answered, so no further step
    // is scripted for a dialog.
    document->OnCloseDocument();
    ui_.PumpUntilIdle();
    EXPECT_FALSE(fs::exists(path)) << "an untitled document's file goes with it";
}

TEST_F(MovieWindowTest, FilesTheMovieLibraryRefusesGiveTheirMessageAndNoDocument)
{
    const std::string movie = temp_.Path("cut.avi");
    ASSERT_TRUE(MakeWindowMovie(movie, 32, 24, 10, 1, "rawvideo"));
    const std::string whole = vl::test::ReadAll(movie);
    // Half of the file keeps the header at the front, while the sizes in it still describe the
    // whole movie.
    vl::test::WriteAll(movie, whole.substr(0, whole.size() / 2));
    const std::string sound = temp_.Path("cut.WAV");
    const std::string wave = MovieWaveBytes(MovieRamp(4000), 8000);
    // Of the 1000 bytes 44 are the header, so 956 samples remain while the data chunk still claims
    // 4000. The extension in capitals must lead to the sound's message all the same.
    vl::test::WriteAll(sound, wave.substr(0, 1000));
    const struct {
        std::string path;
        UINT message;
    } cases[] = {{movie, kStringMovieNotOpened}, {sound, kStringSoundNotOpened}};
    for (const auto& c : cases) {
        // Boxes add up in the script, so they are cleared to make the count of one belong to this
        // file alone.
        script_.ClearBoxes();
        EXPECT_EQ(Open(c.path), nullptr) << c.path;
        ASSERT_EQ(script_.Boxes().size(), 1u) << c.path;
        EXPECT_EQ(script_.Boxes()[0], LoadResourceText(c.message));
    }
    // A refused file must not leave a half-made document behind in the template.
    EXPECT_TRUE(Documents(media_).empty());

    // A titled document closes without asking.
    const std::string good = temp_.Path("good.wav");
    vl::test::WriteAll(good, wave);
    OvAviMFCDoc* document = Open(good);
    ASSERT_NE(document, nullptr);
    script_.ClearBoxes();
    EXPECT_TRUE(document->SaveModified());
    EXPECT_TRUE(script_.Boxes().empty());
}

// A movie in a codec the reader does not decode opens an empty window, as
// every failure of the movie device does, without a message.
TEST_F(MovieWindowTest, AMovieOfAnotherCodecOpensAnEmptyWindowSilently)
{
    const std::string path = temp_.Path("other.avi");
    ASSERT_TRUE(vl::test::RunCommand("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=32x24:rate=5 -t 1 -c:v "
                                     "mpeg4 " +
                                     vl::test::Quote(path)));
    OvAviMFCDoc* document = Open(path);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(script_.Boxes().empty());
    EXPECT_EQ(ViewOf(document)->GetDeviceId(), 0u);
    EXPECT_EQ(ViewOf(document)->GetVideoWindow(), nullptr);
    // No device is open, so the play command has nothing to act on. No check follows: it is enough
    // that the command and its messages go through.
    Transport(ViewOf(document), kCommandMediaPlay);
    ui_.PumpUntilIdle();
}

} // namespace
