// The digits-only edit on an edit control of a kit dialog, typed into
// through queued keys.
#include "services/NumericEdit.h"

#include "platform/win/Input.h"
#include "services/tests/DialogKitFixture.h"

namespace {

constexpr int16_t kDigitsEdit = 410;

class NumericEditTest : public DialogKitTest {};

TEST_F(NumericEditTest, TypingKeepsDigitsAndBeepsForTheRest)
{
    const WindowRef ref = OpenShown(310);
    HWND edit = Control(ref, kDigitsEdit);
    NumericEdit digits;
    ASSERT_TRUE(digits.SubclassDlgItem(kDigitsEdit, CWnd::FromHandle(GetDialogWindow(ref))));
    EXPECT_TRUE(digits.IsKindOf(RUNTIME_CLASS(CEdit)));
    SetFocus(edit);

    const int beeps = vl::platform::BeepCount();
    ui_.Type("12a3");
    ui_.PumpUntilIdle();
    EXPECT_EQ(ControlText(ref, kDigitsEdit), "123");
    EXPECT_EQ(vl::platform::BeepCount(), beeps + 1);

    // Backspace is the one other key it takes; punctuation is refused too.
    ui_.Press(VK_BACK);
    ui_.Type("-.9");
    ui_.PumpUntilIdle();
    EXPECT_EQ(ControlText(ref, kDigitsEdit), "129");
    EXPECT_EQ(vl::platform::BeepCount(), beeps + 3);

    EXPECT_EQ(SendMessage(edit, WM_GETDLGCODE, 0, 0), 129);
    EXPECT_EQ(SendMessage(edit, WM_GETDLGCODE, 0, 0), static_cast<LRESULT>(DLGC_WANTARROWS | DLGC_WANTCHARS));
    digits.UnsubclassWindow();
}

} // namespace
