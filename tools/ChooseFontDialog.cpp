// Choose Font with the program's template: the dialog's own colour list
// gives way to a swatch and a button that opens the colour picker, and two
// check boxes (mask smoothing and "locked") ride along with the font.
#include <cstring>
#include <string>

#include "model/HsbColor.h"
#include "services/EngineServices.h"
#include "services/HelpContext.h"
#include "services/ProgressWindow.h"
#include "services/WindowHelpers.h"
#include "tools/ColorPicker.h"
#include "tools/TextStyle.h"

namespace {

constexpr int kColorLabelItem = 1091; // the dialog's own colour label and list
constexpr int kColorListItem = 1139;
constexpr int kHelpButtonItem = 1038;

// One for the program: kept between dialogs.
struct ChooseFontShared {
    // The check boxes' states: seeded before the dialog opens and read back on OK, so Cancel
    // leaves the seeded values.
    int32_t firstOption = 0;
    int32_t secondOption = 0;
    // Red, green, blue. The picker's result lands here at once, before the font dialog is
    // confirmed.
    uint8_t color[3] = {};
    ShortRect swatch;
    // The size box's text as the dialog opened, and whether OK found it so.
    std::string shownSize;
    bool sizeKept = false;
};
ChooseFontShared g_shared;

std::string SizeText(HWND dialog)
{
    char text[32] = "";
    GetDlgItemText(dialog, cmb3, text, sizeof text);
    return text;
}

COLORREF SharedColor() { return RGB(g_shared.color[0], g_shared.color[1], g_shared.color[2]); }

// Stores the frame's rectangle in the dialog's client coordinates, or an empty one when the frame
// is not found, which makes PaintSwatch draw nothing.
void FindSwatch(HWND dialog)
{
    HWND frame = GetDlgItem(dialog, kChooseFontSwatch);
    RECT r{};
    if (frame == nullptr || !GetWindowRect(frame, &r)) {
        g_shared.swatch = ShortRect();
        return;
    }
    POINT corner{r.left, r.top};
    ScreenToClient(dialog, &corner);
    // The shift from screen to client, applied to all four sides: a left edge at 500 on the screen
    // and 20 in the client gives -480, so a right edge at 540 becomes 60.
    const LONG dx = corner.x - r.left;
    const LONG dy = corner.y - r.top;
    g_shared.swatch = ShortRect(static_cast<int16_t>(r.left + dx), static_cast<int16_t>(r.top + dy),
                                static_cast<int16_t>(r.right + dx), static_cast<int16_t>(r.bottom + dy));
}

void PaintSwatch(HWND dialog)
{
    if (g_shared.swatch.IsEmpty())
        return;
    HDC dc = GetDC(dialog);
    if (dc == nullptr)
        return;
    // Pen and brush share the colour, so the rectangle shows no outline of its own.
    HPEN pen = CreatePen(PS_SOLID, 1, SharedColor());
    HBRUSH brush = CreateSolidBrush(SharedColor());
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Rectangle(dc, g_shared.swatch.left, g_shared.swatch.top, g_shared.swatch.right, g_shared.swatch.bottom);
    // The old objects go back first: GDI does not delete a pen or brush that is still selected.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
    ReleaseDC(dialog, dc);
}

void PickColor(HWND dialog)
{
    EnableWindow(dialog, FALSE);
    uint8_t rgb[4] = {g_shared.color[0], g_shared.color[1], g_shared.color[2], 0};
    // Its CMYK form too: a CMYK picture opens the picker on that.
    uint8_t cmyk[4] = {};
    CmykFromRgb(rgb[0], rgb[1], rgb[2], &cmyk[0], &cmyk[1], &cmyk[2], &cmyk[3]);
    // The picker works on local copies. Three bytes of the RGB form are taken back, and the CMYK
    // form is dropped.
    RunColorPicker(rgb, cmyk, nullptr, 1, dialog);
    std::memcpy(g_shared.color, rgb, 3);
    EnableWindow(dialog, TRUE);
    // The picker gives the engine windows back when it closes; the font
    // dialog still holds them.
    DisableEngineWindows();
    BeginModalUi();
    PaintSwatch(dialog);
}

UINT_PTR ChooseFontHook(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        CenterDialogWindow(dialog);
        ShowWindow(GetDlgItem(dialog, kColorLabelItem), SW_HIDE);
        ShowWindow(GetDlgItem(dialog, kColorListItem), SW_HIDE);
        FindSwatch(dialog);
        PaintSwatch(dialog);
        CheckDlgButton(dialog, kChooseFontFirstOption, g_shared.firstOption != 0 ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, kChooseFontLockedOption, g_shared.secondOption != 0 ? BST_CHECKED : BST_UNCHECKED);
        // The hook gets this message after the dialog has handled it, so the size box is already
        // filled.
        g_shared.shownSize = SizeText(dialog);
        g_shared.sizeKept = false;
        break;
    // Drawn through GetDC, which leaves the update region alone for the dialog's own painting.
    case WM_PAINT: PaintSwatch(dialog); break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            g_shared.firstOption = IsDlgButtonChecked(dialog, kChooseFontFirstOption) == BST_CHECKED ? 1 : 0;
            g_shared.secondOption = IsDlgButtonChecked(dialog, kChooseFontLockedOption) == BST_CHECKED ? 1 : 0;
            // Compared as text, so "12" retyped as "12.0" counts as changed. It has to be read
            // here, while the controls still exist.
            g_shared.sizeKept = SizeText(dialog) == g_shared.shownSize;
            break;
        case kHelpButtonItem: ShowHelpForContext(kChooseFontTemplate); break;
        case kChooseFontColorButton: PickColor(dialog); break;
        default: break;
        }
        break;
    default: break;
    }
    return 0; // the dialog's own handling always follows
}

} // namespace

int32_t ChooseFontFirstOption() { return g_shared.firstOption; }

bool ChooseFontSizeKept() { return g_shared.sizeKept; }

COLORREF ChooseFontColor() { return SharedColor(); }

// Seeds what the hook shows at the opening. The size fields are left out, since the hook sets them
// itself.
void SetChooseFontState(int32_t firstOption, int32_t secondOption, COLORREF color)
{
    g_shared.firstOption = firstOption;
    g_shared.secondOption = secondOption;
    g_shared.color[0] = GetRValue(color);
    g_shared.color[1] = GetGValue(color);
    g_shared.color[2] = GetBValue(color);
}

int RunChooseFontDialog(CHOOSEFONT* chooseFont, int32_t* firstOption, int32_t* secondOption)
{
    if (chooseFont == nullptr || firstOption == nullptr || secondOption == nullptr)
        return 0;
    // The dialog works on a copy so that Cancel leaves the caller's structure as it was. The copy
    // still points to the caller's LOGFONT.
    CHOOSEFONT copy = *chooseFont;
    SetChooseFontState(*firstOption, *secondOption, chooseFont->rgbColors);
    DisableEngineWindows();
    BeginModalUi();
    copy.lStructSize = static_cast<DWORD>(sizeof(CHOOSEFONT));
    copy.hwndOwner = GetEngineOwnerWindow();
    copy.hDC = nullptr;
    // The caller's flags, hook, template and size limits are replaced, so they have no effect.
    copy.Flags = kChooseFontFlags;
    copy.lCustData = 0;
    copy.lpfnHook = ChooseFontHook;
    copy.lpTemplateName = MAKEINTRESOURCE(kChooseFontTemplate);
    copy.hInstance = GetEngineResourceInstance();
    copy.lpszStyle = nullptr;
    copy.nFontType = SCREEN_FONTTYPE;
    copy.nSizeMin = 0;
    copy.nSizeMax = 0;
    // Returns when the dialog closes; by then the hook has filled g_shared.
    const BOOL confirmed = ::ChooseFont(&copy);
    (void)CommDlgExtendedError();
    EndModalUi();
    UpdateProgress(0, 0);
    EnableEngineWindows();
    // On OK the whole copy goes back, including the owner, hook and template set above.
    if (confirmed) {
        // The swatch may have changed the colour.
        copy.rgbColors = SharedColor();
        *chooseFont = copy;
        *firstOption = g_shared.firstOption;
        *secondOption = g_shared.secondOption;
    }
    return confirmed;
}
