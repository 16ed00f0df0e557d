/*
 * Works out which channels and which pixel value an edit uses, lifts the selection into the
 * floating plane, and keeps and serialises the blend controls of that plane. A lift copies pixels
 * and mask first, fills the vacated area for a cut, and only then enters the new plane in the
 * image record. An installed FloatSelectionCall takes the place of that whole path. The blend
 * controls are one shared record; they pass through a fixed byte layout both when they are set
 * from outside and when they are added to an image's journal.
 */
#include "model/ImageToolCalls.h"

#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "model/JournalOperationRecord.h"
#include "prefs/PreferencesBlock.h"

namespace {

// Set in layerFlags by a successful lift; the other flag bits are kept.
constexpr uint16_t kLayerLifted = 0x100;

FloatImageControls g_floatControls;

// One bit per channel: 0x07 for three, 0x0F for four. Depths 1 and 8 both have a single channel,
// bit 0.
uint8_t ChannelsOf(int depth) { return depth == 24 ? 0x07 : (depth == 32 ? 0x0F : 0x01); }

} // namespace

uint8_t GetOperationChannelCode(const ImageDescriptorRecord* image, uint16_t viewCode)
{
    // The three results are the channel bits of ChannelsOf with 0x80, the mask plane's bit, added:
    // 0x8F, 0x87 and 0x81. A view of the mask alone (0x80) is left as it is, so the operation
    // stays on the mask even with a floating plane current.
    if (image != nullptr && image->currentPlane >= 2 && (viewCode & 0xFF) != 0x80)
        return image->depth == 32 ? 143 : (image->depth == 24 ? 135 : 129);
    return static_cast<uint8_t>(viewCode & 0xFF);
}

namespace {

// The palette entry nearest to the colour (squared distance, the first of
// equals); 0 for an image without a palette.
uint32_t NearestPaletteEntry(const ImageDescriptorRecord* image, const uint8_t* rgb)
{
    // The starting distance lies above the largest possible one, 3 * 255 * 255 = 195075, so the
    // first entry replaces it.
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < image->palette.count && i < 256; ++i) {
        const uint8_t* e = image->palette.entries[i];
        const int dr = e[0] - rgb[0], dg = e[1] - rgb[1], db = e[2] - rgb[2];
        const int distance = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lower index when two entries are equally near.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return static_cast<uint32_t>(best);
}

// The first byte lands in the lowest bits: 0x10, 0x20, 0x30 give 0x302010. FloatSelection takes
// the bytes out again in the same order when it fills a cut.
uint32_t Pack(const uint8_t* bytes, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return value;
}

// 0x40 becomes 0x404040, so whichever of the three low bytes is read holds the same value.
uint32_t Repeat3(uint32_t byte) { return byte | byte << 8 | byte << 16; }

} // namespace

uint32_t GetPaintColorForImage(const ImageDescriptorRecord* image, uint16_t viewCode, int foreground)
{
    // The four-channel test must come first, because 0x0F also passes the test for 0x07 below.
    // Only the low bits count, so 0x8F is treated like 0x0F.
    if ((viewCode & 0x0F) == 0x0F)
        return Pack(foreground ? GetForegroundCmyk() : GetBackgroundCmyk(), 4);
    const BYTE* rgb = foreground ? GetForegroundColor() : GetBackgroundColor();
    if ((viewCode & 0x07) == 0x07)
        return Pack(rgb, 3);
    if (image != nullptr && image->type == 2)
        return Repeat3(NearestPaletteEntry(image, rgb));
    return Repeat3(foreground ? GetForegroundIndex() : GetBackgroundIndex());
}

static FloatSelectionCall g_floatSelectionCall = nullptr;

void SetFloatSelectionCall(FloatSelectionCall call) { g_floatSelectionCall = call; }

int16_t FloatSelection(ImageDescriptorRecord* image, uint16_t viewCode, int mode, uint32_t colour)
{
    // An installed call gets the arguments unchecked, a null image included; the tests below
    // belong to the plain lift only.
    if (g_floatSelectionCall != nullptr)
        return g_floatSelectionCall(image, viewCode, mode, colour);
    if (image == nullptr || image->currentPlane == 2)
        return -1;
    ImagePlaneDescriptor& base = image->planes[0];
    ShortRect area = base.selection;
    // The selection may reach past the plane; only the part inside it is lifted, and with nothing
    // inside there is no lift.
    area.IntersectWith(ShortRect(0, 0, base.width, base.height));
    if (area.IsEmpty())
        return -1;
    const int width = area.right - area.left, height = area.bottom - area.top;
    ImagePlaneDescriptor floating;
    floating.Assign(base);
    // The new plane must not share the base plane's pixels; AllocateImagePixels gives it its own.
    floating.tmmImage = 0;
    floating.width = static_cast<int16_t>(width);
    floating.height = static_cast<int16_t>(height);
    // Bits rounded up to whole bytes: 10 pixels take 30 bytes at 24 bits and 2 bytes at 1 bit.
    floating.rowBytes = (static_cast<int32_t>(base.depth) * width + 7) / 8;
    // The origin moves by the cut-off left and top, so the pixels stay where they were: a base
    // origin of 5 and an area starting at 20 give 25.
    floating.origin = ShortPoint(static_cast<int16_t>(base.origin.x + area.left),
                                 static_cast<int16_t>(base.origin.y + area.top));
    floating.selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
    if (AllocateImagePixels(&floating, 1, image->serial) <= 0)
        return -1;
    const uint8_t channels = ChannelsOf(base.depth);
    int16_t status = CopyTmmPlaneRegion(base.tmmImage, channels, floating.tmmImage, channels, area, ShortPoint(0, 0));
    if (status >= 0)
        status = CopyTmmPlaneRegion(MaskPlaneHandle(&base), 0x80, MaskPlaneHandle(&floating), 0x80, area,
                                    ShortPoint(0, 0));
    if (status >= 0 && mode == kFloatSelectionCut) {
        // The selected pixels left behind take the colour, row by row
        // through the mask.
        const int bytes = base.depth == 24 ? 3 : (base.depth == 32 ? 4 : 1);
        std::vector<uint8_t> mask(static_cast<size_t>(width)), row(static_cast<size_t>(width) * bytes);
        // Mask and pixels are separate Tmm images and the reads work on the selected one, so each
        // row selects the mask, reads it, then selects the base again before reading and writing
        // pixels. The first negative status skips the remaining steps and ends the loop.
        for (int y = area.top; y < area.bottom && status >= 0; ++y) {
            status = TmmSelectImage(MaskPlaneHandle(&base));
            if (status >= 0)
                status = TmmGetPlaneRect(mask.data(), y, area.left, 1, width);
            if (status >= 0)
                status = TmmSelectImage(base.tmmImage);
            if (status >= 0)
                status = TmmGetPixelRect(row.data(), y, area.left, 1, width, channels);
            // Any mask value but 0 replaces the pixel completely; there is no blending by mask
            // strength. At 24 bits, pixel 2 takes bytes 6 to 8 of the row.
            for (int x = 0; x < width && status >= 0; ++x)
                if (mask[x] != 0)
                    for (int k = 0; k < bytes; ++k)
                        row[static_cast<size_t>(x) * bytes + k] = static_cast<uint8_t>(colour >> (8 * k));
            if (status >= 0)
                status = TmmPutPixelRect(row.data(), y, area.left, 1, width, channels);
        }
    }
    // Until here the floating plane exists only in the local descriptor, so its pixels have to be
    // freed before leaving or nothing would refer to them.
    if (status < 0) {
        FreeImagePixels(&floating, 1, image->serial);
        return status;
    }
    TmmJoinGroup(base.tmmImage, floating.tmmImage);
    image->planes[1] = floating;
    // With plane 2 current, another plain lift is refused at the top of this function.
    image->currentPlane = 2;
    image->layerFlags = static_cast<uint16_t>(image->layerFlags | kLayerLifted);
    return 0;
}

FloatImageControls& GetFloatImageControls() { return g_floatControls; }

void ResetFloatImageControls() { g_floatControls = FloatImageControls{}; }

// Offsets 0 to 3 hold active, 4 to 11 the four single words, 12 to 27 the first ranges and 28 to
// 43 the second ones. ReadFloatImageControls uses the same offsets, so the two must change
// together.
void WriteFloatImageControls(const FloatImageControls& c, uint8_t* bytes)
{
    auto word = [&bytes](int offset, uint16_t value) {
        bytes[offset] = static_cast<uint8_t>(value);
        bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
    };
    // Split as an unsigned value, so a negative number survives the round trip: -1 is written as
    // two words of 0xFFFF and read back as -1.
    const auto active = static_cast<uint32_t>(c.active);
    word(0, static_cast<uint16_t>(active));
    word(2, static_cast<uint16_t>(active >> 16));
    word(4, c.opacity);
    word(6, c.reserved);
    word(8, c.blendMode);
    word(10, c.isColourLayer);
    for (int k = 0; k < 4; ++k) {
        word(12 + 4 * k, c.firstRanges[k].low);
        word(14 + 4 * k, c.firstRanges[k].high);
        word(28 + 4 * k, c.secondRanges[k].low);
        word(30 + 4 * k, c.secondRanges[k].high);
    }
}

bool ReadFloatImageControls(const uint8_t* bytes, FloatImageControls* controls)
{
    if (bytes == nullptr || controls == nullptr)
        return false;
    auto word = [bytes](int offset) { return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)); };
    // Filled locally and copied out only after every check, which is what leaves the caller's
    // record untouched on refusal.
    FloatImageControls c;
    c.active = static_cast<int32_t>(word(0) | (static_cast<uint32_t>(word(2)) << 16));
    c.opacity = word(4);
    c.reserved = word(6);
    c.blendMode = word(8);
    c.isColourLayer = word(10);
    if (c.opacity > 100 || c.blendMode > kFloatBlendDarken)
        return false;
    for (int k = 0; k < 4; ++k) {
        c.firstRanges[k] = FloatImageRange{word(12 + 4 * k), word(14 + 4 * k)};
        c.secondRanges[k] = FloatImageRange{word(28 + 4 * k), word(30 + 4 * k)};
        // Both bounds may be equal, but 200 to 100 is refused. Active, reserved and isColourLayer
        // are accepted with any value.
        for (const FloatImageRange& r : {c.firstRanges[k], c.secondRanges[k]})
            if (r.high > 255 || r.low > r.high)
                return false;
    }
    *controls = c;
    return true;
}

bool SetFloatImageControls(const uint8_t* bytes) { return ReadFloatImageControls(bytes, &g_floatControls); }

int16_t AppendFloatControlsRecord(ImageDescriptorRecord* image, uint16_t viewCode)
{
    // An image without a recording journal counts as success, since there is nothing to add.
    auto* journal = image != nullptr ? static_cast<JournalOperationRecord*>(image->journal) : nullptr;
    if (journal == nullptr || !journal->IsRecording())
        return 0;
    uint8_t bytes[kFloatImageControlsBytes];
    WriteFloatImageControls(g_floatControls, bytes);
    return journal->AddOperation(viewCode, kJournalFloatImage, kFloatControlsOperation, kFloatImageControlsBytes,
                                 bytes) == 0
               ? 0
               : -1;
}
