/*
 * Converts an image's stored pixels into the rows the display renderer shows.
 * PrepareSelectionDisplayBands picks a reading and a conversion from the window's view and the
 * image's depth and type, FillSelectionDisplayBand then reads, composites and converts a
 * rectangle, and ReleaseSelectionDisplayBands ends the run. The choices pass between them in the
 * one global `g_band`, so the runs of two windows must not overlap. The kind Tiles means that
 * nothing is converted here, and the fill call then returns null.
 */
#include "tools/DisplayBandPreparation.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/TmmTypes.h"
#include "model/DisplayBands.h"
#include "model/SelectionOutline.h"
#include "services/Limits.h"
#include "services/Status.h"
#include "tools/FloatingLayer.h"

namespace {

constexpr uint32_t kRegionBandBytes = 16384;

// How the band's pixels are read and what they become.
enum class BandKind {
    Tiles,       // the renderer shows the tiles as they are
    Colour,      // (mask, R, G, B) or (mask, C, M, Y, K) to (mask, R, G, B)
    Channel,     // (mask, value) of one channel to a 7-bit level
    Grey,        // (mask, value) of a grey image to a 7-bit level
    Plane,       // one byte (the mask alone, a separate plane, a 1-bit image) to a 7-bit level
    Indexed,     // (mask, index) to (mask, R, G, B) through the palette
    IndexBytes,  // (mask, index) to the index: the screen shows the image's palette
};

// Prepare writes the settings and the fill call reads them. Release resets only the kind, the
// image and the compositing flag, so the two buffers keep their memory for the next run.
struct Band {
    BandKind kind = BandKind::Tiles;
    ImageDescriptorRecord* image = nullptr;
    uint8_t planes = 0;   // requested from the region buffer
    uint8_t view = 0;     // the effective view code
    int inBytes = 1;      // bytes a read pixel takes
    int outBytes = 1;     // bytes a delivered pixel takes
    bool overlay = false;
    bool invert = false;
    bool preview = false;
    bool printPreview = false;
    bool floating = false;
    bool compositing = false;
    uint8_t tint[3] = {255, 255, 255};
    std::unique_ptr<uint8_t[]> work;
    uint64_t workBytes = 0;
    std::unique_ptr<uint8_t[]> out;
    uint64_t outCapacity = 0;
};

// Filled rows are returned as pointers into these buffers, so they hold only until the next fill,
// which may overwrite or reallocate them.
Band g_band;

// Returns a buffer of at least `bytes`, growing it when needed: with 4000 held, a request for 3000
// reuses it and one for 5000 replaces it. Old contents are not carried over. On a failed
// allocation the old buffer is gone too, the capacity is 0 and the result is null.
uint8_t* Ensure(std::unique_ptr<uint8_t[]>& buffer, uint64_t& capacity, uint64_t bytes)
{
    if (bytes == 0)
        bytes = 1;
    if (buffer && capacity >= bytes)
        return buffer.get();
    // Matters where size_t is narrower than 64 bits: the cast below would cut the size short.
    if (bytes > SIZE_MAX)
        return nullptr;
    buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
    capacity = buffer ? bytes : 0;
    return buffer.get();
}

void ApplyPreview(uint8_t* pixels, int count, int stride, uint8_t view)
{
    // Without a table the pixels stay as they are. Otherwise they are passed as a single row, with
    // `stride` as the distance between pixels.
    const DisplayPreviewLut lut = GetDisplayPreviewLut();
    if (lut != nullptr)
        lut(pixels, 1, count, count * stride, stride, 0, g_band.image->type, view, 0);
}

// Colours as the printer renders them: to four separations and back.
void PrintColourPreview(uint8_t* pixels, int count)
{
    // If this allocation fails, the row is shown without the print preview. The mask byte at
    // offset 0 of each pixel is not touched either way.
    std::unique_ptr<uint8_t[]> cmyk(new (std::nothrow) uint8_t[static_cast<size_t>(count) * 4]);
    if (!cmyk)
        return;
    uint8_t* c = cmyk.get();
    ConvertRgbToCmykPlanar(count, 4, pixels + 1, pixels + 2, pixels + 3, 4, c, c + 1, c + 2, c + 3);
    ConvertCmykToRgbPlanar(count, 4, c, c + 1, c + 2, c + 3, 4, pixels + 1, pixels + 2, pixels + 3);
}

// One row of read pixels (after compositing) into the delivered form.
void DeliverRow(uint8_t* in, uint8_t* out, int count)
{
    // The steps within a case are ordered: preview tables work on the values as read, before
    // inversion, colour conversion or halving.
    switch (g_band.kind) {
    case BandKind::Colour: {
        // With a floating layer the tables are not applied here; CompositeFloatLayerRows is given
        // the window's preview flag instead.
        if (g_band.preview && !g_band.floating)
            ApplyPreview(in, count, g_band.inBytes, g_band.inBytes == 5 ? 0x8F : 0x87);
        // The mask moves on its own from every fifth byte to every fourth, and the four ink values
        // beside it become three colour values.
        if (g_band.inBytes == 5) {
            for (int i = 0; i < count; ++i)
                out[4 * i] = in[5 * i];
            ConvertCmykPixelsToRgb(in + 1, 5, out + 1, 4, count);
        } else {
            std::memcpy(out, in, static_cast<size_t>(count) * 4);
        }
        // Prepare turns the overlay off for a print preview, so at most one of this step and the
        // next runs.
        if (g_band.overlay)
            TintUnselectedPixels(out, count, g_band.tint[0], g_band.tint[1], g_band.tint[2]);
        if (g_band.printPreview)
            PrintColourPreview(out, count);
        // Without the overlay nothing on the screen is marked.
        if (!g_band.overlay)
            for (int i = 0; i < count; ++i)
                out[4 * i] = 255;
        break;
    }
    case BandKind::Channel:
    case BandKind::Grey:
        if (g_band.preview && !g_band.floating)
            ApplyPreview(in, count, 2, 0x81);
        // Turns an ink amount into a brightness: 200 becomes 55, which the halving below delivers
        // as 27.
        if (g_band.invert)
            for (int i = 0; i < count; ++i)
                in[2 * i + 1] = static_cast<uint8_t>(255 - in[2 * i + 1]);
        HalveGreyValues(in, out, count, g_band.overlay);
        break;
    case BandKind::Plane:
        if (g_band.inBytes == 2) {
            // The mask view with a floating layer composited: (mask, mask) pairs.
            HalveGreyValues(in, out, count, false);
        } else {
            for (int i = 0; i < count; ++i)
                out[i] = static_cast<uint8_t>(in[i] >> 1);
        }
        break;
    case BandKind::Indexed: {
        const auto& entries = g_band.image->palette.entries;
        // The palette lookup drops the mask and marks each pixel selected, as Prepare never sets
        // the overlay for indexed images.
        for (int i = 0; i < count; ++i) {
            const uint8_t* colour = entries[in[2 * i + 1]];
            out[4 * i] = 255;
            out[4 * i + 1] = colour[0];
            out[4 * i + 2] = colour[1];
            out[4 * i + 3] = colour[2];
        }
        // The preview comes last here because the colours it works on exist only after the lookup.
        if (g_band.preview)
            ApplyPreview(out, count, 4, 0x87);
        break;
    }
    case BandKind::IndexBytes:
        for (int i = 0; i < count; ++i)
            out[i] = in[2 * i + 1];
        break;
    case BandKind::Tiles: std::memcpy(out, in, static_cast<size_t>(count) * g_band.outBytes); break;
    }
}

// The view code that shows the whole image: bit 0x80 for the mask, plus four, three or one channel
// bits.
uint8_t AllChannels(int depth) { return depth >= 32 ? 0x8F : depth >= 24 ? 0x87 : 0x81; }

} // namespace

void TintUnselectedPixels(uint8_t* pixels, int count, uint8_t red, uint8_t green, uint8_t blue)
{
    const uint8_t tint[3] = {red, green, blue};
    for (int i = 0; i < count; ++i, pixels += 4) {
        if (pixels[0] != 0)
            continue;
        // The maximum is taken before the loop writes, since the pixel is changed in place. With
        // tint (255, 0, 0), the colours (100, 200, 50) give v = 100 and become (255, 0, 0).
        const int v = std::max({pixels[1], pixels[2], pixels[3]}) >> 1;
        for (int c = 0; c < 3; ++c)
            pixels[1 + c] = tint[c] == 0 ? 0 : static_cast<uint8_t>(std::min(tint[c] + v, 255));
    }
}

void HalveGreyValues(const uint8_t* pairs, uint8_t* out, int count, bool overlay)
{
    // Halving frees bit 7 for the mark: value 200 gives 100, or 228 when it is unselected and the
    // overlay is on.
    for (int i = 0; i < count; ++i, pairs += 2)
        out[i] = static_cast<uint8_t>((pairs[1] >> 1) | (overlay && pairs[0] == 0 ? 0x80 : 0));
}

int16_t PrepareSelectionDisplayBands(ImageWindowRecord* window, DisplayBandPlan* plan)
{
    if (plan == nullptr)
        return kStatusOutOfMemory;
    *plan = DisplayBandPlan{};
    ImageDescriptorRecord* image = window != nullptr ? window->image : nullptr;
    if (image == nullptr || image->planes[0].tmmImage == 0)
        return kStatusOutOfMemory;
    // Set first so that a return before a kind is chosen leaves Tiles, for which the fill call
    // returns null. The failure paths further down restore it for the same reason.
    g_band.kind = BandKind::Tiles;
    g_band.image = image;
    g_band.compositing = false;
    const ImagePlaneDescriptor& plane = image->planes[0];
    // Depths below 8 are treated as 8 from here on; `oneBit` keeps the real distinction.
    const int depth = plane.depth < 8 ? 8 : plane.depth;
    const bool oneBit = plane.depth == 1;
    const bool indexed = image->type == kImageTypeIndexed && depth == 8;
    uint8_t view = static_cast<uint8_t>(window->viewMask & 0xFF);
    const bool overlayBit = (window->viewMask & kViewMaskOverlay) != 0;
    // The mask view with the overlay on shows the tinted image instead.
    if (view == 0x80 && overlayBit)
        view = AllChannels(depth);
    g_band.view = view;
    g_band.printPreview = (window->viewMask & kViewPrintColourPreview) != 0;
    const uint32_t colour = window->color;
    // The window's colour has red in its lowest byte.
    g_band.tint[0] = static_cast<uint8_t>(colour);
    g_band.tint[1] = static_cast<uint8_t>(colour >> 8);
    g_band.tint[2] = static_cast<uint8_t>(colour >> 16);
    const bool white = g_band.tint[0] == 255 && g_band.tint[1] == 255 && g_band.tint[2] == 255;
    // A white window colour counts as no overlay. Print preview, the mask view, indexed and 1-bit
    // images also go without it.
    g_band.overlay = overlayBit && !white && view != 0x80 && !g_band.printPreview && !indexed && !oneBit;
    g_band.floating = image->currentPlane == 2;
    g_band.preview = window->displayPreview != 0 && GetDisplayPreviewLut() != nullptr;
    g_band.invert = false;

    // A view code has three parts: channels in the low four bits, separate planes in 0x70, and the
    // mask in 0x80.
    const uint8_t channels = static_cast<uint8_t>(view & 0x0F);
    const uint8_t separate = static_cast<uint8_t>(view & 0x70);
    plan->layoutKind = depth >= 32 ? 4 : 1;
    plan->displayBits = 8;
    // A black-and-white picture under a floating layer is read as (mask,
    // value) pairs like a grey one, for the layer is composited into pairs.
    const bool oneBitPlane = oneBit && !(g_band.floating && channels != 0);
    if (separate != 0 || (view & 0x7F) == 0 || oneBitPlane) {
        g_band.kind = BandKind::Plane;
        // `x & -x` keeps the lowest set bit, so of several separate planes one is shown: 0x60
        // gives 0x20. A separate plane takes precedence over channels and mask.
        g_band.planes = separate != 0 ? static_cast<uint8_t>(separate & -separate)
                        : oneBit && channels != 0 ? 0x01
                                                  : kTmmMaskPlaneBit;
        g_band.inBytes = 1;
        // The layer can only be composited into pairs, so the mask view widens to two bytes a
        // pixel here.
        if (g_band.planes == kTmmMaskPlaneBit && g_band.floating) {
            g_band.inBytes = 2;
            g_band.view = 0x80;
        }
        g_band.outBytes = 1;
        g_band.preview = false;
    } else if (depth >= 24 && std::popcount(static_cast<unsigned>(channels)) > 1) {
        plan->displayBits = 32;
        if (depth == 24 && !g_band.floating && !g_band.overlay && !g_band.preview && !g_band.printPreview) {
            // RGB tiles go to the screen as they are.
            plan->displayBits = 24;
            plan->sourceBytes = 3;
            return 0;
        }
        g_band.kind = BandKind::Colour;
        // Two or more selected channels bring in the full set: view 0x83 on a 24-bit image reads
        // 0x87.
        g_band.planes = depth >= 32 ? 0x8F : 0x87;
        g_band.view = g_band.planes;
        g_band.inBytes = depth >= 32 ? 5 : 4;
        g_band.outBytes = 4;
    } else if (depth >= 24) {
        g_band.kind = BandKind::Channel;
        // Exactly one channel is selected at this point, as none and several were handled above.
        // View 0x84 reads the mask and the third channel.
        g_band.planes = static_cast<uint8_t>(kTmmMaskPlaneBit | (channels & -channels));
        g_band.view = g_band.planes;
        g_band.invert = depth >= 32;
        g_band.inBytes = 2;
        g_band.outBytes = 1;
    } else if (indexed) {
        // When the screen already uses this image's palette, indices can be shown without
        // conversion. A floating layer still needs (mask, index) pairs, so that case goes through
        // the buffer and drops the mask afterwards.
        const bool ownPalette =
            GetScreenPaletteKind() == kPaletteKindPreview && image->palette.tag == GetScreenPaletteTag();
        if (ownPalette && !g_band.floating) {
            plan->sourceBytes = 1;
            return 0;
        }
        g_band.kind = ownPalette ? BandKind::IndexBytes : BandKind::Indexed;
        g_band.planes = 0x81;
        g_band.view = 0x81;
        g_band.inBytes = 2;
        g_band.outBytes = ownPalette ? 1 : 4;
        plan->displayBits = ownPalette ? 8 : 32;
    } else {
        g_band.kind = BandKind::Grey;
        g_band.planes = 0x81;
        g_band.view = 0x81;
        g_band.inBytes = 2;
        g_band.outBytes = 1;
    }
    plan->sourceBytes = static_cast<int16_t>(g_band.outBytes);
    TmmRegionBuffer* buffer = OpenTmmRegionBuffer(plane.tmmImage, kRegionBandBytes, kRegionStoredLayout);
    if (buffer == nullptr) {
        g_band.kind = BandKind::Tiles;
        return kStatusOutOfMemory;
    }
    buffer->requestedPlanes = g_band.planes;
    // A layer is composited into pixels of two bytes or more; rows of one
    // byte a pixel (a separate plane) show the picture alone.
    if (g_band.floating && !(g_band.kind == BandKind::Plane && g_band.inBytes == 1)) {
        const int16_t status = BeginFloatLayerCompositing(image, g_band.view);
        // The plan does not hold the buffer yet, so it has to be closed here or it would leak.
        if (status < 0) {
            CloseTmmRegionBuffer(buffer);
            g_band.kind = BandKind::Tiles;
            return status;
        }
        g_band.compositing = true;
    }
    // From here the caller holds the buffer through the plan and gives it back to
    // ReleaseSelectionDisplayBands, which closes it.
    plan->regionBuffer = buffer;
    plan->useRegionBuffer = 1;
    return 0;
}

const uint8_t* FillSelectionDisplayBand(ImageWindowRecord* window, const ShortRect& rect, TmmRegionBuffer* buffer,
                                        const DisplayRows* handedIn)
{
    const int columns = rect.right - rect.left;
    const int rows = rect.bottom - rect.top;
    if (g_band.kind == BandKind::Tiles || handedIn != nullptr || buffer == nullptr)
        return nullptr;
    uint64_t pixels = 0, inBytes = 0, outBytes = 0;
    // An empty rectangle gets a one-byte buffer, because null would mean Tiles or a failure.
    if (columns <= 0 || rows <= 0)
        return Ensure(g_band.out, g_band.outCapacity, 1);
    // Overflow is caught here, since a wrapped product would allocate too little for the copies
    // below.
    if (!CheckedMul(static_cast<uint64_t>(columns), static_cast<uint64_t>(rows), &pixels) ||
        !CheckedMul(pixels, static_cast<uint64_t>(g_band.inBytes), &inBytes) ||
        !CheckedMul(pixels, static_cast<uint64_t>(g_band.outBytes), &outBytes))
        return nullptr;
    uint8_t* in = Ensure(g_band.work, g_band.workBytes, inBytes);
    uint8_t* out = Ensure(g_band.out, g_band.outCapacity, outBytes);
    if (in == nullptr || out == nullptr)
        return nullptr;
    const size_t inRowBytes = static_cast<size_t>(columns) * static_cast<size_t>(g_band.inBytes);
    const bool maskUnderLayer = g_band.kind == BandKind::Plane && g_band.inBytes == 2;
    if (maskUnderLayer) {
        // The mask view of a floating layer shows the layer's mask alone.
        std::memset(in, 0, static_cast<size_t>(inBytes));
    } else {
        // Strips of whole rows while a row fits the region buffer, else of
        // part of a row.
        const uint64_t readRowBytes = static_cast<uint64_t>(columns) * static_cast<uint64_t>(g_band.inBytes);
        // With a buffer of 16384 bytes and 4 bytes a pixel, 500 columns take 2000 bytes a row and
        // are read 8 rows at a time; 5000 columns do not fit and are read one row at a time in
        // pieces of up to 4096 pixels.
        const int stripRows = readRowBytes <= buffer->size ? static_cast<int>(buffer->size / readRowBytes) : 1;
        const int stripColumns =
            readRowBytes <= buffer->size ? columns : static_cast<int>(buffer->size / static_cast<uint32_t>(g_band.inBytes));
        // A step of 0 would keep the loops below from ending, for instance when the buffer is
        // smaller than one pixel.
        if (stripRows <= 0 || stripColumns <= 0)
            return nullptr;
        buffer->requestedPlanes = g_band.planes;
        for (int top = 0; top < rows; top += stripRows) {
            const int strip = std::min(rows - top, stripRows);
            for (int left = 0; left < columns; left += stripColumns) {
                const int width = std::min(columns - left, stripColumns);
                SetTmmRegionRect(buffer, rect.left + left, rect.top + top, rect.left + left + width,
                                 rect.top + top + strip);
                if (ReadTmmRegion(buffer) < 0)
                    return nullptr;
                // The region's rows are packed at the width of the piece, while `in` has rows of
                // the full width, so each row is copied to its own offset.
                const size_t pieceRow = static_cast<size_t>(width) * static_cast<size_t>(g_band.inBytes);
                for (int r = 0; r < strip; ++r)
                    std::memcpy(in + static_cast<size_t>(top + r) * inRowBytes +
                                    static_cast<size_t>(left) * static_cast<size_t>(g_band.inBytes),
                                buffer->data + static_cast<size_t>(r) * pieceRow, pieceRow);
            }
        }
    }
    // The layer goes in while the pixels are still in the image's own form, before any conversion
    // for the screen.
    if (g_band.compositing &&
        CompositeFloatLayerRows(in, columns, g_band.image, rect, window != nullptr && window->displayPreview != 0 ? 1 : 0) < 0)
        return nullptr;
    // Three-channel colour rows are read in their delivered form and are
    // finished where they are.
    if (g_band.kind == BandKind::Colour && g_band.inBytes == 4) {
        const int count = columns * rows;
        if (g_band.preview && !g_band.floating)
            ApplyPreview(in, count, 4, 0x87);
        if (g_band.overlay)
            TintUnselectedPixels(in, count, g_band.tint[0], g_band.tint[1], g_band.tint[2]);
        if (g_band.printPreview)
            PrintColourPreview(in, count);
        if (!g_band.overlay)
            for (int i = 0; i < count; ++i)
                in[4 * i] = 255;
        // These rows live in the work buffer, not in `out`; the caller gets a pointer to tightly
        // packed rows either way.
        return in;
    }
    const size_t outRowBytes = static_cast<size_t>(columns) * static_cast<size_t>(g_band.outBytes);
    for (int r = 0; r < rows; ++r)
        DeliverRow(in + static_cast<size_t>(r) * inRowBytes, out + static_cast<size_t>(r) * outRowBytes, columns);
    return out;
}

void ReleaseSelectionDisplayBands(ImageWindowRecord*, TmmRegionBuffer* buffer)
{
    if (buffer != nullptr)
        CloseTmmRegionBuffer(buffer);
    // Compositing is ended only if Prepare began it, so this is also right for runs without a
    // layer.
    if (g_band.compositing)
        EndFloatLayerCompositing();
    // With the kind back at Tiles, a fill after the release returns null instead of using the
    // image pointer cleared below.
    g_band.compositing = false;
    g_band.kind = BandKind::Tiles;
    g_band.image = nullptr;
}
