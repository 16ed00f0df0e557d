/*
 * Carries out multimedia commands against one table of open devices, keyed by id. An open adds an
 * entry and the other commands look it up; a device opened on a file passes its commands on to its
 * media object, while the rest are handled here around a recording held in memory. Sound goes
 * through a single installed wave audio, which may be absent: recording is then refused, but a
 * play still takes its time and ends. Lengths come from the layer clock and a timer, not from the
 * sound output, and results reach the caller's window as posted messages.
 */
#include "platform/win/Mci.h"

#include "platform/win/Clock.h"
#include "platform/win/MciMediaDevice.h"
#include "platform/win/ReplacingFile.h"
#include "platform/win/Sound.h"
#include "platform/win/User.h"
#include "platform/win/WaveAudio.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace vl::platform {

namespace {

// A function-local static is built on first use, so an installer running during static
// initialisation finds it ready.
std::unique_ptr<WaveAudio>& Audio()
{
    static std::unique_ptr<WaveAudio> audio;
    return audio;
}

} // namespace

// Takes ownership and destroys the audio installed before, so a pointer from CurrentWaveAudio is
// good only until the next call here.
void SetWaveAudio(std::unique_ptr<WaveAudio> audio) { Audio() = std::move(audio); }
WaveAudio* CurrentWaveAudio() { return Audio().get(); }

} // namespace vl::platform

namespace {

using vl::platform::ClockNow;
using vl::platform::CurrentWaveAudio;
using vl::platform::kRecordingRate;

// Unsigned 8-bit samples swing around 0x80; filling with 0 would be the lowest level, not silence.
constexpr BYTE kSilence = 0x80;

// Either `media` is set and does all the work, or it is null and the recording and playing fields
// hold the state. `recording` and `playing` are not set together: each command refuses or ends the
// other first.
struct Device {
    std::string type;
    bool shareable = false;
    // The recording: 8-bit mono samples at kRecordingRate.
    std::vector<BYTE> samples;
    bool recording = false;
    // Layer clock reading in milliseconds, meaningful only while `recording` is set.
    uint64_t recordStart = 0;
    HWND recordCallback = nullptr;
    bool playing = false;
    HWND playCallback = nullptr;
    // 0 when no timer runs; PlayEnded finds its device by this id.
    UINT_PTR playTimer = 0;
    // A device opened on a file plays it.
    std::unique_ptr<vl::platform::MciMediaDevice> media;
};

// Ids start at 1 because 0 is mciGetDeviceID's answer for "none". Erasing a map entry leaves
// references to the other devices valid.
struct MciState {
    std::map<MCIDEVICEID, Device> devices;
    MCIDEVICEID nextId = 1;
};

MciState& State()
{
    static MciState state;
    return state;
}

// Posts rather than sends, so the window's handler does not run inside the command that is still
// changing the table.
void Notify(HWND window, WPARAM code, MCIDEVICEID device)
{
    if (window != nullptr)
        PostMessage(window, MM_MCINOTIFY, code, static_cast<LPARAM>(device));
}

// Works for the different parameter blocks because each begins with dwCallback. Callers ask only
// when MCI_NOTIFY is given; otherwise `params` is not read for a callback.
HWND CallbackOf(DWORD_PTR params)
{
    return params != 0 ? reinterpret_cast<HWND>(reinterpret_cast<const MCI_GENERIC_PARMS*>(params)->dwCallback)
                       : nullptr;
}

// The recording holds exactly the time it ran on the layer clock: what the
// input delivered (waiting for it in real time while it lags), cut or
// filled with silence to that length.
void FinishRecording(Device& device)
{
    const uint64_t elapsed = ClockNow() - device.recordStart;
    // Rounded down: 1500 ms at 11025 Hz is 16537.5, so 16537 samples are kept.
    const size_t wanted = static_cast<size_t>(elapsed * kRecordingRate / 1000);
    if (vl::platform::WaveAudio* audio = CurrentWaveAudio()) {
        // Real time, unlike `elapsed`: the input delivers at its own pace. Without a limit, an
        // input that stopped delivering would hang the caller here.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(elapsed + 1000);
        for (;;) {
            // Taken before the limit is tested, so what has already arrived is collected at least
            // once.
            audio->TakeCaptured(&device.samples);
            if (device.samples.size() >= wanted || std::chrono::steady_clock::now() >= limit)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        audio->StopCapture();
    }
    // One call does both: it drops samples past `wanted` or appends silence up to it, also when
    // the audio has gone away.
    device.samples.resize(wanted, kSilence);
    device.recording = false;
}

// Sends no notification: callers choose the code (aborted or superseded) and post it themselves.
// The timer has to go too, or PlayEnded would later report this play as finished.
void StopPlaying(Device& device)
{
    if (device.playTimer != 0)
        KillTimer(nullptr, device.playTimer);
    device.playTimer = 0;
    device.playing = false;
    if (vl::platform::WaveAudio* audio = CurrentWaveAudio())
        audio->StopPlayback();
}

void PlayEnded(HWND, UINT, UINT_PTR timer, DWORD)
{
    // A timer repeats until killed, and one play must end only once.
    KillTimer(nullptr, timer);
    for (auto& [id, device] : State().devices) {
        if (device.playTimer != timer)
            continue;
        device.playTimer = 0;
        device.playing = false;
        // The output is not stopped here, unlike in StopPlaying, so a lagging one can finish the
        // sound.
        const HWND callback = device.playCallback;
        device.playCallback = nullptr;
        Notify(callback, MCI_NOTIFY_SUCCESSFUL, id);
        return;
    }
}

// Copies the samples, so the sound handed to the output does not depend on the device's buffer,
// which the next recording clears.
vl::platform::WaveSound RecordingAsSound(const Device& device)
{
    vl::platform::WaveSound sound;
    sound.sampleRate = kRecordingRate;
    sound.channels = 1;
    sound.bitsPerSample = 8;
    sound.samples = device.samples;
    return sound;
}

// Lowest byte first whatever the machine's own order, as WAV files need: 11025 (0x2B11) becomes 11
// 2B 00 00.
void PutLe32(std::vector<BYTE>* out, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<BYTE>(v >> (8 * i)));
}
void PutLe16(std::vector<BYTE>* out, WORD v)
{
    out->push_back(static_cast<BYTE>(v));
    out->push_back(static_cast<BYTE>(v >> 8));
}

bool SaveRecording(const Device& device, const char* path)
{
    if (path == nullptr || *path == '\0')
        return false;
    const size_t count = device.samples.size();
    std::vector<BYTE> file;
    file.reserve(44 + count + 1);
    // RIFF chunks are padded to an even length. The RIFF size counts the pad byte, the data size
    // does not: 16537 samples give a RIFF size of 16574, a data size of 16537 and a file of 16582
    // bytes.
    const bool odd = (count & 1u) != 0;
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    PutLe32(&file, static_cast<DWORD>(36 + count + (odd ? 1 : 0)));
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe32(&file, 16);
    PutLe16(&file, 1); // PCM
    PutLe16(&file, 1); // mono
    PutLe32(&file, kRecordingRate);
    PutLe32(&file, kRecordingRate); // bytes a second
    PutLe16(&file, 1);              // bytes a frame
    PutLe16(&file, 8);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    PutLe32(&file, static_cast<DWORD>(count));
    file.insert(file.end(), device.samples.begin(), device.samples.end());
    if (odd)
        file.push_back(0);
    // A file already there is replaced only by the whole recording.
    vl::platform::ReplacingFile out;
    // Commit is reached only when every byte was written.
    return out.Begin(path) && out.WriteAll(file.data(), file.size()) && out.Commit();
}

// A device playing the file: the type given, or without one the file's form.
MCIERROR OpenMedia(DWORD_PTR flags, MCI_OPEN_PARMS* open, const std::string& type)
{
    MciState& state = State();
    // The media needs its id while opening, but the counter moves on only after success, so a
    // failed open uses up no id.
    const MCIDEVICEID id = state.nextId;
    std::unique_ptr<vl::platform::MciMediaDevice> media;
    // The longer block shares its leading fields with MCI_OPEN_PARMS. Only these flags show that
    // the caller passed one; reading its extra fields otherwise would run past the caller's
    // struct.
    const auto* video = (flags & (MCI_DGV_OPEN_PARENT | MCI_DGV_OPEN_WS)) != 0
                            ? reinterpret_cast<const MCI_DGV_OPEN_PARMS*>(open)
                            : nullptr;
    const MCIERROR error =
        vl::platform::MciMediaDevice::Open(id, type, open->lpstrElementName, flags, video, &media);
    if (error != 0)
        return error;
    ++state.nextId;
    Device& device = state.devices[id];
    // Asked of the media, since `type` is empty when the file's form decided.
    device.type = media->Type();
    device.media = std::move(media);
    open->wDeviceID = id;
    Notify((flags & MCI_NOTIFY) ? reinterpret_cast<HWND>(open->dwCallback) : nullptr, MCI_NOTIFY_SUCCESSFUL, id);
    return 0;
}

MCIERROR Open(DWORD_PTR flags, MCI_OPEN_PARMS* open)
{
    if (open == nullptr)
        return MCIERR_MISSING_PARAMETER;
    const bool element = (flags & MCI_OPEN_ELEMENT) != 0 && open->lpstrElementName != nullptr;
    const bool typed = (flags & MCI_OPEN_TYPE) != 0 && open->lpstrDeviceType != nullptr;
    // Without a device type there must be a file name to choose the device by.
    if (!typed && !(element && *open->lpstrElementName != '\0'))
        return MCIERR_MISSING_PARAMETER;
    std::string type = typed ? open->lpstrDeviceType : "";
    // The unsigned char parameter matters: tolower is undefined for negative char values.
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    if (typed && type != "waveaudio" && type != "avivideo")
        return MCIERR_INVALID_DEVICE_NAME;
    // A file opens a device that plays it; an empty element on the wave
    // device is a new recording; the movie device also opens without a file.
    if (element && *open->lpstrElementName != '\0')
        return OpenMedia(flags, open, type);
    if ((type == "waveaudio" && !element) || (type == "avivideo" && element))
        return MCIERR_UNSUPPORTED_FUNCTION;
    MciState& state = State();
    const bool shareable = (flags & MCI_OPEN_SHAREABLE) != 0;
    // Openers sharing a type get the same id. Devices playing a file never match, as OpenMedia
    // leaves `shareable` false.
    if (shareable)
        for (const auto& [id, device] : state.devices)
            if (device.type == type && device.shareable) {
                open->wDeviceID = id;
                return 0;
            }
    const MCIDEVICEID id = state.nextId++;
    Device& device = state.devices[id];
    device.type = type;
    device.shareable = shareable;
    open->wDeviceID = id;
    Notify((flags & MCI_NOTIFY) ? reinterpret_cast<HWND>(open->dwCallback) : nullptr, MCI_NOTIFY_SUCCESSFUL, id);
    return 0;
}

} // namespace

MCIERROR mciSendCommand(MCIDEVICEID id, UINT message, DWORD_PTR flags, DWORD_PTR params)
{
    // Handled before the lookup, because an open has no device yet and its `id` is ignored.
    if (message == MCI_OPEN)
        return Open(flags, reinterpret_cast<MCI_OPEN_PARMS*>(params));
    MciState& state = State();
    const auto found = state.devices.find(id);
    if (found == state.devices.end())
        return MCIERR_INVALID_DEVICE_ID;
    Device& device = found->second;
    const HWND callback = (flags & MCI_NOTIFY) ? CallbackOf(params) : nullptr;
    if (device.media != nullptr) {
        if (message != MCI_CLOSE)
            return device.media->Command(message, flags, params, callback);
        // The device leaves the table before it goes, so that nothing it
        // notifies finds it half closed.
        std::unique_ptr<vl::platform::MciMediaDevice> media = std::move(device.media);
        // Ends the life of `device` and `found`; only the local `media` and `id` may be used from
        // here on.
        state.devices.erase(found);
        media->Close();
        Notify(callback, MCI_NOTIFY_SUCCESSFUL, id);
        return 0;
    }
    const bool wave = device.type == "waveaudio";
    switch (message) {
    case MCI_CLOSE:
        // The samples are about to be discarded, so capture is just stopped, without
        // FinishRecording's wait for late input.
        if (device.recording) {
            if (vl::platform::WaveAudio* audio = CurrentWaveAudio())
                audio->StopCapture();
            Notify(device.recordCallback, MCI_NOTIFY_ABORTED, id);
        }
        if (device.playing) {
            Notify(device.playCallback, MCI_NOTIFY_ABORTED, id);
            StopPlaying(device);
        }
        state.devices.erase(found);
        Notify(callback, MCI_NOTIFY_SUCCESSFUL, id);
        return 0;
    case MCI_RECORD: {
        if (!wave)
            return MCIERR_UNSUPPORTED_FUNCTION;
        if (device.recording || device.playing)
            return MCIERR_NONAPPLICABLE_FUNCTION;
        vl::platform::WaveAudio* audio = CurrentWaveAudio();
        // Capture has to start before the old samples are cleared: a refused start leaves the
        // previous recording intact.
        if (audio == nullptr || audio->InputDevices() == 0 || !audio->StartCapture(kRecordingRate))
            return MCIERR_WAVE_INPUTSUNSUITABLE;
        device.samples.clear();
        device.recording = true;
        device.recordStart = ClockNow();
        device.recordCallback = callback;
        return 0;
    }
    case MCI_STOP:
        if (device.recording) {
            // May block in real time while the input catches up. The recorder is told of the abort
            // only once the samples are complete.
            FinishRecording(device);
            Notify(device.recordCallback, MCI_NOTIFY_ABORTED, id);
            device.recordCallback = nullptr;
        }
        if (device.playing) {
            Notify(device.playCallback, MCI_NOTIFY_ABORTED, id);
            device.playCallback = nullptr;
            StopPlaying(device);
        }
        // Stopping an idle device succeeds as well.
        Notify(callback, MCI_NOTIFY_SUCCESSFUL, id);
        return 0;
    case MCI_PLAY: {
        if (!wave)
            return MCIERR_UNSUPPORTED_FUNCTION;
        if (device.recording)
            return MCIERR_NONAPPLICABLE_FUNCTION;
        if (device.playing) {
            // The earlier play's window hears that it was replaced before its callback is
            // overwritten below.
            Notify(device.playCallback, MCI_NOTIFY_SUPERSEDED, id);
            StopPlaying(device);
        }
        const auto* play = reinterpret_cast<const MCI_PLAY_PARMS*>(params);
        const DWORD from = (flags & MCI_FROM) != 0 && play != nullptr ? play->dwFrom : 0;
        // Rounded up so the timer does not cut the last sample: 11025 samples give 1000 ms, 11026
        // give 1001.
        const uint64_t lengthMs = (device.samples.size() * 1000 + kRecordingRate - 1) / kRecordingRate;
        // Positions are milliseconds; only a play from the start exists.
        if (from != 0)
            return MCIERR_UNSUPPORTED_FUNCTION;
        if (vl::platform::WaveAudio* audio = CurrentWaveAudio())
            if (!device.samples.empty())
                audio->StartPlayback(RecordingAsSound(device));
        device.playing = true;
        device.playCallback = callback;
        // The timer, not the output, ends the play, so the notification comes even without wave
        // audio. At least 1 ms, so an empty recording ends the same way.
        device.playTimer = SetTimer(nullptr, 0, static_cast<UINT>(std::max<uint64_t>(lengthMs, 1)), PlayEnded);
        return 0;
    }
    case MCI_SAVE: {
        if (!wave)
            return MCIERR_UNSUPPORTED_FUNCTION;
        const auto* save = reinterpret_cast<const MCI_SAVE_PARMS*>(params);
        if ((flags & MCI_SAVE_FILE) == 0 || save == nullptr)
            return MCIERR_MISSING_PARAMETER;
        // A running recording is ended first, so the file gets its full length and not just what
        // was collected so far.
        if (device.recording)
            FinishRecording(device);
        if (!SaveRecording(device, save->lpfilename))
            return MCIERR_FILE_NOT_SAVED;
        Notify(callback, MCI_NOTIFY_SUCCESSFUL, id);
        return 0;
    }
    default: return MCIERR_UNRECOGNIZED_COMMAND;
    }
}

// Matches without regard to case; when several devices have the type, the lowest id is answered,
// as the map is ordered by id.
MCIDEVICEID mciGetDeviceID(LPCSTR name)
{
    if (name == nullptr)
        return 0;
    std::string type = name;
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [id, device] : State().devices)
        if (device.type == type)
            return id;
    return 0;
}

namespace vl::platform {

// FALSE means only that the bytes could not be parsed. Without a working output the sound is noted
// as silent, still takes its length, and the answer is TRUE.
BOOL PlayWaveMemory(const BYTE* bytes, size_t size)
{
    WaveSound wave;
    if (bytes == nullptr || !ParseWave(bytes, size, &wave))
        return FALSE;
    WaveAudio* audio = CurrentWaveAudio();
    const bool started = audio != nullptr && audio->OutputDevices() != 0 && audio->StartPlayback(wave);
    if (!started)
        NoteSilentSound("", wave, false);
    Sleep(wave.LengthMs());
    if (started) {
        // The output may lag behind the clock: the sound is played to its end.
        const auto limit =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(wave.LengthMs() + kPlaybackDrainLimitMs);
        // Bounded in real time, so an output that never drains cannot hold the caller for good.
        while (audio->PlaybackPending() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        audio->StopPlayback();
    }
    return TRUE;
}

} // namespace vl::platform

BOOL sndPlaySound(LPCSTR sound, UINT flags)
{
    if (sound == nullptr || (flags & SND_MEMORY) == 0)
        return FALSE;
    // A memory sound is a whole RIFF file: its own size says how long it is.
    const auto* bytes = reinterpret_cast<const BYTE*>(sound);
    // Checked first, because the size below is read from the header and means nothing in other
    // data.
    if (std::memcmp(bytes, "RIFF", 4) != 0)
        return FALSE;
    // The little-endian field at offset 4 leaves out the 8 bytes of tag and size: a field of 136
    // means 144 bytes. The caller's buffer must hold that many. Widening before the shift keeps a
    // high top byte from overflowing int.
    const size_t size = 8 + (static_cast<size_t>(bytes[4]) | (static_cast<size_t>(bytes[5]) << 8) |
                             (static_cast<size_t>(bytes[6]) << 16) | (static_cast<size_t>(bytes[7]) << 24));
    return vl::platform::PlayWaveMemory(bytes, size);
}

UINT waveInGetNumDevs()
{
    vl::platform::WaveAudio* audio = CurrentWaveAudio();
    return audio != nullptr ? audio->InputDevices() : 0;
}
