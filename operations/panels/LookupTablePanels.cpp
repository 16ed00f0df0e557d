/*
 * Turns a cell number and a strength level into look-up tables and runs them as the variations of
 * a thumbnail panel. Each panel builds its block from scratch in CellBlock, so RunVariation and
 * OnApplied get the same tables for the same index as long as the strength stays put in between.
 * RunVariation hands the block to the base class to be run on pixels, and OnApplied hands it over
 * to be journaled. The brightness and contrast panels keep their shifts in arrays that must be
 * refilled whenever the level changes; the others work theirs out when asked.
 */
#include "operations/panels/LookupTablePanels.h"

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

// ---- Brightness and contrast ------------------------------------------------------

BrightnessContrastPanel::BrightnessContrastPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                                 ImageDescriptorRecord* image, const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
}

// The column sets brightness and the row sets contrast, so cell 4 has neither. The division
// truncates towards zero: at level 15 the outer cells get -4 and 4 (from 480 / 100), at level 75
// they get -24 and 24.
void BrightnessContrastPanel::RecomputeCells()
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            brightness[i * 3 + j] = S16((j - 1) * level * 32 / 100);
            contrast[i * 3 + j] = S16((i - 1) * level * 32 / 100);
        }
}

// Cells go in threes: 0 to 2 get the negative contrast, 3 to 5 none and 6 to 8 the positive one.
// At level 45 that is -14, 0 and 14.
void ContrastPanel::RecomputeCells()
{
    for (int i = 0; i < 9; ++i) {
        brightness[i] = 0;
        contrast[i] = S16((i / 3 - 1) * level * 32 / 100);
    }
}

// The first four cells get negative shifts that shrink towards the middle. At level 75 cell 0 gets
// -12, cell 1 gets -9 (from -9.33) and cell 2 gets -6 (from -6.67).
void BrightnessPanel::RecomputeCells()
{
    for (int i = 0; i < 4; ++i) {
        brightness[i] = S16(static_cast<int>((2 * i * 0.1111111111111111 - 1) * level * 0.16));
        // Mirroring the truncated value keeps the two halves exactly opposite: cell 8 gets 12 when
        // cell 0 gets -12.
        brightness[8 - i] = S16(-brightness[i]);
    }
    brightness[4] = 0;
    // The inherited CellBlock reads both arrays, so contrast has to be zero for brightness to act
    // alone.
    std::fill(contrast, contrast + 9, int16_t{0});
}

LookupTableBlock BrightnessContrastPanel::CellBlock(int index) const
{
    LookupTableBlock block;
    block.kind = 1;
    // The ramp comes first because the next call turns the values already in the table. Only the
    // first table is filled for this kind of block.
    FillIdentityRamp(block.tables[0], 0, 255);
    BuildBrightnessContrastTable(block.tables[0], brightness[index], contrast[index]);
    return block;
}

int16_t BrightnessContrastPanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                              const ImagePlaneDescriptor* source, const ShortRect* sourceRect,
                                              int index)
{
    const LookupTableBlock block = CellBlock(index);
    return RunCommandVariation(destination, destRect, source, sourceRect, kLookupTableCommand, &block);
}

// Rebuilds the block instead of keeping the one that ran, so level and the arrays must not change
// between RunVariation and this call.
void BrightnessContrastPanel::OnApplied(int index)
{
    const LookupTableBlock block = CellBlock(index);
    JournalVariation(kLookupTableCommand, &block);
}

// Moves up one step of 15 and stops at 75. The recompute is virtual, so derived panels refill the
// arrays by their own formulas; without it the cells would keep the old strength.
void BrightnessContrastPanel::Increase()
{
    if (level < 75)
        level = S16(level + 15);
    RecomputeCells();
}

void BrightnessContrastPanel::Decrease()
{
    if (level > 15)
        level = S16(level - 15);
    RecomputeCells();
}

// Position 0 is the middle strength, 45, and -2 to 2 cover 15 to 75. Positions further out are
// clamped: 4 would give 105 and becomes 75.
void BrightnessContrastPanel::SetStep(int16_t position)
{
    level = S16(std::clamp(15 * position + 45, 15, 75));
    RecomputeCells();
}

void BrightnessContrastPanel::RunExtraAction(ImageWindowRecord* window) { RepaintWindow(window); }

// The contrast command has no registered operation to show the options of;
// the extra control then does nothing.
void ContrastPanel::RunExtraAction(ImageWindowRecord*) {}


// ---- Colour balance, tint and tone curve -------------------------------------------

ColorBalancePanel::ColorBalancePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                     ImageDescriptorRecord* image, const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
    // The base constructor has already laid out the cells for its own count, so the layout must be
    // redone once the count changes. Outside the ring layout, seven cells fall into rows of two,
    // three and two, with cell 3 in the centre.
    cellCount = 7;
    LayoutCells();
}

// Multiplies the cell's entry in each of the three sign tables by the level. Cell 3 is zero in all
// three and so stands for no shift. The index must lie in 0 to 6, the length of the tables.
void ColorBalancePanel::CellShifts(int index, int shifts[3]) const
{
    const int s = level;
    static const int kRed[7] = {0, 0, -1, 0, 1, 0, 0};
    static const int kGreen[7] = {1, 0, 0, 0, 0, 0, -1};
    static const int kBlue[7] = {0, -1, 1, 0, 0, 1, 0};
    shifts[0] = kRed[index] * s;
    shifts[1] = kGreen[index] * s;
    shifts[2] = kBlue[index] * s;
}

LookupTableBlock ColorBalancePanel::CellBlock(int index) const
{
    LookupTableBlock block;
    block.kind = 3;
    int shifts[3];
    CellShifts(index, shifts);
    for (int c = 0; c < 3; ++c) {
        FillIdentityRamp(block.tables[c], 0, 255);
        // All three ranges get the same shift, so a channel moves as a whole.
        BuildThreeRangeTable(block.tables[c], shifts[c], shifts[c], shifts[c]);
    }
    return block;
}

int16_t ColorBalancePanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                        const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    const LookupTableBlock block = CellBlock(index);
    return RunCommandVariation(destination, destRect, source, sourceRect, kLookupTableCommand, &block);
}

void ColorBalancePanel::OnApplied(int index)
{
    const LookupTableBlock block = CellBlock(index);
    JournalVariation(kLookupTableCommand, &block);
}

// CellShifts reads the level afresh each time, so nothing needs recomputing here.
void ColorBalancePanel::Increase()
{
    if (level < 50)
        level = S16(level + 10);
}

void ColorBalancePanel::Decrease()
{
    if (level > 10)
        level = S16(level - 10);
}

void ColorBalancePanel::SetStep(int16_t position) { level = S16(std::clamp(10 * position + 30, 10, 50)); }
void ColorBalancePanel::RunExtraAction(ImageWindowRecord* window) { RepaintWindow(window); }

TintPanel::TintPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                     const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
    cellCount = 7;
    LayoutCells();
}

LookupTableBlock TintPanel::CellBlock(int index) const
{
    static const int kHue[7] = {120, 60, 180, 0, 0, 240, 300};
    static const int kSaturation[7] = {33, 33, 33, 0, 33, 33, 33};
    LookupTableBlock block;
    block.kind = 64;
    // Filling the table with one byte gives every pixel the same value, whatever it had before.
    // The scaling takes 0 to 359 onto 0 to 251: 120 becomes 83 and 300 becomes 209.
    std::memset(block.tables[0], kHue[index] * 251 / 359, 256);
    // 33 becomes 84. Cell 3 has 0 here, so the middle cell is a variation of its own and not a
    // neutral one.
    std::memset(block.tables[1], kSaturation[index] * 255 / 100, 256);
    // The third table stays a straight ramp, as the amount added to it is 0, so this component
    // keeps the picture's own values.
    FillIdentityRamp(block.tables[2], 0, 255);
    AddToTableRange(block.tables[2], 0, 255, 0);
    return block;
}

int16_t TintPanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    const LookupTableBlock block = CellBlock(index);
    return RunCommandVariation(destination, destRect, source, sourceRect, kLookupTableCommand, &block);
}

void TintPanel::OnApplied(int index)
{
    const LookupTableBlock block = CellBlock(index);
    JournalVariation(kLookupTableCommand, &block);
}

ToneCurvePanel::ToneCurvePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                               ImageDescriptorRecord* image, const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample)
{
}

// The column drives the first range and the row the last, while the middle range gets no shift. At
// level 30 cell 2 gets 30 and -30, and cell 4 gets zero for both.
LookupTableBlock ToneCurvePanel::CellBlock(int index) const
{
    LookupTableBlock block;
    block.kind = 1;
    FillIdentityRamp(block.tables[0], 0, 255);
    BuildThreeRangeTable(block.tables[0], (index % 3 - 1) * level, 0, (index / 3 - 1) * level);
    return block;
}

int16_t ToneCurvePanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                     const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index)
{
    const LookupTableBlock block = CellBlock(index);
    return RunCommandVariation(destination, destRect, source, sourceRect, kLookupTableCommand, &block);
}

void ToneCurvePanel::OnApplied(int index)
{
    const LookupTableBlock block = CellBlock(index);
    JournalVariation(kLookupTableCommand, &block);
}

void ToneCurvePanel::Increase()
{
    if (level < 50)
        level = S16(level + 10);
}

void ToneCurvePanel::Decrease()
{
    if (level > 10)
        level = S16(level - 10);
}

void ToneCurvePanel::SetStep(int16_t position) { level = S16(std::clamp(10 * position + 30, 10, 50)); }
void ToneCurvePanel::RunExtraAction(ImageWindowRecord* window) { RepaintWindow(window); }
