// A bitmap slider of the side panel on the system trackbar: a track bitmap
// with a thumb bitmap (553) on it. It asks its page for the value to show
// and tells the page the new value when the focus leaves it. A slider set up
// with its maximum first (64, 0) runs backwards: the page's 0 lies at the
// right end.
//
//   CRemoteSlider size;
//   size.SubclassDlgItem(IDC_SIZE, panelBar);
//   size.SetUpSlider(5, 100, 653, page);   // hidden: the page shows it
#pragma once

#include <cstdint>

#include "platform/framework/ControlWrappers.h"
#include "platform/framework/Dc.h"

class RemotePanelPage;

constexpr UINT kSliderThumbBitmap = 553;
// The tracks of the panel's sliders.
constexpr UINT kSliderTrackPlain = 653;
constexpr UINT kSliderTrackDarkToLight = 654;
constexpr UINT kSliderTrackGreyToColour = 655;
constexpr UINT kSliderTrackCoolToWarm = 686;

class CRemoteSlider : public CSliderCtrl {
    VL_RUNTIME_CLASS(CRemoteSlider, CSliderCtrl)
public:
    // Loads the thumb (bitmap 553 of the resource library).
    CRemoteSlider();
    ~CRemoteSlider() override;

    // Range, track and page; the window takes the track's size and is
    // hidden, and shows the page's value. FALSE (the slider stays hidden)
    // when the track cannot be loaded or has no width.
    BOOL SetUpSlider(int16_t minimum, int16_t maximum, UINT trackBitmapId, RemotePanelPage* owner);
    // Asks the page for the value again and redraws.
    void RefreshFromOwner();

    int32_t Scale() const { return scale_; }
    int16_t Minimum() const { return minimum_; }
    int16_t Maximum() const { return maximum_; }
    bool Reversed() const { return (flags_ & kReversed) != 0; }
    bool Dragging() const { return (flags_ & kDragging) != 0; }
    const RECT& ThumbRect() const { return thumbRect_; }
    const RECT& TrackRect() const { return trackRect_; }

protected:
    void OnKillFocus(CWnd* newWnd) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    void ShowOwnerValue();
    // Tells the owner the value the thumb shows.
    void ReportPosition();
    void DrawSliderBitmap(HDC dc, CBitmap& bitmap, UINT resourceId, const RECT& rect);

    static constexpr uint16_t kDragging = 0x0001;
    static constexpr uint16_t kReversed = 0x0002;

    RemotePanelPage* owner_ = nullptr;
    CBitmap trackBitmap_;
    CBitmap thumbBitmap_;
    RECT trackRect_{};
    int32_t scale_ = 1; // never 0: positions and pixels are divided by it
    RECT thumbRect_{};
    int16_t thumbOffset_ = 0;
    int16_t thumbWidth_ = 0;
    int16_t thumbHeight_ = 0;
    int16_t minimum_ = 0;
    int16_t maximum_ = 0;
    UINT trackBitmapId_ = 0;
    uint16_t flags_ = 0;
};
