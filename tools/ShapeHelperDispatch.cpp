/*
 * Feeds the mouse messages of the engine's shape codes to one tracker object. The first press
 * makes it for the window and code, and later presses, moves, releases and double clicks go to it.
 * A nonzero answer from a release or double click deletes it and resets the tool-mode indicator,
 * as does a press in another window or the selection of a shape code. Without a tracker, moves
 * just show the pointer position, the cursor and a hint.
 */
#include "tools/ShapeHelperDispatch.h"

#include <new>

#include "imaging/image/ImageWindows.h"
#include "model/DisplayToolCalls.h"
#include "model/ImagingAppServices.h"
#include "prefs/PreferencesBlock.h"
#include "services/CursorShape.h"
#include "tools/CurrentEngineTool.h"
#include "tools/CurveHelper.h"
#include "tools/PendingToolAction.h"
#include "tools/RoundRectHelper.h"
#include "tools/ShapeTools.h"
#include "tools/ToolRegistry.h"
#include "tools/ViewDispatchCalls.h"
#include "tools/ViewMouseDispatch.h"

namespace {

// Owned here: made in the button-down branch and deleted by DropHelper, which also sets it to
// null.
ToolHelperRoot* g_helper = nullptr;
// The window of the last press, kept for comparison and not followed.
ImageWindowRecord* g_helperWindow = nullptr;

struct TrackerInfo {
    unsigned hint;
    int indicator;
};
// Codes 80 to 86: the status hint and the tool-mode indicator.
constexpr TrackerInfo kTrackerInfo[7] = {
    {1697, 4}, {1699, 7}, {1695, 3}, {1692, 3}, {1693, 0}, {1698, 4}, {1696, 5},
};

// Also serves as the bounds check for kTrackerInfo, indexed by code - 80: code 82 reads entry 2,
// hint 1695 and indicator 3.
bool IsShapeCode(int16_t code) { return code >= 80 && code <= 86; }

void SetToolModeIndicator(int indicator)
{
    if (ImagingAppServices* services = GetAppServices())
        services->ShowToolStatus(indicator);
}

void DropHelper()
{
    delete g_helper;
    g_helper = nullptr;
    SetToolModeIndicator(0);
}

} // namespace

ToolHelperRoot* MakeShapeTracker(int16_t code, ImageWindowRecord* window)
{
    switch (code) {
    case 80: return new (std::nothrow) RoundRectHelper(window);
    case 81: return new (std::nothrow) RegularPolygonShapeHelper(window);
    case 82: return new (std::nothrow) PolylineShapeHelper(window);
    case 83: return new (std::nothrow) LineShapeHelper(window);
    case 84: return new (std::nothrow) CurveHelper(window);
    case 85: return new (std::nothrow) RectangleShapeHelper(window);
    case 86: return new (std::nothrow) EllipseShapeHelper(window);
    default: return nullptr;
    }
}

ToolHelperRoot* GetToolHelper() { return g_helper; }

bool HasToolHelper() { return g_helper != nullptr; }

void FinishToolHelper()
{
    if (g_helper != nullptr)
        DropHelper();
}

bool FinishToolHelperOnImage(const ImageDescriptorRecord* image)
{
    // Null without a tracker, or when the tracker has no window; nothing is dropped then.
    const ImageWindowRecord* window = g_helper != nullptr ? g_helper->GetWindow() : nullptr;
    if (image == nullptr || window == nullptr || window->image != image)
        return false;
    DropHelper();
    DeselectEngineTool();
    return true;
}

int DrawShapeTrackerFeedback()
{
    ToolHelperRoot* helper = g_helper;
    // A shape tool's own tracker keeps its feedback round repaints too.
    if (helper == nullptr)
        if (auto* tool = dynamic_cast<ShapeToolBase*>(GetCurrentEditingTool()))
            helper = tool->GetHelper();
    if (helper == nullptr)
        return 0;
    // HideFeedback leaves the shown mark as it is, so one call before a repaint and one after it
    // take the inverted figure off and put it back.
    helper->HideFeedback();
    return 0;
}

void DispatchToolMouseMessage(ImageWindowRecord* window, int16_t code, int16_t cursor, uint16_t message,
                              uint16_t keys, int16_t x, int16_t y)
{
    // These three codes become the ones three lower with the control bit added, so the alternate
    // button acts as a control press.
    if (message >= kEngineAltButtonDown && message <= kEngineAltButtonDown + 2) {
        message = static_cast<uint16_t>(message - 3);
        keys |= kEngineControlBit;
    }
    const int constrain = (keys & kEngineShiftBit) != 0 ? 1 : 0;
    const int alternate = (keys & kEngineControlBit) != 0 ? 1 : 0;
    ImagingAppServices* services = GetAppServices();
    if (services != nullptr)
        services->ShowModifierIndicator(constrain);
    switch (message) {
    case kEngineMouseMove:
        if (g_helper != nullptr) {
            g_helper->TrackMove(constrain, alternate, x, y);
        } else {
            const ShortPoint image = WindowToImagePoint(window, x, y);
            if (services != nullptr)
                services->ShowPointerPosition(window, POINT{image.x, image.y});
            SetCursorShape(cursor);
            if (IsShapeCode(code) && services != nullptr)
                services->ShowStatusMessage(kTrackerInfo[code - 80].hint);
        }
        return;
    case kEngineButtonDown:
        // A tracker converts points through its own window, so a press elsewhere ends it first.
        // Within one window the code is not compared: a live tracker gets the press even when the
        // code differs.
        if (g_helper != nullptr && g_helperWindow != window)
            FinishToolHelper();
        g_helperWindow = window;
        if (g_helper == nullptr) {
            if (!IsShapeCode(code))
                return;
            g_helper = MakeShapeTracker(code, window);
            if (g_helper == nullptr)
                return;
            SetToolModeIndicator(kTrackerInfo[code - 80].indicator);
        }
        g_helper->TrackDown(constrain, alternate, x, y);
        return;
    case kEngineButtonUp:
        // Trackers answering 0 live on, so the next press can reuse their anchor or end point.
        if (g_helper != nullptr && g_helper->TrackUp(constrain, alternate, x, y) != 0)
            DropHelper();
        return;
    case kEngineDoubleClick:
        if (g_helper != nullptr && g_helper->TrackDoubleClick(constrain, alternate, x, y) != 0)
            DropHelper();
        return;
    default: return;
    }
}

void SelectShapeTrackerCode(int16_t code)
{
    FinishToolHelper();
    // Settings no option page has written yet start as the shape tools do:
    // two pixels wide, outlined.
    PreferencesBlock* prefs = GetPreferences();
    // The ten bits are tested together: a value already set is kept, and 0 becomes 0x102.
    if (code == kRoundRectTrackerCode && (prefs->toolOption4 & 0x3FF) == 0)
        prefs->toolOption4 |= 2u | (1u << 8);
    if (code == kCurveTrackerCode && (prefs->toolOption3 & 0xFF) == 0)
        prefs->toolOption3 |= 2u;
    if (ToolRegistry* registry = GetToolRegistry())
        registry->ClearCurrentTool();
    SelectTool(code);
}

void InstallShapeHelperDispatch()
{
    // Static, so the table passed by address outlives this call; copying the current table keeps
    // its other entries.
    static DisplayToolCalls display;
    display = GetDisplayToolCalls();
    display.drawToolHelperFeedback = DrawShapeTrackerFeedback;
    SetDisplayToolCalls(&display);
}
