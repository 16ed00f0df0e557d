/*
 * Plays a run of slides full screen in a black window, holding one rendered slide at a time in a
 * shared pixel buffer. RunWindow creates the window and pumps messages until the running flag
 * drops. The window procedure turns timer messages and clicks into TickOnce, and each player's
 * Tick then decides whether to render ahead, draw or advance. PrepareBuffer must come first,
 * because it sizes the buffer and sets the current slide; the first slide is then rendered and
 * marked both prepared and pending, so that the first tick draws it.
 */
#include "slideshow/SlideShowPlayer.h"

#include <memory>
#include <new>

#include "platform/framework/WinApp.h"
#include "platform/win/Clock.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Modal.h"
#include "platform/win/Presenter.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "slideshow/SlideItem.h"
#include "slideshow/SlideTransition.h"

namespace {

LRESULT PlayerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Registers the class once per run; false when that fails.
bool RegisterPlayerClass(const char* className)
{
    // A second show finds the class already there and stops here. Registering the same name again
    // would fail and keep the show from starting.
    WNDCLASS existing{};
    if (GetClassInfo(GetEngineResourceInstance(), className, &existing))
        return true;
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = PlayerWindowProc;
    // Room for one pointer: WM_CREATE stores the player there and PlayerOf reads it back. The
    // bytes start as zero, so PlayerOf gives null until then, which is why the handlers test for
    // it.
    wc.cbWndExtra = sizeof(void*);
    wc.hInstance = GetEngineResourceInstance();
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = className;
    return RegisterClass(&wc) != 0;
}

FullScreenSlidePlayer* PlayerOf(HWND hwnd)
{
    return reinterpret_cast<FullScreenSlidePlayer*>(GetWindowLongPtr(hwnd, 0));
}

// The window's client area covers the screen exactly; its border lies
// outside.
void CoverScreen(HWND hwnd)
{
    // The wanted client area is grown by the border the styles ask for. With a one-pixel border, a
    // 1920 by 1080 screen gives a window at -1, -1 of 1922 by 1082.
    RECT frame{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLong(hwnd, GWL_EXSTYLE)));
    MoveWindow(hwnd, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
}

LRESULT PlayerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        auto* create = reinterpret_cast<CREATESTRUCT*>(lParam);
        auto* player = static_cast<FullScreenSlidePlayer*>(create->lpCreateParams);
        // The pointer is the one RunWindow passed as the last argument of CreateWindowEx. It must
        // be stored before the timer's first message, which looks the player up.
        SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(player));
        SetTimer(hwnd, kSlideShowTimer, kSlideShowTimerMs, nullptr);
        CoverScreen(hwnd);
        SetCapture(hwnd);
        // ShowCursor works on a counter, so this hide needs the matching show at the end of
        // RunWindow.
        ShowCursor(FALSE);
        player->SetWindow(hwnd);
        player->SetScreenRect(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
        // CreateWindowEx sends WM_CREATE before it returns, so the flag is already set when
        // RunWindow reaches its loop.
        player->SetRunning(1);
        return 0;
    }
    case WM_DISPLAYCHANGE:
        // The screen took another size (the display going full screen or
        // back): the window covers it again, painted black at once.
        CoverScreen(hwnd);
        if (FullScreenSlidePlayer* player = PlayerOf(hwnd))
            player->SetScreenRect(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        return 0;
    case WM_DESTROY:
        // The player may outlive its window, so it drops the handle here, and the cleared flag
        // ends the loop in RunWindow.
        if (FullScreenSlidePlayer* player = PlayerOf(hwnd)) {
            player->SetWindow(nullptr);
            player->SetRunning(0);
        }
        KillTimer(hwnd, kSlideShowTimer);
        ReleaseCapture();
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_PAINT: {
        // The class background keeps the screen black.
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // The key is not looked at: whichever is pressed ends the show. Only the flag changes here;
    // RunWindow leaves its loop and destroys the window itself.
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (FullScreenSlidePlayer* player = PlayerOf(hwnd); player != nullptr && player->IsRunning())
            player->SetRunning(0);
        return 0;
    case WM_TIMER:
        if (FullScreenSlidePlayer* player = PlayerOf(hwnd); player != nullptr && player->IsRunning())
            player->TickOnce();
        return 0;
    case WM_LBUTTONDOWN:
        if (FullScreenSlidePlayer* player = PlayerOf(hwnd); player != nullptr && player->IsRunning()) {
            // The click is stored before the tick, so if TickOnce returns early because a tick is
            // still running, a later timer tick still finds it.
            player->SetClicked(1);
            player->TickOnce();
        }
        return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// Shows the frame drawn so far and waits for the next one: the display's
// next refresh on an interactive display, the layer clock's frame time
// otherwise.
void NextTransitionFrame()
{
    vl::platform::CurrentPresenter().Present();
    Sleep(kTransitionFrameMs);
}

// How many bands the transition hands out for a slide of the size.
int CountBands(int32_t id, int16_t width, int16_t height)
{
    // Counting uses up a transition, so it runs on an object of its own and ShowCurrent draws with
    // another. Begin supplies the first band, hence the count starts at 1: three successful Next
    // calls make 4.
    std::unique_ptr<SlideTransition> transition(CreateSlideTransition(id));
    if (!transition)
        return 0;
    ShortRect band(0, 0, width, height);
    transition->Begin(&band);
    int count = 1;
    while (transition->Next(&band))
        ++count;
    return count;
}

} // namespace

// ---- Shared --------------------------------------------------------------------------

FullScreenSlidePlayer::~FullScreenSlidePlayer()
{
    if (display_.window != nullptr && IsWindow(display_.window))
        DestroyWindow(display_.window);
}

void FullScreenSlidePlayer::TickOnce()
{
    // Drawing a transition takes many frames inside one Tick. A tick arriving meanwhile is
    // dropped, since a nested one could change the current slide or overwrite the buffer being
    // drawn.
    if (ticking_)
        return;
    ticking_ = true;
    Tick();
    ticking_ = false;
}

uint32_t FullScreenSlidePlayer::ElapsedSeconds() const
{
    // Both times are cut to whole seconds before subtracting. A start at 12900 ms and a current
    // time of 17100 ms give 17 - 12 = 5, after 4.2 seconds.
    return GetTickCount() / 1000u - static_cast<uint32_t>(startTick_ / 1000u);
}

int FullScreenSlidePlayer::IsManualSlide() const
{
    return current_ != nullptr && current_->GetAutoAdvance() == 0;
}

bool FullScreenSlidePlayer::PrepareBuffer()
{
    if (first_ == nullptr)
        return false;
    // The first slide sets the size for the whole show. Later slides are rendered into the same
    // buffer, so they must not need more room than this one.
    slideWidth_ = first_->GetWidth();
    slideHeight_ = first_->GetHeight();
    if (slideWidth_ <= 0 || slideHeight_ <= 0)
        return false;
    try {
        // Three bytes per pixel: 512 by 384 takes 589824 bytes. The cast comes first so that the
        // product is computed as size_t.
        bits_.assign(static_cast<size_t>(slideWidth_) * slideHeight_ * 3, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    display_.viewMask = 135;
    display_.zoomCode = 0;
    display_.zoomNumerator = display_.zoomDenominator = 1;
    marginX_ = marginY_ = 0;
    PlaceOnScreen();
    current_ = first_;
    return true;
}

void FullScreenSlidePlayer::PlaceOnScreen()
{
    screenWidth_ = static_cast<int16_t>(GetSystemMetrics(SM_CXSCREEN));
    screenHeight_ = static_cast<int16_t>(GetSystemMetrics(SM_CYSCREEN));
    // Centres the slide: 512 by 384 on 1920 by 1080 gives left 704 and top 348. A slide wider than
    // the screen gets a negative left and sticks out equally on both sides.
    const LONG left = (screenWidth_ - marginX_ - slideWidth_) / 2;
    const LONG top = (screenHeight_ - marginY_ - slideHeight_) / 2;
    placement_ = LongRect(left, top, left + slideWidth_, top + slideHeight_);
}

bool FullScreenSlidePlayer::Render(SlideItem* slide)
{
    return slide != nullptr && slide->RenderInto(bits_.data()) != 0;
}

void FullScreenSlidePlayer::RunWindow(const char* className)
{
    HWND hwnd = CreateWindowEx(0, className, "", WS_POPUP | WS_BORDER, 0, 0, 1, 1, nullptr, nullptr,
                               GetEngineResourceInstance(), this);
    if (hwnd != nullptr) {
        display_.window = hwnd;
        ShowWindow(hwnd, SW_SHOW);
        UpdateWindow(hwnd);
        // An interactive display shows the program full screen while the
        // show runs, so the screen is the display's size. The window is
        // shown black first, so that the display carries black, not the
        // program's desktop, while it grows; the window then covers the
        // grown screen.
        vl::platform::CurrentPresenter().Present();
        vl::platform::CurrentPresenter().SetFullScreen(true);
        PlaceOnScreen();
    }
    // Ends the progress the caller began, also when no window could be created.
    UpdateProgress(kProgressEnd, 0);
    SetStartTick(GetTickCount());
    if (hwnd != nullptr) {
        // Messages are waited for, not polled: the loop sleeps until input
        // or the next timer tick.
        vl::platform::EnterModalLoop(hwnd);
        while (running_ && IsWindow(hwnd)) {
            MSG msg;
            bool any = false;
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                any = true;
                if (msg.message == WM_QUIT) {
                    // The quit message is posted again so that the program's outer loop receives
                    // it too, after this loop has ended.
                    PostQuitMessage(static_cast<int>(msg.wParam));
                    running_ = 0;
                    break;
                }
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            if (!running_ || !IsWindow(hwnd))
                break;
            // A quit signal ends the show as Escape does.
            if (vl::platform::QuitCancelsModalWindows()) {
                SetRunning(0);
                break;
            }
            // Idling happens only after a pass that found no message, so waiting input is handled
            // first.
            if (!any && !vl::platform::ModalIdle(hwnd))
                break;
        }
        vl::platform::LeaveModalLoop(hwnd);
    }
    // Back in its window while the player still covers the screen, shown
    // black first: the display carries black, not the last slide, to the
    // window's place until the desktop has been painted again.
    if (display_.window != nullptr && IsWindow(display_.window)) {
        RedrawWindow(display_.window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        vl::platform::CurrentPresenter().Present();
    }
    vl::platform::CurrentPresenter().SetFullScreen(false);
    if (display_.window != nullptr && IsWindow(display_.window))
        DestroyWindow(display_.window);
    display_.window = nullptr;
    running_ = 0;
    // The pixels are given back after the show, so another run needs PrepareBuffer again.
    bits_.clear();
    bits_.shrink_to_fit();
    ShowCursor(TRUE);
}

void FullScreenSlidePlayer::ShowCurrent()
{
    if (current_ == nullptr)
        return;
    const int32_t id = current_->GetTransition();
    std::unique_ptr<SlideTransition> transition(CreateSlideTransition(id));
    display_.dc = nullptr;
    const int bands = transition ? CountBands(id, slideWidth_, slideHeight_) : 0;
    // Rounds up so that the bands fit into the planned frames. If that were 30 frames, 100 bands
    // would give 129 / 30 = 4 per frame, done in 25. Without a transition both values are 0.
    const int perFrame = bands > 0 ? (bands + kTransitionFrames - 1) / kTransitionFrames : 0;
    current_->DrawBands(&display_, POINT{placement_.left, placement_.top}, bits_.data(), transition.get(), perFrame,
                        NextTransitionFrame);
    transition.reset();
    // The slide's seconds count from the end of its transition, not from its start. Clearing the
    // prepared flag lets the next tick render the following slide over this one.
    SetStartTick(GetTickCount());
    SetPrepared(0);
}

// ---- Contact-sheet player ----------------------------------------------------------------

OvSlideShowPlayerWnd::OvSlideShowPlayerWnd(SlideItem* first)
{
    first_ = first;
}

void OvSlideShowPlayerWnd::CreateSlideShowPlayerWindow(int32_t loop)
{
    if (!PrepareBuffer())
        return;
    if (!RegisterPlayerClass(kSlideShowPlayerClass))
        return;
    UpdateProgress(kProgressBegin, 0);
    // Rendering before the window exists means that a failure on the first slide is reported
    // without the screen ever going black.
    if (!Render(current_)) {
        UpdateProgress(kProgressEnd, 0);
        AfxMessageBox(kStringSlideCannotBeShown);
        return;
    }
    SetPrepared(1);
    SetResult(0);
    SetShowPending(1);
    loop_ = loop;
    SetClicked(0);
    RunWindow(kSlideShowPlayerClass);
    // A slide that failed during the show left -1 in the result. The message waits until RunWindow
    // has taken the full-screen window away.
    if (result_ != 0)
        AfxMessageBox(kStringSlideCannotBeShown);
}

void OvSlideShowPlayerWnd::Tick()
{
    if (current_ == nullptr) {
        SetRunning(0);
        return;
    }
    // Renders the next slide while the current one is still on screen, so that advancing only has
    // to draw. At the end of a show that does not loop there is no candidate and the buffer stays
    // as it is.
    if (!prepared_) {
        SlideItem* candidate = current_->NextShown();
        if (candidate == nullptr && loop_)
            candidate = first_;
        if (candidate != nullptr) {
            if (Render(candidate)) {
                prepared_ = 1;
            } else {
                running_ = 0;
                result_ = -1;
                return;
            }
        }
    }
    // The pending slide is the one in the buffer, which holds because the caller set the prepared
    // flag too; otherwise the step above would have replaced it. A click made by now stays stored
    // for the next tick.
    if (showPending_) {
        showPending_ = 0;
        ShowCurrent();
        return;
    }
    if (IsManualSlide()) {
        if (clicked_) {
            clicked_ = 0;
            Advance();
        }
        return;
    }
    if (clicked_) {
        clicked_ = 0;
        Advance();
        return;
    }
    // Only the value 1 runs on time. Values other than 0 and 1 get past the manual test but still
    // advance by click alone.
    if (current_->GetAutoAdvance() == 1 && static_cast<uint32_t>(current_->GetSeconds()) <= ElapsedSeconds())
        Advance();
}

void OvSlideShowPlayerWnd::Advance()
{
    SlideItem* next = current_ != nullptr ? current_->NextShown() : nullptr;
    if (next == nullptr && loop_)
        next = first_;
    if (next == nullptr) {
        current_ = nullptr;
        SetRunning(0);
        return;
    }
    current_ = next;
    // A prepared buffer already holds this slide, because Tick picks its candidate by the same
    // rule: the next shown one, or the first when looping.
    if (!prepared_ && !Render(current_)) {
        running_ = 0;
        result_ = -1;
        return;
    }
    SetStartTick(GetTickCount());
    ShowCurrent();
}

// ---- Document player ----------------------------------------------------------------------

SlideShowDocumentPlayer::SlideShowDocumentPlayer(SlideOwner* model) : model_(model)
{
    // If no slide remains after the hidden ones are skipped, first_ is null, PrepareBuffer fails
    // and Play returns without opening a window.
    first_ = model != nullptr ? model->GetFirstSlide() : nullptr;
    // Hidden slides (undone additions) are not played.
    while (first_ != nullptr && first_->GetEditKind() == kSlideEditHidden)
        first_ = first_->GetNext();
}

void SlideShowDocumentPlayer::Play()
{
    if (model_ == nullptr || !PrepareBuffer())
        return;
    if (!RegisterPlayerClass(kSlideShowDocumentPlayerClass))
        return;
    UpdateProgress(kProgressBegin, 0);
    Render(current_);
    SetPrepared(1);
    SetShowPending(1);
    // The loop setting is read once, so a change in the model during the show has no effect on it.
    loop_ = model_->GetLoop();
    SetClicked(0);
    RunWindow(kSlideShowDocumentPlayerClass);
}

void SlideShowDocumentPlayer::Tick()
{
    if (current_ == nullptr) {
        SetRunning(0);
        return;
    }
    if (!prepared_) {
        SlideItem* candidate = current_->NextShown();
        if (candidate == nullptr && loop_)
            candidate = first_;
        // A failed render does not end the show here: the flag stays 0 and the next tick tries
        // again. Advance makes the final decision.
        if (candidate != nullptr && Render(candidate))
            prepared_ = 1;
    }
    if (showPending_) {
        showPending_ = 0;
        ShowCurrent();
        return;
    }
    const int16_t advance = current_->GetAutoAdvance();
    // Both 0 and 2 mean waiting for a click, however long the slide has been showing.
    if (advance == 0 || advance == 2) {
        if (clicked_) {
            clicked_ = 0;
            Advance();
        }
        return;
    }
    if (clicked_) {
        clicked_ = 0;
        Advance();
        return;
    }
    if (advance == 1 && static_cast<uint32_t>(current_->GetSeconds()) <= ElapsedSeconds())
        Advance();
}

void SlideShowDocumentPlayer::Advance()
{
    SlideItem* next = current_ != nullptr ? current_->NextShown() : nullptr;
    if (next == nullptr && loop_)
        next = first_;
    if (next == nullptr) {
        current_ = nullptr;
        SetRunning(0);
        return;
    }
    current_ = next;
    // Renders even when Tick has already prepared the slide, so its current content is drawn. A
    // failure ends the show without a message.
    if (!Render(current_)) {
        SetRunning(0);
        return;
    }
    current_->SetShown(1);
    ShowCurrent();
}

void PlaySlideShowDocument(SlideOwner* model)
{
    // The player can live on the stack because Play returns only after the message loop has ended,
    // so the window never holds a pointer to a player that is gone.
    SlideShowDocumentPlayer player(model);
    player.Play();
}
