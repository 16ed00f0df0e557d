// The five-state bitmap button: hover slot on the manual clock, clicks, art
// by state on deep and palette screens, tool tips and the panel font.
#include "panel/FiveStateButton.h"

#include "imaging/tests/EngineScreen.h"
#include "panel/tests/PanelButtonTestSupport.h"
#include "platform/win/CommonControls.h"

#include <memory>
#include <string>

namespace {

using vl::test::PanelButtonTest;
using vl::test::ShellRecord;

// Counts its drawings.
class CountingButton : public CFiveStateButton {
public:
    void DrawItem(DRAWITEMSTRUCT* item) override
    {
        ++drawings;
        CFiveStateButton::DrawItem(item);
    }
    int drawings = 0;
};

class FiveStateButtonTest : public PanelButtonTest {
protected:
    // Two "rmbutt" buttons side by side, A at (10, 10) and B at (70, 10).
    void MakePair()
    {
        MakeItem("rmbutt", 101, 10, 10);
        MakeItem("rmbutt", 102, 82, 10);
        a_ = std::make_unique<CountingButton>();
        b_ = std::make_unique<CountingButton>();
        ASSERT_TRUE(a_->AutoLoad(101, frame_.get()));
        ASSERT_TRUE(b_->AutoLoad(102, frame_.get()));
        ui.PumpUntilIdle();
    }
    HWND FrameWindow() const { return frame_->m_hWnd; }

    std::unique_ptr<CountingButton> a_;
    std::unique_ptr<CountingButton> b_;
};

TEST_F(FiveStateButtonTest, AutoLoadSizesTheButtonToItsUpArtAndKeepsNothingUnlessAsked)
{
    MakePair();
    CRect client;
    a_->GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 72, 20)); // the "rmbuttU" picture
    EXPECT_EQ(a_->m_bitmap.GetSafeHandle(), nullptr);
    EXPECT_EQ(a_->State(), ButtonState::Up);

    MakeItem("tget24", 103, 10, 60);
    CFiveStateButton kept;
    kept.SetKeepBitmaps(true);
    ASSERT_TRUE(kept.AutoLoad(103, frame_.get()));
    EXPECT_NE(kept.m_bitmap.GetSafeHandle(), nullptr);
    // No item, or (keeping the art) no Up picture: refused.
    EXPECT_FALSE(CFiveStateButton().AutoLoad(999, frame_.get()));
    MakeItem("gett24", 104, 10, 100);
    CFiveStateButton noUp;
    noUp.SetKeepBitmaps(true);
    EXPECT_FALSE(noUp.AutoLoad(104, frame_.get()));
}

TEST_F(FiveStateButtonTest, TheHoverSlotPassesFromButtonToButtonOnTheTimer)
{
    MakePair();
    PanelControlState& shared = PanelControls();
    ui.MoveMouse(a_->m_hWnd, 5, 5);
    ui.PumpUntilIdle();
    EXPECT_EQ(a_->State(), ButtonState::Hover);
    EXPECT_EQ(shared.hoverSlotBusy, 1);
    // Resting there, the timer changes nothing.
    ui.AdvanceClock(50);
    EXPECT_EQ(a_->State(), ButtonState::Hover);

    // Straight onto the neighbour: it waits while A holds the slot.
    ui.MoveMouse(b_->m_hWnd, 5, 5);
    ui.PumpUntilIdle();
    EXPECT_EQ(b_->State(), ButtonState::Up);
    EXPECT_EQ(shared.hoverWaitingButton, b_.get());
    // A's next tick sees the pointer gone: A is Up and B holds the slot...
    ui.AdvanceClock(10);
    EXPECT_EQ(a_->State(), ButtonState::Up);
    EXPECT_FALSE(a_->HoverTracking());
    EXPECT_TRUE(b_->HoverTracking());
    EXPECT_EQ(shared.hoverWaitingButton, nullptr);
    EXPECT_EQ(b_->State(), ButtonState::Up);
    // ...and lights at its next move.
    ui.MoveMouse(b_->m_hWnd, 6, 5);
    ui.PumpUntilIdle();
    EXPECT_EQ(b_->State(), ButtonState::Hover);

    // Off every button: Up within one tick, the slot free, no timer left.
    ui.MoveMouse(FrameWindow(), 300, 200);
    ui.AdvanceClock(10);
    EXPECT_EQ(b_->State(), ButtonState::Up);
    EXPECT_EQ(shared.hoverSlotBusy, 0);
    EXPECT_FALSE(b_->HoverTracking());
}

TEST_F(FiveStateButtonTest, SelectedButtonsAndAnInactiveProgramTakeNoHover)
{
    MakePair();
    a_->SetState(ButtonState::Selected);
    ui.MoveMouse(a_->m_hWnd, 5, 5);
    ui.PumpUntilIdle();
    EXPECT_EQ(a_->State(), ButtonState::Selected);
    EXPECT_EQ(PanelControls().hoverSlotBusy, 0);

    ShellRecord().active = 0;
    ui.MoveMouse(b_->m_hWnd, 5, 5);
    ui.PumpUntilIdle();
    EXPECT_EQ(b_->State(), ButtonState::Up);
    EXPECT_EQ(PanelControls().hoverSlotBusy, 0);
}

TEST_F(FiveStateButtonTest, DestroyingTheHolderOrTheWaitingButtonFreesTheSlot)
{
    MakePair();
    ui.MoveMouse(a_->m_hWnd, 5, 5);
    ui.PumpUntilIdle();
    ui.MoveMouse(b_->m_hWnd, 5, 5);
    ui.PumpUntilIdle();
    ASSERT_EQ(PanelControls().hoverWaitingButton, b_.get());
    b_->DestroyWindow();
    b_.reset();
    EXPECT_EQ(PanelControls().hoverWaitingButton, nullptr);
    a_->DestroyWindow();
    a_.reset();
    EXPECT_EQ(PanelControls().hoverSlotBusy, 0);
    EXPECT_EQ(PanelControls().hoverHolder, nullptr);
    ui.AdvanceClock(30); // no timer of a gone button fires

    // The holder going first hands the slot to the one waiting.
    MakePair();
    ui.MoveMouse(a_->m_hWnd, 5, 5);
    ui.PumpUntilIdle();
    ui.MoveMouse(b_->m_hWnd, 5, 5);
    ui.PumpUntilIdle();
    a_->DestroyWindow();
    a_.reset();
    EXPECT_EQ(PanelControls().hoverHolder, b_.get());
    EXPECT_EQ(PanelControls().hoverSlotBusy, 1);
}

TEST_F(FiveStateButtonTest, APressReleasedInsideClicksOnceAndOneDraggedOffNever)
{
    MakePair();
    ui.Click(a_->m_hWnd, 5, 5);
    ui.PumpUntilIdle();
    EXPECT_EQ(frame_->clicks[101], 1);
    EXPECT_EQ(a_->State(), ButtonState::Up);
    // Time passes as the pointer moves on: A's timer gives the slot up.
    ui.MoveMouse(FrameWindow(), 300, 200);
    ui.AdvanceClock(10);

    ui.MouseDown(b_->m_hWnd, 5, 5);
    ui.PumpUntilIdle();
    EXPECT_EQ(b_->State(), ButtonState::Down);
    ui.MoveMouse(b_->m_hWnd, 200, 150); // off the button, still pressed
    ui.PumpUntilIdle();
    EXPECT_EQ(b_->State(), ButtonState::Up);
    EXPECT_EQ(GetCapture(), nullptr);
    ui.MouseUp(b_->m_hWnd, 200, 150);
    ui.PumpUntilIdle();
    EXPECT_EQ(frame_->clicks[102], 0);
}

TEST_F(FiveStateButtonTest, EachStateShowsItsArtAndMissingArtFallsBackToUp)
{
    MakePair();
    MakeItem("plain", 103, 10, 60);
    CountingButton onlyUp;
    ASSERT_TRUE(onlyUp.AutoLoad(103, frame_.get()));
    struct Case {
        ButtonState state;
        const char* art;        // of the "rmbutt" button
        const char* onlyUpArt;  // of the button with nothing but Up art
    };
    const Case cases[] = {
        {ButtonState::Up, "rmbuttU", "plainU"},       {ButtonState::Down, "rmbuttD", "plainU"},
        {ButtonState::Selected, "rmbuttF", "plainU"}, {ButtonState::Hover, "rmbuttO", "plainU"},
        {ButtonState::Disabled, "rmbuttX", "plainU"},
    };
    auto check = [&](const char* screen) {
        for (const Case& c : cases) {
            a_->SetState(c.state);
            onlyUp.SetState(c.state);
            Show(*a_);
            Show(onlyUp);
            EXPECT_EQ(ArtDifference(a_->m_hWnd, c.art), "") << screen;
            EXPECT_EQ(ArtDifference(onlyUp.m_hWnd, c.onlyUpArt), "") << screen;
        }
    };
    check("32 bits");
    // The emulated 8-bit screen: the art goes through the engine palette.
    vl::test::EngineScreen palette;
    ASSERT_TRUE(palette.Open(8));
    SelectScreenPaletteForImage(nullptr); // the engine palette the program installs
    ASSERT_NE(GetEnginePalette(), nullptr);
    a_->Invalidate();
    onlyUp.Invalidate();
    check("8 bits");
}

TEST_F(FiveStateButtonTest, TheSameStateTwiceDrawsOnce)
{
    MakePair();
    ui.PumpUntilIdle();
    const int before = a_->drawings;
    a_->SetState(ButtonState::Disabled);
    ui.PumpUntilIdle();
    a_->SetState(ButtonState::Disabled);
    ui.PumpUntilIdle();
    EXPECT_EQ(a_->drawings, before + 1);
}

std::string VisibleTipText(vl::platform::test::UiDriver& ui)
{
    HWND tip = ui.FindByClass(TOOLTIPS_CLASS);
    if (tip == nullptr || !IsWindowVisible(tip))
        return "(none)";
    char text[128] = {};
    GetWindowText(tip, text, sizeof text);
    return text;
}

TEST_F(FiveStateButtonTest, TipsAreTheStringsOfTheirIdsAndGoWhenTheIdChanges)
{
    MakePair();
    a_->SetToolTipId(40001);
    ui.MoveMouse(a_->m_hWnd, 4, 4);
    ui.MoveMouse(a_->m_hWnd, 5, 4);
    ui.AdvanceClock(1000);
    ui.PumpUntilIdle();
    EXPECT_EQ(VisibleTipText(ui), "Pick a brush");
    a_->SetToolTipId(40002);
    ui.PumpUntilIdle();
    EXPECT_EQ(VisibleTipText(ui), "(none)");
    // Without an id a button names no tool.
    EXPECT_EQ(b_->OnToolHitTest(CPoint(5, 5), nullptr), -1);
    b_->EnableToolTips(TRUE);
    ui.MoveMouse(b_->m_hWnd, 4, 4);
    ui.MoveMouse(b_->m_hWnd, 5, 4);
    ui.AdvanceClock(1000);
    ui.PumpUntilIdle();
    EXPECT_EQ(VisibleTipText(ui), "(none)");
}

TEST_F(FiveStateButtonTest, PanelFontsAreTheCharacterHeightOfTheirSizeString)
{
    CFont font;
    ASSERT_TRUE(CFiveStateButton::CreatePanelFont(PanelString(836), PanelString(8138), &font));
    LOGFONT made{};
    ASSERT_NE(GetObject(font.GetSafeHandle(), sizeof made, &made), 0);
    EXPECT_EQ(made.lfHeight, -11);
    EXPECT_EQ(made.lfWeight, 400);
    EXPECT_STREQ(made.lfFaceName, "Arial");
    // A second call replaces the font it held.
    ASSERT_TRUE(CFiveStateButton::CreatePanelFont("Arial", "15", &font));
    ASSERT_NE(GetObject(font.GetSafeHandle(), sizeof made, &made), 0);
    EXPECT_EQ(made.lfHeight, -15);
    // The screen answers 96 pixels per inch: the smaller strings.
    EXPECT_EQ(ButtonFontStrings().face, 836u);
    EXPECT_EQ(ListFontStrings().size, 813u);
}

} // namespace
