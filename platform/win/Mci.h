// The multimedia command interface for the devices the program uses: the
// "waveaudio" device records a new sound until stopped, plays it from the
// start, saves it as a WAV file and closes; the "avivideo" device opens
// shareable without a file (the movie library's device).
//
// Opened with a file (MCI_OPEN_ELEMENT), either device plays it: a WAV file
// on "waveaudio", an AVI movie on "avivideo" (without a device type the
// file's own form chooses). A movie gets a video window (a child of the
// given parent with MCI_DGV_OPEN_PARENT and MCI_DGV_OPEN_WS) that shows
// the frame of the current position stretched over it; its PCM sound plays
// with it. Both answer MCI_STATUS (length, position, the video window),
// MCI_SET (time format: milliseconds, or frames for a movie), MCI_WHERE,
// MCI_WINDOW, MCI_PLAY, MCI_PAUSE, MCI_STOP, MCI_SEEK and MCI_CLOSE. Time
// runs on the layer clock; a play that reaches the end notifies
// MCI_NOTIFY_SUCCESSFUL, a stop or close MCI_NOTIFY_ABORTED; a play halted
// by a pause or a seek keeps its notification waiting until the next play,
// which sends it as MCI_NOTIFY_SUPERSEDED. Notifications go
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
constexpr UINT MCI_SEEK = 0x0807;
constexpr UINT MCI_PAUSE = 0x0809;
constexpr UINT MCI_SET = 0x080D;
constexpr UINT MCI_STATUS = 0x0814;
constexpr UINT MCI_WINDOW = 0x0841;
constexpr UINT MCI_WHERE = 0x0843;

constexpr DWORD MCI_NOTIFY = 0x00000001;
constexpr DWORD MCI_WAIT = 0x00000002;
constexpr DWORD MCI_FROM = 0x00000004;
constexpr DWORD MCI_TO = 0x00000008;
constexpr DWORD MCI_OPEN_SHAREABLE = 0x00000100;
constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;
constexpr DWORD MCI_OPEN_TYPE = 0x00002000;
constexpr DWORD MCI_SAVE_FILE = 0x00000100;
constexpr DWORD MCI_SEEK_TO_START = 0x00000100;
constexpr DWORD MCI_SEEK_TO_END = 0x00000200;
constexpr DWORD MCI_STATUS_ITEM = 0x00000100;
constexpr DWORD MCI_SET_TIME_FORMAT = 0x00000400;
constexpr DWORD MCI_DGV_OPEN_WS = 0x00010000;
constexpr DWORD MCI_DGV_OPEN_PARENT = 0x00020000;
constexpr DWORD MCI_DGV_WINDOW_HWND = 0x00010000;
constexpr DWORD MCI_DGV_WINDOW_STATE = 0x00040000;
constexpr DWORD MCI_DGV_WHERE_SOURCE = 0x00020000;
constexpr DWORD MCI_DGV_WHERE_DESTINATION = 0x00040000;

// Status items.
constexpr DWORD MCI_STATUS_LENGTH = 0x00000001;
constexpr DWORD MCI_STATUS_POSITION = 0x00000002;
constexpr DWORD MCI_STATUS_MODE = 0x00000004;
constexpr DWORD MCI_STATUS_TIME_FORMAT = 0x00000006;
constexpr DWORD MCI_DGV_STATUS_HWND = 0x00004001;
// Time formats.
constexpr DWORD MCI_FORMAT_MILLISECONDS = 0;
constexpr DWORD MCI_FORMAT_FRAMES = 3;
// Modes.
constexpr DWORD MCI_MODE_STOP = 525;
constexpr DWORD MCI_MODE_PLAY = 526;
constexpr DWORD MCI_MODE_PAUSE = 529;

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
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = 275;
constexpr MCIERROR MCIERR_OUTOFRANGE = 282;
constexpr MCIERROR MCIERR_BAD_TIME_FORMAT = 293;
constexpr MCIERROR MCIERR_INVALID_FILE = 304;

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
struct MCI_DGV_OPEN_PARMS {
    DWORD_PTR dwCallback;
    MCIDEVICEID wDeviceID;
    LPCSTR lpstrDeviceType;
    LPCSTR lpstrElementName;
    LPCSTR lpstrAlias;
    DWORD dwStyle;
    HWND hWndParent;
};
struct MCI_STATUS_PARMS {
    DWORD_PTR dwCallback;
    DWORD_PTR dwReturn;
    DWORD dwItem;
    DWORD dwTrack;
};
struct MCI_SET_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwTimeFormat;
    DWORD dwAudio;
};
struct MCI_SEEK_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwTo;
};
struct MCI_DGV_WINDOW_PARMS {
    DWORD_PTR dwCallback;
    HWND hWnd;
    UINT nCmdShow;
    LPCSTR lpstrText;
};
struct MCI_DGV_RECT_PARMS {
    DWORD_PTR dwCallback;
    RECT rc;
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
