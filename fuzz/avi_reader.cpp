// A movie file as the movie-file library opens it for a thumbnail and as
// the movie device plays it: the RIFF headers, the video stream's time base
// and frames (the first few and the last), and the PCM sound stream.
#include <cstddef>
#include <cstdint>

#include "platform/win/AviFile.h"
#include "platform/win/WaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PAVIFILE file = nullptr;
    if (vl::platform::AviFileOpenMemory(&file, data, size) != AVIERR_OK)
        return 0;
    PAVISTREAM stream = nullptr;
    if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == AVIERR_OK) {
        DWORD scale = 0, rate = 0, length = 0;
        vl::platform::AviStreamTiming(stream, &scale, &rate, &length);
        if (PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr)) {
            const LONG count = vl::platform::AviFrameCount(frames);
            for (LONG i = 0; i < count && i < 4; ++i)
                AVIStreamGetFrame(frames, i);
            AVIStreamGetFrame(frames, count - 1);
            AVIStreamGetFrame(frames, count);
            AVIStreamGetFrameClose(frames);
        }
        AVIStreamRelease(stream);
    }
    vl::platform::WaveSound sound;
    vl::platform::AviReadSound(file, &sound);
    AVIFileRelease(file);
    return 0;
}
