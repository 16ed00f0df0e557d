// Brush shapes: the table of preset brush rows that strokes name by number,
// and the generator that turns a shape kind, a size and the tip code of the
// engine's settings into the 8-bit mask the paint engine stamps
// (0 = no paint, 255 = full strength, row-major with a caller stride).
#pragma once

#include <cstdint>

class TypedImageAccessor;

// The largest brush side; every mask buffer holds kBrushMaxSide squared bytes.
constexpr int kBrushMaxSide = 64;
constexpr int kBrushMaskBytes = kBrushMaxSide * kBrushMaxSide;

// One preset brush row. The mask fields are empty in every row.
struct BrushPresetRecord {
    int16_t width = 0;
    int16_t height = 0;
    int16_t shapeKind = 0;
    int16_t hardness = 0; // percent; the paint engine journals it
    int16_t spare = 0;
    uint32_t maskHandle = 0;
    uint32_t maskAddress = 0;
};

// Shape kinds of GenerateBrushShape.
constexpr int16_t kBrushShapeRound = 0;
constexpr int16_t kBrushShapeSquare = 1;
constexpr int16_t kBrushShapeHorizontal = 2;
constexpr int16_t kBrushShapeVertical = 3;
constexpr int16_t kBrushShapeDiagonalDown = 4; // top left to bottom right (also every unknown kind)
constexpr int16_t kBrushShapeDiagonalUp = 5;   // top right to bottom left
constexpr int16_t kBrushShapeDiamond = 6;

// The row of ShapeRecordId id: 256 and 257 are the two separate rows, 0 to 5
// the ordinary ones; any other id (they come from journal files) selects
// row 0. With a source record the row is first overwritten by it.
BrushPresetRecord* GetBrushPresetRecord(int16_t id, const BrushPresetRecord* source);
// Puts the eight rows back to their initial contents (tests).
void ResetBrushPresetTable();

// A brush side as the percent the paint engine records: 1 for 1 or less,
// 100 for 32 or more, else side x 100 / 32.
int16_t BrushSizeToPercent(int16_t side);

// The custom brush of the current tool (or none), read for tip code 0. The
// caller keeps the object alive while it is set.
void SetPaintCustomBrush(TypedImageAccessor* brush);
TypedImageAccessor* GetPaintCustomBrush();

// The falloff profile of a tip (clamped to 1..10): ten bytes.
const uint8_t* BrushTipProfile(int tip);

// Writes the mask of a shape kind, width W and height H into mask, rows
// `stride` bytes apart. The tip is the Tip word of the paint engine's
// settings; tip 0 reads the custom brush. The mask buffer must hold
// kBrushMaskBytes: W and H are clamped to 1..64 and the stride to W..64, and
// no byte outside the 64 x 64 buffer is read or written.
void GenerateBrushShape(int16_t kind, int16_t width, int16_t height, uint8_t* mask, int16_t stride);
// As GenerateBrushShape with the tip given (the engine's Tip is not read).
void GenerateBrushShapeWithTip(int16_t kind, int16_t width, int16_t height, uint8_t* mask, int16_t stride, int tip);

// Fills the mask from the custom brush as 8-bit values: 0 when no custom
// brush is set or its access fails, else 1.
int ReadCustomBrushShape(uint8_t* mask, int16_t width, int16_t height, int16_t stride);
