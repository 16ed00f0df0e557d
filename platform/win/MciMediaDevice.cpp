/*
 * Plays a WAV sound or an AVI movie behind MCI-style commands. Open builds the device, and for a
 * movie also a reader and a hidden window; Command then drives it. A play has no thread of its
 * own: PositionMs derives the position from the clock, and a thread timer calls Tick, which shows
 * the frame due and ends the play. Two file-wide maps lead from timer ids and window handles back
 * to devices, so a device must leave both before it is destroyed, which Halt and Close see to. A
 * play's callback is held until the play ends, while the other commands notify as soon as they
 * succeed.
 */
#include "platform/win/MciMediaDevice.h"

#include "platform/win/AviFile.h"
#include "platform/win/Clock.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "platform/win/WaveAudio.h"
#include "platform/win/gdi/Gdi.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace vl::platform {

namespace {

constexpr const char* kVideoClass = "VlMovieVideo";
// A movie whose header gives no time base plays at this many frames a second.
constexpr DWORD kDefaultFramesPerSecond = 15;

// Timers set without a window carry no user data, so the id is the one way from the callback back
// to its device. ScheduleTick adds entries and Halt removes them.
std::map<UINT_PTR, MciMediaDevice*>& Timers()
{
    static std::map<UINT_PTR, MciMediaDevice*> timers;
    return timers;
}

std::map<HWND, MciMediaDevice*>& VideoWindows()
{
    static std::map<HWND, MciMediaDevice*> windows;
    return windows;
}

// A tick can still arrive for an id that is no longer in the map; that timer is killed here
// instead of reaching a device.
void TimerFired(HWND, UINT, UINT_PTR timer, DWORD)
{
    const auto found = Timers().find(timer);
    if (found != Timers().end())
        found->second->Tick();
    else
        KillTimer(nullptr, timer);
}

// Paints go to the owning device. A window not in the map, as during creation and destruction,
// falls through to DefWindowProc, which validates the area so that WM_PAINT does not repeat.
LRESULT VideoProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: {
        const auto found = VideoWindows().find(window);
        if (found != VideoWindows().end()) {
            found->second->PaintVideo(window);
            return 0;
        }
        break;
    }
    // Claims the erase as done, because PaintVideo covers the whole client area; erasing first
    // would flash black between frames.
    case WM_ERASEBKGND: return 1;
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED: return 0;
    default: break;
    }
    return DefWindowProc(window, msg, wParam, lParam);
}

bool RegisterVideoClass()
{
    // The static runs the registration once and keeps its result, so after a failure each later
    // movie open fails too.
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = VideoProc;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = kVideoClass;
        return RegisterClass(&wc) != 0;
    }();
    return registered;
}

// Posts rather than sends, so the receiver runs later from its message queue and cannot re-enter
// the device in the middle of a command. A null window means nobody asked to be notified.
void Notify(HWND window, WPARAM code, MCIDEVICEID device)
{
    if (window != nullptr)
        PostMessage(window, MM_MCINOTIFY, code, static_cast<LPARAM>(device));
}

// Accepts regular files only: a directory or a null path counts as not found.
bool FileExists(const char* path)
{
    struct stat st{};
    return path != nullptr && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// The movie's video stream, open for the device's lifetime.
struct MciMediaDevice::Movie {
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    PGETFRAME frames = nullptr;
    LONG count = 0;
    // Frames a second are rate / scale. Both must stay nonzero, as each is used as a divisor.
    DWORD scale = 1;
    DWORD rate = kDefaultFramesPerSecond;
    LONG width = 0;
    LONG height = 0;
    // The packed DIB shown, owned by the frame reader.
    const BYTE* dib = nullptr;

    // Releases in the reverse order of opening, the reader before its stream and the stream before
    // its file. The null checks let Open drop a movie that was only partly opened.
    ~Movie()
    {
        if (frames != nullptr)
            AVIStreamGetFrameClose(frames);
        if (stream != nullptr)
            AVIStreamRelease(stream);
        if (file != nullptr)
            AVIFileRelease(file);
    }

    // Rounds down to the frame on show at `ms` and holds it within the movie. With rate 15, scale
    // 1 and 30 frames, 1000 ms gives frame 15, and 2000 ms gives 30, which is cut to 29. The
    // 64-bit product keeps long movies from overflowing.
    LONG FrameAt(uint32_t ms) const
    {
        const uint64_t frame = uint64_t{ms} * rate / (uint64_t{scale} * 1000u);
        return static_cast<LONG>(std::min<uint64_t>(frame, static_cast<uint64_t>(std::max<LONG>(count - 1, 0))));
    }
};

MciMediaDevice::~MciMediaDevice() { Close(); }

// `*device` is written only on success. On an early return the local owners release whatever was
// opened so far.
MCIERROR MciMediaDevice::Open(MCIDEVICEID id, const std::string& type, const char* path, DWORD_PTR flags,
                              const MCI_DGV_OPEN_PARMS* open, std::unique_ptr<MciMediaDevice>* device)
{
    if (device == nullptr || path == nullptr)
        return MCIERR_MISSING_PARAMETER;
    if (!FileExists(path))
        return MCIERR_FILE_NOT_FOUND;
    std::string chosen = type;
    if (chosen.empty()) {
        // The file's form chooses the device.
        BYTE head[12] = {};
        if (std::FILE* in = std::fopen(path, "rb")) {
            const size_t got = std::fread(head, 1, sizeof head, in);
            std::fclose(in);
            if (got == sizeof head && std::memcmp(head, "RIFF", 4) == 0)
                chosen = std::memcmp(head + 8, "WAVE", 4) == 0  ? "waveaudio"
                         : std::memcmp(head + 8, "AVI ", 4) == 0 ? "avivideo"
                                                                 : "";
        }
        if (chosen.empty())
            return MCIERR_INVALID_FILE;
    }
    auto made = std::unique_ptr<MciMediaDevice>(new MciMediaDevice());
    made->id_ = id;
    made->type_ = chosen;
    if (chosen == "waveaudio") {
        if (!ReadWaveFile(path, &made->sound_) || made->sound_.samples.empty())
            return MCIERR_INVALID_FILE;
        made->hasSound_ = true;
        made->lengthMs_ = made->sound_.LengthMs();
        *device = std::move(made);
        return 0;
    }
    if (chosen != "avivideo")
        return MCIERR_INVALID_DEVICE_NAME;

    auto movie = std::make_unique<Movie>();
    if (AVIFileOpenA(&movie->file, path, 0, nullptr) != AVIERR_OK ||
        AVIFileGetStream(movie->file, &movie->stream, streamtypeVIDEO, 0) != AVIERR_OK)
        return MCIERR_INVALID_FILE;
    // A codec the reader does not decode opens no movie.
    movie->frames = AVIStreamGetFrameOpen(movie->stream, nullptr);
    if (movie->frames == nullptr)
        return MCIERR_INVALID_FILE;
    movie->count = AviFrameCount(movie->frames);
    // Decoding frame 0 proves that the movie can be read, and its header supplies the picture
    // size.
    const auto* first = static_cast<const BYTE*>(AVIStreamGetFrame(movie->frames, 0));
    if (movie->count < 1 || first == nullptr)
        return MCIERR_INVALID_FILE;
    BITMAPINFOHEADER header{};
    std::memcpy(&header, first, sizeof header);
    movie->width = header.biWidth;
    movie->height = header.biHeight;
    movie->dib = first;
    DWORD scale = 0;
    DWORD rate = 0;
    AviStreamTiming(movie->stream, &scale, &rate, nullptr);
    // Timing is taken over only when both halves are usable; otherwise the defaults stay and no
    // division by zero can follow.
    if (scale != 0 && rate != 0) {
        movie->scale = scale;
        movie->rate = rate;
    }
    // 30 frames at rate 15 and scale 1 last 30 * 1 * 1000 / 15 = 2000 ms. The cap keeps the length
    // within a signed 32-bit value.
    const uint64_t length = uint64_t{static_cast<uint32_t>(movie->count)} * movie->scale * 1000u / movie->rate;
    made->lengthMs_ = static_cast<uint32_t>(std::min<uint64_t>(length, 0x7FFFFFFFu));
    made->movie_ = true;
    // Frame 0 is already decoded into `dib`, so a play from the start need not read it again.
    made->shownFrame_ = 0;
    // A movie without readable sound is no error; it plays silently.
    made->hasSound_ = AviReadSound(movie->file, &made->sound_) && !made->sound_.samples.empty();
    made->frames_ = std::move(movie);

    if (!RegisterVideoClass())
        return MCIERR_HARDWARE;
    const bool child = open != nullptr && (flags & MCI_DGV_OPEN_PARENT) != 0 && open->hWndParent != nullptr;
    DWORD style = open != nullptr && (flags & MCI_DGV_OPEN_WS) != 0 ? open->dwStyle : 0;
    // Without a parent the window must be top-level, so a child style from the caller is replaced
    // by a popup one.
    if (!child)
        style = (style & ~WS_CHILD) | WS_POPUP;
    // The window starts hidden even if the caller's style asks otherwise; MCI_WINDOW shows it.
    style &= ~WS_VISIBLE;
    HWND video = CreateWindowEx(0, kVideoClass, "", style, 0, 0, made->frames_->width, made->frames_->height,
                                child ? open->hWndParent : nullptr, nullptr, nullptr, nullptr);
    if (video == nullptr)
        return MCIERR_HARDWARE;
    made->video_ = video;
    // The raw pointer stays good after the move below, since moving a unique_ptr does not move the
    // object it owns.
    VideoWindows()[video] = made.get();
    *device = std::move(made);
    return 0;
}

// May run more than once: the first call clears the playing state, the callback and the window, so
// the destructor's call after an explicit one does nothing.
void MciMediaDevice::Close()
{
    if (playing_)
        Halt(true);
    FinishNotify(MCI_NOTIFY_ABORTED);
    if (video_ != nullptr) {
        // Unmapped before it is destroyed, so messages sent during destruction do not reach this
        // device. The IsWindow check covers a window that is already gone, as when its parent was
        // destroyed.
        VideoWindows().erase(video_);
        if (IsWindow(video_))
            DestroyWindow(video_);
        video_ = nullptr;
    }
}

// While playing, the position is the start plus the clock time elapsed: from 500, 300 ms later, it
// is 800. It never passes playToMs_, even when a tick comes late. When stopped it is the stored
// position.
uint32_t MciMediaDevice::PositionMs() const
{
    if (!playing_)
        return positionMs_;
    const uint64_t at = playFromMs_ + (ClockNow() - playClock_);
    return static_cast<uint32_t>(std::min<uint64_t>(at, playToMs_));
}

// Turns a caller's value into milliseconds. In frame format, frame 15 at rate 15 and scale 1 is
// 1000 ms, and a frame past the end becomes the length. Millisecond values pass unchanged, so
// Command must check their range.
uint32_t MciMediaDevice::ToMs(DWORD value) const
{
    if (timeFormat_ == MCI_FORMAT_FRAMES && frames_ != nullptr)
        return static_cast<uint32_t>(
            std::min<uint64_t>(uint64_t{value} * frames_->scale * 1000u / frames_->rate, lengthMs_));
    return value;
}

DWORD MciMediaDevice::FromMs(uint32_t ms) const
{
    // The end answers the frame count, not the last frame's index, so the length of a 30-frame
    // movie reads as 30 although FrameAt stops at 29.
    if (timeFormat_ == MCI_FORMAT_FRAMES && frames_ != nullptr)
        return ms >= lengthMs_ ? static_cast<DWORD>(frames_->count) : static_cast<DWORD>(frames_->FrameAt(ms));
    return ms;
}

// Without sound or an output device the play still runs, as its timing comes from the clock and
// not from the audio.
void MciMediaDevice::StartSound(uint32_t fromMs)
{
    WaveAudio* audio = CurrentWaveAudio();
    if (!hasSound_ || audio == nullptr || audio->OutputDevices() == 0)
        return;
    const uint32_t frameBytes = sound_.FrameBytes();
    // Whole sample frames are counted before the multiplication by their size, so the cut never
    // splits one. At 22050 Hz with 4-byte frames, 500 ms skips 11025 frames, or 44100 bytes.
    const uint64_t skip = uint64_t{fromMs} * sound_.sampleRate / 1000u * frameBytes;
    // The sound may be shorter than the movie; past its end there is nothing to play.
    if (skip >= sound_.samples.size())
        return;
    if (skip == 0) {
        audio->StartPlayback(sound_);
        return;
    }
    WaveSound rest;
    rest.sampleRate = sound_.sampleRate;
    rest.channels = sound_.channels;
    rest.bitsPerSample = sound_.bitsPerSample;
    rest.samples.assign(sound_.samples.begin() + static_cast<std::ptrdiff_t>(skip), sound_.samples.end());
    audio->StartPlayback(rest);
}

void MciMediaDevice::Halt(bool stopSound)
{
    // Must come before playing_ is cleared, since PositionMs would then answer the old stored
    // position and the progress would be lost.
    positionMs_ = PositionMs();
    playing_ = false;
    if (timer_ != 0) {
        KillTimer(nullptr, timer_);
        Timers().erase(timer_);
        timer_ = 0;
    }
    if (stopSound && hasSound_)
        if (WaveAudio* audio = CurrentWaveAudio())
            audio->StopPlayback();
}

// The callback is cleared as it is taken, so a play is notified at most once however many paths
// end it.
void MciMediaDevice::FinishNotify(WPARAM code)
{
    const HWND callback = playCallback_;
    playCallback_ = nullptr;
    Notify(callback, code, id_);
}

void MciMediaDevice::ShowFrameAt(uint32_t positionMs)
{
    if (frames_ == nullptr)
        return;
    const LONG frame = frames_->FrameAt(positionMs);
    // Ticks can come more than once within a frame; the same picture is not decoded or painted
    // again.
    if (frame == shownFrame_)
        return;
    if (const auto* dib = static_cast<const BYTE*>(AVIStreamGetFrame(frames_->frames, frame))) {
        frames_->dib = dib;
        shownFrame_ = frame;
    } else {
        // A frame that cannot be read shows black (the reader dropped the
        // last one).
        frames_->dib = nullptr;
        // FrameAt never answers -1, so the next call tries to read again even for the same frame.
        shownFrame_ = -1;
    }
    // Paints at once instead of waiting for the queue to run dry. A hidden window is skipped, but
    // `dib` is current for when it is shown.
    if (video_ != nullptr && IsWindowVisible(video_)) {
        InvalidateRect(video_, nullptr, FALSE);
        UpdateWindow(video_);
    }
}

// A movie ticks once a frame, 66 ms at rate 15 and scale 1; a sound needs one tick at its end. The
// sound's interval comes from PositionMs, so the play fields must be set before this is called.
// Both intervals are at least 1 ms.
void MciMediaDevice::ScheduleTick()
{
    UINT interval = 0;
    if (frames_ != nullptr)
        interval = static_cast<UINT>(std::max<uint64_t>(uint64_t{frames_->scale} * 1000u / frames_->rate, 1));
    else
        interval = std::max<UINT>(playToMs_ - std::min(PositionMs(), playToMs_), 1);
    // SetTimer may answer a different id from the one passed in, so the old entry is dropped
    // before the new one is stored.
    if (timer_ != 0)
        Timers().erase(timer_);
    timer_ = SetTimer(nullptr, timer_, interval, TimerFired);
    if (timer_ != 0)
        Timers()[timer_] = this;
}

void MciMediaDevice::Tick()
{
    if (!playing_)
        return;
    const uint32_t at = PositionMs();
    // Shown before the end is tested, so the last frame of the range appears even when the tick is
    // late.
    ShowFrameAt(at);
    if (at >= playToMs_) {
        // A play that ran to its end lets the output finish what it holds.
        Halt(false);
        FinishNotify(MCI_NOTIFY_SUCCESSFUL);
        return;
    }
    // A movie's timer simply repeats. A sound's tick that came early is set again for the time
    // still left.
    if (frames_ == nullptr)
        ScheduleTick();
}

void MciMediaDevice::PaintVideo(HWND window)
{
    PAINTSTRUCT ps{};
    // BeginPaint and EndPaint must be reached on each path, as they validate the window; otherwise
    // WM_PAINT would keep coming.
    HDC dc = BeginPaint(window, &ps);
    RECT client{};
    GetClientRect(window, &client);
    const BYTE* dib = frames_ != nullptr ? frames_->dib : nullptr;
    if (dib != nullptr && client.right > 0 && client.bottom > 0) {
        BITMAPINFOHEADER header{};
        std::memcpy(&header, dib, sizeof header);
        // The pixels follow the 40-byte header and 4 bytes for each palette entry: with 256
        // entries they start at 40 + 1024 = 1064.
        const BYTE* bits = dib + 40 + static_cast<size_t>(header.biClrUsed) * 4;
        // A negative biHeight marks a top-down picture; only its size matters for the comparison.
        const LONG height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
        const auto* info = reinterpret_cast<const BITMAPINFO*>(dib);
        if (client.right == header.biWidth && client.bottom == height) {
            // At its own size the picture is copied, not stretched.
            SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(header.biWidth), static_cast<DWORD>(height), 0, 0, 0,
                              static_cast<UINT>(height), bits, info, DIB_RGB_COLORS);
        } else {
            SetStretchBltMode(dc, COLORONCOLOR);
            StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, header.biWidth, header.biHeight, bits, info,
                          DIB_RGB_COLORS, SRCCOPY);
        }
    } else {
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    EndPaint(window, &ps);
}

// Failed commands return without a notification; the caller learns of them from the result alone.
MCIERROR MciMediaDevice::Command(UINT message, DWORD_PTR flags, DWORD_PTR params, HWND callback)
{
    switch (message) {
    case MCI_STATUS: {
        auto* status = reinterpret_cast<MCI_STATUS_PARMS*>(params);
        if (status == nullptr || (flags & MCI_STATUS_ITEM) == 0)
            return MCIERR_MISSING_PARAMETER;
        switch (status->dwItem) {
        case MCI_STATUS_LENGTH: status->dwReturn = FromMs(lengthMs_); break;
        case MCI_STATUS_POSITION: status->dwReturn = FromMs(PositionMs()); break;
        case MCI_STATUS_MODE: status->dwReturn = playing_ ? MCI_MODE_PLAY : MCI_MODE_STOP; break;
        case MCI_STATUS_TIME_FORMAT: status->dwReturn = timeFormat_; break;
        case MCI_DGV_STATUS_HWND:
            if (video_ == nullptr)
                return MCIERR_UNSUPPORTED_FUNCTION;
            status->dwReturn = reinterpret_cast<DWORD_PTR>(video_);
            break;
        default: return MCIERR_UNSUPPORTED_FUNCTION;
        }
        Notify(callback, MCI_NOTIFY_SUCCESSFUL, id_);
        return 0;
    }
    case MCI_SET: {
        const auto* set = reinterpret_cast<const MCI_SET_PARMS*>(params);
        if ((flags & MCI_SET_TIME_FORMAT) != 0) {
            if (set == nullptr)
                return MCIERR_MISSING_PARAMETER;
            // Frames are a time format for movies only, as a sound has none to count.
            if (set->dwTimeFormat != MCI_FORMAT_MILLISECONDS && !(movie_ && set->dwTimeFormat == MCI_FORMAT_FRAMES))
                return MCIERR_BAD_TIME_FORMAT;
            timeFormat_ = set->dwTimeFormat;
        }
        Notify(callback, MCI_NOTIFY_SUCCESSFUL, id_);
        return 0;
    }
    case MCI_WHERE: {
        auto* where = reinterpret_cast<MCI_DGV_RECT_PARMS*>(params);
        if (!movie_)
            return MCIERR_UNSUPPORTED_FUNCTION;
        if (where == nullptr)
            return MCIERR_MISSING_PARAMETER;
        // The destination is the window's client area as it is now; otherwise the answer is the
        // movie's own size.
        if ((flags & MCI_DGV_WHERE_DESTINATION) != 0 && video_ != nullptr)
            GetClientRect(video_, &where->rc);
        else
            where->rc = RECT{0, 0, frames_->width, frames_->height};
        Notify(callback, MCI_NOTIFY_SUCCESSFUL, id_);
        return 0;
    }
    case MCI_WINDOW: {
        const auto* window = reinterpret_cast<const MCI_DGV_WINDOW_PARMS*>(params);
        if (!movie_)
            return MCIERR_UNSUPPORTED_FUNCTION;
        if (window == nullptr)
            return MCIERR_MISSING_PARAMETER;
        if ((flags & MCI_DGV_WINDOW_STATE) != 0 && video_ != nullptr)
            ShowWindow(video_, static_cast<int>(window->nCmdShow));
        Notify(callback, MCI_NOTIFY_SUCCESSFUL, id_);
        return 0;
    }
    case MCI_PLAY: {
        const auto* play = reinterpret_cast<const MCI_PLAY_PARMS*>(params);
        // Without MCI_FROM the play goes on from the current position. At the end of the file that
        // leaves nothing to play, so the play succeeds at once and does not rewind.
        uint32_t from = PositionMs();
        uint32_t to = lengthMs_;
        if ((flags & MCI_FROM) != 0 && play != nullptr)
            from = ToMs(play->dwFrom);
        if ((flags & MCI_TO) != 0 && play != nullptr)
            to = ToMs(play->dwTo);
        // Checked before anything is stopped, so a refused play leaves the one in progress
        // running.
        if (from > lengthMs_ || to > lengthMs_)
            return MCIERR_OUTOFRANGE;
        // A paused or playing play still waiting for its notification is
        // superseded.
        if (playing_)
            Halt(true);
        FinishNotify(MCI_NOTIFY_SUPERSEDED);
        positionMs_ = from;
        playFromMs_ = from;
        // An end before the start becomes an empty range, which finishes at once below.
        playToMs_ = std::max(from, to);
        playClock_ = ClockNow();
        playCallback_ = callback;
        playing_ = true;
        ShowFrameAt(from);
        if (from >= playToMs_) {
            Halt(false);
            FinishNotify(MCI_NOTIFY_SUCCESSFUL);
            return 0;
        }
        StartSound(from);
        ScheduleTick();
        return 0;
    }
    case MCI_PAUSE:
        // The play's notification waits for the play that resumes it.
        if (playing_)
            Halt(true);
        Notify(callback, MCI_NOTIFY_SUCCESSFUL, id_);
        return 0;
    // Unlike a pause, a stop ends the waiting play notification too, even when the play was
    // already paused.
    case MCI_STOP:
        if (playing_)
            Halt(true);
        FinishNotify(MCI_NOTIFY_ABORTED);
        Notify(callback, MCI_NOTIFY_SUCCESSFUL, id_);
        return 0;
    case MCI_SEEK: {
        const auto* seek = reinterpret_cast<const MCI_SEEK_PARMS*>(params);
        uint32_t to = 0;
        // If several targets are given, the start wins over the end, and the end over MCI_TO.
        if ((flags & MCI_SEEK_TO_START) != 0)
            to = 0;
        else if ((flags & MCI_SEEK_TO_END) != 0)
            to = lengthMs_;
        else if ((flags & MCI_TO) != 0 && seek != nullptr)
            to = ToMs(seek->dwTo);
        else
            return MCIERR_MISSING_PARAMETER;
        if (to > lengthMs_)
            return MCIERR_OUTOFRANGE;
        // Halt stores the position reached, so the new position must be set after it.
        if (playing_)
            Halt(true);
        positionMs_ = to;
        ShowFrameAt(to);
        Notify(callback, MCI_NOTIFY_SUCCESSFUL, id_);
        return 0;
    }
    default: return MCIERR_UNRECOGNIZED_COMMAND;
    }
}

} // namespace vl::platform
