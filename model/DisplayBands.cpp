#include "model/DisplayBands.h"

#include <bit>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "model/DisplayToolCalls.h"
#include "model/DisplayToolDefaults.h"
#include "services/Limits.h"
#include "services/Status.h"

namespace {

// The region buffer of a draw: small, so that it costs the tiled memory
// little; larger pieces are read in strips.
constexpr uint32_t kRegionBufferBytes = 16384;

// What one read pixel becomes.
enum class RowForm {
    AsStored,       // copied
    Rgb,            // three bytes to (255, red, green, blue)
    Grey,           // one byte (or the picked byte) to a 7-bit level
    InvertedGrey,   // the same from 255 - value (a channel of a four-channel image)
    PaletteIndexes, // copied: the screen shows the image's own palette
    PaletteColours, // an index to (255, its palette colour)
};

// The state of the draw under way (one at a time).
struct BandState {
    RowForm form = RowForm::AsStored;
    uint8_t planes = 0;   // planes read through the region buffer
    int storedBytes = 1;  // bytes a read pixel takes
    int outBytes = 1;     // bytes a delivered pixel takes
    int channel = 0;      // rows handed in: the byte of a pixel that a one-channel view takes
    const ImagePalette* palette = nullptr;
    std::unique_ptr<uint8_t[]> rows;
    size_t capacity = 0;
    // An adjustment's tables previewed in the window: applied to the
    // delivered colours, or to grey values before they are halved.
    bool preview = false;
    int16_t imageType = 0;
};

BandState g_band;
DisplayPreviewLut g_previewLut = nullptr;

uint8_t* EnsureRows(size_t bytes)
{
    if (bytes == 0)
        bytes = 1;
    if (g_band.rows && g_band.capacity >= bytes)
        return g_band.rows.get();
    g_band.rows.reset(new (std::nothrow) uint8_t[bytes]);
    g_band.capacity = g_band.rows ? bytes : 0;
    return g_band.rows.get();
}

// Converts `count` pixels of `stored` bytes each (`channel` picking the byte
// of a one-channel view) into the delivered form.
void Convert(const uint8_t* in, int stored, uint8_t* out, int count)
{
    const int pick = stored > 1 ? g_band.channel : 0;
    switch (g_band.form) {
    case RowForm::AsStored:
    case RowForm::PaletteIndexes:
        std::memcpy(out, in, static_cast<size_t>(count) * static_cast<size_t>(stored));
        break;
    case RowForm::Rgb:
        for (int i = 0; i < count; ++i, in += stored, out += 4) {
            out[0] = 255;
            out[1] = in[0];
            out[2] = in[1];
            out[3] = in[2];
        }
        break;
    case RowForm::Grey:
        if (stored == 1) {
            int i = 0;
#if defined(__SSE2__)
            // Sixteen grey values at a time, halved.
            const __m128i low7 = _mm_set1_epi8(127);
            for (; i + 16 <= count; i += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_and_si128(_mm_srli_epi16(v, 1), low7));
            }
#endif
            for (; i < count; ++i)
                out[i] = static_cast<uint8_t>(in[i] >> 1);
            break;
        }
        for (int i = 0; i < count; ++i, in += stored)
            out[i] = static_cast<uint8_t>(in[pick] >> 1);
        break;
    case RowForm::InvertedGrey:
        for (int i = 0; i < count; ++i, in += stored)
            out[i] = static_cast<uint8_t>((255 - in[pick]) >> 1);
        break;
    case RowForm::PaletteColours: {
        const auto& entries = g_band.palette->entries;
        for (int i = 0; i < count; ++i, out += 4) {
            const uint8_t* colour = entries[in[i]];
            out[0] = 255;
            out[1] = colour[0];
            out[2] = colour[1];
            out[3] = colour[2];
        }
        break;
    }
    }
}

// The grey forms under a preview: the picked bytes through the tables,
// then inverted (a channel of a four-channel image) and halved.
void ConvertPreviewGrey(const uint8_t* in, int stored, uint8_t* out, int count)
{
    const int pick = stored > 1 ? g_band.channel : 0;
    for (int i = 0; i < count; ++i, in += stored)
        out[i] = in[pick];
    g_previewLut(out, 1, count, count, 1, 0, g_band.imageType, 0x01, 0);
    const bool invert = g_band.form == RowForm::InvertedGrey;
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>((invert ? 255 - out[i] : out[i]) >> 1);
}

// One row of `count` pixels into the delivered form, through the preview
// tables when they apply.
void ConvertRow(const uint8_t* in, int stored, uint8_t* out, int count)
{
    if (!g_band.preview) {
        Convert(in, stored, out, count);
        return;
    }
    switch (g_band.form) {
    case RowForm::Grey:
    case RowForm::InvertedGrey: ConvertPreviewGrey(in, stored, out, count); break;
    case RowForm::Rgb:
    case RowForm::PaletteColours:
        Convert(in, stored, out, count);
        g_previewLut(out, 1, count, count * 4, 4, 0, g_band.imageType, 0x87, 0);
        break;
    case RowForm::AsStored:
        Convert(in, stored, out, count);
        if (g_band.outBytes == 3)
            g_previewLut(out, 1, count, count * 3, 3, 0, g_band.imageType, 0x07, 0);
        break;
    case RowForm::PaletteIndexes: Convert(in, stored, out, count); break;
    }
}

} // namespace

void SetDisplayPreviewLut(DisplayPreviewLut lut) { g_previewLut = lut; }

DisplayPreviewLut GetDisplayPreviewLut() { return g_previewLut; }

namespace displaytools {

int16_t PrepareBands(ImageWindowRecord* window, DisplayBandPlan* plan)
{
    if (plan == nullptr)
        return kStatusOutOfMemory;
    *plan = DisplayBandPlan{};
    ImageDescriptorRecord* image = window != nullptr ? window->image : nullptr;
    if (image == nullptr || image->planes[0].tmmImage == 0)
        return kStatusOutOfMemory;
    const ImagePlaneDescriptor& plane = image->planes[0];
    const int depth = plane.depth;
    const uint8_t imageChannels = depth >= 32 ? 0x0F : depth >= 24 ? 0x07 : 0x01;
    int view = window->viewMask & 0xFF;
    // The mask shown as an overlay shows the whole image under it.
    if (view == 0x80 && (window->viewMask & kViewMaskOverlay))
        view = 0x80 | imageChannels;
    const uint8_t channels = static_cast<uint8_t>(view & 0x0F);
    const uint8_t separate = static_cast<uint8_t>(view & 0x70);
    const bool floating = image->currentPlane > 1;

    g_band = BandState{};
    g_band.storedBytes = 1;
    g_band.outBytes = 1;
    uint8_t layout = kRegionStoredLayout;
    bool tiles = false;
    plan->layoutKind = depth >= 32 ? 4 : 1;
    plan->displayBits = 8;
    if (separate != 0 || channels == 0) {
        // One separate plane, or the selection mask alone, as grey levels.
        g_band.planes = separate != 0 ? static_cast<uint8_t>(separate & -separate) : kTmmMaskPlaneBit;
        g_band.form = RowForm::Grey;
    } else if (depth >= 24) {
        if (std::popcount(static_cast<unsigned>(channels)) > 1) {
            plan->displayBits = 32;
            if (depth == 24 && !floating) {
                // RGB tiles go to the screen as they are.
                tiles = true;
                plan->displayBits = 24;
                g_band.form = RowForm::AsStored;
                g_band.storedBytes = g_band.outBytes = 3;
            } else {
                g_band.planes = 0x07;
                layout = depth >= 32 ? kRegionRgbView : kRegionStoredLayout;
                g_band.form = RowForm::Rgb;
                g_band.storedBytes = 3;
                g_band.outBytes = 4;
            }
        } else {
            // One channel; a channel of a four-channel image is shown inverted.
            g_band.planes = channels;
            g_band.channel = std::countr_zero(static_cast<unsigned>(channels));
            g_band.form = depth >= 32 ? RowForm::InvertedGrey : RowForm::Grey;
        }
    } else if (image->type == kImageTypeIndexed) {
        g_band.planes = 0x01;
        g_band.palette = &image->palette;
        const bool ownPalette =
            GetScreenPaletteKind() == kPaletteKindPreview && image->palette.tag == GetScreenPaletteTag();
        if (ownPalette) {
            g_band.form = RowForm::PaletteIndexes;
            tiles = depth == 8 && !floating;
        } else {
            g_band.form = RowForm::PaletteColours;
            g_band.outBytes = 4;
            plan->displayBits = 32;
        }
    } else {
        g_band.planes = 0x01;
        g_band.form = RowForm::Grey;
    }
    plan->sourceBytes = static_cast<int16_t>(g_band.outBytes);
    // The mask and separate planes are shown as they are.
    g_band.preview = window->displayPreview != 0 && g_previewLut != nullptr && separate == 0 && channels != 0;
    g_band.imageType = image->type;
    if (tiles) {
        // Tiles shown as they are would pass the tables by.
        plan->compose = g_band.preview ? 1 : 0;
        return 0;
    }
    TmmRegionBuffer* buffer = OpenTmmRegionBuffer(plane.tmmImage, kRegionBufferBytes, layout);
    if (buffer == nullptr) {
        g_band = BandState{};
        return kStatusOutOfMemory;
    }
    buffer->requestedPlanes = g_band.planes;
    plan->regionBuffer = buffer;
    plan->useRegionBuffer = 1;
    return 0;
}

const uint8_t* FillBand(ImageWindowRecord*, const ShortRect& rect, TmmRegionBuffer* buffer, const DisplayRows* handedIn)
{
    const int columns = rect.right - rect.left;
    const int rows = rect.bottom - rect.top;
    if (columns <= 0 || rows <= 0)
        return EnsureRows(1);
    uint64_t bytes = 0;
    if (!CheckedMul(static_cast<uint64_t>(columns) * static_cast<uint64_t>(rows), g_band.outBytes, &bytes) ||
        bytes > SIZE_MAX)
        return nullptr;
    uint8_t* out = EnsureRows(static_cast<size_t>(bytes));
    if (out == nullptr)
        return nullptr;
    const size_t outRowBytes = static_cast<size_t>(columns) * static_cast<size_t>(g_band.outBytes);
    if (handedIn != nullptr) {
        if (handedIn->pixels == nullptr || handedIn->width < columns || handedIn->rows < rows)
            return nullptr;
        const int stored = handedIn->depth / 8 > 0 ? handedIn->depth / 8 : 1;
        for (int r = 0; r < rows; ++r)
            ConvertRow(handedIn->pixels + static_cast<intptr_t>(r) * handedIn->rowBytes, stored,
                       out + static_cast<size_t>(r) * outRowBytes, columns);
        return out;
    }
    if (buffer == nullptr)
        return nullptr;
    // Strips of whole rows while a row fits the buffer, else of a row's part.
    const uint32_t stored = static_cast<uint32_t>(g_band.storedBytes);
    const uint64_t rowBytes = static_cast<uint64_t>(columns) * stored;
    const int stripRows = rowBytes <= buffer->size ? static_cast<int>(buffer->size / rowBytes) : 1;
    const int stripColumns = rowBytes <= buffer->size ? columns : static_cast<int>(buffer->size / stored);
    if (stripRows <= 0 || stripColumns <= 0)
        return nullptr;
    buffer->requestedPlanes = g_band.planes;
    for (int top = 0; top < rows; top += stripRows) {
        const int strip = rows - top < stripRows ? rows - top : stripRows;
        for (int left = 0; left < columns; left += stripColumns) {
            const int width = columns - left < stripColumns ? columns - left : stripColumns;
            buffer->left = static_cast<int16_t>(rect.left + left);
            buffer->right = static_cast<int16_t>(rect.left + left + width);
            buffer->top = static_cast<int16_t>(rect.top + top);
            buffer->bottom = static_cast<int16_t>(rect.top + top + strip);
            if (ReadTmmRegion(buffer) < 0)
                return nullptr;
            const size_t readRowBytes = static_cast<size_t>(width) * stored;
            for (int r = 0; r < strip; ++r)
                ConvertRow(buffer->data + static_cast<size_t>(r) * readRowBytes, g_band.storedBytes,
                           out + static_cast<size_t>(top + r) * outRowBytes +
                               static_cast<size_t>(left) * static_cast<size_t>(g_band.outBytes),
                           width);
        }
    }
    return out;
}

void ReleaseBands(ImageWindowRecord*, TmmRegionBuffer* buffer)
{
    if (buffer != nullptr)
        CloseTmmRegionBuffer(buffer);
    g_band = BandState{};
}

} // namespace displaytools

int16_t PrepareDisplayBands(ImageWindowRecord* window, DisplayBandPlan* plan)
{
    return GetDisplayToolCalls().prepareDisplayBands(window, plan);
}

const uint8_t* FillDisplayBand(ImageWindowRecord* window, const ShortRect& rect, TmmRegionBuffer* buffer,
                               const DisplayRows* handedIn)
{
    return GetDisplayToolCalls().fillDisplayBand(window, rect, buffer, handedIn);
}

void ReleaseDisplayBands(ImageWindowRecord* window, TmmRegionBuffer* buffer)
{
    GetDisplayToolCalls().releaseDisplayBands(window, buffer);
}
