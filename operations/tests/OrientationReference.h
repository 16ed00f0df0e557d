// The reference for orientation tests: a W x H array of `bytes`-byte pixels
// mirrored or turned pixel by pixel, as plainly as it can be written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "operations/geometry/ImageTransforms.h"

inline std::vector<uint8_t> NaivelyOriented(const std::vector<uint8_t>& in, int W, int H, int bytes, int16_t code)
{
    const bool quarter = code == kOrientTurnClockwise || code == kOrientTurnAnticlockwise;
    const int outW = quarter ? H : W;
    std::vector<uint8_t> out(in.size());
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            int r = y, c = x;
            switch (code) {
            case kOrientMirrorLeftRight: c = W - 1 - x; break;
            case kOrientMirrorTopBottom: r = H - 1 - y; break;
            case kOrientHalfTurn: r = H - 1 - y, c = W - 1 - x; break;
            case kOrientTurnClockwise: r = x, c = H - 1 - y; break;
            case kOrientTurnAnticlockwise: r = W - 1 - x, c = y; break;
            }
            for (int k = 0; k < bytes; ++k)
                out[(static_cast<size_t>(r) * outW + c) * bytes + k] = in[(static_cast<size_t>(y) * W + x) * bytes + k];
        }
    }
    return out;
}
