#include "imaging/raster/CubicFlattener.h"

namespace {

// Deepest split: a piece made by the twelfth split covers 1/4096 of the curve
// and is taken as it is.
constexpr int kMaxSplitLevel = 12;

struct Piece {
    CurvePoint c[4];
    int level = 0;
};

// De Casteljau split at t = 1/2, in the grouping the filler has always used
// so that the points come out bit for bit the same.
void SplitPiece(const Piece& piece, Piece* left, Piece* right)
{
    const CurvePoint* c = piece.c;
    CurvePoint l1 {(c[0].x + c[1].x) * 0.5, (c[0].y + c[1].y) * 0.5};
    CurvePoint l2 {(c[2].x + c[0].x) * 0.25 + c[1].x * 0.5, (c[2].y + c[0].y) * 0.25 + c[1].y * 0.5};
    CurvePoint m {((c[1].x + c[2].x) * 3 + c[3].x + c[0].x) * 0.125,
                  ((c[1].y + c[2].y) * 3 + c[3].y + c[0].y) * 0.125};
    CurvePoint r1 {(c[3].x + c[1].x) * 0.25 + c[2].x * 0.5, (c[3].y + c[1].y) * 0.25 + c[2].y * 0.5};
    CurvePoint r2 {(c[2].x + c[3].x) * 0.5, (c[2].y + c[3].y) * 0.5};
    left->c[0] = c[0];
    left->c[1] = l1;
    left->c[2] = l2;
    left->c[3] = m;
    right->c[0] = m;
    right->c[1] = r1;
    right->c[2] = r2;
    right->c[3] = c[3];
    left->level = right->level = piece.level + 1;
}

double SquaredDistance(const CurvePoint& a, const CurvePoint& b)
{
    double dx = a.x - b.x;
    double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

} // namespace

int32_t FlattenCubicBezier(CurvePoint p0, CurvePoint p1, CurvePoint p2, CurvePoint p3, double flatness,
                           FlattenPointRoutine routine, void* context)
{
    const double limit = flatness * flatness;

    // Right halves waiting to be walked. Their levels strictly increase from
    // the bottom of the stack, and no right half is left pending at the last
    // level, so the stack never holds more than kMaxSplitLevel entries.
    Piece pending[kMaxSplitLevel];
    int pendingCount = 0;

    Piece current;
    current.c[0] = p0;
    current.c[1] = p1;
    current.c[2] = p2;
    current.c[3] = p3;
    current.level = 0;

    for (;;) {
        Piece left;
        Piece right;
        SplitPiece(current, &left, &right);
        const bool deepest = left.level >= kMaxSplitLevel;
        // Both tests look at the second difference of the parent's control
        // polygon on the side of each half.
        const bool leftFlat = deepest || SquaredDistance(left.c[2], current.c[1]) <= limit;
        if (leftFlat) {
            if (routine(left.c[0].x, left.c[0].y, context) != 0)
                return -1;
            const bool rightFlat = deepest || SquaredDistance(right.c[1], current.c[2]) <= limit;
            if (!rightFlat) {
                current = right;
                continue;
            }
            if (pendingCount == 0)
                break;
            current = pending[--pendingCount];
            continue;
        }
        pending[pendingCount++] = right;
        current = left;
    }

    return routine(p3.x, p3.y, context) != 0 ? -1 : 0;
}
