/*
 * Turns one mouse event of an image window into an action: the word is split into message and
 * modifier bits, the window point becomes an image point, and a numeric code picks the handler.
 * Scrolling, zooming and painting are handled here, while selection, fill, text and shape codes go
 * out through a table of calls. A drag spans many events, so its progress is kept in one file-wide
 * state that presses fill and releases clear. Painting also raises a flag that makes the repaint
 * routine draw at once instead of invalidating. The install function has to run before the view's
 * calls reach these procedures.
 */
#include "tools/ViewMouseDispatch.h"

#include <cstdlib>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageWindows.h"
#include "model/ImagingAppServices.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "model/ViewToolCalls.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"
#include "services/CursorShape.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "tools/CurrentEngineTool.h"
#include "tools/PaintEngine.h"
#include "tools/ViewDispatchCalls.h"

namespace {

// Splits the word together with kKeyBits: 0x1600 gives message 0x200 and keys 0x1400. Bit 0x8000
// is kept in the message, so a word carrying it equals none of the engine's message constants and
// counts as neither press nor release.
constexpr uint16_t kMessageBits = 0x83FF;
constexpr uint16_t kKeyBits = kEngineShiftBit | kEngineControlBit;
constexpr int16_t kStatusCannotPaint = -7009;
constexpr uint8_t kViewMaskAlone = 0x80;

// Cursor shapes the dispatch sets itself.
constexpr int16_t kCursorZoomIn = 2;
constexpr int16_t kCursorSmallBrush = 3;
constexpr int16_t kCursorPicker = 24;
constexpr int16_t kCursorZoomOut = 27;
constexpr int16_t kCursorMediumBrush = 28;
constexpr int16_t kCursorLargeBrush = 29;
constexpr int16_t kCursorNoZoom = 47;
constexpr int16_t kCursorModeCross = 21;

// The autoscroll step, in display pixels.
constexpr int16_t kAutoScrollStep = 10;

// Everything a gesture must remember between two calls. The three gestures (constraint, paint,
// scroll) use separate fields, so clearing one leaves the others as they are.
struct DispatchState {
    int16_t constraint = 0; // 0 none, 1 pending, 2 horizontal, 3 vertical
    ShortPoint anchor;      // window point of the press that started it
    // Non-zero from an accepted paint press until its release. Paint uses it to tell a drag from a
    // hover and to swallow a second press.
    int16_t paintButton = 0;
    // Inclusive bounds for painted points, taken from the base plane at the press and used for the
    // whole stroke.
    ShortRect paintClamp;
    int32_t scrollDrag = 0;
    // The visible rectangle at the press. Each move is worked out from it and not from the
    // previous move, so clamping at an edge does not build up an offset to the pointer.
    LongRect scrollOrigin;
    ShortPoint scrollPoint;
};

// One state serves all windows, so two windows cannot each have a drag of the same kind in
// progress.
DispatchState g_state;

bool IsPress(uint16_t message) { return message == kEngineButtonDown || message == kEngineAltButtonDown; }
bool IsRelease(uint16_t message) { return message == kEngineButtonUp || message == kEngineAltButtonUp; }

int16_t ScreenUnits(const ImageWindowRecord* window)
{
    // Zoom parts of zero or less count as 1 here and in ImageUnits, which keeps the divisions in
    // the coordinate conversions from dividing by zero.
    return window->zoomNumerator > 0 ? window->zoomNumerator : 1;
}
int16_t ImageUnits(const ImageWindowRecord* window)
{
    return window->zoomDenominator > 0 ? window->zoomDenominator : 1;
}

// Codes the Shift constraint leaves alone.
bool SkipsConstraint(int16_t code)
{
    // A code listed here passes by the whole of step 5, the reset at the release included. Code 5
    // with Control has already become 12 by then, so it is skipped too.
    switch (code) {
    case 2: case 3: case 6: case 12: case 13: case 14: case 15: case 16: case 18: case 27: case 48: case 68:
    case 257: case 258:
        return true;
    default:
        return false;
    }
}

// Codes that change pixels and so need a base plane of 8 bits or more that
// is not indexed.
bool RefusedOnIndexed(int16_t code)
{
    switch (code) {
    case 8: case 9: case 10: case 11: case 17: case 21: case 22: case 23: case 26: case 34: case 41:
        return true;
    default:
        return false;
    }
}

bool IsPaintCode(int16_t code)
{
    // Consulted only from the default branch of the dispatch, so a code that has its own case
    // there never reaches Paint, whatever this answers.
    return (code >= 7 && code <= 12) || (code >= 19 && code <= 26) || code == 34 || code == 35 || code == 36 ||
           code == 41 || code == 52;
}

bool CannotTakePaint(const ImageWindowRecord* window)
{
    // A window without an image is not refused. Otherwise the plane's type and the image's type
    // are both tested, and either one being indexed is enough.
    const ImageDescriptorRecord* image = window->image;
    if (image == nullptr)
        return false;
    const ImagePlaneDescriptor& base = image->planes[0];
    return base.depth < 8 || base.type == kImageTypeIndexed || image->type == kImageTypeIndexed;
}

void ShowReadout(ImageWindowRecord* window, int16_t code, ShortPoint point, bool colour)
{
    ImagingAppServices* services = GetAppServices();
    if (services == nullptr)
        return;
    const POINT p{point.x, point.y};
    if (colour && (code == 11 || code == 12 || code == 13 || code == 34))
        services->ShowPointerColour(window, p);
    else
        services->ShowPointerPosition(window, p);
}

// Scroll by dragging (code 6).
int16_t ScrollByDragging(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y, int16_t cursor)
{
    SetCursorShape(cursor);
    if (message == kEngineButtonDown && g_state.scrollDrag == 0) {
        // The press only records where things stood; nothing scrolls until a move arrives. A
        // further press during the drag does not restart it.
        g_state.scrollOrigin = window->visible;
        g_state.scrollPoint = ShortPoint(x, y);
        g_state.scrollDrag = 1;
        return 1;
    }
    // Ctrl held at the release makes it the alternate release: the drag
    // ends all the same, or the picture would follow the pointer with no
    // button down.
    if (IsRelease(message)) {
        g_state.scrollDrag = 0;
        return 1;
    }
    if (message != kEngineMouseMove || g_state.scrollDrag == 0)
        return 1;
    // The picture follows the pointer, so the signs are reversed: dragging from x 100 to x 90
    // gives a shift of 10 and moves the visible area right.
    const int32_t shiftX = g_state.scrollPoint.x - x, shiftY = g_state.scrollPoint.y - y;
    int32_t left = g_state.scrollOrigin.left + shiftX, right = g_state.scrollOrigin.right + shiftX;
    int32_t top = g_state.scrollOrigin.top + shiftY, bottom = g_state.scrollOrigin.bottom + shiftY;
    // The near edge is clamped first, then the far one. With a zoomed width of 500 and a client
    // right of 300, a wanted left of 250 and right of 550 becomes left 200. A picture smaller than
    // the window would give a negative left there, so it is set back to 0.
    if (left < 0) {
        left = 0;
        right = window->clientRect.right;
    }
    if (right > window->zoomedWidth) {
        left = window->zoomedWidth - window->clientRect.right;
        if (left < 0)
            left = 0;
    }
    if (top < 0) {
        top = 0;
        bottom = window->clientRect.bottom;
    }
    if (bottom > window->zoomedHeight) {
        top = window->zoomedHeight - window->clientRect.bottom;
        if (top < 0)
            top = 0;
    }
    // The target was derived from the press, but the step handed on is measured from the current
    // visible rectangle. A move that changes neither edge makes no scroll call.
    if (static_cast<int16_t>(left) != static_cast<int16_t>(window->visible.left) ||
        static_cast<int16_t>(top) != static_cast<int16_t>(window->visible.top))
        GetViewDispatchCalls().scrollImageWindow(window, static_cast<int16_t>(left - window->visible.left),
                                                 static_cast<int16_t>(top - window->visible.top));
    return 1;
}

// The zoom tools: 18 zooms in, 27 out; the alternate button the other way.
int16_t ZoomTool(ImageWindowRecord* window, uint16_t message, uint16_t keys, int16_t x, int16_t y, int16_t code)
{
    // The press is rewritten as the direction wanted: button down means in, alternate button down
    // means out. For code 27 the two are swapped, so the rest of the method need not look at the
    // code for a press.
    uint16_t zoom = kEngineMouseMove;
    if (message == kEngineButtonDown)
        zoom = code == 18 ? kEngineButtonDown : kEngineAltButtonDown;
    else if (message == kEngineAltButtonDown)
        zoom = code == 18 ? kEngineAltButtonDown : kEngineButtonDown;
    // With no press the cursor previews what a click would do: code 27 and Control each reverse
    // the direction, and both together cancel out to zooming in.
    int16_t cursor;
    if (zoom == kEngineButtonDown)
        cursor = kCursorZoomIn;
    else if (zoom == kEngineAltButtonDown)
        cursor = kCursorZoomOut;
    else
        cursor = ((code == 27) != ((keys & kEngineControlBit) != 0)) ? kCursorZoomOut : kCursorZoomIn;
    const int16_t screen = window->zoomNumerator, image = window->zoomDenominator;
    // At 8:1 there is no further step in, and at 1:8 none out. Between 1:1 and 8:1 the doubled
    // ratio is put to isZoomOutOfRange, for example 8:1 when the window is at 4:1. At 1:1 or below
    // the question is not asked.
    if (cursor == kCursorZoomIn &&
        ((screen == 8 && image == 1) ||
         (image == 1 && screen > 1 && GetViewDispatchCalls().isZoomOutOfRange(window, 2 * screen, image))))
        cursor = kCursorNoZoom;
    else if (cursor == kCursorZoomOut && screen == 1 && image == 8)
        cursor = kCursorNoZoom;
    SetCursorShape(cursor);
    // The no-zoom cursor changes only what is shown; the press is still passed to zoomAtPoint.
    if (IsPress(message))
        GetViewDispatchCalls().zoomAtPoint(window, zoom, x, y);
    return 1;
}

// The cursor of a paint code: brush sizes by zoom for code 7, the picker
// while the alternate action is on for codes 7, 8, 19, 20 and 23.
int16_t PaintCursor(const ImageWindowRecord* window, uint16_t message, uint16_t keys, int16_t code, int16_t cursor)
{
    // Control counts only while hovering. Once a stroke has begun with the plain button, pressing
    // Control does not switch the cursor to the picker in the middle of it.
    const bool picking = g_state.paintButton == 2 ||
                         (message == kEngineMouseMove && g_state.paintButton == 0 && (keys & kEngineControlBit) != 0);
    if (code == 7) {
        if (picking)
            return kCursorPicker;
        // The cursor follows the reduction: small down to 1:2, medium down to 1:4, large beyond
        // that.
        const int16_t image = ImageUnits(window);
        return image <= 2 ? kCursorSmallBrush : (image <= 4 ? kCursorMediumBrush : kCursorLargeBrush);
    }
    if ((code == 8 || code == 19 || code == 20 || code == 23) && picking)
        return kCursorPicker;
    return cursor;
}

// Code 7's tool size follows the zoom so that it covers 16 display pixels
// (at most 32 image pixels).
void SizeCode7ToZoom(const ImageWindowRecord* window)
{
    ToolOptionRecord* options = GetToolOptionRecord();
    if (options == nullptr)
        return;
    const int16_t screen = ScreenUnits(window), image = ImageUnits(window);
    // At 4:1 the size is 4, at 1:1 it is 16, at 1:2 it is 32, and at 1:4 the result of 64 is cut
    // to 32.
    int16_t size = image <= screen ? static_cast<int16_t>(16 / screen) : static_cast<int16_t>(image * 16 / screen);
    if (size > 32)
        size = 32;
    options->Width = size;
    options->Height = size;
    RefreshToolPalette();
}

// Paint codes: the event goes to the paint engine at the image point.
int16_t Paint(ImageWindowRecord* window, uint16_t message, uint16_t keys, ShortPoint windowPoint,
              ShortPoint imagePoint, int16_t code, int16_t cursor)
{
    ImageDescriptorRecord* image = window->image;
    // For these two image types the alternate press is answered as taken, but no stroke starts:
    // the button state, the undo store and the engine are left untouched.
    if (image != nullptr && (image->type == 5 || image->type == 6) && message == kEngineAltButtonDown)
        return 1;
    if (IsPress(message)) {
        ShowReadout(window, code, imagePoint, code == 12 || code == 34);
        // A second button pressed during a stroke is reported as taken and goes no further, so the
        // stroke keeps the button and the bounds it began with.
        if (g_state.paintButton == 1 || g_state.paintButton == 2)
            return 1;
        // The last valid pixel is one less than the size: a plane 640 wide gives a right bound of
        // 639.
        if (image != nullptr)
            g_state.paintClamp = ShortRect(0, 0, static_cast<int16_t>(image->planes[0].width - 1),
                                           static_cast<int16_t>(image->planes[0].height - 1));
    }
    // Set before the cursor is chosen, because PaintCursor reads it: an alternate press must show
    // the picker at once, and a release must drop it.
    if (message == kEngineButtonDown)
        g_state.paintButton = 1;
    else if (message == kEngineAltButtonDown)
        g_state.paintButton = 2;
    else if (IsRelease(message))
        g_state.paintButton = 0;

    if (code == 7 && message == kEngineButtonDown)
        SizeCode7ToZoom(window);
    SetCursorShape(PaintCursor(window, message, keys, code, cursor));

    const uint8_t viewed = static_cast<uint8_t>(window->viewMask & 0xFF);
    // The undo copy has to be taken before the engine sees the press, since afterwards the old
    // pixels may be gone. If saving fails, the button state is cleared and 0 is returned, so the
    // stroke never begins. Code 12 needs no copy.
    if (message == kEngineButtonDown && code != 12 && image != nullptr) {
        // A view byte of exactly 0x80 is passed on whole; in any other the top bit is dropped, so
        // 0x87 is saved as 0x07.
        const uint8_t planeCode = viewed == kViewMaskAlone ? kViewMaskAlone : static_cast<uint8_t>(viewed & 0x7F);
        if (SaveUndoRegion(image, 0, planeCode, 1) != 0) {
            g_state.paintButton = 0;
            return 0;
        }
        image->changed = 1;
    }

    // RefreshImageAreaInWindows reads this flag and draws directly while it is set. Both flags
    // must be put back below, so a return added between here and there would leave them in the
    // painting state.
    SetToolPaintingFlag(1);
    SetDisplayEnabledFlag(0);
    // The image point was worked out before any autoscroll, so the step taken is added to it. The
    // sum is made in 32 bits and then clamped, so a pointer outside the image paints at its edge:
    // x 655 on a plane 640 wide becomes 639.
    if (g_state.paintButton != 0) {
        int16_t dx = 0, dy = 0;
        AutoScrollImageWindow(window, windowPoint, &dx, &dy);
        int32_t px = imagePoint.x + dx, py = imagePoint.y + dy;
        const ShortRect& clamp = g_state.paintClamp;
        px = px < clamp.left ? clamp.left : (px > clamp.right ? clamp.right : px);
        py = py < clamp.top ? clamp.top : (py > clamp.bottom ? clamp.bottom : py);
        imagePoint = ShortPoint(static_cast<int16_t>(px), static_cast<int16_t>(py));
        if (image != nullptr)
            ShowSelectionOutline(image, 0);
    }
    const int16_t result = PaintEngineHandleMessage(window, message, keys, imagePoint.x, imagePoint.y);
    // The outline is turned off on every event with a button held and on again once none is, which
    // the release brings about because it has already cleared the state above.
    if (g_state.paintButton == 0) {
        if (image != nullptr)
            ShowSelectionOutline(image, 1);
    } else if (IsPress(message) && result == 0) {
        // The engine refused the press, so later moves must not be treated as part of a stroke.
        g_state.paintButton = 0;
    }
    SetToolPaintingFlag(0);
    SetDisplayEnabledFlag(1);

    // Comes after the engine has handled the release, so the command works on the finished stroke.
    if (message == kEngineButtonUp && viewed == kViewMaskAlone && image != nullptr && image->currentPlane == 1)
        ApplySelectionMaskCommand(image, window->viewMask, kEngineButtonDown);
    return result;
}

// The selection shape tools' drag readout while Shift holds them to an
// axis: from the point the drag started to the pointer.
void ShowConstrainedDrag(ImageWindowRecord* window, ShortPoint imagePoint)
{
    ImagingAppServices* services = GetAppServices();
    if (services == nullptr)
        return;
    // The anchor is stored as a window point and converted here under the current zoom and scroll,
    // like the pointer. While an axis is held, one side of the size is therefore 0.
    const ShortPoint anchor = WindowToImagePoint(window, g_state.anchor.x, g_state.anchor.y);
    const SIZE size{std::abs(imagePoint.x - anchor.x), std::abs(imagePoint.y - anchor.y)};
    services->ShowRectangleStatus(window, POINT{imagePoint.x, imagePoint.y}, POINT{anchor.x, anchor.y}, size);
}

void InvalidateWindowArea(ImageWindowRecord* window, const ShortRect& r)
{
    if (window->window == nullptr)
        return;
    const RECT invalid{r.left, r.top, r.right, r.bottom};
    // The background is erased only for a window record that has an owner.
    InvalidateRect(window->window, &invalid, window->owner != nullptr ? TRUE : FALSE);
}

// The window rectangle covering every display pixel of the image area, one
// pixel larger on each side when the window shows the image reduced.
ShortRect WindowAreaOf(const ImageWindowRecord* window, const ShortRect& area)
{
    const int32_t n = ScreenUnits(window), d = ImageUnits(window);
    // Left and top round down, right and bottom round up, so partly covered display pixels are
    // included. At 1:3 without scroll, 10 to 20 becomes 3 to 7, and the enlargement below makes it
    // 2 to 8.
    ShortRect r(static_cast<int16_t>(area.left * n / d - window->visible.left),
                static_cast<int16_t>(area.top * n / d - window->visible.top),
                static_cast<int16_t>((area.right * n + d - 1) / d - window->visible.left),
                static_cast<int16_t>((area.bottom * n + d - 1) / d - window->visible.top));
    if (n < d)
        r.Inflate(1, 1);
    return r;
}

} // namespace

int16_t ViewToolMouseDispatch(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y)
{
    // Goes through the table, so callers get whichever procedure is installed there at the time.
    return GetViewToolCalls().viewToolMouseDispatch(window, message, x, y);
}

int TestToolHintState(const ImageWindowRecord* window) { return GetViewToolCalls().testToolHintState(window); }

ShortPoint WindowToImagePoint(const ImageWindowRecord* window, int16_t x, int16_t y)
{
    // Multiplying before dividing keeps precision: at 2:1 with a scroll of 100, x 51 gives 151 / 2
    // = 75. The result is not limited to the image, so callers that need a valid pixel must clamp
    // it, as Paint does.
    const int32_t n = ScreenUnits(window), d = ImageUnits(window);
    return ShortPoint(static_cast<int16_t>((window->visible.left + x) * d / n),
                      static_cast<int16_t>((window->visible.top + y) * d / n));
}

int16_t RunViewToolMouseDispatch(ImageWindowRecord* window, uint16_t word, int16_t x, int16_t y)
{
    if (window == nullptr)
        return 1;
    const ViewDispatchCalls& calls = GetViewDispatchCalls();
    const uint16_t message = static_cast<uint16_t>(word & kMessageBits);
    const uint16_t keys = static_cast<uint16_t>(word & kKeyBits);

    // 1. The image point; the colour readout follows the pointer.
    ShortPoint imagePoint = WindowToImagePoint(window, x, y);
    calls.updateColorReadout(window, imagePoint);

    // 2. The code: the image mouse mode, else the engine tool.
    int16_t code = GetImageMouseMode();
    int16_t cursor = 0;
    if (code == 0) {
        // Code and cursor are fetched together, before step 4 may turn 5 into 12; the picker
        // reached that way keeps the fill tool's cursor.
        code = GetEffectiveToolId();
        cursor = GetToolPaletteCursor();
    }

    // 3. The status bar's readout; a plain press leaves it to the handler.
    if (word != kEngineButtonDown && word != kEngineAltButtonDown)
        ShowReadout(window, code, imagePoint, true);

    // 4. Ctrl turns the fill tool into the picker.
    if (code == 5 && (keys & kEngineControlBit) != 0)
        code = 12;

    // 5. Shift holds a drag to the axis it leaves the press along.
    if (!SkipsConstraint(code)) {
        // Shift matters only at the press. Letting go of it during the drag does not lift the
        // constraint; the release of the button does.
        if (IsPress(message) && (keys & kEngineShiftBit) != 0) {
            g_state.constraint = 1;
            g_state.anchor = ShortPoint(x, y);
        } else if (IsRelease(message)) {
            g_state.constraint = 0;
        } else if (g_state.constraint == 1) {
            // Until the pointer is more than 5 pixels away on some axis the direction is unclear,
            // so the event is swallowed. An offset of (4, 5) waits, (8, 3) chooses horizontal, and
            // equal distances choose vertical. The choice then holds until the release.
            const int dx = std::abs(x - g_state.anchor.x), dy = std::abs(y - g_state.anchor.y);
            if (dx <= 5 && dy <= 5)
                return 1;
            g_state.constraint = dx > dy ? 2 : 3;
        }
        // The coordinate across the held axis is replaced by the anchor's before conversion, so
        // the handlers given imagePoint see a straight line.
        if (g_state.constraint == 2)
            imagePoint = WindowToImagePoint(window, x, g_state.anchor.y);
        else if (g_state.constraint == 3)
            imagePoint = WindowToImagePoint(window, g_state.anchor.x, y);
        if (g_state.constraint != 0 && ((code >= 1 && code <= 4) || (code >= 13 && code <= 15)))
            ShowConstrainedDrag(window, imagePoint);
    }

    // 6. No paint on bitmaps and indexed images.
    if (IsPress(message) && RefusedOnIndexed(code) && CannotTakePaint(window)) {
        // Refused before any handler runs, so no undo copy is made and no stroke begins.
        ReportErrorCode(kStatusCannotPaint, kStatusCannotPaint);
        return 0;
    }

    // 7. The code's handler.
    switch (code) {
    case 1: case 2: case 3: case 4: case 14: case 15:
        // These tools receive the raw window point and the keys, not imagePoint, so the pinning in
        // step 5 does not alter what they are given.
        return calls.trackSelectionToolMouse(window, message, keys, x, y);
    case 13:
        if ((window->viewMask & 0xFF) == kViewMaskAlone)
            return 1;
        return calls.trackSelectionToolMouse(window, message, keys, x, y);
    case 5: case 17:
        // The fill handler gets the image point and the raw window point, in that order, and the
        // code that tells 5 from 17.
        return calls.runFillToolMouse(window, message, imagePoint.x, imagePoint.y, x, y, code);
    case 6:
        return ScrollByDragging(window, message, x, y, cursor);
    case 16:
        return 1;
    case 18: case 27:
        return ZoomTool(window, message, keys, x, y, code);
    case 29: case 30: case 31: {
        // Storing the code as the mouse mode makes step 2 choose it for the following events too,
        // until the mode is changed.
        SetImageMouseMode(code);
        // The modifier bits were stripped from the message, so for code 30 Shift is put back:
        // 0x201 with Shift is handed on as 0x601.
        const uint16_t handed = code == 30 ? static_cast<uint16_t>(message | (keys & kEngineShiftBit)) : message;
        return calls.trackImageMouse(window, handed, x, y);
    }
    case 33:
        SetCursorShape(cursor);
        return 1;
    case 48: case 53: case 54: {
        // The text handler gets the double click first; only then is the mode ended, so the next
        // event falls back to the selected tool.
        const int16_t result = calls.textLayerWndProc(window, message, x, y);
        if (message == kEngineDoubleClick && GetImageMouseMode() != 0)
            SetImageMouseMode(0);
        return result;
    }
    case 49: case 50: case 51:
        SetCursorShape(kCursorModeCross);
        return 1;
    case 80: case 81: case 82: case 83: case 84: case 85: case 86:
        // RefusedOnIndexed lists none of these codes, which is why step 6 lets them through and
        // the check is made here.
        if (IsPress(message) && CannotTakePaint(window)) {
            ReportErrorCode(kStatusCannotPaint, kStatusCannotPaint);
            return 0;
        }
        calls.dispatchToolMouseMessage(window, code, cursor, message, keys, x, y);
        return 1;
    case 257: case 258:
        SetCursorShape(kCursorModeCross);
        // Both codes store 257, so a drag begun as 258 continues as 257 from the next event on.
        SetImageMouseMode(257);
        return calls.trackImageMouse(window, message, x, y);
    default:
        if (IsPaintCode(code))
            return Paint(window, message, keys, ShortPoint(x, y), imagePoint, code, cursor);
        SetCursorShape(cursor);
        return 1;
    }
}

void AutoScrollImageWindow(ImageWindowRecord* window, ShortPoint point, int16_t* dx, int16_t* dy)
{
    int16_t stepX = 0, stepY = 0;
    if (window != nullptr && window->image != nullptr) {
        const int32_t n = ScreenUnits(window), d = ImageUnits(window);
        // The rectangle is scaled to display pixels so that it can be compared with the visible
        // rectangle.
        const ShortRect& op = window->image->planes[0].selection;
        const int32_t left = op.left * n / d, top = op.top * n / d;
        const int32_t right = op.right * n / d, bottom = op.bottom * n / d;
        // Two things are needed for a step: the pointer beyond the client edge, and more of the
        // rectangle hidden on that side. At 2:1 a right edge of 500 lies at 1000, so a visible
        // right of 800 still scrolls by 10. The axes are decided separately, so a corner scrolls
        // both ways.
        if (point.x > window->clientRect.right && window->visible.right < right)
            stepX = kAutoScrollStep;
        else if (point.x < window->clientRect.left && window->visible.left > left)
            stepX = -kAutoScrollStep;
        if (point.y > window->clientRect.bottom && window->visible.bottom < bottom)
            stepY = kAutoScrollStep;
        else if (point.y < window->clientRect.top && window->visible.top > top)
            stepY = -kAutoScrollStep;
        if (stepX != 0 || stepY != 0) {
            const ViewDispatchCalls& calls = GetViewDispatchCalls();
            // The brush outline is taken off before the scroll moves the picture beneath it.
            if (calls.isBrushOutlineEnabled())
                calls.hideBrushOutline();
            calls.scrollImageWindow(window, stepX, stepY);
        }
    }
    // The steps are written even without a window or image, as 0, so the caller can add them
    // unconditionally.
    if (dx != nullptr)
        *dx = stepX;
    if (dy != nullptr)
        *dy = stepY;
}

bool IsOpenImageWindow(const ImageWindowRecord* window)
{
    if (window == nullptr)
        return false;
    // Only the addresses are compared and the record is never read, so a pointer to a window that
    // has since closed can be passed.
    for (int i = 0; i < CountImageWindows(); ++i)
        if (GetImageWindowByIndex(i) == window)
            return true;
    return false;
}

void RefreshImageAreaInWindows(const ShortRect* given)
{
    const bool painting = GetToolPaintingFlag() != 0;
    // Progress is shown for a full repaint or an area wider than 80 pixels, but not during a
    // stroke. The same value guards the closing call, which keeps the two paired.
    const bool progress = !painting && (given == nullptr || given->right - given->left > 80);
    if (progress)
        UpdateProgress(1, 0);
    ImageWindowRecord* active = GetActiveImageWindow();
    if (active != nullptr && active->image != nullptr) {
        ShortRect area = given != nullptr ? *given : ShortRect();
        const int count = CountImageWindows();
        const auto renderer = GetViewDispatchCalls().imageDisplayRenderer;
        for (int i = 0; i < count; ++i) {
            ImageWindowRecord* window = GetImageWindowByIndex(i);
            // Windows are matched by the image's serial number, so a second view of the active
            // image is repainted as well.
            if (window == nullptr || window->image == nullptr || window->image->serial != active->image->serial)
                continue;
            // An empty area is widened to the whole plane at the first matching window and then
            // stays so for the others.
            if (area.IsEmpty())
                area = ShortRect(0, 0, window->image->planes[0].width, window->image->planes[0].height);
            // Computed anew for each window, because each has its own zoom and scroll.
            ShortRect r = WindowAreaOf(window, area);
            if (r.right > r.left && r.bottom > r.top) {
                if (painting && renderer != nullptr) {
                    // A draw in bands stops for waiting input (the release
                    // of a click, say) and leaves the rest in `r`; the
                    // window is told to draw that rest, or the paint just
                    // laid would never reach the screen.
                    if (renderer(window, &r) != 0 && r.right > r.left && r.bottom > r.top)
                        InvalidateWindowArea(window, r);
                } else {
                    InvalidateWindowArea(window, r);
                }
            }
            // The outline's animation is left alone: its users are the
            // active outlines (taken when one becomes active, given back when
            // it ends), and the renderer gives back what it takes.
        }
    }
    if (progress)
        UpdateProgress(0, 0);
}

// Works on the layer in one of two ways, chosen by bit 0 of the layer flags, and collects the area
// to repaint around that step. A null image gives status 0 and a default rectangle.
void CommitFloatImage(ImageDescriptorRecord* image, int32_t argument, int16_t* status, ShortRect* area)
{
    ShortRect changed;
    int16_t result = 0;
    if (image != nullptr) {
        const ImagePlaneDescriptor& base = image->planes[0];
        if ((image->layerFlags & 1) != 0) {
            GetViewDispatchCalls().placeFloatImage(image, argument);
            if ((GetSelectionDisplayFlags() & 1) != 0)
                changed = ShortRect(0, 0, base.width, base.height);
            else
                changed = base.selection;
        } else {
            ShortRect bounds;
            // The bounds are read before the layer is merged and discarded, since the selection
            // may differ afterwards.
            if (GetSelectionBounds(image, &bounds)) {
                changed = bounds;
                changed.UnionWith(base.selection);
            } else {
                changed = base.selection;
            }
            MergeFloatImage(image);
            result = static_cast<int16_t>(DiscardFloatImage(image));
        }
        // The selection is read again after the work, so the area covers both where it was and
        // where it is now.
        changed.UnionWith(image->planes[0].selection);
    }
    if (status != nullptr)
        *status = result;
    if (area != nullptr)
        *area = changed;
}

void InstallViewToolMouseDispatch()
{
    // The table is static because its address is handed over and must outlive this call. It starts
    // from the defaults, and just two entries are replaced.
    static const ViewToolCalls calls = [] {
        ViewToolCalls table = DefaultViewToolCalls();
        table.viewToolMouseDispatch = RunViewToolMouseDispatch;
        table.refreshImageArea = RefreshImageAreaInWindows;
        return table;
    }();
    SetViewToolCalls(&calls);
}

int16_t GetPaintButtonState() { return g_state.paintButton; }

int16_t GetShiftConstraintState() { return g_state.constraint; }

int GetScrollDragState() { return g_state.scrollDrag; }

void ResetViewMouseDispatch() { g_state = DispatchState{}; }
