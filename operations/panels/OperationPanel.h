// An operation panel shows one image operation as a grid of variation
// cells: each cell is the sample area of the image with the operation
// applied at one setting, and applying the chosen cell runs the operation on
// the image under undo. The base lays the cells out, makes the sample
// thumbnail (the work image), renders and draws the cells, keeps the
// selected cell and applies it; a subclass supplies the cells' operation
// (RunVariation), the journal hook (OnApplied) and its reactions to the
// host's More, Less, slider, invert and extra controls.
#pragma once

#include <cstdint>

#include "imaging/image/ImagePlaneDescriptor.h"
#include "services/DialogKitTable.h"
#include "services/Geometry.h"

struct ImageDescriptorRecord;
struct ImageWindowRecord;

// The host of a panel (the edit dialog or the fix-by-example page).
class OperationPanelOwner {
public:
    virtual ~OperationPanelOwner() = default;
    // The image changed: the host renders again.
    virtual void OnImageChanged(int, int, int) = 0;
};

constexpr int kPanelMaxCells = 9;
constexpr int16_t kPanelUndoCommand = 5100;

// The frame of a thumbnail drawn at `rect` (the picture's pixels, right and
// bottom exclusive) in the dialog: a dark outline one pixel outside it and,
// where the context can stretch bitmaps, the drop-shadow strips of the
// resource library under and to the right of the outline.
void DrawThumbnailFrame(WindowRef dialog, const ShortRect& rect);

class OperationPanel {
public:
    OperationPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t itemId, ImageDescriptorRecord* image,
                   const ShortRect& sampleRect);
    virtual ~OperationPanel();
    OperationPanel(const OperationPanel&) = delete;
    OperationPanel& operator=(const OperationPanel&) = delete;

    // 1 when every cell was rendered and drawn, 0 when the work image
    // cannot be made.
    virtual int RenderCells();
    // Applies the selected cell to the image's selection under undo (5100),
    // then selects the centre cell again.
    virtual void ApplySelected();
    virtual void NotifyOwner();
    // Applies variation `index` to the image's sample rectangle with undo
    // saved: 0, or the save's non-zero status (nothing ran).
    virtual int16_t ApplyToSample(int index);
    virtual int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                 const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index);
    virtual void OnApplied(int index);
    virtual bool CanIncrease();
    virtual bool CanDecrease();
    virtual void Increase();
    virtual void Decrease();
    virtual bool IsRemapPanel();
    virtual void RunExtraAction(ImageWindowRecord* window);
    virtual bool IsReady();
    virtual void PrintVariations(ImageDescriptorRecord* image);
    virtual void SetStep(int16_t level);
    virtual void ToggleOption();
    // The sample rectangle scaled so that its longer side is the cell size,
    // into a new tiled image: 1, or 0 when it cannot be made.
    virtual int CreateWorkImage(ImagePlaneDescriptor* out);

    void SetSampleRect(const ShortRect& rect);
    void LayoutCells();
    // Selects the cell under the point: 1 when the selection changed.
    int SelectCellAt(ShortPoint point);
    void ActivateCellAt(ShortPoint point);
    void DrawCell(int index);
    void DrawCellFrame(int index);

    // Runs the registered object of the command from the source to the
    // destination with the block: marked for applying (progress, undo,
    // repaint, the panel's image) while the panel applies, for a quiet
    // preview otherwise. 1 when no object is registered (nothing runs).
    int16_t RunCommandVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int32_t commandId,
                                const void* block);
    // Hands an applied variation to the image's journal with the image's
    // channel code: only the journal's operation types (the orientation
    // codes among them) are recorded; a command id records nothing. The
    // journal's status, 0 when nothing was recorded.
    int16_t JournalVariation(int32_t operationType, const void* block);

    ImageDescriptorRecord* image;
    int32_t renderOnCopy = 1;
    int32_t ringLayout = 0;
    ShortRect sampleRect;
    ImagePlaneDescriptor cellPlane{};
    ImagePlaneDescriptor workPlane{};
    int32_t hasWorkImage = 0;
    OperationPanelOwner* owner;
    WindowRef dialog;
    int16_t itemId;
    ShortRect itemRect{};
    ShortRect cellRects[kPanelMaxCells]{};
    int32_t effectId = 0;
    int16_t cellCount = 9;
    int16_t selectedCell = 4;
    int16_t cellSize = 96;
    int16_t applying = 0;

    // Cells whose last rendering drew a picture: the operation's result or,
    // with `unchangedWithoutObject`, the unchanged thumbnail when the
    // command has no object. Other cells stay empty (the face colour).
    bool cellRendered[kPanelMaxCells]{};
    // 1: a cell whose command has no object shows the unchanged thumbnail;
    // 0: it stays empty. The quick-fix and orientation panels set it.
    int32_t unchangedWithoutObject = 0;

protected:
    // Takes back the version saved for a variation that ran nothing (its
    // command has no object), so that the image shows no change, no undo
    // step and no changed mark for it.
    void TakeBackUnusedVersion();
    // Back to the given older version of the base plane, dropping every newer one.
    void TakeBackToVersion(int16_t version);
    // Renders cell `index` into cellPlane as RenderCells does: 1 when the
    // cell image was made.
    bool RenderCellImage(int index);

    bool ranObject_ = false; // the last variation found its command's object
    // The channel code of the image: 143 for 32 bits, 135 for 24, else 129.
    uint8_t PlaneCode() const;
};
