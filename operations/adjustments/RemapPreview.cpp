// The live preview of RemapOperation: identity tables the dialog rewrites as
// its controls move, shown either by animating the screen palette (palette
// screens) or by the display path passing every pixel it draws through the
// tables (ApplyPreviewLutToPixels). The image itself changes only when the
// dialog ends with OK and the operation runs.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "model/DisplayBands.h"
#include "model/ToolRepaint.h"
#include "operations/ImageOperation.h"
#include "operations/adjustments/AdjustmentTables.h"
#include "operations/adjustments/TableKernels.h"
#include "platform/win/User.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

// On means the screen palette is being animated; Off means the palette route is declined and the
// display path maps the pixels instead. BeginPreview sets exactly one of the two.
constexpr uint16_t kPalettePreviewOn = 0x0001;
constexpr uint16_t kPalettePreviewOff = 0x0002;
constexpr uint16_t kPreviewRepainted = 0x0004;

// AnimatePreviewPalette's kind for the 64-entry grey ramp.
constexpr int kAnimateGreyRamp = 1;
constexpr int kGreyRampEntries = 64;
constexpr int kPaletteEntries = 256;
constexpr int kCubeSide = 6;

// These kinds keep a table per channel beside a separate master. For the others the master is the
// only table.
bool HasChannelTables(int16_t kind)
{
    return kind == kTableKindPreview || kind == kTableKindRgb || kind == kTableKindHsv || kind == kTableKindCmyk;
}

// The preview palette: a 64-entry grey ramp and 256 colour entries of four
// bytes (red, green, blue, flags).
struct PreviewPalette {
    uint8_t grey[kGreyRampEntries];
    uint8_t colours[kPaletteEntries * 4];
};

// Colours through the inverted-sense table: each ink amount b of the colour
// becomes 255 - f(255 - b), f the table (or the channel's table and then
// the master).
void MapAsInk(uint8_t* rgb, const uint8_t* const channel[4], const uint8_t* master)
{
    uint8_t cmyk[4];
    ConvertRgbPixelsToCmyk(rgb, 3, cmyk, 4, 1);
    for (int c = 0; c < 4; ++c) {
        // The tables work on light, so ink is flipped before the lookups and flipped back after
        // them. Identity tables thus leave the ink as it was.
        int v = 255 - cmyk[c];
        if (channel != nullptr && channel[c] != nullptr)
            v = channel[c][v];
        cmyk[c] = static_cast<uint8_t>(255 - master[v]);
    }
    ConvertCmykPixelsToRgb(cmyk, 4, rgb, 3, 1);
}

// The three-byte rule of the display preview on one pixel; false when the
// kind leaves three-byte pixels alone.
bool PreviewRgb(int16_t kind, uint8_t* p, const RemapOperation& op)
{
    // Reads the live tables and chroma factors of the operation, so a change made by the dialog
    // shows at the next draw. The hue kind uses its three channel tables and passes over the
    // master.
    const uint8_t* master = op.masterTable;
    switch (kind) {
    case kTableKindOne:
        p[0] = master[p[0]];
        p[1] = master[p[1]];
        p[2] = master[p[2]];
        return true;
    case kTableKindRgb:
        // Channel table first, master second: EndPreview folds them in the same order, which keeps
        // the result of OK equal to the preview.
        p[0] = master[op.channelTables[0][p[0]]];
        p[1] = master[op.channelTables[1][p[1]]];
        p[2] = master[op.channelTables[2][p[2]]];
        return true;
    case kTableKindLuminance: p[0] = p[1] = p[2] = master[table_kernels::Luminance(p)]; return true;
    case kTableKindToneChroma:
        p[0] = master[p[0]];
        p[1] = master[p[1]];
        p[2] = master[p[2]];
        table_kernels::ScaleChroma(p, 1, 3, op.chromaFactors[0], op.chromaFactors[1]);
        return true;
    case kTableKindHsv:
        table_kernels::MapHsv(p, 1, 3, op.channelTables[0], op.channelTables[1], op.channelTables[2]);
        return true;
    default: return false;
    }
}

// The four-byte rule on one CMYK pixel; false when the kind leaves it alone.
bool PreviewCmyk(int16_t kind, uint8_t* p, const RemapOperation& op)
{
    // The ink counterpart of PreviewRgb: table kinds work on flipped ink values, while the
    // luminance, chroma and hue kinds go by way of RGB.
    const uint8_t* master = op.masterTable;
    switch (kind) {
    case kTableKindOne:
    case kTableKindCmyk:
        for (int c = 0; c < 4; ++c) {
            int v = 255 - p[c];
            if (kind == kTableKindCmyk)
                v = op.channelTables[c][v];
            p[c] = static_cast<uint8_t>(255 - master[v]);
        }
        return true;
    case kTableKindLuminance: {
        uint8_t rgb[3];
        ConvertCmykPixelsToRgb(p, 4, rgb, 3, 1);
        // The grey is carried by the fourth ink alone: a mapped luminance of 200 gives 0, 0, 0 and
        // 55.
        p[0] = p[1] = p[2] = 0;
        p[3] = static_cast<uint8_t>(255 - master[table_kernels::Luminance(rgb)]);
        return true;
    }
    case kTableKindToneChroma:
    case kTableKindHsv: {
        uint8_t rgb[3];
        ConvertCmykPixelsToRgb(p, 4, rgb, 3, 1);
        PreviewRgb(kind, rgb, op);
        ConvertRgbPixelsToCmyk(rgb, 3, p, 4, 1);
        return true;
    }
    default: return false;
    }
}

// Makes `size` bytes of a table block of the kind with identity tables.
uint8_t* NewIdentityBlock(size_t size, int16_t kind)
{
    // The size, not the kind, decides how many tables are made; the kind is only written into the
    // header. BeginPreview relies on this to make a one-table master labelled with a channel kind.
    // The caller owns the block and frees it with delete[].
    auto* block = new (std::nothrow) uint8_t[size];
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, &kind, sizeof kind);
    // The division rounds down, so the 4 bytes of chroma factors at the end of kind 32 do not
    // count as a table.
    const size_t tableCount = (size - kTableBlockHeader) / kTableBytes;
    for (size_t t = 0; t < tableCount; ++t)
        FillIdentityRamp(block + kTableBlockHeader + t * kTableBytes, 0, 255);
    // The chroma scales of kind 32 start at 256: unchanged.
    if (kind == kTableKindToneChroma) {
        const int16_t unchanged = 256;
        std::memcpy(block + kTableBlockHeader + kTableBytes, &unchanged, sizeof unchanged);
        std::memcpy(block + kTableBlockHeader + kTableBytes + sizeof unchanged, &unchanged, sizeof unchanged);
    }
    return block;
}

} // namespace

// Set by BeginPreview and cleared by the destructor. It stays set after EndPreview, when the null
// masterTable is what keeps the display path idle.
RemapOperation* PreviewOperation = nullptr;

bool RemapOperation::UsesPalettePreview() const
{
    return ScreenHasPalette() != 0 && (previewFlags & kPalettePreviewOff) == 0;
}

int16_t RemapOperation::BeginPreview(int16_t kind)
{
    PreviewOperation = this;
    SetDisplayPreviewLut(ApplyPreviewLutToPixels);
    // The palette's choices follow the plane previewed, not the last run.
    const ImagePlaneDescriptor* plane = destPlane;
    // With no plane given, the image's current plane is used: currentPlane 2 selects the second
    // descriptor, any other value the first.
    if (plane == nullptr && destImage != nullptr)
        plane = &destImage->planes[destImage->currentPlane == 2 ? 1 : 0];
    if (plane != nullptr)
        imageType = ProcessedImageType(plane->type);

    const bool palette = ScreenHasPalette() != 0;
    previewFlags = static_cast<uint16_t>((previewFlags & ~(kPalettePreviewOn | kPalettePreviewOff | kPreviewRepainted)) |
                                         (palette ? kPalettePreviewOn : kPalettePreviewOff));

    // Tables from an earlier preview are dropped, edits included. Nulling the pointers first lets
    // the failure path below delete whatever was allocated and nothing twice.
    delete[] tableMemory;
    delete[] masterMemory;
    delete[] paletteMemory;
    tableMemory = masterMemory = paletteMemory = nullptr;
    masterTable = nullptr;
    std::fill(std::begin(channelTables), std::end(channelTables), nullptr);

    bool ok = true;
    if (HasChannelTables(kind)) {
        const int count = kind == kTableKindCmyk ? 4 : 3;
        tableMemory = NewIdentityBlock(TableBlockBytes(kind), kind);
        // The master lives outside the block that is applied, so the dialog can edit composite and
        // channels independently until EndPreview merges them.
        masterMemory = NewIdentityBlock(TableBlockBytes(kTableKindOne), kind);
        ok = tableMemory != nullptr && masterMemory != nullptr;
        if (ok) {
            for (int c = 0; c < count; ++c)
                channelTables[c] = tableMemory + kTableBlockHeader + c * kTableBytes;
            masterTable = masterMemory + kTableBlockHeader;
        }
    } else {
        tableMemory = NewIdentityBlock(TableBlockBytes(kind), kind);
        ok = tableMemory != nullptr;
        if (ok) {
            // Here the master is the table inside the block itself, so edits reach the run
            // directly and EndPreview has nothing to fold.
            masterTable = tableMemory + kTableBlockHeader;
            if (kind == kTableKindToneChroma) {
                // The preview reads chromaFactors while Prepare reads the factors from the block
                // again, so whoever changes one must write the other as well.
                std::memcpy(&chromaFactors[0], masterTable + kTableBytes, sizeof(int16_t));
                std::memcpy(&chromaFactors[1], masterTable + kTableBytes + sizeof(int16_t), sizeof(int16_t));
            }
        }
    }
    if (ok && imageType == kImageTypeIndexed) {
        // The screen palette is saved as the unmapped starting point from which AnimatePreview
        // derives each later state.
        paletteMemory = new (std::nothrow) uint8_t[kPaletteEntries * 4];
        ok = paletteMemory != nullptr;
        if (ok)
            CopyScreenPalette(paletteMemory);
    }
    if (!ok) {
        delete[] tableMemory;
        delete[] masterMemory;
        delete[] paletteMemory;
        tableMemory = masterMemory = paletteMemory = nullptr;
        masterTable = nullptr;
        std::fill(std::begin(channelTables), std::end(channelTables), nullptr);
        EndPreviewPalette();
        return kStatusOutOfMemory;
    }
    // Finish and EndPreview compare these two pointers to tell the preview's own block from a
    // caller's.
    tables = tableMemory;
    return 0;
}

void RemapOperation::EndPreview(bool discard)
{
    // Cleared before the refresh below, so that the image is redrawn without the tables.
    if (ImageWindowRecord* window = GetTargetWindow())
        window->displayPreview = 0;
    // An accepted preview of an indexed image skips the restore and leaves the screen palette as
    // animated.
    if (!(imageType == kImageTypeIndexed && !discard)) {
        RestorePalettePreview();
        RefreshImageArea(nullptr);
    }
    // Read before tables can be set to null, because TablesKind would then report the RGB kind.
    const int16_t kind = TablesKind();
    if (!discard && tableMemory != nullptr && masterTable != nullptr) {
        // The run applies the channel tables alone, so the master goes into them.
        const int count = kind == kTableKindCmyk ? 4 : (kind == kTableKindRgb || kind == kTableKindPreview ? 3 : 0);
        // Where a channel maps 100 to 120 and the master maps 120 to 150, entry 100 becomes 150.
        // Each entry is read once before it is overwritten, so folding in place works. The hue
        // kind has a count of 0 and keeps its tables unfolded.
        for (int c = 0; c < count; ++c)
            for (int i = 0; i < 256; ++i)
                channelTables[c][i] = masterTable[channelTables[c][i]];
    }
    // After OK tableMemory stays, because the run still has to read it; Finish frees it. After a
    // cancel it goes now, and tables must not be left pointing at it.
    if (discard) {
        if (tables == tableMemory)
            tables = nullptr;
        delete[] tableMemory;
        tableMemory = nullptr;
    }
    delete[] masterMemory;
    delete[] paletteMemory;
    masterMemory = paletteMemory = nullptr;
    masterTable = nullptr;
    std::fill(std::begin(channelTables), std::end(channelTables), nullptr);
}

// Chooses between the two ways of showing the preview; a nonzero argument declines the palette
// route. Returns true only when that choice changed.
bool RemapOperation::SetPreview(int16_t off)
{
    const bool wasOff = (previewFlags & kPalettePreviewOff) != 0;
    if ((off != 0) == wasOff)
        return false;
    previewFlags = off != 0 ? static_cast<uint16_t>(previewFlags | kPalettePreviewOff)
                            : static_cast<uint16_t>(previewFlags & ~kPalettePreviewOff);
    SetPalettePreview(UsesPalettePreview());
    return true;
}

void RemapOperation::SetPalettePreview(bool on)
{
    if (((previewFlags & kPalettePreviewOn) != 0) == on)
        return;
    previewFlags = on ? static_cast<uint16_t>(previewFlags | kPalettePreviewOn)
                      : static_cast<uint16_t>(previewFlags & ~kPalettePreviewOn);
    // The flag has to be updated first: AnimatePreview reads it to choose between the image's own
    // palette and the colour cube.
    RestorePalettePreview();
    ImageWindowRecord* window = GetTargetWindow();
    if (window == nullptr)
        return;
    // The two routes exclude each other; with both active the tables would be applied twice, once
    // to the pixels and once to the palette.
    window->displayPreview = on ? 0 : 1;
    // At once and whole: the dialog is up, so nothing stops the draw.
    UpdateProgress(kProgressBegin, 0);
    if (window->window != nullptr) {
        InvalidateRect(window->window, nullptr, FALSE);
        UpdateWindow(window->window);
    }
    UpdateProgress(kProgressEnd, 0);
}

void RemapOperation::InitDialog()
{
    // Takes the route from the flags, so BeginPreview must have set them beforehand.
    if (ImageWindowRecord* window = GetTargetWindow())
        window->displayPreview = (previewFlags & kPalettePreviewOn) != 0 ? 0 : 1;
}

// A return of 1 means nothing was drawn because the palette route is in use, which
// UpdatePalettePreview serves; 0 means the area was repainted through the tables.
int RemapOperation::UpdatePreview()
{
    if (UsesPalettePreview())
        return 1;
    RefreshPreviewArea();
    return 0;
}

void RemapOperation::RefreshPreviewArea()
{
    const ImagePlaneDescriptor* plane = destPlane;
    if (plane == nullptr && destImage != nullptr)
        plane = &destImage->planes[destImage->currentPlane == 2 ? 1 : 0];
    UpdateProgress(kProgressBegin, 0);
    if (plane != nullptr) {
        ShortRect area = plane->selection;
        // The selection is relative to its plane, and adding the origin gives image coordinates:
        // left 10 on a plane at x 40 becomes 50. Only the local copy moves.
        area.Offset(plane->origin.x, plane->origin.y);
        RefreshImageArea(&area);
    } else {
        RefreshImageArea(nullptr);
    }
    UpdateProgress(kProgressEnd, 0);
    previewFlags |= kPreviewRepainted;
}

namespace {

// The preview palette before or after the tables, animated.
void AnimatePreview(const RemapOperation& op, bool applyTables)
{
    // Zeroed at the start because the cube fills only 216 of the 256 entries and never writes the
    // fourth byte.
    PreviewPalette palette{};
    for (int i = 0; i < kGreyRampEntries - 1; ++i)
        palette.grey[i] = static_cast<uint8_t>(4 * i);
    // Steps of 4 would end at 252, so the last entry is set by hand to reach full white.
    palette.grey[kGreyRampEntries - 1] = 255;
    const bool paletteActive = (op.previewFlags & kPalettePreviewOn) != 0;
    const bool ownPalette = op.imageType == kImageTypeIndexed && paletteActive && op.paletteMemory != nullptr;
    if (op.imageType != kImageTypeGrey) {
        if (ownPalette) {
            std::memcpy(palette.colours, op.paletteMemory, sizeof palette.colours);
        } else {
            for (int a = 0; a < kCubeSide; ++a)
                for (int b = 0; b < kCubeSide; ++b)
                    for (int c = 0; c < kCubeSide; ++c) {
                        // The six levels per channel run from 0 to 255 in steps of 51: a = 1, b =
                        // 2, c = 3 gives entry 51 with the colour 51, 102, 153.
                        uint8_t* entry = palette.colours + 4 * (36 * a + 6 * b + c);
                        entry[0] = static_cast<uint8_t>(51 * a);
                        entry[1] = static_cast<uint8_t>(51 * b);
                        entry[2] = static_cast<uint8_t>(51 * c);
                    }
        }
    }
    // The tables are applied to a freshly built palette each time, so repeated updates do not pile
    // up.
    if (applyTables && op.masterTable != nullptr) {
        const uint8_t* master = op.masterTable;
        for (uint8_t& g : palette.grey)
            g = master[g];
        const int16_t kind = op.TablesKind();
        for (int i = 0; i < kPaletteEntries; ++i) {
            uint8_t* rgb = palette.colours + 4 * i;
            switch (kind) {
            case kTableKindRgb:
                for (int c = 0; c < 3; ++c)
                    rgb[c] = master[op.channelTables[c][rgb[c]]];
                break;
            case kTableKindCmyk: MapAsInk(rgb, op.channelTables, master); break;
            case kTableKindLuminance:
            case kTableKindToneChroma:
            case kTableKindHsv: PreviewRgb(kind, rgb, op); break;
            // The one-table and preview kinds arrive here and use the master alone, in the ink
            // sense for four-channel images.
            default:
                if (op.imageType == kImageTypeFourChannel) {
                    MapAsInk(rgb, nullptr, master);
                } else {
                    for (int c = 0; c < 3; ++c)
                        rgb[c] = master[rgb[c]];
                }
                break;
            }
        }
    }
    if (op.imageType == kImageTypeGrey)
        AnimatePreviewPalette(palette.grey, kAnimateGreyRamp);
    else
        AnimatePreviewPalette(palette.colours, ownPalette ? kPaletteKindPreview : kPaletteKindCube);
}

} // namespace

void RemapOperation::UpdatePalettePreview()
{
    if (previewFlags & kPalettePreviewOn)
        AnimatePreview(*this, true);
}

// Runs whatever the flags say, since SetPalettePreview also calls it just after switching the
// palette route off.
void RemapOperation::RestorePalettePreview() { AnimatePreview(*this, false); }

void ApplyPreviewLutToPixels(uint8_t* pixels, int rows, int pixelsPerRow, int rowStride, int pixelStride, int,
                             int16_t imageType, uint8_t viewCode, int masked)
{
    const RemapOperation* op = PreviewOperation;
    // A null masterTable means no preview is in progress, even though PreviewOperation may still
    // be set.
    if (op == nullptr || op->masterTable == nullptr || pixels == nullptr || rows <= 0 || pixelsPerRow <= 0)
        return;
    // The four-channel test comes first because 0x0F also contains the bits of 0x07.
    const int colours = (viewCode & 0x0F) == 0x0F ? 4 : ((viewCode & 0x07) == 0x07 ? 3 : 1);
    // Bytes of an indexed image are palette positions rather than tones, so mapping them would
    // pick unrelated colours.
    if (colours == 1 && imageType == kImageTypeIndexed)
        return;
    int16_t kind = op->TablesKind();
    if (kind != kTableKindPreview && kind != kTableKindRgb && kind != kTableKindCmyk && kind != kTableKindLuminance &&
        kind != kTableKindToneChroma && kind != kTableKindHsv)
        kind = kTableKindOne;
    // Channel tables exist only where the preview made them.
    if (HasChannelTables(kind) && op->channelTables[0] == nullptr)
        return;
    // Bit 0x80 marks a mask byte in front of the colour bytes of each pixel, hence the offset of
    // 1.
    const int offset = (viewCode & 0x80) != 0 ? 1 : 0;
    const bool weigh = offset != 0 && masked != 0;
    const uint16_t* weights = GetMaskWeightTable();
    const uint8_t* master = op->masterTable;
    for (int r = 0; r < rows; ++r) {
        uint8_t* px = pixels + static_cast<ptrdiff_t>(r) * rowStride;
        for (int i = 0; i < pixelsPerRow; ++i, px += pixelStride) {
            uint8_t* value = px + offset;
            // Each pixel on its own, so that masked blocks of any size need
            // no copy of the block.
            uint8_t out[4] = {value[0], 0, 0, 0};
            // A single channel goes through the master only, even when the kind has channel
            // tables.
            if (colours == 1) {
                out[0] = master[value[0]];
            } else {
                std::memcpy(out, value, static_cast<size_t>(colours));
                const bool changed = colours == 3 ? PreviewRgb(kind, out, *op) : PreviewCmyk(kind, out, *op);
                if (!changed)
                    continue;
            }
            if (!weigh) {
                std::memcpy(value, out, static_cast<size_t>(colours));
                continue;
            }
            const int w = weights[px[0]];
            // The two weights add up to 256, so the shift by 8 restores the range: weight 128
            // between old 100 and new 200 gives 38400 >> 8 = 150.
            for (int c = 0; c < colours; ++c)
                value[c] = static_cast<uint8_t>((w * out[c] + (256 - w) * value[c]) >> 8);
        }
    }
}
