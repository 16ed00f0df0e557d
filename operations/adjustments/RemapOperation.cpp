/*
 * Passes the pixels of an image, tile by tile, through 256-byte lookup tables held in a block that
 * opens with its kind. The block comes from SetParameters or from the dialog's preview. Prepare
 * settles which tables the tiles read, copying them where channels must share a table or ink
 * values need the inverted sense, and ApplyToTile then picks a kernel by image type, channel mask
 * and kind. ApplyToTile does nothing unless Prepare has set activeTables, and Finish clears that
 * pointer again.
 */
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "operations/ImageOperation.h"
#include "operations/adjustments/TableKernels.h"
#include "services/EngineServices.h"
#include "services/Status.h"

namespace {

constexpr int16_t kRemapProgressText = 5220;
constexpr int16_t kFourChannelTileSize = 32;
constexpr int16_t kTileSize = 64;
// CMYK tiles are turned into RGB this many pixels at a time.
constexpr size_t kCmykChunk = 256;

int16_t BlockKind(const uint8_t* block)
{
    // Copied out byte by byte because the caller's block need not be aligned for a 16-bit read.
    int16_t kind = 0;
    std::memcpy(&kind, block, sizeof kind);
    return kind;
}

bool KnownKind(int16_t kind)
{
    return kind == kTableKindOne || kind == kTableKindPreview || kind == kTableKindRgb || kind == kTableKindCmyk ||
           kind == kTableKindLuminance || kind == kTableKindToneChroma || kind == kTableKindHsv;
}

// The RGB rule of kinds 16, 32 and 64 on `count` packed RGB pixels.
void ApplyRgbRule(int16_t kind, uint8_t* rgb, size_t count, const uint8_t* tables, const int16_t factors[2])
{
    switch (kind) {
    case kTableKindLuminance: table_kernels::MapLuminance(rgb, count, 3, tables); break;
    case kTableKindToneChroma:
        table_kernels::MapChannels3(rgb, count, 3, tables, tables + kTableBytes, tables + 2 * kTableBytes);
        table_kernels::ScaleChroma(rgb, count, 3, factors[0], factors[1]);
        break;
    case kTableKindHsv:
        table_kernels::MapHsv(rgb, count, 3, tables, tables + kTableBytes, tables + 2 * kTableBytes);
        break;
    default: break;
    }
}

} // namespace

size_t TableBlockBytes(int16_t kind)
{
    // The tone and chroma kind holds a single table, and its 4 extra bytes are the two 16-bit
    // chroma factors that follow it. A kind not listed is sized as one table.
    switch (kind) {
    case kTableKindPreview:
    case kTableKindRgb:
    case kTableKindHsv: return kTableBlockHeader + 3 * kTableBytes;
    case kTableKindCmyk: return kTableBlockHeader + 4 * kTableBytes;
    case kTableKindToneChroma: return kTableBlockHeader + kTableBytes + 4;
    default: return kTableBlockHeader + kTableBytes;
    }
}

// The colour kinds combine the channels of a pixel, so ApplyToTile needs them side by side in one
// pass. Bit 0x0002 is the one the preview code names kPalettePreviewOff.
RemapOperation::RemapOperation()
{
    progressTextId = kRemapProgressText;
    flags |= kOperationAllChannelsAtOnce;
    previewFlags = static_cast<uint16_t>(previewFlags & ~0x0002);
}

// The global pointer is cleared so that the display path cannot reach a destroyed operation. The
// block behind tables is not freed as such, since it may belong to the caller.
RemapOperation::~RemapOperation()
{
    if (PreviewOperation == this)
        PreviewOperation = nullptr;
    delete[] tableMemory;
    delete[] paletteMemory;
    delete[] masterMemory;
    delete[] expandedTables;
}

void RemapOperation::SetParameters(const void* block)
{
    if (block == nullptr) {
        flags |= kOperationShowDialogNow;
        return;
    }
    // Only the pointer is kept, so the caller's block must stay alive and unchanged until the run
    // is over.
    tables = static_cast<const uint8_t*>(block);
    flags = static_cast<uint16_t>(flags & ~kOperationShowDialogNow);
}

int16_t RemapOperation::TablesKind() const { return tables != nullptr ? BlockKind(tables) : kTableKindRgb; }

// The value OptionsDialog returns is ignored; OperationDialogResult alone decides, and only 0 goes
// on to the run.
int16_t RemapOperation::ShowOptions()
{
    OptionsDialog();
    if (OperationDialogResult != 0)
        return kOperationNotRun;
    flags = static_cast<uint16_t>(flags & ~kOperationShowDialogNow);
    return Run();
}

int16_t RemapOperation::OptionsDialog()
{
    ShowEngineMessage("Remap Dialog Goes Here");
    return kOperationNotRun;
}

int16_t RemapOperation::Prepare()
{
    // The tile size follows the plane being prepared, not the previous run.
    const int16_t type = destPlane != nullptr ? ProcessedImageType(destPlane->type) : imageType;
    tileSize = type == kImageTypeFourChannel ? kFourChannelTileSize : kTileSize;
    if (tables == nullptr) {
        // Nothing to apply: a run without a block asks for the dialog.
        Finish();
        return kOperationNotRun;
    }
    if (const int16_t status = TiledOperation::Prepare(); status != 0)
        return status;

    const int16_t kind = TablesKind();
    // A kind this class does not know is applied as a single table for every channel.
    activeKind_ = KnownKind(kind) ? kind : kTableKindOne;
    const uint8_t* given = tables + kTableBlockHeader;
    // Only the four colour bits count here: mask 0x07 gives 3 channels and 0x0F gives 4, whatever
    // the higher bits hold.
    const int channels = std::popcount(static_cast<unsigned>(destRegion.channelMask & 0x0F));
    // The tables the tiles read are the block's own, or a copy made here: a
    // caller's block is never rewritten, so handing the same block to two
    // runs gives the same pixels twice.
    int copies = 0;
    bool inverted = false;
    if (activeKind_ == kTableKindCmyk) {
        copies = 4;
        inverted = true;
    } else if (activeKind_ == kTableKindToneChroma) {
        copies = 3;
    } else if (activeKind_ == kTableKindOne || activeKind_ == kTableKindPreview) {
        if (imageType == kImageTypeFourChannel) {
            // A pass over fewer than four channels reads just the first table, so one inverted
            // copy is enough.
            copies = channels == 4 ? 4 : 1;
            inverted = true;
        } else if (imageType == kImageTypeRgb && channels == 3) {
            copies = 3;
        }
    }
    delete[] expandedTables;
    expandedTables = nullptr;
    // With no copy made the tiles read straight from the given block, which therefore has to
    // outlive the run.
    if (copies == 0) {
        activeTables = given;
        return 0;
    }
    expandedTables = new (std::nothrow) uint8_t[copies * kTableBytes];
    if (expandedTables == nullptr) {
        Finish();
        return -1;
    }
    for (int c = 0; c < copies; ++c) {
        // Kind 4 has a table per channel; the others repeat their one table.
        const uint8_t* from = activeKind_ == kTableKindCmyk ? given + c * kTableBytes : given;
        uint8_t* to = expandedTables + c * kTableBytes;
        // The inverted sense turns ink b into 255 - f(255 - b), so a table written for light also
        // suits ink: where f(55) is 75, ink 200 becomes 180.
        if (inverted)
            table_kernels::InvertedSense(to, from);
        else
            std::memcpy(to, from, kTableBytes);
    }
    if (activeKind_ == kTableKindToneChroma) {
        std::memcpy(&chromaFactors[0], given + kTableBytes, sizeof(int16_t));
        std::memcpy(&chromaFactors[1], given + kTableBytes + sizeof(int16_t), sizeof(int16_t));
    }
    activeTables = expandedTables;
    return 0;
}

int16_t RemapOperation::ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t*)
{
    if (activeTables == nullptr)
        return 0;
    // An empty or reversed tile counts as 0 pixels. The product treats the tile's rows as packed,
    // with no gap between them.
    const size_t count = static_cast<size_t>(std::max(tile.right - tile.left, 0)) *
                         static_cast<size_t>(std::max(tile.bottom - tile.top, 0));
    const uint8_t* t = activeTables;
    const int channels = std::popcount(static_cast<unsigned>(destRegion.channelMask & 0x0F));
    // Unlike channels, this counts every bit of the mask, so the single-table path at the end
    // covers each byte stored per pixel.
    const int bytes = std::popcount(static_cast<unsigned>(destRegion.channelMask));
    if (imageType == kImageTypeFourChannel && channels == 4) {
        if (activeKind_ == kTableKindOne || activeKind_ == kTableKindCmyk) {
            const uint8_t* four[4] = {t, t + kTableBytes, t + 2 * kTableBytes, t + 3 * kTableBytes};
            table_kernels::MapChannels4(destination, count, 4, four);
        } else if (activeKind_ == kTableKindLuminance || activeKind_ == kTableKindToneChroma ||
                   activeKind_ == kTableKindHsv) {
            // These rules are defined on RGB, so the inks go through a stack buffer and back. A
            // full 32 x 32 tile of 1024 pixels takes four rounds of 256.
            uint8_t rgb[kCmykChunk * 3];
            for (size_t done = 0; done < count; done += kCmykChunk) {
                const size_t n = std::min(kCmykChunk, count - done);
                uint8_t* cmyk = destination + done * 4;
                ConvertCmykPixelsToRgb(cmyk, 4, rgb, 3, static_cast<int>(n));
                ApplyRgbRule(activeKind_, rgb, n, t, chromaFactors);
                ConvertRgbPixelsToCmyk(rgb, 3, cmyk, 4, static_cast<int>(n));
            }
        }
        return 0;
    }
    if (imageType == kImageTypeRgb && channels == 3) {
        switch (activeKind_) {
        case kTableKindOne:
            // Three copies of one table: the same table on every byte.
            table_kernels::MapBytes(destination, count * 3, t);
            break;
        case kTableKindRgb:
            table_kernels::MapChannels3(destination, count, 3, t, t + kTableBytes, t + 2 * kTableBytes);
            break;
        case kTableKindLuminance:
        case kTableKindToneChroma:
        case kTableKindHsv: ApplyRgbRule(activeKind_, destination, count, t, chromaFactors); break;
        default: break;
        }
        return 0;
    }
    // One channel (grey, indexed, or a colour channel of its own pass):
    // every byte through the first table.
    table_kernels::MapBytes(destination, count * static_cast<size_t>(bytes), t);
    return 0;
}

void RemapOperation::Finish()
{
    // The run is over: the preview block it applied and any copy go, and a
    // later run needs a block handed to it again.
    if (tables != nullptr && tables == tableMemory)
        tables = nullptr;
    // A block handed in by the caller is not freed, and tables still points to it; only the
    // preview's own block is released here.
    delete[] tableMemory;
    tableMemory = nullptr;
    delete[] expandedTables;
    expandedTables = nullptr;
    activeTables = nullptr;
    TiledOperation::Finish();
}
