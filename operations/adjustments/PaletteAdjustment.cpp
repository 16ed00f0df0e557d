/*
 * Copies the source entries into the destination block and recolours them there, so the source is
 * untouched unless both are the same block. One ramp built per call serves brightness and contrast
 * for the whole run of entries; the tint then works on the ramp's results, not on the original
 * colours.
 */
#include "operations/adjustments/PaletteAdjustment.h"

#include <algorithm>
#include <cstring>

#include "model/HsbColor.h"
#include "operations/adjustments/AdjustmentTables.h"

void AdjustPaletteEntries(const uint8_t* source, uint8_t* destination, int count, const PaletteAdjustment& values)
{
    if (source == nullptr || destination == nullptr || count <= 0)
        return;
    // memmove lets the two blocks overlap, and this copy is what carries the fourth byte over.
    if (source != destination)
        std::memmove(destination, source, static_cast<size_t>(count) * 4);
    uint8_t table[256];
    BuildContrastRamp(table, values.brightness, values.contrast);

    int hue = values.hue;
    int tint = values.tint;
    if (tint < 0) {
        // A negative tint pulls towards the opposite hue.
        hue += 180;
        if (hue > 360)
            hue -= 360;
        tint = -tint;
    }
    uint8_t toward[3] = {0, 0, 0};
    if (tint != 0)
        RgbFromHsb(static_cast<int16_t>(hue), 100, 100, &toward[0], &toward[1], &toward[2]);

    for (int i = 0; i < count; ++i) {
        uint8_t* entry = destination + static_cast<size_t>(i) * 4;
        for (int c = 0; c < 3; ++c)
            entry[c] = table[entry[c]];
        if (tint == 0)
            continue;
        const int largest = std::max({entry[0], entry[1], entry[2]});
        const int limit = largest + 85;
        int moved[3];
        for (int c = 0; c < 3; ++c)
            moved[c] = std::min(entry[c] + ((toward[c] * tint / 100) * 2 / 3), limit);
        // The divisor is at least 255, so entries within range stay exact. Grey 200 tinted fully
        // towards 255, 0, 0 moves to 285, 200, 200 and becomes 255, 178, 178.
        const int scale = std::max({moved[0], moved[1], moved[2], 255});
        for (int c = 0; c < 3; ++c)
            entry[c] = static_cast<uint8_t>(moved[c] * 255 / scale);
    }
}

bool IsNeutralPaletteAdjustment(const PaletteAdjustment& values)
{
    return values.brightness == 0 && values.contrast == 0 && values.tint == 0;
}
