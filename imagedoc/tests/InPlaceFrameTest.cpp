// The image's in-place frame: made, it has its resize bar and is a drop
// target; built into a container's frame, its tool bar lies there with the
// edit-dialog commands, a separator and About, and sends its commands to
// the in-place frame.
#include "imagedoc/OvImageInPlaceFrame.h"

#include <vector>

#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "platform/win/TestDriver.h"

namespace imagedoc_test {
namespace {

// The in-place frame, noting the commands that reach it.
class CommandNotingInPlaceFrame : public OvImageInPlaceFrame {
public:
    // The test owns the object.
    void PostNcDestroy() override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        commands.push_back(LOWORD(wParam));
        return OvImageInPlaceFrame::OnCommand(wParam, lParam);
    }
    std::vector<UINT> commands;
};

class InPlaceFrameTest : public ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        ASSERT_TRUE(container_.Create(nullptr, "Container", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 600, 400)));
        ASSERT_TRUE(frame_.Create(nullptr, "Picture", WS_CHILD | WS_VISIBLE, CRect(20, 40, 320, 240), &container_));
        ui_.PumpUntilIdle();
    }
    void TearDown() override
    {
        if (IsWindow(frame_.m_hWnd))
            frame_.DestroyWindow();
        if (IsWindow(container_.m_hWnd))
            container_.DestroyWindow();
        ui_.PumpUntilIdle();
        ImageDocTest::TearDown();
    }

    vl::platform::test::UiDriver ui_;
    // A container frame the test owns.
    class OwnedFrame : public CFrameWnd {
    public:
        void PostNcDestroy() override {}
    };
    OwnedFrame container_;
    CommandNotingInPlaceFrame frame_;
};

TEST_F(InPlaceFrameTest, TheFrameHasItsResizeBarAndTakesDrops)
{
    COleResizeBar& bar = frame_.ResizeBar();
    ASSERT_NE(bar.m_hWnd, nullptr);
    EXPECT_EQ(GetDlgCtrlID(bar.m_hWnd), 59395);
    EXPECT_EQ(GetParent(bar.m_hWnd), frame_.m_hWnd);
    EXPECT_TRUE(IsWindowVisible(bar.m_hWnd));
    EXPECT_EQ(COleDropTarget::FromWindow(frame_.m_hWnd), &frame_.DropTarget());
}

TEST_F(InPlaceFrameTest, TheToolBarIsBuiltIntoTheContainerAndItsCommandsComeBack)
{
    ASSERT_TRUE(frame_.BuildControlBars(&container_));
    CToolBar& bar = frame_.ToolBar();
    ASSERT_NE(bar.m_hWnd, nullptr);
    EXPECT_EQ(GetParent(bar.m_hWnd), container_.m_hWnd);
    EXPECT_EQ(GetDlgCtrlID(bar.m_hWnd), 59392);
    // 0x50002800: a visible child, docked at the top with its bottom edge.
    const DWORD windowStyle = static_cast<DWORD>(GetWindowLong(bar.m_hWnd, GWL_STYLE));
    EXPECT_EQ(windowStyle & 0x50000000u, 0x50000000u);
    EXPECT_EQ(bar.GetBarStyle(), 0x2800u);
    const UINT ids[] = {32878, 32879, 32877, 0, 57664};
    ASSERT_EQ(bar.GetCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(bar.GetItemID(i), ids[i]) << i;
        EXPECT_EQ((bar.GetButtonStyle(i) & TBBS_SEPARATOR) != 0, i == 3) << i;
    }
    // The first and the last button's commands go to the in-place frame.
    for (int index : {0, 4}) {
        RECT button{};
        bar.GetItemRect(index, &button);
        ui_.Click(bar.m_hWnd, (button.left + button.right) / 2, (button.top + button.bottom) / 2);
        ui_.PumpUntilIdle();
    }
    EXPECT_EQ(frame_.commands, (std::vector<UINT>{32878, 57664}));
}

} // namespace
} // namespace imagedoc_test
