/*
 * Converts an angle into two opposite border cells of the window, then applies their scaled
 * difference to a band. EmbossRows trusts the points it is given, so a record from elsewhere must
 * pass IsValidEmbossRecord first.
 */
#include "operations/filters/EmbossKernel.h"

#include <algorithm>
#include <utility>

void SetupEmbossKernel(EmbossParameters* record, int size, int gain, int level, int angle)
{
    const int k = std::clamp(size, 3, 7) | 1;
    angle = std::clamp(angle, -180, 180);
    const int step = 1800 / (2 * k - 2); // tenths of a degree per border cell
    // Rounds to whole border cells: angle 135 at size 3 has step 450, and (1350 + 225) / 450 x 450
    // = 1350, which gives the points (2, 2) and (0, 0).
    int t = (10 * angle + step / 2) / step * step;
    const bool exchange = t < 0;
    if (exchange)
        t += 1800;
    const int half = k / 2;
    int r1, c1, r2, c2;
    // The first point runs down the left column, along the bottom row and up the right column. The
    // divisions are exact, as t, 1350 and 1800 are multiples of step, and both rows and both
    // columns add up to k - 1.
    if (t <= 450) {
        r1 = half + t / step;
        c1 = 0;
        r2 = half - t / step;
        c2 = k - 1;
    } else if (t <= 1350) {
        r1 = k - 1;
        c1 = k - 1 + (t - 1350) / step;
        r2 = 0;
        c2 = (1350 - t) / step;
    } else {
        r1 = half + (1800 - t) / step;
        c1 = k - 1;
        r2 = half + (t - 1800) / step;
        c2 = 0;
    }
    // A negative t was moved half a turn, for example -450 to 1350, so exchanging the points
    // restores its direction.
    if (exchange) {
        std::swap(r1, r2);
        std::swap(c1, c2);
    }
    record->size = static_cast<int16_t>(k);
    record->gain = static_cast<int16_t>(gain * 128 / 100);
    record->level = static_cast<int16_t>(level * 255 / 100);
    record->row1 = static_cast<int16_t>(r1);
    record->column1 = static_cast<int16_t>(c1);
    record->row2 = static_cast<int16_t>(r2);
    record->column2 = static_cast<int16_t>(c2);
}

bool IsValidEmbossRecord(const EmbossParameters& record)
{
    const int k = record.size;
    auto inside = [k](int v) { return v >= 0 && v < k; };
    return (k == 3 || k == 5 || k == 7) && inside(record.row1) && inside(record.column1) && inside(record.row2) &&
           inside(record.column2);
}

void EmbossRows(uint8_t* output, int width, int rows, const uint8_t* padded, const EmbossParameters& record)
{
    const int rowLength = width + record.size - 1;
    const int gain = record.gain, level = record.level;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* p1 = padded + static_cast<size_t>(y + record.row1) * rowLength + record.column1;
        const uint8_t* p2 = padded + static_cast<size_t>(y + record.row2) * rowLength + record.column2;
        uint8_t* out = output + static_cast<size_t>(y) * width;
        // Equal samples give the level itself; 100 and 90 with gain 128 and level 127 give 10 +
        // 127 = 137.
        for (int x = 0; x < width; ++x) {
            // >> on a negative int rounds toward minus infinity (C++20).
            const int v = (((p1[x] - p2[x]) * gain) >> 7) + level;
            out[x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
    }
}
