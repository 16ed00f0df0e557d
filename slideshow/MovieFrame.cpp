/*
 * Builds and sizes the window around a playing movie or sound, and carries button presses from a
 * movie's floating transport bar to the windows inside its frame. A frame decides at construction,
 * from a file-wide flag, whether it is a sound frame with the bar inside it or a movie frame with
 * a pop-up. SetMediaSize fits the frame to the media and only then shows the pop-up, which takes
 * its place and title from the frame at its first paint. The flag must therefore be set before the
 * frame is made, and the size before the pop-up is seen.
 */
#include "slideshow/MovieFrame.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/framework/ControlBar.h"
#include "platform/framework/View.h"
#include "platform/win/Controls.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "platform/win/gdi/Gdi.h"
#include "services/EngineServices.h"
#include "services/SystemEnvironment.h"
#include "slideshow/MovieDocument.h"

namespace {

// Keeps its value until the next set, so it has to be right before each frame is constructed;
// later changes don't affect existing frames.
bool g_openAsSound = false;
MediaSoundFlagQuery g_soundFlagQuery = nullptr;

// The pop-up's tool bar and label sit lower than a sound frame's.
constexpr int kSoundBarHeight = 32;
constexpr int kPopUpBarHeight = 36;
constexpr int kLabelLeft = 300;
constexpr int kLabelTop = 5;
constexpr int kLabelRight = 420;

} // namespace

const UINT kMediaTransportButtons[6] = {kCommandMediaPlay,     kCommandMediaPause,       kCommandMediaSeekStart,
                                        kCommandMediaStepBack, kCommandMediaStepForward, kCommandMediaSeekEnd};

void SetOpenMediaAsSound(bool sound) { g_openAsSound = sound; }
bool GetOpenMediaAsSound() { return g_openAsSound; }
void SetMediaSoundFlagQuery(MediaSoundFlagQuery query) { g_soundFlagQuery = query; }
MediaSoundFlagQuery GetMediaSoundFlagQuery() { return g_soundFlagQuery; }

// The limit is 61, so 60 gives "60 sec" and 61 gives "1:1 (min:sec)". Seconds aren't padded with a
// zero.
std::string MediaLengthText(int seconds)
{
    char text[48];
    if (seconds < 61)
        std::snprintf(text, sizeof text, "%d sec", seconds);
    else
        std::snprintf(text, sizeof text, "%d:%d (min:sec)", seconds / 60, seconds % 60);
    return text;
}

// The bar comes first because the label is its child. The callers turn FALSE into -1 from
// OnCreate, which makes the window's creation fail.
BOOL CreateMediaTransportBar(CWnd* parent, CToolBar* bar, CStatic* label, int labelBottom, int height)
{
    if (!bar->Create(parent, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM, AFX_IDW_TOOLBAR))
        return FALSE;
    if (!bar->LoadBitmap(kMediaTransportBitmap) || !bar->SetButtons(kMediaTransportButtons, 6))
        return FALSE;
    // The label is a standard control: its class is made on first use.
    vl::platform::RegisterControlClasses();
    const RECT place{kLabelLeft, kLabelTop, kLabelRight, labelBottom};
    if (!label->Create("", WS_CHILD | WS_VISIBLE, place, bar, 0xFFFF))
        return FALSE;
    bar->SetHeight(height);
    return TRUE;
}

// ---- Pop-up ---------------------------------------------------------------------------------

OvAviPopUpFrame::OvAviPopUpFrame() = default;
// Destroys the window here, while the tool bar and label members still exist; they are destructed
// after this body.
OvAviPopUpFrame::~OvAviPopUpFrame()
{
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

BOOL OvAviPopUpFrame::CreatePopup(OvAviFrameWnd* owner)
{
    if (owner == nullptr || owner->GetSafeHwnd() == nullptr)
        return FALSE;
    static const char* const className =
        AfxRegisterWndClass(CS_OWNDC | CS_SAVEBITS, nullptr, ::GetSysColorBrush(COLOR_BTNFACE), nullptr);
    RECT frame{};
    owner->GetWindowRect(&frame);
    const int caption = ::GetSystemMetrics(SM_CYCAPTION);
    // Set before CreateEx because messages can reach the window during creation.
    owner_ = owner;
    // Created without WS_VISIBLE, so it stays hidden until SetMediaSize shows it. With the owner's
    // top at 200 and a 19-pixel caption, it starts at 143 and is 57 high.
    return CreateEx(0, className, "", WS_POPUP | WS_CAPTION, frame.left, frame.top - 2 - caption - kPopUpBarHeight,
                    421, caption + kPopUpBarHeight + 2, owner->GetSafeHwnd(), nullptr);
}

int OvAviPopUpFrame::OnCreate(CREATESTRUCT* cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    return CreateMediaTransportBar(this, &toolBar_, &label_, 34, kPopUpBarHeight) ? 0 : -1;
}

void OvAviPopUpFrame::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // A size message can come before OnCreate has made the bar.
    if (toolBar_.GetSafeHwnd() != nullptr)
        toolBar_.MoveWindow(0, 0, cx, cy, TRUE);
}

void OvAviPopUpFrame::OnPaint()
{
    // Placement happens once, at the first paint, when the owner has its final position and title.
    // The flag is set before MoveWindow so that a repaint caused by the move doesn't place it
    // again. With the owner's top at 200 and a 19-pixel caption, the bottom edge lands at 198,
    // leaving the 2-pixel gap.
    if (placed_ == 0 && owner_ != nullptr && owner_->GetSafeHwnd() != nullptr) {
        placed_ = 1;
        RECT frame{};
        owner_->GetWindowRect(&frame);
        const int height = ::GetSystemMetrics(SM_CYCAPTION) + kPopUpBarHeight;
        MoveWindow(frame.left, frame.top - 2 - height, 420, height, TRUE);
        SetWindowText(static_cast<LPCSTR>(owner_->GetWindowText()));
    }
    CWnd::OnPaint();
}

BOOL OvAviPopUpFrame::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (std::find(std::begin(kMediaTransportButtons), std::end(kMediaTransportButtons), id) !=
        std::end(kMediaTransportButtons)) {
        // Every window inside the frame hears it; the movie view acts on it.
        if (owner_ != nullptr && owner_->GetSafeHwnd() != nullptr)
            owner_->SendMessageToDescendants(WM_COMMAND, id, 0, TRUE, FALSE);
        // Transport commands count as handled even when there is no owner window to receive them.
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

LRESULT OvAviPopUpFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The pop-up never looks inactive and never takes the focus.
    if (msg == WM_NCACTIVATE)
        return TRUE;
    return CWnd::WindowProc(msg, wParam, lParam);
}

// ---- Frame ----------------------------------------------------------------------------------

OvAviFrameWnd::OvAviFrameWnd() : sound_(GetOpenMediaAsSound() ? 1 : 0) { SetStripPresent(false); }

OvAviFrameWnd::~OvAviFrameWnd() = default;

int OvAviFrameWnd::OnCreate(CREATESTRUCT* cs)
{
    if (OvToolbarFrameWnd::OnCreate(cs) == -1)
        return -1;
    if (sound_ != 0)
        return CreateMediaTransportBar(this, &toolBar_, &label_, kSoundBarHeight, kSoundBarHeight) ? 0 : -1;
    // The result is not checked: a movie frame opens even without its pop-up, so later uses test
    // the pop-up's handle first.
    popUp_.CreatePopup(this);
    return 0;
}

void OvAviFrameWnd::OnDestroy()
{
    if (popUp_.GetSafeHwnd() != nullptr)
        popUp_.DestroyWindow();
    OvToolbarFrameWnd::OnDestroy();
}

// Calls CMDIChildWnd directly, bypassing the layout of OvToolbarFrameWnd.
void OvAviFrameWnd::RecalcLayout(BOOL notify) { CMDIChildWnd::RecalcLayout(notify); }

void OvAviFrameWnd::SetLengthText(int seconds)
{
    const std::string text = MediaLengthText(seconds);
    CStatic& label = sound_ != 0 ? label_ : popUp_.LengthLabel();
    if (label.GetSafeHwnd() != nullptr)
        label.SetWindowText(text.c_str());
}

void OvAviFrameWnd::SetMediaSize(int width, int height)
{
    const bool newShell = UseNewShellLook() != 0;
    const int edgeX = ::GetSystemMetrics(newShell ? SM_CXEDGE : SM_CXFRAME);
    const int edgeY = ::GetSystemMetrics(newShell ? SM_CYEDGE : SM_CYFRAME);
    const int caption = ::GetSystemMetrics(SM_CYCAPTION);
    const int border = ::GetSystemMetrics(SM_CYBORDER);
    // Scales the height as if the width grew to 420: 210 x 10 gives a height of 20. The width
    // itself is raised further down, and the test for a positive width prevents a division by
    // zero.
    if (sound_ != 0 && width > 0 && width < kSoundFrameMinimumWidth)
        height = static_cast<int>(420.0 / width * height);
    int outerWidth = width + 2 * edgeX;
    // For a 320 x 240 movie with edges of 2, a caption of 19 and a border of 1, the outer size is
    // 324 x 262.
    int outerHeight = height + caption + 2 * edgeY - border + (sound_ != 0 ? kSoundBarHeight : 0);
    // A sound frame is never made smaller than it may be dragged to.
    if (sound_ != 0) {
        const POINT least = SoundMinimumTrackSize();
        outerWidth = std::max<int>(outerWidth, least.x);
        outerHeight = std::max<int>(outerHeight, least.y);
    }

    RECT place{};
    GetWindowRect(&place);
    // GetWindowRect gives screen coordinates, but MoveWindow on a child takes the parent's client
    // coordinates. Without the mapping the frame would shift by the parent's origin.
    if (HWND parent = ::GetParent(GetSafeHwnd()))
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
    int top = place.top;
    if (sound_ == 0)
        top = std::max(top, kMovieFrameMinimumTop);
    MoveWindow(place.left, top, outerWidth, outerHeight, TRUE);
    // Shown after the move, so its first paint reads the frame's new position; SW_SHOWNA leaves
    // the activation where it is.
    if (popUp_.GetSafeHwnd() != nullptr)
        popUp_.ShowWindow(SW_SHOWNA);
}

void OvAviFrameWnd::OnGetMinMaxInfo(MINMAXINFO* info)
{
    if (info == nullptr)
        return;
    if (sound_ != 0)
        info->ptMinTrackSize = SoundMinimumTrackSize();
    CMDIChildWnd::OnGetMinMaxInfo(info);
}

// Used both for dragging and by SetMediaSize, so the two limits agree. The result depends on when
// it is called, since the height drops once a view is active.
POINT OvAviFrameWnd::SoundMinimumTrackSize() const
{
    return POINT{kSoundFrameMinimumWidth, GetActiveView() != nullptr ? 32 : 96};
}

void OvAviFrameWnd::OnSize(UINT type, int cx, int cy)
{
    CMDIChildWnd::OnSize(type, cx, cy);
    // The cast gives null while no view is active, as during creation, and the video window is
    // then left alone.
    if (auto* view = dynamic_cast<OvAviMFCView*>(GetActiveView()))
        view->FitVideoWindow();
}
