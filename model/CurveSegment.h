// The integer quadratic Bezier fill between two knots of a 256-entry curve,
// shared by the curve tables of the operations and the output tone curve.
#pragma once

#include <cstdint>

// Fills the entries of `table` strictly between x0 and x1 along the curve
// from (x0, table[x0]) to (x1, table[x1]) with control point (xc, yc), by
// halving the curve until no entry is left between the ends of a piece.
// The knots keep their values. A control column outside x0..x1 is taken as
// the nearer end, so that nothing outside the segment is written. Nothing
// happens when x1 <= x0 + 1.
void FillCurveSegment(uint8_t* table, uint8_t x0, uint8_t xc, uint8_t yc, uint8_t x1);
