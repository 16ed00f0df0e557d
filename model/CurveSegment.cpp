#include "model/CurveSegment.h"

#include <algorithm>

namespace {

void Subdivide(uint8_t* table, unsigned x0, unsigned xc, unsigned yc, unsigned x1)
{
    if (x0 + 1 >= x1)
        return;
    const unsigned y0 = table[x0];
    const unsigned y1 = table[x1];
    const unsigned xm = (x0 + 2 * xc + x1) >> 2;
    const unsigned ym = (y0 + 2 * yc + y1) >> 2;
    if (xm != x0 && xm != x1)
        table[xm] = static_cast<uint8_t>(ym);
    Subdivide(table, x0, (x0 + xc) >> 1, (y0 + yc) >> 1, xm);
    Subdivide(table, xm, (xc + x1) >> 1, (yc + y1) >> 1, x1);
    // The halves may have written over the ends (a half whose midpoint is
    // an end); the knots are the caller's.
    table[x0] = static_cast<uint8_t>(y0);
    table[x1] = static_cast<uint8_t>(y1);
}

} // namespace

void FillCurveSegment(uint8_t* table, uint8_t x0, uint8_t xc, uint8_t yc, uint8_t x1)
{
    if (table == nullptr || x0 + 1 >= x1)
        return;
    // With the control column outside the segment the curve's midpoint
    // falls outside it too, and the halving would write entries of the
    // neighbouring segments.
    Subdivide(table, x0, std::clamp(xc, x0, x1), yc, x1);
}
