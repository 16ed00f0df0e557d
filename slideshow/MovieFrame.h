// The frame of movie and sound windows, sized to the picture (a movie) or
// to a strip of transport buttons with the length (a sound), and the small
// transport window that floats above a movie's frame.
//
//   pop-up (movies)    +---------------------------------+
//                      | >  ||  |<<  <  >  >>|  1:10 (min:sec)
//                      +---------------------------------+   2 px
//   frame              +---------------------------------+
//                      | caption                         |
//                      | picture (the video window)      |
#pragma once

#include <cstdint>

#include "imagedoc/OvToolbarFrameWnd.h"
#include "platform/framework/ControlWrappers.h"
#include "platform/framework/ToolBar.h"

// The bitmap of the six transport buttons.
constexpr UINT kMediaTransportBitmap = 1129;
// A sound frame is at least this wide.
constexpr int kSoundFrameMinimumWidth = 420;
// A movie frame's top is never above this (in the MDI client area).
constexpr int kMovieFrameMinimumTop = 82;

// Set by the template before it makes the frame of a sound; the frame
// copies it when it is made.
void SetOpenMediaAsSound(bool sound);
bool GetOpenMediaAsSound();
// The application's open-as-sound flag, for documents made without a file
// (the application installs it at start; none: movies).
using MediaSoundFlagQuery = int32_t (*)();
void SetMediaSoundFlagQuery(MediaSoundFlagQuery query);
MediaSoundFlagQuery GetMediaSoundFlagQuery();

// The six transport buttons, in order.
extern const UINT kMediaTransportButtons[6];

class OvAviFrameWnd;

class OvAviPopUpFrame : public CWnd {
    VL_RUNTIME_CLASS(OvAviPopUpFrame, CWnd)
public:
    OvAviPopUpFrame();
    ~OvAviPopUpFrame() override;

    // Creates the pop-up owned by `owner`, just above it.
    BOOL CreatePopup(OvAviFrameWnd* owner);
    CStatic& LengthLabel() { return label_; }
    CToolBar& ToolBar() { return toolBar_; }
    bool Placed() const { return placed_ != 0; }

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    void OnSetFocus(CWnd*) override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    CToolBar toolBar_;
    CStatic label_;
    OvAviFrameWnd* owner_ = nullptr;
    int32_t placed_ = 0;
};

class OvAviFrameWnd : public OvToolbarFrameWnd {
    VL_RUNTIME_CLASS(OvAviFrameWnd, OvToolbarFrameWnd)
public:
    OvAviFrameWnd();
    ~OvAviFrameWnd() override;

    // Sizes the frame to a picture of width x height (a sound: the strip).
    virtual void SetMediaSize(int width, int height);
    // "<n> sec" below 61 seconds, else "<min>:<sec> (min:sec)", in the
    // sound frame's label or the movie pop-up's.
    virtual void SetLengthText(int seconds);

    // The framework's layout (no strip).
    void RecalcLayout(BOOL notify = TRUE) override;

    bool IsSoundFrame() const { return sound_ != 0; }
    OvAviPopUpFrame& PopUp() { return popUp_; }
    CToolBar& ToolBar() { return toolBar_; }
    CStatic& LengthLabel() { return label_; }

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;

private:
    // 420 x 96, or 420 x 32 once the frame has an active view.
    POINT SoundMinimumTrackSize() const;

    CToolBar toolBar_;
    CStatic label_;
    OvAviPopUpFrame popUp_;
    int32_t sound_ = 0;
};

// The length label's text for `seconds`.
std::string MediaLengthText(int seconds);

// Makes the tool bar of the transport buttons in `parent` with the length
// label at (300, 5)-(420, labelBottom) and the bar `height` high.
BOOL CreateMediaTransportBar(CWnd* parent, CToolBar* bar, CStatic* label, int labelBottom, int height);
