// The shape tools: rectangle (4608), ellipse (4640), regular polygon
// (4656), line (4672) and polyline (4720). A tool holds only its options;
// it owns a rubber-band tracker (ShapeHelpers.h) that does the tracking,
// the feedback and the drawing, and before every press it writes its
// options into the shape settings words of the preferences block, where the
// tracker reads them.
#pragma once

#include <cstdint>

#include "tools/EditingTool.h"
#include "tools/ToolOptionAccess.h"

class PatternTile;
struct ImageWindowRecord;
class ToolHelperRoot;

// The tools' ids.
constexpr int32_t kPaintShapeToolId = 0x1200;
constexpr int32_t kFrameShapeToolId = 0x1220;
constexpr int32_t kPolygonToolId = 0x1230;
constexpr int32_t kLineEndToolId = 0x1240;
constexpr int32_t kPolylineToolId = 0x1270;

// The size of a shape tool's option record.
constexpr int16_t kShapeOptionRecordSize = 24;

class ShapeToolBase : public EditingTool, public ShapeToolAccess {
public:
    ShapeToolBase();
    // The pattern goes first, then the tracker.
    ~ShapeToolBase() override;

    // The 24-byte option record: a reserved word, the draw style, outline
    // width, shape size, foreground and background colours (little-endian
    // fields). The pattern is the tool's own and never travels in a record:
    // its four bytes are written as 0 and ignored when read.
    int16_t GetOptionRecordSize() override { return kShapeOptionRecordSize; }
    int16_t CopyOptionsOut(void* destination) override;
    int16_t CopyOptionsIn(const void* source) override;

    int SetForegroundColor(const uint8_t color[4]) override;
    int SetBackgroundColor(const uint8_t color[4]) override;
    uint8_t* GetForegroundColor(uint8_t out[4]) override;
    uint8_t* GetBackgroundColor(uint8_t out[4]) override;

    int32_t UpdateCursor(ImageViewCore*, uint16_t) override { return 0; }
    int OnButtonDown(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnButtonUp(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnDoubleClick(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnMouseMove(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnTimerTick(ImageViewCore*, ShortPoint, uint16_t) override {}
    void Activate(ImageViewCore* view) override;
    // A shape left unfinished (a polyline's points) is dropped when the tool
    // changes and when the tracker moves to another picture's window, so
    // that it never joins a shape drawn there; a picture that is closed
    // takes the tracker's hold on its window with it.
    void Deactivate() override;
    void SetView(ImageViewCore* view) override;
    void OnViewDeactivated(ImageViewCore*) override {}
    void DetachView(ImageViewCore* view) override;
    // The colours, then the fill code bits 22-24 of BoxShapeSettings cleared;
    // subclasses then write their own bits.
    void ApplyOptionsToSettings(int32_t unused) override;

    virtual int SetOutlineWidth(int16_t width);
    virtual int16_t GetOutlineWidth() { return outlineWidth_; }
    virtual int SetShapeSize(int16_t size);
    virtual int16_t GetShapeSize() { return shapeSize_; }
    virtual int SetDrawStyle(int32_t style);
    virtual int32_t GetDrawStyle() { return drawStyle_; }
    // Takes ownership; the previous pattern is deleted.
    virtual int SetPattern(PatternTile* pattern);
    virtual PatternTile* GetPattern() { return pattern_; }
    virtual int32_t SetHelperMode(int32_t mode);
    virtual int32_t GetHelperMode() { return helperMode_; }

    // The panel's names for the same settings.
    int16_t GetLineWidth() override { return GetOutlineWidth(); }
    void SetLineWidth(int16_t width) override { SetOutlineWidth(width); }
    int SetFillMode(int32_t style) { return SetDrawStyle(style); }
    int32_t SetConstrained(int32_t mode) { return SetHelperMode(mode); }

    ToolHelperRoot* GetHelper() const { return helper_; }
    int IsButtonHeld() const { return buttonHeld_; }

protected:
    // Style A: set for draw styles 0 and 1; style B: for 1 and 2.
    uint32_t StyleA() const { return drawStyle_ == 0 || drawStyle_ == 1 ? 1u : 0u; }
    uint32_t StyleB() const { return drawStyle_ == 1 || drawStyle_ == 2 ? 1u : 0u; }
    uint32_t WidthBits() const { return static_cast<uint32_t>(outlineWidth_) & 0xFF; }
    // Hands the tracker the window it is to work on next.
    void FollowWindow(ImageWindowRecord* window);

    ToolHelperRoot* helper_ = nullptr;
    int32_t helperAttached_ = 0;
    int32_t reserved_ = 0;
    int32_t drawStyle_ = 0;
    int16_t outlineWidth_ = 2;
    int16_t shapeSize_ = 20;
    uint8_t foreground_[4] = {0, 0, 0, 0};
    uint8_t background_[4] = {255, 255, 255, 0};
    PatternTile* pattern_ = nullptr;
    int32_t buttonHeld_ = 0;
    int32_t helperMode_ = 0;
    int32_t fillMode_ = 0;
    int16_t fillLevel_ = 50;
};

// Rectangles: BoxShapeSettings width bits 12-19, style bits 20 and 21.
class PaintShapeTool : public ShapeToolBase {
public:
    PaintShapeTool();
    void ApplyOptionsToSettings(int32_t unused) override;
};

// Ellipses: EllipsePolylineSettings width bits 10-17, style bits 18, 19.
class FrameShapeTool : public ShapeToolBase {
public:
    FrameShapeTool();
    void ApplyOptionsToSettings(int32_t unused) override;
};

// Regular polygons: PolygonShapeSettings width bits 0-7, style bits 8 and
// 9, sides bits 10-13.
class PolygonTool : public ShapeToolBase {
public:
    PolygonTool();
    void ApplyOptionsToSettings(int32_t unused) override;
    // 3 to 10 are taken (1); others refused (0) and the count kept.
    virtual int SetSides(int16_t sides);
    int16_t GetSides() const { return sides_; }
    int SetSideCount(int16_t sides) { return SetSides(sides); }

private:
    int16_t sides_ = 3;
};

// Lines: LineShapeSettings width bits 0-7, end code bits 8-10, the end
// flag's low bit in bit 11.
class LineEndTool : public ShapeToolBase {
public:
    LineEndTool();
    void ApplyOptionsToSettings(int32_t unused) override;
    virtual int SetEndStyle(int32_t style);
    virtual int32_t GetEndStyle() { return endStyle_; }
    void SetEndFlag(int32_t flag) { endFlag_ = flag; }
    // The end code written for an end style (0 for values outside 0 to 6).
    static uint32_t EndCode(int32_t style);

private:
    int32_t endStyle_ = 0;
    int32_t endFlag_ = 0;
};

// Polylines: EllipsePolylineSettings width bits 20-27, style bits 28, 29.
class PolylineTool : public ShapeToolBase {
public:
    PolylineTool();
    void ApplyOptionsToSettings(int32_t unused) override;
};

// The shape tool of an id, newly made; null for other ids (or without
// memory).
EditingTool* MakeShapeTool(int32_t toolId);
