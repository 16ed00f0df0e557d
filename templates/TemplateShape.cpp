/*
 * Keeps a page item's rectangle and style, reads and writes them as a binary record, and turns
 * mouse input into moves and resizes. A drag runs through OnButtonDown, TrackTo and OnButtonUp:
 * the first picks the grab mode and anchor, the second changes only the tracking rectangle, and
 * the last commits it with an undo record. Records hold points while a live page works in pixels,
 * so writing converts at the page's resolution and reading leaves points until Rescale is called.
 * Page size, resolution and file come through the database pointer, which may be null.
 */
#include "templates/TemplateShape.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/framework/WinApp.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Files.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "services/ByteOrder.h"
#include "templates/RenderViewBase.h"
#include "templates/TemplateDatabase.h"
#include "templates/TemplateUndo.h"

namespace {

int16_t S16(int value) { return static_cast<int16_t>(value); }

// Unread announced bytes are skipped in pieces of this size.
constexpr int kSkipChunk = 256;

bool ReadExactly(HFILE file, uint8_t* buffer, UINT bytes)
{
    if (bytes == 0)
        return true;
    const UINT got = _lread(file, buffer, bytes);
    return got != static_cast<UINT>(HFILE_ERROR) && got == bytes;
}

// Reads instead of seeking, so missing bytes are noticed. Skipping 600 takes pieces of 256, 256
// and 88; zero or negative counts succeed at once.
bool SkipBytes(HFILE file, int bytes)
{
    uint8_t scratch[kSkipChunk];
    while (bytes > 0) {
        const int piece = std::min(bytes, kSkipChunk);
        if (!ReadExactly(file, scratch, static_cast<UINT>(piece)))
            return false;
        bytes -= piece;
    }
    return true;
}

// The record's fields as the version-1 layout holds them.
struct ItemFields {
    int16_t lineWidth;
    uint8_t lineColour[3];
    int16_t fillMode;
    uint8_t fillColour[3];
    int16_t lineStyle;
    int16_t rect[4];
};

// Version 1 puts one unused byte after each 3-byte colour, which moves the fill mode one byte and
// the line style and rectangle two bytes further on. No length is checked, so the caller must
// supply the whole layout.
ItemFields ParseFields(const uint8_t* p, int16_t version)
{
    ItemFields f{};
    f.lineWidth = static_cast<int16_t>(Le16(p));
    std::memcpy(f.lineColour, p + 2, 3);
    if (version == 0) {
        f.fillMode = static_cast<int16_t>(Le16(p + 5));
        std::memcpy(f.fillColour, p + 7, 3);
        f.lineStyle = static_cast<int16_t>(Le16(p + 10));
        for (int i = 0; i < 4; ++i)
            f.rect[i] = static_cast<int16_t>(Le16(p + 12 + 2 * i));
    } else {
        f.fillMode = static_cast<int16_t>(Le16(p + 6));
        std::memcpy(f.fillColour, p + 8, 3);
        f.lineStyle = static_cast<int16_t>(Le16(p + 12));
        for (int i = 0; i < 4; ++i)
            f.rect[i] = static_cast<int16_t>(Le16(p + 14 + 2 * i));
    }
    return f;
}

// The tag name as stored: its characters, the rest of the 10 bytes zero.
void CopyTagName(uint8_t* out, const char* tag)
{
    // A name of ten characters fills the field with no terminating zero. Comparing all ten bytes
    // makes the trailing space in kShapeTag count.
    std::memset(out, 0, kItemTagNameBytes);
    for (int i = 0; i < kItemTagNameBytes && tag[i] != 0; ++i)
        out[i] = static_cast<uint8_t>(tag[i]);
}

void Put16(uint8_t* p, int value)
{
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

} // namespace

int16_t ScaleLineWidth(int16_t width, int16_t from, int16_t to)
{
    if (from == 0)
        return width;
    // Half the divisor is added to round: 256 from 300 to 72 gives (18432 + 150) / 300 = 61. The
    // product is formed in 32 bits because it can exceed 16.
    const int16_t scaled = static_cast<int16_t>((static_cast<int32_t>(to) * width + from / 2) / from);
    return scaled < 0 ? 0 : scaled;
}

int16_t PixelsToPoints(int16_t value, int16_t resolution)
{
    if (resolution == 0)
        return value;
    return static_cast<int16_t>((static_cast<int32_t>(value) * 72 + resolution / 2) / resolution);
}

TemplateShape::TemplateShape() = default;

TemplateShape::TemplateShape(const TemplateShape& source)
    : rect_(source.rect_), handleTolerance_(source.handleTolerance_), style_(source.style_)
{
}

// creating_ stays 1 through the drag, which keeps OnButtonUp from registering undo; rect_ remains
// collapsed and the drawn size is found in trackingRect_.
TemplateShape::TemplateShape(ShortPoint point)
    : rect_(point.x, point.y, point.x, point.y), anchor_(point), new_(1), tracking_(1),
      grabMode_(kGrabBottomRight), trackingRect_(rect_), creating_(1)
{
}

TemplateShape::TemplateShape(TemplateDatabase* database, const char* expectedTag) : database_(database)
{
    style_.lineWidth = 256;
    style_.lineColour[0] = 0;
    style_.lineColour[1] = 0;
    style_.lineColour[2] = 255;
    style_.fillMode = 0;
    std::memset(style_.fillColour, 0, 3);
    style_.lineStyle = 0;
    style_.locked = 0;
    // ReadRecord fills the style and rectangle only once the whole record is in. A failure
    // therefore leaves no half-read fields, and the item ends up empty with a white fill colour.
    if (!ReadRecord(expectedTag)) {
        error_ = -1;
        style_.lineWidth = 256;
        style_.lineColour[0] = 0;
        style_.lineColour[1] = 0;
        style_.lineColour[2] = 255;
        std::memset(style_.fillColour, 255, 3);
        rect_ = ShortRect();
    }
}

TemplateShape::~TemplateShape() = default;

bool TemplateShape::ReadRecord(const char* expectedTag)
{
    if (database_ == nullptr || expectedTag == nullptr)
        return false;
    const HFILE file = database_->GetFileHandle();
    uint8_t tag[kItemTagBytes];
    if (!ReadExactly(file, tag, kItemTagBytes))
        return false;
    uint8_t expected[kItemTagNameBytes];
    CopyTagName(expected, expectedTag);
    // On a mismatch the 14 tag bytes have been consumed; the file position is not put back.
    if (std::memcmp(tag, expected, kItemTagNameBytes) != 0)
        return false;
    const int16_t version = static_cast<int16_t>(Le16(tag + 10));
    const int16_t size = static_cast<int16_t>(Le16(tag + 12));
    if (version != 0 && version != 1)
        return false;
    const int16_t layout = version == 0 ? kItemRecordSizeV0 : kItemRecordSize;
    // The size is a signed 16-bit value, so an announced 32768 or more arrives negative, fails
    // here and skips nothing.
    if (size < layout) {
        // Too short for its fields: the announced bytes are passed over, so
        // nothing beyond the record is consumed, and the item fails.
        if (size > 0)
            SkipBytes(file, size);
        return false;
    }
    // Only the known layout is read into the buffer, so a larger announced size cannot overrun it:
    // version 1 with size 30 reads 22 bytes and skips 8.
    uint8_t record[kItemRecordSize];
    if (!ReadExactly(file, record, static_cast<UINT>(layout)))
        return false;
    // Longer records carry fields this reader does not know.
    if (size > layout && !SkipBytes(file, size - layout))
        return false;
    const ItemFields f = ParseFields(record, version);
    style_.lineWidth = f.lineWidth;
    std::memcpy(style_.lineColour, f.lineColour, 3);
    style_.fillMode = f.fillMode;
    std::memcpy(style_.fillColour, f.fillColour, 3);
    style_.lineStyle = f.lineStyle;
    rect_ = ShortRect(f.rect[0], f.rect[1], f.rect[2], f.rect[3]);
    return true;
}

RenderViewBase* TemplateShape::View() const { return database_ != nullptr ? database_->GetRenderView() : nullptr; }

int16_t TemplateShape::PageXResolution() const
{
    RenderViewBase* view = View();
    // At the fallback of 72 one pixel counts as one point, and the conversions do not meet a zero
    // resolution.
    return view != nullptr && view->GetXResolution() > 0 ? view->GetXResolution() : 72;
}

int16_t TemplateShape::PageYResolution() const
{
    RenderViewBase* view = View();
    return view != nullptr && view->GetYResolution() > 0 ? view->GetYResolution() : 72;
}

bool TemplateShape::ShiftHeld() { return GetKeyState(VK_SHIFT) < 0; }

// ---- Records -----------------------------------------------------------------------

int16_t TemplateShape::WriteShapeRecord() { return WriteShapeRecord(kShapeTag); }

int16_t TemplateShape::WriteShapeRecord(const char* tag)
{
    if (database_ == nullptr)
        return -1;
    // Zeroed first so that the reserved bytes at 5 and 11 of the record are written as 0. The lock
    // flag has no field in this record.
    uint8_t bytes[kItemTagBytes + kItemRecordSize] = {};
    CopyTagName(bytes, tag);
    Put16(bytes + 10, kItemRecordVersion);
    Put16(bytes + 12, kItemRecordSize);
    uint8_t* p = bytes + kItemTagBytes;
    const int16_t xr = PageXResolution(), yr = PageYResolution();
    Put16(p, ScaleLineWidth(style_.lineWidth, xr, 72));
    std::memcpy(p + 2, style_.lineColour, 3);
    Put16(p + 6, static_cast<int16_t>(style_.fillMode));
    std::memcpy(p + 8, style_.fillColour, 3);
    Put16(p + 12, static_cast<int16_t>(style_.lineStyle));
    Put16(p + 14, PixelsToPoints(rect_.left, xr));
    Put16(p + 16, PixelsToPoints(rect_.top, yr));
    Put16(p + 18, PixelsToPoints(rect_.right, xr));
    Put16(p + 20, PixelsToPoints(rect_.bottom, yr));
    const UINT written = _lwrite(database_->GetFileHandle(), reinterpret_cast<const char*>(bytes), sizeof bytes);
    return written == sizeof bytes ? 0 : -1;
}

void TemplateShape::Rescale(int16_t fromX, int16_t fromY, int16_t toX, int16_t toY)
{
    if (fromX == 0 || fromY == 0)
        return;
    // Half the divisor rounds: 36 from 72 to 300 gives (36 + 10800) / 72 = 150. The anchor and
    // tracking rectangle keep the old scale, so this does not belong inside a drag.
    auto x = [&](int16_t v) { return S16((fromX / 2 + static_cast<int32_t>(toX) * v) / fromX); };
    auto y = [&](int16_t v) { return S16((fromY / 2 + static_cast<int32_t>(toY) * v) / fromY); };
    rect_ = ShortRect(x(rect_.left), y(rect_.top), x(rect_.right), y(rect_.bottom));
    style_.lineWidth = ScaleLineWidth(style_.lineWidth, fromX, toX);
}

// ---- Rectangle, style, selection ------------------------------------------------------

void TemplateShape::SetRect(const ShortRect& rect)
{
    // Called on both sides of the change, so that the old place is refreshed as well as the new
    // one.
    InvalidateItem();
    rect_ = rect;
    InvalidateItem();
}

void TemplateShape::SetStyle(const ShapeStyle& style)
{
    ShortRect area;
    // A wider line can enlarge the bounds and a thinner one shrink them, so the refreshed area has
    // to cover the item as it was and as it becomes.
    GetDisplayBounds(&area);
    style_ = style;
    ShortRect after;
    GetDisplayBounds(&after);
    area.UnionWith(after);
    if (database_ != nullptr)
        database_->Refresh(&area);
}

void TemplateShape::MarkSelected(int show)
{
    selected_ = 1;
    if (show != 0)
        ShowHandles();
}

void TemplateShape::MarkDeselected(int show)
{
    selected_ = 0;
    if (show != 0 && fixed_ == 0)
        HideHandles();
}

int TemplateShape::ItemContainsPoint(ShortPoint point) const
{
    ShortRect area = rect_;
    // Handles on screen reach 3 pixels beyond the corners. With the default tolerance of 6 the
    // area grows by 6 / 2 = 3, so a click on the outer part of a handle still hits.
    if (selected_ != 0)
        area.Inflate(S16(handleTolerance_ / 2), S16(handleTolerance_ / 2));
    return area.ContainsPoint(point);
}

void TemplateShape::ShowHandles()
{
    RenderViewBase* view = View();
    if (fixed_ != 0 || view == nullptr || view->GetHandlesShown() == 0)
        return;
    view->DrawHandle(ShortPoint(rect_.left, rect_.top));
    view->DrawHandle(ShortPoint(rect_.right, rect_.top));
    view->DrawHandle(ShortPoint(rect_.right, rect_.bottom));
    view->DrawHandle(ShortPoint(rect_.left, rect_.bottom));
}

void TemplateShape::HideHandles()
{
    RenderViewBase* view = View();
    if (fixed_ != 0 || view == nullptr || view->GetHandlesShown() == 0)
        return;
    // The corners come from the current rect_, so this has to run before the rectangle changes or
    // the old handles stay on screen.
    view->EraseHandle(ShortPoint(rect_.left, rect_.top));
    view->EraseHandle(ShortPoint(rect_.right, rect_.top));
    view->EraseHandle(ShortPoint(rect_.right, rect_.bottom));
    view->EraseHandle(ShortPoint(rect_.left, rect_.bottom));
}

void TemplateShape::OnDoubleClick(ShortPoint) {}
int TemplateShape::CanTakePicture() { return 0; }
void TemplateShape::SetPicture(ITmplImage*, int) {}
int TemplateShape::AnswerZero() { return 0; }

// ---- Dragging -------------------------------------------------------------------------

void TemplateShape::OnButtonDown(ShortPoint point)
{
    if (style_.locked != 0) {
        anchor_ = point;
        grabMode_ = kGrabLockedClicked;
        tracking_ = 1;
        return;
    }
    trackingRect_ = rect_;
    tracking_ = 1;
    const int d = handleTolerance_;
    auto near = [d](int a, int b) { return std::abs(a - b) <= d; };
    const bool left = near(point.x, rect_.left), right = near(point.x, rect_.right);
    const bool top = near(point.y, rect_.top), bottom = near(point.y, rect_.bottom);
    // Corners are tested in a fixed order, so on a tiny item the top left wins: for
    // (10,10)-(14,14) a click at (14,14) is within 6 of all four edges. The opposite corner
    // becomes the anchor.
    if (left && top) {
        grabMode_ = kGrabTopLeft;
        anchor_ = ShortPoint(rect_.right, rect_.bottom);
    } else if (right && top) {
        grabMode_ = kGrabTopRight;
        anchor_ = ShortPoint(rect_.left, rect_.bottom);
    } else if (left && bottom) {
        grabMode_ = kGrabBottomLeft;
        anchor_ = ShortPoint(rect_.right, rect_.top);
    } else if (right && bottom) {
        grabMode_ = kGrabBottomRight;
        anchor_ = ShortPoint(rect_.left, rect_.top);
    } else {
        grabMode_ = kGrabMove;
        anchor_ = point;
    }
}

int TemplateShape::TrackTo(ShortPoint point)
{
    if (tracking_ == 0)
        return 0;
    if (style_.locked != 0) {
        // One differing position is enough and it does not revert: returning to the anchor still
        // counts as a drag.
        if (grabMode_ == kGrabLockedClicked && (point.x != anchor_.x || point.y != anchor_.y))
            grabMode_ = kGrabLockedDragged;
        return 0;
    }
    const int pageWidth = database_ != nullptr ? database_->GetPageWidth() : 0;
    const int pageHeight = database_ != nullptr ? database_->GetPageHeight() : 0;
    const bool limited = pageWidth > 0 && pageHeight > 0;
    ShortRect next;
    if (grabMode_ == kGrabMove) {
        // The offset is applied to the untouched rect_, not to the last tracking rectangle, so
        // clamping at a page edge does not add up over the drag.
        int dx = point.x - anchor_.x, dy = point.y - anchor_.y;
        if (limited) {
            // Right and bottom are limited before left and top, so an item too large for the page
            // ends at 0. Page 600, item 0 to 700, dx 10: first -100, then back to 0.
            if (rect_.right + dx > pageWidth)
                dx = pageWidth - rect_.right;
            if (rect_.bottom + dy > pageHeight)
                dy = pageHeight - rect_.bottom;
            if (rect_.left + dx < 0)
                dx = -rect_.left;
            if (rect_.top + dy < 0)
                dy = -rect_.top;
        }
        next = rect_;
        next.Offset(S16(dx), S16(dy));
    } else {
        next = ShortRect(anchor_.x, anchor_.y, point.x, point.y);
        next.Normalize();
        if (limited)
            next.IntersectWith(ShortRect(0, 0, S16(pageWidth), S16(pageHeight)));
        if (ShiftHeld()) {
            // The shorter side sets the square, so it stays within the clipped area. From anchor
            // (10,10) to (110,60) the side is 50 and the result (10,10)-(60,60); the edges on the
            // anchor stay put.
            const int side = std::max(0, std::min(next.right - next.left, next.bottom - next.top));
            if (anchor_.x == next.left)
                next.right = S16(next.left + side);
            else
                next.left = S16(next.right - side);
            if (anchor_.y == next.top)
                next.bottom = S16(next.top + side);
            else
                next.top = S16(next.bottom - side);
        }
    }
    const int changed = next.Equals(trackingRect_) ? 0 : 1;
    trackingRect_ = next;
    return changed;
}

void TemplateShape::OnButtonUp(ShortPoint)
{
    if (tracking_ == 0)
        return;
    if (style_.locked != 0) {
        if (grabMode_ == kGrabLockedDragged)
            AfxMessageBox(kLockedItemMessage, MB_OK);
        tracking_ = 0;
        new_ = 0;
        return;
    }
    // The release point is not used; the last TrackTo decides. An item still being created, or put
    // back where it was, leaves no undo step.
    if (creating_ == 0 && trackingRect_.Equals(rect_) == 0) {
        auto* record = new TemplateUndoRecord;
        record->kind = kUndoItemRect;
        record->item = this;
        record->page = database_;
        record->rectBefore = rect_;
        record->rectAfter = trackingRect_;
        // Runs while the item still has its old rectangle, so an override can record what SetRect
        // is about to change.
        AddToRectUndo(record);
        SetRect(trackingRect_);
        RegisterUndoRecord(record);
        if (database_ != nullptr)
            database_->SetModified(1);
    }
    tracking_ = 0;
    new_ = 0;
}
