// The brush tools: tool objects that paint strokes with the paint engine.
// A brush tool keeps its settings in one option record, turns that record
// into the engine's stroke settings at every press, and forwards the press,
// the moves, the repeat ticks and the release of an image view to the paint
// engine as messages at image points, with the undo copy taken first.
//
// Seven brush tools are registered: the paint brush (0x1101), the airbrush
// (0x1201), smudge (0x1B01), clone (0x1C01), red-eye (0x1C02), dust and
// scratches (0x1C03) and the eyedropper (0x1C04).
#pragma once

#include <cstdint>

#include "tools/BrushStrokeSettings.h"
#include "tools/EditingTool.h"
#include "tools/ToolOptionAccess.h"

class TypedImageAccessor;

// The option record of a brush tool, copied in and out whole. It is a plain
// record held in memory only (no file stores it), so its references are
// native pointers and its size is sizeof.
struct BrushToolOptions {
    int32_t ShapeKind = 0;            // the engine's shape kind
    int16_t Size = 20;                // brush side in image pixels
    int16_t Spacing = 20;             // percent of the larger side
    int16_t Opacity = 100;            // percent
    int16_t Strength = 100;           // percent applied to the mask
    int16_t AuxValue = 0;             // carried through its accessors only
    uint8_t ForegroundColour[4] = {0, 0, 0, 0};
    uint8_t BackgroundColour[4] = {255, 255, 255, 0};
    TypedImageAccessor* PatternImage = nullptr; // owned by the tool
    TypedImageAccessor* CustomBrush = nullptr;  // owned by the tool; used for tip 0
    int32_t PaintMode = 0;
    int32_t Tip = 3;                  // 0: the custom brush
    int16_t TimerInterval = 0;        // ms between repeat ticks (stroke flag 8)
    int16_t Fade = 0;
    int16_t Scatter = 0;
    int16_t ColorPickup = 0;
    int16_t ColorFloor = 0;
    int16_t PickupBias = 0;
    int16_t SpareWord = 0;            // carried, not given to the engine
    uint16_t OptionFlags = 0;
    uint16_t StrokeFlags = 0;         // 8: repeat while the button is held
};

// Stroke flag that makes the engine paint again on every repeat tick.
constexpr uint16_t kStrokeRepeatWhileHeld = 0x0008;
// The engine's set-up is given a 24-bit depth and a word it ignores.
constexpr int16_t kBrushSetUpDepth = 24;

// The engine's stroke settings for an option record: the mapped fields
// (shape kinds above 5 become 6, paint modes above 6 become 16, opacity in
// 0..255, the tip mapping) and zero everywhere else.
BrushStrokeSettings BuildBrushStrokeSettings(const BrushToolOptions& options, int32_t toolId);
// The planes a stroke's undo copy covers for a view's viewed-plane code:
// its low byte, without the mask bit unless the mask is viewed alone (0x80).
uint8_t BrushUndoPlaneCode(uint16_t viewMask);
// The engine's tip for a tool's tip: 0 only with a custom brush; 1, 2 and
// 4 to 9 as they are; everything else 10.
int16_t MapBrushTip(int32_t tip, bool hasCustomBrush);

class BrushToolBase : public EditingTool, public BrushToolAccess {
public:
    BrushToolBase();
    ~BrushToolBase() override;

    int16_t GetOptionRecordSize() override;
    int16_t CopyOptionsOut(void* destination) override;
    // Takes the settings of the record; the tool keeps its own pattern image
    // and custom brush, whatever references the record carries (a copied-out
    // record does not own them, and they may be gone by now).
    int16_t CopyOptionsIn(const void* source) override;

    // The colours follow the program's current colours: the argument of the
    // setters is not used.
    int SetForegroundColor(const uint8_t color[4]) override;
    int SetBackgroundColor(const uint8_t color[4]) override;
    uint8_t* GetForegroundColor(uint8_t out[4]) override;
    uint8_t* GetBackgroundColor(uint8_t out[4]) override;

    int32_t UpdateCursor(ImageViewCore* view, uint16_t keys) override;
    int OnButtonDown(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnButtonUp(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnDoubleClick(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnMouseMove(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnTimerTick(ImageViewCore* view, ShortPoint point, uint16_t keys) override;

    // The engine is prepared at each press, not on activation: the view
    // calls of the root only follow the target view.
    // Prepares the paint engine for a stroke with the tool's settings, then
    // takes the current colours into the tool.
    void ApplyOptionsToSettings(int32_t unused) override;
    void RefreshColors() { ApplyOptionsToSettings(0); }

    // The panel's accessors.
    int16_t GetBrushSize() override { return options_.Size; }
    void SetBrushSize(int16_t size) override { options_.Size = size; }
    int16_t GetBrushTip() override { return static_cast<int16_t>(options_.Tip); }
    void SetBrushTip(int16_t tip) override { options_.Tip = tip; }
    int16_t GetStrength() override { return options_.Strength; }
    void SetStrength(int16_t strength) override { options_.Strength = strength; }
    int16_t GetOpacity() override { return options_.Opacity; }
    void SetOpacity(int16_t opacity) override { options_.Opacity = opacity; }

    int SetBrushShape(int32_t shape)
    {
        options_.ShapeKind = shape;
        return 1;
    }
    int32_t GetBrushShape() const { return options_.ShapeKind; }
    int SetSpacing(int16_t spacing)
    {
        options_.Spacing = spacing;
        return 1;
    }
    int16_t GetSpacing() const { return options_.Spacing; }
    int SetAuxValue(int16_t value)
    {
        options_.AuxValue = value;
        return 1;
    }
    int16_t GetAuxValue() const { return options_.AuxValue; }
    // Takes the image over (null allowed), deleting the one held before.
    virtual int SetPatternImage(TypedImageAccessor* image);
    TypedImageAccessor* GetPatternImage() const { return options_.PatternImage; }
    // Takes the brush over, deleting the one held before; a brush makes the
    // tip 0 and the size the brush's side. Null keeps tip and size.
    int SetCustomBrush(TypedImageAccessor* brush);
    TypedImageAccessor* GetCustomBrush() const { return options_.CustomBrush; }

    const BrushToolOptions& Options() const { return options_; }
    BrushToolOptions& MutableOptions() { return options_; }
    int16_t GetEngineToolCode() const { return engineToolCode_; }
    int16_t GetCursorShapeCode() const { return cursorShape_; }
    bool IsStrokeActive() const { return strokeActive_ != 0; }

protected:
    BrushToolOptions options_;
    int32_t strokeActive_ = 0;
    int16_t engineToolCode_ = 20;
    int16_t cursorShape_ = 5;

private:
    int16_t Forward(ImageViewCore* view, uint16_t message, ShortPoint point, uint16_t keys, bool painting);
};

// The common settings of the registered brush tools other than the
// airbrush: spacing 15, opacity 90, strength 60, tip 5, paper texture.
class BrushToolDefaults : public BrushToolBase {
public:
    BrushToolDefaults();
};

// 0x1101: the paint brush, with the defaults unchanged.
class PaintBrushTool : public BrushToolDefaults {
public:
    PaintBrushTool();
};

// 0x1201: the airbrush, which paints again every 200 ms while held.
class AirbrushTool : public BrushToolBase {
public:
    AirbrushTool();
};

// 0x1B01: smudge, carrying the colours it picks up along the stroke.
class SmudgeTool : public BrushToolDefaults {
public:
    SmudgeTool();
};

// 0x1C01: clone, painting from the source a Ctrl-click sets. Its pattern
// image is kept as an RGB copy of the image it is given.
class CloneBrushTool : public BrushToolDefaults {
public:
    CloneBrushTool();
    // An image object given here is copied, the copy converted to RGB and
    // kept in a new object; the given object is deleted in every case.
    int SetPatternImage(TypedImageAccessor* image) override;
};

// 0x1C02: red-eye removal.
class RedEyeTool : public BrushToolDefaults {
public:
    RedEyeTool();
};

// 0x1C03: dust and scratches (despeckle).
class DustTool : public BrushToolDefaults {
public:
    DustTool();
};

// 0x1C04: the eyedropper, which picks colours and paints nothing.
class EyedropperTool : public BrushToolDefaults {
public:
    EyedropperTool();
};
