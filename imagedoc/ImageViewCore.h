// The core of an image view: the object a view window embeds and forwards
// its work to. It owns the engine's image-window record of the window from
// construction to destruction and knows the document data whose image the
// window shows. It hands mouse input to the current tool (or the engine's
// mouse procedure), finishes redraws that waiting input interrupted and
// steps the selection outline in idle time, and carries the bodies of the
// view's display, zoom, channel and tool commands with their update bodies.
//
// The scrolling window's behaviour (geometry, titles, scrolling) comes with
// the derived cores (ScrolledImageViewCore.h); here those operations do
// nothing.
//
//   view                                   core
//   WM_LBUTTONDOWN (513, 516 with Ctrl) -> OnLButtonDown -> tool->OnButtonDown
//   WM_MOUSEMOVE   (keys only)          -> OnMouseMove   -> tool->OnMouseMove,
//                                                           tool->UpdateCursor, hint
//   idle                                 -> OnIdle       -> pending redraw, ants
#pragma once

#include <cstdint>

#include "imagedoc/ViewCoreBase.h"

class ImageDocumentData;
struct CommandUiState;
struct ImageWindowRecord;

// Message words of the view's button messages: left down, up and double
// click; Control-clicks use the right button's numbers; Shift adds 0x0400.
constexpr uint16_t kViewLeftDown = 513;
constexpr uint16_t kViewLeftUp = 514;
constexpr uint16_t kViewLeftDoubleClick = 515;
constexpr uint16_t kViewControlDown = 516;
constexpr uint16_t kViewControlUp = 517;
constexpr uint16_t kViewControlDoubleClick = 518;
constexpr uint16_t kViewShiftBit = 0x0400;
// The key word of a move or tick: Control 0x1000, Shift 0x0400.
constexpr uint16_t kViewControlKey = 0x1000;

// Viewed planes: all channels of a grey or indexed, an RGB and a
// four-channel image, each with the mask plane.
constexpr uint16_t kViewAllGrey = 129;
constexpr uint16_t kViewAllRgb = 135;
constexpr uint16_t kViewAllFourChannel = 143;
// Selection display flags: bit 0 the mask overlay, bit 1 the outline.
constexpr int kDisplayFlagOverlay = 1;
constexpr int kDisplayFlagOutline = 2;
// The selection outline steps at most every 250 ms.
constexpr uint32_t kOutlineStepMs = 250;
// Over a wholly selected image the pointer shows this cursor shape.
constexpr int16_t kCursorWholeSelection = 7;

// The viewed planes that show every channel of an image of that depth.
uint16_t AllChannelsFor(int depth);
// The status-bar hint (a string id) of a mouse mode or engine tool code,
// with the answer of the tool-state test for codes 11 and 24; 0 for codes
// without a hint.
UINT ToolHintFor(int code, int stateTest);

class ImageViewCore : public ViewCoreBase {
public:
    // Takes a cleared image-window record (owned by this core, overlay colour
    // the preferred one). When none is left the core has no window, and the
    // view that embeds it is not made.
    ImageViewCore();
    // A record still held is freed (the view's destruction normally releases
    // it first).
    ~ImageViewCore() override;

    // ---- Root operations ---------------------------------------------------
    // Finishes a pending redraw and steps the selection outline (at most
    // every 250 ms, on the active window only); nothing while tracking.
    void OnIdle(LONG count) override;
    // The outline's step of the idle call, also taken on each tick of the
    // outline timer, which does not wake the idle work by itself.
    void StepSelectionOutline();
    void OnSize(int, int) override {}
    // Window notices 8449 for the window active before, 8448 for this one;
    // this core becomes current and the tools' target view.
    void Activate() override;
    // The tool's pending work ends, the outline is erased and its block
    // freed, the tools hear of it.
    void Deactivate() override;

    // ---- Document and window ------------------------------------------------
    // Shows the data's current image with all channels, the overlay as the
    // display flags say, at 1:1, as the active window, with its palette.
    virtual void AttachDocument(ImageDocumentData* data);
    // A press of this view still held ends (EndHeldPress); then window
    // notice 8450, and the record is freed.
    virtual void ReleaseWindow();
    // When this view holds the press that the tracking flag waits on, the
    // press ends as its release would, where the pointer last was. For a
    // press whose release can no longer come here: the window closes, or
    // another window took the mouse (a menu opened from the keyboard). The
    // next press in any view then starts afresh instead of being taken for
    // part of this one, and a stroke is not continued from where it stopped.
    void EndHeldPress();
    virtual ImageDocumentData* SetDocumentData(ImageDocumentData* data) { return documentData_ = data; }
    virtual ImageWindowRecord* SetImageWindow(ImageWindowRecord* window) { return imageWindow_ = window; }

    // ---- Selection display ---------------------------------------------------
    virtual void ToggleSelectionOutline();
    virtual void ToggleMaskOverlay();
    virtual void UpdateToggleSelectionOutline(CommandUiState* state);
    virtual void UpdateToggleMaskOverlay(CommandUiState* state);
    // Overlay colour commands 32920 to 32925. A colour already set changes
    // nothing; another is also stored as the preferred one.
    virtual void SetOverlayColor(UINT command);
    // Checked when the window has the command's colour; the enabled state is
    // left as it is (-1) unless the image is indexed (disabled).
    virtual void UpdateOverlayColor(UINT command, CommandUiState* state);

    // ---- Zoom ---------------------------------------------------------------
    virtual void ZoomIn();
    virtual void ZoomOut();
    virtual void ActualPixels();
    virtual void FitInWindow();
    virtual void ZoomDialog();
    // Preset 1 to 14, then the geometry follows the zoomed size; a refused
    // preset beeps.
    virtual void SetZoomPreset(int index);
    // Engine tool 18 or 27 and the same mouse mode.
    virtual void SelectToolShortcut(int16_t code);
    virtual void UpdateZoomIn(CommandUiState* state);
    virtual void UpdateZoomOut(CommandUiState* state);
    virtual void UpdateFitInWindow(CommandUiState* state);
    virtual void UpdateActualPixels(CommandUiState* state);
    virtual void UpdateEnabledUnlessTextEdit(CommandUiState* state);
    virtual void UpdateZoomPreset(int index, CommandUiState* state);
    // The check state is the radio choice.
    virtual void UpdateSelectToolShortcut(int16_t code, CommandUiState* state);

    // ---- Channels -------------------------------------------------------------
    virtual void ShowAllChannels();
    // Commands 32937 to 32948.
    virtual void ShowChannel(UINT command);
    // Commands 32936 to 32948.
    virtual void UpdateShowChannel(UINT command, CommandUiState* state);

    // ---- Mouse ---------------------------------------------------------------
    // Non-zero when the press began an action: the view then captures the
    // mouse.
    virtual int OnLButtonDown(const ViewMouseMessage& message);
    virtual void OnLButtonUp(const ViewMouseMessage& message);
    // The cursor result of the tool (or the engine's procedure).
    virtual int32_t OnMouseMove(const ViewMouseMessage& message);
    virtual void OnTimerTick(const ViewMouseMessage& message);
    virtual void OnLButtonDblClk(const ViewMouseMessage& message);

    // ---- Geometry (the scrolling core gives these their bodies) ---------------
    virtual void RefreshGeometry() {}
    virtual void ImageSizeChanged(int32_t, int32_t, int32_t) {}
    virtual void Relayout() {}
    virtual void UpdateTitle() {}
    // In fit-in-window mode: the ratio that fits the image into the
    // rectangle (never enlarging, never below 1:16), the scroll origin at
    // its top left. Then the rectangle becomes the part the image takes.
    virtual void FitLayout(ShortRect* rect);
    virtual void EnableDrawing() { drawingEnabled_ = 1; }
    virtual void DisableDrawing() { drawingEnabled_ = 0; }
    virtual int32_t IsDrawingEnabled() { return drawingEnabled_; }
    virtual void ScrollBy(int32_t, int32_t) {}
    virtual void SpareOperation() {}
    virtual void ShowContextMenu(uint32_t, UINT) {}

    // ---- Plain operations --------------------------------------------------------
    ImageWindowRecord* GetImageWindow() const { return imageWindow_; }
    ImageDocumentData* GetDocumentData() const { return documentData_; }
    // Shows the planes (the overlay bit added as the display flags say);
    // the value already shown changes nothing.
    void SetViewedPlanes(uint16_t value);

    int32_t CachedWidth() const { return cachedWidth_; }
    int32_t CachedHeight() const { return cachedHeight_; }
    int16_t CachedType() const { return cachedType_; }
    // Takes the image's width, height and type into the cache.
    void CacheImageGeometry();

protected:
    int32_t cachedWidth_ = 0;
    int32_t cachedHeight_ = 0;
    int16_t cachedType_ = 0;
    int32_t drawingEnabled_ = 1;
    uint32_t lastOutlineTick_ = 0;
    ImageDocumentData* documentData_ = nullptr;
    ImageWindowRecord* imageWindow_ = nullptr;
};

// The core that last received a mouse message (the current view core);
// null when none.
ImageViewCore* GetCurrentViewCore();
void SetCurrentViewCore(ImageViewCore* core);
// 1 while a press that a tool accepted waits for its release; one flag for
// every image view.
int32_t GetViewTrackingFlag();
void SetViewTrackingFlag(int32_t flag);

// Told after the window's zoom, scroll origin or view mode changed; nothing
// needs it yet.
void ViewGeometryChangedHook(ImageWindowRecord* window);

// What an image view gives its document: the core it embeds.
class ImageViewCoreHost {
public:
    virtual ImageViewCore* GetViewCore() = 0;

protected:
    ~ImageViewCoreHost() = default;
};
