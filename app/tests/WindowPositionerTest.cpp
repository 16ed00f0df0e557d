// The window positioner: cascade placement with new columns, the cascade
// modes, kind rectangles, stepping back, preset lists, the services'
// forwarders once a positioner exists, and image frames placed by the
// positioner in a real main window while other image windows open and close.
#include "model/WindowPositioner.h"

#include "app/MainFrame.h"
#include "app/tests/FrameTestSupport.h"
#include "imagedoc/OvToolbarFrameWnd.h"
#include "model/DocumentTemplates.h"
#include "model/ImagingAppServices.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/View.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

std::pair<int, int> TopLeft(const RECT& r) { return {static_cast<int>(r.left), static_cast<int>(r.top)}; }
std::pair<int, int> TopLeft(const ShortRect& r) { return {r.left, r.top}; }

const RECT kMainClient {0, 0, 800, 100};

TEST(WindowPositioner, CascadeStartsNewColumnsAtTheBottom)
{
    //  (0,0)
    //     (20,20)         (50,0)
    //        (40,40)         (70,20)
    //  60 + 50 > 100: the fourth window starts the column at 50.
    WindowPositioner positioner;
    const std::vector<std::pair<int, int>> expected {{0, 0}, {20, 20}, {40, 40}, {50, 0}, {70, 20}};
    for (size_t i = 0; i < expected.size(); ++i) {
        RECT rect {0, 0, 120, 50};
        positioner.PlaceWindow(&rect, kMainClient, i > 0, i > 0);
        EXPECT_EQ(TopLeft(rect), expected[i]) << i;
        EXPECT_EQ(rect.right - rect.left, 120);
        EXPECT_EQ(rect.bottom - rect.top, 50);
    }
}

TEST(WindowPositioner, FirstPlacementTakesNoStep)
{
    WindowPositioner positioner;
    positioner.SetSteps(35, 5);
    RECT small {10, 10, 110, 90};
    positioner.PlaceWindow(&small, kMainClient, false, false);
    EXPECT_EQ(TopLeft(small), std::make_pair(0, 0));

    WindowPositioner other;
    RECT tall {0, 0, 100, 101};
    other.PlaceWindow(&tall, kMainClient, false, false);
    EXPECT_EQ(TopLeft(tall), std::make_pair(50, 0));
}

TEST(WindowPositioner, ClosedLastWindowGivesUpItsPlace)
{
    WindowPositioner positioner;
    RECT rect {0, 0, 100, 30};
    positioner.PlaceWindow(&rect, kMainClient, false, false);
    rect = {0, 0, 100, 30};
    positioner.PlaceWindow(&rect, kMainClient, true, true);
    EXPECT_EQ(TopLeft(rect), std::make_pair(20, 20));
    // That window closed while the first stays open: its place is taken again.
    rect = {0, 0, 100, 30};
    positioner.PlaceWindow(&rect, kMainClient, true, false);
    EXPECT_EQ(TopLeft(rect), std::make_pair(20, 20));
    // Every image window closed: back to the top left.
    rect = {0, 0, 100, 30};
    positioner.PlaceWindow(&rect, kMainClient, false, false);
    EXPECT_EQ(TopLeft(rect), std::make_pair(0, 0));
}

TEST(WindowPositioner, CascadeModesSetTheSteps)
{
    struct Case {
        int32_t mode;
        std::pair<int, int> moved; // where (100, 100) goes with NextRectangle
    };
    const Case cases[] = {{0, {120, 120}}, {1, {120, 120}}, {2, {120, 100}}, {3, {100, 120}}, {9, {100, 100}},
                          {-1, {100, 100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        WindowPositioner positioner;
        positioner.SetCascadeMode(c.mode);
        EXPECT_EQ(positioner.GetCascadeMode(), c.mode);
        ShortRect rect {100, 100, 200, 150};
        positioner.NextRectangle(&rect);
        EXPECT_EQ(TopLeft(rect), c.moved);
        EXPECT_EQ(rect.right - rect.left, 100);
        int16_t x = 0, y = 0;
        positioner.GetSteps(&x, &y);
        if (c.mode == 9 || c.mode == -1) {
            EXPECT_EQ(x, 20);
            EXPECT_EQ(y, 20);
        }
    }
}

TEST(WindowPositioner, ModeFourWalksAPhase)
{
    WindowPositioner positioner;
    positioner.SetCascadeMode(4);
    ShortRect rect {0, 0, 10, 10};
    const std::vector<std::pair<int, int>> expected {{0, 0}, {0, 20}, {20, 40}};
    for (const auto& at : expected) {
        positioner.NextRectangle(&rect);
        EXPECT_EQ(TopLeft(rect), at);
    }
    int16_t x = 9, y = 9;
    positioner.GetSteps(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // Steps (0, 1) move right and go to (1, 0).
    positioner.SetSteps(0, 1);
    positioner.NextRectangle(&rect);
    EXPECT_EQ(TopLeft(rect), std::make_pair(40, 40));
    // Steps outside the phase leave the rectangle and the steps alone.
    positioner.SetSteps(5, 5);
    positioner.NextRectangle(&rect);
    EXPECT_EQ(TopLeft(rect), std::make_pair(40, 40));
    positioner.GetSteps(&x, &y);
    EXPECT_EQ(x, 5);
}

TEST(WindowPositioner, KindRectangles)
{
    WindowPositioner positioner;
    positioner.SetKind19Rectangle(ShortRect(5, 6, 50, 60));
    positioner.SetPairedRectangles(ShortRect(1, 2, 3, 4), ShortRect(7, 8, 9, 10));
    ShortRect out;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(positioner.TakeKindRectangle(19, &out));
        EXPECT_EQ(TopLeft(out), std::make_pair(5, 6));
        ASSERT_TRUE(positioner.TakeKindRectangle(16, &out));
        EXPECT_EQ(TopLeft(out), std::make_pair(1, 2));
    }
    positioner.SetCascadeRectangle(ShortRect(0, 0, 100, 100));
    ASSERT_TRUE(positioner.TakeKindRectangle(1, &out));
    EXPECT_EQ(TopLeft(out), std::make_pair(0, 0));
    ASSERT_TRUE(positioner.TakeKindRectangle(17, &out));
    EXPECT_EQ(TopLeft(out), std::make_pair(20, 20));

    out = ShortRect(9, 9, 9, 9);
    EXPECT_FALSE(positioner.TakeKindRectangle(3, &out));
    EXPECT_EQ(TopLeft(out), std::make_pair(9, 9));
}

TEST(WindowPositioner, StepBackMovesOnlyRectanglesBelowTheTop)
{
    WindowPositioner positioner;
    positioner.SetCascadeRectangle(ShortRect(40, 0, 140, 80));
    positioner.StepBack(1);
    ShortRect out;
    positioner.GetCascadeRectangle(&out);
    EXPECT_EQ(TopLeft(out), std::make_pair(40, 0));

    positioner.SetCascadeRectangle(ShortRect(40, 40, 140, 80));
    positioner.StepBack(17);
    positioner.GetCascadeRectangle(&out);
    EXPECT_EQ(TopLeft(out), std::make_pair(20, 20));

    // With both steps 0 a rectangle goes back by its own size.
    positioner.SetSteps(0, 0);
    positioner.SetKind7Rectangle(ShortRect(300, 200, 400, 250));
    positioner.StepBack(7);
    positioner.GetKind7Rectangle(&out);
    EXPECT_EQ(TopLeft(out), std::make_pair(200, 150));
}

TEST(WindowPositioner, PresetListsReplaceTheCascade)
{
    WindowPositioner positioner;
    positioner.AttachPresetList(new WindowPresetList({ShortRect(1, 1, 2, 2), ShortRect(3, 3, 4, 4),
                                                      ShortRect(5, 5, 6, 6)}));
    positioner.SetCascadeRectangle(ShortRect(0, 0, 10, 10));
    ShortRect out;
    positioner.TakeKindRectangle(1, &out); // the counter moves to 2
    positioner.GetCascadeRectangle(&out);
    EXPECT_EQ(TopLeft(out), std::make_pair(3, 3));
    positioner.TakeKindRectangle(1, &out);
    positioner.TakeKindRectangle(1, &out); // past the end: back to 1
    positioner.GetCascadeRectangle(&out);
    EXPECT_EQ(TopLeft(out), std::make_pair(1, 1));
    positioner.StepBack(1); // below 1: the last entry
    positioner.GetCascadeRectangle(&out);
    EXPECT_EQ(TopLeft(out), std::make_pair(5, 5));

    // Kind 7 sets the list aside, unless asked to keep it.
    positioner.SetKind7Rectangle(ShortRect(100, 100, 110, 110));
    positioner.TakeKindRectangle(7, &out);
    positioner.GetKind7Rectangle(&out);
    EXPECT_EQ(TopLeft(out), std::make_pair(120, 120));
    positioner.TakeKindRectangleWithPresets(7, &out);
    positioner.GetKind7Rectangle(&out);
    EXPECT_EQ(TopLeft(out), std::make_pair(1, 1));

    positioner.AttachPresetList(nullptr);
    positioner.SetCascadeRectangle(ShortRect(0, 0, 10, 10));
    positioner.TakeKindRectangle(1, &out);
    positioner.GetCascadeRectangle(&out);
    EXPECT_EQ(TopLeft(out), std::make_pair(20, 20));
}

TEST(WindowPositioner, ServicesForwardOnceAPositionerExists)
{
    ImagingAppServices services;
    EXPECT_EQ(services.SetCascadeMode(2), nullptr);
    services.CreateWindowPositioner();
    WindowPositioner* positioner = services.GetWindowPositioner();
    ASSERT_NE(positioner, nullptr);
    services.CreateWindowPositioner();
    EXPECT_EQ(services.GetWindowPositioner(), positioner);

    EXPECT_EQ(services.SetCascadeModeAndQuery(3, 7), 3);
    EXPECT_EQ(services.QueryKindCascade(17), 3);
    EXPECT_EQ(services.QueryKindCascade(19), 12);
    int16_t x = 0, y = 0;
    EXPECT_NE(services.GetCascadeOffsets(&x, &y), nullptr);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 20);

    EXPECT_NE(services.SetKind1Rectangle(ShortRect(0, 40, 100, 90)), nullptr);
    ShortRect out;
    EXPECT_EQ(services.GetKindRectangle(1, &out), 1);
    EXPECT_EQ(TopLeft(out), std::make_pair(0, 40));
    services.StepWindowPositionBack(1); // (0, 60) back to (0, 40)
    EXPECT_EQ(services.GetKindRectangle(1, &out), 1);
    EXPECT_EQ(TopLeft(out), std::make_pair(0, 40));

    services.SetKind19Rectangle(ShortRect(7, 8, 9, 10));
    EXPECT_EQ(services.GetKind19RectangleAgain(&out), 1);
    EXPECT_EQ(TopLeft(out), std::make_pair(7, 8));
    services.SetKind7Rectangle(ShortRect(11, 12, 13, 14));
    EXPECT_EQ(services.GetKind7Rectangle(&out), 1);
    EXPECT_EQ(TopLeft(out), std::make_pair(11, 12));
    ShortRect second;
    services.SetPositionerRectangles(ShortRect(1, 2, 3, 4), ShortRect(5, 6, 7, 8));
    services.GetPositionerRectangles(&out, &second);
    EXPECT_EQ(TopLeft(out), std::make_pair(1, 2));
    EXPECT_EQ(TopLeft(second), std::make_pair(5, 6));
    EXPECT_NE(services.AttachPositionerValue(new WindowPresetList({ShortRect(2, 2, 3, 3)})), nullptr);
    // The services release the positioner, with its list, at exit.
}

// ---- Image frames placed in a real main window ---------------------------------

class PlacedPictureDoc : public CDocument {
    VL_RUNTIME_CLASS(PlacedPictureDoc, CDocument)
};

class PlacedPictureView : public CView {
    VL_RUNTIME_CLASS(PlacedPictureView, CView)
public:
    void OnDraw(CDC*) override {}
};

// An image frame as the image documents make them: 120 x 50, placed by the
// services' positioner when it is first sized.
class PlacedPictureFrame : public OvToolbarFrameWnd {
    VL_RUNTIME_CLASS(PlacedPictureFrame, OvToolbarFrameWnd)
public:
    int GetInitialWindowRect(RECT* rect) override
    {
        WindowPositioner* positioner = GetAppServices()->GetWindowPositioner();
        if (positioner == nullptr)
            return 0;
        *rect = RECT{0, 0, 120, 50};
        positioner->PlaceWindow(rect, this);
        return 1;
    }
};

class PositionerFrameTest : public vl::test::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        main_ = Open(new CMainFrame());
        SetMainClientHeight(100);
        images_ = new CMultiDocTemplate(3, RUNTIME_CLASS(PlacedPictureDoc), RUNTIME_CLASS(PlacedPictureFrame),
                                        RUNTIME_CLASS(PlacedPictureView));
        app_->AddDocTemplate(images_);
        GetDocumentTemplates().image = images_;
        app_->CreateWindowPositioner();
    }
    void TearDown() override
    {
        images_->CloseAllDocuments(FALSE);
        ui_.PumpUntilIdle();
        GetDocumentTemplates() = DocumentTemplates{};
        FrameTest::TearDown();
    }

    void SetMainClientHeight(int height)
    {
        RECT window{}, client{};
        main_->GetWindowRect(&window);
        main_->GetClientRect(&client);
        const int frame = (window.bottom - window.top) - client.bottom;
        main_->SetWindowPos(nullptr, 0, 0, 640, height + frame, SWP_NOMOVE | SWP_NOZORDER);
        ui_.PumpUntilIdle();
        main_->GetClientRect(&client);
        ASSERT_EQ(client.bottom, height);
    }

    // A new image document in its frame; the frame's top left in the
    // main window's MDI client area.
    CDocument* OpenPicture(std::pair<int, int>* at)
    {
        CDocument* doc = images_->OpenDocumentFile(nullptr);
        EXPECT_NE(doc, nullptr);
        ui_.PumpUntilIdle();
        if (doc == nullptr)
            return nullptr;
        POSITION first = doc->GetFirstViewPosition();
        CFrameWnd* frame = doc->GetNextView(first)->GetParentFrame();
        EXPECT_EQ(GetAppServices()->GetWindowPositioner()->LastPlacedWindow(), frame);
        RECT rect{};
        frame->GetWindowRect(&rect);
        ::MapWindowPoints(nullptr, main_->m_hWndMDIClient, reinterpret_cast<POINT*>(&rect), 2);
        *at = TopLeft(rect);
        return doc;
    }

    CMainFrame* main_ = nullptr;
    CMultiDocTemplate* images_ = nullptr;
};

TEST_F(PositionerFrameTest, OpenImageWindowsCascadeAndClosedOnesGiveUpTheirPlace)
{
    // Windows 50 high in a main client 100 high, all left open.
    const std::vector<std::pair<int, int>> expected {{0, 0}, {20, 20}, {40, 40}, {50, 0}, {70, 20}};
    std::vector<CDocument*> docs;
    for (const auto& place : expected) {
        std::pair<int, int> at;
        docs.push_back(OpenPicture(&at));
        EXPECT_EQ(at, place);
    }

    // The last placed one closes while others stay open: the next window
    // takes its place.
    docs.back()->OnCloseDocument();
    docs.pop_back();
    ui_.PumpUntilIdle();
    std::pair<int, int> at;
    docs.push_back(OpenPicture(&at));
    EXPECT_EQ(at, std::make_pair(70, 20));
    // Closing one that was not placed last changes nothing: the next steps on.
    docs.front()->OnCloseDocument();
    docs.erase(docs.begin());
    ui_.PumpUntilIdle();
    docs.push_back(OpenPicture(&at));
    EXPECT_EQ(at, std::make_pair(90, 40));

    // Every image window closed: the positioner starts again at the top left
    // and reads the main client area afresh, now 200 high, so the fourth
    // window still fits in the first column.
    images_->CloseAllDocuments(FALSE);
    ui_.PumpUntilIdle();
    SetMainClientHeight(200);
    const std::vector<std::pair<int, int>> again {{0, 0}, {20, 20}, {40, 40}, {60, 60}};
    for (const auto& place : again) {
        OpenPicture(&at);
        EXPECT_EQ(at, place);
    }
}

// The main window changes size while image windows stay open (the program
// started on a picture before its saved maximised place was taken, or the
// user resized it): the next window's column follows the main window as it
// is now. Read only at the first placement, a grown window sent every new
// picture to a column of its own along the top, 50 pixels further right each
// time, and a shrunk one let them cascade below its bottom.
TEST_F(PositionerFrameTest, NewColumnsFollowTheMainWindowAsItIsNow)
{
    struct Case {
        const char* name;
        int heightAtFirst;
        int heightLater;
        std::vector<std::pair<int, int>> before; // placed before the change
        std::vector<std::pair<int, int>> after;  // placed after it
    };
    // Windows are 50 high.
    const Case cases[] = {
        {"grown from 100 to 200", 100, 200, {{0, 0}, {20, 20}}, {{40, 40}, {60, 60}, {80, 80}}},
        {"shrunk from 200 to 100", 200, 100, {{0, 0}, {20, 20}, {40, 40}}, {{50, 0}, {70, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        images_->CloseAllDocuments(FALSE);
        ui_.PumpUntilIdle();
        SetMainClientHeight(c.heightAtFirst);
        std::pair<int, int> at;
        for (const auto& place : c.before) {
            OpenPicture(&at);
            EXPECT_EQ(at, place);
        }
        SetMainClientHeight(c.heightLater);
        for (const auto& place : c.after) {
            OpenPicture(&at);
            EXPECT_EQ(at, place);
        }
    }
}

TEST_F(PositionerFrameTest, TheFirstPlacementKeepsTheCascadeModesSteps)
{
    // Mode 2 steps to the right only, from the very first window on.
    GetAppServices()->SetCascadeMode(2);
    std::pair<int, int> at;
    OpenPicture(&at);
    EXPECT_EQ(at, std::make_pair(0, 0));
    OpenPicture(&at);
    EXPECT_EQ(at, std::make_pair(20, 0));

    // The inner step alike: nothing placed yet, nothing to start afresh.
    WindowPositioner positioner;
    positioner.SetCascadeMode(2);
    RECT rect {0, 0, 100, 30};
    positioner.PlaceWindow(&rect, kMainClient, false, false);
    EXPECT_EQ(TopLeft(rect), std::make_pair(0, 0));
    rect = {0, 0, 100, 30};
    positioner.PlaceWindow(&rect, kMainClient, true, true);
    EXPECT_EQ(TopLeft(rect), std::make_pair(20, 0));
}

TEST_F(PositionerFrameTest, OnlyImageWindowsOtherThanTheNewOneCount)
{
    WindowPositioner* positioner = GetAppServices()->GetWindowPositioner();
    ASSERT_NE(positioner, nullptr);
    // Nothing placed yet: nothing is open, and nothing is reset (the steps
    // set beforehand stay).
    positioner->SetSteps(30, 10);
    EXPECT_EQ(positioner->IsLastPlacedOpen(nullptr), 0);
    int16_t x = 0, y = 0;
    positioner->GetSteps(&x, &y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 10);

    std::pair<int, int> at;
    CDocument* doc = OpenPicture(&at);
    EXPECT_EQ(at, std::make_pair(0, 0));
    CFrameWnd* frame = positioner->LastPlacedWindow();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(positioner->Started());
    // Asked for another window, the last placed one is open; asked for
    // itself, no other image window is open and the positioner starts afresh.
    EXPECT_EQ(positioner->IsLastPlacedOpen(nullptr), 1);
    EXPECT_TRUE(positioner->Started());
    EXPECT_EQ(positioner->IsLastPlacedOpen(frame), 0);
    EXPECT_FALSE(positioner->Started());
    positioner->GetSteps(&x, &y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 20);

    // A window of another template is no image window.
    GetDocumentTemplates().image = nullptr;
    EXPECT_EQ(positioner->IsLastPlacedOpen(nullptr), 0);
    GetDocumentTemplates().image = images_;
    doc->OnCloseDocument();
    ui_.PumpUntilIdle();
}

} // namespace
