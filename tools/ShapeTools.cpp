/*
 * Turns the mouse events of an image view into calls on a rubber-band tracker, one kind of tracker
 * for each concrete tool. The base class owns the tracker, binds it to the window under the
 * pointer and forwards press, move, release and double click. On a press the tool's options are
 * packed into bit fields of the preferences words before the tracker runs, because the tracker
 * reads its shape settings from there. Concrete tools differ in the tracker their constructor
 * allocates and in the bit fields they write.
 */
#include "tools/ShapeTools.h"

#include <cstring>
#include <new>

#include "imaging/raster/PatternTile.h"
#include "model/ImageViewCoreWindow.h"
#include "prefs/PreferencesBlock.h"
#include "tools/ShapeHelpers.h"
#include "tools/ViewMouseDispatch.h"

namespace {

// Writes the low byte first, whatever the host's byte order or the alignment of p: 0x01020304
// becomes 04 03 02 01.
void PutLong(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetLong(const uint8_t* p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would
    // reach the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutShort(uint8_t* p, int16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}
int16_t GetShort(const uint8_t* p) { return static_cast<int16_t>(uint16_t(p[0]) | uint16_t(p[1]) << 8); }

// Replaces the bits of `mask` (shifted to `low`) in a settings word.
void SetBits(uint32_t& word, int low, uint32_t mask, uint32_t value)
{
    // Value bits beyond the mask are dropped, so they can't spill into a neighbouring field: 300
    // under mask 0xFF is stored as 44. With low 8 and mask 7, only bits 8 to 10 change.
    word = (word & ~(mask << low)) | ((value & mask) << low);
}

} // namespace

// ---- Base ------------------------------------------------------------------------

ShapeToolBase::ShapeToolBase() { toolId_ = kPaintShapeToolId; }

// Deleting the tracker takes a shown feedback off its window, so a window that has closed must
// have been let go through DetachView first.
ShapeToolBase::~ShapeToolBase()
{
    delete pattern_;
    pattern_ = nullptr;
    delete helper_;
    helper_ = nullptr;
}

// The destination needs room for 24 bytes: two longs, two shorts, two four-byte colours and a
// closing long.
int16_t ShapeToolBase::CopyOptionsOut(void* destination)
{
    auto* p = static_cast<uint8_t*>(destination);
    PutLong(p, static_cast<uint32_t>(reserved_));
    PutLong(p + 4, static_cast<uint32_t>(drawStyle_));
    PutShort(p + 8, outlineWidth_);
    PutShort(p + 10, shapeSize_);
    std::memcpy(p + 12, foreground_, 4);
    std::memcpy(p + 16, background_, 4);
    // Written as zero so the record holds no stale bytes; CopyOptionsIn doesn't read it.
    PutLong(p + 20, 0);
    return kShapeOptionRecordSize;
}

// Reads the first 20 bytes of the layout written by CopyOptionsOut. The colours reach only the
// tool's own fields, not the current colours that the getters report.
int16_t ShapeToolBase::CopyOptionsIn(const void* source)
{
    const auto* p = static_cast<const uint8_t*>(source);
    reserved_ = static_cast<int32_t>(GetLong(p));
    drawStyle_ = static_cast<int32_t>(GetLong(p + 4));
    outlineWidth_ = GetShort(p + 8);
    shapeSize_ = GetShort(p + 10);
    std::memcpy(foreground_, p + 12, 4);
    std::memcpy(background_, p + 16, 4);
    return 1;
}

// Updates both the tool's copy and the global colour. The leading :: is needed, since the bare
// name would find this member again.
int ShapeToolBase::SetForegroundColor(const uint8_t color[4])
{
    std::memcpy(foreground_, color, 4);
    ::SetForegroundColor(color);
    return 1;
}

int ShapeToolBase::SetBackgroundColor(const uint8_t color[4])
{
    std::memcpy(background_, color, 4);
    ::SetBackgroundColor(color);
    return 1;
}

uint8_t* ShapeToolBase::GetForegroundColor(uint8_t out[4])
{
    std::memcpy(out, ::GetForegroundColor(), 4);
    return out;
}

uint8_t* ShapeToolBase::GetBackgroundColor(uint8_t out[4])
{
    std::memcpy(out, ::GetBackgroundColor(), 4);
    return out;
}

void ShapeToolBase::Activate(ImageViewCore* view)
{
    // Binds only once; later window changes come through SetView, a press or a move.
    if (!helperAttached_ && view != nullptr && helper_ != nullptr) {
        FollowWindow(GetViewCoreImageWindow(view));
        helperAttached_ = 1;
    }
}

void ShapeToolBase::Deactivate()
{
    if (helper_ != nullptr)
        helper_->DropPending();
}

void ShapeToolBase::DetachView(ImageViewCore*)
{
    // The view's window record is freed by now: when it was the tracker's,
    // nothing may be drawn on it any more.
    if (helper_ != nullptr && helper_->GetWindow() != nullptr && !IsOpenImageWindow(helper_->GetWindow()))
        helper_->ForgetWindow();
}

void ShapeToolBase::SetView(ImageViewCore* view)
{
    if (view != nullptr && helper_ != nullptr)
        FollowWindow(GetViewCoreImageWindow(view));
}

void ShapeToolBase::FollowWindow(ImageWindowRecord* window)
{
    if (helper_ == nullptr)
        return;
    // A shape left unfinished on another picture stays there: its feedback
    // comes off that picture (when it is still open) and its points are
    // dropped, so that they are neither drawn on this window nor joined to
    // the next shape.
    ImageWindowRecord* old = helper_->GetWindow();
    // The same window is no change, so the points of a polyline survive from one press to the
    // next.
    if (old != nullptr && old != window) {
        if (IsOpenImageWindow(old))
            helper_->DropPending();
        else
            helper_->ForgetWindow();
    }
    // Set last, because DropPending has to draw on the old window.
    helper_->SetWindow(window);
}

int ShapeToolBase::OnButtonDown(ImageViewCore* view, ShortPoint point, uint16_t)
{
    if (helper_ == nullptr)
        return 0;
    // The window and settings must be in place before TrackDown.
    FollowWindow(GetViewCoreImageWindow(view));
    ApplyOptionsToSettings(0);
    helper_->TrackDown(helperMode_, 0, point.x, point.y);
    buttonHeld_ = 1;
    return 1;
}

void ShapeToolBase::OnButtonUp(ImageViewCore*, ShortPoint point, uint16_t)
{
    // A release counts only after a press that was forwarded; clearing the flag makes a second
    // release harmless.
    if (!buttonHeld_ || helper_ == nullptr)
        return;
    buttonHeld_ = 0;
    helper_->TrackUp(helperMode_, 0, point.x, point.y);
}

void ShapeToolBase::OnDoubleClick(ImageViewCore*, ShortPoint point, uint16_t)
{
    if (helper_ != nullptr)
        helper_->TrackDoubleClick(helperMode_, 0, point.x, point.y);
}

// Moves are forwarded with the button up too, so feedback can follow the pointer between the
// presses of a polyline.
void ShapeToolBase::OnMouseMove(ImageViewCore* view, ShortPoint point, uint16_t)
{
    if (helper_ == nullptr)
        return;
    ImageWindowRecord* window = GetViewCoreImageWindow(view);
    // The pointer passing over another picture leaves a shape under way
    // where it is; a press there or that picture becoming active drops it.
    if (helper_->GetWindow() != nullptr && window != helper_->GetWindow() &&
        (helper_->IsFeedbackShown() || helper_->IsHeld()))
        return;
    FollowWindow(window);
    helper_->TrackMove(helperMode_, 0, point.x, point.y);
}

void ShapeToolBase::ApplyOptionsToSettings(int32_t unused)
{
    EditingTool::ApplyOptionsToSettings(unused);
    // The fill code: 0 with fill mode 0, the only mode these tools have.
    SetBits(GetPreferences()->toolOption3, 22, 7, 0);
}

int ShapeToolBase::SetOutlineWidth(int16_t width)
{
    outlineWidth_ = width;
    return 1;
}

int ShapeToolBase::SetShapeSize(int16_t size)
{
    shapeSize_ = size;
    return 1;
}

int ShapeToolBase::SetDrawStyle(int32_t style)
{
    drawStyle_ = style;
    return 1;
}

int ShapeToolBase::SetPattern(PatternTile* pattern)
{
    // The tool takes ownership. Handing in the same tile again must not delete it, or pattern_
    // would dangle; null just drops the old tile.
    if (pattern_ != pattern)
        delete pattern_;
    pattern_ = pattern;
    return 1;
}

// The mode is passed as the tracker's constrain argument at each event, so a change during a drag
// takes effect from the next one.
int32_t ShapeToolBase::SetHelperMode(int32_t mode)
{
    helperMode_ = mode;
    return mode;
}

// ---- The five tools -----------------------------------------------------------------

PaintShapeTool::PaintShapeTool()
{
    toolId_ = kPaintShapeToolId;
    // If the allocation fails, helper_ stays null and the event handlers do nothing.
    helper_ = new (std::nothrow) RectangleShapeHelper();
}

void PaintShapeTool::ApplyOptionsToSettings(int32_t unused)
{
    ShapeToolBase::ApplyOptionsToSettings(unused);
    uint32_t& word = GetPreferences()->toolOption3;
    SetBits(word, 12, 0xFF, WidthBits());
    SetBits(word, 20, 1, StyleA());
    SetBits(word, 21, 1, StyleB());
}

FrameShapeTool::FrameShapeTool()
{
    toolId_ = kFrameShapeToolId;
    helper_ = new (std::nothrow) EllipseShapeHelper();
}

// Uses bits 10 to 19 of a word shared with PolylineTool, which uses 20 to 29, so neither disturbs
// the other.
void FrameShapeTool::ApplyOptionsToSettings(int32_t unused)
{
    ShapeToolBase::ApplyOptionsToSettings(unused);
    uint32_t& word = GetPreferences()->toolOption4;
    SetBits(word, 10, 0xFF, WidthBits());
    SetBits(word, 18, 1, StyleA());
    SetBits(word, 19, 1, StyleB());
}

PolygonTool::PolygonTool()
{
    toolId_ = kPolygonToolId;
    helper_ = new (std::nothrow) RegularPolygonShapeHelper();
}

// A count outside 3 to 10 returns 0 and keeps the old one; the tracker has room for ten vertices.
int PolygonTool::SetSides(int16_t sides)
{
    if (sides < 3 || sides > 10)
        return 0;
    sides_ = sides;
    return 1;
}

void PolygonTool::ApplyOptionsToSettings(int32_t unused)
{
    ShapeToolBase::ApplyOptionsToSettings(unused);
    uint32_t& word = GetPreferences()->toolOption5;
    SetBits(word, 0, 0xFF, WidthBits());
    SetBits(word, 8, 1, StyleA());
    SetBits(word, 9, 1, StyleB());
    // Ten fits in the four bits; six sides are stored as 0x1800.
    SetBits(word, 10, 0xF, static_cast<uint32_t>(sides_));
}

LineEndTool::LineEndTool()
{
    toolId_ = kLineEndToolId;
    helper_ = new (std::nothrow) LineShapeHelper();
}

int LineEndTool::SetEndStyle(int32_t style)
{
    endStyle_ = style;
    return 1;
}

// Maps a style to its stored code: 2 gives 3, 6 gives 2, and a style outside 0 to 6 gives 0.
uint32_t LineEndTool::EndCode(int32_t style)
{
    static constexpr uint32_t kCodes[7] = {0, 1, 3, 4, 5, 6, 2};
    return style >= 0 && style <= 6 ? kCodes[style] : 0;
}

void LineEndTool::ApplyOptionsToSettings(int32_t unused)
{
    ShapeToolBase::ApplyOptionsToSettings(unused);
    uint32_t& word = GetPreferences()->toolOption1;
    SetBits(word, 0, 0xFF, WidthBits());
    SetBits(word, 8, 7, EndCode(endStyle_));
    // Only the lowest bit of the flag counts, so 2 is stored as 0.
    SetBits(word, 11, 1, static_cast<uint32_t>(endFlag_) & 1);
}

PolylineTool::PolylineTool()
{
    toolId_ = kPolylineToolId;
    helper_ = new (std::nothrow) PolylineShapeHelper();
}

void PolylineTool::ApplyOptionsToSettings(int32_t unused)
{
    ShapeToolBase::ApplyOptionsToSettings(unused);
    uint32_t& word = GetPreferences()->toolOption4;
    SetBits(word, 20, 0xFF, WidthBits());
    SetBits(word, 28, 1, StyleA());
    SetBits(word, 29, 1, StyleB());
}

// The caller owns the result, which is null for an unknown id or a failed allocation.
EditingTool* MakeShapeTool(int32_t toolId)
{
    switch (toolId) {
    case kPaintShapeToolId: return new (std::nothrow) PaintShapeTool();
    case kFrameShapeToolId: return new (std::nothrow) FrameShapeTool();
    case kPolygonToolId: return new (std::nothrow) PolygonTool();
    case kLineEndToolId: return new (std::nothrow) LineEndTool();
    case kPolylineToolId: return new (std::nothrow) PolylineTool();
    default: return nullptr;
    }
}
