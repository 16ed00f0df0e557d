// The multimedia command interface for the devices the program uses: the
// "waveaudio" device records a new sound until stopped, plays it from the
// start, saves it as a WAV file and closes; the "avivideo" device opens
// (shareable, without a file) and does nothing else yet. Notifications go
// to the callback window as MM_MCINOTIFY (wParam the notification code,
// lParam the device). Recording and playing time runs on the layer clock;
// the samples come from and go to the wave audio (WaveAudio.h).
//
// Recordings are 11,025 Hz, 8-bit, mono: ten seconds take about 110 KB.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstddef>
#include <cstdint>

using MCIDEVICEID = UINT;
using MCIERROR = DWORD;

constexpr UINT MCI_OPEN = 0x0803;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_PLAY = 0x0806;
constexpr UINT MCI_STOP = 0x0808;
constexpr UINT MCI_RECORD = 0x080F;
constexpr UINT MCI_SAVE = 0x0813;

constexpr DWORD MCI_NOTIFY = 0x00000001;
constexpr DWORD MCI_WAIT = 0x00000002;
constexpr DWORD MCI_FROM = 0x00000004;
constexpr DWORD MCI_TO = 0x00000008;
constexpr DWORD MCI_OPEN_SHAREABLE = 0x00000100;
constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;
constexpr DWORD MCI_OPEN_TYPE = 0x00002000;
constexpr DWORD MCI_SAVE_FILE = 0x00000100;

constexpr UINT MM_MCINOTIFY = 0x03B9;
constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 0x0001;
constexpr WPARAM MCI_NOTIFY_SUPERSEDED = 0x0002;
constexpr WPARAM MCI_NOTIFY_ABORTED = 0x0004;
constexpr WPARAM MCI_NOTIFY_FAILURE = 0x0008;

constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = 257;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = 261;
constexpr MCIERROR MCIERR_HARDWARE = 262;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = 263;
constexpr MCIERROR MCIERR_OUT_OF_MEMORY = 264;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = 273;
constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = 274;
constexpr MCIERROR MCIERR_FILE_NOT_SAVED = 286;
constexpr MCIERROR MCIERR_WAVE_INPUTSUNSUITABLE = 328;
constexpr MCIERROR MCIERR_NONAPPLICABLE_FUNCTION = 302;

struct MCI_GENERIC_PARMS {
    DWORD_PTR dwCallback;
};
struct MCI_OPEN_PARMS {
    DWORD_PTR dwCallback;
    MCIDEVICEID wDeviceID;
    LPCSTR lpstrDeviceType;
    LPCSTR lpstrElementName;
    LPCSTR lpstrAlias;
};
struct MCI_PLAY_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwFrom;
    DWORD dwTo;
};
struct MCI_RECORD_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwFrom;
    DWORD dwTo;
};
struct MCI_SAVE_PARMS {
    DWORD_PTR dwCallback;
    LPCSTR lpfilename;
};

// 0 on success, else an MCIERR_ value. MCI_OPEN fills wDeviceID.
MCIERROR mciSendCommand(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR params);
// The open device of that type (or alias), 0 for none.
MCIDEVICEID mciGetDeviceID(LPCSTR name);

constexpr UINT SND_MEMORY = 0x0004;
// Plays a whole WAV file image (SND_MEMORY) and returns when it has played,
// on the layer clock and on the output; FALSE for bytes that are no PCM
// WAV. Only memory sounds exist here (files go through PlaySound).
BOOL sndPlaySound(LPCSTR sound, UINT flags);
// The wave input devices of the wave audio (0 without one).
UINT waveInGetNumDevs();

namespace vl::platform {

constexpr uint32_t kRecordingRate = 11025;

// sndPlaySound for a WAV image of known size: nothing past `size` is read.
BOOL PlayWaveMemory(const BYTE* bytes, size_t size);

// How long a live output may take beyond the sound's length before a
// synchronous play gives up waiting for it, in real milliseconds.
constexpr uint32_t kPlaybackDrainLimitMs = 5000;

} // namespace vl::platform
