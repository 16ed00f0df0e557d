/*
 * Runs an effect command once for a panel cell, turning the cell's index and the panel's current
 * setting into the parameters the command gets. The panels with steps keep that setting in a field
 * or two, which Increase, Decrease and SetStep change; RunVariation then reads it, fills a block
 * and passes it to RunCommandVariation. The step methods run no effect themselves, so a new
 * setting takes effect at the next RunVariation. The value-list panel has no steps of its own and
 * passes a pointer into its list instead. Constructors that set a cell count call LayoutCells
 * after it.
 */
#include "operations/panels/ValuePanels.h"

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

// ---- Distortion, values and variants --------------------------------------------------

DistortionPanel::DistortionPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                 ImageDescriptorRecord* image, const ShortRect& sample, int32_t commandId)
    : OperationPanel(owner, dialog, item, image, sample), command(commandId)
{
}

// Keeps the amounts of cells 0 to 8 within 0..100; the outer two lie four levels from the centre.
// With level 5 and centre 12, 12 - 20 is below 0, so the centre becomes 20 and the cells give 0 to
// 40. As level is at most 10 after a step, the replacement range ends at 80 or lower.
void DistortionPanel::Recentre()
{
    if (centre - 4 * level <= 0 || centre + 4 * level > 100)
        centre = S16(4 * level);
    // Cell 4 is the one whose amount equals the centre, so the amount picked before a step stays
    // selected unless the centre had to move.
    selectedCell = 4;
}

void DistortionPanel::Increase()
{
    // Read before level changes, because Amount multiplies by level. At level 3 and centre 30,
    // cell 6 gives 36; level 10 would then reach below 0, so Recentre moves the centre to 40.
    centre = Amount(selectedCell);
    level = S16(level == 1 ? 2 : (level == 2 ? 5 : 10));
    Recentre();
}

void DistortionPanel::Decrease()
{
    // From level 10 and centre 40, cell 8 gives centre 80 and level 5; the top amount is then
    // exactly 100, which Recentre still accepts.
    centre = Amount(selectedCell);
    level = S16(level == 10 ? 5 : (level == 5 ? 2 : 1));
    Recentre();
}

void DistortionPanel::SetStep(int16_t position)
{
    centre = position;
    Recentre();
}

int16_t DistortionPanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                      const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    AmountWithPlaneBlock block;
    block.plane = destination;
    block.amount = Amount(index);
    return RunCommandVariation(destination, destRect, source, sourceRect, command, &block);
}

Command33353Panel::Command33353Panel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                     ImageDescriptorRecord* image, const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
}

int16_t Command33353Panel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                        const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    AmountWithPlaneBlock block;
    block.plane = destination;
    block.amount = Value(index);
    return RunCommandVariation(destination, destRect, source, sourceRect, 33353, &block);
}

SixVariantPanel::SixVariantPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                 ImageDescriptorRecord* image, const ShortRect& sample, int32_t commandId)
    : OperationPanel(owner, dialog, item, image, sample), command(commandId)
{
    cellCount = 6;
    LayoutCells();
}

int16_t SixVariantPanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                      const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    VariantPairBlock block;
    // Numbered from 1 to 6, whereas the motion blur block takes the index itself, 0 to 7.
    block.cell = S16(index + 1);
    block.option = option;
    return RunCommandVariation(destination, destRect, source, sourceRect, command, &block);
}

MotionBlurPanel::MotionBlurPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                 ImageDescriptorRecord* image, const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
    cellCount = 8;
    ringLayout = 1;
    LayoutCells();
}

// Holds the level to the ends that CanIncrease and CanDecrease test: 0 becomes 1 and 25 becomes
// 10. The explicit int is needed since position and the literals differ in type.
void MotionBlurPanel::SetStep(int16_t position) { level = S16(std::clamp<int>(position, 1, 10)); }

int16_t MotionBlurPanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                      const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    MotionBlurBlock block;
    block.level = level;
    block.cell = index;
    return RunCommandVariation(destination, destRect, source, sourceRect, kMotionBlurCommand, &block);
}

ValueListPanel::ValueListPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                               ImageDescriptorRecord* image, const ShortRect& sample, int32_t commandId, int cells,
                               std::vector<int16_t> list)
    : OperationPanel(owner, dialog, item, image, sample), command(commandId), values(std::move(list))
{
    cellCount = S16(cells);
    LayoutCells();
}

int16_t ValueListPanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                     const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    // No block is built: the command reads straight from the list, so index must lie inside it. A
    // command that reads several values for a cell also sees the entries after it, and the list
    // must be long enough for the last cell.
    return RunCommandVariation(destination, destRect, source, sourceRect, command, values.data() + index);
}
