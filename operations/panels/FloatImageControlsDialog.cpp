/*
 * Runs a modal dialog whose controls write straight into the shared FloatImageControls record, so
 * settings take effect before OK is pressed. BindControls resets that record, saves a copy for
 * Cancel and adds the items. While a slider moves, its handler updates the record and the numbers;
 * its release handler also repaints the layer. OK or Cancel stores an outcome and closes the
 * dialog, and RunControlsDialog returns that outcome. The state in g_dialog lasts for one run,
 * while the remembered position outlives it.
 */
#include "operations/panels/FloatImageControlsDialog.h"

#include <cstdio>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "model/ImageToolCalls.h"
#include "model/ToolRepaint.h"
#include "platform/win/Dialogs.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/SliderItems.h"

namespace {

// While this is set it replaces the dialog entirely and its answer is passed on unchanged; null
// selects RunControlsDialog.
FloatImageControlsDialogRunner g_runner = nullptr;

constexpr int16_t kOpacityNumber = 20484;
constexpr int16_t kOpacitySlider = 20487;
constexpr int16_t kTemplateText = 20483;
constexpr int16_t kOpacityPicture = 20486;
constexpr int16_t kOpacityBitmap = 4130;
constexpr int16_t kBlendModeList = 20494;
constexpr int16_t kMoreButton = 20495;
constexpr int16_t kLinkBox = 20496;
constexpr int16_t kFirstRangeItem = 20498;
// Two sets of three rows with three items each make 18 consecutive ids, so ExpandedItem can test
// them as one range.
constexpr int16_t kLastRangeItem = 20515;
constexpr int16_t kFirstLabel = 20520;
constexpr int16_t kLastLabel = 20527;
constexpr int16_t kFirstModeString = 430;
constexpr int16_t kLastModeString = 432;
constexpr int16_t kTrackbarStyle = 2;

// The six range sliders: [set][row] with their low and high numbers. Row 0
// holds range [0] of a one-channel layer or [1] (red) of a colour layer.
struct RangeRow {
    int16_t low, high, slider;
};
// The ids interleave the sets: 20498 to 20500 are row 0 of the first set, 20501 to 20503 row 0 of
// the second. The first rows of both sets therefore end at 20503, a limit EnableExpandedItems
// depends on.
constexpr RangeRow kRows[2][3] = {
    {{20498, 20499, 20500}, {20504, 20505, 20506}, {20510, 20511, 20512}},
    {{20501, 20502, 20503}, {20507, 20508, 20509}, {20513, 20514, 20515}},
};

// The state of one run. The handlers take no arguments, so they find the window and the dialog
// here. An outcome that no button has set stays 0, the same answer as Cancel.
struct ControlsDialog {
    ImageWindowRecord* window = nullptr;
    WindowRef ref = kNoWindowRef;
    FloatImageControls saved;
    bool colour = false;
    int16_t compactWidth = 0, compactHeight = 0;
    int16_t expandedWidth = 0, expandedHeight = 0;
    int16_t outcome = 0;
    // The kit centres a dialog after its items are bound; the remembered
    // position is applied just after that, and moves until then are not
    // the user's.
    bool placing = false;
};
ControlsDialog g_dialog;

// Where the dialog was last moved or shown, for as long as the program runs.
bool g_placed = false;
// Meaningful only while g_placed is true.
ShortRect g_placement;

// Returns a reference into the shared record, so writing through it changes the live controls.
// Rows 0, 1 and 2 of a colour layer give indexes 1, 2 and 3. A one-channel layer uses index 0 for
// row 0; its other two rows still map to 2 and 3, but their items stay disabled.
FloatImageRange& RangeOf(int set, int row)
{
    FloatImageControls& c = GetFloatImageControls();
    const int index = row == 0 ? (g_dialog.colour ? 1 : 0) : row + 1;
    return set == 0 ? c.firstRanges[index] : c.secondRanges[index];
}

void ShowNumber(int16_t id, int value)
{
    // Room for seven characters and the terminator, ample for the values shown here, which end at
    // 255.
    char text[8];
    std::snprintf(text, sizeof text, "%d", value);
    SetDialogItemText(g_dialog.ref, id, text);
}

// Repaints the current plane where it lies in the image.
void RefreshLayer()
{
    const ImageDescriptorRecord* image = g_dialog.window != nullptr ? g_dialog.window->image : nullptr;
    // The current plane counts from 1, so 1 and 2 name planes[0] and planes[1]. Any other value
    // repaints nothing.
    if (image == nullptr || image->currentPlane < 1 || image->currentPlane > 2)
        return;
    const ImagePlaneDescriptor& plane = image->planes[image->currentPlane - 1];
    // The rectangle is built from the plane's origin in the image: a plane at x 40 that is 100
    // wide covers 40 to 140.
    const ShortRect area(plane.origin.x, plane.origin.y, static_cast<int16_t>(plane.origin.x + plane.width),
                         static_cast<int16_t>(plane.origin.y + plane.height));
    RefreshImageArea(&area);
}

// Also serves as the slider's change handler, so it stores and shows the value without repainting.
// OnOpacityRelease adds the repaint.
void StoreOpacity()
{
    const int16_t value = GetSliderValue(g_dialog.ref, kOpacitySlider, kSliderLowThumb);
    GetFloatImageControls().opacity = static_cast<uint16_t>(value < 0 ? 0 : (value > 100 ? 100 : value));
    ShowNumber(kOpacityNumber, GetFloatImageControls().opacity);
}

void OnOpacityRelease()
{
    StoreOpacity();
    RefreshLayer();
}

void OnModeChosen()
{
    // A null item value leaves the blend mode as it was, and an index outside 0 to 2 becomes 0.
    // The layer is repainted either way.
    if (const auto* index = static_cast<const int16_t*>(GetDialogItemValue(g_dialog.ref, kBlendModeList)))
        GetFloatImageControls().blendMode = static_cast<uint16_t>(*index < 0 || *index > 2 ? 0 : *index);
    RefreshLayer();
}

// Updates the record and the two numbers but not the slider. The casts check nothing, so callers
// pass bounds already limited to 0 to 255.
void SetRow(int set, int row, int low, int high)
{
    const RangeRow& r = kRows[set][row];
    FloatImageRange& range = RangeOf(set, row);
    range.low = static_cast<uint16_t>(low);
    range.high = static_cast<uint16_t>(high);
    ShowNumber(r.low, low);
    ShowNumber(r.high, high);
}

// The set and the row are template arguments because a slider callback takes no parameters.
template <int Set, int Row>
void OnRangeChange()
{
    const RangeRow& r = kRows[Set][Row];
    int low = GetSliderValue(g_dialog.ref, r.slider, kSliderLowThumb);
    int high = GetSliderValue(g_dialog.ref, r.slider, kSliderHighThumb);
    low = low < 0 ? 0 : (low > 255 ? 255 : low);
    // Keeps the range from turning over: a low thumb at 120 with a high thumb at 90 gives 120 and
    // 120.
    high = high < low ? low : (high > 255 ? 255 : high);
    SetRow(Set, Row, low, high);
    const auto* linked = static_cast<const int32_t*>(GetDialogItemValue(g_dialog.ref, kLinkBox));
    // Linking spreads a change to the other rows of the same set, not to the other set. A
    // one-channel layer stops here because its other rows are not in use.
    if (!g_dialog.colour || linked == nullptr || *linked == 0)
        return;
    for (int other = 0; other < 3; ++other) {
        if (other == Row)
            continue;
        const int16_t slider = kRows[Set][other].slider;
        SetSliderValue(g_dialog.ref, slider, kSliderLowThumb, static_cast<int16_t>(low));
        SetSliderValue(g_dialog.ref, slider, kSliderHighThumb, static_cast<int16_t>(high));
        // Stores and prints the other row directly, so the result does not depend on whether
        // moving its thumbs calls its change handler.
        SetRow(Set, other, low, high);
    }
}

template <int Set, int Row>
void OnRangeRelease()
{
    // Reads the thumbs again, so the final position is stored before the layer is repainted from
    // it.
    OnRangeChange<Set, Row>();
    RefreshLayer();
}

using RowProc = void (*)();
// Indexed like kRows, so the same set and row pick a slider and its handler.
constexpr RowProc kChangeProcs[2][3] = {
    {OnRangeChange<0, 0>, OnRangeChange<0, 1>, OnRangeChange<0, 2>},
    {OnRangeChange<1, 0>, OnRangeChange<1, 1>, OnRangeChange<1, 2>},
};
constexpr RowProc kReleaseProcs[2][3] = {
    {OnRangeRelease<0, 0>, OnRangeRelease<0, 1>, OnRangeRelease<0, 2>},
    {OnRangeRelease<1, 0>, OnRangeRelease<1, 1>, OnRangeRelease<1, 2>},
};

void CloseControls(int16_t outcome)
{
    g_dialog.outcome = outcome;
    EndModalUi();
    CloseDialogRecord(g_dialog.ref);
}

void OnOk()
{
    // The shared record is left as it stands, so the accepted settings stay in force after the
    // dialog closes.
    if (g_dialog.window != nullptr)
        AppendFloatControlsRecord(g_dialog.window->image, g_dialog.window->viewMask);
    CloseControls(1);
}

void OnCancel()
{
    // The saved copy holds the defaults set at opening, not the settings the layer had before the
    // dialog appeared.
    GetFloatImageControls() = g_dialog.saved;
    CloseControls(0);
    // Still finds the window after the close, because g_dialog is cleared only when
    // RunControlsDialog resumes.
    RefreshLayer();
}

bool ExpandedItem(int16_t id)
{
    // The tests leave out the ids between the groups, 20497 and 20516 to 20519, which the loop in
    // EnableExpandedItems also passes over.
    return id == kLinkBox || (id >= kFirstRangeItem && id <= kLastRangeItem) || (id >= kFirstLabel && id <= kLastLabel);
}

void EnableExpandedItems(bool colour, int32_t flag)
{
    HWND dialog = GetDialogWindow(g_dialog.ref);
    for (int16_t id = kLinkBox; id <= kLastLabel; ++id) {
        if (!ExpandedItem(id))
            continue;
        // A one-channel layer has ranges [0] only: the first row of each set.
        const bool firstRows = id >= kFirstRangeItem && id <= 20503;
        // For a one-channel layer only 20498 to 20503 come on; the link box and the labels need a
        // colour layer. A zero flag turns the whole group off.
        const int32_t on = flag && (colour || firstRows) ? 1 : 0;
        // The numbers and labels are plain controls the kit does not bind.
        EnableDialogItem(g_dialog.ref, id, on);
        if (HWND control = dialog != nullptr ? GetDlgItem(dialog, id) : nullptr)
            EnableWindow(control, on ? TRUE : FALSE);
    }
}

void OnExpand()
{
    ResizeDialogClient(g_dialog.ref, g_dialog.expandedWidth, g_dialog.expandedHeight);
    // Expanding is one way within a run: the button disappears and no handler returns to the
    // compact size.
    ShowDialogItem(g_dialog.ref, kMoreButton, 0);
    EnableExpandedItems(g_dialog.colour, 1);
    if (HWND dialog = GetDialogWindow(g_dialog.ref))
        InvalidateRect(dialog, nullptr, TRUE);
}

constexpr UINT_PTR kPlaceTimer = 228;

void OnMoved()
{
    if (g_dialog.placing)
        return;
    GetDialogRect(g_dialog.ref, &g_placement);
    g_placed = true;
}

void OnPlaceTimer()
{
    HWND dialog = GetDialogWindow(g_dialog.ref);
    // A Windows timer repeats until it is killed, so this makes it fire once.
    if (dialog != nullptr)
        KillTimer(dialog, kPlaceTimer);
    if (!g_dialog.placing)
        return;
    ShortRect now;
    GetDialogRect(g_dialog.ref, &now);
    // Only the corner is restored. The size comes from the present rectangle, since the remembered
    // one may date from an expanded dialog. In the first run there is nothing to restore and the
    // dialog stays where it is.
    if (g_placed)
        MoveDialogWindow(g_dialog.ref, g_placement.left, g_placement.top, static_cast<int16_t>(now.right - now.left),
                         static_cast<int16_t>(now.bottom - now.top), TRUE);
    // Cleared after the move above, so that OnMoved ignores that move, but before the direct call
    // below, which has to record the final place.
    g_dialog.placing = false;
    OnMoved();
    if (dialog != nullptr)
        InvalidateRect(dialog, nullptr, TRUE);
}

// Whether two records composite a layer alike: the opacity, the mode and
// the eight ranges.
bool BlendsAlike(const FloatImageControls& a, const FloatImageControls& b)
{
    if (a.opacity != b.opacity || a.blendMode != b.blendMode)
        return false;
    for (int k = 0; k < 4; ++k)
        if (a.firstRanges[k].low != b.firstRanges[k].low || a.firstRanges[k].high != b.firstRanges[k].high ||
            a.secondRanges[k].low != b.secondRanges[k].low || a.secondRanges[k].high != b.secondRanges[k].high)
            return false;
    return true;
}

void BindControls()
{
    const WindowRef ref = g_dialog.ref;
    // A copy, since the reset overwrites the shared record and the two are then compared.
    const FloatImageControls before = GetFloatImageControls();
    ResetFloatImageControls();
    // The dialog starts from the defaults: a layer shown with other settings
    // (pasted at 25 percent, say) is shown again as it now stands, so that
    // what the image shows is what the dialog says and what putting the
    // layer down will give.
    if (!BlendsAlike(before, GetFloatImageControls()))
        RefreshLayer();
    FloatImageControls& controls = GetFloatImageControls();
    const ImageDescriptorRecord* image = g_dialog.window != nullptr ? g_dialog.window->image : nullptr;
    int depth = 0;
    // Without an image or a valid current plane the depth stays 0 and the layer is treated as
    // one-channel.
    if (image != nullptr && image->currentPlane >= 1 && image->currentPlane <= 2)
        depth = image->planes[image->currentPlane - 1].depth;
    g_dialog.colour = depth >= 24;
    controls.isColourLayer = g_dialog.colour ? 1 : 0;

    BindPushButton(ref, IDOK, OnOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    BindPushButton(ref, kMoreButton, OnExpand);
    // Taken after the reset and after isColourLayer is set, so Cancel restores the defaults
    // together with the right layer kind.
    g_dialog.saved = controls;
    if (DialogRecord* record = GetDialogRecord(ref)) {
        record->moveHook = OnMoved;
        record->timerHook = OnPlaceTimer;
    }

    BindStaticText(ref, kTemplateText, nullptr, 0, 0);
    BindPictureItem(ref, kOpacityPicture, kOpacityBitmap, 0, nullptr);
    BindStaticInteger(ref, kOpacityNumber, controls.opacity, 1, 0, 0, 0, nullptr);
    AddSliderItem(ref, kOpacitySlider, 0, 100, static_cast<int16_t>(controls.opacity), 0, kTrackbarStyle,
                  OnOpacityRelease, StoreOpacity);
    BindComboBoxStringRange(ref, kBlendModeList, kFirstModeString, kFirstModeString, kLastModeString,
                            static_cast<int16_t>(controls.blendMode), OnModeChosen, 0);
    BindCheckBox(ref, kLinkBox, 0, nullptr);
    SetDialogItemText(ref, 20521, g_dialog.colour ? "Red" : "Value");
    SetDialogItemText(ref, 20525, g_dialog.colour ? "Red" : "Value");
    for (int set = 0; set < 2; ++set) {
        for (int row = 0; row < 3; ++row) {
            const RangeRow& r = kRows[set][row];
            const FloatImageRange range = RangeOf(set, row);
            const int16_t style = row == 0 ? (g_dialog.colour ? 5 : 4) : (row == 1 ? 6 : 7);
            ShowNumber(r.low, range.low);
            ShowNumber(r.high, range.high);
            AddSliderItem(ref, r.slider, 0, 255, static_cast<int16_t>(range.low), static_cast<int16_t>(range.high),
                          style, kReleaseProcs[set][row], kChangeProcs[set][row]);
        }
    }

    // The dialog comes back where it was last, for as long as the program
    // runs: placed once the kit has centred it.
    g_dialog.placing = true;
    // The timer's message is delivered only when messages are next dispatched, so the placing
    // happens after this function has finished.
    if (HWND dialog = GetDialogWindow(ref))
        SetTimer(dialog, kPlaceTimer, 1, nullptr);
    ShortRect cancel, last;
    GetDialogItemRect(ref, IDCANCEL, &cancel);
    // The expanded height is measured to the lowest slider in use: 20515 for a colour layer, 20503
    // for a one-channel layer.
    GetDialogItemRect(ref, g_dialog.colour ? kLastRangeItem : kRows[1][0].slider, &last);
    // The compact size is derived from the Cancel button, so anything meant to show in the compact
    // dialog must lie within its right and bottom edges plus these margins.
    g_dialog.compactWidth = static_cast<int16_t>(cancel.right + 14);
    g_dialog.compactHeight = static_cast<int16_t>(cancel.bottom + 24);
    g_dialog.expandedWidth = g_dialog.compactWidth;
    g_dialog.expandedHeight = static_cast<int16_t>(last.bottom + 10);
    // Disabled as well as outside the compact area, so the Tab key cannot move to an item that is
    // out of sight.
    EnableExpandedItems(g_dialog.colour, 0);
    ResizeDialogClient(ref, g_dialog.compactWidth, g_dialog.compactHeight);
}

int16_t RunControlsDialog(ImageWindowRecord* window)
{
    g_dialog = ControlsDialog{};
    g_dialog.window = window;
    // A refused reservation (-1) is answered as it is.
    const WindowRef ref = OpenDialogRecord(0, kFloatImageControlsDialog, BindControls);
    if (ref == kNoWindowRef)
        return -1;
    // BindControls and the handlers reach the dialog through this field, so it is set before the
    // modal run starts.
    g_dialog.ref = ref;
    // Zero means the dialog was not shown, so no button handler has closed the record and it is
    // closed here. After a completed run CloseControls has already done that.
    if (RunModalDialog(ref, kFloatImageControlsDialog) == 0) {
        CloseDialogRecord(ref);
        g_dialog = ControlsDialog{};
        return 0;
    }
    // Copied out before the next line wipes the state.
    const int16_t outcome = g_dialog.outcome;
    g_dialog = ControlsDialog{};
    return outcome;
}

} // namespace

int16_t RunFloatImageControlsDialog(ImageWindowRecord* window)
{
    return g_runner != nullptr ? g_runner(window) : RunControlsDialog(window);
}

void SetFloatImageControlsDialogRunner(FloatImageControlsDialogRunner runner) { g_runner = runner; }

