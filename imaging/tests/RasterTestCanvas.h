// An 8-bit canvas that the polygon filler's span routines write into, with a
// count of writes per pixel so that overlapping spans show.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/raster/PolyRenderer.h"

struct RasterTestCanvas {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    std::vector<int> writes;
    int solidCalls = 0;
    int partialCalls = 0;
    bool sawNullOpacity = false;
    bool sawOpacity = false;
    int outside = 0; // span pixels that fell outside the canvas

    RasterTestCanvas(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w) * h, 0), writes(size_t(w) * h, 0) {}

    uint8_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * width + x]; }

    void Write(int32_t x0, int32_t y, int32_t x1, const uint8_t* opacity, bool solid)
    {
        (solid ? solidCalls : partialCalls) += 1;
        (opacity ? sawOpacity : sawNullOpacity) = true;
        for (int32_t x = x0; x <= x1; ++x) {
            if (x < 0 || y < 0 || x >= width || y >= height) {
                ++outside;
                continue;
            }
            size_t i = size_t(y) * width + x;
            pixels[i] = opacity ? opacity[x - x0] : 255;
            writes[i] += 1;
        }
    }

    static int Solid(int32_t x0, int32_t y, int32_t x1, void* params, const uint8_t* opacity)
    {
        static_cast<RasterTestCanvas*>(params)->Write(x0, y, x1, opacity, true);
        return 0;
    }

    static int Partial(int32_t x0, int32_t y, int32_t x1, void* params, const uint8_t* opacity)
    {
        static_cast<RasterTestCanvas*>(params)->Write(x0, y, x1, opacity, false);
        return 0;
    }

    // The canvas as rows of '#' (255), '+' (partly covered) and '.' (empty).
    std::vector<std::string> Picture() const
    {
        std::vector<std::string> rows;
        for (int32_t y = 0; y < height; ++y) {
            std::string row;
            for (int32_t x = 0; x < width; ++x) {
                uint8_t v = At(x, y);
                row += v == 255 ? '#' : v == 0 ? '.' : '+';
            }
            rows.push_back(row);
        }
        return rows;
    }
};
