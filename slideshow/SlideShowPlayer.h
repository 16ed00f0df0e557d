// Full-screen players: a list of slides shown one after the other on a black
// screen, each drawn in the band order of its transition, advancing after
// the slide's time or on a left click, starting over at the first slide
// when looping, until a key is pressed or the list ends. The play call runs
// its own message loop and returns when the show is over.
//
// OvSlideShowPlayerWnd plays the slides of a contact-sheet selection;
// PlaySlideShowDocument plays the slides of a slide-show document's model
// in a window of class "OvSlideShowWnd". Both windows cover the screen:
// while one exists, an interactive display shows the program full screen.
//
//   OvSlideShowPlayerWnd player(first);
//   player.CreateSlideShowPlayerWindow(loop);   // returns when it ends
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/image/ImageWindows.h"
#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

class SlideItem;
class SlideOwner;

constexpr const char* kSlideShowPlayerClass = "OvSlideShowPlayerWnd";
constexpr const char* kSlideShowDocumentPlayerClass = "OvSlideShowWnd";
constexpr UINT_PTR kSlideShowTimer = 256;
constexpr UINT kSlideShowTimerMs = 500;
// Shown when a slide cannot be rendered.
constexpr UINT kStringSlideCannotBeShown = 12053;
// A transition's bands are spread over about this many frames (one second
// at sixty frames a second), so that the effect can be seen.
constexpr int kTransitionFrames = 60;
constexpr DWORD kTransitionFrameMs = 16;

// What both players share: the slide buffer, where it goes on the screen,
// the play state, the window and its message loop.
class FullScreenSlidePlayer {
public:
    FullScreenSlidePlayer() = default;
    virtual ~FullScreenSlidePlayer();
    FullScreenSlidePlayer(const FullScreenSlidePlayer&) = delete;
    FullScreenSlidePlayer& operator=(const FullScreenSlidePlayer&) = delete;

    virtual void Tick() = 0;
    virtual void SetClicked(int32_t flag) { clicked_ = flag; }
    virtual void SetRunning(int32_t flag) { running_ = flag == 1 ? 1 : 0; }
    // Whole seconds on the tick-count clock since the current slide was drawn.
    virtual uint32_t ElapsedSeconds() const;
    virtual DWORD GetStartTick() const { return startTick_; }
    virtual void SetStartTick(DWORD tick) { startTick_ = tick; }
    virtual void SetShowPending(int32_t flag) { showPending_ = flag; }
    virtual int32_t GetShowPending() const { return showPending_; }
    virtual int32_t GetPrepared() const { return prepared_; }
    virtual int IsRunning() const { return running_; }
    // A current slide that waits for a click.
    virtual int IsManualSlide() const;
    virtual int32_t GetClicked() const { return clicked_; }
    virtual void SetPrepared(int32_t flag) { prepared_ = flag; }
    virtual void SetWindow(HWND window) { display_.window = window; }
    virtual void SetLoop(int32_t flag) { loop_ = flag; }
    virtual int32_t GetLoop() const { return loop_; }
    virtual void SetResult(int16_t code) { result_ = code; }
    virtual int16_t GetResult() const { return result_; }
    virtual void Advance() = 0;
    virtual void ShowCurrent();
    // The window was made: the screen rectangle it covers.
    virtual void SetScreenRect(const RECT& /*rect*/) {}

    // The window's tick: a tick that comes while one is still at work (a
    // render that waits in a message loop of its own) does nothing.
    void TickOnce();

    HWND GetWindow() const { return display_.window; }
    SlideItem* GetCurrent() const { return current_; }
    const LongRect& GetPlacement() const { return placement_; }
    const uint8_t* GetBits() const { return bits_.empty() ? nullptr : bits_.data(); }

protected:
    // Takes the slide size from the first slide, makes the buffer and places
    // the slide on the screen as it is; false when nothing can be played.
    bool PrepareBuffer();
    // Where the slide goes: centred on the screen as it is now.
    void PlaceOnScreen();
    // Makes the window, shows the program full screen (the slide placed
    // again on the grown screen), runs the loop until the show ends, then
    // goes back to the window, destroys the player's window and shows the
    // cursor again.
    void RunWindow(const char* className);
    // Renders the slide into the buffer; false when it cannot be.
    bool Render(SlideItem* slide);

    std::vector<uint8_t> bits_;
    int16_t slideWidth_ = 0;
    int16_t slideHeight_ = 0;
    ImageWindowRecord display_;
    LongRect placement_;
    int16_t marginX_ = 0;
    int16_t marginY_ = 0;
    int16_t screenWidth_ = 0;
    int16_t screenHeight_ = 0;
    SlideItem* current_ = nullptr;
    SlideItem* first_ = nullptr;
    int32_t prepared_ = 0;
    int32_t showPending_ = 0;
    DWORD startTick_ = 0;
    int32_t running_ = 0;
    int32_t clicked_ = 0;
    int32_t loop_ = 0;
    int16_t result_ = 0;
    bool ticking_ = false;
};

// The player of a contact-sheet selection's slides.
class OvSlideShowPlayerWnd : public FullScreenSlidePlayer {
public:
    explicit OvSlideShowPlayerWnd(SlideItem* first);

    void Tick() override;
    void Advance() override;
    // Plays the list; returns when the show is over. A first slide that
    // cannot be rendered, or a later one, shows string 12053 ("This file
    // cannot be read.").
    void CreateSlideShowPlayerWindow(int32_t loop);
};

// The player of a slide-show document: the model's slides from its first,
// with its slide size and loop flag. A slide whose advance is 2 waits for a
// click; a slide's time runs from the end of its drawing; a slide that
// cannot be rendered ends the show without a message.
class SlideShowDocumentPlayer : public FullScreenSlidePlayer {
public:
    explicit SlideShowDocumentPlayer(SlideOwner* model);

    void Tick() override;
    void Advance() override;
    void SetScreenRect(const RECT& rect) override { screen_ = rect; }
    void Play();
    const RECT& GetScreenRect() const { return screen_; }

private:
    SlideOwner* model_;
    RECT screen_{};
};

// Plays the slides of the model full screen; returns when the show ends.
void PlaySlideShowDocument(SlideOwner* model);
