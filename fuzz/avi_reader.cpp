// A movie file as the movie-file library opens it for a thumbnail: the
// RIFF headers, the video stream and its first frame.
#include <cstddef>
#include <cstdint>

#include "platform/win/AviFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PAVIFILE file = nullptr;
    if (vl::platform::AviFileOpenMemory(&file, data, size) != AVIERR_OK)
        return 0;
    PAVISTREAM stream = nullptr;
    if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == AVIERR_OK) {
        if (PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr)) {
            AVIStreamGetFrame(frames, 0);
            AVIStreamGetFrameClose(frames);
        }
        AVIStreamRelease(stream);
    }
    AVIFileRelease(file);
    return 0;
}
