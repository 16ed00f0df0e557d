/*
 * Turns, mirrors and smooths an image from the cells of a panel; two further panels only hold
 * value tables and refuse to run. For a turn or mirror, ApplySelected copies the plane descriptor,
 * saves undo and calls RunVariation with applying set. It then reads ranObject_ to choose between
 * taking the save back and finishing with the selection, the journal and the changed mark. The
 * moire panel supplies just its variation and journal hook and leaves applying to the base class.
 */
#include "operations/panels/OrientationPanels.h"

#include <cstring>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "model/UndoStore.h"
#include "operations/filters/MoireRemoval.h"
#include "operations/geometry/ImageTransforms.h"
#include "prefs/PreferencesBlock.h"
#include "services/Status.h"

using effectpanels::S16;

namespace {

// The current background colour as the orientation operations take it.
void BackgroundBlock(uint8_t out[4])
{
    const BYTE* colour = GetBackgroundColor();
    // Clearing first leaves a defined block of four zero bytes when there is no background colour
    // to copy.
    std::memset(out, 0, 4);
    if (colour != nullptr)
        std::memcpy(out, colour, 4);
}

// Converts pixels to twips, 1440 to the inch, dropping any fraction: 600 pixels at 300 per inch
// give 2880. A resolution of 0 gives 0 instead of a division by zero.
int32_t Twips(int pixels, uint16_t resolution)
{
    return resolution != 0 ? static_cast<int32_t>(pixels) * 1440 / resolution : 0;
}

} // namespace

// ---- Rotation ---------------------------------------------------------------------

RotatePanel::RotatePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                         const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
    // The base class starts with nine cells, so the count has to be set before LayoutCells runs.
    cellCount = 3;
    LayoutCells();
    renderOnCopy = 0;
    unchangedWithoutObject = 1;
}

int16_t RotatePanel::CellCode(int index) const
{
    const int16_t angle = index >= 0 && index < kPanelMaxCells ? values[index] : 0;
    // Only 90 and 270 are told apart. Everything else, including the 0 used for an index outside
    // the table, becomes the half turn, the one code here that keeps the image's size.
    return angle == 90 ? kOrientTurnClockwise : angle == 270 ? kOrientTurnAnticlockwise : kOrientHalfTurn;
}

int16_t RotatePanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                  const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    uint8_t background[4];
    BackgroundBlock(background);
    return RunCommandVariation(destination, destRect, source, sourceRect, CellCode(index), background);
}

void RotatePanel::ApplySelected()
{
    if (image == nullptr)
        return;
    // This has to be a copy: planes[0] is replaced below, while the turn, the selection mapping
    // and the way back still need the old descriptor.
    const ImagePlaneDescriptor source = image->planes[0];
    const int index = selectedCell;
    const int16_t code = CellCode(index);
    if (code != kOrientHalfTurn) {
        // A quarter turn swaps the sides, so 600 by 400 becomes 400 by 600. The undo save gets the
        // new shape by address, and the descriptor is installed only once that save has succeeded.
        ImagePlaneDescriptor turned = source;
        turned.width = source.height;
        turned.height = source.width;
        turned.selection = ShortRect(0, 0, turned.width, turned.height);
        if (SaveUndoForNewSize(image, &turned) != 0)
            return;
        image->planes[0] = turned;
        image->width = turned.width;
        image->height = turned.height;
        // Each resolution stays with its axis, so the twips are worked out again from the new
        // pixel counts, not swapped: 400 pixels at 200 per inch give 2880.
        image->widthTwips = Twips(image->width, image->xResolution);
        image->heightTwips = Twips(image->height, image->yResolution);
        image->planes[0].widthTwips = image->widthTwips;
        image->planes[0].heightTwips = image->heightTwips;
    } else if (SaveUndoRegion(image, kPanelUndoCommand, PlaneCode(), 1) != 0) {
        return;
    }
    ImagePlaneDescriptor& base = image->planes[0];
    // For a quarter turn these two rectangles differ: whole has the new size, from the old one.
    const ShortRect whole(0, 0, base.width, base.height);
    const ShortRect from(0, 0, source.width, source.height);
    applying = 1;
    // Cleared just before the run, so that a true value afterwards can only come from this
    // variation.
    ranObject_ = false;
    RunVariation(&base, &whole, &source, &from, index);
    applying = 0;
    if (!ranObject_) {
        // Nothing turned the pixels: the saved version (of the old size for
        // a quarter turn) goes back, size and all.
        RollBackToSavedVersion(image);
        image->planes[0] = source;
        image->width = source.width;
        image->height = source.height;
        image->widthTwips = Twips(image->width, image->xResolution);
        image->heightTwips = Twips(image->height, image->yResolution);
        // No turn took place, so NotifyOwner must not report the angle of an earlier one.
        lastAngle = 0;
        return;
    }
    ShortRect mapped;
    // The selection has to follow the pixels. Left as it was, a right edge at 600 would lie
    // outside an image that is now 400 wide.
    RectForOrientation(&mapped, source.selection, base, code);
    base.selection = mapped;
    lastAngle = values[index];
    OnApplied(index);
    image->changed = 1;
    SetSampleRect(sampleRect);
}

// The first two arguments are the mirror flags that FlipPanel fills; a turn leaves them 0 and
// sends its angle.
void RotatePanel::NotifyOwner()
{
    if (owner != nullptr)
        owner->OnImageChanged(0, 0, lastAngle);
}

void RotatePanel::OnApplied(int index)
{
    uint8_t background[4];
    BackgroundBlock(background);
    JournalVariation(CellCode(index), background);
}

// ---- Mirrors ----------------------------------------------------------------------

FlipPanel::FlipPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                     const ShortRect& sample, bool leftRight)
    : OperationPanel(owner, dialog, item, image, sample), horizontal(leftRight)
{
    cellCount = 1;
    LayoutCells();
    renderOnCopy = 0;
    unchangedWithoutObject = 1;
}

int16_t FlipPanel::Code() const { return horizontal ? kOrientMirrorLeftRight : kOrientMirrorTopBottom; }

// The cell index is ignored, because the single cell's direction is fixed by horizontal.
int16_t FlipPanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int)
{
    uint8_t background[4];
    BackgroundBlock(background);
    return RunCommandVariation(destination, destRect, source, sourceRect, Code(), background);
}

// A mirror keeps width and height, so a region save is enough and one rectangle serves as both
// source and destination. Reading goes through the descriptor copied before the save, writing
// through the image's current one.
void FlipPanel::ApplySelected()
{
    if (image == nullptr)
        return;
    const ImagePlaneDescriptor source = image->planes[0];
    if (SaveUndoRegion(image, kPanelUndoCommand, PlaneCode(), 1) != 0)
        return;
    ImagePlaneDescriptor& base = image->planes[0];
    const ShortRect whole(0, 0, base.width, base.height);
    applying = 1;
    ranObject_ = false;
    RunVariation(&base, &whole, &source, &whole, 0);
    applying = 0;
    if (!ranObject_) {
        // The size was not touched, so only the saved version has to go; RotatePanel must also
        // restore its dimensions at this point.
        TakeBackUnusedVersion();
        return;
    }
    ShortRect mapped;
    // A selection at the left edge belongs at the right edge after a left-right mirror, so it is
    // mapped with the same code.
    RectForOrientation(&mapped, source.selection, base, Code());
    base.selection = mapped;
    OnApplied(0);
    image->changed = 1;
    SetSampleRect(sampleRect);
}

void FlipPanel::NotifyOwner()
{
    if (owner != nullptr)
        owner->OnImageChanged(horizontal ? 1 : 0, horizontal ? 0 : 1, 0);
}

void FlipPanel::OnApplied(int)
{
    uint8_t background[4];
    BackgroundBlock(background);
    JournalVariation(Code(), background);
}

// ---- Moire cleanup ----------------------------------------------------------------

MoireCleanupPanel::MoireCleanupPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                     ImageDescriptorRecord* image, const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
    cellCount = 3;
    LayoutCells();
    renderOnCopy = 0;
    unchangedWithoutObject = 1;
}

// Calls the smoothing routine directly instead of running a command object, so it must set
// ranObject_ itself or the run would count as one that did nothing. The index is checked against
// cellCount because only the first three strengths are filled in: cell 1 smooths with 5. The
// source rectangle is ignored; destRect alone gives the area.
int16_t MoireCleanupPanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                        const ImagePlaneDescriptor* source, const ShortRect*, int index)
{
    if (destination == nullptr || source == nullptr || index < 0 || index >= cellCount)
        return -1;
    ranObject_ = true;
    return SmoothMoireArea(*source, *destination, values[index], destRect);
}

void MoireCleanupPanel::OnApplied(int index)
{
    // Applying smooths the whole selection rectangle (the cells show only the
    // sample): the journal names the area that changed, so that a replay
    // smooths the same pixels.
    JournalMoireRemoval(image, values[index], image->planes[0].selection);
}

// ---- Value choosers without operations ----------------------------------------------

Command32834Panel::Command32834Panel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                     ImageDescriptorRecord* image, const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
    cellCount = 9;
    LayoutCells();
    renderOnCopy = 0;
    unchangedWithoutObject = 1;
    // The table starts as zeros and has to be filled once before a step change does it.
    RebuildValues();
}

// Values fall as the index rises, and the centre cell, 4, is 160 at either step. Step 5 runs from
// 180 in cell 0 to 140 in cell 8; step 10 runs from 200 to 120.
void Command32834Panel::RebuildValues()
{
    for (int i = 0; i < kPanelMaxCells; ++i)
        values[i] = S16(160 - (i - 4) * stepSize);
}

// The step must be one of the two values that CanIncrease and CanDecrease compare with, and the
// table must be rebuilt after it changes.
void Command32834Panel::Increase()
{
    stepSize = 10;
    RebuildValues();
}

void Command32834Panel::Decrease()
{
    stepSize = 5;
    RebuildValues();
}

// Returns a failure status without touching the destination or setting ranObject_.
int16_t Command32834Panel::RunVariation(const ImagePlaneDescriptor*, const ShortRect*, const ImagePlaneDescriptor*,
                                        const ShortRect*, int)
{
    return kStatusOutOfMemory;
}

Command32865Panel::Command32865Panel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                     ImageDescriptorRecord* image, const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
    cellCount = 6;
    LayoutCells();
    renderOnCopy = 0;
    unchangedWithoutObject = 1;
}

// Refuses in the same way; the value pairs play no part in it.
int16_t Command32865Panel::RunVariation(const ImagePlaneDescriptor*, const ShortRect*, const ImagePlaneDescriptor*,
                                        const ShortRect*, int)
{
    return kStatusOutOfMemory;
}
