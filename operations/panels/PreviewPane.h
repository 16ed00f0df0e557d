// A preview pane shows an image plane inside a user-drawn item of a
// dialog-kit dialog: the whole plane fitted into the item, or a sample
// rectangle of it. An interactive pane also lets the user drag a new sample
// rectangle with the mouse and tells its owner. The edit dialog keeps a
// fixed pane and an interactive one; its before/after pane derives from
// this class and reuses its drawing.
#pragma once

#include <cstdint>

#include "imaging/image/ImagePlaneDescriptor.h"
#include "platform/win/WinTypes.h"
#include "services/DialogKitTable.h"
#include "services/Geometry.h"

// What a pane asks of the dialog that holds it.
class PreviewPaneOwner {
public:
    virtual ~PreviewPaneOwner() = default;
    // The user dragged a new sample rectangle, or it was reoriented.
    virtual void OnPreviewSampleChanged() = 0;
    // Whether the interactive pane outlines the sample rectangle.
    virtual bool ShowsSampleFrame() { return true; }
};

class PreviewPane {
public:
    // Binds the item as a user-drawn item (an interactive pane also takes
    // its mouse: the most recently made interactive pane receives it), takes
    // the pane rectangle (the item less one pixel a side), lays the picture
    // out and starts the sample from the selection. No buffer yet.
    PreviewPane(PreviewPaneOwner* owner, WindowRef dialog, int16_t item, const ImagePlaneDescriptor& plane,
                bool interactive);
    virtual ~PreviewPane();
    PreviewPane(const PreviewPane&) = delete;
    PreviewPane& operator=(const PreviewPane&) = delete;

    // With a buffer: the pane erased to the face colour and the picture
    // drawn; the blue sample frame of an interactive pane whose owner wants
    // it; the 3-D frame around the picture.
    virtual void Draw();
    // Fits the plane into the pane rectangle: landscape planes by the
    // pane's width, portrait and square ones by its height; centred.
    virtual void LayoutImageRect();
    // The rubber band: pressed inside the picture, dragged (drawn
    // inverted, clipped to the picture), released into a new sample of at
    // least 16 x 16 plane pixels inside the plane; the owner is told.
    virtual void BeginDrag(ShortPoint point);
    virtual void EndDrag(ShortPoint point);
    virtual void Drag(ShortPoint point);
    // A two-pixel 3-D frame around the picture, 2 pixels outside it.
    virtual void DrawFrame();

    // Reads the picture again: the whole plane (fit) or the sample, scaled
    // to the picture's size. A failed read leaves no buffer.
    void RebuildPreviewBuffer();
    bool HasPartialSelection() const;
    void UseSelectionRect();
    // The partial selection, else a centred 64 x 64 area (the whole side
    // of a plane smaller than 64).
    void ResetSampleRect();
    void MapSampleToPane();
    // Maps the sample through the mirrors and then the turn (90, 180 or
    // 270 degrees), then tells the owner.
    void ApplyOrientation(bool mirrorLeftRight, bool mirrorTopBottom, int degrees);
    void SetFit(bool fit) { fit_ = fit ? 1 : 0; }
    // The plane shown changed (a new version of it, or a new size): the
    // picture is laid out again for it, the sample kept. The buffer is
    // read again by the next RebuildPreviewBuffer.
    void SetPlane(const ImagePlaneDescriptor& plane)
    {
        plane_ = plane;
        LayoutImageRect();
        MapSampleToPane();
    }
    const ImagePlaneDescriptor& Plane() const { return plane_; }

    const ShortRect& PaneRect() const { return paneRect_; }
    const ShortRect& ImageRect() const { return imageRect_; }
    const ShortRect& SampleRect() const { return sample_; }
    const ShortRect& SamplePaneRect() const { return samplePane_; }
    void SetSampleRect(const ShortRect& rect) { sample_ = rect; MapSampleToPane(); }
    double Scale() const { return scale_; }
    bool HasBuffer() const { return buffer_ != nullptr; }
    WindowRef Dialog() const { return dialog_; }
    int16_t Item() const { return item_; }

protected:
    void DrawBand();
    // The picture widened by 2 pixels a side: where the 3-D frame goes.
    ShortRect FrameRect() const;

    PreviewPaneOwner* owner_;
    WindowRef dialog_;
    int16_t item_;
    int32_t interactive_;
    ImagePlaneDescriptor plane_;
    ShortRect paneRect_{};
    HGLOBAL buffer_ = nullptr;
    ShortRect imageRect_{};
    ShortRect sample_{};
    ShortRect samplePane_{};
    double scale_ = 1.0;
    uint16_t dragFlags_ = 0; // bit 0 dragging, bit 1 the band is not drawn
    int16_t fit_ = 1;
    ShortPoint anchor_{};
    ShortRect band_{};
    // The 3-D frame as last drawn, empty before the first: the frame lies
    // outside the pane rectangle, so a picture laid out smaller (a quarter
    // turn) must take the old frame away itself.
    ShortRect drawnFrame_{};
};
