// The root of the image operations and the intermediate classes the
// registered commands derive from. An operation object is made once with its
// default constructor, stays for the whole run and is deleted through its
// virtual destructor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/image/ImagePlaneDescriptor.h"
#include "services/Geometry.h"

class ImageViewCore;
struct ImageDescriptorRecord;
struct ImageWindowRecord;
struct TmmRegionBuffer;

// The flag word (a fresh operation has 0x0EA5; bits 12 to 15 are unused).
constexpr uint16_t kOperationShowProgress = 0x0001;     // progress text, percentages and their end
constexpr uint16_t kOperationCancelled = 0x0002;        // the user pressed Cancel during the run
constexpr uint16_t kOperationMaskedWrite = 0x0004;       // the destination is written through the selection mask
constexpr uint16_t kOperationWithMaskChannel = 0x0008;   // pixels carry their selection-mask byte
constexpr uint16_t kOperationSeparateSource = 0x0010;    // the source is read apart from the destination
constexpr uint16_t kOperationReadDestination = 0x0020;   // the destination is read before it is computed
constexpr uint16_t kOperationNoWriteBack = 0x0040;       // the destination is not written back
constexpr uint16_t kOperationRefreshWhenDone = 0x0080;  // the changed rectangle is repainted at the end
constexpr uint16_t kOperationAllChannelsAtOnce = 0x0100; // all colour channels in one pass
constexpr uint16_t kOperationSaveUndo = 0x0200;         // the destination's undo state is saved first
constexpr uint16_t kOperationShowDialogNow = 0x0400;    // the next run asks for its options first
constexpr uint16_t kOperationHasDialog = 0x0800;        // the class has an options dialog
constexpr uint16_t kOperationDefaultFlags = 0x0EA5;

// Statuses of a run besides 0 and the failures.
constexpr int16_t kOperationNotRun = 1;   // nothing was done (no dialog answer, nothing bound, no body)
constexpr int16_t kOperationUndone = 2;   // cancelled; the change is taken back at once
constexpr int16_t kOperationTileFailed = -2; // a tile could not be read or written, or lies outside the work

// The image type an operation processes a plane of `type` as: grey of 16
// levels (8) as grey, RGB of five bits (9) as RGB, the others as they are.
int16_t ProcessedImageType(int16_t type);

// The one options dialog of an operation that can be open at a time and how
// it ended: 0 OK, 1 Cancel (also before any dialog ran).
extern int32_t CurrentOperationDialog;
extern int16_t OperationDialogResult;
// The Cancel button of every operation options dialog: result 1, dialog closed.
void CancelOperationDialog();

// A cancelled run (-12345) keeps the tiles it finished under the undo
// version it saved. A command that ends there takes them back with this:
// the image returns to that version, which is then dropped, so the picture
// is as it was and no redo step brings the half-done change back. A run of
// several steps (each saving its own version) goes back through all of
// them, up to kTakeBackStepLimit. `baseBefore` is the base plane's tiled
// image before the run; nothing happens when the run saved no version or
// the versions do not lead back to it.
constexpr int kTakeBackStepLimit = 512;
void TakeBackCancelledRun(ImageDescriptorRecord* image, int16_t baseBefore);

// A run whose result is the picture as it was, pixel for pixel (a dialog's
// OK with nothing moved, an automatic fix with nothing to fix), is no
// change: the undo version it saved goes again, so that Undo offers no step
// that gives back nothing, and the caller leaves the changed mark alone.
// `before` is the image record as it was before the run. True when the run
// changed nothing and its version went; false, with nothing done, when the
// run changed a pixel, the palette or the size, saved no version of its own,
// or worked on a floating plane.
bool TakeBackRunThatChangedNothing(ImageDescriptorRecord* image, const ImageDescriptorRecord& before);
// The test it makes: whether the image, on a newer version of its base
// plane's image than `before` had, shows what `before` showed (the same
// size, depth, type, palette and pixels, and no floating plane).
bool PictureIsAsBefore(const ImageDescriptorRecord* image, const ImageDescriptorRecord& before);

// How one side of an operation reads and writes its tile through a region
// buffer (imaging/tmm/RegionBuffer.h).
struct RegionRequest {
    ShortRect rect;           // the tile, plane coordinates, right and bottom exclusive
    uint8_t layoutKind = 0;   // 0 one plane (image types 0 to 2), 1 RGB (3), 4 four channels (4 to 6); 0x80 masked write
    uint8_t channelMask = 0;  // one bit per channel (0x01 first), 0x80 the selection-mask byte first
    uint8_t bitsPerSample = 8;
    uint8_t reserved = 0;
    uint16_t columnScale = 256; // 1/256 units: 256 reads the tile as it is
    uint16_t rowScale = 256;
};

// The root of every filter, adjustment, fill and effect. An operation is
// made unbound, bound to a source and a destination plane with a rectangle
// each when it is run, and then runs in three stages: Prepare saves the
// destination's undo state, lays out the pixels and opens the region
// buffers; Execute computes the result piece by piece with progress and a
// Cancel test; Finish ends the progress, repaints the destination and
// closes the buffers. Registered command objects live as long as the
// program and are run again and again; between runs they keep their
// bindings, parameters and flags.
//
//   RemapOperation remap;
//   remap.SetParameters(&block);              // tables; no dialog then
//   remap.destImage = image;                  // undo is saved for it
//   remap.RunOnPlane(&image->planes[0], nullptr);   // its selection rectangle
class ImageOperation {
public:
    // Unbound, default flags, no execution body.
    ImageOperation();
    virtual ~ImageOperation();
    ImageOperation(const ImageOperation&) = delete;
    ImageOperation& operator=(const ImageOperation&) = delete;

    // The virtual operations, in the order every class keeps them.

    // A class-specific parameter block for the next run; the root has no
    // parameters and ignores it.
    virtual void SetParameters(const void* block);
    // The options dialog when the class has one and it is due (its non-zero
    // answer is returned and nothing runs); the progress text; Prepare,
    // Execute, Finish. An execution answering 2 is taken back at once (the
    // destination's undo version is switched back); any other non-zero
    // answer is reported as -7001 with lastStatus as its detail, which shows
    // nothing when lastStatus is -12345. Answers Execute's status, or the
    // dialog's or Prepare's when those stopped the run.
    virtual int16_t Run();
    // Binds the current plane of the view's image on both sides with the
    // rectangle (null: the plane's selection rectangle) and runs; 1 when the
    // view shows no image.
    virtual int16_t RunOnView(ImageViewCore* view, const ShortRect* rect);
    // RunOnPlanes with the same plane and rectangle on both sides.
    virtual int16_t RunOnPlane(const ImagePlaneDescriptor* plane, const ShortRect* rect);
    // Binds the planes with their rectangles (null: that plane's selection
    // rectangle; a null source plane: the destination) and runs. destView
    // and destImage stay as they are: undo is saved only for a destination
    // image the caller bound. 1 without a destination plane.
    virtual int16_t RunOnPlanes(const ImagePlaneDescriptor* source, const ShortRect* sourceRect,
                                const ImagePlaneDescriptor* destination, const ShortRect* destRect);
    // True when the view shows an image of 24 or more bits per pixel or a
    // grey image; false without an image window or image.
    virtual bool IsApplicable(ImageViewCore* view);
    // Binds the items of the class's options dialog; the root has none.
    virtual void InitDialog();
    // Asks for the options: OptionsDialog.
    virtual int16_t ShowOptions();
    // 0 to run, non-zero not to. The root has no dialog of its own: it shows
    // the placeholder box "Dialog Goes Here" and answers 1, so such a class
    // runs only with a parameter block.
    virtual int16_t OptionsDialog();
    // Computes one tile: the destination pixels (read first when the class
    // reads its destination), the tile in destination-plane coordinates and
    // the source pixels (the same memory unless the source is separate).
    // Rows follow each other without gaps, tile width x bytes per pixel
    // each. 0, or a status that ends the walk. A class without a tile body
    // leaves its tiles as they are.
    virtual int16_t ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source);
    // Saves the destination's undo state (when asked to and a destination
    // image is bound), fixes the layout of both region requests and opens
    // the region buffers for their rectangles, which a class sets to its
    // first tile or band first. Any failure has run Finish: the save's
    // status, 1 for an image type the operations do not process, -1 when a
    // buffer cannot be had, -2 when the destination tile lies outside the
    // work rectangle.
    virtual int16_t Prepare();
    // ExecuteMode0 .. ExecuteMode4 by executeMode; 1 for any other mode.
    virtual int16_t Execute();
    // Ends the progress display, repaints the destination rectangle when
    // asked to, closes the region buffers and arms the options dialog again
    // for a class that has one.
    virtual void Finish();
    // The execution bodies: tiles (TiledOperation), rows, kernel tiles,
    // sliding windows, remapped pixels. The root has none and answers 1.
    virtual int16_t ExecuteMode0();
    virtual int16_t ExecuteMode1();
    virtual int16_t ExecuteMode2();
    virtual int16_t ExecuteMode3();
    virtual int16_t ExecuteMode4();

    // Unbinds everything (planes, view, image, buffers), sets the default
    // flags and no execution body.
    void Reset();
    // Bind the current plane of the view's image with the rectangle (null:
    // its selection rectangle) as the source, or as the destination (view
    // and image too); nothing changes when the view has no window or image.
    void SetSource(ImageViewCore* view, const ShortRect* rect);
    void SetDestination(ImageViewCore* view, const ShortRect* rect);
    // The same with a plane given directly.
    void SetSourcePlane(const ImagePlaneDescriptor* plane, const ShortRect* rect);
    void SetDestinationPlane(const ImagePlaneDescriptor* plane, const ShortRect* rect);
    // Reads the tiles of both region requests: the source clipped to its
    // plane with the missing edges copied from the nearest pixels read, the
    // destination (when read) moved by the offset of destRect from
    // workRect. 0; -2 when the destination tile lies outside workRect or a
    // read failed (a tile computed from what a failed read left would be
    // written back as if it were the picture).
    int16_t ReadRegions();
    // Writes the destination tile back; 0, or -2 when the write failed.
    int16_t WriteRegion();
    bool IsCancelled() const { return (flags & kOperationCancelled) != 0; }
    // Reports progressDone of progressTotal (when progress shows and there
    // is a total) and records whether the user pressed Cancel.
    void StepProgress();
    // Sets or clears ShowDialogNow; answers whether it was set.
    bool SetShowDialog(bool on);
    // The image window of destView, else the active image window.
    ImageWindowRecord* GetTargetWindow() const;

    uint16_t flags = kOperationDefaultFlags;
    ImageViewCore* destView = nullptr;          // the view whose image is the destination
    ImageDescriptorRecord* destImage = nullptr; // the destination image; its undo state is saved
    int16_t imageType = 0;      // the destination's image type as processed (8 as 1, 9 as 3); set by Prepare
    uint16_t planeMask = 0;     // 0x8F for 32-bit planes, 0x87 for 9 to 31 bits, 0x81 up to 8; set by Prepare
    RegionRequest sourceRegion;
    RegionRequest destRegion;
    int16_t lastStatus = 0;     // the status execution failed with: the detail of its report
    // Work units (rows, times the channel passes) done and to do; 0 to do
    // reports no progress. Counted in 32 bits: four passes over a tall
    // picture pass 32767 rows.
    int32_t progressDone = 0;
    int32_t progressTotal = 0;
    const ImagePlaneDescriptor* sourcePlane = nullptr;
    const ImagePlaneDescriptor* destPlane = nullptr;
    ShortRect sourceRect{};     // plane coordinates, right and bottom exclusive
    ShortRect destRect{};
    ShortRect workRect{};       // the area execution walks; Prepare copies destRect into it
    TmmRegionBuffer* sourceBuffer = nullptr;
    uint8_t* sourcePixels = nullptr; // the source tile: the source buffer's memory, or destPixels
    TmmRegionBuffer* destBuffer = nullptr;
    uint8_t* destPixels = nullptr;
    int16_t destHandle = 0;     // tiled-memory handles of the planes while prepared
    int16_t sourceHandle = 0;
    int16_t tileSize = 0;       // side of the square tiles of tiled operations
    int16_t progressTextId = 0; // string shown as the progress text; 0 keeps the text the caller set
    int16_t sourceWidth = 0;    // the source plane's size, the bound of its reads
    int16_t sourceHeight = 0;
    int16_t executeMode = -1;   // which execution body runs; -1 none

protected:
    // The first steps of Prepare, for classes that read and write through
    // buffers of their own: clears Cancelled, takes the planes' handles and
    // the destination's plane mask, saves the undo state, sets imageType,
    // workRect, the source size and the counters. 0, or the status with
    // which it failed after Finish (1 when no destination plane is bound).
    int16_t PrepareBinding();
};

// Operations that walk the destination in square tiles: each tile is read
// into the region buffers, computed by ApplyToTile and written back, with
// progress once per row of tiles and a Cancel test before every tile.
// Colour images are processed with all channels in one tile, or else one
// channel at a time in bands of tileSize rows.
class TiledOperation : public ImageOperation {
public:
    TiledOperation();

    // Both region requests start as the top-left tile of destRect, so the
    // buffers hold one full tile; then the root's preparation.
    int16_t Prepare() override;
    // The walk, or the channel passes band by band (each pass starting the
    // runtime's random numbers again at seed 1). A cancelled walk becomes
    // -12345, kept in lastStatus: the tiles done stay changed and nothing is
    // reported. Any other failure is kept in lastStatus and answered.
    int16_t ExecuteMode0() override;
    // Row of tiles by row of tiles over workRect, each row from the left:
    // 0; 2 when cancelled; or the first failure of a tile's read, body or
    // write.
    virtual int16_t WalkTiles();
};

// Look-up tables: parameter blocks are a 16-bit kind followed by 256-entry
// tables (new value by old value).
constexpr int16_t kTableKindOne = 1;        // 258 bytes: one table for every channel
constexpr int16_t kTableKindPreview = 2;    // 770: three tables; only one-channel images change
constexpr int16_t kTableKindRgb = 3;        // 770: red, green, blue
constexpr int16_t kTableKindCmyk = 4;       // 1026: cyan, magenta, yellow, black, in the sense of RGB tables
constexpr int16_t kTableKindLuminance = 16; // 258: on the luminance; the pixels become grey
constexpr int16_t kTableKindToneChroma = 32; // 262: the table, then two 16-bit chroma scales in 1/256
constexpr int16_t kTableKindHsv = 64;       // 770: hue (0..251), saturation, value
constexpr size_t kTableBlockHeader = 2;
constexpr size_t kTableBytes = 256;
// Bytes of a block of the kind (kinds not listed are one-table blocks).
size_t TableBlockBytes(int16_t kind);

// The look-up-table adjustments, and the live preview of their tables while
// a dialog is open: on palette screens by animating the screen palette, on
// others by passing every pixel the image windows draw through the tables.
class RemapOperation : public TiledOperation {
public:
    RemapOperation();
    ~RemapOperation() override;

    // A block: the tables of the next runs, and no dialog. Null: the dialog
    // is wanted again.
    void SetParameters(const void* block) override;
    // Tells the target window to pass the pixels it draws through the
    // preview tables, unless the screen palette shows the preview.
    void InitDialog() override;
    // The dialog, then the run when it ended with OK.
    int16_t ShowOptions() override;
    // The placeholder box "Remap Dialog Goes Here"; 1. The adjustments
    // built on this class bring their dialogs.
    int16_t OptionsDialog() override;
    // The active tables on the tile by the image type and the channels the
    // tile holds; a kind that does not serve the layout leaves it as it is.
    int16_t ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source) override;
    // The tile size by the destination's type (32 for four-channel images),
    // the tiled preparation, then the tables the tiles read: the block
    // itself, or a copy of the operation's own where the kind needs one
    // (the caller's block is never rewritten). 1 without tables; -1 when
    // memory fails.
    int16_t Prepare() override;
    // Frees the tables the operation made, then the root's ending.
    void Finish() override;

    // Switches the preview of a dialog's preview check box: the value is
    // stored as "palette preview off"; true when it changed, after which
    // the palette or the window shows the new state.
    virtual bool SetPreview(int16_t off);
    // Starts the live preview with identity tables of the kind (0, or -7001
    // when memory fails; the palette preview is ended then).
    virtual int16_t BeginPreview(int16_t kind);
    // Ends it. Kept (discard false): the master table is folded into the
    // channel tables and the block stays for the run; discarded: freed.
    virtual void EndPreview(bool discard);

    // The kind word of the tables, 3 without a block.
    int16_t TablesKind() const;
    // A palette screen with the palette preview switched on.
    bool UsesPalettePreview() const;
    // Switches between the palette preview (on) and the window's display
    // preview, then repaints the window's visible area at once.
    void SetPalettePreview(bool on);
    // After a change of the tables: non-zero when the palette preview shows
    // them already, else the previewed area is repainted.
    int UpdatePreview();
    // Repaints the destination's selection rectangle in its windows.
    void RefreshPreviewArea();
    // With the palette preview on: the preview palette through the tables,
    // animated.
    void UpdatePalettePreview();
    // The preview palette as it is, animated.
    void RestorePalettePreview();

    uint8_t* tableMemory = nullptr;   // the preview block BeginPreview made (kind word and tables)
    const uint8_t* tables = nullptr;  // the block in use: the caller's, or tableMemory
    const uint8_t* activeTables = nullptr; // the tables the tiles read: tables + 2, or expandedTables
    uint8_t* paletteMemory = nullptr; // 1024-byte copy of the screen palette (indexed images)
    uint8_t* masterMemory = nullptr;  // the master table's block (kind word and table)
    uint8_t* expandedTables = nullptr; // the copy Prepare makes (inverted CMYK sense, repeated tables)
    int16_t chromaFactors[2] = {256, 256};
    uint8_t* masterTable = nullptr;   // the overall table the preview applies after the channel tables
    uint8_t* channelTables[4] = {};   // the preview block's channel tables
    uint16_t previewFlags = 0;        // 0x0001 palette preview on, 0x0002 palette preview off, 0x0004 repainted

protected:
    // The kind the tiles apply: the block's kind, unknown kinds as kind 1.
    int16_t activeKind_ = kTableKindOne;
};

// The operation whose preview is live (the last that began one); null
// before any.
extern RemapOperation* PreviewOperation;

// The preview tables of PreviewOperation applied to display pixels in place:
// `rows` rows of `pixelsPerRow` pixels, `rowStride` and `pixelStride` bytes
// apart. The view code gives the pixel: low nibble 0xF four colour bytes
// (CMYK, taken in the inverted sense), low bits 7 three (RGB), otherwise
// one; bit 0x80 a selection-mask byte first, which with `masked` weighs the
// new value against the old one and is skipped otherwise. One-byte pixels
// of indexed images (type 2) are left as they are.
void ApplyPreviewLutToPixels(uint8_t* pixels, int rows, int pixelsPerRow, int rowStride, int pixelStride,
                             int unused, int16_t imageType, uint8_t viewCode, int masked);

// The adjustments that build their tables from the image's histograms
// (HistogramRemapOperation) are in HistogramRemapOperation.h.

// Filters over a square window of samples (KernelFilterOperation and the
// classes built on it) are in filters/KernelFilterOperation.h.

// The filters over a sliding window (WindowFilterOperation), the row filters
// (AreaFilterOperation), the cell filters and the distortions are in
// filters/WindowFilterOperation.h, filters/AreaFilterOperation.h,
// filters/CellFilters.h and filters/RadialDistortion.h.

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
