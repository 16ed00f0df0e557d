// The wave audio the multimedia calls record and play through: SDL2 audio
// opened by the layer itself, whatever the presenter (installed by the
// program, see platform/present/SdlAudio.h), or a test's stand-in. Without
// one there are no wave devices: recording fails and sounds go nowhere.
#pragma once

#include "platform/win/WaveFile.h"
#include "platform/win/WinTypes.h"

#include <memory>
#include <vector>

namespace vl::platform {

class WaveAudio {
public:
    virtual ~WaveAudio() = default;
    virtual UINT OutputDevices() = 0;
    virtual UINT InputDevices() = 0;
    // Starts capturing 8-bit mono samples at `rate`; false when no input
    // device opens.
    virtual bool StartCapture(uint32_t rate) = 0;
    // Appends what was captured since the last call.
    virtual void TakeCaptured(std::vector<BYTE>* samples) = 0;
    virtual void StopCapture() = 0;
    // Starts playing the sound from its start, cutting short what played.
    virtual bool StartPlayback(const WaveSound& sound) = 0;
    // Whether samples handed to the output are still waiting to be heard.
    virtual bool PlaybackPending() = 0;
    virtual void StopPlayback() = 0;
};

// Installs the wave audio; null removes it.
void SetWaveAudio(std::unique_ptr<WaveAudio> audio);
WaveAudio* CurrentWaveAudio();

} // namespace vl::platform
