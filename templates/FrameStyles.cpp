/*
 * Holds the default styles for rectangle and ellipse frames and runs the dialog that edits a
 * style. The dialog works on shared state: RunOutlineDialog fills it, the item callbacks use it,
 * and it is cleared when the dialog ends. Colour picks go to working copies, and the caller's
 * style is written only by OnOk. New frames copy a default after its colours have been refreshed.
 */
#include "templates/FrameStyles.h"

#include <cstring>

#include "platform/win/Dialogs.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "templates/DialogColourSwatches.h"
#include "templates/TemplateShape.h"

namespace {

ShapeStyle StartupFrameStyle()
{
    ShapeStyle style;
    // 3 pixels, at 256 to the pixel. The colours set here last until RefreshFrameStyleColors first
    // runs on the default.
    style.lineWidth = 768;
    style.lineColour[0] = 0;
    style.lineColour[1] = 0;
    style.lineColour[2] = 255;
    style.fillMode = kFillNone;
    style.fillColour[0] = 0;
    style.fillColour[1] = 0;
    style.fillColour[2] = 255;
    style.lineStyle = kLinePlain;
    style.locked = 0;
    return style;
}

ShapeStyle g_rectDefault = StartupFrameStyle();
ShapeStyle g_ellipseDefault = StartupFrameStyle();

// The dialog while it runs.
struct OutlineDialogState {
    // Also marks the dialog as running: RunOutlineDialog refuses to start while it is set.
    WindowRef ref = kNoWindowRef;
    ShapeStyle* style = nullptr;
    int32_t mode = 0;
    // The swatches write into these copies, so cancelling drops the picks without touching the
    // style.
    uint8_t lineColour[3] = {};
    uint8_t fillColour[3] = {};
    int result = 0;
};
OutlineDialogState g_dialog;

int16_t SelectedButton()
{
    // The group's choice is read through its first button; without a value it counts as plain.
    const auto* selected = static_cast<const int16_t*>(GetDialogItemValue(g_dialog.ref, kOutlinePlainButton));
    return selected != nullptr ? *selected : kOutlinePlainButton;
}

void EnableWidthForButton(int16_t button)
{
    // Shadow and corner marks take no width from the user. OnOk still reads the field whichever
    // button is chosen.
    const bool widthless = button == kOutlineShadowButton || button == kOutlineCornerMarksButton;
    EnableDialogItem(g_dialog.ref, kOutlineWidthField, widthless ? 0 : 1);
}

void OnOk()
{
    ShapeStyle* style = g_dialog.style;
    const auto* width = static_cast<const int32_t*>(GetDialogItemValue(g_dialog.ref, kOutlineWidthField));
    int32_t pixels = width != nullptr ? *width : 0;
    // Limits the number before it is scaled by 256 into 16 bits; 3 pixels are stored as 768. A
    // missing value counts as 0.
    pixels = pixels < 0 ? 0 : (pixels > kOutlineWidthLimit ? kOutlineWidthLimit : pixels);
    style->lineWidth = static_cast<int16_t>(pixels * 256);
    // The dialog offers no fill mode, so an accepted style ends up without fill whatever it had
    // before.
    style->fillMode = kFillNone;
    style->lineStyle = LineStyleForOutlineButton(SelectedButton());
    std::memcpy(style->lineColour, g_dialog.lineColour, 3);
    std::memcpy(style->fillColour, g_dialog.fillColour, 3);
    const auto* locked = static_cast<const int32_t*>(GetDialogItemValue(g_dialog.ref, kOutlineLockedBox));
    style->locked = locked != nullptr && *locked != 0 ? 1 : 0;
    // All items are read before the record is closed, and the result is set for RunOutlineDialog
    // to return.
    g_dialog.result = 1;
    CloseDialogRecord(g_dialog.ref);
}

void OnCancel()
{
    g_dialog.result = 0;
    CloseDialogRecord(g_dialog.ref);
}

void BindOutlineItems()
{
    const WindowRef ref = g_dialog.ref;
    const ShapeStyle& style = *g_dialog.style;
    BindPushButton(ref, IDOK, OnOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    // The field edits whole pixels, so any fraction of a pixel in the stored width is lost on OK.
    int32_t pixels = StyleDrawingWidth(style);
    if (pixels < 0)
        pixels = 0;
    BindEditInteger(ref, kOutlineWidthField, 0, kOutlineWidthLimit, pixels, 1, 0, 0, 0, nullptr, 0);
    const int16_t button = OutlineButtonForLineStyle(style.lineStyle);
    BindRadioGroup(ref, 0, kOutlinePlainButton, kOutlineDoubleLineButton, button,
                   [] { EnableWidthForButton(SelectedButton()); });
    BindColourSwatchPair(ref, kOutlineLineSwatch, g_dialog.lineColour, kOutlineFillSwatch, g_dialog.fillColour);
    BindCheckBox(ref, kOutlineLockedBox, style.locked != 0 ? 1 : 0, nullptr);
    // Sets the width field for the starting button; the group's callback handles later choices.
    EnableWidthForButton(button);
}

} // namespace

ShapeStyle& DefaultRectFrameStyle() { return g_rectDefault; }
ShapeStyle& DefaultEllipseFrameStyle() { return g_ellipseDefault; }

void ResetFrameStyles()
{
    g_rectDefault = StartupFrameStyle();
    g_ellipseDefault = StartupFrameStyle();
}

// Sets the line to dark blue and the fill to the current background colour. The Init and Edit
// functions run this on the default first, so colours saved there do not carry over, while width,
// line style and lock do.
void RefreshFrameStyleColors(ShapeStyle* style)
{
    style->lineColour[0] = 0;
    style->lineColour[1] = 0;
    style->lineColour[2] = 128;
    std::memcpy(style->fillColour, GetBackgroundColor(), 3);
}

void InitRectFrameStyle(ShapeStyle* style)
{
    RefreshFrameStyleColors(&g_rectDefault);
    *style = g_rectDefault;
}

void InitEllipseFrameStyle(ShapeStyle* style)
{
    RefreshFrameStyleColors(&g_ellipseDefault);
    *style = g_ellipseDefault;
}

void ScaleStyleWidth(ShapeStyle* style, int16_t fromX, int16_t, int16_t toX, int16_t)
{
    // Only the horizontal resolutions count; the vertical ones are ignored.
    style->lineWidth = ScaleLineWidth(style->lineWidth, fromX, toX);
}

// The inverse of LineStyleForOutlineButton. A new line style needs a case in both, or it turns
// into plain when the dialog is accepted.
int16_t OutlineButtonForLineStyle(int32_t lineStyle)
{
    switch (lineStyle) {
    case kLineDropShadow: return kOutlineShadowButton;
    case kLineMat: return kOutlineMatButton;
    case kLineDoubleMat: return kOutlineDoubleMatButton;
    case kLineDouble: return kOutlineDoubleLineButton;
    case kLineCornerMarks: return kOutlineCornerMarksButton;
    default: return kOutlinePlainButton;
    }
}

int32_t LineStyleForOutlineButton(int16_t button)
{
    switch (button) {
    case kOutlineShadowButton: return kLineDropShadow;
    case kOutlineMatButton: return kLineMat;
    case kOutlineCornerMarksButton: return kLineCornerMarks;
    case kOutlineDoubleMatButton: return kLineDoubleMat;
    case kOutlineDoubleLineButton: return kLineDouble;
    default: return kLinePlain;
    }
}

// Returns 1 only after OK. A null style, a dialog already running or one that cannot be opened
// gives 0 and leaves the style unchanged.
int RunOutlineDialog(ShapeStyle* style, int32_t mode)
{
    if (style == nullptr || g_dialog.ref != kNoWindowRef)
        return 0;
    g_dialog = OutlineDialogState{};
    g_dialog.style = style;
    g_dialog.mode = mode;
    std::memcpy(g_dialog.lineColour, style->lineColour, 3);
    std::memcpy(g_dialog.fillColour, style->fillColour, 3);
    const WindowRef ref = OpenDialogRecord(0, kOutlineDialogTemplate, [] { BindOutlineItems(); });
    if (ref == kNoWindowRef) {
        g_dialog = OutlineDialogState{};
        return 0;
    }
    // Must be set before BindOutlineItems runs, since that takes the dialog from the shared state.
    g_dialog.ref = ref;
    if (RunModalDialog(ref, kOutlineDialogTemplate) == 0)
        CloseDialogRecord(ref); // the dialog could not be made; the box has been shown
    // Read before the reset, which clears it along with the reference and so allows the next run.
    const int result = g_dialog.result;
    g_dialog = OutlineDialogState{};
    return result;
}

int EditRectFrameStyle()
{
    // Happens before the dialog opens, so the refreshed colours stay in the default even after a
    // cancel.
    RefreshFrameStyleColors(&g_rectDefault);
    return RunOutlineDialog(&g_rectDefault, kOutlineRectDefault);
}

int EditEllipseFrameStyle()
{
    RefreshFrameStyleColors(&g_ellipseDefault);
    return RunOutlineDialog(&g_ellipseDefault, kOutlineEllipseDefault);
}
