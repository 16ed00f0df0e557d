// The colour read-out over an image frame, driven through the window
// system's queue: the pointer over the picture shows its pixel, and moving
// on into the grey around the picture (or the strip above it) leaves blanks
// on the screen, not the last pixel's values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/OvVellunaImageFrameWnd.h"
#include "imagedoc/ImageViewCore.h"
#include "imagedoc/OvImageMFCView.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "model/ViewToolCalls.h"
#include "platform/framework/Mdi.h"
#include "platform/win/MainWindow.h"
#include "platform/win/TestDriver.h"
#include "services/DialogKit.h"
#include "services/EngineServices.h"
#include "tools/ColorReadoutWindow.h"
#include "tools/ToolWindows.h"
#include "tools/ViewMouseDispatch.h"

namespace imagedoc_test {
namespace {

// Runs the colour read-out against an open main window and one picture, and checks both the items'
// texts and what is drawn on the screen. SetUp opens the main frame before its handle goes to the
// engine, and shows the read-out last. The test moves the pointer through ui_, pumps the queue
// until idle, and only then reads Texts and InkedPixels. Both are needed, because the texts can
// already be blank while old digits still stand on the screen.
class ImageFrameReadoutTest : public ImageWindowsTest {
protected:
    void SetUp() override
    {
        ImageWindowsTest::SetUp();
        main_ = new CMDIFrameWnd;
        OpenMainWindow(main_);
        InitEngineServices(library_, "Velluna", "");
        InitDialogKit(library_, "Velluna");
        SetEngineOwnerWindow(main_->m_hWnd);
        InstallViewToolMouseDispatch();
        SetColorReadoutSwitch(1);
        CreateColorReadoutWindow();
        ShowColorReadout();
        ui_.PumpUntilIdle();
    }
    void TearDown() override
    {
        // The read-out goes while the main window still stands, and the engine lets go of the
        // owner handle before CloseMainWindow makes it stale.
        DestroyColorReadoutWindow();
        SetColorReadoutSwitch(0);
        SetViewToolCalls(nullptr);
        SetEngineOwnerWindow(nullptr);
        CloseMainWindow();
        InitDialogKit(nullptr, "");
        InitEngineServices(nullptr, "Velluna", "");
        EXPECT_TRUE(ui_.Failures().empty());
        ImageWindowsTest::TearDown();
    }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        HWND dialog = GetColorReadoutDialogWindow();
        for (int id : {kColorReadoutRedItem, kColorReadoutGreenItem, kColorReadoutBlueItem}) {
            char text[32] = "";
            GetWindowText(GetDlgItem(dialog, id), text, sizeof text);
            texts.emplace_back(text);
        }
        return texts;
    }
    // Pixels of the red item on the screen that differ from its corner:
    // the strokes of the digits it shows.
    int InkedPixels() const
    {
        HWND item = GetDlgItem(GetColorReadoutDialogWindow(), kColorReadoutRedItem);
        RECT r{};
        GetClientRect(item, &r);
        HDC dc = GetDC(item);
        // The corner stands for the background, so the count holds only while no stroke reaches
        // pixel (0, 0) and the ground is one plain colour.
        const COLORREF ground = GetPixel(dc, 0, 0);
        int inked = 0;
        for (int y = 0; y < r.bottom; ++y)
            for (int x = 0; x < r.right; ++x)
                inked += GetPixel(dc, x, y) != ground ? 1 : 0;
        ReleaseDC(item, dc);
        return inked;
    }

    CMDIFrameWnd* main_ = nullptr;
};

TEST_F(ImageFrameReadoutTest, MovingFromThePictureIntoTheGreyAroundItBlanksTheReadout)
{
    CVellunaMFCDoc* document = Keep(OpenPreparedDocument(MakeImage(8, kImageTypeGrey, 60, 40, 117)));
    auto* frame = OpenFrame<OvVellunaImageFrameWnd, CVellunaMFCView>(document, CRect(10, 10, 400, 300));
    ASSERT_NE(frame, nullptr);
    // Larger than its picture: grey on every side of the view.
    frame->MoveWindow(10, 10, 400, 300, TRUE);
    frame->RecalcLayout();
    frame->MDIActivate();
    ui_.PumpUntilIdle();
    CView* view = frame->GetActiveView();
    ASSERT_NE(view, nullptr);
    RECT client{}, shown{};
    frame->GetClientRect(&client);
    view->GetWindowRect(&shown);
    // GetWindowRect answers in screen coordinates, while the points below are handed to the frame
    // in its own client coordinates.
    frame->ScreenToClient(&shown);
    // The halved distances below need this margin: a left edge of 5, the least allowed, puts the
    // point at x = 2, still outside the view.
    ASSERT_GT(shown.left, 4);
    ASSERT_LT(shown.bottom, client.bottom - 4);
    ASSERT_TRUE(frame->HasStrip());

    struct Case {
        const char* where;
        POINT point; // frame client coordinates
    };
    const Case cases[] = {
        {"right of the picture", POINT{(shown.right + client.right) / 2, (shown.top + shown.bottom) / 2}},
        {"left of the picture", POINT{shown.left / 2, (shown.top + shown.bottom) / 2}},
        {"below the picture", POINT{(shown.left + shown.right) / 2, (shown.bottom + client.bottom) / 2}},
        {"on the strip", POINT{(shown.left + shown.right) / 2, frame->StripRect().bottom / 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Each case starts back on the picture, so the blanks expected later cannot be left over
        // from the case before.
        ui_.MoveMouse(view->m_hWnd, 10, 10);
        ui_.MoveMouse(view->m_hWnd, 12, 11);
        ui_.PumpUntilIdle();
        ASSERT_EQ(Texts(), (std::vector<std::string>{"117", "117", "117"}));
        // Some ink here gives the zero further down its meaning, since an item that was never
        // drawn would count zero as well.
        EXPECT_GT(InkedPixels(), 0);

        ui_.MoveMouse(frame->m_hWnd, c.point.x, c.point.y);
        ui_.PumpUntilIdle();
        EXPECT_EQ(Texts(), (std::vector<std::string>{" ", " ", " "}));
        EXPECT_EQ(InkedPixels(), 0);
    }
}

} // namespace
} // namespace imagedoc_test
