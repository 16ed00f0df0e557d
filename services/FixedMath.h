// Integer geometry of the engine: sine and cosine in 16.16 fixed point from a
// table of whole degrees, an arctangent from a ratio and a correction table,
// integer square roots and distances, line intersection and clipping. Angles
// are tenths of a degree; coordinates are signed 16-bit values.
#pragma once

#include <cstdint>

// round(sin(d degrees) x 65536) for d = 0 to 89, and 65535 for 90 degrees.
extern const uint16_t SineTable[91];
// Correction of the linear arctangent estimate, in hundredths of a degree.
extern const int16_t AtanCorrectionTable[47];

// 16.16 value of sin(-angle) (cosine flag 0) or cos(angle) (flag 1).
int32_t FixedSinCos(int16_t angle, int cosine);

// Angle of the vector (x, y) from the positive x axis towards the positive y
// axis, in units of which `fullTurn` make a whole turn; 0 for (0, 0).
int32_t FixedAtan2(int16_t x, int16_t y, int16_t fullTurn);

// Floor of the square root of (value << shift), the shifted value kept to 32 bits.
uint16_t IntegerSquareRoot(uint32_t value, int shift);
uint32_t NewtonSquareRoot(uint32_t value, int shift);

// IntegerSquareRoot(dx^2 + dy^2, shift): the distance scaled by 2^(shift / 2).
uint16_t PointDistance(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int shift);

// Number of significant bits of |x|; 0 for 0.
int BitLength(int32_t x);

// -1 when the segments do not meet, 0 when their lines are parallel, 1 with
// the rounded crossing point in (x, y).
int IntersectSegments(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t x4,
                      int16_t y4, int16_t* x, int16_t* y);

// Coordinate of the line through the two points at the given y (resp. x);
// -32768 when the line runs parallel to that axis at another height.
int16_t XAtY(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t y);
int16_t YAtX(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x);

// Replaces the two points by the points where their infinite line crosses
// the rectangle's edges; 1 on success, 0 when the line misses it.
int ClipLineToRect(int16_t* x1, int16_t* y1, int16_t* x2, int16_t* y2, int16_t left, int16_t top, int16_t right,
                   int16_t bottom);

// Two points of the line through (px, py) perpendicular to (x1, y1)-(x2, y2),
// taken on the rectangle's edges; 0 when the two given points coincide.
int PerpendicularThroughPoint(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t px, int16_t py, int16_t* x3,
                              int16_t* y3, int16_t* x4, int16_t* y4, int16_t left, int16_t top, int16_t right,
                              int16_t bottom);
