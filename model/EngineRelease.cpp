/*
 * Keeps a fixed array of release functions, filled without duplicates and drained in one pass.
 */
#include "model/EngineRelease.h"

namespace {

constexpr int kMaxReleases = 32;
void (*g_releases[kMaxReleases])() = {};
int g_count = 0;

} // namespace

void ReleaseAtEngineShutdown(void (*release)())
{
    if (release == nullptr)
        return;
    for (int i = 0; i < g_count; ++i)
        if (g_releases[i] == release)
            return;
    if (g_count < kMaxReleases)
        g_releases[g_count++] = release;
}

void RunEngineReleases()
{
    // A release may list another while it runs: take the list first.
    void (*releases[kMaxReleases])() = {};
    const int count = g_count;
    for (int i = 0; i < count; ++i)
        releases[i] = g_releases[i];
    // Reset before the calls: a release listed during them starts a new list, kept for the next
    // run.
    g_count = 0;
    for (int i = 0; i < count; ++i)
        releases[i]();
}
