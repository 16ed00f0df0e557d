// The image-window table: one record per open image view (and per dialog or
// preview pane that shows an image) with the window, device context, image,
// zoom, scroll position and the planes viewed; the current record that the
// drawing and editing routines work on; and a static default record for
// places where no document window exists.
#pragma once

#include <cstdint>

#include "imaging/image/ImageDescriptor.h"
#include "services/Geometry.h"

constexpr int kImageWindowLimit = 120;

// Bits of ImageWindowRecord::viewMask. The low byte is the plane mask being
// viewed: 0x80 the selection-mask plane plus a bit per colour channel.
constexpr uint16_t kViewAllColorChannels = 0x87; // red, green and blue with the mask plane
constexpr uint16_t kViewMaskOverlay = 0x200;     // marked pixels shown in the window's colour
constexpr uint16_t kViewAveraging = 0x1000;      // reductions average the pixels they cover
constexpr uint16_t kViewFitBits = 0x6000;        // fitted to the window; any zoom change clears them
constexpr uint16_t kViewFitInWindow = 0x4000;

// Zoom codes of ImageWindowRecord::zoomCode: the ratios with a code of their
// own, every other ratio (1:8 included) is kZoomCodeOther.
constexpr int16_t kZoomCodeOther = 7;

// A side of n image pixels shown at numerator:denominator, in screen pixels:
// truncated, but a side of the picture never shrinks to nothing, so that a
// picture 3 pixels high keeps a row on the screen at 1:8.
constexpr int32_t ZoomedSide(int32_t side, int numerator, int denominator)
{
    if (side <= 0 || numerator <= 0 || denominator <= 0)
        return 0;
    const int64_t zoomed = int64_t{side} * numerator / denominator;
    return zoomed < 1 ? 1 : static_cast<int32_t>(zoomed);
}

// The zoom code of a ratio of screen to image units.
constexpr int16_t ZoomCodeFor(int numerator, int denominator)
{
    if (numerator == denominator)
        return 0;
    if (denominator == 1) {
        switch (numerator) {
        case 2: return 1;
        case 4: return 2;
        case 8: return 3;
        case 16: return 4;
        default: return kZoomCodeOther;
        }
    }
    if (numerator == 1 && denominator == 2)
        return 5;
    if (numerator == 1 && denominator == 4)
        return 6;
    return kZoomCodeOther;
}

struct ImageWindowRecord {
    HWND window = nullptr;  // 0 in the default record
    HDC dc = nullptr;       // 0 when none is held
    ShortRect clientRect;   // drawing area in window coordinates
    ImageDescriptorRecord* image = nullptr;
    int16_t zoomCode = 0;     // 0 1:1, 1 2:1, 2 4:1, 3 8:1, 4 16:1, 5 1:2, 6 1:4, 7 any other ratio
    int32_t zoomedWidth = 0;  // whole image at the current zoom
    int32_t zoomedHeight = 0;
    LongRect visible;         // visible part of the zoomed image
    int16_t zoomNumerator = 0;
    int16_t zoomDenominator = 0;
    uint16_t viewMask = 0;    // planes viewed and the view bits above
    uint32_t color = 0;       // red, green, blue, 0
    int32_t viewValue = 0;
    int16_t offsetByClient = 0; // 1: positions offset by clientRect's left and top
    int32_t pendingRedraw = 0; // 1 while part of the window waits to be drawn (an interrupted redraw)
    ShortRect pendingRect;     // that part, in client coordinates
    void* owner = nullptr;    // the view object owning the record
    // Non-zero while an adjustment's dialog previews its tables in this
    // window: the rows drawn pass through them (ApplyPreviewLutToPixels of
    // the operations) on their way to the screen.
    int32_t displayPreview = 0;
};

// A new record, all fields zero, in the lowest empty slot; null when 120
// records exist or memory is out.
ImageWindowRecord* AllocateImageWindowRecord();
// Frees a record of the table. When it was the current record, the remaining
// record in the lowest slot becomes current (none when the table is empty).
void FreeImageWindowRecord(ImageWindowRecord* record);

int16_t CountImageWindows();
int16_t GetImageWindowLimit();
ImageWindowRecord* GetImageWindowByIndex(int n);
ImageWindowRecord* FindImageWindowForImage(const ImageDescriptorRecord* image);

ImageWindowRecord* GetActiveImageWindow();
void SetActiveImageWindow(ImageWindowRecord* record);
ImageDescriptorRecord* GetActiveImage();
// Depth and type of the current image for choosing pixel formats: 24 and 3
// without one; a deep image viewed through fewer than three colour channels
// reports depth 8.
void GetActiveImageFormat(int16_t* depth, int16_t* type);

// The default record and its descriptor (type 7, depth 24).
ImageWindowRecord* GetDefaultImageWindow();
// 0, or -1 when the default descriptor cannot be made.
int16_t PrepareDefaultImageWindow();
ImageDescriptorRecord* UseDefaultImageWindow();
ImageWindowRecord* GetDefaultWindowInUse();
void ReleaseDefaultImageWindow();
void ClearDefaultWindowRects();

// Gives the engine services their way to a record's window and drawing
// context, the default record, the engine palette and the palette-window
// table (services/ImageWindowAccess.h); the image registry's start does it.
void InstallImageWindowAccess();

// Empties the table and clears the current record; the image registry calls
// it when it starts and stops. Records still in the table stay with the
// views that own them.
void ResetImageWindowTable();
