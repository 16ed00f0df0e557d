// Interface sounds: PlaySound for WAV files. The sound goes to the sound
// device of the current presenter where it has one (the SDL2 presenter);
// otherwise to the silent device, which plays nothing but keeps a record of
// every request, so that a test can see what would have been heard.
#pragma once

#include "platform/win/WaveFile.h"
#include "platform/win/WinTypes.h"

#include <string>
#include <vector>

constexpr DWORD SND_SYNC = 0x0000;
constexpr DWORD SND_ASYNC = 0x0001;
constexpr DWORD SND_NODEFAULT = 0x0002;
constexpr DWORD SND_NOWAIT = 0x2000;
constexpr DWORD SND_FILENAME = 0x20000;

// Plays the WAV file `sound` (only SND_FILENAME sounds exist here; `module`
// is unused). Synchronous sounds return when they have played: on the layer
// clock, so a test on the manual clock sees it move by the sound's length.
// FALSE for a missing, unreadable, truncated or non-PCM file, or when the
// device is busy and SND_NOWAIT is given; null stops nothing and answers
// TRUE.
BOOL PlaySound(LPCSTR sound, HMODULE module, DWORD flags);
// The wave output devices: 1 when the current presenter puts sound in front
// of a person, else those of the layer's wave audio (WaveAudio.h), else 0
// (the silent device is no output device).
UINT waveOutGetNumDevs();

namespace vl::platform {

// A device that puts PCM sound in front of a person.
class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    // Starts playing; false when the device cannot take it (busy, closed).
    virtual bool Start(const WaveSound& sound) = 0;
};

// What the silent device was asked to play.
struct SoundRequest {
    std::string path;
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    uint16_t bitsPerSample = 0;
    uint32_t lengthMs = 0;
    bool asynchronous = false;
};

// Notes a sound the silent device was given (a memory sound has no path).
void NoteSilentSound(const std::string& path, const WaveSound& sound, bool asynchronous);
// The silent device's record, oldest first, and a fresh start for a test.
const std::vector<SoundRequest>& SilentSoundRequests();
void ClearSilentSoundRequests();

} // namespace vl::platform
