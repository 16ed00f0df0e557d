#include "imagedoc/ImageZoom.h"

#include <algorithm>

#include "imagedoc/ImageViewCore.h"
#include "imaging/image/ImageWindows.h"
#include "model/CommandUiState.h"
#include "model/ImageDocumentCalls.h"
#include "model/SelectionOutline.h"
#include "model/TextObjectLayer.h"
#include "platform/win/Dialogs.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/Status.h"
#include "services/Units.h"

namespace {

// Ratios never go beyond 8:1 either way; an enlarged image never beyond
// 32767 screen pixels.
constexpr int kZoomLimit = 8;
constexpr int32_t kZoomedSideLimit = 32767;

struct Ratio {
    int16_t numerator;
    int16_t denominator;
};

constexpr Ratio kPresets[kZoomPresetCount] = {
    {1, 32}, {1, 16}, {1, 8}, {1, 4}, {1, 3}, {1, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {6, 1}, {8, 1}, {10, 1}, {16, 1},
};

Ratio g_stored{1, 1};

// The zoom dialog under way.
ImageWindowRecord* g_dialogWindow = nullptr;
WindowRef g_dialogRef = kNoWindowRef;

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// The next ratio of a command, before the refusal tests.
bool NextRatio(int n, int d, int16_t command, int doubling, Ratio* next)
{
    switch (command) {
    case kZoomOneToOne: *next = {1, 1}; return true;
    case kZoomStoredRatio:
        if (g_stored.numerator == n && g_stored.denominator == d)
            return false;
        *next = g_stored;
        return true;
    case kZoomIn:
        if (doubling) {
            if (d > n)
                *next = {1, static_cast<int16_t>(Clamp((d / n) / 2, 1, kZoomLimit))};
            else if (n == kZoomLimit && d == 1)
                return false;
            else
                *next = {static_cast<int16_t>(Clamp(2 * (n / d), 1, kZoomLimit)), 1};
            return true;
        }
        if (n / d >= kZoomLimit)
            return false;
        // A fit of a large picture may lie as far down as 1:16; the step in
        // from there lands on 1:8, the nearest ratio in range, rather than on
        // a reduction the range rule refuses.
        if (d / n >= 2)
            *next = {1, static_cast<int16_t>(std::min(d / n - 1, kZoomLimit))};
        else
            *next = {static_cast<int16_t>(n / d + 1), 1};
        return true;
    case kZoomOut:
        if (doubling) {
            if (d < n)
                *next = {static_cast<int16_t>(Clamp((n / d) / 2, 1, kZoomLimit)), 1};
            else if (n == 1 && d == kZoomLimit)
                return false;
            else
                *next = {1, static_cast<int16_t>(Clamp(2 * d / n, 1, kZoomLimit))};
            return true;
        }
        if (d / n >= kZoomLimit)
            return false;
        if (n / d >= 2)
            *next = {static_cast<int16_t>(n / d - 1), 1};
        else
            *next = {1, static_cast<int16_t>(d / n + 1)};
        return true;
    default: return false;
    }
}

int32_t PlaneWidth(const ImageWindowRecord* window) { return window->image->planes[0].width; }
int32_t PlaneHeight(const ImageWindowRecord* window) { return window->image->planes[0].height; }

// Integer ceiling of d x v / n.
int32_t ImagePointOf(int64_t v, int n, int d) { return static_cast<int32_t>((d * v + n - 1) / n); }

// What every zoom change ends with: the view-geometry hook, the selection
// outline told the new zoom, and the views of the image's document redrawn.
// An outline reset for the new zoom is already active and already counted
// among the animation's users; the user its reset takes again is given back,
// and only that one, so that the ants of an outline the zoom leaves as it
// was keep moving.
void FinishZoomChange(ImageWindowRecord* window)
{
    ViewGeometryChangedHook(window);
    const int32_t users = GetMarchingAntsUsers();
    SyncSelectionOutlineZoom(window->image);
    if (GetMarchingAntsUsers() > users)
        StopMarchingAntsTimer();
    UpdateAllImageViews(window);
}

void BindZoomDialogItems()
{
    const WindowRef ref = g_dialogRef;
    const ImageWindowRecord* window = g_dialogWindow;
    int n = window->zoomNumerator, d = window->zoomDenominator;
    if (window->viewMask & kViewFitInWindow)
        n = d = 1;
    const bool enlarge = d < 2;
    BindRadioGroup(ref, 200, kZoomEnlargeButton, kZoomReduceButton, enlarge ? kZoomEnlargeButton : kZoomReduceButton,
                   nullptr);
    BindEditInteger(ref, kZoomFactorField, 1, kZoomFactorLimit, enlarge ? n : d, 1, 0, kUnitNone, kUnitNone, nullptr,
                    0);
    BindPushButton(ref, IDOK, [] {
        const WindowRef dialog = g_dialogRef;
        const auto* selected = static_cast<const int16_t*>(GetDialogItemValue(dialog, kZoomEnlargeButton));
        const auto* factor = static_cast<const int32_t*>(GetDialogItemValue(dialog, kZoomFactorField));
        const auto k = static_cast<int16_t>(factor != nullptr ? Clamp(*factor, 1, kZoomFactorLimit) : 1);
        if (selected != nullptr && *selected == kZoomEnlargeButton)
            SetStoredZoomRatio(k, 1);
        else
            SetStoredZoomRatio(1, k);
        CloseDialogRecord(dialog);
        ZoomViewCommand(g_dialogWindow, kZoomStoredRatio);
    });
    BindPushButton(ref, IDCANCEL, [] { CloseDialogRecord(g_dialogRef); });
}

} // namespace

bool GetZoomPreset(int index, int16_t* numerator, int16_t* denominator)
{
    if (index < 1 || index > kZoomPresetCount)
        return false;
    if (numerator != nullptr)
        *numerator = kPresets[index - 1].numerator;
    if (denominator != nullptr)
        *denominator = kPresets[index - 1].denominator;
    return true;
}

int IsZoomOutOfRange(const ImageWindowRecord* window, int n, int d)
{
    const int64_t numerator = n, denominator = d;
    if (denominator * kZoomLimit < numerator || numerator * kZoomLimit < denominator)
        return 1;
    if (denominator >= numerator)
        return 0;
    const ImageDescriptorRecord* image = window != nullptr ? window->image : nullptr;
    if (image == nullptr)
        return 0;
    return numerator * image->width > kZoomedSideLimit || numerator * image->height > kZoomedSideLimit ? 1 : 0;
}

int ComputeNextZoom(const ImageWindowRecord* window, int16_t command, int16_t* numerator, int16_t* denominator,
                    int doubling)
{
    if (window == nullptr || window->zoomNumerator <= 0 || window->zoomDenominator <= 0)
        return 0;
    const int n = window->zoomNumerator, d = window->zoomDenominator;
    Ratio next{};
    if (!NextRatio(n, d, command, doubling, &next))
        return 0;
    if ((next.numerator == n && next.denominator == d) || IsZoomOutOfRange(window, next.numerator, next.denominator))
        return 0;
    if (numerator != nullptr)
        *numerator = next.numerator;
    if (denominator != nullptr)
        *denominator = next.denominator;
    return 1;
}

void ApplyZoom(ImageWindowRecord* window, int32_t cx, int32_t cy, int16_t n, int16_t d)
{
    if (window == nullptr || window->image == nullptr || n <= 0 || d <= 0)
        return;
    const int oldNumerator = window->zoomNumerator;
    window->zoomCode = ZoomCodeFor(n, d);
    // Kept in 32 bits: 8 x 12288 already passes 16.
    window->zoomedWidth = ZoomedSide(PlaneWidth(window), n, d);
    window->zoomedHeight = ZoomedSide(PlaneHeight(window), n, d);

    // The origin centres the point, on the new numerator's grid, and moves
    // back by the overshoot past the zoomed image, rounded down to the old
    // numerator's grid; never below 0.
    const auto place = [&](int32_t c, int32_t size, int32_t zoomed, LONG* origin, LONG* far) {
        int64_t o = int64_t{c} * n / d - size / 2;
        if (o < 0)
            o = 0;
        o &= -static_cast<int64_t>(n);
        int64_t end = o + size;
        if (end >= zoomed) {
            const int64_t overshoot = static_cast<int16_t>(end - zoomed) & -static_cast<int64_t>(oldNumerator);
            o = overshoot > o ? 0 : o - overshoot;
            end = zoomed;
        }
        *origin = static_cast<LONG>(o);
        *far = static_cast<LONG>(end);
    };
    place(cx, window->clientRect.right, window->zoomedWidth, &window->visible.left, &window->visible.right);
    place(cy, window->clientRect.bottom, window->zoomedHeight, &window->visible.top, &window->visible.bottom);
    window->zoomNumerator = n;
    window->zoomDenominator = d;
    window->viewMask = static_cast<uint16_t>(window->viewMask & ~kViewFitBits);
}

int ZoomViewCommand(ImageWindowRecord* window, int16_t command)
{
    if (window == nullptr || window->image == nullptr)
        return 0;
    if (command == kZoomActualPixels) {
        ZoomAtPoint(window, kZoomToolDoubleClick, 0, 0);
        return 1;
    }
    const int n = window->zoomNumerator > 0 ? window->zoomNumerator : 1;
    const int d = window->zoomDenominator > 0 ? window->zoomDenominator : 1;
    // The visible part of the zoomed image: a view that scrolls one way
    // takes the whole area, so that it may reach past the image the other
    // way (a wide picture in a tall window), where its centre would lie
    // below the picture and every step would be refused.
    const LONG originX = window->visible.left, originY = window->visible.top;
    const LONG farX = std::max<LONG>(originX, std::min<LONG>(window->visible.right, window->zoomedWidth));
    const LONG farY = std::max<LONG>(originY, std::min<LONG>(window->visible.bottom, window->zoomedHeight));
    const int32_t cx = ImagePointOf(originX + (farX - originX) / 2, n, d);
    const int32_t cy = ImagePointOf(originY + (farY - originY) / 2, n, d);
    if (static_cast<uint16_t>(cx) > static_cast<uint16_t>(PlaneWidth(window)) ||
        static_cast<uint16_t>(cy) > static_cast<uint16_t>(PlaneHeight(window)))
        return 0;
    int16_t nextN = 0, nextD = 0;
    if (!ComputeNextZoom(window, command, &nextN, &nextD, 0))
        return 0;
    ApplyZoom(window, cx, cy, nextN, nextD);
    FinishZoomChange(window);
    return 1;
}

int ZoomAtPoint(ImageWindowRecord* window, int message, int x, int y)
{
    if (window == nullptr || window->image == nullptr)
        return 0;
    if (message == kZoomToolDoubleClick) {
        // Actual pixels where the window already looks.
        window->zoomNumerator = window->zoomDenominator = 1;
        window->zoomCode = 0;
        window->zoomedWidth = PlaneWidth(window);
        window->zoomedHeight = PlaneHeight(window);
    } else {
        const int n = window->zoomNumerator > 0 ? window->zoomNumerator : 1;
        const int d = window->zoomDenominator > 0 ? window->zoomDenominator : 1;
        const int32_t cx = ImagePointOf(int64_t{x} + window->visible.left, n, d);
        const int32_t cy = ImagePointOf(int64_t{y} + window->visible.top, n, d);
        if (static_cast<uint16_t>(cx) > static_cast<uint16_t>(PlaneWidth(window)) ||
            static_cast<uint16_t>(cy) > static_cast<uint16_t>(PlaneHeight(window)))
            return 0;
        const int16_t command = message == kZoomToolControlClick  ? kZoomOut
                                : message == kZoomToolMiddleClick ? kZoomOneToOne
                                                                  : kZoomIn;
        int16_t nextN = 0, nextD = 0;
        if (!ComputeNextZoom(window, command, &nextN, &nextD, 1))
            return 0;
        ApplyZoom(window, cx, cy, nextN, nextD);
    }
    FinishZoomChange(window);
    return 1;
}

int SetZoomPreset(ImageWindowRecord* window, int index)
{
    Ratio preset{};
    if (!GetZoomPreset(index, &preset.numerator, &preset.denominator))
        return 0;
    SetStoredZoomRatio(preset.numerator, preset.denominator);
    if (preset.numerator > 1 && IsZoomOutOfRange(window, preset.numerator, preset.denominator))
        return 0;
    return ZoomViewCommand(window, kZoomStoredRatio);
}

void UpdateZoomPreset(const ImageWindowRecord* window, int index, CommandUiState* state)
{
    if (state == nullptr)
        return;
    state->enabled = 1;
    state->checkState = 0;
    if (window == nullptr)
        return;
    const int n = window->zoomNumerator, d = window->zoomDenominator;
    if (index >= 1 && index <= 6) {
        const int k = kPresets[index - 1].denominator;
        state->checkState = n == 1 && d == k ? 1 : 0;
        // 1:16 and 1:32 lie beyond the range: offered, they would only beep.
        state->enabled = IsZoomOutOfRange(window, 1, k) ? 0 : 1;
    } else if (index == 7) {
        state->checkState = n == d ? 1 : 0;
    } else if (index >= 8 && index <= kZoomPresetCount) {
        const int k = kPresets[index - 1].numerator;
        state->checkState = n == k && d == 1 ? 1 : 0;
        state->enabled = IsZoomOutOfRange(window, k, 1) ? 0 : 1;
    }
    if (IsTextEditOpen(window))
        state->enabled = 0;
}

void SetStoredZoomRatio(int16_t numerator, int16_t denominator) { g_stored = {numerator, denominator}; }

void GetStoredZoomRatio(int16_t* numerator, int16_t* denominator)
{
    if (numerator != nullptr)
        *numerator = g_stored.numerator;
    if (denominator != nullptr)
        *denominator = g_stored.denominator;
}

int16_t RunZoomDialog(ImageWindowRecord* window)
{
    if (window == nullptr)
        return 0;
    g_dialogWindow = window;
    const WindowRef ref = OpenDialogRecord(0, kZoomDialogTemplate, BindZoomDialogItems);
    if (ref == kNoWindowRef)
        return static_cast<int16_t>(ref);
    g_dialogRef = ref;
    int16_t result = RunModalDialog(ref, kZoomDialogTemplate);
    if (result == 0) {
        // The dialog could not be made; the box has been shown.
        CloseDialogRecord(ref);
        result = kStatusDialogFailed;
    }
    g_dialogRef = kNoWindowRef;
    g_dialogWindow = nullptr;
    return result;
}

void ZoomToolAction(ImageWindowRecord* window)
{
    if (window != nullptr)
        RunZoomDialog(window);
}
