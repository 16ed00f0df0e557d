// Turns one cubic Bezier curve into the points of a polyline that follows it
// within a tolerance, for the polygon filler and anyone else who draws curves
// with straight lines.
#pragma once

#include <cstdint>

struct CurvePoint {
    double x = 0;
    double y = 0;
};

// Receives each point in curve order; a non-zero answer stops the walk.
using FlattenPointRoutine = int (*)(double x, double y, void* context);

// Reports P0, the start points of the accepted pieces and finally P3 (the
// values passed in, unchanged). Answers 0 when every point was reported and
// -1 when the routine asked to stop; after a stop the routine is not called
// again. A piece is split at most 12 times, so at most 4097 points come out.
int32_t FlattenCubicBezier(CurvePoint p0, CurvePoint p1, CurvePoint p2, CurvePoint p3, double flatness,
                           FlattenPointRoutine routine, void* context);
