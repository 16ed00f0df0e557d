/*
 * Turns a cell index into a parameter block and runs one command with it. Each panel constructor
 * hands QuickFixPanel a command id, a cell count and, where cells differ, a table of 16-bit
 * values; the subclass's CellBlock then packs the value of a cell into the layout its command
 * reads. RunVariation asks for that block with scaling on and runs the command between the given
 * planes, while OnApplied asks for it with scaling off and passes it to JournalVariation. Blocks
 * live in a local buffer for the length of one call, and the panels differ only in their tables
 * and CellBlock.
 */
#include "operations/panels/QuickFixPanels.h"

#include <algorithm>
#include <cstring>

#include "imaging/image/ImageDescriptor.h"
#include "model/JournalOperationRecord.h"
#include "operations/adjustments/AdjustmentTables.h"
#include "operations/filters/EmbossKernel.h"

using effectpanels::S16;

namespace {

constexpr size_t kMaxCellBlock = kQuickFixBlockBytes;
// CellBlock gets a bare pointer and no length, so this check is what keeps its memcpy inside the
// caller's buffer. A new block type needs its own term here.
static_assert(sizeof(LookupTableBlock) <= kMaxCellBlock && sizeof(EmbossParameters) <= kMaxCellBlock &&
              sizeof(EdgeValuesBlock) <= kMaxCellBlock);
constexpr int32_t kAmountScale = 64;

// A one-table block: the identity, then changed by `build`.
template <typename Build>
size_t TableBlock(uint8_t* out, Build build)
{
    // The block is filled in a local object and copied out as bytes, since `out` is a plain byte
    // buffer with no alignment promised. Starting from the identity ramp gives `build` a defined
    // value in all 256 entries, even where it works from what is there.
    LookupTableBlock block;
    block.kind = 1;
    FillIdentityRamp(block.tables[0], 0, 255);
    build(block.tables[0]);
    std::memcpy(out, &block, sizeof block);
    return sizeof block;
}

} // namespace

// ---- The family base ------------------------------------------------------------------

QuickFixPanel::QuickFixPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                             ImageDescriptorRecord* image, const ShortRect& sample, int32_t commandId, int cells,
                             int onCopy, std::initializer_list<int16_t> cellValues)
    : OperationPanel(owner, dialog, item, image, sample), command(commandId)
{
    // Set before LayoutCells, so that the layout sees this panel's own count.
    cellCount = S16(cells);
    LayoutCells();
    renderOnCopy = onCopy;
    // Without its operation (Pencil Sketch, Outline) a cell still shows
    // the sample as it is.
    unchangedWithoutObject = 1;
    // Values beyond kPanelMaxCells are dropped and missing ones stay 0 from the member's
    // initializer, so an empty list is fine for panels whose CellBlock ignores the index.
    int i = 0;
    for (int16_t v : cellValues)
        if (i < kPanelMaxCells)
            values[i++] = v;
}

// Returns 1 for an index outside the value table, otherwise the status of the command. The limit
// is the size of `values`, not cellCount, because it guards the array access in CellBlock. The
// block is made with scaling on, so amounts are fitted to the image for this run.
int16_t QuickFixPanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                    const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    if (index < 0 || index >= kPanelMaxCells)
        return 1;
    uint8_t block[kMaxCellBlock];
    const size_t bytes = CellBlock(index, true, block);
    // A size of 0 means the command takes no parameters; the buffer is then uninitialised and null
    // is passed in its place.
    return RunCommandVariation(destination, destRect, source, sourceRect, command, bytes != 0 ? block : nullptr);
}

// Builds the block again rather than keeping the one from RunVariation, because here the unscaled
// table value is wanted: a mosaic cell of 40 hands over 40 whatever the image's size. A bad index
// is ignored.
void QuickFixPanel::OnApplied(int index)
{
    if (index < 0 || index >= kPanelMaxCells)
        return;
    uint8_t block[kMaxCellBlock];
    const size_t bytes = CellBlock(index, false, block);
    JournalVariation(command, bytes != 0 ? block : nullptr);
}

// ---- Look-up tables ---------------------------------------------------------------------

InvertPanel::InvertPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                         const ShortRect& sample)
    : QuickFixPanel(owner, dialog, item, image, sample, kLookupTableCommand, 1, 1, {})
{
}

// The panel has a single cell and a lookup table has no size-dependent amount, so both the index
// and the scaling flag are ignored.
size_t InvertPanel::CellBlock(int, bool, uint8_t* out) const
{
    return TableBlock(out, [](uint8_t* table) { InvertTableRange(table, 0, 255); });
}

TentCurvePanel::TentCurvePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                               ImageDescriptorRecord* image, const ShortRect& sample)
    : QuickFixPanel(owner, dialog, item, image, sample, kLookupTableCommand, 1, 1, {})
{
}

size_t TentCurvePanel::CellBlock(int, bool, uint8_t* out) const
{
    // 0 at 0 and 255, 255 at 128.
    return TableBlock(out, [](uint8_t* table) { BuildTentTable(table, 0, 255); });
}

// Cells run from the mildest effect, 16 levels, to the strongest, 2 levels. Nine values match the
// nine cells, so each cell has its own entry.
PosterizePanel::PosterizePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                               ImageDescriptorRecord* image, const ShortRect& sample)
    : QuickFixPanel(owner, dialog, item, image, sample, kLookupTableCommand, 9, 1, {16, 14, 12, 10, 8, 6, 4, 3, 2})
{
}

size_t PosterizePanel::CellBlock(int index, bool, uint8_t* out) const
{
    // n levels: level k = k x (256 / (n - 1)), the last 255, each in a run
    // of 256 / n entries; the entries left over hold the last level.
    const int n = std::clamp<int>(values[index], 2, 256);
    return TableBlock(out, [n](uint8_t* table) {
        uint8_t levels[256];
        // For n = 4 the step is 256 / 3 = 85, giving levels 0, 85, 170 and 255, each over 64
        // entries. The last level is set outright because the product can miss white: n = 3 has a
        // step of 128 and would reach 256, which wraps to 0 in a byte.
        for (int k = 0; k < n; ++k)
            levels[k] = static_cast<uint8_t>(k == n - 1 ? 255 : k * (256 / (n - 1)));
        BuildStepTable(table, n, levels);
    });
}

// ---- Brown tone and emboss -----------------------------------------------------------------

BrownTonePanel::BrownTonePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                               ImageDescriptorRecord* image, const ShortRect& sample)
    : QuickFixPanel(owner, dialog, item, image, sample, kBrownToneCommand, 1, 1, {})
{
}

// Brown tone has nothing to set. Returning 0 makes both callers in the base pass null instead of
// the untouched buffer.
size_t BrownTonePanel::CellBlock(int, bool, uint8_t*) const { return 0; }

EmbossAnglePanel::EmbossAnglePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                   ImageDescriptorRecord* image, const ShortRect& sample)
    : QuickFixPanel(owner, dialog, item, image, sample, kEmbossPanelCommand, 9, 0,
                    {-90, -135, -180, -45, 0, 180, 45, 90, 135})
{
}

size_t EmbossAnglePanel::CellBlock(int index, bool, uint8_t* out) const
{
    EmbossParameters record;
    // Only the angle varies between cells. The other three arguments are the same as in
    // EmbossedTexturePanel::CellEmboss, so equal angles give both panels the same kernel setup.
    SetupEmbossKernel(&record, 3, 100, 50, values[index]);
    std::memcpy(out, &record, sizeof record);
    return sizeof record;
}

// ---- Amounts that grow with the image ----------------------------------------------------------

size_t ScaledAmountPanel::CellBlock(int index, bool scaled, uint8_t* out) const
{
    // The table value is the unscaled amount. With scaling on, the journal record is the reference
    // for the image size if the image has one; without a journal the image itself is used. Both
    // paths take the same kAmountScale.
    int32_t amount = values[index];
    if (scaled) {
        const auto* journal = image != nullptr ? static_cast<const JournalOperationRecord*>(image->journal) : nullptr;
        amount = journal != nullptr ? ScaleAmountByImageSize(journal, amount, kAmountScale)
                                    : ScaleAmountForImage(image, amount, kAmountScale);
    }
    // The command reads a single 16-bit value, so the scaled 32-bit amount is limited first: 40000
    // becomes 32767 instead of wrapping to a negative number.
    const int16_t value = S16(std::clamp<int32_t>(amount, INT16_MIN, INT16_MAX));
    std::memcpy(out, &value, sizeof value);
    return sizeof value;
}

MosaicPanel::MosaicPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                         const ShortRect& sample)
    : ScaledAmountPanel(owner, dialog, item, image, sample, kMosaicCommand, 9, 0,
                        {10, 25, 40, 60, 80, 100, 120, 140, 160})
{
}

Command32813Panel::Command32813Panel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                     ImageDescriptorRecord* image, const ShortRect& sample)
    : ScaledAmountPanel(owner, dialog, item, image, sample, kCommand32813, 9, 0,
                        {10, 25, 40, 60, 80, 100, 120, 140, 160})
{
}

ZigzagPanel::ZigzagPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                         const ShortRect& sample)
    : ScaledAmountPanel(owner, dialog, item, image, sample, kZigzagCommand, 9, 0,
                        {10, 25, 40, 60, 80, 100, 120, 140, 160})
{
}

CellRotatePanel::CellRotatePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                 ImageDescriptorRecord* image, const ShortRect& sample)
    : ScaledAmountPanel(owner, dialog, item, image, sample, kCellRotateCommand, 9, 0,
                        {10, 25, 40, 60, 80, 100, 120, 140, 160})
{
}

CellShufflePanel::CellShufflePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                   ImageDescriptorRecord* image, const ShortRect& sample)
    : ScaledAmountPanel(owner, dialog, item, image, sample, kCellShuffleCommand, 9, 0,
                        {15, 20, 25, 30, 35, 40, 45, 50, 75})
{
}

// ---- Edges ----------------------------------------------------------------------------------

EdgesPanel::EdgesPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                       const ShortRect& sample)
    : QuickFixPanel(owner, dialog, item, image, sample, kSobelEdgesCommand, 9, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9})
{
}

size_t EdgesPanel::CellBlock(int index, bool, uint8_t* out) const
{
    // Only `value` is replaced, with 1 to 9 by cell; the other three fields keep the defaults of
    // EdgeValuesBlock, so the command receives 8, 1, value, 1.
    EdgeValuesBlock block;
    block.value = values[index];
    std::memcpy(out, &block, sizeof block);
    return sizeof block;
}

Command33190Panel::Command33190Panel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                     ImageDescriptorRecord* image, const ShortRect& sample)
    : QuickFixPanel(owner, dialog, item, image, sample, kCommand33190, 1, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9})
{
}

size_t Command33190Panel::CellBlock(int index, bool, uint8_t* out) const
{
    EdgeValuesBlock block;
    // This command gets 8 here where EdgesPanel leaves the default 1. For cell 0 the four values
    // are therefore 8, 8, 1, 1.
    block.second = 8;
    block.value = values[index];
    std::memcpy(out, &block, sizeof block);
    return sizeof block;
}
