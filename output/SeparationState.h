// What the separation conversions read of the last build: pointers into the
// table block, tables derived from it, and the settings' values the tables
// were built for. Only the separation's own files and tests include this.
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

// Division of numerators 0 .. 2^31 - 1 by a divisor of 2 .. 2^33 as the high
// half of one 64 x 64-bit product (no shift to keep in a register): exact,
// as ceil(2^64 / d) x d exceeds 2^64 by less than d <= 2^33, too little to
// carry any numerator below 2^31 past a multiple of d.
struct HighProductDivider {
    uint64_t multiplier = 0;

    void SetDivisor(uint64_t divisor) { multiplier = ~uint64_t{0} / divisor + 1; }
    uint32_t Divide(uint32_t n) const
    {
        return static_cast<uint32_t>((static_cast<unsigned __int128>(n) * multiplier) >> 64);
    }
};

// Everything a conversion reads, small enough (a few hundred bytes) that a
// long run copies it into its own frame: the bytes the run stores could
// otherwise alias it and make every pixel read the pointers again. The
// tables it points to live in the table block and beside it.
struct SeparationState {
    const int16_t* den = nullptr;
    const uint8_t* dot = nullptr;
    const uint8_t* gb = nullptr;
    const uint8_t* gbInverse = nullptr;
    const uint8_t* out = nullptr;
    const uint8_t* outInverse = nullptr;
    const uint8_t* bk = nullptr;
    const int16_t* neu[3] = {nullptr, nullptr, nullptr};
    // adjugate[ink][channel] x DEN[GB[255 - v]] for every value v of the
    // red, green and blue input: the numerators of the ink densities are
    // three look-ups and two additions.
    const int32_t (*inkTerms)[3][256] = nullptr;
    // Under-colour removal: the value an ink of value v keeps beside black
    // k, DOT of the clamped DEN[v] - NEU[ink][k], at [ink][k][v].
    const uint8_t (*removal)[256][256] = nullptr;
    // Black generation level 0..4 the tables were built for.
    int level = 0;
    int32_t det = 1;
    int32_t half = 0;       // det / 2, the rounding of the ink densities
    uint32_t dotRound = 0;  // 32 x det
    TruncatingDivider byDet;
    // 64 x det: a clamped density's DOT index straight from the numerator,
    // (max(0, n) + 32 det) / (64 det) being ((n / det) + 32) >> 6.
    HighProductDivider byDotStep;
    // The impurities p1..p6, for the way back from inks to channels.
    int32_t impurity[6] = {};
    // Whether each NEU table never falls. Then the black that maximum black
    // lowers to for an ink density d is the smaller of the black and the
    // darkest neutral whose density is at most d: 0 below 0, 255 from
    // NEU[255] on, between them blackLimits[ink][d].
    bool neuRising[3] = {true, true, true};
    const uint8_t* blackLimits[3] = {nullptr, nullptr, nullptr};
    int32_t blackLimitSize[3] = {0, 0, 0};
};

// The state while tables exist, else null.
const SeparationState* CurrentSeparation();

// Hands the engine's four-channel paths (region-buffer views, pixel
// transfer, ...) the run conversions of the tables just built.
void InstallSeparationRunConverters();

} // namespace vl::output
