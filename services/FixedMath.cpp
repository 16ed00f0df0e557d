/*
 * Does plane geometry in whole numbers: angles, square roots, distances, and crossings of lines
 * with each other and with rectangles. The functions keep no state; they share two constant tables
 * and a few small helpers. Trigonometry folds its input into a small range, interpolates in a
 * table and then restores the sign or octant. Line work builds on XAtY and its mirror YAtX or on
 * line equations, widening to 32 or 64 bits for products before results are cut back to 16 bits.
 */
#include "services/FixedMath.h"

#include <cstdlib>

// Exactly 1.0 would be 65536, which does not fit 16 bits, so the last entry is one short and
// FixedSinCos adds the missing unit.
const uint16_t SineTable[91] = {
    0,     1144,  2287,  3430,  4572,  5712,  6850,  7987,  9121,  10252, //
    11380, 12505, 13626, 14742, 15855, 16962, 18064, 19161, 20252, 21336, //
    22415, 23486, 24550, 25607, 26656, 27697, 28729, 29753, 30767, 31772, //
    32768, 33754, 34729, 35693, 36647, 37590, 38521, 39441, 40348, 41243, //
    42126, 42995, 43852, 44695, 45525, 46341, 47143, 47930, 48703, 49461, //
    50203, 50931, 51643, 52339, 53020, 53684, 54332, 54963, 55578, 56175, //
    56756, 57319, 57865, 58393, 58903, 59396, 59870, 60326, 60764, 61183, //
    61584, 61966, 62328, 62672, 62997, 63303, 63589, 63856, 64104, 64332, //
    64540, 64729, 64898, 65048, 65177, 65287, 65376, 65446, 65496, 65526, //
    65535,
};

// The index is the linear estimate in whole degrees, 0 to 45. The entry after 45 exists so that
// interpolation at 45 still has a right-hand neighbour.
const int16_t AtanCorrectionTable[47] = {
    0,   22,  42,  64,  86,  106, 128, 148, 168, 188, 206, 226, 244, 262, 278, 294,
    310, 324, 338, 350, 362, 372, 382, 390, 396, 402, 406, 408, 408, 406, 402, 396,
    388, 378, 364, 350, 330, 310, 284, 256, 224, 188, 148, 104, 54,  0,   0,
};

namespace {

// Keeps the low 16 bits, so a difference out of range wraps: 40000 becomes -25536.
constexpr int16_t To16(int32_t v)
{
    return static_cast<int16_t>(v);
}

// The shifted value kept to 32 bits, as a 32-bit register would hold it.
uint32_t Shifted(uint32_t value, int shift)
{
    if (shift <= 0)
        return value;
    // C++ leaves a shift of a 32-bit value by 32 or more undefined, so it is answered here.
    if (shift >= 32)
        return 0;
    return value << shift;
}

int Sign(int64_t v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Rounded quotient of the crossing formula: half away from zero, truncating.
int16_t RoundedQuotient(int64_t numerator, int64_t d, int64_t h)
{
    // h is half of |d|. The numerator's sign alone picks the direction, whatever the sign of d: 7
    // / 2 becomes 8 / 2 = 4, and 7 / -2 becomes 8 / -2 = -4.
    numerator += numerator < 0 ? -h : h;
    return static_cast<int16_t>(numerator / d);
}

} // namespace

int32_t FixedSinCos(int16_t angle, int cosine)
{
    // The negation is done in 32 bits so that -32768 has a positive counterpart. The remainder
    // takes the dividend's sign, hence the correction below.
    int32_t b = (-static_cast<int32_t>(angle)) % 3600;
    if (b < 0)
        b += 3600;

    // Fold into -900..900 tenths so that the sine of k is the wanted value.
    int32_t k;
    // For the sine, b = 2000 gives k = -200, as sin 200 = -sin 20 degrees. For the cosine, b =
    // 3000 gives k = 300, as cos 300 = sin 30 degrees.
    if (cosine == 0)
        k = b <= 900 ? b : (b <= 2700 ? 1800 - b : b - 3600);
    else
        k = b <= 1800 ? 900 - b : b - 2700;

    const int32_t i = std::abs(k / 10);
    const int32_t r = std::abs(k % 10);
    const int32_t lo = SineTable[i];
    int32_t step = 0;
    if (i < 90) {
        // Interpolates in tenths of a degree: k = 305 gives 32768 + (5 * 986 + 5) / 10 = 33261.
        // The last step is one larger because it climbs to 65536, not to the stored 65535. At i =
        // 90 there is no next entry to read.
        step = SineTable[i + 1] - lo;
        if (i == 89)
            step += 1;
    }
    int32_t v = lo + (r * step + 5) / 10;
    if (i == 90)
        v += 1; // sin 90 degrees is exactly 1.0
    return k < 0 ? -v : v;
}

int32_t FixedAtan2(int16_t x, int16_t y, int16_t fullTurn)
{
    if (x == 0 && y == 0)
        return 0;
    const int32_t X = std::abs(static_cast<int32_t>(x));
    const int32_t Y = std::abs(static_cast<int32_t>(y));
    const int32_t F = fullTurn;
    const int32_t o = F / 8;
    // The smaller side over the larger gives a ratio from 0 to 1, so one eighth of a turn covers
    // every direction. M is not 0 because (0, 0) has already returned.
    const int32_t m = Y >= X ? X : Y;
    const int32_t M = Y >= X ? Y : X;

    // First estimate: the angle grows linearly with the ratio. For (1000, 500) and a turn of 3600,
    // o is 450 and base 225; t is 1125, so i is 22 and f 25, halfway between corrections 382 and
    // 390.
    int32_t base = (o * m + (M - 1) / 2) / M;
    const int32_t t = (2250 * m + (M - 1) / 2) / M;
    const int32_t i = t / 50;
    const int32_t f = t - 50 * i;
    const int32_t next = i + 1 < 47 ? AtanCorrectionTable[i + 1] : 0;
    const int16_t v = To16((50 - f) * AtanCorrectionTable[i] + f * next);
    // v is 50 times the correction in hundredths of a degree, and o / 45 the whole units per
    // degree. In the example v is 19300, which adds 39 and gives 264. A turn below 360 makes o /
    // 45 zero and gets no correction.
    base += (v * (o / 45) + 2499) / 5000;

    // base is measured from the nearest axis, so each octant adds it to or subtracts it from that
    // axis's angle. With the same numbers, (-1000, 500) gives 1800 - 264 = 1536.
    if (x >= 0 && y >= 0)
        return Y <= X ? base : 2 * o - base;
    if (x < 0 && y >= 0)
        return Y < X ? 4 * o - base : 2 * o + base;
    if (x < 0 && y < 0)
        return Y <= X ? 4 * o + base : 6 * o - base;
    return Y < X ? F - base : 6 * o + base;
}

uint16_t IntegerSquareRoot(uint32_t value, int shift)
{
    const uint32_t n = Shifted(value, shift);
    uint32_t bit = 0x8000;
    // Both loops lower the starting bit to the highest one whose square still fits in n; for n = 0
    // it reaches 0 and the root stays 0.
    while (bit > n)
        bit >>= 1;
    while (bit != 0 && bit * bit > n)
        bit >>= 1;
    uint32_t root = 0;
    // Tries the bits from high to low and keeps those that do not overshoot. For 30, 4 is kept, 6
    // is rejected as 36, 5 is kept as 25, and the answer is 5.
    for (; bit != 0; bit >>= 1) {
        const uint32_t trial = root + bit;
        const uint32_t square = trial * trial;
        if (square == n)
            return static_cast<uint16_t>(trial);
        if (square < n)
            root = trial;
    }
    return static_cast<uint16_t>(root);
}

uint32_t NewtonSquareRoot(uint32_t value, int shift)
{
    const uint64_t n = Shifted(value, shift);
    // Returning early for 0 and 1 keeps the first guess n / 2 from being 0, which the loop divides
    // by.
    if (n < 2)
        return static_cast<uint32_t>(n);
    uint64_t r = n / 2;
    for (;;) {
        // The guesses fall until they reach the floor of the root, then stop falling. For 30 they
        // run 15, 8, 5, and the next 5 ends the loop.
        const uint64_t next = (r + n / r) / 2;
        if (next >= r)
            break;
        r = next;
    }
    return static_cast<uint32_t>(r);
}

uint16_t PointDistance(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int shift)
{
    const int32_t dx = To16(x2 - x1);
    const int32_t dy = To16(y2 - y1);
    // Each wrapped difference squares to at most 2^30, so the sum fits 32 unsigned bits. Sides 3
    // and 4 give 5 with shift 0 and 10 with shift 2.
    const uint32_t sum = static_cast<uint32_t>(dx * dx) + static_cast<uint32_t>(dy * dy);
    return IntegerSquareRoot(sum, shift);
}

int BitLength(int32_t x)
{
    // Unsigned negation also handles the lowest 32-bit value, whose magnitude has no signed form.
    uint32_t magnitude = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
    int bits = 0;
    while (magnitude != 0) {
        ++bits;
        magnitude >>= 1;
    }
    return bits;
}

int IntersectSegments(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t x4,
                      int16_t y4, int16_t* x, int16_t* y)
{
    // The side tests are done in 64 bits: only their signs matter, and with
    // extreme 16-bit coordinates the 32-bit sums would overflow.
    const int64_t a1 = y2 - y1;
    const int64_t b1 = x1 - x2;
    int64_t c1 = static_cast<int64_t>(x2) * y1 - static_cast<int64_t>(x1) * y2;
    // The first line is a1 * x + b1 * y + c1 = 0, so these signs tell on which side points 3 and 4
    // lie. Zero means a point on the line, which counts as touching.
    const int64_t r3 = a1 * x3 + b1 * y3 + c1;
    const int64_t r4 = a1 * x4 + b1 * y4 + c1;
    if (r3 != 0 && r4 != 0 && Sign(r3) == Sign(r4))
        return -1;

    const int64_t a2 = y4 - y3;
    const int64_t b2 = x3 - x4;
    int64_t c2 = static_cast<int64_t>(x4) * y3 - static_cast<int64_t>(x3) * y4;
    const int64_t r1 = a2 * x1 + b2 * y1 + c2;
    const int64_t r2 = a2 * x2 + b2 * y2 + c2;
    if (r1 != 0 && r2 != 0 && Sign(r1) == Sign(r2))
        return -1;

    int64_t d = a1 * b2 - a2 * b1;

    // Keep the products of the crossing formula within 31 bits.
    auto longer = [](int64_t a, int64_t b) {
        const int la = BitLength(static_cast<int32_t>(a));
        const int lb = BitLength(static_cast<int32_t>(b));
        return la > lb ? la : lb;
    };
    const int p = longer(a1, b1) + BitLength(static_cast<int32_t>(c2));
    const int q = longer(a2, b2) + BitLength(static_cast<int32_t>(c1));
    // A product has at most as many bits as its factors together; the excess over 30 is dropped.
    // c1, c2 and d shift alike so that the quotients keep their value apart from rounding.
    const int s = (p > q ? p : q) - 30;
    if (s > 0) {
        c1 >>= s;
        c2 >>= s;
        d >>= s;
    }

    // Tested after the shift because that can bring a small positive d down to 0. Parallel lines
    // lying apart have already answered -1.
    if (d == 0)
        return 0;

    // The diagonals (0,0)-(10,10) and (0,10)-(10,0) have d = -200 and both numerators -1000,
    // giving (5, 5).
    const int64_t h = (d < 0 ? -d : d) / 2;
    *x = RoundedQuotient(b1 * c2 - b2 * c1, d, h);
    *y = RoundedQuotient(a2 * c1 - a1 * c2, d, h);
    return 1;
}

int16_t XAtY(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t y)
{
    if (y1 == y2)
        return y == y1 ? x1 : static_cast<int16_t>(-32768);
    // Multiplies before dividing to keep the fraction, then truncates towards zero: at y = 5 on
    // (0,0)-(10,20) the result is 50 / 20 = 2. Two different 16-bit values never wrap to a
    // difference of 0, so the divisor is not zero.
    const int32_t g0 = static_cast<int32_t>(To16(y - y1)) * To16(x2 - x1) / To16(y2 - y1);
    const int32_t g = g0 < -32768 ? -32768 : (g0 > 32767 ? 32767 : g0);
    return To16(x1 + g);
}

int16_t YAtX(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x)
{
    // Swapping the axes turns the question into the one XAtY answers.
    return XAtY(y1, x1, y2, x2, x);
}

int ClipLineToRect(int16_t* x1, int16_t* y1, int16_t* x2, int16_t* y2, int16_t left, int16_t top, int16_t right,
                   int16_t bottom)
{
    // Lines parallel to an axis are settled first, so the -32768 answer of XAtY and YAtX cannot
    // arise below. The right and bottom limits are exclusive in these tests, yet the resulting
    // points lie on those edges.
    if (*x1 == *x2) {
        if (!(left <= *x1 && *x1 < right))
            return 0;
        *y1 = top;
        *y2 = bottom;
        return 1;
    }
    if (*y1 == *y2) {
        if (!(top <= *y1 && *y1 < bottom))
            return 0;
        *x1 = left;
        *x2 = right;
        return 1;
    }

    // Every crossing is computed from the line as given.
    const int16_t ax = *x1, ay = *y1, bx = *x2, by = *y2;
    int found = 0;
    // Stores the first crossing in point 1 and the second in point 2, and ends the search at the
    // second. For the line (0,0)-(10,10) and the rectangle 2, 4, 8, 12 the top edge gives (4, 4)
    // and the right edge (8, 8).
    auto keep = [&](int16_t px, int16_t py) {
        if (found == 0) {
            *x1 = px;
            *y1 = py;
        } else {
            *x2 = px;
            *y2 = py;
        }
        ++found;
        return found == 2;
    };

    int16_t c = XAtY(ax, ay, bx, by, top);
    if (left <= c && c <= right - 1 && keep(c, top))
        return 1;
    c = XAtY(ax, ay, bx, by, bottom);
    if (left <= c && c <= right - 1 && keep(c, bottom))
        return 1;
    c = YAtX(ax, ay, bx, by, left);
    if (top <= c && c <= bottom - 1 && keep(left, c))
        return 1;
    c = YAtX(ax, ay, bx, by, right);
    if (top <= c && c <= bottom - 1 && keep(right, c))
        return 1;
    return 0;
}

int PerpendicularThroughPoint(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t px, int16_t py, int16_t* x3,
                              int16_t* y3, int16_t* x4, int16_t* y4, int16_t left, int16_t top, int16_t right,
                              int16_t bottom)
{
    // The products are taken in 64 bits so that far-off edges cannot overflow.
    const int64_t u = To16(y1 - y2);
    const int64_t w = To16(x2 - x1);
    // (u, w) is the given direction turned by a right angle. Dividing by its larger component
    // avoids a zero divisor and keeps the slope at most 1. For (0,0)-(10,5) through (5, 2), u is
    // -5 and w is 10, so top 0 gives (6, 0).
    if (std::abs(u) < std::abs(w)) {
        *x3 = static_cast<int16_t>(px + u * (top - py) / w);
        *y3 = top;
        *x4 = static_cast<int16_t>(px + u * (bottom - py) / w);
        *y4 = bottom;
        return 1;
    }
    // Must precede the divisions by u: past this test u is not 0, since |u| is at least |w|.
    if (u == 0 && w == 0)
        return 0;
    *x3 = left;
    *y3 = static_cast<int16_t>(py + w * (left - px) / u);
    *x4 = right;
    *y4 = static_cast<int16_t>(py + w * (right - px) / u);
    return 1;
}
