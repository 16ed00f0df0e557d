// The tilt of a scanned picture from its two edge profiles: for each row of
// the plane the leftmost and the rightmost marked column (kNoEdge for a row
// without one). An edge is followed in steps, a step being the rows over
// which it stays within two columns; the steps that together cover most of
// the edge give its slope in rows per column.
//
//   profile of a left edge x = 100 - y / 20 over 600 rows:
//     rows   0..59   x 100..98   step (dx 3, dy 60)
//     rows  60..119  x  97..95   step (dx 3, dy 60)   ... one record, weight 540
//   slope 20 rows per column: the picture is turned 2.9 degrees clockwise.
#pragma once

#include <cstdint>
#include <vector>

// A row without a marked pixel.
constexpr int16_t kNoEdge = 32767;

// Steps of the same displacement and height, gathered.
struct SlopeRecord {
    int16_t dx = 0;     // the edge's displacement over the step
    int16_t dy = 0;     // the rows the step covers
    int16_t weight = 0; // the rows of all steps with this dx and dy
    int16_t group = 0;  // rank by weight, 0 = none
};

// The slope of one edge (rows per column of displacement; the sign gives
// the direction), 0 when none can be measured. `limit` is the last column of
// the plane: a run of rows on the plane's first or last column is content cut
// off by the border, not a step of the edge. The records are handed back when
// asked for.
double EstimateEdgeSlope(const int16_t* profile, int rows, int16_t limit, std::vector<SlopeRecord>* records = nullptr);

// The left edge's slope when both edges agree: the same sign and the
// smaller magnitude more than three quarters of the larger; else 0.
double EstimateSkewSlope(const int16_t* left, const int16_t* right, int rows, int16_t limit);

// The turn in tenths of a degree that sets an edge of the slope upright:
// the angle between the edge and the vertical, negative for a positive slope.
int16_t SkewAngleFromSlope(double slope);
