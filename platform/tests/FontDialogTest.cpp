// The font dialog: it starts from the caller's font, answers the one chosen,
// takes a template and a hook, refuses a size that is no number and leaves
// the font alone when cancelled.
#include "CommonDialogFixture.h"

#include "platform/win/gdi/Gdi.h"
#include "platform/win/Input.h"

#include <cstring>
#include <string>
#include <strings.h>

using namespace vl::platform::testing;

namespace {

// Answers the installed face that sorts first without regard to case, so the result does not
// depend on the order of enumeration. It stays empty when there are no fonts, which the caller
// must check.
std::string FirstFace()
{
    std::string face;
    HDC screen = GetDC(nullptr);
    EnumFontFamilies(
        screen, nullptr,
        [](const LOGFONT* lf, const TEXTMETRIC*, DWORD, LPARAM data) {
            // The callback is a plain function pointer and its lambda can capture nothing, so the
            // result string travels through the LPARAM.
            auto* out = reinterpret_cast<std::string*>(data);
            if (out->empty() || strcasecmp(lf->lfFaceName, out->c_str()) < 0)
                *out = lf->lfFaceName;
            // A nonzero answer keeps the enumeration going; zero would stop it at the first face.
            return 1;
        },
        reinterpret_cast<LPARAM>(&face));
    ReleaseDC(nullptr, screen);
    return face;
}

struct FontHookLog {
    LPARAM initParam = 0;
    bool customChecked = false;
    int okSeen = 0;
};
// Global because the hook is a plain function with no object of its own. It outlives a single
// test, so a test using the hook has to reset it first.
FontHookLog g_fontHook;

// Ticks a control of the template when the dialog starts and reads it back on OK, which shows that
// the custom control lives through the run. Answering 0 leaves each message to the dialog's own
// handling.
UINT_PTR FontHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        g_fontHook.initParam = lParam;
        CheckDlgButton(dialog, 646, BST_CHECKED);
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
        // Counts each OK that reaches the hook, including one the dialog then refuses.
        ++g_fontHook.okSeen;
        g_fontHook.customChecked = IsDlgButtonChecked(dialog, 646) == BST_CHECKED;
    }
    return 0;
}

TEST_F(CommonDialogTest, ChooseFontStartsFromTheLogFontAndAnswersTheChosenOne)
{
    std::string face = FirstFace();
    ASSERT_FALSE(face.empty());
    LOGFONT lf{};
    lf.lfHeight = -16; // 12 points on the 96-dpi screen
    lf.lfWeight = FW_NORMAL;
    // Copies at most LF_FACESIZE - 1 characters; the structure was zeroed, so the name stays
    // terminated even when it is cut.
    std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    CHOOSEFONT cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = owner_;
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
    cf.rgbColors = RGB(255, 0, 0);
    std::string sizeShown, faceShown, colorShown;
    int step = 0;
    ui.SetResponder([&](HWND modal) {
        // Each call of the responder does one step, so the fields are read in step 0 before any
        // input has changed them.
        switch (step++) {
        case 0:
            sizeShown = Text(GetDlgItem(modal, cmb3));
            faceShown = Text(GetDlgItem(modal, cmb1));
            colorShown = Text(GetDlgItem(modal, cmb4));
            // Bold from the keyboard, 14 points typed, underline clicked.
            SetFocus(GetDlgItem(modal, cmb2));
            // Two steps down the style list end on bold without italic, as the weight and italic
            // checks below confirm. Tab then moves on to the size field, where the typed digits
            // land.
            ui.Press(VK_DOWN);
            ui.Press(VK_DOWN);
            ui.Press(VK_TAB);
            ui.Type("14");
            return true;
        case 1: ui.Click(GetDlgItem(modal, chx2), 3, 3); return true;
        case 2:
            ui.Click(GetDlgItem(modal, IDOK), 3, 3); return true;
        default: return false;
        }
    });
    ASSERT_TRUE(ChooseFont(&cf));
    EXPECT_EQ(sizeShown, "12");
    EXPECT_EQ(faceShown, face);
    EXPECT_EQ(colorShown, "Red");
    // The point size is in tenths of a point, so 14 points read 140.
    EXPECT_EQ(cf.iPointSize, 140);
    // 14 points at 96 dpi are 14 * 96 / 72 = 18.67 pixels, rounded to 19. The minus sign marks a
    // character height rather than a cell height.
    EXPECT_EQ(lf.lfHeight, -19);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfItalic, 0);
    EXPECT_NE(lf.lfUnderline, 0);
    EXPECT_EQ(lf.lfStrikeOut, 0);
    EXPECT_STREQ(lf.lfFaceName, face.c_str());
    EXPECT_EQ(cf.rgbColors, RGB(255, 0, 0));
    EXPECT_EQ(cf.nFontType, SCREEN_FONTTYPE | BOLD_FONTTYPE);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(CommonDialogTest, ChooseFontWithTemplateAndHookRefusesASizeThatIsNoNumber)
{
    LOGFONT lf{};
    lf.lfHeight = 20;
    CHOOSEFONT cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = owner_;
    cf.lpLogFont = &lf;
    cf.Flags = 0x50159; // screen fonts, hook, template, init, effects, must exist, TrueType only
    cf.lpfnHook = FontHook;
    cf.hInstance = module_;
    cf.lpTemplateName = MAKEINTRESOURCE(645);
    // Clears what an earlier run of the hook may have left, since the counts below are exact.
    g_fontHook = FontHookLog{};
    std::string complaint;
    int step = 0;
    ui.SetResponder([&](HWND modal) {
        // The message box has no face combo, which tells it from the font dialog. It is answered
        // without advancing the step, so the font dialog's next turn is still case 1.
        if (GetDlgItem(modal, cmb1) == nullptr) {
            complaint = Text(ui.FindById(modal, kMessageBoxTextId));
            ui.Press(VK_RETURN);
            return true;
        }
        switch (step++) {
        case 0:
            EXPECT_EQ(Caption(modal), "Text font");
            SetWindowText(GetDlgItem(modal, cmb3), "abc");
            ui.Press(VK_RETURN);
            return true;
        case 1:
            SetWindowText(GetDlgItem(modal, cmb3), "9");
            ui.Press(VK_RETURN);
            return true;
        default: return false;
        }
    });
    ASSERT_TRUE(ChooseFont(&cf));
    EXPECT_EQ(complaint, "Size must be a number.");
    // The hook gets the address of the caller's own CHOOSEFONT with WM_INITDIALOG.
    EXPECT_EQ(g_fontHook.initParam, reinterpret_cast<LPARAM>(&cf));
    // One OK for "abc", which was refused, and one for "9", which was taken.
    EXPECT_EQ(g_fontHook.okSeen, 2);
    EXPECT_TRUE(g_fontHook.customChecked);
    EXPECT_EQ(cf.iPointSize, 90);
    // 9 points at 96 dpi are 9 * 96 / 72 = 12 pixels, replacing the positive height of 20 given at
    // the start.
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(CommonDialogTest, ChooseFontCancelledLeavesTheLogFont)
{
    LOGFONT lf{};
    lf.lfHeight = -13;
    std::strcpy(lf.lfFaceName, "Unheard Of");
    CHOOSEFONT cf{};
    cf.lStructSize = sizeof cf;
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
    ui.SetResponder([&](HWND) {
        ui.Press(VK_ESCAPE);
        return true;
    });
    EXPECT_FALSE(ChooseFont(&cf));
    // ChooseFont answers FALSE both for cancel and for failure; an extended error of zero means
    // the user cancelled.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(lf.lfHeight, -13);
    EXPECT_STREQ(lf.lfFaceName, "Unheard Of");
}

// A classic face that is not installed starts as the family it is drawn
// with (a serif one for Times New Roman), so that OK keeps the face.
TEST_F(CommonDialogTest, ChooseFontShowsAClassicFaceAsTheFamilyItIsDrawnWith)
{
    HDC screen = GetDC(nullptr);
    int installed = 0;
    EnumFontFamilies(
        screen, nullptr,
        [](const LOGFONT* lf, const TEXTMETRIC*, DWORD, LPARAM data) {
            if (strcasecmp(lf->lfFaceName, "Liberation Serif") == 0)
                *reinterpret_cast<int*>(data) = 1;
            return 1;
        },
        reinterpret_cast<LPARAM>(&installed));
    ReleaseDC(nullptr, screen);
    // The substitute family has to be installed for the dialog to show it, so without it there is
    // nothing to check.
    if (installed == 0)
        GTEST_SKIP() << "Liberation Serif is not installed";
    LOGFONT lf{};
    lf.lfHeight = -16;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_ROMAN;
    std::strcpy(lf.lfFaceName, "Times New Roman");
    CHOOSEFONT cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = owner_;
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
    std::string faceShown;
    ui.SetResponder([&](HWND modal) {
        faceShown = Text(GetDlgItem(modal, cmb1));
        ui.Click(GetDlgItem(modal, IDOK), 3, 3);
        return true;
    });
    ASSERT_TRUE(ChooseFont(&cf));
    EXPECT_EQ(faceShown, "Liberation Serif");
    // OK writes back the family that was shown, so the caller's Times New Roman is replaced.
    EXPECT_STREQ(lf.lfFaceName, "Liberation Serif");
    EXPECT_TRUE(ui.Failures().empty());
}

} // namespace
