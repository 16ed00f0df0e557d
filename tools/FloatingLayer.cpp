/*
 * Keeps the floating layer in planes[1]: lifts a selection into it, fills it from another image,
 * mixes it over base rows, and merges, places or discards it. BeginFloatLayerCompositing opens the
 * layer's buffer in g_compositing, CompositeFloatLayerRows reads the layer rows that meet the
 * caller's rectangle, CompositeFloatingSelection mixes them in, and EndFloatLayerCompositing
 * closes the buffer; a merge runs this sequence on rows it reads from and writes back to the base
 * plane. The low byte of layerFlags carries the view code from the lift to these later steps. Two
 * global switches choose whether mask and pixels are transferred.
 */
#include "tools/FloatingLayer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "imaging/convert/PixelTransfer.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImageToolCalls.h"
#include "model/ReductionPalette.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "model/TextObjectLayer.h"
#include "model/ToolRepaint.h"
#include "operations/ImageOperation.h"
#include "operations/adjustments/ColorFillOperation.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "tools/CurrentEngineTool.h"
#include "tools/ImageCommandDispatch.h"

namespace {

constexpr int16_t kCommandMergeLayer = 5046;
constexpr int16_t kCommandDeleteLayer = 5047;
constexpr int16_t kCommandMergeAndDelete = 5053;
constexpr int16_t kCommandToggleMaskOverlay = 5073;
constexpr int16_t kLiftProgressText = 5044;
constexpr int16_t kMergeProgressText = 5272;
constexpr int16_t kPlaceProgressText = 5275;

// The region layout kind of a plane of that depth.
uint8_t LayoutKindForDepth(int depth) { return depth == 32 ? 4 : (depth == 24 ? 1 : 0); }

// Bytes of a pixel of that view, its mask byte included.
int ViewBytes(uint8_t view) { return view == 0x80 ? 1 : (view == 0x87 ? 4 : (view == 0x8F ? 5 : 2)); }

// The weights add up to 256, so white (255, 255, 255) gives exactly 255 after the shift.
int Luma(int red, int green, int blue) { return (77 * red + 150 * green + 29 * blue) >> 8; }

// Both ends belong to the range, so 0 to 255 lets each byte value pass.
bool InRange(const FloatImageRange& range, int value) { return value >= range.low && value <= range.high; }

// True when no range can reject a pixel, which lets PrepareLayerRow skip the range tests and, in
// normal mode, the whole row.
bool FullRanges(const FloatImageControls& controls)
{
    for (int k = 0; k < 4; ++k)
        if (controls.firstRanges[k].low != 0 || controls.firstRanges[k].high != 255 ||
            controls.secondRanges[k].low != 0 || controls.secondRanges[k].high != 255)
            return false;
    return true;
}

// The open compositing: what the destination rows are, and the layer's
// rows read through its own buffer.
struct Compositing {
    // Null means that no compositing is open, and CompositeFloatLayerRows then does nothing. The
    // buffer is owned here from BeginFloatLayerCompositing until EndFloatLayerCompositing closes
    // it.
    TmmRegionBuffer* layerBuffer = nullptr;
    const ImageDescriptorRecord* image = nullptr;
    uint8_t requested = 0;   // view of the destination rows
    uint8_t layerCode = 0;   // low byte of the layer flags (143 as 135 in an RGB view)
    uint8_t layerView = 0;   // what the layer buffer reads
    int layerDepth = 0;
    int layerBytes = 2;
    int channelOffset = 0;
    bool indexed = false;
    bool lifted = false;
    bool pasted = false;
};
Compositing g_compositing;
// Both switches act in CompositeFloatingSelection: this one lets a lifted layer's mask overwrite
// the destination's mask byte, the next lets the layer's pixels through. PlaceFloatLayer sets them
// around its merge and then returns to these defaults.
bool g_maskTransfer = false;
bool g_pixelTransfer = true;

// Each pixel starts with its mask byte, followed by 3, 4 or 1 value bytes. A mask request (128)
// also takes two bytes, the mask being shown in the second.
int DestinationBytes(uint8_t requested) { return requested == 0x87 ? 4 : (requested == 0x8F ? 5 : 2); }

// The value ranges and the lighten or darken mode on a layer row, where
// they apply: pixels that do not pass become the pixels under them.
void PrepareLayerRow(const Compositing& c, const uint8_t* destination, uint8_t* layer, int count)
{
    const FloatImageControls& controls = GetFloatImageControls();
    // Colour layers are handled only as whole RGB pixels and shallower ones only in view 129;
    // other combinations reach the mixing step unchanged.
    const bool colour = c.layerDepth == 24 && c.layerCode == 135;
    const bool single = c.layerDepth < 24 && c.layerCode == 129;
    if (!colour && !single)
        return;
    const uint8_t* palette = c.indexed ? GetReductionPalette() : nullptr;
    // Without the palette the indexes have no colours to compare, so the row is left as it is.
    if (c.indexed && palette == nullptr)
        return;
    const bool ranges = !FullRanges(controls);
    const uint16_t mode = controls.blendMode;
    if (!ranges && mode == kFloatBlendNormal)
        return;
    const int destBytes = DestinationBytes(c.requested);
    for (int i = 0; i < count; ++i) {
        uint8_t* l = layer + static_cast<size_t>(i) * c.layerBytes;
        const uint8_t* d = destination + static_cast<size_t>(i) * destBytes;
        if (single && !c.indexed) {
            // Byte 1 is the value and byte 0 the mask. In lighten mode a layer value of 120 over
            // 200 becomes 200, and mixing 200 with 200 then leaves 200 at any opacity.
            const int v = l[1], b = d[1];
            if (ranges && (!InRange(controls.firstRanges[c.channelOffset], v) ||
                           !InRange(controls.secondRanges[c.channelOffset], b))) {
                l[1] = static_cast<uint8_t>(b);
                continue;
            }
            if ((mode == kFloatBlendLighten && b > v) || (mode == kFloatBlendDarken && b < v))
                l[1] = static_cast<uint8_t>(b);
            continue;
        }
        // Colour pixels, or the palette colours of indexed ones.
        const uint8_t* lc = c.indexed ? palette + 4 * l[1] : l + 1;
        const uint8_t* bc = c.indexed ? palette + 4 * d[1] : d + 1;
        bool keep = true;
        if (ranges) {
            // Range 0 tests the largest of the three components and ranges 1 to 3 test the
            // components one by one. The first set applies to the layer pixel, the second to the
            // pixel under it, and one miss rejects the pixel.
            const int lv[4] = {std::max({lc[0], lc[1], lc[2]}), lc[0], lc[1], lc[2]};
            const int bv[4] = {std::max({bc[0], bc[1], bc[2]}), bc[0], bc[1], bc[2]};
            for (int k = 0; k < 4 && keep; ++k)
                keep = InRange(controls.firstRanges[k], lv[k]) && InRange(controls.secondRanges[k], bv[k]);
        }
        if (keep && mode != kFloatBlendNormal) {
            // Lighten and darken compare brightness and keep or drop the pixel as a whole, so no
            // new colour arises from components of both pixels.
            const int ll = Luma(lc[0], lc[1], lc[2]), bl = Luma(bc[0], bc[1], bc[2]);
            keep = !((mode == kFloatBlendLighten && bl > ll) || (mode == kFloatBlendDarken && bl < ll));
        }
        // The layer's mask byte is left alone. The pixel is still mixed later, but with its own
        // equal, which changes nothing.
        if (!keep) {
            if (c.indexed)
                l[1] = d[1];
            else
                std::memcpy(l + 1, d + 1, 3);
        }
    }
}

// The weight is in percent, with 50 added to round to nearest: base 100 and layer 200 at weight 25
// give (7500 + 5000 + 50) / 100 = 125. Weight 0 returns the base and 100 the layer exactly.
int Blend(int base, int layer, int weight) { return (base * (100 - weight) + layer * weight + 50) / 100; }

// Resets only the description. Pixels must be freed before this call, as DiscardFloatLayer does,
// because their handle is lost here.
void ClearPlaneTwo(ImageDescriptorRecord* image)
{
    image->planes[1] = ImagePlaneDescriptor{};
    image->currentPlane = 1;
}

// The layer rectangle in image pixels: its selection rectangle moved by its
// origin.
ShortRect LayerRectInImage(const ImagePlaneDescriptor& layer)
{
    return ShortRect(static_cast<int16_t>(layer.selection.left + layer.origin.x),
                     static_cast<int16_t>(layer.selection.top + layer.origin.y),
                     static_cast<int16_t>(layer.selection.right + layer.origin.x),
                     static_cast<int16_t>(layer.selection.bottom + layer.origin.y));
}

// Copies the rectangle of the base plane in the view into the layer at
// (0, 0), row by row, the mask byte with the pixels.
int16_t CopyIntoLayer(const ImagePlaneDescriptor& base, uint8_t baseView, const ImagePlaneDescriptor& layer,
                      uint8_t layerView, const ShortRect& area)
{
    // Both row buffers are sized from the layer's view, so the two views must have the same bytes
    // per pixel. Views 0x82 and 0x81 both have 2; an RGB row of 100 pixels takes 400 bytes.
    const int width = area.right - area.left;
    const uint32_t bytes = static_cast<uint32_t>(width) * ViewBytes(layerView);
    ScopedTmmRegionBuffer from(base.tmmImage, bytes, LayoutKindForDepth(base.depth));
    ScopedTmmRegionBuffer to(layer.tmmImage, bytes, LayoutKindForDepth(layer.depth));
    if (!from || !to)
        return kStatusOutOfMemory;
    for (int y = area.top; y < area.bottom; ++y) {
        SetTmmRegionRect(from.get(), area.left, y, area.right, y + 1);
        from->requestedPlanes = baseView;
        if (const int16_t status = ReadTmmRegion(from.get()); status < 0)
            return status;
        std::memcpy(to->data, from->data, bytes);
        SetTmmRegionRect(to.get(), 0, y - area.top, width, y - area.top + 1);
        to->requestedPlanes = layerView;
        if (const int16_t status = WriteTmmRegion(to.get()); status < 0)
            return status;
        UpdateProgress(kProgressUpdate, static_cast<int16_t>((y - area.top + 1) * 100L / (area.bottom - area.top)));
    }
    return 0;
}

// Where the transfer's bands go: the layer's pixels, from its selection
// rectangle's top left.
struct LayerFillTarget {
    int16_t image = 0;
    ShortPoint at;
};
// The row callback below gets nothing but the buffer, so its destination has to come through this
// global. FillFloatLayerFromImage sets it before the transfer and clears it afterwards.
LayerFillTarget g_fillTarget;

// Lends the transfer's buffer to the layer for one write: the buffer is bound to the layer image,
// its band moved and written, then band and binding are put back so that the transfer finds them
// as before. With a target of (5, 3), the band (0, 10)-(64, 11) is written to (5, 13)-(69, 14).
// Success is reported as 1, a failure as a negative value.
int WriteFloatLayerRows(TmmRegionBuffer* buffer)
{
    // Image and band are noted first, because the rebinding and the moved rectangle replace both.
    const int16_t source = buffer->image;
    const ShortRect band(buffer->left, buffer->top, buffer->right, buffer->bottom);
    if (RebindTmmRegionBuffer(buffer, g_fillTarget.image) < 0)
        return -1;
    SetTmmRegionRect(buffer, band.left + g_fillTarget.at.x, band.top + g_fillTarget.at.y,
                     band.right + g_fillTarget.at.x, band.bottom + g_fillTarget.at.y);
    const int16_t written = WriteTmmRegion(buffer);
    SetTmmRegionRect(buffer, band.left, band.top, band.right, band.bottom);
    RebindTmmRegionBuffer(buffer, source);
    return written < 0 ? written : 1;
}

// The service entry returns nothing, so the merge's status is dropped here.
void MergeService(ImageDescriptorRecord* image) { MergeFloatLayer(image); }

int16_t LiftService(ImageDescriptorRecord* image, uint16_t channelCode, int mode, uint32_t colour)
{
    return LiftFloatLayer(image, channelCode, mode, colour);
}

} // namespace

// Accepts whole RGB (135), all four channels (143) or exactly one channel bit, and adds bit 7 when
// it is absent: 7 gives 135 and 2 gives 130. Mixed codes such as 3, and a code without channel
// bits, give 0, which the callers treat as a refusal.
uint8_t FloatLayerViewCode(uint8_t channelCode)
{
    const uint8_t code = static_cast<uint8_t>(channelCode | 0x80);
    if (code == 135 || code == 143)
        return code;
    const uint8_t channels = code & 0x7F;
    if (std::popcount(static_cast<unsigned>(channels)) == 1)
        return code;
    return 0;
}

// ---- Compositing ------------------------------------------------------------------------

int16_t BeginFloatLayerCompositing(const ImageDescriptorRecord* image, uint8_t requestedView)
{
    // Closes what an earlier call left open, so that its buffer is not lost when g_compositing is
    // replaced.
    EndFloatLayerCompositing();
    // Having nothing to composite is no error: 0 is returned with no buffer open, and the row
    // calls then leave their rows alone. During a drag planes[1] may merely describe the dragged
    // outline, so it is not drawn.
    if (IsFloatDragActive() || image == nullptr || image->currentPlane != 2 || image->planes[1].tmmImage <= 0)
        return 0;
    const ImagePlaneDescriptor& layer = image->planes[1];
    Compositing c;
    c.image = image;
    c.requested = requestedView;
    c.layerCode = static_cast<uint8_t>(image->layerFlags & 0xFF);
    if (c.layerCode == 143 && requestedView == 135)
        c.layerCode = 135;
    c.layerDepth = layer.depth;
    c.lifted = (image->layerFlags & kLayerLifted) != 0;
    c.pasted = (image->layerFlags & (kLayerPasted | kLayerPastedInverse)) != 0;
    uint8_t kind = 0;
    if (layer.depth == 24 || layer.depth == 32) {
        const uint8_t own = layer.depth == 24 ? 135 : 143;
        kind = LayoutKindForDepth(layer.depth);
        if (requestedView == 128) {
            c.layerBytes = 2;
            c.layerView = 0x80;
        } else if (requestedView == own) {
            // A colour layer is composited only in the view of its own depth, or in the mask view
            // handled above; a single-channel view of the image leaves it out.
            c.layerBytes = ViewBytes(own);
            c.channelOffset = 1;
            c.layerView = own;
        } else {
            return 0;
        }
    } else {
        // The other way round, a layer of one value per pixel has no colour to offer a
        // whole-colour view.
        if (requestedView == 135 || requestedView == 143)
            return 0;
        c.layerBytes = 2;
        c.layerView = 0x81;
        // For a mask request the bytes are coverage, not palette indexes, so the indexed treatment
        // is switched off.
        c.indexed = image->type == kImageTypeIndexed && requestedView != 128;
    }
    // A mask-only request reads the mask alone, shown as a second byte.
    const uint8_t readView = c.layerView == 0x80 ? 0x81 : c.layerView;
    // Reading 0x80 as 0x81 makes the row two bytes per pixel with the mask in byte 0, where
    // CompositeFloatingSelection looks for it.
    c.layerView = readView;
    c.layerBytes = ViewBytes(readView);
    // Holds one layer row; the width counts as at least 1 so that the size is never zero.
    c.layerBuffer = OpenTmmRegionBuffer(layer.tmmImage, static_cast<uint32_t>(std::max<int>(layer.width, 1)) *
                                                            static_cast<uint32_t>(c.layerBytes),
                                        kind);
    if (c.layerBuffer == nullptr)
        return kStatusOutOfMemory;
    // Stored only after the buffer was opened, so a failure leaves g_compositing empty.
    g_compositing = c;
    return 0;
}

int16_t CompositeFloatLayerRows(uint8_t* rows, int rowLength, const ImageDescriptorRecord* image,
                                const ShortRect& destRect, int preview)
{
    // The caller's rows cover destRect, and rowLength is counted in pixels, not bytes. The rows
    // are changed in place, and just where the layer meets destRect.
    Compositing& c = g_compositing;
    if (c.layerBuffer == nullptr || image == nullptr || rows == nullptr)
        return 0;
    const ImagePlaneDescriptor& layer = image->planes[1];
    ShortRect inside = LayerRectInImage(layer);
    inside.IntersectWith(destRect);
    if (inside.IsEmpty())
        return 0;
    const int destBytes = DestinationBytes(c.requested);
    // With destRect starting at (100, 50), the overlap at (110, 52), rows of 200 pixels and 4
    // bytes per pixel, the first byte is (2 * 200 + 10) * 4 = 1640.
    uint8_t* destination =
        rows + (static_cast<size_t>(inside.top - destRect.top) * rowLength + std::max(0, inside.left - destRect.left)) *
                   destBytes;
    const int count = inside.right - inside.left;
    // An indexed row holds palette indexes; a lookup meant for intensities would turn them into
    // unrelated colours.
    if (c.indexed)
        preview = 0;
    for (int y = inside.top; y < inside.bottom; ++y) {
        // Subtracting the origin gives layer coordinates: an image column of 110 with the layer at
        // 90 is layer column 20.
        const int ly = y - layer.origin.y, lx = inside.left - layer.origin.x;
        SetTmmRegionRect(c.layerBuffer, lx, ly, lx + count, ly + 1);
        c.layerBuffer->requestedPlanes = c.layerView;
        if (const int16_t status = ReadTmmRegion(c.layerBuffer); status < 0)
            return status;
        // Applied to the row just read into the buffer and not written back, so the layer's stored
        // pixels stay as they are.
        if (preview)
            ApplyPreviewLutToPixels(c.layerBuffer->data, 1, count, count * c.layerBytes, c.layerBytes, 0,
                                    image->type, c.layerView, 0);
        CompositeFloatingSelection(destination, c.layerBuffer->data, count);
        destination += static_cast<size_t>(rowLength) * destBytes;
    }
    return 0;
}

// May be called with nothing open. BeginFloatLayerCompositing relies on that, and the reset makes
// a repeated call harmless.
void EndFloatLayerCompositing()
{
    if (g_compositing.layerBuffer != nullptr)
        CloseTmmRegionBuffer(g_compositing.layerBuffer);
    g_compositing = Compositing{};
}

// Mixes one row of count pixels into the destination, using the settings in g_compositing. The
// layer row is working space as well: PrepareLayerRow may replace pixels in it, so callers have to
// read it again before using it for something else.
void CompositeFloatingSelection(uint8_t* destination, uint8_t* layer, int count)
{
    const Compositing& c = g_compositing;
    const int destBytes = DestinationBytes(c.requested);
    const bool maskLayer = c.layerCode == 128;
    // In the mask view the layer's coverage is shown as a value with a full mask. A mask layer has
    // its coverage in the value byte, other layers in the mask byte.
    if (c.requested == 128) {
        for (int i = 0; i < count; ++i) {
            uint8_t* d = destination + static_cast<size_t>(i) * destBytes;
            const uint8_t* l = layer + static_cast<size_t>(i) * c.layerBytes;
            d[0] = 255;
            d[1] = maskLayer ? l[1] : l[0];
        }
        return;
    }
    // Must run before the loop, because it compares the layer with destination pixels that the
    // loop overwrites.
    if (c.layerDepth < 32)
        PrepareLayerRow(c, destination, layer, count);
    // Everything the loop reads is taken into locals first: the byte
    // writes would otherwise make the compiler read the globals again for
    // every pixel.
    const int opacity = GetFloatImageControls().opacity;
    const int layerBytes = c.layerBytes;
    const int colourBytes = layerBytes - 1;
    const bool indexed = c.indexed;
    const bool lifted = c.lifted;
    const bool pasted = c.pasted;
    const bool maskTransfer = g_maskTransfer && lifted;
    const bool pixelTransfer = g_pixelTransfer;
    const int channels = std::min(colourBytes, destBytes - 1);
    for (int i = 0; i < count; ++i) {
        uint8_t* d = destination + static_cast<size_t>(i) * destBytes;
        const uint8_t* l = layer + static_cast<size_t>(i) * layerBytes;
        const int a = maskLayer ? l[1] : l[0];
        if (maskTransfer)
            d[0] = static_cast<uint8_t>(a);
        if (indexed) {
            // Indexes cannot be mixed, so an indexed pixel is taken whole or not at all: opacity
            // must be at least 50 and the mask at least 128. A lifted layer is gated by its own
            // mask, other layers by the mask of the image under them.
            const int gate = lifted ? a : d[0];
            if (pixelTransfer && opacity >= 50 && gate >= 128)
                d[1] = l[1];
            continue;
        }
        // The full mask has its own case because the shift would lose a step: opacity 80 at mask
        // 255 would give 79. At mask 128 it gives (80 * 128) >> 8 = 40.
        int weight = a == 255 ? opacity : (a == 0 ? 0 : (opacity * a) >> 8);
        // Pasted pixels show only through the selection under them, so the destination's mask
        // scales the weight again: 40 at mask 128 becomes 20, and unselected pixels get 0.
        if (pasted)
            weight = d[0] == 0 ? 0 : (weight * d[0]) >> 8;
        // A mask layer replaces whatever is there regardless of opacity: at weight 100 Blend
        // returns the layer's value, which the single-value case below stores in mask byte 0.
        if (maskLayer)
            weight = 100;
        if (!pixelTransfer || weight == 0)
            continue;
        if (colourBytes == 1) {
            const int value = Blend(d[1], l[1], weight);
            d[maskLayer ? 0 : 1] = static_cast<uint8_t>(value);
            continue;
        }
        // Gives the same bytes as Blend at weight 100, without the arithmetic.
        if (weight == 100) {
            for (int k = 1; k <= channels; ++k)
                d[k] = l[k];
            continue;
        }
        for (int k = 1; k <= channels; ++k)
            d[k] = static_cast<uint8_t>(Blend(d[k], l[k], weight));
    }
}

void SetFloatMaskTransfer(bool on) { g_maskTransfer = on; }
void SetFloatPixelTransfer(bool on) { g_pixelTransfer = on; }

// ---- The layer itself -------------------------------------------------------------------

int16_t LiftFloatLayer(ImageDescriptorRecord* image, uint16_t channelCode, int mode, uint32_t colour)
{
    // A layer that already floats is refused, since its pixels' handle would be overwritten below.
    if (image == nullptr || image->currentPlane == 2)
        return -1;
    const uint8_t view = FloatLayerViewCode(static_cast<uint8_t>(channelCode & 0xFF));
    // A refused code leaves no layer behind, not even a descriptor naming
    // the base plane's pixels.
    if (view == 0) {
        image->planes[1] = ImagePlaneDescriptor{};
        return -1;
    }
    const ImagePlaneDescriptor& base = image->planes[0];
    // The selection may reach past the image, so it is clipped first, and an empty remainder is
    // refused before anything is allocated.
    ShortRect area = base.selection;
    area.IntersectWith(ShortRect(0, 0, base.width, base.height));
    if (area.IsEmpty())
        return -1;
    const int width = area.right - area.left, height = area.bottom - area.top;
    const bool single = view != 135 && view != 143;
    ImagePlaneDescriptor layer;
    layer.Assign(base);
    // Assign brought the base's pixel handle along; it is cleared so that the new layer cannot be
    // taken for the owner of those pixels.
    layer.tmmImage = 0;
    layer.width = static_cast<int16_t>(width);
    layer.height = static_cast<int16_t>(height);
    layer.origin = ShortPoint(static_cast<int16_t>(base.origin.x + area.left),
                              static_cast<int16_t>(base.origin.y + area.top));
    layer.selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
    // One channel taken from a colour plane becomes an 8-bit grey layer. A shallower base passes
    // on its own depth and type, so an indexed image gets an indexed layer.
    if (single && base.depth >= 24) {
        layer.depth = 8;
        layer.type = kImageTypeGrey;
    }
    layer.planeMask = view == 135 ? 0x87 : (view == 143 ? 0x8F : 0x81);
    // The mask byte is not counted: an RGB layer 100 wide has (4 - 1) * 100 = 300 bytes per row, a
    // single channel 100.
    layer.rowBytes = static_cast<int32_t>(ViewBytes(single ? 0x81 : view) - 1) * width;
    if (AllocateImagePixels(&layer, 1, image->serial) <= 0)
        return kStatusOutOfMemory;
    SetProgressTextById(kLiftProgressText);
    UpdateProgress(kProgressBegin, 0);
    const bool cut = mode == kFloatSelectionCut;
    // A cut has two progress stages, the copy and the fill, while a copy has one. In both cases
    // depth is what SetProgressDepth needs afterwards.
    const int16_t depth = cut ? PushProgressStage(2) : GetProgressDepth();
    // A base with less than 24 bits has one value per pixel, so it is read through 0x81 whichever
    // single channel was asked for.
    const uint8_t baseView = single && base.depth < 24 ? 0x81 : view;
    // The copy has to be finished before the fill, which overwrites the same base pixels with the
    // background colour passed in.
    int16_t status = CopyIntoLayer(base, baseView, layer, single ? 0x81 : view, area);
    if (status == 0 && cut) {
        SetProgressStageDone(depth, 1);
        ColorFillOperation fill;
        // The fill is just one step of the lift, so its own refresh at the end is turned off.
        fill.flags = static_cast<uint16_t>(fill.flags & ~kOperationRefreshWhenDone);
        ColorFillParameters parameters;
        parameters.channels = static_cast<int16_t>(view == 143 ? 4 : (view == 135 ? 3 : 1));
        // The lowest byte is the first channel: 0x00332211 gives 0x11, 0x22, 0x33 and 0.
        for (int k = 0; k < 4; ++k)
            parameters.value[k] = static_cast<uint8_t>(colour >> (8 * k));
        if (single && base.depth >= 24) {
            const uint8_t channel = view & 0x0F;
            fill.RestrictToChannel(channel);
            // A single channel takes its own byte of the colour as value 0: for view 0x84 the
            // channel bit is 4, the shift 16, and 0x00332211 gives 0x33.
            parameters.value[0] = static_cast<uint8_t>(colour >> (8 * std::countr_zero(channel)));
        }
        fill.SetParameters(&parameters);
        const int16_t filled = fill.RunOnPlane(&base, &area);
        if (filled < 0)
            status = filled;
    }
    // Progress is closed before the status is tested, so a failed copy or fill leaves no stage
    // open either.
    SetProgressDepth(depth);
    UpdateProgress(kProgressEnd, 0);
    if (status < 0) {
        FreeImagePixels(&layer, 1, image->serial);
        image->planes[1] = ImagePlaneDescriptor{};
        return status;
    }
    TmmJoinGroup(base.tmmImage, layer.tmmImage);
    // The record is switched to the layer only after copy and fill succeeded; on failure
    // currentPlane still names the base.
    image->planes[1] = layer;
    image->currentPlane = 2;
    // The low 13 bits are rewritten and the upper three kept. The view code lands in the low byte,
    // where compositing and merging read it.
    image->layerFlags = static_cast<uint16_t>((image->layerFlags & ~0x1FFF) | kLayerLifted | view);
    ResetFloatImageControls();
    return 0;
}

int DiscardFloatLayer(ImageDescriptorRecord* image)
{
    if (image == nullptr)
        return 0;
    // Worked out before the flags are cleared below. FloatLayerCommand answers a 1 by dispatching
    // the mask overlay toggle in place of an area refresh.
    const int answer = IsPastedFloatImage(image) && (GetCachedSelectionDisplayFlags() & 1) == 0 ? 1 : 0;
    // The pixels go first, as ClearPlaneTwo wipes the handle needed to free them.
    if (image->planes[1].tmmImage > 0)
        FreeImagePixels(&image->planes[1], 1, image->serial);
    ClearPlaneTwo(image);
    image->layerFlags = static_cast<uint16_t>(image->layerFlags & ~0x1FFF);
    // The outline goes with the layer; whoever keeps a selection shows it
    // again. An outline not shown holds no timer user to give back.
    if (image->outlineShown != 0)
        DeactivateSelectionOutline(image);
    return answer;
}

// Writes the layer into the base pixels but leaves it floating; PlaceFloatLayer and
// FloatLayerCommand discard it separately. With no layer, no usable view code or no overlap with
// the image there is nothing to do, and 0 is returned.
int16_t MergeFloatLayer(ImageDescriptorRecord* image)
{
    if (image == nullptr || image->currentPlane != 2 || image->planes[1].tmmImage <= 0)
        return 0;
    const ImagePlaneDescriptor& base = image->planes[0];
    const ImagePlaneDescriptor& layer = image->planes[1];
    const uint8_t view = FloatLayerViewCode(static_cast<uint8_t>(image->layerFlags & 0xFF));
    if (view == 0)
        return 0;
    // Covers the layer's full size, while CompositeFloatLayerRows goes by its selection rectangle;
    // pixels between the two are written back as they were read.
    ShortRect rect(layer.origin.x, layer.origin.y, static_cast<int16_t>(layer.origin.x + layer.width),
                   static_cast<int16_t>(layer.origin.y + layer.height));
    rect.IntersectWith(ShortRect(0, 0, base.width, base.height));
    if (rect.IsEmpty())
        return 0;
    const int width = rect.right - rect.left;
    ScopedTmmRegionBuffer rows(base.tmmImage, static_cast<uint32_t>(width) * ViewBytes(view),
                               LayoutKindForDepth(base.depth));
    if (!rows)
        return kStatusOutOfMemory;
    // Opened last among the steps that can fail, so the returns above have no compositing to
    // close.
    if (const int16_t status = BeginFloatLayerCompositing(image, view); status < 0)
        return status;
    SetProgressTextById(kMergeProgressText);
    UpdateProgress(kProgressBegin, 0);
    int16_t status = 0;
    // Each row is read, mixed and written before the next. The first failure stops the loop, and
    // rows written by then stay merged.
    for (int y = rect.top; y < rect.bottom && status >= 0; ++y) {
        SetTmmRegionRect(rows.get(), rect.left, y, rect.right, y + 1);
        rows->requestedPlanes = view;
        status = ReadTmmRegion(rows.get());
        if (status >= 0)
            status = CompositeFloatLayerRows(rows->data, width, image,
                                             ShortRect(rect.left, static_cast<int16_t>(y), rect.right,
                                                       static_cast<int16_t>(y + 1)),
                                             0);
        if (status >= 0)
            status = WriteTmmRegion(rows.get());
        UpdateProgress(kProgressUpdate, static_cast<int16_t>((y - rect.top + 1) * 100L / (rect.bottom - rect.top)));
    }
    UpdateProgress(kProgressEnd, 0);
    EndFloatLayerCompositing();
    return status < 0 ? status : 0;
}

bool HoldsMovedSelection(const ImageDescriptorRecord* image)
{
    // A layer flagged only as pasted inverse does not count.
    return HasFloatImage(image) && (image->layerFlags & (kLayerLifted | kLayerPasted)) != 0;
}

int16_t PlaceFloatLayer(ImageDescriptorRecord* image, uint16_t)
{
    if (image == nullptr || image->currentPlane != 2 || image->planes[1].tmmImage <= 0)
        return 0;
    // Copied, because DiscardFloatLayer clears these bits and they are needed again at the end.
    const uint16_t flags = image->layerFlags;
    const bool selectionTool = GetEffectiveToolId() == 1;
    // With another tool the old mask is emptied first; the merge then writes the layer's mask at
    // its new place, so the selection moves along with the pixels.
    if ((flags & kLayerLifted) != 0 && !selectionTool)
        ApplySelectionMaskCommand(image, 0, kSelectNoneCommand);
    SetFloatMaskTransfer(true);
    SetFloatPixelTransfer(true);
    SetProgressTextById(kPlaceProgressText);
    // With tool 1 a merge does one half of the work: a layer flagged as placed text leaves just
    // its mask as the new selection, any other layer just its pixels.
    if (selectionTool) {
        if ((flags & kLayerTextPlaced) != 0) {
            ApplySelectionMaskCommand(image, 0, kSelectNoneCommand);
            SetFloatPixelTransfer(false);
        } else {
            SetFloatMaskTransfer(false);
        }
    }
    const int16_t status = MergeFloatLayer(image);
    // Compositing for display reads the same switches, so they must not keep the values chosen for
    // this merge.
    SetFloatMaskTransfer(false);
    SetFloatPixelTransfer(true);
    ImagePlaneDescriptor& base = image->planes[0];
    // Taken before DiscardFloatLayer resets planes[1], and clipped because the layer may hang over
    // the image's edge.
    ShortRect placed = LayerRectInImage(image->planes[1]);
    placed.IntersectWith(ShortRect(0, 0, base.width, base.height));
    base.selection = placed;
    DiscardFloatLayer(image);
    ResetSelectionOutline(image);
    // No mask was transferred in this case, so the selection rectangle becomes the whole image in
    // place of the layer's area.
    if (selectionTool && (flags & kLayerTextPlaced) == 0)
        base.selection = ShortRect(0, 0, base.width, base.height);
    return status;
}

void FloatLayerCommand(ImageWindowRecord* window, uint16_t, int16_t command)
{
    ImageDescriptorRecord* image = window != nullptr ? window->image : nullptr;
    if (image == nullptr)
        return;
    if (command != kCommandMergeLayer && command != kCommandDeleteLayer && command != kCommandMergeAndDelete)
        return;
    // Flags and area are read now because discarding the layer clears both.
    const uint16_t flags = image->layerFlags;
    const ShortRect area = LayerRectInImage(image->planes[1]);
    if (command == kCommandMergeLayer || command == kCommandMergeAndDelete)
        MergeFloatLayer(image);
    // A plain merge stops here and keeps the layer floating, so it can be merged again elsewhere.
    if (command == kCommandMergeLayer)
        return;
    const int answer = DiscardFloatLayer(image);
    if (flags & kLayerPastedInverse)
        ApplySelectionMaskCommand(image, 0, kInvertSelectionCommand);
    if (flags & (kLayerPasted | kLayerPastedInverse))
        ResetSelectionOutline(image);
    // Without the toggle, only the area the layer covered needs to be drawn again.
    if (answer == 1)
        DispatchImageCommand(window, kCommandToggleMaskOverlay);
    else
        RefreshImageArea(&area);
}

int16_t FillFloatLayerFromImage(ImagePlaneDescriptor* layer, const ImagePlaneDescriptor* source, uint8_t,
                                const uint8_t* layerPalette, const ImagePalette* sourcePalette)
{
    if (layer == nullptr || source == nullptr || layer->tmmImage <= 0 || source->tmmImage <= 0) {
        UpdateProgress(kProgressEnd, 0);
        return kStatusOutOfMemory;
    }
    const bool indexedSource = source->type == kImageTypeIndexed;
    // An indexed source with a palette of its own brings its colours; its
    // inverse map is made for the transfer when none is prepared.
    uint8_t table[1024] = {};
    const uint8_t* palette = nullptr;
    const uint8_t* inverseMap = GetReductionInverseMap();
    bool temporaryMap = false;
    if (indexedSource && sourcePalette != nullptr) {
        // The table has room for 256 entries of 4 bytes; entries past the palette's count stay
        // black.
        const int count = std::min<int>(sourcePalette->count, 256);
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < 3; ++k)
                table[i * 4 + k] = sourcePalette->entries[i][k];
        palette = table;
        if (inverseMap == nullptr) {
            inverseMap = GetInverseMapForPalette(sourcePalette);
            // Remembers that the map was made here, so that a map prepared by someone else is not
            // freed below.
            temporaryMap = inverseMap != nullptr;
        }
    }
    ShortRect from = source->selection;
    from.IntersectWith(ShortRect(0, 0, source->width, source->height));
    // The layer takes the rectangle at its own size: the destination the
    // transfer sees is the layer's selection rectangle.
    ImagePlaneDescriptor into = *layer;
    const ShortRect to = layer->selection;
    into.width = static_cast<int16_t>(to.right - to.left);
    into.height = static_cast<int16_t>(to.bottom - to.top);
    // Gives 0x87 for a 24-bit layer, 0x8F for a 32-bit one and 0x81 for the rest.
    const uint8_t channels =
        static_cast<uint8_t>(0x80 | (layer->depth == 24 ? 0x07 : (layer->depth == 32 ? 0x0F : 0x01)));
    // The transfer's colour reduction that brings rows to colour and looks
    // every pixel up in the inverse map, without dithering.
    constexpr uint32_t kTransferLookUpColours = 0x400;
    // The reduction that dithers grey rows to black and white through the
    // dispersed 4 x 4 matrix (colour rows are brought to grey first).
    constexpr uint32_t kTransferDitherGrey = 0x08;
    // A colour source asks for a conversion, so that a grey layer gets the
    // colours' grey rather than their first channel; a black-and-white layer
    // gets that grey dithered (a grey source is dithered by the plain
    // transfer).
    uint32_t conversion = source->depth == 1 || indexedSource ? 0 : 1;
    if (layer->depth == 1)
        conversion = source->depth >= 24 ? kTransferDitherGrey : 0;
    // Black-and-white, grey or colour pixels for an indexed layer, and
    // indexes of another palette, are brought to colour and take the nearest
    // entries of the layer's palette (black and white read as the grey
    // levels 0 and 255, which are no indexes of it).
    std::vector<uint8_t> layerMap;
    if (layer->type == kImageTypeIndexed && layerPalette != nullptr &&
        (conversion != 0 || source->depth == 1 || (indexedSource && palette != nullptr))) {
        uint8_t triples[768];
        for (int i = 0; i < 256; ++i)
            std::memcpy(triples + i * 3, layerPalette + i * 4, 3);
        // Five bits for each of three components make 32 * 32 * 32 = 32768 cells. The vector is
        // declared outside this block because the transfer still reads it through inverseMap.
        layerMap.resize(32768);
        BuildInverseColorMap(layerMap.data(), 5, triples, 256);
        inverseMap = layerMap.data();
        conversion = kTransferLookUpColours;
    }
    g_fillTarget = LayerFillTarget{layer->tmmImage, ShortPoint(to.left, to.top)};
    // An empty source or layer rectangle skips the transfer and counts as a failure.
    int16_t status = from.IsEmpty() || into.width <= 0 || into.height <= 0
                         ? static_cast<int16_t>(-1)
                         : TransferPixels(source, &from, &into, conversion, channels, 0, WriteFloatLayerRows,
                                          const_cast<uint8_t*>(inverseMap), palette, layerPalette);
    g_fillTarget = LayerFillTarget{};
    if (temporaryMap)
        FreeReductionPalette();
    // Callers see two kinds of failure: one already reported keeps its status, and the others, the
    // -1 of an empty rectangle included, become out of memory.
    if (status < 0 && status != kStatusAlreadyReported)
        status = kStatusOutOfMemory;
    // A transfer that returns 0 leaves the progress display open; any other result closes it,
    // though a positive one is still returned as 0.
    if (status != 0)
        UpdateProgress(kProgressEnd, 0);
    return status < 0 ? status : 0;
}

// Merge and discard are handed over in one service table, while the lift has a call of its own.
void InstallFloatingLayer()
{
    FloatImageServices services;
    services.merge = MergeService;
    services.discard = DiscardFloatLayer;
    SetFloatImageServices(&services);
    SetFloatSelectionCall(LiftService);
}
