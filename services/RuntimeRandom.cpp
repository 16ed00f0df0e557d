#include "services/RuntimeRandom.h"

namespace {

// The user-interface thread is the only one that draws.
uint32_t g_state = 1;

} // namespace

void RuntimeSrand(uint32_t seed) { g_state = seed; }

int RuntimeRand()
{
    g_state = g_state * 214013u + 2531011u;
    return static_cast<int>((g_state >> 16) & 0x7FFF);
}
