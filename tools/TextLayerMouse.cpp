/*
 * Turns mouse moves, presses and releases over an image window into work on its text objects:
 * selecting, moving, resizing, opening the in-place edit and drawing new boxes. A message locks
 * the image's layer, finds the object under the pointer and goes to the hover, drag, press or
 * release handler. These handlers share one drag state, which a press fills, moves update and a
 * release consumes; its editing fields outlast the release so that the next press can end the
 * edit. During a drag only an inverted frame follows the pointer, and the object's stored box
 * changes on release. Pointer and frame are in window coordinates, stored boxes in image
 * coordinates, so most steps convert between the two.
 */
#include "tools/TextLayerMouse.h"

#include <algorithm>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "model/ImagingAppServices.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "platform/framework/WinApp.h"
#include "services/CursorShape.h"
#include "services/EngineServices.h"
#include "services/FeedbackDrawing.h"
#include "tools/CurrentEngineTool.h"
#include "tools/TextEditBox.h"
#include "tools/TextLayer.h"
#include "tools/TextStyle.h"
#include "tools/ViewDispatchCalls.h"
#include "tools/ViewMouseDispatch.h"

namespace {

using textlayer::LockedLayer;

// The one drag of the program.
struct DragState {
    // Set while a press is being followed. Moves then go to DragMove instead of HoverMove, and a
    // second press is ignored; a release without it does nothing.
    int tracking = 0;
    int rubberBand = 0;
    int moving = 0;
    int resizing = 0;
    // The pressed object is locked: the drag is still followed, but the frame stays put and the
    // release leaves the box alone.
    int lockedDrag = 0;
    int lockedMoved = 0;
    // The two editing flags are not cleared by the release. They tell the next press that an edit
    // was started and may have to be ended first.
    int editingExisting = 0;
    int editingNew = 0;
    int hitCode = 0;
    ShortPoint press;
    ShortPoint last;
    // While resizing, the corner opposite the dragged one, which stays fixed; while moving, the
    // point where the button went down.
    ShortPoint anchor;
    ShortPoint corner; // the dragged corner of a resize, the current point of a move
    // The frame as it now stands on the screen, in window coordinates. It may change only between
    // an erasing and a drawing call of DrawFeedback, or the old frame could not be erased.
    LongRect feedback;
    // The box being edited, in image coordinates; the area refreshed when a press ends that edit.
    ShortRect saved;
    // The existing object under edit, whose handles were hidden and must come back; -1 during the
    // edit of a new box.
    int editingIndex = -1;
};
DragState g_drag;

constexpr int16_t kFeedbackPen = 1;
// In window pixels: a new box smaller than this both ways counts as a click.
constexpr int16_t kClickSize = 6;
constexpr int kMinimumBoxChars = 24;
constexpr int kMinimumBoxLines = 2;

// Saturates where a plain cast would wrap: 40000 becomes 32767, not -25536.
int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

void Zoom(const ImageWindowRecord* window, int32_t* n, int32_t* d)
{
    *n = window->zoomNumerator;
    *d = window->zoomDenominator;
    // A ratio with a zero or negative part counts as 1:1, so callers can divide by either part.
    if (*n <= 0 || *d <= 0)
        *n = *d = 1;
}

ShortRect ToShort(const LongRect& r)
{
    return ShortRect(Clamp16(r.left), Clamp16(r.top), Clamp16(r.right), Clamp16(r.bottom));
}
LongRect ToLong(const ShortRect& r) { return LongRect(r.left, r.top, r.right, r.bottom); }

// Draws by inversion, so a second call with the same rectangle takes the frame off again. Calls
// therefore come in pairs around each change of the feedback rectangle.
void DrawFeedback(const ImageWindowRecord* window)
{
    const ShortRect r = ToShort(g_drag.feedback);
    DrawFeedbackRect(window, r.left, r.top, r.right, r.bottom, kFeedbackInvert, kFeedbackPen);
}

void ShowStatus(unsigned id)
{
    if (ImagingAppServices* services = GetAppServices())
        services->ShowStatusMessage(id);
}

// A window rectangle through image pixels, its centre kept in the image,
// and back.
ShortRect KeepCentreInImage(const ImageWindowRecord* window, const ShortRect& rect)
{
    ShortRect image = WindowToImageRect(window, rect);
    ClampTextRectToImage(window->image, &image);
    return ImageToWindowRect(window, image);
}

// The object whose handles or box lie under the window point Q (image point
// Pi): the selected object within its handle margin first, else the lowest
// index whose box holds Pi; -1 for none.
int HitIndex(const ImageWindowRecord* window, const TextObjectLayer* layer, ShortPoint q, ShortPoint pi)
{
    const int selected = layer->Selected();
    if (selected != -1) {
        ShortRect w;
        layer->entries[selected].ToWindowRect(window, &w);
        // The margin is added after the conversion to window coordinates, so the handle zone keeps
        // its size on the screen at every zoom.
        w.Inflate(kTextHandleMargin, kTextHandleMargin);
        if (w.ContainsPoint(q) != 0)
            return selected;
    }
    for (int i = 0; i < layer->Count(); ++i)
        if (layer->entries[i].box.Get().ContainsPoint(pi) != 0)
            return i;
    return -1;
}

// Opposite corners share a cursor because they are dragged along the same diagonal.
void CursorForHandle(int code)
{
    switch (code) {
    case kTextHandleInside:
        SetCursorShape(kTextCursorInside);
        break;
    case kTextHandleTopLeft:
    case kTextHandleBottomRight:
        SetCursorShape(kTextCursorDiagonalDown);
        break;
    case kTextHandleTopRight:
    case kTextHandleBottomLeft:
        SetCursorShape(kTextCursorDiagonalUp);
        break;
    case kTextHandleEdge:
        SetCursorShape(kTextCursorEdge);
        break;
    default:
        SetCursorShape(kCursorArrow);
        break;
    }
}

void StatusForHandle(int code)
{
    switch (code) {
    case kTextHandleInside:
        ShowStatus(kTextStatusInside);
        break;
    case kTextHandleTopLeft:
    case kTextHandleTopRight:
    case kTextHandleBottomRight:
    case kTextHandleBottomLeft:
        ShowStatus(kTextStatusCorner);
        break;
    case kTextHandleEdge:
        ShowStatus(kTextStatusEdge);
        break;
    default:
        break;
    }
}

// ---- Messages --------------------------------------------------------------------------

int16_t HoverMove(ImageWindowRecord* window, TextObjectLayer* layer, int hit, ShortPoint q)
{
    if (hit == -1) {
        SetCursorShape(kTextCursorEmpty);
        ShowStatus(kTextStatusEmpty);
    } else if (hit == layer->Selected()) {
        // Only the selected object has handle zones; another object gets one plain cursor for its
        // whole box.
        ShortRect w;
        layer->entries[hit].ToWindowRect(window, &w);
        const int code = HitTestTextHandles(q, w);
        CursorForHandle(code);
        StatusForHandle(code);
    } else {
        SetCursorShape(kCursorArrow);
        ShowStatus(kTextStatusOther);
    }
    return 0;
}

// Handles a move with the button down. The rubber band is tested first, then a locked object,
// which must not reach the resize and move branches although their flags are set too.
int16_t DragMove(ImageWindowRecord* window, TextObjectLayer* layer, ShortPoint q)
{
    if (g_drag.rubberBand != 0) {
        SetCursorShape(kTextCursorDrawing);
        ShowStatus(kTextStatusEmpty);
        // Erases the old frame while the feedback rectangle still holds its position.
        DrawFeedback(window);
        // The pointer stays on the zoomed image.
        const int32_t maxX = std::max<int32_t>(0, window->zoomedWidth - window->visible.left);
        // With a zoomed size of 800 and a visible origin of 300, the pointer stops at 500. The
        // lower bound of 0 keeps the limits in order for the clamp when the origin lies beyond the
        // zoomed image.
        const int32_t maxY = std::max<int32_t>(0, window->zoomedHeight - window->visible.top);
        const ShortPoint p(Clamp16(std::clamp<int32_t>(q.x, 0, maxX)), Clamp16(std::clamp<int32_t>(q.y, 0, maxY)));
        ShortRect r(g_drag.press.x, g_drag.press.y, p.x, p.y);
        // Dragging up or to the left puts the current point before the press point, so the edges
        // are sorted first.
        r.Normalize();
        g_drag.feedback = ToLong(KeepCentreInImage(window, r));
        DrawFeedback(window);
        return 0;
    }
    if (g_drag.lockedDrag != 0) {
        // Once set, the flag stays even if the pointer returns to the press point, so the release
        // still reports the lock.
        if (q.x != g_drag.press.x || q.y != g_drag.press.y)
            g_drag.lockedMoved = 1;
        return 1;
    }
    if (q.x == g_drag.last.x && q.y == g_drag.last.y)
        return 0;
    const int selected = layer->Selected();
    if (g_drag.resizing != 0) {
        DrawFeedback(window);
        // The dragged corner is kept at least the minimum distance from the anchor on both axes,
        // so it can never cross over and turn the box inside out. With the anchor at x = 100 and a
        // minimum of k, a left corner goes no further right than 100 - k.
        const ShortPoint a = g_drag.anchor;
        int32_t mx = q.x, my = q.y;
        const int32_t k = kTextMinimumDrag;
        switch (g_drag.hitCode) {
        case kTextHandleTopLeft:
            mx = std::min(mx, a.x - k);
            my = std::min(my, a.y - k);
            break;
        case kTextHandleTopRight:
            mx = std::max(mx, a.x + k);
            my = std::min(my, a.y - k);
            break;
        case kTextHandleBottomRight:
            mx = std::max(mx, a.x + k);
            my = std::max(my, a.y + k);
            break;
        case kTextHandleBottomLeft:
            mx = std::min(mx, a.x - k);
            my = std::max(my, a.y + k);
            break;
        default:
            break;
        }
        g_drag.corner = ShortPoint(Clamp16(mx), Clamp16(my));
        ShortRect r(a.x, a.y, g_drag.corner.x, g_drag.corner.y);
        r.Normalize();
        ShortRect image = WindowToImageRect(window, r);
        // The limit above was in window pixels; when zoomed in, the same distance covers fewer
        // image rows. The height is therefore checked again in image pixels and grown on the
        // dragged side, leaving the anchored edge in place.
        if (image.bottom - image.top < kTextMinimumDrag) {
            if (g_drag.hitCode == kTextHandleBottomRight || g_drag.hitCode == kTextHandleBottomLeft)
                image.bottom = Clamp16(image.top + kTextMinimumDrag);
            else
                image.top = Clamp16(image.bottom - kTextMinimumDrag);
        }
        ClampRectToImageEdges(window->image, &image);
        // The frame is converted back from the limited image rectangle, so it shows the box that
        // Release will read from it.
        g_drag.feedback = ToLong(ImageToWindowRect(window, image));
        DrawFeedback(window);
    } else if (g_drag.moving != 0 && selected != -1) {
        DrawFeedback(window);
        g_drag.corner = q;
        ShortRect w;
        // Each step starts from the stored box, which does not change during the drag, and adds
        // the whole distance from the press point. Rounding thus does not build up from move to
        // move.
        layer->entries[selected].ToWindowRect(window, &w);
        w.Offset(Clamp16(q.x - g_drag.anchor.x), Clamp16(q.y - g_drag.anchor.y));
        g_drag.feedback = ToLong(KeepCentreInImage(window, w));
        DrawFeedback(window);
    }
    g_drag.last = q;
    return 1;
}

// A press while an edit from an earlier click is open: the edit ends.
void EndEditByPress(ImageWindowRecord* window, TextObjectLayer* layer, bool* ended)
{
    // The commit comes before the selection is read, so the test for an empty object sees the
    // layer as the commit left it.
    if (textlayer::IsTextEditOpen(window) != 0)
        textlayer::CommitTextEdit(window);
    const int selected = layer->Selected();
    // An object left without text is removed. The editing index is dropped with it, so that no
    // handles are drawn below for an object that is gone.
    if (selected != -1 && layer->entries[selected].IsEmpty() != 0) {
        textlayer::DeleteSelectedInBlock(window, layer);
        g_drag.editingIndex = -1;
        layer->selected.Set(-1);
    }
    // Brings back the handles that Press hid when the edit opened. The range test covers a new box
    // (-1) and a layer that has become shorter.
    if (g_drag.editingIndex >= 0 && g_drag.editingIndex < layer->Count())
        textlayer::DrawSelectionHandles(window, layer, g_drag.editingIndex);
    g_drag.editingExisting = 0;
    g_drag.editingNew = 0;
    // This press is used up by ending the edit: its release does nothing, and another press is
    // needed to select or draw.
    g_drag.tracking = 0;
    g_drag.editingIndex = -1;
    *ended = true;
}

int16_t Press(ImageWindowRecord* window, TextObjectLayer* layer, int hit, ShortPoint q, bool* ended)
{
    if (g_drag.tracking != 0)
        return 0;
    g_drag.tracking = 1;
    g_drag.last = q;
    // An edit box closed some other way (Escape, the view going inactive)
    // ended its edit already: this press is an ordinary one.
    if ((g_drag.editingExisting != 0 || g_drag.editingNew != 0) && textlayer::IsTextEditOpen(window) == 0) {
        g_drag.editingExisting = g_drag.editingNew = 0;
        g_drag.editingIndex = -1;
    }
    if (g_drag.editingExisting != 0 || g_drag.editingNew != 0) {
        EndEditByPress(window, layer, ended);
        return 0;
    }
    const int selected = layer->Selected();
    // A press on empty ground first only deselects. Clearing the tracking flag makes its release a
    // no-op, so a new box takes a second press.
    if (hit == -1 && selected != -1) {
        textlayer::DeselectInBlock(window, layer);
        g_drag.tracking = 0;
        return 0;
    }
    if (hit == -1) {
        SetCursorShape(kTextCursorEmpty);
        ShowStatus(kTextStatusEmpty);
        g_drag.press = q;
        // An empty frame is drawn at once, so the first move already has one to erase.
        g_drag.feedback = LongRect(q.x, q.y, q.x, q.y);
        DrawFeedback(window);
        g_drag.rubberBand = 1;
        return 1;
    }
    // Pressing another object only selects it; moving or resizing takes a further press. An open
    // edit is committed while the old object is still selected, and the selection is then read
    // again because the commit may have changed it.
    if (hit != selected) {
        SetCursorShape(kCursorArrow);
        if (textlayer::IsTextEditOpen(window) != 0)
            textlayer::CommitTextEdit(window);
        if (layer->Selected() != -1)
            textlayer::DeselectInBlock(window, layer);
        if (textlayer::IsTextTemplateWindow(window) != 0 && window->image != nullptr)
            textlayer::SaveTemplateTextUndo(window);
        textlayer::SelectTextObject(window, layer, hit);
        g_drag.moving = g_drag.resizing = g_drag.editingExisting = 0;
        g_drag.tracking = 0;
        return 0;
    }
    if (textlayer::IsTextEditOpen(window) != 0)
        textlayer::CommitTextEdit(window);
    // Flags left from an earlier gesture must go, since the branches after the switch choose by
    // them.
    g_drag.moving = g_drag.resizing = g_drag.editingExisting = 0;
    TextStyle& s = layer->entries[selected];
    ShortRect w;
    s.ToWindowRect(window, &w);
    g_drag.hitCode = HitTestTextHandles(q, w);
    switch (g_drag.hitCode) {
    // Editing starts on the press itself. Neither drag flag is set, so tracking is cleared below
    // and the release is ignored.
    case kTextHandleInside: {
        SetCursorShape(kTextCursorInside);
        g_drag.editingExisting = 1;
        const int margin = s.EditMargin(window);
        // The edit box gets its extra margin only at the right and bottom, so the upper left
        // corner stays where the object has it.
        w.right = Clamp16(w.right + margin);
        w.bottom = Clamp16(w.bottom + margin);
        g_drag.saved = s.box.Get();
        // The flag is 1 for the edit of an existing object and 0 for a new box (see FinishNewBox).
        textlayer::SetEditCommitFlag(1);
        g_drag.editingIndex = selected;
        textlayer::HideSelectionHandles(window, layer);
        textlayer::BeginTextEdit(window, w, g_drag.saved, &s);
        textlayer::PlaceEditCaret(window, POINT{q.x, q.y});
        break;
    }
    // For a box from (10, 20) to (110, 60) the anchor is (110, 60) and the dragged corner (10,
    // 20). The other corner cases follow the same pattern.
    case kTextHandleTopLeft:
        SetCursorShape(kTextCursorDiagonalDown);
        g_drag.anchor = ShortPoint(w.right, w.bottom);
        g_drag.corner = ShortPoint(w.left, w.top);
        g_drag.resizing = 1;
        break;
    case kTextHandleTopRight:
        SetCursorShape(kTextCursorDiagonalUp);
        g_drag.anchor = ShortPoint(w.left, w.bottom);
        g_drag.corner = ShortPoint(w.right, w.top);
        g_drag.resizing = 1;
        break;
    case kTextHandleBottomRight:
        SetCursorShape(kTextCursorDiagonalDown);
        g_drag.anchor = ShortPoint(w.left, w.top);
        g_drag.corner = ShortPoint(w.right, w.bottom);
        g_drag.resizing = 1;
        break;
    case kTextHandleBottomLeft:
        SetCursorShape(kTextCursorDiagonalUp);
        g_drag.anchor = ShortPoint(w.right, w.top);
        g_drag.corner = ShortPoint(w.left, w.bottom);
        g_drag.resizing = 1;
        break;
    case kTextHandleEdge:
        SetCursorShape(kTextCursorEdge);
        g_drag.moving = 1;
        // The press point is the origin of the move: DragMove and Release both measure the
        // distance from here.
        g_drag.anchor = g_drag.corner = q;
        break;
    default:
        SetCursorShape(kCursorArrow);
        break;
    }
    if (g_drag.resizing != 0) {
        ShortRect r(g_drag.anchor.x, g_drag.anchor.y, g_drag.corner.x, g_drag.corner.y);
        r.Normalize();
        g_drag.feedback = ToLong(r);
        ShowStatus(kTextStatusCorner);
    } else if (g_drag.moving != 0) {
        g_drag.feedback = ToLong(w);
        ShowStatus(kTextStatusEdge);
    } else {
        g_drag.tracking = 0;
        return 0;
    }
    // The moving or resizing flag stays set beside this one, because Release returns early without
    // either and would never reach its locked branch. The press point is kept for telling a real
    // drag from a plain press.
    if (s.locked.Get() != 0) {
        g_drag.lockedDrag = 1;
        g_drag.lockedMoved = 0;
        g_drag.press = q;
    }
    DrawFeedback(window);
    return 1;
}

// Turns the finished rubber band into an edit box of usable size. The object itself does not exist
// yet; only the edit is opened, with no style record behind it.
int16_t FinishNewBox(ImageWindowRecord* window)
{
    g_drag.rubberBand = 0;
    DrawFeedback(window);
    ShortRect r = ToShort(g_drag.feedback);
    // Both sides must be small: 5 by 3 is a click, 5 by 40 is a box.
    const bool click = r.right - r.left < kClickSize && r.bottom - r.top < kClickSize;
    // An edit still open ends here; a click that ended one starts no box.
    if (textlayer::IsTextEditOpen(window) != 0) {
        textlayer::CommitTextEdit(window);
        if (click)
            return 0;
    }
    int32_t n = 1, d = 1;
    Zoom(window, &n, &d);
    const TextStyle& style = textlayer::DefaultTextStyle();
    // The smallest box holds 24 average characters by 2 lines of the default style, scaled by the
    // zoom and rounded up. With a character width of 7 at zoom 1:3, 24 * 7 = 168 gives (168 + 2) /
    // 3 = 56 window pixels.
    const int32_t chars = kMinimumBoxChars * style.metrics.aveCharWidth.Get();
    const int32_t lines = kMinimumBoxLines * (style.metrics.height.Get() + style.metrics.externalLeading.Get());
    const int32_t minWidth = (chars * n + d - 1) / d;
    const int32_t minHeight = (lines * n + d - 1) / d;
    if (r.right - r.left < minWidth)
        r.right = Clamp16(r.left + minWidth);
    if (r.bottom - r.top < minHeight)
        r.bottom = Clamp16(r.top + minHeight);
    // Inside the client area: shifted back over its right and bottom edges.
    const ShortRect client = window->clientRect;
    if (r.right > client.right)
        r.Offset(Clamp16(client.right - r.right), 0);
    if (r.bottom > client.bottom)
        r.Offset(0, Clamp16(client.bottom - r.bottom));
    // A box larger than the client area was pushed over the left or top edge by the shift. Only
    // that edge is pulled in here, which cuts the box to the client area.
    r.left = std::max(r.left, client.left);
    r.top = std::max(r.top, client.top);
    ShortRect image = WindowToImageRect(window, r);
    ClampTextRectToImage(window->image, &image);
    r = ImageToWindowRect(window, image);
    // Taken after the last correction, so the edit and the later refresh use the same image
    // rectangle.
    g_drag.saved = image;
    textlayer::SetEditCommitFlag(0);
    // With no room for another object the edit is not opened and the new-edit flag stays clear, so
    // the next press is an ordinary one.
    if (textlayer::CanAddTextObject(window->image) != 0) {
        textlayer::BeginTextEdit(window, r, g_drag.saved, nullptr);
        g_drag.editingNew = 1;
    } else {
        ReportErrorCode(kStatusNoRoomForText, kStatusNoRoomForText);
    }
    return 0;
}

// Ends the gesture begun by Press. A rubber band goes on to FinishNewBox; a move or resize is
// written into the selected object, and 1 is answered only then.
int16_t Release(ImageWindowRecord* window, TextObjectLayer* layer, ShortPoint q)
{
    if (g_drag.tracking == 0)
        return 0;
    g_drag.tracking = 0;
    if (g_drag.rubberBand != 0)
        return FinishNewBox(window);
    if (g_drag.moving == 0 && g_drag.resizing == 0)
        return 0;
    // The kind of drag is noted before both flags are cleared, because the new box is worked out
    // differently for each.
    const bool resize = g_drag.resizing != 0;
    g_drag.moving = g_drag.resizing = 0;
    // The frame comes off before the object is drawn anew.
    DrawFeedback(window);
    if (g_drag.lockedDrag != 0) {
        const int moved = g_drag.lockedMoved;
        g_drag.lockedDrag = g_drag.lockedMoved = 0;
        // A plain press on the border of a locked object stays silent; only an attempted drag
        // brings the message.
        if (moved != 0)
            AfxMessageBox(kTextStatusLocked, MB_OK);
        return 0;
    }
    const int selected = layer->Selected();
    ImageDescriptorRecord* image = window->image;
    if (selected == -1 || image == nullptr)
        return 0;
    TextStyle& s = layer->entries[selected];
    const ShortRect o = s.box.Get();
    // The snapshot must come before the box is changed. Template windows keep their own undo of
    // text changes, so none is taken for them here.
    if (textlayer::IsTextTemplateWindow(window) == 0)
        SaveUndoSnapshot(image);
    ShortRect next;
    if (resize) {
        next = WindowToImageRect(window, ToShort(g_drag.feedback));
        s.SetRect(next);
        s.Draw(window, nullptr, 0, 0);
    } else {
        int32_t n = 1, d = 1;
        Zoom(window, &n, &d);
        next = o;
        // The pointer's distance is divided by the zoom: 30 window pixels at 2:1 move the box by
        // 15 image pixels. Unlike the frame, this position is not held to the image, so an object
        // can be dropped outside it.
        next.Offset(Clamp16(-((g_drag.anchor.x - q.x) * d / n)), Clamp16(-((g_drag.anchor.y - q.y) * d / n)));
    }
    // A box dropped wholly outside the image, or left without height, deletes its object. In an
    // image 640 wide, a left edge of 640 deletes and 639 keeps it.
    if (next.right < 0 || next.bottom < 0 || next.left >= image->width || next.top >= image->height ||
        next.bottom <= next.top)
        textlayer::DeleteSelectedInBlock(window, layer);
    else
        s.SetRect(next);
    ShortRect both;
    // The old and the new place are refreshed together. The handles lie outside the box by a
    // margin in window pixels, so the union is widened in window coordinates and then converted
    // back.
    both.SetUnion(o, next);
    ShortRect w = ImageToWindowRect(window, both);
    w.Inflate(kTextHandleMargin, kTextHandleMargin);
    const ShortRect area = WindowToImageRect(window, w);
    RefreshImageArea(&area);
    image->changed = 1;
    return 1;
}

} // namespace

// The inside wins first; what remains is the ring of the margin round the box. For a box from (10,
// 10) to (50, 40), a ring point (8, 8) is the top left handle, while (8, 20) is edge.
int HitTestTextHandles(ShortPoint p, const ShortRect& w)
{
    if (w.ContainsPoint(p) != 0)
        return kTextHandleInside;
    ShortRect grown = w;
    grown.Inflate(kTextHandleMargin, kTextHandleMargin);
    if (grown.ContainsPoint(p) == 0)
        return kTextHandleOutside;
    if (p.x < w.left)
        return p.y < w.top ? kTextHandleTopLeft : p.y < w.bottom ? kTextHandleEdge : kTextHandleBottomLeft;
    // Between the left and right sides, a point that is not inside can only be above or below the
    // box, and both are edge.
    if (p.x < w.right)
        return kTextHandleEdge;
    return p.y < w.top ? kTextHandleTopRight : p.y < w.bottom ? kTextHandleEdge : kTextHandleBottomRight;
}

// Shifts the rectangle, keeping its size, until its centre lies in the image; up to half of it may
// hang outside. With a width of 100, a box from -60 to 20 has its centre at -20 and moves to -40
// to 40. Answers 1 when it moved.
int ClampTextRectToImage(const ImageDescriptorRecord* image, ShortRect* r)
{
    if (image == nullptr || r == nullptr)
        return 0;
    int moved = 0;
    const int32_t cy = (r->top + r->bottom) / 2;
    if (cy < 0) {
        r->Offset(0, Clamp16(-cy));
        moved = 1;
    } else if (cy > image->height) {
        r->Offset(0, Clamp16(-(cy - image->height)));
        moved = 1;
    }
    const int32_t cx = (r->left + r->right) / 2;
    if (cx < 0) {
        r->Offset(Clamp16(-cx), 0);
        moved = 1;
    } else if (cx > image->width) {
        r->Offset(Clamp16(-(cx - image->width)), 0);
        moved = 1;
    }
    return moved;
}

// Cuts the rectangle instead of shifting it, and only at the bottom and right; the left and top
// edges are left as they are.
int ClampRectToImageEdges(const ImageDescriptorRecord* image, ShortRect* r)
{
    if (image == nullptr || r == nullptr)
        return 0;
    int changed = 0;
    if (r->bottom > image->height) {
        r->bottom = Clamp16(image->height);
        changed = 1;
    }
    if (r->right > image->width) {
        r->right = Clamp16(image->width);
        changed = 1;
    }
    return changed;
}

int16_t TextLayerWndProc(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y)
{
    if (window == nullptr || window->image == nullptr)
        return 0;
    // Other messages leave before the lock below, which would otherwise make a block for an image
    // that has none.
    if (message != kEngineMouseMove && message != kEngineButtonDown && message != kEngineButtonUp)
        return 0;
    // Even an image without text gets a layer, since a press on empty ground must be able to start
    // its first box.
    LockedLayer layer(window->image, true);
    if (!layer)
        return 0;
    const ShortPoint q(x, y);
    const ShortPoint pi = WindowToImagePoint(window, x, y);
    // The hit is found before the handlers run, so Press works with the layer as it was before any
    // edit is committed.
    const int hit = HitIndex(window, layer.get(), q, pi);
    bool ended = false;
    int16_t result = 0;
    switch (message) {
    case kEngineMouseMove:
        result = g_drag.tracking == 0 ? HoverMove(window, layer.get(), hit, q) : DragMove(window, layer.get(), q);
        break;
    case kEngineButtonDown:
        result = Press(window, layer.get(), hit, q, &ended);
        break;
    case kEngineButtonUp:
        result = Release(window, layer.get(), q);
        break;
    default:
        break;
    }
    // A press that ended an edit refreshes the area the edit covered, after the handler has
    // finished with the layer.
    if (ended) {
        const ShortRect saved = g_drag.saved;
        RefreshImageArea(&saved);
    }
    return result;
}

// Sets the cursor without touching the drag state. Answers 1 when it chose a cursor, and 0 when
// the caller's own should stand: no image, no layer, or a mode other than the two codes tested
// below.
int SetTextLayerCursor(ImageWindowRecord* window, ShortPoint q)
{
    if (window == nullptr || window->image == nullptr)
        return 0;
    // A mouse mode set on the image takes precedence; the tool counts only when there is none.
    int16_t code = GetImageMouseMode();
    if (code == 0)
        code = GetEffectiveToolId();
    // Unlike the message handler, asking for a cursor does not make a layer.
    LockedLayer layer(window->image, false);
    if (!layer)
        return 0;
    const int hit = HitIndex(window, layer.get(), q, WindowToImagePoint(window, q.x, q.y));
    if (code != 48 && code != 54)
        return 0;
    if (hit == -1) {
        SetCursorShape(kTextCursorEmpty);
    } else if (hit != layer->Selected()) {
        SetCursorShape(kCursorArrow);
    } else {
        ShortRect w;
        layer->entries[hit].ToWindowRect(window, &w);
        CursorForHandle(HitTestTextHandles(q, w));
    }
    return 1;
}

// A copy of the drag state for reading. The four pointer positions are left out, and the frame is
// narrowed to 16 bits.
TextLayerDragSnapshot GetTextLayerDragState()
{
    TextLayerDragSnapshot s;
    s.tracking = g_drag.tracking;
    s.rubberBand = g_drag.rubberBand;
    s.moving = g_drag.moving;
    s.resizing = g_drag.resizing;
    s.lockedDrag = g_drag.lockedDrag;
    s.lockedMoved = g_drag.lockedMoved;
    s.editingExisting = g_drag.editingExisting;
    s.editingNew = g_drag.editingNew;
    s.hitCode = g_drag.hitCode;
    s.editingIndex = g_drag.editingIndex;
    s.feedback = ToShort(g_drag.feedback);
    s.saved = g_drag.saved;
    return s;
}

// Only forgets the state: a frame still on the screen is not erased and an open edit box is not
// closed.
void ResetTextLayerDrag() { g_drag = DragState{}; }

void InstallTextLayerMouse()
{
    static ViewDispatchCalls view;
    // Starts from the table now in force and replaces one entry, so calls installed earlier are
    // kept. The table is static so that it outlives this function.
    view = GetViewDispatchCalls();
    view.textLayerWndProc = TextLayerWndProc;
    SetViewDispatchCalls(&view);
}
