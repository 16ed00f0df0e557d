// The root of the interactive tools of an image window. The tool registry
// keeps one object per tool and makes one of them current; the image view
// core hands the current tool its button, move and timer events with the
// point in view client coordinates and a key word (0x1000 Control, 0x0400
// Shift), and asks it for the cursor after each move. A tool also follows
// the registry's target view: the view it works on.
#pragma once

#include <cstdint>

#include "services/Geometry.h"

class ImageViewCore;

// Key bits of the key word the tools receive.
constexpr uint16_t kToolKeyControl = 0x1000;
constexpr uint16_t kToolKeyShift = 0x0400;

class EditingTool {
public:
    EditingTool() = default;
    virtual ~EditingTool() = default;
    EditingTool(const EditingTool&) = delete;
    EditingTool& operator=(const EditingTool&) = delete;

    virtual int32_t GetToolId() { return toolId_; }

    // The tool's option record: its size in bytes, and copying it out (the
    // size is answered) and in (1 is answered).
    virtual int16_t GetOptionRecordSize() = 0;
    virtual int16_t CopyOptionsOut(void* destination) = 0;
    virtual int16_t CopyOptionsIn(const void* source) = 0;

    // Colours as four bytes (red, green, blue, a spare byte). The root keeps
    // none: it takes nothing (0) and reports black.
    virtual int SetForegroundColor(const uint8_t color[4]);
    virtual int SetBackgroundColor(const uint8_t color[4]);
    virtual uint8_t* GetForegroundColor(uint8_t out[4]);
    virtual uint8_t* GetBackgroundColor(uint8_t out[4]);

    // After each move: the cursor for the keys held; the view core answers
    // the result. Nothing in the root (0).
    virtual int32_t UpdateCursor(ImageViewCore* view, uint16_t keys);
    // Non-zero when the press began an action (the button is then held and
    // the view captures the mouse).
    virtual int OnButtonDown(ImageViewCore* view, ShortPoint point, uint16_t keys) = 0;
    virtual void OnButtonUp(ImageViewCore* view, ShortPoint point, uint16_t keys) = 0;
    virtual void OnDoubleClick(ImageViewCore* view, ShortPoint point, uint16_t keys) = 0;
    virtual void OnMouseMove(ImageViewCore* view, ShortPoint point, uint16_t keys) = 0;
    // A timer of the view window other than the view's own, with the
    // cursor's position at that moment.
    virtual void OnTimerTick(ImageViewCore* view, ShortPoint point, uint16_t keys) = 0;

    // The registry's calls: made current (with the target view), no longer
    // current, the target view changed, deactivated, or going away.
    virtual void Activate(ImageViewCore* view);
    virtual void Deactivate();
    virtual void SetView(ImageViewCore* view);
    virtual void OnViewDeactivated(ImageViewCore* view);
    virtual void DetachView(ImageViewCore* view);
    // Takes the current colours into the tool before it acts with its
    // options; the argument is not used.
    virtual void ApplyOptionsToSettings(int32_t unused);

    ImageViewCore* GetTargetView() const { return targetView_; }

protected:
    int32_t toolId_ = 0;
    ImageViewCore* targetView_ = nullptr;
};
