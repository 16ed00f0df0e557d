/*
 * Walks a line with integer steps: Init picks the longer axis and prepares the error terms, then
 * Step moves one pixel along that axis and, when the error is not negative, one along the shorter
 * axis too.
 */
#include "services/LineStepper.h"

namespace {

constexpr int16_t To16(int v)
{
    return static_cast<int16_t>(v);
}

} // namespace

int16_t LineStepper::Init(ShortPoint from, ShortPoint to)
{
    dx = To16(to.x - from.x);
    dy = To16(to.y - from.y);
    absDx = To16(dx < 0 ? -dx : dx);
    absDy = To16(dy < 0 ? -dy : dy);
    x = from.x;
    y = from.y;
    if (absDx < absDy) {
        incrementStraight = To16(2 * absDx);
        error = To16(2 * absDx - absDy);
        incrementDiagonal = To16(2 * absDx - 2 * absDy);
        pointsLeft = To16(absDy + 1);
    } else {
        // From (0,0) to (5,2) this gives straight 4, error -1, diagonal -6 and 6 points; the walk
        // goes on through (1,0), (2,1), (3,1), (4,2) and (5,2).
        incrementStraight = To16(2 * absDy);
        error = To16(2 * absDy - absDx);
        incrementDiagonal = To16(2 * absDy - 2 * absDx);
        pointsLeft = To16(absDx + 1);
    }
    return pointsLeft;
}

int LineStepper::Step()
{
    if (pointsLeft <= 0)
        return 0;
    --pointsLeft;
    const bool steep = absDx < absDy;
    const int16_t majorStep = steep ? (dy < 0 ? -1 : 1) : (dx < 0 ? -1 : 1);
    const int16_t minorStep = steep ? (dx < 0 ? -1 : (dx > 0 ? 1 : 0)) : (dy < 0 ? -1 : (dy > 0 ? 1 : 0));
    if (steep)
        y = To16(y + majorStep);
    else
        x = To16(x + majorStep);
    if (error >= 0) {
        if (steep)
            x = To16(x + minorStep);
        else
            y = To16(y + minorStep);
        error = To16(error + incrementDiagonal);
    } else {
        error = To16(error + incrementStraight);
    }
    return 1;
}
