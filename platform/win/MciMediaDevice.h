// A multimedia device opened on a file: a WAV sound ("waveaudio") or an AVI
// movie ("avivideo"), played on the layer clock. The command interface
// (Mci.cpp) keeps one per open device and hands it every command but the
// open; see Mci.h for what the commands do.
#pragma once

#include "platform/win/Mci.h"
#include "platform/win/WaveFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vl::platform {

class MciMediaDevice {
public:
    ~MciMediaDevice();
    MciMediaDevice(const MciMediaDevice&) = delete;
    MciMediaDevice& operator=(const MciMediaDevice&) = delete;

    // Opens `path` on the device of `type` ("waveaudio", "avivideo", or
    // empty: chosen from the file's form). `open` may carry the video
    // window's style and parent (flags MCI_DGV_OPEN_WS, _PARENT). Answers
    // 0 and the device, or MCIERR_FILE_NOT_FOUND, MCIERR_INVALID_FILE (no
    // such form, a damaged file, a movie of a codec not read here).
    static MCIERROR Open(MCIDEVICEID id, const std::string& type, const char* path, DWORD_PTR flags,
                         const MCI_DGV_OPEN_PARMS* open, std::unique_ptr<MciMediaDevice>* device);

    // Every command but MCI_OPEN; `callback` is the window to notify (null
    // without MCI_NOTIFY).
    MCIERROR Command(UINT message, DWORD_PTR flags, DWORD_PTR params, HWND callback);
    // Before the device goes: a play in progress ends with
    // MCI_NOTIFY_ABORTED, the video window is destroyed.
    void Close();

    const std::string& Type() const { return type_; }
    bool IsMovie() const { return movie_; }
    HWND VideoWindow() const { return video_; }
    // The length and position in milliseconds.
    uint32_t LengthMs() const { return lengthMs_; }
    uint32_t PositionMs() const;
    // The frame the video window shows (0 for a sound).
    long ShownFrame() const { return shownFrame_; }

    // Called by the timers and the video window.
    void Tick();
    void PaintVideo(HWND window);

private:
    MciMediaDevice() = default;

    void StartSound(uint32_t fromMs);
    // Stops the clock at the position reached.
    void Halt(bool stopSound);
    // Sends the waiting play notification, if any.
    void FinishNotify(WPARAM code);
    void ShowFrameAt(uint32_t positionMs);
    void ScheduleTick();
    uint32_t ToMs(DWORD value) const;
    DWORD FromMs(uint32_t ms) const;

    struct Movie;
    MCIDEVICEID id_ = 0;
    std::string type_;
    bool movie_ = false;
    std::unique_ptr<Movie> frames_;
    HWND video_ = nullptr;
    WaveSound sound_;
    bool hasSound_ = false;
    uint32_t lengthMs_ = 0;
    uint32_t positionMs_ = 0;
    DWORD timeFormat_ = MCI_FORMAT_MILLISECONDS;
    // The play in progress: from where, when it started, where it ends.
    bool playing_ = false;
    uint32_t playFromMs_ = 0;
    uint32_t playToMs_ = 0;
    uint64_t playClock_ = 0;
    HWND playCallback_ = nullptr;
    UINT_PTR timer_ = 0;
    long shownFrame_ = -1;
};

} // namespace vl::platform
