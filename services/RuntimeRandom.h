// The C runtime's pseudo-random numbers as the engine has always drawn them:
// one program-wide state, started at 1, stepped as state x 214013 + 2531011
// (modulo 2^32), each draw being bits 16 to 30 of the new state (0 to 32767).
// Operations that reseed it (the channel passes of tiled operations) and
// those that draw from it (the cell shuffle) must see the same sequence on
// every platform, so the library's own rand is never used.
//
//   RuntimeSrand(1);
//   RuntimeRand();   // 41, then 18467, 6334, ...
#pragma once

#include <cstdint>

constexpr int kRuntimeRandMax = 32767;

// Sets the state to the seed.
void RuntimeSrand(uint32_t seed);
// Steps the state and answers 0 .. 32767.
int RuntimeRand();
