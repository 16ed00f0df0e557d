// The root of the image operations and the intermediate classes the
// registered commands derive from. An operation object is made once with its
// default constructor, stays for the whole run and is deleted through its
// virtual destructor.
#pragma once

#include <cstdint>

#include "imaging/image/ImagePlaneDescriptor.h"
#include "services/Geometry.h"

class ImageViewCore;
struct ImageDescriptorRecord;

// Option bits of the flag word that the run on planes reads.
constexpr uint16_t kOperationMaskedWrite = 0x0004;       // the destination is written through the selection mask
constexpr uint16_t kOperationWithMaskChannel = 0x0008;   // pixels carry their selection-mask byte
constexpr uint16_t kOperationSeparateSource = 0x0010;    // the source is read apart from the destination
constexpr uint16_t kOperationReadDestination = 0x0020;   // the destination is read before it is computed
constexpr uint16_t kOperationNoWriteBack = 0x0040;       // the destination is not written back
constexpr uint16_t kOperationAllChannelsAtOnce = 0x0100; // all colour channels in one pass
constexpr uint16_t kOperationHasDialog = 0x0800;
constexpr uint16_t kOperationShowProgress = 0x0001;     // progress text, percentages and their end
constexpr uint16_t kOperationCancelled = 0x0002;        // the user pressed Cancel during the run
constexpr uint16_t kOperationRefreshWhenDone = 0x0080;  // the changed rectangle is repainted at the end
constexpr uint16_t kOperationSaveUndo = 0x0200;         // the destination's undo state is saved first
constexpr uint16_t kOperationShowDialogNow = 0x0400;    // the next run asks for its options first

// The one options dialog of an operation that can be open at a time and how
// it ended: 0 OK, 1 Cancel (also before any dialog ran).
extern int32_t CurrentOperationDialog;
extern int16_t OperationDialogResult;
// The Cancel button of every operation options dialog: result 1, dialog closed.
void CancelOperationDialog();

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

    // The run over the bound planes: the options dialog when the class has
    // one and it is wanted (its non-zero answer is returned, nothing runs);
    // the progress text; Prepare, Execute, Finish. An execution that answers
    // 2 (cancelled) takes the destination image back to its undo version;
    // any other non-zero answer is reported as -7001 with the failure's
    // status as detail (quietly for a cancel). Answers Execute's status.
    virtual int16_t Run();
    // 0 to run, non-zero not to; the root has nothing to ask and answers 1.
    virtual int16_t OptionsDialog();
    // Saves the destination's undo state when asked to and a destination
    // image is bound. 0, or the save's non-zero status (Finish has run).
    virtual int16_t Prepare();
    // The class's computation; the root has none and answers 1.
    virtual int16_t Execute();
    // Ends the progress display, repaints the destination when asked and
    // arms the options dialog again for the next run.
    virtual void Finish();

    uint16_t flags = 0x0EA5;    // option bits
    ImageViewCore* destView = nullptr;          // the view whose image is the destination
    ImageDescriptorRecord* destImage = nullptr; // the destination (target) image
    int16_t progressTextId = 0; // the operation's engine command number; shown as the progress text
    int16_t tileSize = 0;       // side of the square tiles of tiled operations
    int16_t executeMode = -1;   // which execution body runs; -1 none
    // Bound by a run on a view or on planes; the rectangles are in plane
    // coordinates, right and bottom exclusive.
    const ImagePlaneDescriptor* sourcePlane = nullptr;
    const ImagePlaneDescriptor* destPlane = nullptr;
    ShortRect sourceRect{};
    ShortRect destRect{};
    int16_t lastStatus = 0; // the status an execution failed with (the detail of its report)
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

// Filters over a square window of samples: the destination rectangle is
// walked in bands (at most 32 rows by 64 columns), one channel at a time;
// each band's source is read with a margin of half the window on every side
// (copies of the edge pixels beyond the plane) and handed to ApplyToBand.
class KernelFilterOperation : public ImageOperation {
public:
    KernelFilterOperation();

    // Bind the view's current plane (source and destination alike) or the
    // given planes, then Run.
    int16_t RunOnView(ImageViewCore* view, const ShortRect* rect) override;
    int16_t RunOnPlanes(const ImagePlaneDescriptor* source, const ShortRect* sourceRect,
                        const ImagePlaneDescriptor* destination, const ShortRect* destRect) override;
    // 1 (nothing done) for a window below 3, an indexed image, a plane that
    // is not 8, 24 or 32 bits, or a rectangle narrower or lower than the
    // window; -7001 when memory fails; otherwise the root's preparation.
    int16_t Prepare() override;
    // 0; 2 when the user cancelled; -1 when a band cannot be read or written.
    int16_t Execute() override;
    void Finish() override;

    // One band of one channel: `output` receives band width x height bytes,
    // row after row; `padded` holds the band with kernelSize / 2 pixels
    // around it (rows of width + kernelSize - 1 bytes). 0, or a failure;
    // a class without a body of its own answers 1.
    virtual int16_t ApplyToBand(uint8_t* output, const ShortRect& band, const uint8_t* padded);

    int16_t kernelSize = 0; // side of the square window (odd)

private:
    int16_t ReadBandRow(int top, int bottom);
    int16_t WriteBandRow(int top, int bottom);

    ImagePlaneDescriptor readPlane_{}; // the source as it was before undo was saved
    ShortRect work_{};                 // the destination rectangle the bands cover
    int channels_ = 0;
    struct BandMemory;
    BandMemory* memory_ = nullptr;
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
