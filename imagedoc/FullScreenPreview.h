// The full-screen view of an image: the image alone on a screen-sized
// dialog (template 394), unscaled, centred when it is smaller than the
// screen and from its top left corner when larger, until a click or Escape
// closes it. The image is not changed.
//
//   ShowFullScreen(image);   // returns when the user closed the view
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/DialogKitTable.h"
#include "services/Geometry.h"

struct ImageDescriptorRecord;
struct ImagePlaneDescriptor;

constexpr int16_t kFullScreenTemplate = 394;
// The user item that covers the screen and shows the image.
constexpr int16_t kFullScreenItem = 1606;

// Runs the view modally: the dialog's result, or the negative status when
// no dialog record could be opened (or a view is already open).
int16_t ShowFullScreen(ImageDescriptorRecord* image);

// What the user item shows: the plane's pixels read once, drawn through
// the display path at the destination rectangle.
class FullScreenPreviewItem {
public:
    // Reads the item's rectangle (inset by a pixel), the plane's frame
    // rectangle, and the pixels.
    FullScreenPreviewItem(WindowRef dialog, int16_t itemId, const ImagePlaneDescriptor* plane);
    ~FullScreenPreviewItem();
    FullScreenPreviewItem(const FullScreenPreviewItem&) = delete;
    FullScreenPreviewItem& operator=(const FullScreenPreviewItem&) = delete;

    // Places the plane in the item (centred along a side where it is
    // smaller) and reads the part of it that can show on the dialog.
    void BuildPreviewPixels();
    // Erases the item to the face colour and draws the pixels; nothing
    // without pixels.
    void Draw();

    int16_t ItemId() const { return itemId_; }
    const ShortRect& ItemRect() const { return itemRect_; }
    const ShortRect& DestinationRect() const { return destination_; }
    // The part of the destination the dialog shows, whose pixels are read.
    const ShortRect& ShownRect() const { return shown_; }
    bool HasPixels() const { return pixels_ != nullptr; }

private:
    WindowRef dialog_;
    int16_t itemId_;
    ShortRect itemRect_;
    const ImagePlaneDescriptor* plane_;
    ShortRect destination_;
    ShortRect shown_;
    HGLOBAL pixels_ = nullptr;
    ShortRect frame_;
};
