// Smooth tone curves in a 256-entry look-up table. The entries between two
// knots are filled along a quadratic Bezier curve through the knots, bent
// towards a control point, by halving the curve until no entry is left
// between the ends of a piece. The work is in integers only, so the same
// knots always give the same table (the print separation tables rely on
// that).
//
//   uint8_t table[256];
//   table[0] = 0;
//   table[255] = 255;
//   SetCurveTable(table);
//   SubdivideCurveSegment(0, 0, 255, 255); // bows the curve above the diagonal
#pragma once

#include <cstdint>

// Makes the table the one the segments are filled in and answers it.
uint8_t* SetCurveTable(uint8_t* table);

// Fills the entries strictly between x0 and x1 of the current table along
// the curve from (x0, T[x0]) to (x1, T[x1]) with control point (xc, yc).
// The knots keep their values. A control column outside x0..x1 is taken
// as the nearer end, so that nothing outside the segment is written.
// Nothing happens while no table is current or when x1 <= x0 + 1.
void SubdivideCurveSegment(uint8_t x0, uint8_t xc, uint8_t yc, uint8_t x1);
