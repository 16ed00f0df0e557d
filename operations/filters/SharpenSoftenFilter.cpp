/*
 * Adds to each sample a share of its difference from a 3 x 3 weighted mean. Three 16-bit values,
 * from a caller or the dialog, pass through SetParameters, and the third becomes two lookup tables
 * in SetAmount. For each row of a tile, FilterRow first leaves the mean in the output row, then
 * combines it there with the source, so the tables have to match the amount before tiles are
 * processed.
 */
#include "operations/filters/SharpenSoftenFilter.h"

#include <algorithm>
#include <cstring>

#include "platform/win/Dialogs.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"

namespace {

// The three values of the options dialog, reset each time it opens.
int16_t OptionsValues[3] = {50, 25, 0};

// An item without a value reads as 0.
int16_t ItemNumber(int16_t id)
{
    const auto* value =
        static_cast<const int32_t*>(GetDialogItemValue(static_cast<WindowRef>(CurrentOperationDialog), id));
    return value != nullptr ? static_cast<int16_t>(*value) : 0;
}

void SharpenOptionsOk()
{
    // The edits are read while the record is still open, since ItemNumber looks them up through
    // the current dialog.
    OptionsValues[0] = ItemNumber(kSharpenFirstItem);
    OptionsValues[1] = ItemNumber(kSharpenSecondItem);
    OptionsValues[2] = ItemNumber(kSharpenAmountItem);
    CloseDialogRecord(static_cast<WindowRef>(CurrentOperationDialog));
    OperationDialogResult = 0;
}

void BindSharpenOptions()
{
    const auto ref = static_cast<WindowRef>(CurrentOperationDialog);
    BindEditInteger(ref, kSharpenFirstItem, 1, 100, OptionsValues[0], 1, 0, 0, 0, nullptr, 0);
    BindEditInteger(ref, kSharpenSecondItem, 0, 100, OptionsValues[1], 1, 0, 0, 0, nullptr, 0);
    BindEditInteger(ref, kSharpenAmountItem, 0, 255, OptionsValues[2], 1, 0, 0, 0, nullptr, 0);
    BindPushButton(ref, IDOK, SharpenOptionsOk);
    BindPushButton(ref, IDCANCEL, CancelOperationDialog);
}

} // namespace

void SmoothingLineFilter::SmoothRow(uint8_t* out, const uint8_t* above, const uint8_t* row, const uint8_t* below,
                                    int width) const
{
    for (int x = 0; x < width; ++x) {
        const int ring = above[x] + above[x + 1] + above[x + 2] + row[x] + row[x + 2] + below[x] + below[x + 1] +
                         below[x + 2];
        // The weights add up to 16, so the shift keeps the result within 0..255: a centre of 100
        // among eight zeros gives 800 >> 4 = 50.
        out[x] = static_cast<uint8_t>((ring + 8 * row[x + 1]) >> 4);
    }
}

SharpenSoftenFilter::SharpenSoftenFilter()
{
    progressTextId = 5229;
    // Smoothing takes adjacent bytes as neighbouring samples, so interleaved channels would be
    // mixed.
    flags = static_cast<uint16_t>(flags & ~kOperationAllChannelsAtOnce);
    // Fills both tables, so CombineRow has valid entries even if SetParameters is never called.
    SetAmount(0);
}

void SharpenSoftenFilter::SetParameters(const void* block)
{
    if (block == nullptr) {
        flags |= kOperationShowDialogNow;
        return;
    }
    int16_t values[3];
    std::memcpy(values, block, sizeof values);
    kernelSize = 3;
    offset = values[1];
    divisor = values[2];
    // The dialog admits up to 255, but SetAmount holds that to 100; negative amounts come only
    // from a caller's block.
    SetAmount(values[2]);
    flags = static_cast<uint16_t>(flags & ~kOperationShowDialogNow);
}

int16_t SharpenSoftenFilter::OptionsDialog()
{
    // Counts as cancelled until SharpenOptionsOk stores 0; the values are applied on 0 alone.
    OperationDialogResult = 1;
    OptionsValues[0] = 50;
    OptionsValues[1] = 25;
    OptionsValues[2] = 0;
    const WindowRef ref = OpenDialogRecord(0, kSharpenOptionsDialog, BindSharpenOptions);
    if (ref == kNoWindowRef)
        return 1;
    CurrentOperationDialog = static_cast<int32_t>(ref);
    if (RunModalDialog(ref, kSharpenOptionsDialog) == 0)
        CloseDialogRecord(ref);
    if (OperationDialogResult == 0)
        SetParameters(OptionsValues);
    return OperationDialogResult;
}

int16_t SharpenSoftenFilter::Prepare()
{
    kernelSize = 3;
    return KernelFilterOperation::Prepare();
}

int16_t SharpenSoftenFilter::SourceRowsPerRow() const { return 3; }

void SharpenSoftenFilter::SetAmount(int32_t value)
{
    amount = std::clamp<int32_t>(value, -100, 100);
    for (int i = -128; i <= 128; ++i)
        differenceTable[i + 128] = i * amount / 100;
    for (int i = -128; i < 384; ++i)
        limitTable[i + 128] = static_cast<uint8_t>(std::clamp(i, 0, 255));
}

void SharpenSoftenFilter::CombineRow(uint8_t* out, const uint8_t* row, int width) const
{
    // A zero amount restores the source row, replacing the smoothed samples already in `out`.
    if (amount == 0) {
        std::memcpy(out, row, static_cast<size_t>(width));
        return;
    }
    // s lies within 128 of c (it is a weighted mean holding c at half its
    // weight), so c - s and c + (c - s) x amount / 100 stay inside the tables.
    for (int x = 0; x < width; ++x) {
        const int c = row[x];
        // With c = 200, s = 180 and amount 50, the difference 20 becomes 10 and entry 338 gives
        // 210. `out[x]` is read as s before being overwritten.
        out[x] = limitTable[c + differenceTable[c - out[x] + 128] + 128];
    }
}

void SharpenSoftenFilter::FilterRow(uint8_t* out, const uint8_t* above, const uint8_t* row, const uint8_t* below,
                                    int width)
{
    smoother.SmoothRow(out, above, row, below, width);
    // Skips the left neighbour, so index 0 is the first output's own sample.
    CombineRow(out, row + 1, width);
}

int16_t SharpenSoftenFilter::ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source)
{
    const int width = tile.right - tile.left, rows = tile.bottom - tile.top;
    // The source has one extra sample on either side of each row, and one extra row above and
    // below the tile, so output row y reads source rows y to y + 2.
    const size_t stride = static_cast<size_t>(width) + 2;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* above = source + static_cast<size_t>(y) * stride;
        FilterRow(destination + static_cast<size_t>(y) * width, above, above + stride, above + 2 * stride, width);
    }
    return 0;
}
