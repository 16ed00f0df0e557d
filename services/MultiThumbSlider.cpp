/*
 * Runs sliders whose thumbs are drawn directly on a dialog. Init lays out the track and thumb
 * positions and must come before the other calls. Mouse, keyboard and value changes all end in
 * those positions, and GetThumbValue converts them to values on request. A finished change
 * repaints the groove, which wipes the old thumbs, and then draws every thumb; during a drag only
 * an inverted outline moves. The indices of the dragged and the selected thumb are shared by all
 * sliders, while each slider's own flags tell whether they concern it.
 */
#include "services/MultiThumbSlider.h"

#include <algorithm>

#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "services/DialogKit.h"
#include "services/DrawingWrappers.h"

namespace {

// Program-wide state of all sliders.
struct SliderState {
    // The thumb width of the last slider made.
    int16_t lastThumbWidth = 0;
    // Only an index; the slider it belongs to is the one whose dragging flag is set.
    int draggedThumb = -1;
    // In screen coordinates, as GetCursorPos gives them, so it must be compared with unconverted
    // points only.
    POINT lastCursor{};
    int selectedThumb = -1;
};

SliderState g_sliders;

// The thumb region for a bitmap of w x h: a triangle pointing up on a base
// four pixels high, one pixel wider than the bitmap on each side.
HRGN MakeThumbRegion(int w, int h)
{
    // For a bitmap of 9 x 12 the base spans x -1 to 9 and y 8 to 12, and the tip is at (4, -1).
    // The region is built at the origin; the drawing methods shift it to a thumb and back.
    const POINT points[7] = {{-1, h}, {-1, h - 4}, {0, h - 4}, {w / 2, -1}, {w - 1, h - 4}, {w, h - 4}, {w, h}};
    return CreatePolygonRgn(points, 7, WINDING);
}

SIZE BitmapSize(HBITMAP bitmap)
{
    // A null or unreadable bitmap counts as 0 x 0, so callers need no check of their own.
    BITMAP info{};
    if (bitmap == nullptr || GetObject(bitmap, sizeof info, &info) == 0)
        return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

// A drawing context of the dialog for the slider's own drawing, given back
// when it goes.
class DialogDc {
public:
    // GetDC(nullptr) would give the whole screen's context, so a null window gets no context at
    // all and Get answers null.
    explicit DialogDc(HWND window) : window_(window), dc_(window != nullptr ? GetDC(window) : nullptr) {}
    ~DialogDc()
    {
        if (dc_ != nullptr)
            ReleaseDC(window_, dc_);
    }
    // A copy would release the same context a second time.
    DialogDc(const DialogDc&) = delete;
    DialogDc& operator=(const DialogDc&) = delete;
    HDC Get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

} // namespace

int32_t MultiThumbSlider::Init(HWND windowIn, int16_t minimumIn, int16_t maximumIn, const ShortRect& rect,
                               uint16_t count, HBITMAP bitmap1, HBITMAP bitmap2, HBITMAP bitmap3, WindowRef dialogIn,
                               int16_t styleIn, const ShortRect& itemRectIn)
{
    // Checked before any field is written, so a refused call leaves the slider as it was; the
    // upper limit also keeps the loops inside positions.
    if (count == 0 || count > kMaxSliderThumbs || rect.right < rect.left)
        return 0;
    dragging = 0;
    keyboardSelected = 0;
    window = windowIn;
    minimum = minimumIn;
    maximum = maximumIn;
    trackLeft = static_cast<int16_t>(rect.left + kSliderTrackInset);
    trackRight = static_cast<int16_t>(rect.right - kSliderTrackInset);
    top = rect.top;
    bottom = rect.bottom;
    thumbCount = count;
    dialog = dialogIn;
    style = styleIn;
    enabled = 1;
    itemRect = itemRectIn;
    bitmaps[0] = bitmap1;
    bitmaps[1] = bitmap2;
    bitmaps[2] = bitmap3;

    // A placeholder too narrow for a track puts every thumb at its start.
    const int span = trackRight - trackLeft + 1;
    for (int i = 0; i < kMaxSliderThumbs; ++i)
        positions[i] = 0;
    // A rectangle from 0 to 226 has its track from 13 to 213, so span is 201: a single thumb
    // starts at 100, three start at 0, 100 and 200.
    if (span > 0) {
        if (count == 1) {
            positions[0] = static_cast<int16_t>(span / 2);
        } else {
            for (int i = 0; i < count; ++i)
                positions[i] = static_cast<int16_t>((span - 1) * i / (count - 1));
        }
    }

    const SIZE size = BitmapSize(bitmap1);
    thumbWidth = static_cast<int16_t>(size.cx);
    g_sliders.lastThumbWidth = thumbWidth;
    // The region is made only while the shared slot is empty; later sliders reuse it whatever the
    // size of their own bitmap.
    if (GetSharedThumbRegion() == nullptr)
        SetSharedThumbRegion(MakeThumbRegion(size.cx, size.cy));
    return 1;
}

void MultiThumbSlider::Reset()
{
    dragging = 0;
    keyboardSelected = 0;
    // These two are shared, so a reset also drops the drag or selection index of another slider.
    g_sliders.draggedThumb = -1;
    g_sliders.selectedThumb = -1;
}

int16_t MultiThumbSlider::GetThumbValue(int thumb) const
{
    const int span = trackRight - trackLeft;
    const int range = maximum - minimum;
    if (thumb < 0 || thumb >= thumbCount || span <= 0 || range < 0)
        return minimum;
    // The track is divided among range + 1 values, rounded to the nearest. With span 200 and
    // values 0 to 99, position 100 gives (100 * 100 + 100) / 200 = 50.
    const int64_t value =
        minimum + (int64_t{positions[thumb]} * (range + 1) + span / 2) / span;
    // The far end needs the limit: position 200 in the same example works out as 100, one above
    // the maximum.
    return static_cast<int16_t>(std::clamp<int64_t>(value, minimum, maximum));
}

int MultiThumbSlider::SetThumbValue(int thumb, int16_t value)
{
    if (thumb < 0 || thumb >= thumbCount)
        return -1;
    const int span = trackRight - trackLeft;
    const int range = maximum - minimum;
    int16_t position = 0;
    if (span > 0 && range >= 0) {
        // The inverse of GetThumbValue: with span 200 and values 0 to 99, value 50 gives (200 * 50
        // + 50) / 100 = position 100. Only the range limits the value, not the neighbouring
        // thumbs, whereas dragging and key moves take positions to be in ascending order.
        const int64_t d = std::clamp(value - minimum, 0, range);
        position = static_cast<int16_t>((span * d + (range + 1) / 2) / (range + 1));
    }
    // The groove repaint wipes all thumbs, not just this one, so every thumb is drawn again after
    // it.
    DrawSliderGroove(dialog, style, itemRect);
    positions[thumb] = position;
    DrawThumbs(SRCCOPY);
    return thumb;
}

void MultiThumbSlider::SetEnabled(int16_t flag)
{
    // Set before drawing, because DrawThumbs draws nothing while the flag is zero. The groove is
    // repainted either way, which is what removes the thumbs of a disabled slider.
    enabled = flag;
    DrawSliderGroove(dialog, style, itemRect);
    if (flag != 0)
        DrawThumbs(SRCCOPY);
}

int MultiThumbSlider::MouseEvent(UINT message)
{
    if (enabled == 0)
        return -1;
    switch (message) {
    case WM_LBUTTONDOWN: {
        POINT point{};
        GetCursorPos(&point);
        // Stored before the conversion to client coordinates, since the moves that follow measure
        // from it in screen pixels.
        g_sliders.lastCursor = point;
        ScreenToClient(window, &point);
        const int h = thumbWidth / 2;
        auto boxHolds = [&](int i) {
            // PtInRect leaves out the right and bottom edges: a thumb 11 wide has h = 5 and takes
            // presses from 5 pixels left of its centre to 4 right of it.
            const RECT box{trackLeft + positions[i] - h, top, trackLeft + positions[i] + h, bottom};
            return PtInRect(&box, point) != FALSE;
        };
        int i = 0;
        while (i < thumbCount && !boxHolds(i))
            ++i;
        if (i == thumbCount)
            return -1;
        // Thumbs stacked under the pointer: the press goes to the one with
        // more room to move into, so that stacked thumbs can be parted.
        const int trackEnd = trackRight - trackLeft;
        // With thumbs at 0, 0 and 200 on a track of 200, a press at the left end finds thumb 0
        // with no room on its left; thumb 1 has 200 on its right and is taken. On equal room the
        // left thumb keeps the press.
        while (i + 1 < thumbCount && point.x >= trackLeft + positions[i + 1] - h) {
            const int roomLeft = positions[i] - (i > 0 ? positions[i - 1] : 0);
            const int next = i + 1;
            const int roomRight = (next + 1 < thumbCount ? positions[next + 1] : trackEnd) - positions[next];
            if (roomRight <= roomLeft)
                break;
            i = next;
        }
        dragging = 1;
        POINT corners[2] = {
            {trackLeft + (i > 0 ? positions[i - 1] : 0), top},
            {i + 1 < thumbCount ? trackLeft + positions[i + 1] : trackRight + 1, bottom},
        };
        // ClipCursor takes screen coordinates, while the track is kept in client coordinates.
        ClientToScreen(window, &corners[0]);
        ClientToScreen(window, &corners[1]);
        const RECT band{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        ClipCursor(&band);
        g_sliders.draggedThumb = i;
        // This first outline is the one that the next move inverts away.
        DrawThumbOutline(i);
        return i;
    }
    case WM_MOUSEMOVE: {
        const int thumb = g_sliders.draggedThumb;
        if (dragging == 0 || thumb < 0 || thumb >= thumbCount)
            return -1;
        POINT point{};
        GetCursorPos(&point);
        if (point.x != g_sliders.lastCursor.x) {
            // The pointer's band keeps a thumb taken at its centre between
            // its neighbours; one taken off its centre would pass them (or
            // the track's ends) by up to half a thumb, so it stops there.
            const int low = thumb > 0 ? positions[thumb - 1] : 0;
            const int high = thumb + 1 < thumbCount ? positions[thumb + 1] : trackRight - trackLeft;
            const int moved = positions[thumb] + (point.x - g_sliders.lastCursor.x);
            // Inverting at the old position erases the outline, so this must come before the
            // position changes; the second call draws it at the new one.
            DrawThumbOutline(thumb);
            positions[thumb] = static_cast<int16_t>(std::max(low, std::min(moved, high)));
            DrawThumbOutline(thumb);
        }
        g_sliders.lastCursor = point;
        return thumb;
    }
    case WM_LBUTTONUP:
        if (dragging == 0)
            return -1;
        // Repainting the groove also clears the last outline, so it is not inverted away here.
        DrawSliderGroove(dialog, style, itemRect);
        dragging = 0;
        DrawThumbs(SRCCOPY);
        g_sliders.draggedThumb = -1;
        ClipCursor(nullptr);
        return 0;
    default: return -1;
    }
}

int MultiThumbSlider::SelectThumb(int thumb)
{
    if (thumb < 0 || thumb >= thumbCount)
        return -1;
    DrawSliderGroove(dialog, style, itemRect);
    // Both parts are needed: the flag marks this slider, the shared index names its thumb, and
    // MoveSelectedThumb checks the two.
    keyboardSelected = 1;
    g_sliders.selectedThumb = thumb;
    DrawThumbs(SRCCOPY);
    return thumb;
}

int MultiThumbSlider::DeselectThumb(int thumb)
{
    if (thumb < 0 || thumb >= thumbCount)
        return -1;
    DrawSliderGroove(dialog, style, itemRect);
    keyboardSelected = 0;
    g_sliders.selectedThumb = -1;
    DrawThumbs(SRCCOPY);
    return thumb;
}

int MultiThumbSlider::MoveSelectedThumb(int thumb, UINT key)
{
    if (enabled == 0 || keyboardSelected == 0 || thumb < 0 || thumb >= thumbCount ||
        g_sliders.selectedThumb != thumb)
        return -1;
    const int low = thumb > 0 ? positions[thumb - 1] : 0;
    const int high = thumb + 1 < thumbCount ? positions[thumb + 1] : trackRight - trackLeft;
    // With room from 0 to 200 the step is 201 / 8 = 25. With fewer than 7 pixels of room it is 0,
    // and the page keys leave the thumb in place.
    const int step = (high - low + 1) / 8;
    int position = positions[thumb];
    switch (key) {
    case VK_BACK:
    case VK_LEFT:
    case VK_UP: position -= 1; break;
    case VK_SPACE:
    case VK_RIGHT:
    case VK_DOWN: position += 1; break;
    case VK_PRIOR: position -= step; break;
    case VK_NEXT: position += step; break;
    case VK_HOME: position = low; break;
    case VK_END: position = high; break;
    default: return -1;
    }
    // Keeps the thumb between its neighbours, so positions stay in ascending order; thumbs may
    // meet but not pass.
    position = std::max(low, std::min(position, high));
    DrawSliderGroove(dialog, style, itemRect);
    positions[thumb] = static_cast<int16_t>(position);
    DrawThumbs(SRCCOPY);
    return thumb;
}

void MultiThumbSlider::DrawThumbs(DWORD rop) const
{
    HRGN region = GetSharedThumbRegion();
    if (enabled == 0 || bitmaps[0] == nullptr || region == nullptr)
        return;
    DialogDc dc(window);
    if (dc.Get() == nullptr)
        return;
    const SIZE size = BitmapSize(bitmaps[0]);
    HDC source = CreateCompatibleDC(dc.Get());
    HGDIOBJ previous = SelectObject(source, bitmaps[0]);
    for (int i = 0; i < thumbCount; ++i) {
        // An even width has no middle pixel, so it is shifted right by one: 12 wide starts 5 left
        // of the position, as 11 wide does. DrawThumbOutline must use the same formula, or outline
        // and thumb would not line up.
        const int x = trackLeft + positions[i] - thumbWidth / 2 + (thumbWidth % 2 == 0 ? 1 : 0);
        OffsetRgn(region, x, top);
        SelectClipRgn(dc.Get(), region);
        // SelectClipRgn works with a copy, so the shared region can go back to the origin at once;
        // left shifted, it would misplace every later thumb.
        OffsetRgn(region, -x, -top);
        BitBlt(dc.Get(), x, top, size.cx, size.cy, source, 0, 0, rop);
    }
    SelectClipRgn(dc.Get(), nullptr);
    // The bitmap must be out of the memory context before that is deleted, so that it can be
    // selected again at the next drawing.
    SelectObject(source, previous);
    DeleteDC(source);
}

void MultiThumbSlider::DrawThumbOutline(int thumb) const
{
    HRGN region = GetSharedThumbRegion();
    if (thumb < 0 || thumb >= thumbCount || region == nullptr)
        return;
    DialogDc dc(window);
    if (dc.Get() == nullptr)
        return;
    const int x = trackLeft + positions[thumb] - thumbWidth / 2 + (thumbWidth % 2 == 0 ? 1 : 0);
    // R2_NOT inverts the pixels already there, so the brush's colour does not matter and a second
    // call at the same position restores them.
    const int mode = SetROP2(dc.Get(), R2_NOT);
    HGDIOBJ brush = SelectObject(dc.Get(), GetStockObject(HOLLOW_BRUSH));
    OffsetRgn(region, x, top);
    FrameRgn(dc.Get(), region, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1);
    OffsetRgn(region, -x, -top);
    SelectObject(dc.Get(), brush);
    SetROP2(dc.Get(), mode);
}

void DrawSliderGroove(WindowRef dialog, int16_t /*style*/, ShortRect rect)
{
    // The groove is drawn in the dialog's drawing bracket; one its owner
    // has open already is used as it stands.
    const DialogRecord* record = GetDialogRecord(dialog);
    if (record == nullptr || WindowRefKind(dialog) != kRefKindDialog)
        return;
    // Only a bracket opened here is closed here, on the early return as well; the owner's own
    // stays open.
    const bool bracket = record->drawingContext == nullptr;
    if (bracket)
        BeginDialogDrawing(dialog);
    HDC d = GetDrawDC(dialog);
    if (d == nullptr) {
        if (bracket)
            EndDialogDrawing(dialog);
        return;
    }
    HGDIOBJ brush = SelectObject(d, GetStockObject(LTGRAY_BRUSH));
    // This keeps the context's original pen for the end. Without an outline the fill stops a pixel
    // short at the right and bottom, where the grey lines below are drawn.
    HGDIOBJ pen = SelectObject(d, GetStockObject(NULL_PEN));
    Rectangle(d, rect.left, rect.top, rect.right, rect.bottom);

    SelectObject(d, GetStockObject(WHITE_PEN));
    MoveToEx(d, rect.left, rect.top, nullptr);
    LineTo(d, rect.right, rect.top);
    MoveToEx(d, rect.left, rect.top, nullptr);
    LineTo(d, rect.left, rect.bottom);

    HPEN shadow = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    SelectObject(d, shadow);
    MoveToEx(d, rect.left, rect.bottom - 1, nullptr);
    LineTo(d, rect.right, rect.bottom - 1);
    MoveToEx(d, rect.right - 1, rect.top, nullptr);
    LineTo(d, rect.right - 1, rect.bottom);

    // The groove line runs between the centres of thumbs at either end.
    const int16_t halfThumb = static_cast<int16_t>(g_sliders.lastThumbWidth / 2);
    const int middle = (rect.top + rect.bottom) / 2;
    SelectObject(d, GetStockObject(BLACK_PEN));
    MoveToEx(d, rect.left + halfThumb, middle, nullptr);
    LineTo(d, rect.right - halfThumb, middle);

    SelectObject(d, pen);
    SelectObject(d, brush);
    // The pen may be deleted because it is no longer selected; stock pens and brushes are not
    // deleted.
    DeleteObject(shadow);
    ReleaseDrawDC(dialog, d);
    if (bracket)
        EndDialogDrawing(dialog);
}

int GetDraggedSliderThumb() { return g_sliders.draggedThumb; }

int GetSelectedSliderThumb() { return g_sliders.selectedThumb; }
