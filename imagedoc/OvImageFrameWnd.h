// The document frame of an image window: an MDI child on the document-frame
// base, with the strip shown above the view and a press on the strip handed
// to the frame (the image drag) instead of the base's own drag. Idle time
// goes to the view's core, so an interrupted redraw finishes while the user
// waits. The view takes no more room than the zoomed image, and at its first
// layout the frame shrinks around its image (at 1:1, or reduced up to 1:8
// when the image is larger than the frame).
#pragma once

#include "imagedoc/OvToolbarFrameWnd.h"

class ImageViewCore;

// The tool tip of the strip (also its text, a string of the resource
// library), the cursor shape over it and the question before an untitled
// image is dragged out.
constexpr UINT kStripToolTip = 21047;
constexpr int16_t kStripCursorShape = 7;
constexpr UINT kStringSaveBeforeDrag = 14011;
// The drag of a picture between the program's windows.
constexpr int16_t kInternalDragKindImage = 1;

class OvImageFrameWnd : public OvToolbarFrameWnd {
    VL_RUNTIME_CLASS(OvImageFrameWnd, OvToolbarFrameWnd)
public:
    OvImageFrameWnd();

    // The active image view's core gets the idle call.
    void FrameIdle(LONG count) override;
    // A new image window's first place comes from the application's window
    // positioner (one cascade step from the last one while that is open).
    int GetInitialWindowRect(RECT* rect) override;
    // The view's rectangle: the zoomed image (fitted first in fit-in-window
    // mode) limited to the available area, or the whole area when the image
    // is larger in either direction; an empty area is left alone.
    void AdjustViewRect(RECT* rect) override;
    // The base's sizing step: the frame is sized to its image once.
    void MarkLaidOut() override { SizeToImage(); }
    // A press on the strip: the image drag when PrepareImageDrag allows it.
    void StripClicked() override;
    int FillStripDragRecord(DragRecord* record) override { return PrepareImageDrag(record); }
    // One of several windows on a picture shows its own view's ratio (the
    // document's title holds the ratio of the window that set it last),
    // then its number.
    void OnUpdateFrameTitle(BOOL addToTitle) override;

    // At 1:1, or 1:n (n up to 8) when the image is larger than the client
    // area, the frame takes the zoomed image's size where that is smaller
    // than its client area; the sized flag is set and the title updated.
    // Nothing without a view showing an image or with an empty client area.
    virtual void SizeToImage();
    // Fills the record with the document's journal document and its image;
    // 0 refuses the drag. An untitled image is saved first if the user
    // agrees (string 14011).
    virtual int PrepareImageDrag(DragRecord* record);
    // Drags the image out as the document's server item (copy, link
    // offered); a drop into another window goes to the application's drop.
    virtual void BeginImageDrag();

    // The core of the active view; null without one.
    ImageViewCore* ActiveCore() const;

    // The grey around the view (and the strip) is not the picture: a move
    // there blanks the colour read-out as a move beyond the image's edge
    // in the view does. The strip's own handling comes first.
    void OnMouseMove(UINT flags, CPoint point) override;
};
