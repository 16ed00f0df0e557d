// The root of the image operations and the intermediate classes the
// registered commands derive from. An operation object is made once with its
// default constructor, stays for the whole run and is deleted through its
// virtual destructor.
#pragma once

#include <cstdint>

class ImageViewCore;
struct ImageDescriptorRecord;
struct ImagePlaneDescriptor;
struct ShortRect;

// Option bits of the flag word that the run on planes reads.
constexpr uint16_t kOperationMaskedWrite = 0x0004;       // the destination is written through the selection mask
constexpr uint16_t kOperationWithMaskChannel = 0x0008;   // pixels carry their selection-mask byte
constexpr uint16_t kOperationSeparateSource = 0x0010;    // the source is read apart from the destination
constexpr uint16_t kOperationReadDestination = 0x0020;   // the destination is read before it is computed
constexpr uint16_t kOperationNoWriteBack = 0x0040;       // the destination is not written back
constexpr uint16_t kOperationAllChannelsAtOnce = 0x0100; // all colour channels in one pass
constexpr uint16_t kOperationHasDialog = 0x0800;

class ImageOperation {
public:
    ImageOperation() = default;
    virtual ~ImageOperation() = default;
    ImageOperation(const ImageOperation&) = delete;
    ImageOperation& operator=(const ImageOperation&) = delete;

    // A class-specific parameter block for the next run; the root has no
    // parameters and ignores it.
    virtual void SetParameters(const void* block);
    // Binds the view's image as the destination (its current plane, the
    // rectangle or the plane's selection) and runs. The run itself comes
    // with the operation framework; until then nothing is done and the
    // answer is 1 (the image did not change).
    virtual int16_t RunOnView(ImageViewCore* view, const ShortRect* rect);
    // True when the view shows an image of 24 or more bits per pixel or a
    // grey image; false without an image window or image.
    virtual bool IsApplicable(ImageViewCore* view);
    // Binds a source and a destination plane with their rectangles (null
    // stands for the plane's selection rectangle) and runs: the operation
    // reads the source and writes the destination. The root has no run of
    // its own and answers 1 (nothing changed).
    virtual int16_t RunOnPlanes(const ImagePlaneDescriptor* source, const ShortRect* sourceRect,
                                const ImagePlaneDescriptor* destination, const ShortRect* destRect);

    uint16_t flags = 0x0EA5;    // option bits
    ImageViewCore* destView = nullptr;          // the view whose image is the destination
    ImageDescriptorRecord* destImage = nullptr; // the destination (target) image
    int16_t progressTextId = 0; // the operation's engine command number; shown as the progress text
    int16_t tileSize = 0;       // side of the square tiles of tiled operations
    int16_t executeMode = -1;   // which execution body runs; -1 none
};

// Operations that walk the destination in square tiles.
class TiledOperation : public ImageOperation {
public:
    TiledOperation()
    {
        tileSize = 64;
        executeMode = 0;
    }
};

// Look-up-table adjustments (grey 1 x 256, RGB 3 x 256, CMYK 4 x 256).
class RemapOperation : public TiledOperation {
public:
    RemapOperation() { progressTextId = 5220; }
};

// The adjustments that build their tables from the image's histograms
// (HistogramRemapOperation) are in HistogramRemapOperation.h.

// Filters over a square window of samples, in bands and tiles.
class KernelFilterOperation : public ImageOperation {
public:
    KernelFilterOperation() { executeMode = 2; }
};

// Filters that replace each pixel by a statistic of a small window around it.
class WindowFilterOperation : public ImageOperation {
public:
    WindowFilterOperation() { executeMode = 3; }
};

// Filters that process the selection row by row.
class AreaFilterOperation : public ImageOperation {
public:
    AreaFilterOperation() { executeMode = 1; }
};

// Filters that fetch each destination pixel from a computed source position.
class DistortionOperation : public ImageOperation {
public:
    DistortionOperation() { executeMode = 4; }
};
class RadialDistortionOperation : public DistortionOperation {};

// The effect controller of the edit dialog; deleted by the application at
// exit when one is left.
class EffectController {
public:
    virtual ~EffectController() = default;
};

// The edit dialog's current effect controller and the preview image its
// controllers made; null while there is none. The application frees what is
// left of them at exit.
extern EffectController* CurrentEffectController;
extern ImageDescriptorRecord* EffectPreviewImage;
