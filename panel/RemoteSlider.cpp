#include "panel/RemoteSlider.h"

#include <algorithm>
#include <utility>

#include "imaging/display/ScreenPalettes.h"
#include "panel/FiveStateButton.h"
#include "panel/PanelShellCalls.h"
#include "panel/RemotePanelPage.h"
#include "platform/framework/BitmapButton.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "services/DibResources.h"

namespace {

SIZE SizeOf(const CBitmap& bitmap)
{
    BITMAP info{};
    if (bitmap.GetSafeHandle() == nullptr || GetObject(bitmap.GetSafeHandle(), sizeof info, &info) == 0)
        return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

bool LoadInto(CBitmap& bitmap, UINT id)
{
    bitmap.DeleteObject();
    HBITMAP loaded = AfxLoadResourceBitmap(MAKEINTRESOURCE(id & 0xFFFF));
    return loaded != nullptr && bitmap.Attach(loaded);
}

} // namespace

CRemoteSlider::CRemoteSlider() { LoadInto(thumbBitmap_, kSliderThumbBitmap); }

CRemoteSlider::~CRemoteSlider()
{
    trackBitmap_.DeleteObject();
    thumbBitmap_.DeleteObject();
}

BOOL CRemoteSlider::SetUpSlider(int16_t minimum, int16_t maximum, UINT trackBitmapId, RemotePanelPage* owner)
{
    minimum_ = minimum;
    maximum_ = maximum;
    flags_ = 0;
    if (maximum_ < minimum_) {
        flags_ |= kReversed;
        std::swap(minimum_, maximum_);
    }
    owner_ = owner;
    scale_ = 1;
    if (m_hWnd == nullptr)
        return FALSE;
    SetRange(minimum_, maximum_, FALSE);
    trackBitmapId_ = trackBitmapId;
    const bool loaded = LoadInto(trackBitmap_, trackBitmapId);
    const SIZE track = SizeOf(trackBitmap_);
    if (!loaded || track.cx <= 0 || track.cy <= 0) {
        // Positions come from the track's width: without one there are none.
        trackRect_ = RECT{0, 0, 0, 0};
        ShowWindow(SW_HIDE);
        return FALSE;
    }
    // Hidden: the page shows it with the page.
    SetWindowPos(nullptr, 0, 0, track.cx, track.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    ShowOwnerValue();
    trackRect_ = RECT{0, 0, track.cx, track.cy};
    scale_ = std::max<int32_t>(1, (static_cast<int32_t>(maximum_) - minimum_) * 100 / track.cx);
    if (thumbBitmap_.GetSafeHandle() == nullptr)
        LoadInto(thumbBitmap_, kSliderThumbBitmap);
    const SIZE thumb = SizeOf(thumbBitmap_);
    thumbWidth_ = static_cast<int16_t>(std::clamp<LONG>(thumb.cx, 0, 0x7FFF));
    thumbHeight_ = static_cast<int16_t>(std::clamp<LONG>(thumb.cy, 0, 0x7FFF));
    thumbOffset_ = static_cast<int16_t>(thumbWidth_ / 32);
    return TRUE;
}

void CRemoteSlider::ShowOwnerValue()
{
    if (owner_ == nullptr || m_hWnd == nullptr)
        return;
    int value = owner_->GetControlValue(GetDlgCtrlID());
    if (value == -1)
        return;
    if (Reversed())
        value = maximum_ - value;
    SetPos(value);
    Invalidate(TRUE);
}

void CRemoteSlider::RefreshFromOwner()
{
    ShowOwnerValue();
    if (m_hWnd != nullptr)
        Invalidate(TRUE);
}

void CRemoteSlider::OnKillFocus(CWnd* newWnd)
{
    // The page learns the value of the slider's own presses and keys here.
    ReportPosition();
    CSliderCtrl::OnKillFocus(newWnd);
}

void CRemoteSlider::OnLButtonDown(UINT flags, CPoint point)
{
    flags_ |= kDragging;
    CSliderCtrl::OnLButtonDown(flags, point);
}

void CRemoteSlider::OnLButtonUp(UINT flags, CPoint point)
{
    flags_ &= static_cast<uint16_t>(~kDragging);
    CSliderCtrl::OnLButtonUp(flags, point);
}

void CRemoteSlider::OnMouseMove(UINT flags, CPoint point)
{
    // The thumb follows the pointer while the button is held; the trackbar
    // keeps the position within its range.
    if (PanelAppActive() == 0 || (flags & MK_LBUTTON) == 0)
        return;
    const int before = GetPos();
    SendMessage(TBM_SETPOS, TRUE, minimum_ + scale_ * point.x / 100);
    // A press begun beside the slider carries the thumb along without ever
    // giving the slider the focus, so no focus loss would report the value
    // it now shows: report it at once.
    if (GetPos() != before && ::GetFocus() != m_hWnd)
        ReportPosition();
}

void CRemoteSlider::ReportPosition()
{
    int position = GetPos();
    if (Reversed())
        position = maximum_ - position;
    if (owner_ != nullptr)
        owner_->OnControlValue(position, GetDlgCtrlID());
}

void CRemoteSlider::OnTimer(UINT_PTR id)
{
    // The trackbar pages towards the place first pressed while the button
    // is held; while dragging the thumb follows the pointer alone.
    if (Dragging())
        return;
    CSliderCtrl::OnTimer(id);
}

void CRemoteSlider::OnPaint()
{
    CPaintDC dc(this);
    const RECT former = thumbRect_;
    const int position = GetPos();
    int x = (position - minimum_) * 100 / scale_ - thumbOffset_;
    if (x + thumbWidth_ > trackRect_.right)
        x = trackRect_.right - thumbWidth_;
    if (x < 0)
        x = 0;
    thumbRect_ = RECT{x, trackRect_.bottom - thumbHeight_, x + thumbWidth_, trackRect_.bottom};
    // While dragging the thumb's old and new places are painted again; only
    // when it moved, or every paint would ask for the next one.
    if (Dragging() && !EqualRect(&former, &thumbRect_)) {
        InvalidateRect(&former, TRUE);
        InvalidateRect(&thumbRect_, TRUE);
    }
    DrawSliderBitmap(dc.GetSafeHdc(), trackBitmap_, trackBitmapId_, trackRect_);
    DrawSliderBitmap(dc.GetSafeHdc(), thumbBitmap_, kSliderThumbBitmap, thumbRect_);
}

BOOL CRemoteSlider::OnEraseBkgnd(CDC* dc)
{
    if (dc != nullptr)
        DrawSliderBitmap(dc->GetSafeHdc(), trackBitmap_, trackBitmapId_, trackRect_);
    return FALSE;
}

void CRemoteSlider::DrawSliderBitmap(HDC dc, CBitmap& bitmap, UINT resourceId, const RECT& rect)
{
    if (dc == nullptr || IsRectEmpty(&rect))
        return;
    if (GetEnginePalette() != nullptr) {
        BlitResourceBitmap(dc, static_cast<int>(resourceId & 0xFFFF), rect.left, rect.top);
        return;
    }
    if (bitmap.GetSafeHandle() != nullptr)
        CopyPanelBitmap(dc, static_cast<HBITMAP>(bitmap.GetSafeHandle()), rect);
}
