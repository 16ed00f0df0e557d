// An item of a template page: a rectangle in page pixels with a line and
// fill style, selection handles, the grab-and-drag protocol that creates,
// moves and resizes it, and the record that stores it in a template file.
// Picture frames and balloons are built on it.
//
// Item record, after a 14-byte tag (10-byte zero-filled name, version and
// size of what follows, all little-endian); points and 1/256 point:
//
//   version 1 (22 bytes)            version 0 (20 bytes)
//    0 line width                    0 line width
//    2 line colour r g b             2 line colour r g b
//    5 reserved                      5 fill mode
//    6 fill mode                     7 fill colour r g b
//    8 fill colour r g b            10 line style
//   11 reserved                     12 left, top, right, bottom
//   12 line style
//   14 left, top, right, bottom
#pragma once

#include <cstdint>

#include "services/Geometry.h"
#include "templates/ShapeStyle.h"

class ITmplImage;
class RenderViewBase;
class TemplateDatabase;
class TemplateUndoRecord;

// Item kinds: what the page writer turns into the item's type code.
constexpr int32_t kItemPlainShape = 0;
constexpr int32_t kItemRectFrame = 1;
constexpr int32_t kItemEllipseFrame = 2;

// Grab modes of a drag.
enum ShapeGrabMode : int32_t {
    kGrabTopLeft = 0,
    kGrabTopRight = 1,
    kGrabBottomLeft = 2,
    kGrabBottomRight = 3,
    kGrabMove = 4,
    kGrabLockedClicked = 5,
    kGrabLockedDragged = 6,
};

constexpr int kItemTagBytes = 14;
constexpr int kItemTagNameBytes = 10;
constexpr int16_t kItemRecordVersion = 1;
constexpr int16_t kItemRecordSize = 22;   // version 1
constexpr int16_t kItemRecordSizeV0 = 20; // version 0
constexpr int16_t kShapeHandleTolerance = 6;
// The message shown when a locked item is dragged.
constexpr unsigned kLockedItemMessage = 1686;

// Tags of the item records.
constexpr const char* kShapeTag = ".ITSHAPE ";
constexpr const char* kRectFrameTag = ".ITRECTF";
constexpr const char* kEllipseFrameTag = ".ITELIPSF";
constexpr const char* kBalloonTag = ".ITBALOON";

class TemplateShape {
public:
    TemplateShape();
    // Takes the rectangle, handle tolerance and style of the source;
    // unselected, not tracking, no page.
    TemplateShape(const TemplateShape& source);
    // An item being made at the point: collapsed on it, tracking from its
    // bottom-right corner.
    explicit TemplateShape(ShortPoint point);
    // Reads the item's tag and record from the page's file; the tag must be
    // `expectedTag`. A failed read leaves the error flag -1.
    TemplateShape(TemplateDatabase* database, const char* expectedTag);
    virtual ~TemplateShape();
    TemplateShape& operator=(const TemplateShape&) = delete;

    // Draws the item, or the part in the rectangle when one is given: 1, or
    // 0 when it could not be drawn.
    virtual int Draw(const ShortRect* rect) = 0;
    virtual void OnButtonDown(ShortPoint point);
    virtual void OnButtonUp(ShortPoint point);
    virtual void OnMouseMove(ShortPoint point) = 0;
    // Follows the pointer during a drag: 1 when the tracking rectangle
    // changed.
    virtual int TrackTo(ShortPoint point);
    virtual void ShowHandles();
    virtual void HideHandles();
    virtual void OnDoubleClick(ShortPoint point);
    virtual int CanTakePicture();
    virtual void SetPicture(ITmplImage* image, int withUndo);
    virtual int AnswerZero();
    virtual TemplateShape* Clone(int16_t xResolution, int16_t yResolution) = 0;
    // Writes the item's records to the page's file: 0, or -1 at a short
    // write.
    virtual int16_t Write(int32_t templateFlag) = 0;
    virtual int16_t WriteShapeRecord();
    virtual void Rescale(int16_t fromX, int16_t fromY, int16_t toX, int16_t toY);
    virtual void InvalidateItem() = 0;
    virtual void GetDisplayBounds(ShortRect* out) = 0;

    void GetRect(ShortRect* out) const { *out = rect_; }
    const ShortRect& Rect() const { return rect_; }
    void SetRect(const ShortRect& rect);
    void GetStyle(ShapeStyle* out) const { *out = style_; }
    const ShapeStyle& Style() const { return style_; }
    void SetStyle(const ShapeStyle& style);
    void MarkSelected(int show);
    void MarkDeselected(int show);
    int32_t IsSelected() const { return selected_; }
    int ItemContainsPoint(ShortPoint point) const;
    void SetFixed(int32_t fixed) { fixed_ = fixed; }
    int32_t IsFixed() const { return fixed_; }
    void SetKind(int32_t kind) { kind_ = kind; }
    int32_t GetKind() const { return kind_; }
    TemplateDatabase* GetDatabase() const { return database_; }
    void SetDatabase(TemplateDatabase* database) { database_ = database; }
    // The tag (the rest of the 10 bytes zero), version 1, size 22, then the
    // record in points at the page's resolution.
    int16_t WriteShapeRecord(const char* tag);

    int16_t ErrorFlag() const { return error_; }
    int32_t GrabMode() const { return grabMode_; }
    ShortPoint Anchor() const { return anchor_; }
    const ShortRect& TrackingRect() const { return trackingRect_; }
    int32_t IsTracking() const { return tracking_; }
    int32_t IsNew() const { return new_; }
    int32_t IsCreating() const { return creating_; }

protected:
    // A move or resize is about to be registered for undo: an item with
    // more to put back than its rectangle adds it to the record.
    virtual void AddToRectUndo(TemplateUndoRecord*) {}
    // The render view of the page, or null.
    RenderViewBase* View() const;
    // The page's resolutions (72 without a page or view).
    int16_t PageXResolution() const;
    int16_t PageYResolution() const;
    // Whether Shift is held.
    static bool ShiftHeld();

    ShortRect rect_;
    ShortPoint anchor_;
    int32_t new_ = 0;
    int32_t tracking_ = 0;
    int16_t handleTolerance_ = kShapeHandleTolerance;
    int32_t grabMode_ = kGrabTopLeft;
    ShortRect trackingRect_;
    int32_t creating_ = 0;
    ShapeStyle style_;
    int32_t fixed_ = 0;
    int32_t selected_ = 0;
    int16_t error_ = 0;
    TemplateDatabase* database_ = nullptr;
    int32_t kind_ = kItemPlainShape;

private:
    bool ReadRecord(const char* expectedTag);
};

// The line width scaled from one x resolution to another, rounded; 0 when
// the 16-bit result is negative.
int16_t ScaleLineWidth(int16_t width, int16_t from, int16_t to);
// A page-pixel coordinate in points at the resolution, and back.
int16_t PixelsToPoints(int16_t value, int16_t resolution);
