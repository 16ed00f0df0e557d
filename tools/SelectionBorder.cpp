#include "tools/SelectionBorder.h"

#include <algorithm>
#include <cstring>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "model/MaskBounds.h"
#include "model/SelectionEngineState.h"
#include "model/SelectionOutline.h"
#include "operations/filters/NeighbourhoodFilter.h"
#include "operations/filters/SeparableFilter.h"
#include "services/ProgressWindow.h"

namespace {

// Bytes below 128 are unselected, the others selected.
void ThresholdRow(uint8_t* row, int length)
{
    for (int i = 0; i < length; ++i)
        row[i] = row[i] < 128 ? 0 : 255;
}

// A selected pixel stays only when one of its four neighbours is not
// selected: the centre AND NOT (above AND below AND left AND right).
void EdgeOfRows(uint8_t* output, const uint8_t* previous, const uint8_t* current, const uint8_t* next, int width)
{
    for (int x = 0; x < width; ++x) {
        const uint8_t inner = previous[x + 1] & next[x + 1] & current[x] & current[x + 2];
        output[x] = static_cast<uint8_t>(current[x + 1] & ~inner);
    }
}

} // namespace

void SetSelectionBorderWindow(int before, int after)
{
    SelectionEngineState& state = GetSelectionEngineState();
    state.borderBefore = before;
    state.borderAfter = after;
}

void SelectionBorderRow(uint8_t* destination, const uint8_t* sourceCentre, int count)
{
    const SelectionEngineState& state = GetSelectionEngineState();
    const int span = state.borderBefore + state.borderAfter + 1;
    const uint8_t* first = sourceCentre - state.borderBefore;
    std::memcpy(destination, first, static_cast<size_t>(count));
    // One pass per window position keeps the inner loop a plain OR of two
    // rows, which the compiler turns into vector instructions.
    for (int k = 1; k < span; ++k) {
        const uint8_t* s = first + k;
        for (int x = 0; x < count; ++x)
            destination[x] |= s[x];
    }
}

void SelectionBorderColumns(uint8_t* destination, const uint8_t* const* rows, int bytes)
{
    const SelectionEngineState& state = GetSelectionEngineState();
    std::memcpy(destination, rows[-state.borderBefore], static_cast<size_t>(bytes));
    for (int d = -state.borderBefore + 1; d <= state.borderAfter; ++d) {
        const uint8_t* s = rows[d];
        for (int x = 0; x < bytes; ++x)
            destination[x] |= s[x];
    }
}

int16_t MakeSelectionBorder(ImageDescriptorRecord* image, int width)
{
    if (image == nullptr)
        return 0;
    ImagePlaneDescriptor& plane = image->planes[0];
    // The rectangle is kept within the plane, so that a stale one cannot
    // send the filters outside the mask.
    ShortRect selection(std::max<int16_t>(plane.selection.left, 0), std::max<int16_t>(plane.selection.top, 0),
                        std::min(plane.selection.right, plane.width), std::min(plane.selection.bottom, plane.height));
    if (selection.right < selection.left)
        selection.right = selection.left;
    if (selection.bottom < selection.top)
        selection.bottom = selection.top;
    int16_t status =
        RunNeighbourhoodFilter(MaskPlaneHandle(&plane), selection, 0, ThresholdRow, EdgeOfRows);
    if (status != 0)
        return status;

    // A band narrower than one pixel would select nothing at all.
    const int n = std::clamp(width, 1, 32767);
    const int before = n / 2;
    const int after = n - before - 1;
    ShortRect work(static_cast<int16_t>(std::max(0, selection.left - after)),
                   static_cast<int16_t>(std::max(0, selection.top - after)),
                   static_cast<int16_t>(std::min<int>(plane.width, selection.right + before)),
                   static_cast<int16_t>(std::min<int>(plane.height, selection.bottom + before)));
    if (work.right < work.left)
        work.right = work.left;
    if (work.bottom < work.top)
        work.bottom = work.top;

    UpdateProgress(kProgressBegin, 0);
    SetProgressTextById(kSelectionBorderProgressText);
    SetSelectionBorderWindow(before, after);
    if (n > 1)
        status = RunSeparableFilter(&plane, kMaskLayout, work, before, after, before, after, SelectionBorderRow,
                                    SelectionBorderColumns);
    UpdateProgress(kProgressEnd, 0);
    ComputeMaskBounds(&plane, work);
    ResetSelectionOutline(image);
    return status;
}
