// The kit's dialog procedure routes the mouse: presses to the user item
// under the pointer (right presses, and left ones with Ctrl, as right
// presses), moves to the item pressed while the kit holds the mouse, double
// clicks to user and picture items, then the record's mouse-move hook.
#include "services/DialogProcedure.h"

#include "services/CursorShape.h"
#include "services/tests/DialogKitFixture.h"

#include <string>
#include <vector>

namespace {

// Template 302: user items 160 (20,20)-(70,50) and 161 (80,20)-(130,50),
// pictures 180 (20,70)-(60,90) and 181 (80,70)-(120,90).
constexpr int16_t kMouseUserItem = 160;
constexpr int16_t kMouseOtherUserItem = 161;
constexpr int16_t kMousePicture = 180;

struct MouseCall {
    std::string what;
    uint32_t flags;
    int16_t x;
    int16_t y;
};
std::vector<MouseCall> g_mouseCalls;

template <int N>
void MouseRecorder(uint32_t flags, ShortPoint point)
{
    static const char* const names[] = {"down", "up", "double", "move", "picture double", "hook", "other down"};
    g_mouseCalls.push_back(MouseCall{names[N], flags, point.x, point.y});
}

class DialogMouseTest : public DialogKitTest {
protected:
    void SetUp() override
    {
        DialogKitTest::SetUp();
        g_mouseCalls.clear();
    }

    // Template 302 with the first user item handling everything, the second
    // only presses, and the grey-box picture taking double clicks.
    WindowRef OpenRouted(bool withMoveFunction = true)
    {
        static bool moves;
        moves = withMoveFunction;
        return OpenShown(302, [](WindowRef r) {
            BindUserItem(r, kMouseUserItem, nullptr, nullptr, MouseRecorder<1>, MouseRecorder<0>, MouseRecorder<2>,
                         moves ? MouseRecorder<3> : nullptr);
            BindUserItem(r, kMouseOtherUserItem, nullptr, nullptr, nullptr, MouseRecorder<6>, nullptr, nullptr);
            BindPictureItem(r, kMousePicture, kPictureGreyBox, 0, MouseRecorder<4>);
        });
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const MouseCall& c : g_mouseCalls)
            names.push_back(c.what);
        return names;
    }

    const MouseCall* Find(const std::string& what) const
    {
        for (const MouseCall& c : g_mouseCalls)
            if (c.what == what)
                return &c;
        return nullptr;
    }
};

TEST_F(DialogMouseTest, RightClicksAndCtrlClicksReachUserItemsAsRightPresses)
{
    const WindowRef ref = OpenRouted();
    HWND dialog = GetDialogWindow(ref);
    struct Case {
        const char* name;
        vl::platform::MouseButton button;
        bool ctrl;
        bool right;
    };
    const Case cases[] = {
        {"left", vl::platform::MouseButton::Left, false, false},
        {"right", vl::platform::MouseButton::Right, false, true},
        {"ctrl+left", vl::platform::MouseButton::Left, true, true},
    };
    for (const Case& c : cases) {
        g_mouseCalls.clear();
        if (c.ctrl)
            ui_.KeyDown(VK_CONTROL);
        ui_.Click(dialog, 30, 40, c.button);
        ui_.PumpUntilIdle();
        if (c.ctrl)
            ui_.KeyUp(VK_CONTROL);
        ui_.PumpUntilIdle();
        const MouseCall* down = Find("down");
        const MouseCall* up = Find("up");
        ASSERT_NE(down, nullptr) << c.name;
        ASSERT_NE(up, nullptr) << c.name;
        EXPECT_EQ((down->flags & MK_RBUTTON) != 0, c.right) << c.name;
        EXPECT_EQ((up->flags & MK_RBUTTON) != 0, c.right) << c.name;
        EXPECT_EQ((down->flags & MK_CONTROL) != 0, c.ctrl) << c.name;
        EXPECT_EQ(down->x, 30);
        EXPECT_EQ(down->y, 40);
    }
    // Presses elsewhere reach no item.
    g_mouseCalls.clear();
    ui_.Click(dialog, 300, 200);
    ui_.Click(dialog, 30, 80, vl::platform::MouseButton::Right); // a picture takes double clicks only
    ui_.PumpUntilIdle();
    EXPECT_TRUE(g_mouseCalls.empty());
}

TEST_F(DialogMouseTest, TheItemPressedKeepsTheMouseUntilTheButtonRises)
{
    const WindowRef ref = OpenRouted();
    HWND dialog = GetDialogWindow(ref);
    ui_.MouseDown(dialog, 25, 25);
    ui_.PumpUntilIdle();
    EXPECT_EQ(GetCapture(), dialog);
    EXPECT_EQ(GetDialogRecord(ref)->capturedItem, kMouseUserItem);

    // Moves outside the item still reach it, over another item too.
    g_mouseCalls.clear();
    ui_.MoveMouse(dialog, 300, 200);
    ui_.PumpUntilIdle();
    ui_.MoveMouse(dialog, 90, 30);
    ui_.PumpUntilIdle();
    ASSERT_EQ(g_mouseCalls.size(), 2u);
    EXPECT_EQ(g_mouseCalls[0].what, "move");
    EXPECT_EQ(g_mouseCalls[0].x, 300);
    EXPECT_EQ(g_mouseCalls[1].what, "move");
    EXPECT_EQ(g_mouseCalls[1].x, 90);

    g_mouseCalls.clear();
    ui_.MouseUp(dialog, 90, 30);
    ui_.PumpUntilIdle();
    EXPECT_EQ(Names(), (std::vector<std::string>{"up"}));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetDialogRecord(ref)->capturedItem, 0);

    // A press outside every item still holds the mouse until the release.
    ui_.MouseDown(dialog, 300, 200);
    ui_.PumpUntilIdle();
    EXPECT_EQ(GetCapture(), dialog);
    EXPECT_EQ(GetDialogRecord(ref)->capturedItem, 0);
    ui_.MouseUp(dialog, 300, 200);
    ui_.PumpUntilIdle();
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DialogMouseTest, DoubleClicksReachPicturesButSingleClicksDoNot)
{
    const WindowRef ref = OpenRouted();
    HWND dialog = GetDialogWindow(ref);
    ui_.Click(dialog, 30, 80);
    ui_.PumpUntilIdle();
    EXPECT_EQ(Find("picture double"), nullptr);

    ui_.AdvanceClock(1000); // apart from the single click
    g_mouseCalls.clear();
    ui_.DoubleClick(dialog, 30, 80);
    ui_.PumpUntilIdle();
    const MouseCall* picture = Find("picture double");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->x, 30);
    EXPECT_EQ(picture->y, 80);
    EXPECT_EQ(picture->flags & MK_RBUTTON, 0u);
    EXPECT_EQ(GetCapture(), nullptr);

    // On a user item, a right double click arrives as a right one.
    ui_.AdvanceClock(1000);
    g_mouseCalls.clear();
    ui_.DoubleClick(dialog, 40, 30, vl::platform::MouseButton::Right);
    ui_.PumpUntilIdle();
    const MouseCall* user = Find("double");
    ASSERT_NE(user, nullptr);
    EXPECT_NE(user->flags & MK_RBUTTON, 0u);
    EXPECT_EQ(Find("picture double"), nullptr);

    // A left double click on nothing forgets the item pressed last.
    ui_.AdvanceClock(1000);
    ui_.DoubleClick(dialog, 300, 200);
    ui_.PumpUntilIdle();
    EXPECT_EQ(GetDialogRecord(ref)->capturedItem, 0);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DialogMouseTest, MovesGoToTheItemUnderThePointerThenTheHook)
{
    const WindowRef ref = OpenRouted(false);
    HWND dialog = GetDialogWindow(ref);
    // Without a mouse-move function or a hook, the pointer is the arrow.
    SetCursorShape(kCursorCross);
    ui_.MoveMouse(dialog, 30, 30);
    ui_.PumpUntilIdle();
    EXPECT_EQ(GetCursorShape(), kCursorArrow);
    EXPECT_TRUE(g_mouseCalls.empty());

    // The hook hears every move, over items or not.
    GetDialogRecord(ref)->mouseMoveHook = MouseRecorder<5>;
    ui_.MoveMouse(dialog, 31, 31);
    ui_.PumpUntilIdle();
    ui_.MoveMouse(dialog, 300, 200);
    ui_.PumpUntilIdle();
    ASSERT_EQ(g_mouseCalls.size(), 2u);
    EXPECT_EQ(g_mouseCalls[0].what, "hook");
    EXPECT_EQ(g_mouseCalls[1].x, 300);
    EXPECT_EQ(g_mouseCalls[1].y, 200);
}

TEST_F(DialogMouseTest, UserItemsWithAMoveFunctionHearMovesOverThem)
{
    const WindowRef ref = OpenRouted();
    HWND dialog = GetDialogWindow(ref);
    ui_.MoveMouse(dialog, 60, 45);
    ui_.PumpUntilIdle();
    ui_.MoveMouse(dialog, 200, 45); // over nothing
    ui_.PumpUntilIdle();
    EXPECT_EQ(Names(), (std::vector<std::string>{"move"}));
    EXPECT_EQ(g_mouseCalls[0].x, 60);
    // The second item takes presses but has no move function.
    g_mouseCalls.clear();
    ui_.MouseDown(dialog, 100, 30);
    ui_.PumpUntilIdle();
    EXPECT_EQ(Names(), (std::vector<std::string>{"other down"}));
    EXPECT_EQ(GetDialogRecord(ref)->capturedItem, kMouseOtherUserItem);
    ui_.MouseUp(dialog, 100, 30);
    ui_.PumpUntilIdle();
}

} // namespace
