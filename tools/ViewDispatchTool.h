// The registered tools that hand their mouse events to the view mouse
// dispatch (ViewMouseDispatch.h): each selects an engine tool code when it
// is made current, and the dispatch treats its events by that code. The
// six view tools (zoom, scroll, crop frame, free resize, free rotate, text
// objects) are made on this base, and so are the stand-ins of the tools
// whose own classes are not built yet.
#pragma once

#include <cstdint>

#include "tools/EditingTool.h"

class ViewDispatchTool : public EditingTool {
public:
    ViewDispatchTool(int32_t toolId, int16_t toolCode);

    int16_t GetOptionRecordSize() override { return 1; }
    int16_t CopyOptionsOut(void*) override { return GetOptionRecordSize(); }
    int16_t CopyOptionsIn(const void*) override { return 1; }

    // Sends the last move again, so that the cursor follows a key change.
    int32_t UpdateCursor(ImageViewCore* view, uint16_t keys) override;
    int OnButtonDown(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnButtonUp(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnDoubleClick(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnMouseMove(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnTimerTick(ImageViewCore*, ShortPoint, uint16_t) override {}

    // Ends any image mouse mode, then selects the tool's engine code (code
    // 0 when deactivated).
    void Activate(ImageViewCore* view) override;
    void Deactivate() override;

    int16_t ToolCode = -1;

protected:
    int16_t lastX_ = 0;
    int16_t lastY_ = 0;
    uint16_t lastKeys_ = 0;

private:
    int16_t Dispatch(ImageViewCore* view, uint16_t message, ShortPoint point);
};

// Tool 0x3100: zoom in (code 18), or out (27) while its flag is set.
constexpr int32_t kZoomToolId = 0x3100;
class ZoomTool : public ViewDispatchTool {
public:
    ZoomTool() : ViewDispatchTool(kZoomToolId, 18) {}
    // Takes the direction and selects its engine code at once on the
    // target view; the answer is Activate's (none: 0).
    int32_t SetZoomOut(int32_t flag);
    int32_t IsZoomOut() const { return zoomOut_; }

private:
    int32_t zoomOut_ = 0;
};

// Tool 0x3101: scroll by dragging (code 6).
class ScrollTool : public ViewDispatchTool {
public:
    ScrollTool() : ViewDispatchTool(0x3101, 6) {}
};

// Tool 0x3200: the crop frame (code 29). Leaving the tool, or the view
// going inactive, takes a pending frame off its window.
constexpr int32_t kCropToolId = 0x3200;
class CropTool : public ViewDispatchTool {
public:
    CropTool() : ViewDispatchTool(kCropToolId, 29) {}
    void Deactivate() override;
    void OnViewDeactivated(ImageViewCore* view) override;
};

// Tool 0x3201: free resize (code 30). Made current it begins a resize
// interaction on the view's window; leaving it ends the interaction.
class FreeResizeTool : public ViewDispatchTool {
public:
    FreeResizeTool() : ViewDispatchTool(0x3201, 30) {}
    // Made current before any view was its target (from the menu), the
    // interaction begins on the view the mouse first reaches.
    int OnButtonDown(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnMouseMove(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void Activate(ImageViewCore* view) override;
    void Deactivate() override;
    void OnViewDeactivated(ImageViewCore* view) override;
};

// Tool 0x3202: free rotate (code 31), begun and ended as free resize.
class FreeRotateTool : public ViewDispatchTool {
public:
    FreeRotateTool() : ViewDispatchTool(0x3202, 31) {}
    int OnButtonDown(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void OnMouseMove(ImageViewCore* view, ShortPoint point, uint16_t keys) override;
    void Activate(ImageViewCore* view) override;
    void Deactivate() override;
    void OnViewDeactivated(ImageViewCore* view) override;
};

// Tool 0x3301: the text objects (code 54). An open in-place edit is
// committed when its view goes inactive.
class TextObjectTool : public ViewDispatchTool {
public:
    TextObjectTool() : ViewDispatchTool(0x3301, 54) {}
    void OnViewDeactivated(ImageViewCore* view) override;
};

// A registered tool whose own class (brush, selection, shape, fill) is not
// built yet: it carries its id and engine code and works through the
// dispatch by that code. Shape tools carry -1 (no engine code).
class PlaceholderTool : public ViewDispatchTool {
public:
    PlaceholderTool(int32_t toolId, int16_t toolCode) : ViewDispatchTool(toolId, toolCode) {}
};
