#include "platform/win/Sound.h"

#include "platform/win/Clock.h"
#include "platform/win/Presenter.h"

namespace vl::platform {

namespace {

std::vector<SoundRequest>& Requests()
{
    static std::vector<SoundRequest> requests;
    return requests;
}

} // namespace

const std::vector<SoundRequest>& SilentSoundRequests() { return Requests(); }
void ClearSilentSoundRequests() { Requests().clear(); }

} // namespace vl::platform

BOOL PlaySound(LPCSTR sound, HMODULE, DWORD flags)
{
    using namespace vl::platform;
    if (sound == nullptr)
        return TRUE;
    if ((flags & SND_FILENAME) == 0)
        return FALSE;
    WaveSound wave;
    if (!ReadWaveFile(sound, &wave))
        return FALSE;
    const bool asynchronous = (flags & SND_ASYNC) != 0;
    if (SoundDevice* device = CurrentPresenter().Sound()) {
        if (!device->Start(wave))
            return FALSE;
    } else {
        SoundRequest request;
        request.path = sound;
        request.sampleRate = wave.sampleRate;
        request.channels = wave.channels;
        request.bitsPerSample = wave.bitsPerSample;
        request.lengthMs = wave.LengthMs();
        request.asynchronous = asynchronous;
        Requests().push_back(std::move(request));
    }
    // A synchronous sound holds the caller until it has been heard.
    if (!asynchronous)
        Sleep(wave.LengthMs());
    return TRUE;
}

UINT waveOutGetNumDevs() { return vl::platform::CurrentPresenter().Sound() != nullptr ? 1 : 0; }
