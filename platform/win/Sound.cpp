/*
 * Plays WAV files for the Win32 sound calls. A request passes its checks and has its file read
 * before any output is chosen, so a bad file fails the same way with or without a device. The wave
 * then goes to the current presenter's device or, where there is none, into a list in memory that
 * grows until it is cleared.
 */
#include "platform/win/Sound.h"

#include "platform/win/Clock.h"
#include "platform/win/Presenter.h"
#include "platform/win/WaveAudio.h"

namespace vl::platform {

namespace {

std::vector<SoundRequest>& Requests()
{
    static std::vector<SoundRequest> requests;
    return requests;
}

} // namespace

void NoteSilentSound(const std::string& path, const WaveSound& sound, bool asynchronous)
{
    SoundRequest request;
    request.path = path;
    request.sampleRate = sound.sampleRate;
    request.channels = sound.channels;
    request.bitsPerSample = sound.bitsPerSample;
    request.lengthMs = sound.LengthMs();
    request.asynchronous = asynchronous;
    Requests().push_back(std::move(request));
}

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
    // A device that refuses the wave ends the call here, before the wait below, so a synchronous
    // caller is not held for a sound that never started.
    if (SoundDevice* device = CurrentPresenter().Sound()) {
        if (!device->Start(wave))
            return FALSE;
    } else {
        NoteSilentSound(sound, wave, asynchronous);
    }
    // A synchronous sound holds the caller until it has been heard.
    if (!asynchronous)
        Sleep(wave.LengthMs());
    return TRUE;
}

UINT waveOutGetNumDevs()
{
    if (vl::platform::CurrentPresenter().Sound() != nullptr)
        return 1;
    vl::platform::WaveAudio* audio = vl::platform::CurrentWaveAudio();
    return audio != nullptr ? audio->OutputDevices() : 0;
}
