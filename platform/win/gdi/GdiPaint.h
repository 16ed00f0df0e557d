// Inside the drawing layer: painting spans of a surface with a solid colour
// or an 8 x 8 pattern through a binary raster operation.
#pragma once

#include "platform/win/gdi/GdiInternal.h"

namespace vl::platform::gdi {

struct Paint {
    bool solid = true;
    uint32_t value = 0;
    // Pattern brushes: pixel values, and which pixels are drawn at all
    // (hatch brushes leave their background alone in transparent mode).
    uint32_t pattern[8][8] = {};
    bool hasMask = false;
    bool mask[8][8] = {};
    int orgX = 0; // surface position of pattern pixel (0, 0)
    int orgY = 0;
};

// False for a hollow brush.
bool BrushPaint(DcObject& dc, HBRUSH brush, Paint& out);
Paint SolidPaint(uint32_t value);

// t is a ROP2 code less one: bit (P << 1 | D) gives the result bit.
void ApplyRop2(uint32_t* d, const uint32_t* p, int n, int t, uint32_t mask);

// Surface coordinates; these clip to the DC's effective region.
void PaintRect(DcObject& dc, RECT r, const Paint& paint, int rop2);
void PaintRegion(DcObject& dc, const Region& rgn, const Paint& paint, int rop2);

// Collects pixels row by row and turns them into a region.
class PixelRows {
public:
    void Add(int x, int y);
    void AddSpan(int y, int x0, int x1);
    Region ToRegion() const;
    bool Empty() const { return rows_.empty(); }

private:
    std::vector<std::pair<int, std::pair<int, int>>> rows_; // y, [x0, x1)
};

} // namespace vl::platform::gdi
