// The settings a panel page reads and writes on the current tool, grouped
// by tool family. A tool of a family implements the family's interface
// beside EditingTool; the panel finds it with dynamic_cast and leaves tools
// of other families alone.
//
//   if (auto* brush = dynamic_cast<BrushToolAccess*>(GetCurrentEditingTool()))
//       brush->SetBrushSize(12);
#pragma once

#include <cstdint>

// Paint brush, spray, clone, smudge, red-eye and dust: the brush's size in
// pixels, its tip (the brush shape code), strength and opacity in percent.
class BrushToolAccess {
public:
    virtual ~BrushToolAccess() = default;
    virtual int16_t GetBrushSize() = 0;
    virtual void SetBrushSize(int16_t size) = 0;
    virtual int16_t GetBrushTip() = 0;
    virtual void SetBrushTip(int16_t tip) = 0;
    virtual int16_t GetStrength() = 0;
    virtual void SetStrength(int16_t strength) = 0;
    virtual int16_t GetOpacity() = 0;
    virtual void SetOpacity(int16_t opacity) = 0;
};

// The selection tools and the magic wand: the feather of the edge in
// pixels and, for the wand, its colour tolerances (all set to one value;
// the first read back).
class SelectionToolAccess {
public:
    virtual ~SelectionToolAccess() = default;
    virtual int16_t GetFeather() = 0;
    virtual void SetFeather(int16_t feather) = 0;
    virtual void SetAllTolerances(int16_t tolerance) = 0;
    virtual int16_t GetTolerance() = 0;
};

// The shape and line tools: the width of the drawn line in pixels.
class ShapeToolAccess {
public:
    virtual ~ShapeToolAccess() = default;
    virtual int16_t GetLineWidth() = 0;
    virtual void SetLineWidth(int16_t width) = 0;
};
