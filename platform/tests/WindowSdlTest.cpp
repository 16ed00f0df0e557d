// The SDL2 presenter on SDL's dummy (or offscreen) video driver: a window
// appears and the screen takes its size, resizing it resizes the screen, a
// scale maps mouse positions back, SDL mouse input, dropped files, clipboard
// text and the quit request reach the window procedures, and the window's
// title and icon follow the main window.
#include "WindowTestSupport.h"

#include "platform/present/DisplayLayout.h"
#include "platform/present/SdlPresenter.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Controls.h"
#include "platform/win/DropFiles.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/Icon.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Sound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace vl::platform::testing;
using vl::platform::test::UiDriver;

namespace {

class WindowSdlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log().Clear();
        SetHandler(nullptr);
        env_.Set("VELLUNA_SCALE", nullptr);
    }
    void TearDown() override
    {
        vl::platform::SetPresenter(nullptr);
        SetHandler(nullptr);
        EXPECT_TRUE(ui.Failures().empty());
    }

    // The dummy driver's display is 1024 x 768.
    bool Open()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        auto p = vl::platform::CreateSdlPresenter("Velluna test");
        if (p == nullptr) {
            env_.Set("SDL_VIDEODRIVER", "offscreen");
            p = vl::platform::CreateSdlPresenter("Velluna test");
        }
        if (p == nullptr)
            return false;
        EXPECT_TRUE(p->IsInteractive());
        vl::platform::SetPresenter(std::move(p));
        return true;
    }

    static SIZE DisplayWindow()
    {
        int width = 0, height = 0;
        EXPECT_TRUE(vl::platform::SdlDisplayWindowSize(&width, &height));
        return SIZE{width, height};
    }

    vl::test::SettingsHome home_;
    vl::test::ScopedEnv env_;
    UiDriver ui;
};

// A 16-bit mono PCM WAV of `frames` silent frames at 8000 Hz.
std::string SdlSilentWave(uint32_t frames)
{
    auto le = [](std::string& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    std::string wav = "RIFF";
    le(wav, 36 + frames * 2, 4);
    wav += "WAVEfmt ";
    le(wav, 16, 4);
    le(wav, 1, 2);         // PCM
    le(wav, 1, 2);         // mono
    le(wav, 8000, 4);      // rate
    le(wav, 16000, 4);     // bytes a second
    le(wav, 2, 2);         // frame bytes
    le(wav, 16, 2);        // bits
    wav += "data";
    le(wav, frames * 2, 4);
    wav.append(frames * 2, '\0');
    return wav;
}

TEST_F(WindowSdlTest, WithoutARealAudioOutputSoundsGoToTheSilentDevice)
{
    const std::string path = home_.Folder() + "tone.wav";
    {
        std::ofstream out(path, std::ios::binary);
        out << SdlSilentWave(800);
    }
    // SDL's stand-in drivers play nothing anyone hears, and the disk driver
    // would write the sound into a file.
    for (const char* driver : {"dummy", "disk", "no-such-driver"}) {
        SCOPED_TRACE(driver);
        env_.Set("SDL_AUDIODRIVER", driver);
        ASSERT_TRUE(Open());
        EXPECT_EQ(vl::platform::CurrentPresenter().Sound(), nullptr);
        vl::platform::ClearSilentSoundRequests();
        EXPECT_TRUE(PlaySound(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NOWAIT));
        ASSERT_EQ(vl::platform::SilentSoundRequests().size(), 1u);
        EXPECT_EQ(vl::platform::SilentSoundRequests()[0].sampleRate, 8000u);
        EXPECT_EQ(vl::platform::SilentSoundRequests()[0].lengthMs, 100u);
        vl::platform::SetPresenter(nullptr);
    }
    vl::platform::ClearSilentSoundRequests();
}

TEST_F(WindowSdlTest, WindowAppearsAndSdlMouseInputReachesTheWindowProcedure)
{
    ASSERT_TRUE(Open()) << "no SDL video driver could be opened";
    HWND w = MakeTopLevel("Shown", 100, 100, 300, 200);
    ui.PumpUntilIdle();
    // The screen is the window's size: on this display, the smallest screen.
    EXPECT_EQ(vl::platform::SdlDisplayScale(), 1);
    EXPECT_EQ(DisplayWindow().cx, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(DisplayWindow().cy, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    vl::platform::CurrentPresenter().Present();

    // A press and release in the client area, 20 pixels in, through SDL's event queue.
    POINT p{20, 30};
    ClientToScreen(w, &p);
    ASSERT_TRUE(vl::platform::SdlInjectMouseButton(p.x, p.y, true));
    ASSERT_TRUE(vl::platform::SdlInjectMouseButton(p.x, p.y, false));
    ui.PumpUntilIdle();
    EXPECT_EQ(Log().Count(WM_LBUTTONDOWN, w), 1);
    EXPECT_EQ(Log().Count(WM_LBUTTONUP, w), 1);
    const LoggedMessage* down = Log().Last(WM_LBUTTONDOWN);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(GET_X_LPARAM(down->lParam), 20);
    EXPECT_EQ(GET_Y_LPARAM(down->lParam), 30);

    // The display's quit request closes the main window, from the
    // outermost message loop (the program's Run).
    vl::platform::SetMainWindow(w);
    ASSERT_TRUE(vl::platform::SdlInjectQuit());
    ui.PumpUntilIdle();
    EXPECT_TRUE(vl::platform::QuitRequestHeld());
    EXPECT_TRUE(vl::platform::ActOnQuitRequest());
    EXPECT_EQ(Log().Count(WM_CLOSE, w), 1);
    EXPECT_FALSE(IsWindow(w));

    vl::platform::SetPresenter(nullptr);
    int width = 0, height = 0;
    EXPECT_FALSE(vl::platform::SdlDisplayWindowSize(&width, &height));
}

TEST_F(WindowSdlTest, ResizingTheWindowResizesTheScreenAndAMaximisedWindowFollows)
{
    ASSERT_TRUE(Open());
    HWND main = MakeTopLevel("Main", 128, 128, 600, 400);
    ShowWindow(main, SW_SHOWMAXIMIZED);
    ui.PumpUntilIdle();
    Log().Clear();

    ASSERT_TRUE(vl::platform::SdlResizeDisplayWindow(1400, 900));
    ui.PumpUntilIdle();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1400);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 900);
    EXPECT_EQ(Log().Count(WM_DISPLAYCHANGE, main), 1);
    RECT client{};
    GetClientRect(main, &client);
    EXPECT_EQ(client.right, 1400);
    RECT r{};
    GetWindowRect(main, &r);
    EXPECT_EQ(r.right, 1400 + GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(r.bottom, 900 + GetSystemMetrics(SM_CYFRAME));
    vl::platform::CurrentPresenter().Present();

    // The window is held at the smallest screen's size, so the screen never
    // gets smaller than 1024 x 768; a window near the old bottom-right
    // corner is moved back within reach.
    HWND tool = MakeTopLevel("Tool", 1250, 780, 120, 100);
    ASSERT_TRUE(vl::platform::SdlResizeDisplayWindow(512, 500));
    ui.PumpUntilIdle();
    EXPECT_EQ(DisplayWindow().cx, 1024);
    EXPECT_EQ(DisplayWindow().cy, 768);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    GetWindowRect(tool, &r);
    EXPECT_EQ(r.left, 904);
    EXPECT_EQ(r.top, 668);
    GetClientRect(main, &client);
    EXPECT_EQ(client.right, 1024);
}

TEST_F(WindowSdlTest, AScaleOfTwoDoublesTheWindowAndHalvesTheMouse)
{
    env_.Set("VELLUNA_SCALE", "2");
    ASSERT_TRUE(Open());
    EXPECT_EQ(vl::platform::SdlDisplayScale(), 2);
    EXPECT_EQ(DisplayWindow().cx, 2048);
    EXPECT_EQ(DisplayWindow().cy, 1536);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);

    HWND w = MakeTopLevel("Whole", 0, 0, 400, 300, WS_POPUP | WS_VISIBLE);
    ui.PumpUntilIdle();
    ASSERT_TRUE(vl::platform::SdlInjectMouseButton(200, 100, true));
    ASSERT_TRUE(vl::platform::SdlInjectMouseButton(200, 100, false));
    ui.PumpUntilIdle();
    const LoggedMessage* down = Log().Last(WM_LBUTTONDOWN);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->hwnd, w);
    EXPECT_EQ(GET_X_LPARAM(down->lParam), 100);
    EXPECT_EQ(GET_Y_LPARAM(down->lParam), 50);

    // Resized, the screen is half the window in logical pixels.
    ASSERT_TRUE(vl::platform::SdlResizeDisplayWindow(2800, 1800));
    ui.PumpUntilIdle();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1400);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 900);

    // The size is remembered, in logical pixels, for the next start.
    vl::platform::SetPresenter(nullptr);
    int width = 0, height = 0;
    ASSERT_TRUE(vl::platform::RememberedScreenSize(&width, &height));
    EXPECT_EQ(width, 1400);
    EXPECT_EQ(height, 900);
}

TEST_F(WindowSdlTest, FilesDroppedOnTheWindowReachTheWindowThatAcceptsThem)
{
    ASSERT_TRUE(Open());
    HWND taker = MakeTopLevel("Taker", 100, 100, 400, 300);
    HWND plain = MakeTopLevel("Plain", 600, 100, 300, 300);
    DragAcceptFiles(taker, TRUE);
    std::vector<std::string> received;
    POINT at{};
    SetHandler([&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
        if (msg != WM_DROPFILES)
            return false;
        auto drop = reinterpret_cast<HDROP>(wParam);
        EXPECT_EQ(hwnd, taker);
        for (UINT i = 0; i < DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0); ++i) {
            char name[256];
            DragQueryFile(drop, i, name, sizeof name);
            received.push_back(name);
        }
        EXPECT_TRUE(DragQueryPoint(drop, &at));
        DragFinish(drop);
        *result = 0;
        return true;
    });
    ui.PumpUntilIdle();

    POINT p{30, 40};
    ClientToScreen(taker, &p);
    const std::vector<std::string> files{"/home/someone/Pictures/beach.jpg", "/tmp/scan 2.tif"};
    ASSERT_TRUE(vl::platform::SdlInjectDrop(files, p.x, p.y));
    ui.PumpUntilIdle();
    EXPECT_EQ(Log().Count(WM_DROPFILES, taker), 1);
    EXPECT_EQ(received, files);
    EXPECT_EQ(at.x, 30);
    EXPECT_EQ(at.y, 40);

    // A window that does not accept files takes nothing.
    p = POINT{30, 40};
    ClientToScreen(plain, &p);
    ASSERT_TRUE(vl::platform::SdlInjectDrop({"/tmp/other.png"}, p.x, p.y));
    ui.PumpUntilIdle();
    EXPECT_EQ(Log().Count(WM_DROPFILES), 1);
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(WindowSdlTest, EditTextGoesToTheDesktopsClipboardAndComesBack)
{
    ASSERT_TRUE(Open());
    HWND edit = MakeEditInOwner();
    ASSERT_NE(edit, nullptr);
    SetWindowText(edit, "copied\r\nfrom an edit");
    SendMessage(edit, EM_SETSEL, 0, -1);
    SendMessage(edit, WM_COPY, 0, 0);
    EXPECT_EQ(vl::platform::SdlDesktopClipboardText(), "copied\nfrom an edit");

    // Another program copies; the program hears it from the display.
    ASSERT_TRUE(vl::platform::SdlCopyOnDesktop("pasted \xE2\x80\x94 from the desktop\nsecond line"));
    ui.PumpUntilIdle();
    SetWindowText(edit, "");
    SendMessage(edit, WM_PASTE, 0, 0);
    char text[128] = {};
    GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "pasted \xE2\x80\x94 from the desktop\r\nsecond line");
}

TEST_F(WindowSdlTest, TypedTextComesAsTheDisplaySendsItOnceForEachCharacter)
{
    ASSERT_TRUE(Open());
    HWND edit = MakeEditInOwner();
    ASSERT_NE(edit, nullptr);
    SetFocus(edit);
    ui.PumpUntilIdle();
    auto text = [&] {
        char buffer[128] = {};
        GetWindowText(edit, buffer, sizeof buffer);
        return std::string(buffer);
    };
    auto press = [&](int key, const char* typed) {
        ASSERT_TRUE(vl::platform::SdlInjectKey(key, true, typed));
        ASSERT_TRUE(vl::platform::SdlInjectKey(key, false));
        ui.PumpUntilIdle();
    };
    // SDL's key codes: characters for the keys that type, the scan code
    // with bit 30 for the others.
    constexpr int kBackspace = '\b';
    constexpr int kLeftCtrl = (1 << 30) | 224;
    // A US key with its text; a key of another layout (ö, which has no
    // virtual key here) with its text; an input method's text alone.
    press('w', "w");
    press(0xF6, "\xC3\xB6");
    ASSERT_TRUE(vl::platform::SdlInjectText("\xE2\x82\xAC\xE6\x97\xA5"));
    ui.PumpUntilIdle();
    EXPECT_EQ(text(), "w\xC3\xB6\xE2\x82\xAC\xE6\x97\xA5");
    // Backspace makes no text and takes 日 whole.
    press(kBackspace, nullptr);
    EXPECT_EQ(text(), "w\xC3\xB6\xE2\x82\xAC");
    // Ctrl+A selects all (the display sends no text with Ctrl); x replaces it.
    ASSERT_TRUE(vl::platform::SdlInjectKey(kLeftCtrl, true));
    press('a', nullptr);
    ASSERT_TRUE(vl::platform::SdlInjectKey(kLeftCtrl, false));
    press('x', "x");
    EXPECT_EQ(text(), "x");
}

TEST_F(WindowSdlTest, TheWindowsTitleAndIconFollowTheMainWindow)
{
    ASSERT_TRUE(Open());
    EXPECT_EQ(vl::platform::SdlDisplayTitle(), "Velluna test");
    HWND main = MakeTopLevel("Velluna - beach.jpg", 100, 100, 400, 300);
    vl::platform::SetMainWindow(main);
    ui.PumpUntilIdle();
    vl::platform::CurrentPresenter().Present();
    EXPECT_EQ(vl::platform::SdlDisplayTitle(), "Velluna - beach.jpg");
    SetWindowText(main, "Velluna - sunset.tif");
    vl::platform::CurrentPresenter().Present();
    EXPECT_EQ(vl::platform::SdlDisplayTitle(), "Velluna - sunset.tif");

    EXPECT_EQ(vl::platform::SdlDisplayIcon(), nullptr);
    HDC dc = GetDC(nullptr);
    HBITMAP colour = CreateCompatibleBitmap(dc, 32, 32);
    ReleaseDC(nullptr, dc);
    HBITMAP mask = CreateBitmap(32, 32, 1, 1, nullptr);
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(colour);
    DeleteObject(mask);
    ASSERT_NE(icon, nullptr);
    SendMessage(main, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    vl::platform::CurrentPresenter().Present();
    EXPECT_EQ(vl::platform::SdlDisplayIcon(), icon);
    DestroyWindow(main);
    DestroyIcon(icon);
}

} // namespace
