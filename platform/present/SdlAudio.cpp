// SDL2 audio for recording and playing wave sounds. SDL2 is loaded here on
// first use, as the presenter loads it, through a table of its calls.
#include "platform/present/SdlAudio.h"

#include "platform/win/WaveAudio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <memory>
#include <new>
#include <vector>

namespace vl::platform {
namespace {

// Captures and plays wave sounds through SDL2, which is loaded at run time, with at most one open
// device for each direction. InstallSdlWaveAudio fills the shared call table and starts the audio
// subsystem before it creates the object whose methods call through that table. Captured bytes
// wait in SDL's queue until TakeCaptured drains them; a sound to play is queued whole before its
// device starts.
#define VL_SDL_AUDIO_CALLS(X) \
    X(SDL_ClearQueuedAudio) \
    X(SDL_CloseAudioDevice) \
    X(SDL_DequeueAudio) \
    X(SDL_GetNumAudioDevices) \
    X(SDL_GetQueuedAudioSize) \
    X(SDL_InitSubSystem) \
    X(SDL_OpenAudioDevice) \
    X(SDL_PauseAudioDevice) \
    X(SDL_QueueAudio) \
    X(SDL_QuitSubSystem)

struct SdlAudioCalls {
// Each pointer takes its type from SDL's own declaration; decltype does not evaluate the name, so
// it needs no link to the library.
#define VL_SDL_AUDIO_FIELD(name) decltype(&::name) name = nullptr;
    VL_SDL_AUDIO_CALLS(VL_SDL_AUDIO_FIELD)
#undef VL_SDL_AUDIO_FIELD
};
SdlAudioCalls g_audio;

bool LoadSdlAudio()
{
    // The static runs the loader once and keeps its answer, so a failed load is not tried again.
    static const bool loaded = [] {
        void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return false;
        // One missing name fails the whole load, since the methods call through the table without
        // checking for null.
        bool all = true;
#define VL_SDL_AUDIO_RESOLVE(name)                                                  \
    g_audio.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    all = all && g_audio.name != nullptr;
        VL_SDL_AUDIO_CALLS(VL_SDL_AUDIO_RESOLVE)
#undef VL_SDL_AUDIO_RESOLVE
        return all;
    }();
    return loaded;
}

// 24-bit little-endian samples as 32-bit ones of the same loudness: each
// sample's three bytes become its top three, under a zero byte.
std::vector<BYTE> WidenedSamples(const std::vector<BYTE>& samples)
{
    // Bytes of an incomplete last sample are dropped: 7 bytes make 2 samples, 8 bytes out.
    const size_t count = samples.size() / 3;
    std::vector<BYTE> out(count * 4);
    for (size_t i = 0; i < count; ++i) {
        // The bytes 56 34 12 become 00 56 34 12, so 0x123456 turns into 0x12345600 and the sign
        // bit stays on top.
        out[i * 4] = 0;
        out[i * 4 + 1] = samples[i * 3];
        out[i * 4 + 2] = samples[i * 3 + 1];
        out[i * 4 + 3] = samples[i * 3 + 2];
    }
    return out;
}

class SdlWaveAudio final : public WaveAudio {
public:
    ~SdlWaveAudio() override
    {
        // Both devices close before the subsystem they belong to is released; that release pairs
        // with the start in InstallSdlWaveAudio.
        StopCapture();
        StopPlayback();
        g_audio.SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // SDL reports -1 when a driver cannot list its devices but has a
    // default one, which counts as one device.
    UINT OutputDevices() override { return Count(g_audio.SDL_GetNumAudioDevices(0)); }
    UINT InputDevices() override { return Count(g_audio.SDL_GetNumAudioDevices(1)); }

    bool StartCapture(uint32_t rate) override
    {
        StopCapture();
        // Zeroing leaves the callback null, which puts the device in queue mode; SDL_DequeueAudio
        // depends on that.
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(rate);
        want.format = AUDIO_U8;
        want.channels = 1;
        want.samples = 1024;
        // SDL converts what the input gives into exactly this format.
        capture_ = g_audio.SDL_OpenAudioDevice(nullptr, 1, &want, nullptr, 0);
        if (capture_ == 0)
            return false;
        // SDL opens devices paused, so nothing is recorded until this call.
        g_audio.SDL_PauseAudioDevice(capture_, 0);
        return true;
    }

    void TakeCaptured(std::vector<BYTE>* samples) override
    {
        if (capture_ == 0)
            return;
        BYTE buffer[4096];
        // Reads until the queue is empty, appending after whatever the caller's vector already
        // holds.
        for (;;) {
            const Uint32 got = g_audio.SDL_DequeueAudio(capture_, buffer, sizeof buffer);
            if (got == 0)
                break;
            samples->insert(samples->end(), buffer, buffer + got);
        }
    }

    void StopCapture() override
    {
        // SDL gives no open device the id 0, so 0 marks a closed one and repeated stops do
        // nothing.
        if (capture_ != 0)
            g_audio.SDL_CloseAudioDevice(capture_);
        capture_ = 0;
    }

    bool StartPlayback(const WaveSound& sound) override
    {
        // The previous sound ends before the new one is checked, so a refused sound leaves
        // silence.
        StopPlayback();
        SDL_AudioFormat format = 0;
        if (sound.bitsPerSample == 8)
            format = AUDIO_U8;
        else if (sound.bitsPerSample == 16)
            format = AUDIO_S16LSB;
        else if (sound.bitsPerSample == 24 || sound.bitsPerSample == 32)
            format = AUDIO_S32LSB; // SDL has no 24-bit samples: they go out widened
        else
            return false;
        if (sound.channels == 0 || sound.channels > 8 || sound.sampleRate == 0)
            return false;
        std::vector<BYTE> widened;
        // Only 24-bit sound needs a converted copy; other widths are queued from the caller's
        // bytes.
        const std::vector<BYTE>* samples = &sound.samples;
        if (sound.bitsPerSample == 24) {
            try {
                widened = WidenedSamples(sound.samples);
            } catch (const std::bad_alloc&) {
                return false;
            }
            samples = &widened;
        }
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(sound.sampleRate);
        want.format = format;
        want.channels = static_cast<Uint8>(sound.channels);
        want.samples = 1024;
        output_ = g_audio.SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (output_ == 0)
            return false;
        // An empty sound still succeeds, with PlaybackPending false at once. SDL copies the queued
        // bytes, so the widened buffer may go when this method returns.
        if (!samples->empty() &&
            g_audio.SDL_QueueAudio(output_, samples->data(), static_cast<Uint32>(samples->size())) != 0) {
            StopPlayback();
            return false;
        }
        g_audio.SDL_PauseAudioDevice(output_, 0);
        return true;
    }

    // Counts only bytes still in SDL's queue, not those already handed to the device.
    bool PlaybackPending() override { return output_ != 0 && g_audio.SDL_GetQueuedAudioSize(output_) > 0; }

    void StopPlayback() override
    {
        if (output_ != 0)
            g_audio.SDL_CloseAudioDevice(output_);
        output_ = 0;
    }

private:
    static UINT Count(int devices) { return devices < 0 ? 1u : static_cast<UINT>(devices); }

    SDL_AudioDeviceID capture_ = 0;
    SDL_AudioDeviceID output_ = 0;
};

} // namespace

bool InstallSdlWaveAudio()
{
    // The order matters: SDL_InitSubSystem is called through the table, which is usable only after
    // a successful load.
    if (!LoadSdlAudio() || g_audio.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SetWaveAudio(std::make_unique<SdlWaveAudio>());
    return true;
}

} // namespace vl::platform
