// The side panel as the main frame makes it: a dialog bar on template 550 of
// the resource library, docked at the right edge of its frame.
#include "panel/VellunaRemoteControl.h"

#include "platform/framework/Frame.h"
#include "platform/framework/Module.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

class PanelFrame : public CFrameWnd {
public:
    void PostNcDestroy() override {}
};

class VellunaRemoteControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        library_ = vl::test::LoadProgramResources();
        ASSERT_NE(library_, nullptr);
        AfxSetResourceHandle(library_);
        frame_ = std::make_unique<PanelFrame>();
        ASSERT_TRUE(frame_->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 800, 600)));
    }
    void TearDown() override
    {
        if (frame_ != nullptr && frame_->m_hWnd != nullptr)
            frame_->DestroyWindow();
        frame_.reset();
        AfxSetResourceHandle(nullptr);
        if (library_ != nullptr)
            FreeLibrary(library_);
    }

    vl::platform::test::UiDriver ui_;
    HINSTANCE library_ = nullptr;
    std::unique_ptr<PanelFrame> frame_;
};

TEST_F(VellunaRemoteControlTest, DocksAtTheRightEdgeAsWideAsItsTemplate)
{
    CVellunaRemoteControl panel;
    {
        Ctl3dSuspendScope plainControls;
        ASSERT_TRUE(panel.Create(frame_.get(), kSidePanelTemplate,
                                 WS_VISIBLE | CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT | CBRS_FLYBY | CBRS_TOOLTIPS,
                                 kSidePanelId));
    }
    EXPECT_EQ(panel.GetDlgCtrlID(), 550);
    EXPECT_EQ(panel.GetDockingFrame(), frame_.get());
    ui_.PumpUntilIdle();
    RECT client{};
    frame_->GetClientRect(&client);
    RECT placed{};
    panel.GetWindowRect(&placed);
    frame_->ScreenToClient(&placed);
    EXPECT_EQ(placed.right, client.right);
    EXPECT_EQ(placed.top, 0);
    EXPECT_EQ(placed.bottom, client.bottom);
    // The template is 88 dialog units wide; the left border adds its edge.
    EXPECT_EQ(panel.m_sizeDefault.cx, 176);
    EXPECT_EQ(placed.right - placed.left, panel.CalcFixedLayout(FALSE, FALSE).cx);
    panel.DestroyWindow();
}

TEST_F(VellunaRemoteControlTest, WithoutItsTemplateThePanelIsNotMade)
{
    AfxSetResourceHandle(nullptr);
    auto* panel = new CVellunaRemoteControl();
    EXPECT_FALSE(panel->Create(frame_.get(), kSidePanelTemplate, WS_VISIBLE | CBRS_ALIGN_RIGHT, kSidePanelId));
    EXPECT_EQ(panel->m_hWnd, nullptr);
    // Deleted through its base, as the frame that owns it does.
    std::unique_ptr<CDialogBar> owner(panel);
}

} // namespace
