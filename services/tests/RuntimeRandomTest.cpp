/*
 * Checks the runtime generator against five fixed draws for seed 1, then against the recurrence
 * stepped by hand for several seeds.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "services/RuntimeRandom.h"

namespace {

// The state advanced by hand: x 214013 + 2531011, bits 16 to 30.
int Expected(uint32_t* state)
{
    *state = *state * 214013u + 2531011u;
    // State 1 becomes 2745024, and shifted right by 16 that gives 41, the first draw for seed 1.
    return static_cast<int>((*state >> 16) & 0x7FFF);
}

TEST(RuntimeRandom, SeedOneDrawsTheRuntimesOwnSequence)
{
    RuntimeSrand(1);
    EXPECT_EQ(RuntimeRand(), 41);
    EXPECT_EQ(RuntimeRand(), 18467);
    EXPECT_EQ(RuntimeRand(), 6334);
    EXPECT_EQ(RuntimeRand(), 26500);
    EXPECT_EQ(RuntimeRand(), 19169);
}

TEST(RuntimeRandom, ReseedingRepeatsTheSequenceAndDrawsStayInRange)
{
    const uint32_t seeds[] = {0u, 1u, 12345u, 0xFFFFFFFFu};
    for (uint32_t seed : seeds) {
        uint32_t state = seed;
        RuntimeSrand(seed);
        for (int i = 0; i < 1000; ++i) {
            const int drawn = RuntimeRand();
            // ASSERT_EQ evaluates Expected once, so both states advance one step per draw.
            ASSERT_EQ(drawn, Expected(&state)) << "seed " << seed << ", draw " << i;
            ASSERT_GE(drawn, 0);
            ASSERT_LE(drawn, kRuntimeRandMax);
        }
    }
    RuntimeSrand(1);
}

} // namespace
