// What the separation conversions read of the last build: pointers into the
// table block and the values of the settings they were built from. Only the
// separation's own files include this.
#pragma once

#include <cstdint>

namespace vl::output {

// Division by the determinant, truncating toward zero, as a product and a
// shift: exact for every numerator of magnitude below 2^31 and divisors of
// 1 .. 32767 (the multiplier has one bit more than the divisor's width,
// which keeps the product's error below one step).
struct TruncatingDivider {
    uint64_t multiplier = 1;
    int shift = 0;

    void SetDivisor(int32_t divisor)
    {
        int width = 0; // ceil(log2 divisor)
        while ((int64_t{1} << width) < divisor)
            ++width;
        shift = 31 + width;
        multiplier = ((uint64_t{1} << shift) + static_cast<uint64_t>(divisor) - 1) / static_cast<uint64_t>(divisor);
    }

    int32_t Divide(int32_t n) const
    {
        const uint64_t magnitude = n < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(n)) : static_cast<uint64_t>(n);
        const auto quotient = static_cast<int32_t>((magnitude * multiplier) >> shift);
        return n < 0 ? -quotient : quotient;
    }
};

struct SeparationState {
    const int16_t* den = nullptr;
    const uint8_t* dot = nullptr;
    const uint8_t* gb = nullptr;
    const uint8_t* gbInverse = nullptr;
    const uint8_t* out = nullptr;
    const uint8_t* outInverse = nullptr;
    const uint8_t* bk = nullptr;
    const int16_t* neu[3] = {nullptr, nullptr, nullptr};
    // Black generation level 0..4 the tables were built for.
    int level = 0;
    // Rows of the adjugate of the impurity matrix (cyan, magenta, yellow).
    int32_t adjugate[3][3] = {};
    int32_t det = 1;
    TruncatingDivider byDet;
    // The impurities p1..p6, for the way back from inks to channels.
    int32_t impurity[6] = {};
    // Whether each NEU table never falls, so that maximum black may search
    // it by halving instead of stepping down entry by entry.
    bool neuRising[3] = {true, true, true};
};

// The state while tables exist, else null.
const SeparationState* CurrentSeparation();

// Hands the engine's four-channel paths (region-buffer views, pixel
// transfer, ...) the run conversions of the tables just built.
void InstallSeparationRunConverters();

} // namespace vl::output
