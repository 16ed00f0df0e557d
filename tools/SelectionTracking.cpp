#include "tools/SelectionTracking.h"

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "services/CursorShape.h"
#include "services/EngineServices.h"
#include "tools/CurrentEngineTool.h"
#include "tools/FloatDrag.h"
#include "tools/SelectionToolMouse.h"
#include "tools/TextEditBox.h"
#include "tools/ViewMouseDispatch.h"

namespace {

constexpr int16_t kWandRefused = -7009;
constexpr uint16_t kMaskAloneView = 0x80;
constexpr uint8_t kIndexedImageType = 2;

int32_t g_tracking = 0;
int16_t g_mode = kSelectionModeNone;
// The window the shape under way is drawn on.
ImageWindowRecord* g_trackWindow = nullptr;
const SelectionTrackingCalls* g_calls = nullptr;

bool IsPress(uint16_t message) { return message == kEngineButtonDown || message == kEngineAltButtonDown; }

// Codes 1 and 4 take no Shift: the text tool and the trimmed shape.
bool TakesNoShift(int16_t code) { return code == 1 || code == 4; }

} // namespace

void SetSelectionTrackingCalls(const SelectionTrackingCalls* calls) { g_calls = calls; }

int GetSelectionTracking() { return g_tracking; }
int16_t GetSelectionTrackingMode() { return g_mode; }
ImageWindowRecord* GetSelectionTrackingWindow() { return g_tracking ? g_trackWindow : nullptr; }

void ResetSelectionTracking()
{
    g_tracking = 0;
    g_mode = kSelectionModeNone;
    g_trackWindow = nullptr;
}

int16_t TrackSelectionToolMouse(ImageWindowRecord* window, uint16_t message, uint16_t keys, int16_t x, int16_t y)
{
    if (window == nullptr || window->image == nullptr)
        return 1;
    ImageDescriptorRecord* image = window->image;
    const uint16_t viewCode = static_cast<uint16_t>(window->viewMask & 0xFF);

    // A shape under way on another picture (a polygon left open there) is
    // dropped at a press or click here: its lines come off that window
    // while it is open, and its points never join a shape drawn on this
    // one.
    // The pointer merely passing over another picture leaves it alone.
    if (g_tracking && g_trackWindow != nullptr && g_trackWindow != window) {
        if (message == kEngineMouseMove)
            return 1;
        CancelPendingSelectionShape(IsOpenImageWindow(g_trackWindow) ? g_trackWindow : nullptr);
        ResetSelectionTracking();
    }

    // 1. Where the pointer is.
    const bool hasSelection = HasSelectionOutline(image);
    const ShortPoint imagePoint = WindowToImagePoint(window, x, y);
    const bool inside = hasSelection && viewCode != kMaskAloneView && IsPointSelected(image, imagePoint) != 0;
    const bool shift = (keys & kEngineShiftBit) != 0;

    // 2. The tool and its cursor.
    int16_t code = GetImageMouseMode();
    if (code == 0)
        code = GetEffectiveToolId();
    bool wandBlocked = false;
    int16_t toolCursor;
    switch (code) {
    case 4:
    case 15: toolCursor = kSelectionCursorFreehand; break;
    case 13:
        wandBlocked = image->type == kIndexedImageType;
        toolCursor = wandBlocked ? kSelectionCursorWandBlocked : kSelectionCursorWand;
        break;
    case 1: toolCursor = kSelectionCursorText; break;
    default: toolCursor = GetToolPaletteCursor(); break;
    }

    // 3. The cursor shown.
    int16_t cursor = toolCursor;
    if (!g_tracking && hasSelection) {
        if (shift) {
            cursor = TakesNoShift(code) ? kCursorArrow : toolCursor;
        } else if (inside || IsFloatDragActive() != 0) {
            cursor = kCursorMove;
            wandBlocked = false;
        }
    }
    SetCursorShape(cursor);

    // 4. A floating layer drags first.
    if (image->currentPlane > 1 && !shift && TrackSelectionTool(window, message, x, y) != 0)
        return 1;

    // 5. A press chooses what the shape does.
    if (IsPress(message) && !g_tracking) {
        if (wandBlocked) {
            ReportErrorCode(kWandRefused, kWandRefused);
            return 0;
        }
        if (hasSelection && shift) {
            if (TakesNoShift(code))
                return 1;
            g_mode = message == kEngineButtonDown ? kSelectionModeAdd : kSelectionModeSubtract;
        } else if (inside) {
            g_mode = message == kEngineButtonDown ? kSelectionModeMove : kSelectionModeAltMove;
        } else {
            g_mode = kSelectionModeNew;
        }
        g_tracking = 1;
        g_trackWindow = window;
    }

    // 6. Moving the selection is the drag's.
    if (g_mode == kSelectionModeMove || g_mode == kSelectionModeAltMove) {
        g_tracking = 0;
        TrackSelectionTool(window, message, x, y);
        g_mode = kSelectionModeNone;
        return 1;
    }
    // 7. Nothing tracked.
    if (g_mode == kSelectionModeNone)
        return 1;

    // 8. The rubber band.
    const int16_t r = SelectionShapeTracker(window, message, x, y);

    // 9. The polygon ends at a double click, the others at the release.
    const bool ends = code == 3 ? (message == kEngineDoubleClick || message == kEngineAltButtonDown + 2)
                                : (message == kEngineButtonUp || message == kEngineAltButtonUp);
    if (!ends)
        return 1;

    // 10. The shape is applied, or the click removes the selection.
    if (r > 0) {
        if (hasSelection) {
            if (g_calls != nullptr && g_calls->runSelectionCommand != nullptr)
                g_calls->runSelectionCommand(image, viewCode, kCommandRemoveSelection);
            g_mode = kSelectionModeNone;
        }
        g_tracking = 0;
    } else if (r < 0) {
        g_tracking = 0;
    } else {
        FinishSelectionShape(window);
        if (code == 1) {
            textlayer::PrepareTextEntry(window, imagePoint, ShortPoint(x, y), 1);
        } else if (g_calls != nullptr && g_calls->runSelectionToolCommand != nullptr) {
            const int32_t alternate =
                g_mode == kSelectionModeNew &&
                        (message == kEngineAltButtonUp || message == kEngineAltButtonDown + 2)
                    ? 1
                    : 0;
            g_calls->runSelectionToolCommand(image, viewCode, g_mode, code, alternate);
        }
        g_mode = kSelectionModeNone;
        g_tracking = 0;
    }
    return 1;
}
