// The WAV reader on arbitrary bytes: it must not crash, and what it accepts
// must hold whole frames of a format it supports.
#include "platform/win/WaveFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vl::platform::WaveSound sound;
    if (!vl::platform::ParseWave(data, size, &sound)) {
        if (!sound.samples.empty())
            std::abort();
        return 0;
    }
    if (sound.channels == 0 || sound.sampleRate == 0 || sound.FrameBytes() == 0)
        std::abort();
    if (sound.samples.size() % sound.FrameBytes() != 0 || sound.samples.size() > size)
        std::abort();
    (void)sound.LengthMs();
    return 0;
}
