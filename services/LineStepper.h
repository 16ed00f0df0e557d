// Bresenham walk over the points of a line, from one end to the other
// inclusive. A caller uses the current point, then steps, as many times as
// `Init` answered.
#pragma once

#include "services/Geometry.h"

#include <cstdint>

struct LineStepper {
    int16_t dx = 0;
    int16_t dy = 0;
    int16_t absDx = 0;
    int16_t absDy = 0;
    int16_t incrementStraight = 0; // error increment without a minor step
    int16_t incrementDiagonal = 0; // error increment with a minor step
    int16_t error = 0;
    int16_t pointsLeft = 0;
    int16_t x = 0;
    int16_t y = 0;

    // Sets up the walk and answers the number of points.
    int16_t Init(ShortPoint from, ShortPoint to);
    // Moves to the next point; 0 when no point is left.
    int Step();
};
