// The full-screen view on the 1024 x 768 screen: a small image centred, a
// large one from its top left and cut at the screen's edges (pixels
// checked, also beyond 640 x 480), the dialog a palette window while it is
// up, Escape and a click closing it, the image left as it was, and a
// display that shows the screen over all of it while the view is up.
#include "imagedoc/FullScreenPreview.h"

#include <functional>
#include <memory>
#include <vector>

#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/tests/EngineScreen.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Display.h"
#include "platform/win/Presenter.h"
#include "platform/win/TestDriver.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiDc.h"
#include "services/DialogItems.h"
#include "services/DialogKit.h"
#include "services/ProgressWindow.h"

namespace imagedoc_test {
namespace {

uint8_t FullScreenPattern(int x, int y, int channel)
{
    switch (channel) {
    case 0: return static_cast<uint8_t>(x * 3 + y);
    case 1: return static_cast<uint8_t>(y * 5 + x / 4);
    default: return static_cast<uint8_t>((x ^ y) * 7);
    }
}

COLORREF FullScreenPatternColour(int x, int y)
{
    return RGB(FullScreenPattern(x, y, 0), FullScreenPattern(x, y, 1), FullScreenPattern(x, y, 2));
}

class FullScreenPreviewTest : public ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        ASSERT_TRUE(screen_.Open());
        InitDialogKit(library_, "Velluna");
        owner_ = screen_.OpenOwner("Main", 0, 0, 1024, 768);
        ui_.PumpUntilIdle();
    }
    void TearDown() override
    {
        for (ImageDescriptorRecord* image : images_)
            FreeImage(image);
        EXPECT_TRUE(ui_.Failures().empty());
        screen_.Close();
        vl::platform::test::ResetWindowSystem();
        InitDialogKit(nullptr, "");
        ImageDocTest::TearDown();
    }

    ImageDescriptorRecord* PatternImage(int width, int height)
    {
        ImageDescriptorRecord* image = MakePatternImage(width, height, FullScreenPattern);
        images_.push_back(image);
        return image;
    }

    // Shows the view; `look` runs once it is up, then `close` ends it.
    int16_t Show(ImageDescriptorRecord* image, const std::function<void(HWND)>& look,
                 const std::function<void(HWND)>& close)
    {
        bool looked = false;
        ui_.SetResponder([&](HWND modal) {
            if (looked)
                return false;
            looked = true;
            look(modal);
            close(modal);
            return true;
        });
        const int16_t result = ShowFullScreen(image);
        ui_.SetResponder(nullptr);
        EXPECT_TRUE(looked);
        return result;
    }

    static COLORREF PixelOf(HWND window, int x, int y)
    {
        HDC dc = GetDC(window);
        const COLORREF colour = GetPixel(dc, x, y) & 0xFFFFFF;
        ReleaseDC(window, dc);
        return colour;
    }

    // The 100 x 80 pattern picture shows with its top left at (left, top)
    // of a view covering a screen of the given size, whose Cancel button
    // lies off that screen.
    static void ExpectPatternShownAt(HWND dialog, int left, int top, int screenWidth, int screenHeight)
    {
        RECT cancel{};
        GetWindowRect(GetDlgItem(dialog, IDCANCEL), &cancel);
        EXPECT_GE(cancel.left, screenWidth);
        EXPECT_GE(cancel.top, screenHeight);
        int wrong = 0;
        for (int y = 0; y < 80; y += 3)
            for (int x = 0; x < 100; x += 3)
                wrong += PixelOf(dialog, left + x, top + y) != FullScreenPatternColour(x, y) ? 1 : 0;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(PixelOf(dialog, left + 99, top + 79), FullScreenPatternColour(99, 79));
    }

    void CloseWithEscape(HWND) { ui_.Press(VK_ESCAPE); }

    vl::platform::test::UiDriver ui_;
    vl::test::EngineScreen screen_;
    HWND owner_ = nullptr;
    std::vector<ImageDescriptorRecord*> images_;
};

TEST_F(FullScreenPreviewTest, ASmallImageIsCentredOnTheScreenAndEscapeClosesTheView)
{
    ImageDescriptorRecord* image = PatternImage(100, 80);
    const std::vector<uint8_t> before = Pixels(image->planes[0], 0x07);
    // The item is the screen less a pixel all round: 1022 x 766.
    const int left = (1022 - 100) / 2, top = (766 - 80) / 2;
    Show(
        image,
        [&](HWND dialog) {
            RECT window{};
            GetWindowRect(dialog, &window);
            EXPECT_EQ(window.left, 0);
            EXPECT_EQ(window.top, 0);
            RECT client{};
            GetClientRect(dialog, &client);
            EXPECT_EQ(client.right, 1024);
            EXPECT_EQ(client.bottom, 768);
            // A palette window while it is up.
            EXPECT_EQ(CountPaletteWindows(), 1);
            EXPECT_EQ(GetPaletteWindowSlot(0), dialog);
            ExpectPatternShownAt(dialog, left, top, 1024, 768);
            // Around it the dialog's face.
            for (POINT p : {POINT{left - 1, top}, POINT{left + 100, top + 79}, POINT{left, top - 1},
                            POINT{left + 50, top + 80}, POINT{5, 5}, POINT{1000, 700}})
                EXPECT_EQ(PixelOf(dialog, p.x, p.y), RGB(192, 192, 192)) << p.x << "," << p.y;
        },
        [&](HWND dialog) { CloseWithEscape(dialog); });
    EXPECT_EQ(CountPaletteWindows(), 0);
    EXPECT_EQ(Pixels(image->planes[0], 0x07), before);
    EXPECT_EQ(image->width, 100);
}

TEST_F(FullScreenPreviewTest, ALargerImageStartsAtItsTopLeftIsCutAtTheScreenAndAClickCloses)
{
    ImageDescriptorRecord* image = PatternImage(1200, 900);
    const std::vector<uint8_t> before = Pixels(image->planes[0], 0x07);
    Show(
        image,
        [&](HWND dialog) {
            // Beyond 640 x 480 as much as before it.
            int wrong = 0;
            for (int y = 0; y < 768; y += 17)
                for (int x = 0; x < 1024; x += 13)
                    wrong += PixelOf(dialog, x, y) != FullScreenPatternColour(x, y) ? 1 : 0;
            EXPECT_EQ(wrong, 0);
            for (POINT p : {POINT{0, 0}, POINT{1023, 767}, POINT{700, 600}, POINT{1023, 0}, POINT{0, 767}})
                EXPECT_EQ(PixelOf(dialog, p.x, p.y), FullScreenPatternColour(p.x, p.y)) << p.x << "," << p.y;
        },
        [&](HWND dialog) { ui_.Click(dialog, 512, 384); });
    EXPECT_EQ(CountPaletteWindows(), 0);
    EXPECT_EQ(Pixels(image->planes[0], 0x07), before);
}

TEST_F(FullScreenPreviewTest, OnlyThePartOfALargeImageThatShowsIsRead)
{
    ImageDescriptorRecord* image = PatternImage(1500, 300);
    Show(
        image,
        [&](HWND dialog) {
            // Wider than the screen: from the left; lower: centred.
            const ShortRect shown = [&] {
                ShortRect item;
                GetDialogItemRect(FindDialogByWindow(dialog), kFullScreenItem, &item);
                FullScreenPreviewItem probe(FindDialogByWindow(dialog), kFullScreenItem, &image->planes[0]);
                EXPECT_EQ(probe.DestinationRect().left, 0);
                EXPECT_EQ(probe.DestinationRect().right, 1500);
                EXPECT_EQ(probe.DestinationRect().top, (766 - 300) / 2);
                return probe.ShownRect();
            }();
            EXPECT_EQ(shown.left, 0);
            EXPECT_EQ(shown.right, 1024);
            EXPECT_EQ(shown.top, (766 - 300) / 2);
            EXPECT_EQ(shown.bottom, (766 - 300) / 2 + 300);
            EXPECT_EQ(PixelOf(dialog, 1023, shown.top), FullScreenPatternColour(1023, 0));
        },
        [&](HWND dialog) { CloseWithEscape(dialog); });
}

TEST_F(FullScreenPreviewTest, OneViewAtATime)
{
    ImageDescriptorRecord* image = PatternImage(20, 20);
    Show(
        image, [&](HWND) { EXPECT_LT(ShowFullScreen(image), 0); },
        [&](HWND dialog) { CloseWithEscape(dialog); });
}

// A display that shows the screen full screen as the desktop's one does:
// while its window grows (or shrinks back) it still shows the last frame
// presented, then the screen takes the display's size (1280 x 1024 full,
// 1024 x 768 in its window).
class GrowingDisplay : public vl::platform::Presenter {
public:
    // A frame on a grid of the screen: points of the dialog's face, points
    // of anything else.
    struct Frame {
        int face = 0;
        int other = 0;
    };
    void WaitEvents(int) override {}
    void Present() override { shown_ = Look(); }
    bool SetFullScreen(bool on) override
    {
        calls.push_back(on);
        carried.push_back(shown_);
        vl::platform::ResizeScreen(on ? 1280 : 1024, on ? 1024 : 768);
        return true;
    }
    std::vector<bool> calls;
    // What the display showed each time it went full screen or back.
    std::vector<Frame> carried;

private:
    static Frame Look()
    {
        Frame frame;
        const vl::platform::Surface& screen = vl::platform::ScreenSurface();
        for (int y = 0; y < screen.height; y += 8)
            for (int x = 0; x < screen.width; x += 8) {
                const BYTE* p = screen.Row(y) + static_cast<size_t>(x) * 4; // B, G, R, X
                const bool face = p[0] == 192 && p[1] == 192 && p[2] == 192;
                (face ? frame.face : frame.other) += 1;
            }
        return frame;
    }
    Frame shown_;
};

TEST_F(FullScreenPreviewTest, AWindowedDisplayShowsTheViewOverAllOfItAndThenTheWindowAgain)
{
    auto display = std::make_unique<GrowingDisplay>();
    GrowingDisplay* shown = display.get();
    vl::platform::SetPresenter(std::move(display));
    // The program's windows as they were before the view.
    vl::platform::CurrentPresenter().Present();

    ImageDescriptorRecord* image = PatternImage(100, 80);
    // The item is the grown screen less a pixel all round: 1278 x 1022.
    const int left = (1278 - 100) / 2, top = (1022 - 80) / 2;
    Show(
        image,
        [&](HWND dialog) {
            EXPECT_EQ(shown->calls, (std::vector<bool>{true}));
            EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
            RECT client{};
            GetClientRect(dialog, &client);
            EXPECT_EQ(client.right, 1280);
            EXPECT_EQ(client.bottom, 1024);
            ExpectPatternShownAt(dialog, left, top, 1280, 1024);
            for (POINT p : {POINT{left - 1, top}, POINT{left + 100, top + 79}, POINT{1270, 1010}, POINT{1100, 5}})
                EXPECT_EQ(PixelOf(dialog, p.x, p.y), RGB(192, 192, 192)) << p.x << "," << p.y;
        },
        [&](HWND dialog) { CloseWithEscape(dialog); });
    EXPECT_EQ(shown->calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    ASSERT_EQ(shown->carried.size(), 2u);
    // Growing, the display carried the view's face over the whole screen,
    // not the program's windows; going back, the face, not the picture.
    for (const GrowingDisplay::Frame& frame : shown->carried) {
        EXPECT_EQ(frame.other, 0);
        EXPECT_GT(frame.face, 0);
    }
    EXPECT_EQ(CountPaletteWindows(), 0);
    vl::platform::SetPresenter(nullptr);
}

} // namespace
} // namespace imagedoc_test
