/*
 * Turns the cell index of a blur, sharpen or soften panel into an operation's parameter, then
 * renders the cell with it or journals it. SharpenPanel does this work for both soften panels,
 * whose constructors only replace its data members. Rendering and applying build their block
 * through the same CellBlock, so they agree on the amount but may differ in mode.
 */
#include "operations/panels/FilterPanels.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/Tmm.h"
#include "operations/ImageOperation.h"
#include "operations/adjustments/AdjustmentTables.h"
#include "services/EngineServices.h"

using effectpanels::RepaintWindow;
using effectpanels::S16;

// ---- Blur, sharpen and soften -------------------------------------------------------

BlurPanel::BlurPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                     const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
    renderOnCopy = 0;
    selectedCell = 0;
}

int16_t BlurPanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    // The cell index itself is the parameter. The operation receives the address of this local,
    // which is valid only until the function returns.
    const int16_t choice = S16(index);
    return RunCommandVariation(destination, destRect, source, sourceRect, kBlurChoiceCommand, &choice);
}

void BlurPanel::OnApplied(int index)
{
    const int16_t choice = S16(index);
    JournalVariation(kSharpenSoftenCommand, &choice);
}

SharpenPanel::SharpenPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                           const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
    renderOnCopy = 0;
}

SharpenSoftenBlock SharpenPanel::CellBlock(int index, const ImagePlaneDescriptor& plane) const
{
    SharpenSoftenBlock block;
    const bool threeOrOne = plane.depth == 24 || plane.depth == 8;
    // With kindByPlane set, depths 8 and 24 give kind 3 and any other, such as 32, gives 1.
    // Without it the kind is 3 at every depth.
    block.kind = S16(!kindByPlane || threeOrOne ? 3 : 1);
    // The index is not checked and must be below kPanelMaxCells.
    block.amount = amounts[index];
    block.mode = mode;
    return block;
}

int16_t SharpenPanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                   const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    const SharpenSoftenBlock block = CellBlock(index, *destination);
    return RunCommandVariation(destination, destRect, source, sourceRect, kSharpenSoftenCommand, &block);
}

void SharpenPanel::OnApplied(int index)
{
    // No destination plane is passed in here, so the image's first plane supplies the depth.
    SharpenSoftenBlock block = CellBlock(index, image->planes[0]);
    // Replaces the rendering mode: a SoftenPanel cell is rendered with mode 2 but journaled with
    // mode 3.
    block.mode = commitMode;
    JournalVariation(kSharpenSoftenCommand, &block);
}

SoftenPanel::SoftenPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                         const ShortRect& sample)
    : SharpenPanel(owner, dialog, item, image, sample)
{
    // Cell 0 gets -10 and cell 8 gets -90, where SharpenPanel's amounts are positive.
    for (int i = 0; i < 9; ++i)
        amounts[i] = S16(-10 * (i + 1));
    kindByPlane = false;
    mode = 2;
    commitMode = 3;
}

SoftenFinePanel::SoftenFinePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                 ImageDescriptorRecord* image, const ShortRect& sample)
    : SharpenPanel(owner, dialog, item, image, sample)
{
    renderOnCopy = 1;
    // Cells 0 to 7 run from -4 to -32 in steps of 4; the last cell then jumps to -100.
    for (int i = 0; i < 8; ++i)
        amounts[i] = S16(-4 * (i + 1));
    amounts[8] = -100;
    kindByPlane = false;
    mode = commitMode = 1;
}
