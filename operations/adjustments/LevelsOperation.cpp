/*
 * Runs the dialog that edits input and output points per channel and turns them into remap tables.
 * Its state is one global object, because the dialog callbacks receive no operation. The slider
 * and edit callbacks store a control's value in the current record, mirror it in the matching
 * controls and have the tables rebuilt from the records. Slider moves stop at the tables, while
 * releases and edits also update the preview. OptionsDialog allocates tables and histograms, opens
 * the dialog, and afterwards ends the preview and clears the global state.
 */
#include "operations/adjustments/LevelsOperation.h"

#include <algorithm>

#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "model/SelectionOutline.h"
#include "operations/adjustments/AdjustmentTables.h"
#include "platform/win/Dialogs.h"
#include "services/DialogItems.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/SliderItems.h"
#include "services/Status.h"
#include "services/Units.h"

namespace {

// Record 0 is the composite and 1 to 4 are the channels, the same numbering SelectHistogramChannel
// uses.
constexpr int kRecords = 5;
// The preview check box shows bit 0x0002 of the preview flags: the palette
// preview switched off, so the window redraws through the tables.
constexpr uint16_t kPalettePreviewOff = 0x0002;

// The dialog while it is up; one levels dialog at a time.
struct LevelsDialog {
    // Null while no dialog is up; the callbacks and GetOpenLevelsRecords test it for that.
    LevelsOperation* op = nullptr;
    WindowRef ref = kNoWindowRef;
    LevelsRecord records[kRecords];
    // Index into records, and also the entry of the channel box and the number of the histogram
    // shown, so the three have to change together.
    int16_t currentChannel = 0;
    int16_t imageType = 0;
    int16_t tableKind = 1;
    // Off while the dialog sets its own controls, so that they do not feed
    // back into the records.
    bool callbacksEnabled = false;
    // 1 cancelled (also when the dialog never came up), 0 OK.
    int16_t outcome = 1;

    LevelsRecord& Current() { return records[currentChannel]; }
};
LevelsDialog g_levels;

void ResetRecords()
{
    for (LevelsRecord& record : g_levels.records)
        record = LevelsRecord{};
    g_levels.currentChannel = 0;
}

// Edit items exchange 32-bit values, as ReadLevelEdit reads them back, so the parameter widens the
// 16-bit levels before their address is passed.
void SetEditValue(int16_t id, int32_t value) { SetDialogItemValue(g_levels.ref, id, &value); }

// The controls from the current record and channel.
void SynchroniseControls()
{
    const WindowRef ref = g_levels.ref;
    const LevelsRecord& r = g_levels.Current();
    g_levels.callbacksEnabled = false;
    SetSliderValue(ref, kLevelsInputSlider, kSliderLowThumb, r.inLow);
    SetSliderValue(ref, kLevelsInputSlider, kSliderMiddleThumb, r.mid);
    SetSliderValue(ref, kLevelsInputSlider, kSliderHighThumb, r.inHigh);
    SetSliderValue(ref, kLevelsOutputSlider, kSliderLowThumb, r.outLow);
    SetSliderValue(ref, kLevelsOutputSlider, kSliderHighThumb, r.outHigh);
    SetEditValue(kLevelsInLowItem, r.inLow);
    SetEditValue(kLevelsInHighItem, r.inHigh);
    SetEditValue(kLevelsRatioItem, LevelsMidRatio(r));
    SetEditValue(kLevelsOutLowItem, r.outLow);
    SetEditValue(kLevelsOutHighItem, r.outHigh);
    const int16_t channel = g_levels.currentChannel;
    // Unlike the edits, the channel box exchanges a 16-bit index; OnChannelChosen reads it the
    // same way.
    SetDialogItemValue(ref, kLevelsChannelItem, &channel);
    g_levels.callbacksEnabled = true;
}

void Apply()
{
    if (g_levels.op != nullptr)
        g_levels.op->ApplyLevels(g_levels.records);
}

void UpdateShownPreview()
{
    if (g_levels.op != nullptr)
        g_levels.op->UpdatePreview();
}

// After the tables changed wholesale: controls, tables, preview, and the
// composite chart, which follows the channel tables.
void AfterWholesaleChange()
{
    LevelsOperation* op = g_levels.op;
    if (op == nullptr)
        return;
    SynchroniseControls();
    // The tables have to be rebuilt before the composite chart, since SelectHistogramChannel(0)
    // moves the channel counts through them.
    Apply();
    op->UpdatePreview();
    // With one table the composite does not depend on the remap, so its chart has nothing new to
    // show.
    if (g_levels.currentChannel == 0 && g_levels.tableKind != kTableKindOne) {
        op->SelectHistogramChannel(0);
        op->RedrawHistogram();
    }
}

// ---- Callbacks ----------------------------------------------------------------------

void OnChartPaint(ShortRect)
{
    if (g_levels.op != nullptr)
        g_levels.op->RedrawHistogram();
}

void OnInputSliderMoving()
{
    if (!g_levels.callbacksEnabled)
        return;
    const WindowRef ref = g_levels.ref;
    LevelsRecord& r = g_levels.Current();
    // The callback is not told which thumb moved, so all three are read and compared. If none
    // differs, the tables need no rebuild.
    const int16_t low = GetSliderValue(ref, kLevelsInputSlider, kSliderLowThumb);
    const int16_t high = GetSliderValue(ref, kLevelsInputSlider, kSliderHighThumb);
    const int16_t mid = GetSliderValue(ref, kLevelsInputSlider, kSliderMiddleThumb);
    if (low == r.inLow && high == r.inHigh && mid == r.mid)
        return;
    g_levels.callbacksEnabled = false;
    if (low != r.inLow) {
        r.inLow = low;
        SetEditValue(kLevelsInLowItem, low);
    }
    if (high != r.inHigh) {
        r.inHigh = high;
        SetEditValue(kLevelsInHighItem, high);
    }
    // The ratio depends on all three input points, so it is shown anew whichever thumb moved.
    r.mid = mid;
    SetEditValue(kLevelsRatioItem, LevelsMidRatio(r));
    g_levels.callbacksEnabled = true;
    // The preview is not updated during a drag; OnInputSliderSet does that on release.
    Apply();
}

void OnOutputSliderMoving()
{
    if (!g_levels.callbacksEnabled)
        return;
    const WindowRef ref = g_levels.ref;
    LevelsRecord& r = g_levels.Current();
    const int16_t low = GetSliderValue(ref, kLevelsOutputSlider, kSliderLowThumb);
    const int16_t high = GetSliderValue(ref, kLevelsOutputSlider, kSliderHighThumb);
    if (low == r.outLow && high == r.outHigh)
        return;
    g_levels.callbacksEnabled = false;
    if (low != r.outLow) {
        r.outLow = low;
        SetEditValue(kLevelsOutLowItem, low);
    }
    if (high != r.outHigh) {
        r.outHigh = high;
        SetEditValue(kLevelsOutHighItem, high);
    }
    g_levels.callbacksEnabled = true;
    Apply();
}

// A release: the last position (a release can come without a move before
// it), then the preview.
void OnInputSliderSet()
{
    OnInputSliderMoving();
    UpdateShownPreview();
}

void OnOutputSliderSet()
{
    OnOutputSliderMoving();
    UpdateShownPreview();
}

// The typed value of an edit, held to 0..255; false for text that is no
// number.
bool ReadLevelEdit(int16_t id, int16_t* level)
{
    const auto* value = static_cast<const int32_t*>(GetDialogItemValue(g_levels.ref, id));
    // The caller drops the edit in this case, so the record keeps its last level while the text is
    // no number.
    if (value == nullptr || *value == kNotADialogNumber)
        return false;
    *level = static_cast<int16_t>(std::clamp(*value, 0, 255));
    return true;
}

// An edit of one level: store it, move its thumb, rebuild and preview.
void OnLevelEdit(int16_t code, int16_t id, int16_t LevelsRecord::*field, int16_t slider, int16_t thumb)
{
    if (!g_levels.callbacksEnabled || code != kEditChanged)
        return;
    int16_t level = 0;
    if (!ReadLevelEdit(id, &level))
        return;
    LevelsRecord& r = g_levels.Current();
    // This also ends typed values that clamp to the level already held, such as 300 when the
    // record has 255.
    if (level == r.*field)
        return;
    r.*field = level;
    g_levels.callbacksEnabled = false;
    SetSliderValue(g_levels.ref, slider, thumb, level);
    // The input points enter the ratio, the output points do not.
    if (slider == kLevelsInputSlider)
        SetEditValue(kLevelsRatioItem, LevelsMidRatio(r));
    g_levels.callbacksEnabled = true;
    Apply();
    UpdateShownPreview();
}

void OnInLowEdit(int16_t code)
{
    OnLevelEdit(code, kLevelsInLowItem, &LevelsRecord::inLow, kLevelsInputSlider, kSliderLowThumb);
}
void OnInHighEdit(int16_t code)
{
    OnLevelEdit(code, kLevelsInHighItem, &LevelsRecord::inHigh, kLevelsInputSlider, kSliderHighThumb);
}
void OnOutLowEdit(int16_t code)
{
    OnLevelEdit(code, kLevelsOutLowItem, &LevelsRecord::outLow, kLevelsOutputSlider, kSliderLowThumb);
}
void OnOutHighEdit(int16_t code)
{
    OnLevelEdit(code, kLevelsOutHighItem, &LevelsRecord::outHigh, kLevelsOutputSlider, kSliderHighThumb);
}

// Turns the typed ratio into a mid point for the current input points. The typed text is not
// rewritten, since several ratios share a mid point: with inputs 0 and 255, both 100 and 101 give
// 128, and writing back would replace 101 with 100.
void OnRatioEdit(int16_t code)
{
    if (!g_levels.callbacksEnabled || code != kEditChanged)
        return;
    const auto* value = static_cast<const int32_t*>(GetDialogItemValue(g_levels.ref, kLevelsRatioItem));
    if (value == nullptr || *value == kNotADialogNumber)
        return;
    LevelsRecord& r = g_levels.Current();
    // 25500 is the largest ratio LevelsMidRatio gives for levels in range: inputs 0 and 255 with
    // mid 255 yield 255 * 100 / 1.
    const int16_t mid = LevelsMidFromRatio(r, std::clamp(*value, 0, 25500));
    if (mid == r.mid)
        return;
    r.mid = mid;
    g_levels.callbacksEnabled = false;
    SetSliderValue(g_levels.ref, kLevelsInputSlider, kSliderMiddleThumb, mid);
    g_levels.callbacksEnabled = true;
    Apply();
    UpdateShownPreview();
}

void OnChannelChosen()
{
    if (!g_levels.callbacksEnabled || g_levels.op == nullptr)
        return;
    const auto* index = static_cast<const int16_t*>(GetDialogItemValue(g_levels.ref, kLevelsChannelItem));
    // The index selects into records, so it has to lie in 0 to 4. Choosing the channel already
    // shown does nothing.
    if (index == nullptr || *index == g_levels.currentChannel || *index < 0 || *index >= kRecords)
        return;
    g_levels.op->SelectHistogramChannel(*index);
    g_levels.op->RedrawHistogram();
    // Has to change before SynchroniseControls, which fills the controls from the record it
    // selects.
    g_levels.currentChannel = *index;
    SynchroniseControls();
}

void OnPreviewChecked()
{
    const auto* state = static_cast<const int32_t*>(GetDialogItemValue(g_levels.ref, kLevelsPreviewItem));
    if (g_levels.op != nullptr && state != nullptr)
        g_levels.op->SetPreview(static_cast<int16_t>(*state != 0 ? 1 : 0));
}

void OnScaleChecked()
{
    const auto* state = static_cast<const int32_t*>(GetDialogItemValue(g_levels.ref, kLevelsScaleItem));
    if (g_levels.op != nullptr && state != nullptr)
        g_levels.op->SetScaleToMaximum(*state != 0);
}

void OnReset()
{
    // This also goes back to channel 0, which is why the next call redraws the composite chart for
    // colour images.
    ResetRecords();
    AfterWholesaleChange();
}

void OnAuto()
{
    LevelsOperation* op = g_levels.op;
    if (op == nullptr)
        return;
    // Matches the tables ApplyLevels fills: the composite plus four or three channels, or the
    // composite alone.
    const int n = g_levels.tableKind == kTableKindCmyk ? 5 : (g_levels.imageType == kImageTypeRgb ? 4 : 1);
    for (int i = 0; i < n; ++i) {
        int16_t low = 0, high = 255;
        // Channels 0 and 4 come back as 0 and 255, which makes their mid 127. BuildLevelsCurve
        // then maps 127 to 127, a straight line that changes nothing.
        op->FindAutoRange(static_cast<int16_t>(i), &low, &high);
        // Replaces the whole record, so output points set by hand go back to 0 and 255. A range of
        // 20 to 200 gives a mid of 110.
        g_levels.records[i] = LevelsRecord{low, static_cast<int16_t>((low + high) / 2), high, 0, 255};
    }
    AfterWholesaleChange();
}

// The outcome stays in g_levels, where OptionsDialog picks it up once RunModalDialog has returned;
// the operation and the records are left for it to clear.
void CloseLevels(int16_t outcome)
{
    EndModalUi();
    CloseDialogRecord(g_levels.ref);
    EndPalettePreview();
    g_levels.outcome = outcome;
}

void OnOk() { CloseLevels(0); }
void OnCancel() { CloseLevels(1); }

// InitDialog takes the window from g_levels.ref, so this has to run after OptionsDialog has stored
// it.
void BindLevelsItems()
{
    if (g_levels.op != nullptr)
        g_levels.op->InitDialog();
}

} // namespace

// The distance from inLow to mid over the distance from mid to inHigh, in hundredths: points 0,
// 128 and 255 give 128 * 100 / 128 = 100, shown as 1.00. The added 1 keeps the divisor from being
// 0 when mid equals inHigh.
int32_t LevelsMidRatio(const LevelsRecord& r)
{
    const int32_t below = r.inHigh - r.mid + 1;
    // Happens when mid lies one above inHigh, which typed points can cause, as OnLevelEdit does
    // not put them in order.
    if (below == 0)
        return 0;
    return (r.mid - r.inLow) * 100 / below;
}

// Solves the formula of LevelsMidRatio for mid: a ratio of 100 with inputs 0 and 255 gives 25600 /
// 200 = 128. The division drops the remainder, so converting there and back need not return the
// same ratio. The ratio has to stay above -100; OnRatioEdit passes 0 or more.
int16_t LevelsMidFromRatio(const LevelsRecord& r, int32_t ratio)
{
    const int32_t mid = (ratio * (r.inHigh + 1) + r.inLow * 100) / (ratio + 100);
    return static_cast<int16_t>(std::clamp(mid, 0, 255));
}

// Points at the live records, so the values follow the user's edits. OptionsDialog resets them
// when it ends, so the pointer should not be kept beyond that.
const LevelsRecord* GetOpenLevelsRecords() { return g_levels.op != nullptr ? g_levels.records : nullptr; }

// Also 0 when no dialog is up; a null result from GetOpenLevelsRecords tells the two cases apart.
int16_t GetOpenLevelsChannel() { return g_levels.currentChannel; }

LevelsOperation::LevelsOperation()
{
    histogramItemId = kLevelsChartItem;
    scaleCheckBoxId = kLevelsScaleItem;
    barColor = RgbColor{0, 0, 0};
}

// Fills all 256 entries from three anchor points. Inputs 50, 100 and 200 with outputs 0 and 255
// store 0 at 50, 127 at 100 and 255 at 200, with straight segments between them, 0 below 50 and
// 255 above 200. An outLow above outHigh gives a falling curve.
void LevelsOperation::BuildLevelsCurve(uint8_t* table, int inLow, int mid, int inHigh, int outLow, int outHigh)
{
    inLow = std::clamp(inLow, 0, 255);
    mid = std::clamp(mid, 0, 255);
    inHigh = std::clamp(inHigh, 0, 255);
    outLow = std::clamp(outLow, 0, 255);
    outHigh = std::clamp(outHigh, 0, 255);
    // The record the dialog starts from (and goes back to on Reset) means
    // "no change": its halved mid output (127 at 128) would otherwise
    // darken every level from 128 to 254, and twice over on colour
    // pictures, whose untouched channel records fold into the composite.
    if (inLow == 0 && mid == 128 && inHigh == 255 && outLow == 0 && outHigh == 255) {
        FillIdentityRamp(table, 0, 255);
        return;
    }
    // A mid point outside the input points takes that point with it.
    inLow = std::min(inLow, mid);
    inHigh = std::max(inHigh, mid);
    // In this order: where points coincide the later one wins.
    table[inLow] = static_cast<uint8_t>(outLow);
    table[mid] = static_cast<uint8_t>((outLow + outHigh) / 2);
    table[inHigh] = static_cast<uint8_t>(outHigh);
    for (int i = 0; i < inLow; ++i)
        table[i] = static_cast<uint8_t>(outLow);
    // The segments are given only positions and take their end values from the table, so the three
    // anchors have to be stored first.
    FillLinearSegment(table, inLow, mid);
    FillLinearSegment(table, mid, inHigh);
    for (int i = inHigh + 1; i < 256; ++i)
        table[i] = static_cast<uint8_t>(outHigh);
}

// Record 0 goes into masterTable and record c + 1 into channelTables[c]. With one table the
// channel records are ignored, and a null table is skipped.
void LevelsOperation::ApplyLevels(const LevelsRecord records[5])
{
    auto build = [](uint8_t* table, const LevelsRecord& r) {
        if (table != nullptr)
            BuildLevelsCurve(table, r.inLow, r.mid, r.inHigh, r.outLow, r.outHigh);
    };
    const int16_t kind = TablesKind();
    build(masterTable, records[0]);
    if (kind != kTableKindOne) {
        for (int c = 0; c < 3; ++c)
            build(channelTables[c], records[c + 1]);
        if (kind == kTableKindCmyk)
            build(channelTables[3], records[4]);
    }
    // Comes last so that the palette preview works from the finished tables.
    UpdatePalettePreview();
}

// The remap tables and the histograms are set up together: if the histograms cannot be allocated,
// the base preview is ended again before the status is returned, so the caller must not call
// EndPreview after a failure.
int16_t LevelsOperation::BeginPreview(int16_t kind)
{
    if (const int16_t status = RemapOperation::BeginPreview(kind); status != 0)
        return status;
    if (!AllocateHistograms()) {
        RemapOperation::EndPreview(true);
        EndPalettePreview();
        return kStatusOutOfMemory;
    }
    return 0;
}

// Runs for OK as well as Cancel; the histograms go either way, and only the base class is told
// which it was.
void LevelsOperation::EndPreview(bool cancelled)
{
    FreeHistograms();
    RemapOperation::EndPreview(cancelled);
}

void LevelsOperation::InitDialog()
{
    const WindowRef ref = g_levels.ref;
    ResetRecords();
    // Stays off until all items are bound, so that setting starting values cannot reach handlers
    // that touch items not yet there.
    g_levels.callbacksEnabled = false;
    // Set before the chart item is bound, because painting the chart looks the item up in this
    // window.
    histogramDialog = ref;
    RemapOperation::InitDialog();
    const LevelsRecord& r = g_levels.Current();
    BindPushButton(ref, kLevelsResetItem, OnReset);
    BindPushButton(ref, kLevelsAutoItem, OnAuto);
    BindUserItem(ref, kLevelsChartItem, nullptr, OnChartPaint, nullptr, nullptr, nullptr, nullptr);
    const int16_t thumbs[3] = {r.inLow, r.mid, r.inHigh};
    AddMultiThumbSliderItem(ref, kLevelsInputSlider, 0, 255, 3, thumbs, OnInputSliderSet, OnInputSliderMoving);
    BindEditInteger(ref, kLevelsInLowItem, 0, 255, r.inLow, 1, 0, kUnitNone, kUnitNone, OnInLowEdit, 0);
    BindEditInteger(ref, kLevelsInHighItem, 0, 255, r.inHigh, 1, 0, kUnitNone, kUnitNone, OnInHighEdit, 0);
    // Hundredths shown with two decimals ("1.00"), as the kit shows inches.
    BindEditInteger(ref, kLevelsRatioItem, 0, 25500, LevelsMidRatio(r), 100, 0, kUnitInches, kUnitInches,
                    OnRatioEdit, 0);
    AddSliderItem(ref, kLevelsOutputSlider, 0, 255, r.outLow, r.outHigh, 3, OnOutputSliderSet, OnOutputSliderMoving);
    BindEditInteger(ref, kLevelsOutLowItem, 0, 255, r.outLow, 1, 0, kUnitNone, kUnitNone, OnOutLowEdit, 0);
    BindEditInteger(ref, kLevelsOutHighItem, 0, 255, r.outHigh, 1, 0, kUnitNone, kUnitNone, OnOutHighEdit, 0);
    const bool rgb = g_levels.imageType == kImageTypeRgb;
    const bool cmyk = g_levels.imageType == kImageTypeFourChannel;
    // The names lie in a row of string ids: RGB takes four, four-channel images five and the rest
    // one. The index chosen in the box is therefore the record number.
    const int16_t first = rgb ? kLevelsRgbChannelNames : (cmyk ? kLevelsCmykChannelNames : kLevelsGreyChannelName);
    const int16_t last = rgb ? static_cast<int16_t>(first + 3) : (cmyk ? static_cast<int16_t>(first + 4) : first);
    BindComboBoxStringRange(ref, kLevelsChannelItem, first, first, last, 0, OnChannelChosen, 0);
    if (!rgb && !cmyk)
        EnableDialogItem(ref, kLevelsChannelItem, 0);
    BindPushButton(ref, IDOK, OnOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    if (scaleCheckBoxId != 0)
        BindCheckBox(ref, scaleCheckBoxId, (histogramFlags & 1) != 0 ? 1 : 0, OnScaleChecked);
    BindCheckBox(ref, kLevelsPreviewItem, (previewFlags & kPalettePreviewOff) != 0 ? 1 : 0, OnPreviewChecked);
    if ((previewFlags & kPalettePreviewOff) != 0)
        ShowDialogItem(ref, kLevelsPreviewItem, 0);
    else if (!HasSelectionOutline(destImage))
        EnableDialogItem(ref, kLevelsPreviewItem, 0);
    g_levels.callbacksEnabled = true;
    if (CollectHistograms(histogramMode) != 0)
        RefreshPreviewArea();
    // Only selects the histogram; the chart itself is drawn when OnChartPaint runs.
    SelectHistogramChannel(0);
}

int16_t LevelsOperation::OptionsDialog()
{
    // Starts as cancelled, so the early return below leaves the same result it returns.
    OperationDialogResult = 1;
    const ImagePlaneDescriptor* plane = destPlane;
    if (plane == nullptr && destImage != nullptr)
        plane = &destImage->planes[destImage->currentPlane == 2 ? 1 : 0];
    const int16_t type = plane != nullptr ? ProcessedImageType(plane->type) : int16_t{kImageTypeGrey};
    const int16_t kind =
        type == kImageTypeRgb ? kTableKindRgb : (type == kImageTypeFourChannel ? kTableKindCmyk : kTableKindOne);
    // Without its tables the dialog would have nothing to show or apply.
    if (BeginPreview(kind) != 0)
        return 1;
    // The table kind doubles as the histogram mode. BuildCompositeHistogram compares it with 3 and
    // 4, so the two sets of values have to stay in step.
    histogramMode = kind;
    g_levels = LevelsDialog{};
    // The operation and the image type are stored before the dialog is opened, because
    // BindLevelsItems and InitDialog read them from here.
    g_levels.op = this;
    g_levels.imageType = type;
    g_levels.tableKind = kind;
    // Ended once on each path below: by CloseLevels for OK and Cancel, or by one of the two
    // failure branches.
    BeginPalettePreview();
    g_levels.ref = OpenDialogRecord(0, kLevelsDialogTemplate, BindLevelsItems);
    if (g_levels.ref != kNoWindowRef) {
        if (ImageWindowRecord* window = GetTargetWindow())
            RealizeViewPalette(window);
        if (RunModalDialog(g_levels.ref, kLevelsDialogTemplate) == 0) {
            // The dialog could not be made (the box has been shown): as
            // Cancel, so nothing is applied.
            CloseDialogRecord(g_levels.ref);
            EndPalettePreview();
            g_levels.outcome = 1;
        }
    } else {
        EndPalettePreview();
    }
    // Copied before g_levels is reset, which would put the outcome back to 1.
    const int16_t outcome = g_levels.outcome;
    EndPreview(outcome != 0);
    // Keeps later redraws away from the closed window, since DrawHistogramColumns returns when
    // there is no dialog.
    histogramDialog = kNoWindowRef;
    g_levels = LevelsDialog{};
    OperationDialogResult = outcome;
    return outcome;
}
