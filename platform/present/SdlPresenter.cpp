// The SDL2 presenter: a real window showing the screen surface, with the
// display's mouse, keyboard, focus, resize, drops, clipboard and quit fed
// back into the layer. On the desktop this window is the program's desktop.
//
// What it does:
//  [x] shows the screen (32-, 16-, 8-, 4- and 1-bit screens) in a resizable window
//  [x] opens as large as the display allows (or as large as last time), never
//      below 1024 x 768 logical pixels
//  [x] an integer scale for dense displays (VELLUNA_SCALE overrides it); the
//      screen stays 96 dpi and mouse positions are divided back
//  [x] a window resize resizes the screen
//  [x] mouse moves, buttons and wheel become queued mouse input
//  [x] keys become queued virtual keys (US layout), with scan codes
//  [x] typed characters are the text the keyboard layout and input method
//      give (SDL's text input), not the virtual key's US character
//  [x] window focus makes the application active or inactive
//  [x] files dropped from the desktop reach the window under the pointer
//      that accepts them (WM_DROPFILES)
//  [x] clipboard text is the desktop's clipboard text, both ways
//  [x] the window's title and icon follow the main window's caption and icon
//  [x] the quit request closes the main window
//  [x] the cursor follows SetCursor and ShowCursor: the display's own shapes
//      for the system cursors, the pictures of the program's cursors
//  [x] the display's panels and docks stand for the taskbar (SHAppBarMessage)
//  [ ] an input method's text while it is being composed (only the
//      finished text arrives)
//  [ ] images on the desktop's clipboard (they stay inside the program)
//
// This is the one file that knows SDL2.
#include "platform/present/SdlPresenter.h"

#include "platform/present/DisplayLayout.h"
#include "platform/present/SdlServerTime.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Cursor.h"
#include "platform/win/Display.h"
#include "platform/win/DropFiles.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/Icon.h"
#include "platform/win/Input.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Sound.h"
#include "platform/win/User.h"

#include <SDL.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vl::platform {
namespace {

// SDL2 is loaded when a presenter is made, not with the program: a run
// without a display (and the start of every run) neither maps nor relocates
// it and the forty-odd libraries it brings along. Everything below calls
// SDL through this table.
#define VL_SDL_CALLS(X) \
    X(SDL_ClearQueuedAudio) \
    X(SDL_CloseAudioDevice) \
    X(SDL_CreateRGBSurfaceWithFormatFrom) \
    X(SDL_CreateColorCursor) \
    X(SDL_CreateRenderer) \
    X(SDL_CreateSystemCursor) \
    X(SDL_CreateTexture) \
    X(SDL_CreateWindow) \
    X(SDL_DestroyRenderer) \
    X(SDL_DestroyTexture) \
    X(SDL_DestroyWindow) \
    X(SDL_FreeCursor) \
    X(SDL_FreeSurface) \
    X(SDL_GetClipboardText) \
    X(SDL_GetCurrentAudioDriver) \
    X(SDL_GetCurrentVideoDriver) \
    X(SDL_GetDisplayBounds) \
    X(SDL_GetDisplayDPI) \
    X(SDL_GetDisplayUsableBounds) \
    X(SDL_GetGlobalMouseState) \
    X(SDL_EventState) \
    X(SDL_GetMouseState) \
    X(SDL_GetNumAudioDevices) \
    X(SDL_GetRendererOutputSize) \
    X(SDL_GetWindowDisplayIndex) \
    X(SDL_GetWindowFlags) \
    X(SDL_GetWindowID) \
    X(SDL_GetWindowPosition) \
    X(SDL_GetWindowSize) \
    X(SDL_InitSubSystem) \
    X(SDL_OpenAudioDevice) \
    X(SDL_PauseAudioDevice) \
    X(SDL_PeepEvents) \
    X(SDL_PollEvent) \
    X(SDL_PumpEvents) \
    X(SDL_PushEvent) \
    X(SDL_QueueAudio) \
    X(SDL_Quit) \
    X(SDL_QuitSubSystem) \
    X(SDL_RenderClear) \
    X(SDL_RenderCopy) \
    X(SDL_RenderPresent) \
    X(SDL_SetClipboardText) \
    X(SDL_SetCursor) \
    X(SDL_SetRenderDrawColor) \
    X(SDL_SetWindowIcon) \
    X(SDL_SetWindowMinimumSize) \
    X(SDL_SetWindowSize) \
    X(SDL_SetWindowBordered) \
    X(SDL_SetWindowPosition) \
    X(SDL_SetWindowTitle) \
    X(SDL_ShowCursor) \
    X(SDL_ShowWindow) \
    X(SDL_StartTextInput) \
    X(SDL_UpdateTexture) \
    X(SDL_WaitEventTimeout) \
    X(SDL_WarpMouseInWindow) \
    X(SDL_WasInit) \
    X(SDL_free) \
    X(SDL_strdup)

struct SdlCalls {
#define VL_SDL_FIELD(name) decltype(&::name) name = nullptr;
    VL_SDL_CALLS(VL_SDL_FIELD)
#undef VL_SDL_FIELD
};
SdlCalls g_sdl;

// Whether SDL2 could be loaded with every call above; tried once.
bool LoadSdl()
{
    static const bool loaded = [] {
        void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return false;
        bool all = true;
#define VL_SDL_RESOLVE(name)                                                    \
    g_sdl.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    all = all && g_sdl.name != nullptr;
        VL_SDL_CALLS(VL_SDL_RESOLVE)
#undef VL_SDL_RESOLVE
        return all;
    }();
    return loaded;
}


class SdlPresenter;
SdlPresenter* g_active = nullptr;

// Set once the display is lost: nothing calls into SDL or X any more.
// The desktop's session bus, when it can be found without starting one.
// Where no address is given and the runtime folder holds no bus, the bus
// library would start a bus of its own by forking a helper out of this
// process; other threads already run here, and a child forked while one of
// them held a lock can hang before it execs, and the start with it. For the
// video start only, an address that is refused at once stands in; it is
// taken away again so that programs started later look for a bus as before.
class SessionBusGuard {
public:
    SessionBusGuard()
    {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr)
            return;
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] != '\0') {
            struct stat bus{};
            if (stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode))
                return;
        }
        set_ = setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1) == 0;
    }
    ~SessionBusGuard()
    {
        if (set_)
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    SessionBusGuard(const SessionBusGuard&) = delete;
    SessionBusGuard& operator=(const SessionBusGuard&) = delete;

private:
    bool set_ = false;
};

bool g_displayLost = false;

// The X library's handler of a broken connection. Xlib's own ends the
// process with exit(), whose handlers then tear SDL down on the dead
// connection and spin for ever; this one ends the program in order and
// leaves with _exit. It never returns.
int OnDisplayLost(void*)
{
    static bool ending = false;
    if (!ending) {
        ending = true;
        g_displayLost = true;
        std::fprintf(stderr, "velluna: the display was lost\n");
        std::fflush(stderr);
        if (DisplayLostHandler handler = GetDisplayLostHandler())
            handler();
    }
    std::fflush(stderr);
    ::_exit(1);
}

// On X11, puts OnDisplayLost in place of Xlib's handler (the library SDL
// loaded: it is found, not loaded anew).
void WatchForDisplayLoss(const char* driver)
{
    if (driver == nullptr || std::strcmp(driver, "x11") != 0)
        return;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (x11 == nullptr)
        return;
    using IoErrorHandler = int (*)(void*);
    using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
    if (auto set = reinterpret_cast<SetIoErrorHandler>(dlsym(x11, "XSetIOErrorHandler")))
        set(OnDisplayLost);
    dlclose(x11); // SDL holds it loaded
}

uint64_t SteadyMicroseconds()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// The window the display's quit request closes: the main window, or without
// one the first shown unowned top-level window.
HWND QuitTarget()
{
    HWND main = GetMainWindow();
    if (IsWindow(main))
        return main;
    for (HWND h = GetTopWindow(nullptr); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
        if (IsWindowVisible(h) && GetWindow(h, GW_OWNER) == nullptr)
            return h;
    return nullptr;
}

UINT VirtualKeyOf(SDL_Keycode key, bool* extended)
{
    *extended = false;
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<UINT>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return static_cast<UINT>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return VK_F1 + static_cast<UINT>(key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return VK_NUMPAD0 + 1 + static_cast<UINT>(key - SDLK_KP_1);
    switch (key) {
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_KP_ENTER: *extended = true; return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LSHIFT: return VK_LSHIFT;
    case SDLK_RSHIFT: return VK_RSHIFT;
    case SDLK_LCTRL: return VK_LCONTROL;
    case SDLK_RCTRL: *extended = true; return VK_RCONTROL;
    case SDLK_LALT: return VK_LMENU;
    case SDLK_RALT: *extended = true; return VK_RMENU;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_PAGEUP: *extended = true; return VK_PRIOR;
    case SDLK_PAGEDOWN: *extended = true; return VK_NEXT;
    case SDLK_END: *extended = true; return VK_END;
    case SDLK_HOME: *extended = true; return VK_HOME;
    case SDLK_LEFT: *extended = true; return VK_LEFT;
    case SDLK_UP: *extended = true; return VK_UP;
    case SDLK_RIGHT: *extended = true; return VK_RIGHT;
    case SDLK_DOWN: *extended = true; return VK_DOWN;
    case SDLK_INSERT: *extended = true; return VK_INSERT;
    case SDLK_DELETE: *extended = true; return VK_DELETE;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: *extended = true; return VK_DIVIDE;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    case SDLK_APPLICATION: return VK_APPS;
    default: return 0;
    }
}

SDL_SystemCursor SdlCursorOf(uintptr_t shape)
{
    switch (shape) {
    case 32513: return SDL_SYSTEM_CURSOR_IBEAM;
    case 32514: return SDL_SYSTEM_CURSOR_WAIT;
    case 32515: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 32642: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case 32643: return SDL_SYSTEM_CURSOR_SIZENESW;
    case 32644: return SDL_SYSTEM_CURSOR_SIZEWE;
    case 32645: return SDL_SYSTEM_CURSOR_SIZENS;
    case 32640:
    case 32646: return SDL_SYSTEM_CURSOR_SIZEALL;
    case 32648: return SDL_SYSTEM_CURSOR_NO;
    case 32650: return SDL_SYSTEM_CURSOR_WAITARROW;
    case 32649: return SDL_SYSTEM_CURSOR_HAND;
    default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

// Sounds on the desktop's audio output. A new sound cuts the one playing
// short, as PlaySound does; the device is opened again only when the
// sound's format differs from the last one's.
class SdlSoundDevice final : public SoundDevice {
public:
    // Null when no real audio output exists (no audio driver, or only
    // SDL's dummy or file-writing ones): sounds then go to the silent device.
    static std::unique_ptr<SdlSoundDevice> Open()
    {
        if (g_sdl.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return nullptr;
        const char* driver = g_sdl.SDL_GetCurrentAudioDriver();
        const bool real = driver != nullptr && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "disk") != 0 &&
                          g_sdl.SDL_GetNumAudioDevices(0) > 0;
        if (!real) {
            g_sdl.SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
        return std::unique_ptr<SdlSoundDevice>(new SdlSoundDevice());
    }

    ~SdlSoundDevice() override
    {
        Close();
        g_sdl.SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool Start(const WaveSound& sound) override
    {
        SDL_AudioFormat format = 0;
        if (sound.bitsPerSample == 8)
            format = AUDIO_U8;
        else if (sound.bitsPerSample == 16)
            format = AUDIO_S16LSB;
        else
            return false;
        if (sound.channels == 0 || sound.channels > 8 || sound.sampleRate == 0)
            return false;
        if (device_ == 0 || format != format_ || sound.channels != channels_ || sound.sampleRate != rate_) {
            Close();
            SDL_AudioSpec want{};
            want.freq = static_cast<int>(sound.sampleRate);
            want.format = format;
            want.channels = static_cast<Uint8>(sound.channels);
            want.samples = 2048;
            // SDL converts to what the output takes.
            device_ = g_sdl.SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
            if (device_ == 0)
                return false;
            format_ = format;
            channels_ = sound.channels;
            rate_ = sound.sampleRate;
        }
        g_sdl.SDL_ClearQueuedAudio(device_);
        if (!sound.samples.empty() &&
            g_sdl.SDL_QueueAudio(device_, sound.samples.data(), static_cast<Uint32>(sound.samples.size())) != 0)
            return false;
        g_sdl.SDL_PauseAudioDevice(device_, 0);
        return true;
    }

private:
    SdlSoundDevice() = default;

    void Close()
    {
        if (device_ != 0)
            g_sdl.SDL_CloseAudioDevice(device_);
        device_ = 0;
    }

    SDL_AudioDeviceID device_ = 0;
    SDL_AudioFormat format_ = 0;
    uint16_t channels_ = 0;
    uint32_t rate_ = 0;
};

class SdlPresenter final : public Presenter {
public:
    bool Open(const char* title)
    {
        {
            const SessionBusGuard bus;
            if (g_sdl.SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
                return false;
        }
        // The window system's own events come too, for the server's time
        // of each button press (double clicks).
        g_sdl.SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        // Typed characters as the keyboard layout and input method give them.
        g_sdl.SDL_StartTextInput();
        // The display the window opens on, less its panels and docks.
        SDL_Rect usable{0, 0, kMinScreenWidth, kMinScreenHeight};
        if (g_sdl.SDL_GetDisplayUsableBounds(0, &usable) != 0)
            g_sdl.SDL_GetDisplayBounds(0, &usable);
        float dpi = 0;
        if (g_sdl.SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) != 0)
            dpi = 0;
        scale_ = ChooseDisplayScale(std::getenv("VELLUNA_SCALE"), dpi, usable.w, usable.h);
        int rememberedWidth = 0, rememberedHeight = 0;
        RememberedScreenSize(&rememberedWidth, &rememberedHeight);
        const SIZE size = InitialScreenSize(usable.w, usable.h, scale_, rememberedWidth, rememberedHeight);
        if (!ResizeScreen(size.cx, size.cy))
            return false;

        title_ = title != nullptr ? title : "";
        // Centred where it fits; a window larger than the display (a scale
        // asked for that it cannot hold) starts at its top-left corner, so
        // its title bar stays within reach.
        const int width = size.cx * scale_, height = size.cy * scale_;
        const int x = width <= usable.w ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : usable.x;
        const int y = height <= usable.h ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : usable.y;
        // Hidden until the program first draws: a later copy that hands its
        // files to the first and ends shows nothing, and takes no focus.
        window_ = g_sdl.SDL_CreateWindow(title_.c_str(), x, y, width, height, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        if (window_ == nullptr)
            return false;
        // Where the smallest screen fits, the window manager keeps the window
        // at least that large; elsewhere the screen is shown shrunk.
        if (kMinScreenWidth * scale_ <= usable.w && kMinScreenHeight * scale_ <= usable.h)
            g_sdl.SDL_SetWindowMinimumSize(window_, kMinScreenWidth * scale_, kMinScreenHeight * scale_);
        renderer_ = g_sdl.SDL_CreateRenderer(window_, -1, 0);
        if (renderer_ == nullptr)
            renderer_ = g_sdl.SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (renderer_ == nullptr)
            return false;
        g_active = this;
        WatchForDisplayLoss(g_sdl.SDL_GetCurrentVideoDriver());
        sound_ = SdlSoundDevice::Open();
        // Whatever the desktop's clipboard holds now was copied before the
        // program started.
        DesktopClipboardChanged();
        return true;
    }

    ~SdlPresenter() override
    {
        if (g_active == this)
            g_active = nullptr;
        sound_.reset();
        if (window_ != nullptr && !fullScreen_ && !(g_sdl.SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)) {
            int w = 0, h = 0;
            g_sdl.SDL_GetWindowSize(window_, &w, &h);
            const SIZE size = ScreenSizeForWindow(w, h, scale_);
            RememberScreenSize(size.cx, size.cy);
        }
        for (SDL_Cursor* c : cursors_)
            if (c != nullptr)
                g_sdl.SDL_FreeCursor(c);
        for (auto& picture : pictures_)
            if (picture.second != nullptr)
                g_sdl.SDL_FreeCursor(picture.second);
        if (texture_ != nullptr)
            g_sdl.SDL_DestroyTexture(texture_);
        if (renderer_ != nullptr)
            g_sdl.SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr)
            g_sdl.SDL_DestroyWindow(window_);
        g_sdl.SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        // With nothing else of SDL in use, SDL ends altogether.
        if (g_sdl.SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
            g_sdl.SDL_Quit();
    }

    SoundDevice* Sound() override { return sound_.get(); }

    // Every look at the queue asks for the display's input, and one turn of
    // the message loop looks many times; each ask is a round of reads on
    // the display connection. Input that came within the last millisecond
    // waits for the next look: nobody types or moves that fast, and a loop
    // that wakes for a timer stays cheap.
    void PumpEvents() override
    {
        if (g_displayLost)
            return;
        const uint64_t now = SteadyMicroseconds();
        if (pumped_ && now - lastPump_ < kPumpIntervalUs)
            return;
        PumpNow();
    }

    // One read of the display connection, then everything it brought (each
    // SDL_PollEvent would read the connection again).
    void PumpNow()
    {
        g_sdl.SDL_PumpEvents();
        SDL_Event e;
        while (g_sdl.SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            Handle(e);
        pumped_ = true;
        lastPump_ = SteadyMicroseconds();
    }

    // The queue presents before it waits (see WaitMessage); a wait that
    // finds nothing new costs no drawing at all. Without a timer to wake
    // for, the wait lasts until the display has something to say.
    void WaitEvents(int timeoutMs) override
    {
        if (g_displayLost)
            return;
        SDL_Event e;
        if (g_sdl.SDL_WaitEventTimeout(&e, timeoutMs < 0 ? -1 : timeoutMs)) {
            Handle(e);
            PumpNow();
            return;
        }
        // A wait that ran out (a timer is due) brought nothing, and it read
        // the display just now: the looks that follow need not read again.
        pumped_ = true;
        lastPump_ = SteadyMicroseconds();
    }

    // Events put in the display's queue by the program itself are seen by
    // the next look.
    void ForgetPump() { pumped_ = false; }

    // SDL's queue takes events from any thread; an event of the user range
    // ends the wait and is otherwise ignored.
    void Wake() override
    {
        SDL_Event e{};
        e.type = SDL_USEREVENT;
        g_sdl.SDL_PushEvent(&e);
    }

    // Puts on the display what was drawn on the screen since the last time:
    // only that rectangle is copied into the texture, and nothing at all is
    // done when nothing was drawn and the window needs no fresh copy.
    void Present() override
    {
        if (g_displayLost)
            return;
        Surface& screen = ScreenSurface();
        RECT damage{};
        const bool drawn = TakeScreenDamage(&damage);
        bool whole = stale_;
        if (texture_ == nullptr || texWidth_ != screen.width || texHeight_ != screen.height) {
            if (texture_ != nullptr)
                g_sdl.SDL_DestroyTexture(texture_);
            texture_ = g_sdl.SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                         screen.width, screen.height);
            texWidth_ = screen.width;
            texHeight_ = screen.height;
            if (texture_ == nullptr)
                return;
            whole = true;
        }
        if (whole)
            damage = RECT{0, 0, screen.width, screen.height};
        if (drawn && !shown_) {
            g_sdl.SDL_ShowWindow(window_);
            shown_ = true;
        }
        if (drawn || whole) {
            const SDL_Rect area{damage.left, damage.top, damage.right - damage.left, damage.bottom - damage.top};
            if (screen.bitsPerPixel == 32) {
                const BYTE* first = screen.Row(damage.top) + static_cast<size_t>(damage.left) * 4;
                g_sdl.SDL_UpdateTexture(texture_, &area, first, screen.stride);
            } else {
                ConvertScreen(screen);
                const uint32_t* first = converted_.data() + static_cast<size_t>(damage.top) * static_cast<size_t>(screen.width) +
                                        static_cast<size_t>(damage.left);
                g_sdl.SDL_UpdateTexture(texture_, &area, first, screen.width * 4);
            }
            // The placement is worked out in window units, as the mouse
            // reports them, and drawn in the renderer's pixels.
            int ww = 1, wh = 1, ow = 1, oh = 1;
            g_sdl.SDL_GetWindowSize(window_, &ww, &wh);
            if (g_sdl.SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0)
                ow = ww, oh = wh;
            const RECT p = Placement();
            const SDL_Rect dest{p.left * ow / std::max(ww, 1), p.top * oh / std::max(wh, 1),
                                (p.right - p.left) * ow / std::max(ww, 1), (p.bottom - p.top) * oh / std::max(wh, 1)};
            g_sdl.SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            g_sdl.SDL_RenderClear(renderer_);
            g_sdl.SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
            g_sdl.SDL_RenderPresent(renderer_);
            stale_ = false;
        }
        UpdateCursor();
        FollowMainWindow();
    }

    bool IsInteractive() const override { return true; }

    // The display the window is on, and what its panels and docks leave of
    // it, in screen pixels.
    bool UsableDisplayBounds(RECT* display, RECT* usable) const override
    {
        if (window_ == nullptr || display == nullptr || usable == nullptr)
            return false;
        const int index = g_sdl.SDL_GetWindowDisplayIndex(window_);
        SDL_Rect whole{};
        SDL_Rect left{};
        if (index < 0 || g_sdl.SDL_GetDisplayBounds(index, &whole) != 0 || g_sdl.SDL_GetDisplayUsableBounds(index, &left) != 0)
            return false;
        const int scale = scale_ > 0 ? scale_ : 1;
        *display = RECT{whole.x / scale, whole.y / scale, (whole.x + whole.w) / scale, (whole.y + whole.h) / scale};
        *usable = RECT{left.x / scale, left.y / scale, (left.x + left.w) / scale, (left.y + left.h) / scale};
        return true;
    }

    // Full screen on the desktop the window is on: the window loses its
    // border and covers the display (desktops take such a window for a
    // full-screen one, and a bare X server without a window manager, which
    // ignores full-screen requests, shows it as well); the screen takes the
    // display's size at once. Off: the border, size and place come back, and
    // the screen's earlier size with them.
    bool SetFullScreen(bool on) override
    {
        if (window_ == nullptr || g_displayLost)
            return false;
        if (on == fullScreen_)
            return true;
        const Surface& screen = ScreenSurface();
        SIZE size = windowedScreen_;
        if (on) {
            SDL_Rect whole{};
            const int index = g_sdl.SDL_GetWindowDisplayIndex(window_);
            if (index < 0 || g_sdl.SDL_GetDisplayBounds(index, &whole) != 0)
                return false;
            windowedScreen_ = SIZE{screen.width, screen.height};
            g_sdl.SDL_GetWindowPosition(window_, &windowedPlace_.x, &windowedPlace_.y);
            g_sdl.SDL_GetWindowSize(window_, &windowedWindow_.cx, &windowedWindow_.cy);
            g_sdl.SDL_SetWindowBordered(window_, SDL_FALSE);
            g_sdl.SDL_SetWindowPosition(window_, whole.x, whole.y);
            g_sdl.SDL_SetWindowSize(window_, whole.w, whole.h);
            size = ScreenSizeForWindow(whole.w, whole.h, scale_);
        } else {
            g_sdl.SDL_SetWindowBordered(window_, SDL_TRUE);
            g_sdl.SDL_SetWindowSize(window_, windowedWindow_.cx, windowedWindow_.cy);
            g_sdl.SDL_SetWindowPosition(window_, windowedPlace_.x, windowedPlace_.y);
        }
        fullScreen_ = on;
        if (size.cx > 0 && size.cy > 0 && (size.cx != screen.width || size.cy != screen.height))
            ResizeScreen(size.cx, size.cy);
        stale_ = true;
        Present();
        return true;
    }

    bool DesktopClipboardText(std::string* text) override
    {
        char* t = g_sdl.SDL_GetClipboardText();
        text->assign(t != nullptr ? t : "");
        g_sdl.SDL_free(t);
        return true;
    }

    void SetDesktopClipboardText(const std::string& text) override { g_sdl.SDL_SetClipboardText(text.c_str()); }

    SDL_Window* Window() const { return window_; }
    int Scale() const { return scale_; }
    const std::string& Title() const { return title_; }
    HICON Icon() const { return icon_; }
    HCURSOR PictureShown() const { return shownHandle_; }

private:
    RECT Placement() const
    {
        int ww = 0, wh = 0;
        g_sdl.SDL_GetWindowSize(window_, &ww, &wh);
        const Surface& screen = ScreenSurface();
        return ScreenPlacement(ww, wh, screen.width, screen.height, scale_);
    }

    POINT ToScreen(int x, int y) const
    {
        const Surface& screen = ScreenSurface();
        return WindowToScreen(POINT{x, y}, Placement(), screen.width, screen.height);
    }

    // The pointer in window units. While a drag from another program is
    // over the window, that program holds the pointer and no motion reaches
    // this window, so on X11 the server is asked where the pointer is.
    POINT PointerInWindow() const
    {
        int x = 0, y = 0;
        const char* driver = g_sdl.SDL_GetCurrentVideoDriver();
        if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
            int wx = 0, wy = 0;
            g_sdl.SDL_GetGlobalMouseState(&x, &y);
            g_sdl.SDL_GetWindowPosition(window_, &wx, &wy);
            return POINT{x - wx, y - wy};
        }
        g_sdl.SDL_GetMouseState(&x, &y);
        return POINT{x, y};
    }

    // The window's title and icon are the main window's caption and icon.
    void FollowMainWindow()
    {
        HWND main = GetMainWindow();
        if (!IsWindow(main))
            return;
        char caption[512] = {};
        GetWindowText(main, caption, sizeof caption);
        if (caption[0] != '\0' && title_ != caption) {
            title_ = caption;
            g_sdl.SDL_SetWindowTitle(window_, caption);
        }
        auto icon = reinterpret_cast<HICON>(SendMessage(main, WM_GETICON, ICON_BIG, 0));
        if (icon == nullptr)
            icon = reinterpret_cast<HICON>(GetClassLongPtr(main, GCL_HICON));
        IconImage image;
        if (icon == icon_ || !GetIconImage(icon, &image))
            return;
        SDL_Surface* surface = g_sdl.SDL_CreateRGBSurfaceWithFormatFrom(image.pixels.data(), image.width, image.height, 32,
                                                                  image.width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (surface == nullptr)
            return;
        g_sdl.SDL_SetWindowIcon(window_, surface);
        g_sdl.SDL_FreeSurface(surface);
        icon_ = icon;
    }

    void DeliverDrop()
    {
        if (dropped_.empty())
            return;
        const POINT at = PointerInWindow();
        // Refused drops (no window there takes files) end here.
        DropFilesAt(ToScreen(at.x, at.y), dropped_);
        dropped_.clear();
    }

    void ConvertScreen(const Surface& s)
    {
        converted_.resize(static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
        for (int y = 0; y < s.height; ++y) {
            const BYTE* row = s.Row(y);
            uint32_t* out = converted_.data() + static_cast<size_t>(y) * static_cast<size_t>(s.width);
            for (int x = 0; x < s.width; ++x) {
                BYTE r = 0, g = 0, b = 0;
                if (s.bitsPerPixel == 16) {
                    unsigned v = static_cast<unsigned>(row[x * 2] | (row[x * 2 + 1] << 8));
                    r = static_cast<BYTE>(((v >> 10) & 31) * 255 / 31);
                    g = static_cast<BYTE>(((v >> 5) & 31) * 255 / 31);
                    b = static_cast<BYTE>((v & 31) * 255 / 31);
                } else if (s.bitsPerPixel == 24) {
                    b = row[x * 3];
                    g = row[x * 3 + 1];
                    r = row[x * 3 + 2];
                } else {
                    int bits = s.bitsPerPixel;
                    int index = 0;
                    if (bits == 8)
                        index = row[x];
                    else if (bits == 4)
                        index = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 15;
                    else if (bits == 1)
                        index = (row[x / 8] >> (7 - (x & 7))) & 1;
                    if (index < static_cast<int>(s.colors.size())) {
                        r = s.colors[static_cast<size_t>(index)].rgbRed;
                        g = s.colors[static_cast<size_t>(index)].rgbGreen;
                        b = s.colors[static_cast<size_t>(index)].rgbBlue;
                    }
                }
                out[x] = 0xff000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
            }
        }
    }

    // The display cursor of a program cursor's picture, made once and kept,
    // at the display's scale; null when it has no picture or the display
    // takes none.
    SDL_Cursor* PictureCursor(HCURSOR cursor)
    {
        for (auto& picture : pictures_)
            if (picture.first == cursor)
                return picture.second;
        SDL_Cursor* made = nullptr;
        CursorImage image;
        if (GetCursorImage(cursor, &image) && image.width > 0 && image.height > 0) {
            const int scale = scale_ > 0 ? scale_ : 1;
            const int w = image.width * scale, h = image.height * scale;
            std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                        image.pixels[static_cast<size_t>(y / scale) * static_cast<size_t>(image.width) +
                                     static_cast<size_t>(x / scale)];
            SDL_Surface* surface = g_sdl.SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4,
                                                                            SDL_PIXELFORMAT_ARGB8888);
            if (surface != nullptr) {
                made = g_sdl.SDL_CreateColorCursor(surface, image.hotSpot.x * scale, image.hotSpot.y * scale);
                g_sdl.SDL_FreeSurface(surface);
            }
        }
        pictures_.emplace_back(cursor, made);
        return made;
    }

    void UpdateCursor()
    {
        g_sdl.SDL_ShowCursor(CursorShowCount() >= 0 ? SDL_ENABLE : SDL_DISABLE);
        const HCURSOR current = GetCursor();
        const uintptr_t shape = CursorShapeId(current);
        if (shape == 0 && current != nullptr) {
            if (current == shownHandle_)
                return;
            if (SDL_Cursor* picture = PictureCursor(current)) {
                g_sdl.SDL_SetCursor(picture);
                shownHandle_ = current;
                shownCursor_ = SDL_NUM_SYSTEM_CURSORS;
                return;
            }
        }
        shownHandle_ = nullptr;
        SDL_SystemCursor id = SdlCursorOf(shape);
        if (id == shownCursor_)
            return;
        if (cursors_[id] == nullptr)
            cursors_[id] = g_sdl.SDL_CreateSystemCursor(id);
        if (cursors_[id] != nullptr)
            g_sdl.SDL_SetCursor(cursors_[id]);
        shownCursor_ = id;
    }

    static MouseButton ButtonOf(Uint8 b)
    {
        return b == SDL_BUTTON_RIGHT ? MouseButton::Right : b == SDL_BUTTON_MIDDLE ? MouseButton::Middle : MouseButton::Left;
    }

    void Handle(const SDL_Event& e)
    {
        switch (e.type) {
        case SDL_MOUSEMOTION:
            QueueMouseMove(ToScreen(e.motion.x, e.motion.y));
            break;
        case SDL_SYSWMEVENT: {
            // Comes just before SDL's own event for the same press.
            ServerButtonTime seen;
            if (ServerTimeOfButtonEvent(e, &seen)) {
                serverButton_ = seen;
                serverButtonPending_ = true;
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            const bool timed = serverButtonPending_ && serverButton_.button == e.button.button &&
                               serverButton_.down == down;
            serverButtonPending_ = false;
            if (e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT ||
                e.button.button == SDL_BUTTON_MIDDLE) {
                if (timed)
                    QueueMouseButtonAt(ButtonOf(e.button.button), down, ToScreen(e.button.x, e.button.y),
                                       serverButton_.time);
                else
                    QueueMouseButton(ButtonOf(e.button.button), down, ToScreen(e.button.x, e.button.y));
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            POINT p{};
            GetCursorPos(&p);
            QueueMouseWheel(p, e.wheel.y * WHEEL_DELTA);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // The characters come as text input right after the press (none
            // for keys that make no text, or with Ctrl held).
            bool extended = false;
            UINT vk = VirtualKeyOf(e.key.keysym.sym, &extended);
            QueueDisplayKey(vk, e.type == SDL_KEYDOWN, static_cast<UINT>(e.key.keysym.scancode), extended);
            break;
        }
        case SDL_TEXTINPUT:
            QueueText(e.text.text);
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED: {
                stale_ = true;
                const SIZE size = ScreenSizeForWindow(e.window.data1, e.window.data2, scale_);
                const Surface& screen = ScreenSurface();
                if (size.cx != screen.width || size.cy != screen.height)
                    ResizeScreen(size.cx, size.cy);
                break;
            }
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                // Coming back from another program, which may have copied text.
                DesktopClipboardChanged();
                SetDisplayFocus(true);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                SetDisplayFocus(false);
                break;
            case SDL_WINDOWEVENT_EXPOSED:
                // The desktop lost what the window showed.
                stale_ = true;
                Present();
                break;
            default:
                break;
            }
            break;
        case SDL_CLIPBOARDUPDATE:
            DesktopClipboardChanged();
            break;
        // One drop is a begin, a file each, and a complete; a file without a
        // begin is a drop of its own.
        case SDL_DROPBEGIN:
            dropping_ = true;
            dropped_.clear();
            break;
        case SDL_DROPFILE:
            if (e.drop.file != nullptr)
                dropped_.emplace_back(e.drop.file);
            g_sdl.SDL_free(e.drop.file);
            if (!dropping_)
                DeliverDrop();
            break;
        case SDL_DROPTEXT:
            g_sdl.SDL_free(e.drop.file);
            break;
        case SDL_DROPCOMPLETE:
            dropping_ = false;
            DeliverDrop();
            break;
        case SDL_QUIT: {
            // The program's main window closes when no modal loop runs (see
            // RequestQuit); without one, the first shown window is asked.
            if (IsWindow(GetMainWindow())) {
                RequestQuit();
                break;
            }
            HWND main = QuitTarget();
            if (main != nullptr)
                PostMessage(main, WM_CLOSE, 0, 0);
            else
                PostQuitMessage(0);
            break;
        }
        default:
            break;
        }
    }

    SDL_Window* window_ = nullptr;
    std::unique_ptr<SdlSoundDevice> sound_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int texWidth_ = 0;
    int texHeight_ = 0;
    bool stale_ = true; // the window shows nothing of the screen yet, or lost it
    bool fullScreen_ = false;
    SIZE windowedScreen_{0, 0}; // the screen's size before it went full screen
    SIZE windowedWindow_{0, 0}; // the window's size and place then
    POINT windowedPlace_{0, 0};
    static constexpr uint64_t kPumpIntervalUs = 1000;
    bool pumped_ = false;
    uint64_t lastPump_ = 0;
    // The server's time of the button event SDL is about to hand over.
    ServerButtonTime serverButton_;
    bool serverButtonPending_ = false;
    int scale_ = 1;
    std::string title_;
    HICON icon_ = nullptr;
    bool dropping_ = false;
    std::vector<std::string> dropped_;
    std::vector<uint32_t> converted_;
    SDL_Cursor* cursors_[SDL_NUM_SYSTEM_CURSORS] = {};
    SDL_SystemCursor shownCursor_ = SDL_NUM_SYSTEM_CURSORS;
    // The program cursors' display cursors (null: no picture), and the
    // program cursor shown (null while a system shape shows).
    std::vector<std::pair<HCURSOR, SDL_Cursor*>> pictures_;
    HCURSOR shownHandle_ = nullptr;
    bool shown_ = false;
};

} // namespace

std::unique_ptr<Presenter> CreateSdlPresenter(const char* title)
{
    if (!LoadSdl())
        return nullptr;
    auto p = std::make_unique<SdlPresenter>();
    if (!p->Open(title))
        return nullptr;
    return p;
}

bool SdlDisplayWindowSize(int* width, int* height)
{
    if (g_active == nullptr || g_active->Window() == nullptr)
        return false;
    g_sdl.SDL_GetWindowSize(g_active->Window(), width, height);
    return true;
}

int SdlDisplayScale() { return g_active != nullptr ? g_active->Scale() : 0; }

std::string SdlDisplayTitle() { return g_active != nullptr ? g_active->Title() : std::string(); }

HICON SdlDisplayIcon() { return g_active != nullptr ? g_active->Icon() : nullptr; }

HCURSOR SdlDisplayPictureCursor() { return g_active != nullptr ? g_active->PictureShown() : nullptr; }

bool SdlResizeDisplayWindow(int width, int height)
{
    if (g_active == nullptr)
        return false;
    g_sdl.SDL_SetWindowSize(g_active->Window(), width, height);
    g_active->ForgetPump();
    return true;
}

bool SdlInjectMouseButton(int x, int y, bool down)
{
    if (g_active != nullptr)
        g_active->ForgetPump();
    if (g_active == nullptr)
        return false;
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = g_sdl.SDL_GetWindowID(g_active->Window());
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return g_sdl.SDL_PushEvent(&e) == 1;
}

bool SdlInjectDrop(const std::vector<std::string>& files, int x, int y)
{
    if (g_active != nullptr)
        g_active->ForgetPump();
    if (g_active == nullptr)
        return false;
    // The pointer goes where the drop is, as a drag would take it.
    g_sdl.SDL_WarpMouseInWindow(g_active->Window(), x, y);
    const Uint32 id = g_sdl.SDL_GetWindowID(g_active->Window());
    SDL_Event e{};
    e.drop.windowID = id;
    e.type = SDL_DROPBEGIN;
    if (g_sdl.SDL_PushEvent(&e) != 1)
        return false;
    for (const std::string& f : files) {
        e.type = SDL_DROPFILE;
        e.drop.file = g_sdl.SDL_strdup(f.c_str());
        if (g_sdl.SDL_PushEvent(&e) != 1) {
            g_sdl.SDL_free(e.drop.file);
            return false;
        }
    }
    e.type = SDL_DROPCOMPLETE;
    e.drop.file = nullptr;
    return g_sdl.SDL_PushEvent(&e) == 1;
}

bool SdlCopyOnDesktop(const std::string& text)
{
    if (g_active != nullptr)
        g_active->ForgetPump();
    if (g_active == nullptr || g_sdl.SDL_SetClipboardText(text.c_str()) != 0)
        return false;
    SDL_Event e{};
    e.type = SDL_CLIPBOARDUPDATE;
    return g_sdl.SDL_PushEvent(&e) == 1;
}

std::string SdlDesktopClipboardText()
{
    std::string text;
    if (g_active != nullptr)
        g_active->DesktopClipboardText(&text);
    return text;
}

bool SdlInjectKey(int sdlKey, bool down, const char* text)
{
    if (g_active != nullptr)
        g_active->ForgetPump();
    if (g_active == nullptr)
        return false;
    const Uint32 id = g_sdl.SDL_GetWindowID(g_active->Window());
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = id;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = static_cast<SDL_Keycode>(sdlKey);
    if (g_sdl.SDL_PushEvent(&e) != 1)
        return false;
    return !down || text == nullptr || SdlInjectText(text);
}

bool SdlInjectText(const char* text)
{
    if (g_active != nullptr)
        g_active->ForgetPump();
    if (g_active == nullptr || text == nullptr)
        return false;
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = g_sdl.SDL_GetWindowID(g_active->Window());
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    return g_sdl.SDL_PushEvent(&e) == 1;
}

bool SdlInjectQuit()
{
    if (g_active != nullptr)
        g_active->ForgetPump();
    if (g_active == nullptr)
        return false;
    SDL_Event e{};
    e.type = SDL_QUIT;
    return g_sdl.SDL_PushEvent(&e) == 1;
}

} // namespace vl::platform

// SDL's X11 driver talks to D-Bus (input methods, the screen saver) through
// libdbus, which keeps a block of its own allocated for good; SANE's test
// backend, which the scanner tests load, keeps some memory of its own too.
// The leak checker of sanitizer builds is told to pass over them, quietly,
// so that a clean run writes nothing.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libsane-test.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
