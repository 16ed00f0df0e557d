/*
 * Turns window messages into painted strokes. RunPaintEngineMessage sends a press through
 * PrepareBrush, ChoosePaintColor and BeginPaintStroke, which checks the source, opens the region
 * buffers and lays the first stamp; moves or timer ticks then go to ContinuePaintStroke, and the
 * release to FinishStroke, which journals the points and puts the settings back. ReplayPaintStroke
 * drives the same begin, continue and end steps from a journaled record. Both routes share one
 * stroke state and the engine's live settings, which a stroke alters while it runs, so each route
 * keeps a copy of the settings and restores it afterwards.
 */
#include "tools/PaintEngine.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <new>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImageToolCalls.h"
#include "model/ReductionPalette.h"
#include "model/SelectionOutline.h"
#include "model/UndoStore.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "services/Status.h"
#include "tools/BrushEffectModes.h"
#include "tools/BrushEngine.h"
#include "tools/BrushShapes.h"
#include "tools/CapturedPattern.h"
#include "tools/CurrentColors.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EngineToolHooks.h"
#include "tools/PaintKernels.h"
#include "tools/PaintStrokePoints.h"
#include "tools/StrokeStamping.h"

namespace {

// The one stroke state, so two strokes cannot run at the same time. The buffers in it live from
// BeginPaintStroke to CloseStrokeBuffers, while the source point, source image and first
// destination outlast a stroke and are dropped by ClearCloneSource.
PaintStrokeState g_stroke;

// Tells strokes driven by the repeat timer from those driven by the mouse. For these a mouse move
// lays nothing, a tick does, and ContinuePaintStroke stamps even when the pointer has not moved.
bool IsCode8Like(int code, const BrushStrokeSettings& s) { return code == 8 || (s.StrokeFlags & 0x8) != 0; }

// Only the value 2 selects the second plane; whatever else currentPlane holds falls back to the
// first.
ImagePlaneDescriptor* CurrentPlaneOf(ImageDescriptorRecord* image)
{
    return &image->planes[image->currentPlane == 2 ? 1 : 0];
}

// Counts the channels in a layout mask, which gives the bytes of one pixel: 0x07 gives 3 and 0x0F
// gives 4.
int Bits(uint8_t v) { return std::popcount(static_cast<unsigned>(v)); }

// What a stroke writes per pixel: layout has one bit for each channel and depth is the bits
// painted, which can be fewer than the plane's own depth.
struct PixelLayout {
    uint8_t layout = 1;
    int depth = 8;
    uint8_t mode = 1;
};

// A channel code with a single bit restricts the stroke to that channel at 8 bits, and any other
// code takes all the colour channels of the plane. On a 24-bit plane code 4 gives layout 4 and
// depth 8, while code 7 or 135 gives layout 7 and depth 24.
PixelLayout QueryPaintPixelLayout(const ImagePlaneDescriptor& plane, uint8_t channelCode)
{
    PixelLayout out;
    out.mode = plane.depth == 32 ? 4 : 1;
    switch (channelCode) {
    case 1: case 2: case 4: case 8: case 16: case 32: case 64: case 128:
        out.layout = channelCode;
        out.depth = 8;
        return out;
    default:
        break;
    }
    if (plane.depth == 32) {
        out.layout = 0x0F;
        out.depth = 32;
    } else if (plane.depth == 24) {
        out.layout = 0x07;
        out.depth = 24;
    } else {
        out.layout = 0x01;
        out.depth = 8;
    }
    return out;
}

// Whether a stroke with this layout paints palette entries: the colour
// bytes of an indexed picture (its mask plane holds plain weights).
bool PaintsPaletteEntries(const ImageDescriptorRecord* image, const ImagePlaneDescriptor& plane,
                          const PixelLayout& pl)
{
    return pl.depth < 24 && (pl.layout & 0x80) == 0 &&
           (image->type == kImageTypeIndexed || plane.type == kImageTypeIndexed);
}

// On palette entries a stroke may only leave a pixel's entry or give it the
// paint's: what would weigh two entries against each other is hardened at
// the midpoint, as the masked writes of an indexed picture do. The stroke
// opacity covers fully from half on and not at all below; the colour pickup
// takes the sampled entry from half on and none below; drips (which average
// with the paint) and the colour cycling and fading (which make colours
// from entry numbers) are left out.
void KeepToPaletteEntries(BrushStrokeSettings& s)
{
    // Opacity 128 becomes 255 and 127 becomes 0; pickup 50 becomes 100 and 49 becomes 0. The
    // change is made in the live settings, so it lasts until the caller restores its copy.
    s.Opacity = static_cast<int16_t>(s.Opacity >= 128 ? 255 : 0);
    s.ColorPickup = static_cast<int16_t>(s.ColorPickup >= 50 ? 100 : 0);
    s.StrokeFlags = static_cast<uint16_t>(s.StrokeFlags & ~(0x20 | 0x100 | 0x200));
}

// The effective tool wins; a negative id means there is none, and the code stored in the engine
// state is used instead.
int EngineCode()
{
    const int16_t code = GetEffectiveToolId();
    return code >= 0 ? code : GetPaintEngineState().engineToolCode;
}

// The side of the sampled square, taken from three bits of the preferences and so at most 7. A
// stored 0 and absent preferences both give 1, which keeps the divisor in SampleColorAtPoint above
// zero.
int EyedropperSampleSize()
{
    const PreferencesBlock* prefs = GetPreferences();
    const int k = prefs != nullptr ? static_cast<int>((prefs->paintEngineOptions >> 7) & 0x7) : 1;
    return k < 1 ? 1 : k;
}

// Takes the pointer by reference and clears it, so closing twice does nothing. CloseStrokeBuffers
// depends on this when it runs after a stroke that was only partly set up.
void CloseBuffer(TmmRegionBuffer*& buffer)
{
    if (buffer != nullptr)
        CloseTmmRegionBuffer(buffer);
    buffer = nullptr;
}

// The colours of the stroke's plane as four bytes: CMYK, RGB or a grey
// index in three bytes.
void StrokeColourCopy(uint8_t* out, bool foreground, const ImagePlaneDescriptor& plane, uint8_t channelCode)
{
    // Bytes that the branches below do not write stay 0, such as the fourth byte of an RGB colour.
    // The lowest bit of the channel code decides between full colour and grey index, so code 7
    // takes the colour and code 2 the index.
    std::memset(out, 0, 4);
    if ((channelCode & 1) != 0 && plane.depth == 32) {
        std::memcpy(out, foreground ? GetForegroundCmyk() : GetBackgroundCmyk(), 4);
    } else if ((channelCode & 1) != 0) {
        std::memcpy(out, foreground ? GetForegroundColor() : GetBackgroundColor(), 3);
    } else {
        const uint8_t index = foreground ? GetForegroundIndex() : GetBackgroundIndex();
        out[0] = out[1] = out[2] = index;
    }
}

// Fills s.Color in the form of the pixels the stroke will write: four channels, RGB, a converted
// colour, or one value repeated in three bytes. It must run after PrepareBrush and before
// BeginPaintStroke. The four-byte flag is cleared first, so that it cannot carry over from an
// earlier stroke on a 32-bit plane.
void ChoosePaintColor(BrushStrokeSettings& s, int code, const ImageDescriptorRecord* image,
                      const ImagePlaneDescriptor& plane, uint8_t channelCode)
{
    std::memset(s.Color, 0, 4);
    s.OptionFlags = static_cast<uint16_t>(s.OptionFlags & ~kOptionFourBytePixels);
    const uint16_t kflags = GetPaintEngineState().kernelFlags;
    const bool indexed = image->type == 2;
    // Code 7 and strokes with flag 0x400 paint the background colour. They leave at the return
    // below, so none of the foreground cases can overwrite it.
    if (code == 7 || (s.StrokeFlags & 0x400) != 0) {
        if (plane.depth == 32) {
            if ((channelCode & 1) != 0) {
                std::memcpy(s.Color, GetBackgroundCmyk(), 4);
            } else {
                // Grey levels are turned round for a 32-bit plane: index 255 gives 0 and index 0
                // gives 255.
                const uint8_t v = static_cast<uint8_t>(255 - GetBackgroundIndex());
                s.Color[0] = s.Color[1] = s.Color[2] = v;
            }
            s.OptionFlags |= kOptionFourBytePixels;
        } else if (plane.depth == 24 && (channelCode & 1) != 0) {
            std::memcpy(s.Color, GetBackgroundColor(), 3);
        } else {
            // The bytes of an indexed picture are entry numbers, so the colour has to be matched
            // to the nearest entry of that image's palette before it can be painted.
            const uint8_t v = indexed ? static_cast<uint8_t>(NearestImagePaletteIndex(image, GetBackgroundColor()))
                                      : GetBackgroundIndex();
            s.Color[0] = s.Color[1] = s.Color[2] = v;
        }
        return;
    }
    if (plane.depth <= 8) {
        uint8_t v;
        if (indexed)
            v = static_cast<uint8_t>(NearestImagePaletteIndex(image, GetForegroundColor()));
        else
            v = code == 9 ? GetBackgroundIndex() : GetForegroundIndex();
        s.Color[0] = s.Color[1] = s.Color[2] = v;
    } else if ((channelCode & 0x07) != 0x07) {
        // A stroke that does not cover all three first channels has one value to paint, the grey
        // index. On a 32-bit plane it is inverted for the four colour channels but not for a
        // stroke on bit 0x80 alone, where the index is used as it stands.
        uint8_t v = GetForegroundIndex();
        if (plane.depth == 32 && (channelCode & 0x0F) != 0) {
            v = static_cast<uint8_t>(255 - v);
            s.OptionFlags |= kOptionFourBytePixels;
        }
        s.Color[0] = s.Color[1] = s.Color[2] = v;
    } else if ((code == 20 || code == 34) && (kflags & kKernelLumaChromaPixels) != 0) {
        // The paint has to be in the same colour space as the pixels: for this flag
        // BeginPaintStroke opens its buffers in mode 3, and for the HSV flag below in mode 2. Both
        // tests stand before the plain 32-bit case, so a converting kernel gets a three-byte
        // colour on such a plane too.
        const uint8_t* rgb = GetForegroundColor();
        RgbToLumaChromaPixel(rgb[0], rgb[1], rgb[2], &s.Color[0], &s.Color[1], &s.Color[2]);
    } else if ((kflags & kKernelHsvPixels) != 0) {
        const uint8_t* rgb = GetForegroundColor();
        RgbToHsvPixel(rgb[0], rgb[1], rgb[2], &s.Color[0], &s.Color[1], &s.Color[2]);
    } else if (plane.depth == 32) {
        std::memcpy(s.Color, GetForegroundCmyk(), 4);
        s.OptionFlags |= kOptionFourBytePixels;
    } else {
        std::memcpy(s.Color, GetForegroundColor(), 3);
    }
}

// Samples the plane and makes the result the current foreground or background colour. Nothing is
// changed when sampling fails; its status is returned as it is.
int16_t PickColorAtPoint(ImageDescriptorRecord* image, uint8_t channelCode, int32_t x, int32_t y, bool toBackground)
{
    const ImagePlaneDescriptor& plane = *CurrentPlaneOf(image);
    uint8_t sample[4] = {};
    const bool indexed = image->type == 2;
    if (const int16_t status = SampleColorAtPoint(sample, plane, channelCode, x, y, indexed); status != 0)
        return status;
    const PixelLayout pl = QueryPaintPixelLayout(plane, channelCode);
    if (indexed) {
        // The entry number is copied out first because sample[0] is overwritten by the entry's
        // first component while the number is still needed for the other two.
        const uint8_t index = sample[0];
        sample[0] = image->palette.entries[index][0];
        sample[1] = image->palette.entries[index][1];
        sample[2] = image->palette.entries[index][2];
    }
    BYTE colour[4] = {sample[0], sample[1], sample[2], sample[3]};
    if (pl.depth == 32) {
        if (toBackground)
            SetBackgroundCmyk(colour);
        else
            SetForegroundCmyk(colour);
    } else if (pl.depth == 24 || indexed) {
        colour[3] = 0;
        if (toBackground)
            SetBackgroundColor(colour);
        else
            SetForegroundColor(colour);
        // The grey and CMYK forms of the current colour are derived from the RGB just set, so this
        // has to come after the setter. The argument is 1 for the foreground and 0 for the
        // background.
        SetCurrentGreyFromColor(toBackground ? 0 : 1);
        SetCurrentCmykFromColor(toBackground ? 0 : 1);
    } else {
        // On a grey picture the colour shown for the pick is that grey.
        if (plane.depth == 8)
            SetCurrentGreyLevel(sample[0], toBackground ? 0 : 1);
        else if (toBackground)
            SetBackgroundIndex(sample[0]);
        else
            SetForegroundIndex(sample[0]);
    }
    CurrentColorsChanged();
    // A CMYK pick has its RGB form only now.
    if (pl.depth == 32)
        SetCurrentGreyFromColor(toBackground ? 0 : 1);
    return 0;
}

// Records where a clone or pattern takes its pixels from. Clearing firstDestSet makes the next
// clone stroke fix a new destination to pair with this source. Kernels that pick on press also get
// the brush-sized block around the point handed to them here; 0 means all of that succeeded.
int16_t SetPaintSourcePoint(const ImagePlaneDescriptor& plane, int code, int32_t x, int32_t y)
{
    PaintEngineState& engine = GetPaintEngineState();
    BrushStrokeSettings& s = engine.settings;
    g_stroke.sourceX = x;
    g_stroke.sourceY = y;
    g_stroke.sourceSet = true;
    g_stroke.firstDestSet = false;
    g_stroke.sourceHalfWidth = static_cast<int16_t>(s.Width / 2);
    g_stroke.sourceHalfHeight = static_cast<int16_t>(s.Height / 2);
    if (code == 11 && (s.OptionFlags & kOptionScatterKernel) == 0)
        CapturePatternAt(plane, x, y);
    if ((engine.kernelFlags & kKernelPickOnPress) != 0) {
        const int W = std::clamp<int>(s.Width, 1, kBrushMaxSide), H = std::clamp<int>(s.Height, 1, kBrushMaxSide);
        ScopedTmmRegionBuffer buffer(plane.tmmImage, static_cast<uint32_t>(W * H * 4),
                                     static_cast<uint8_t>(plane.depth == 32 ? 4 : 1));
        if (!buffer)
            return kStatusOutOfMemory;
        buffer->requestedPlanes = static_cast<uint8_t>(plane.depth == 32 ? 0x0F : (plane.depth == 24 ? 0x07 : 0x01));
        // Near an edge the block is shifted rather than cut, so that the kernel gets the full
        // brush size. With W 20 and x 95 on a plane 100 wide, left starts at 85, the block would
        // end at 105, and left becomes 80. Only a plane smaller than the brush yields a smaller
        // block.
        int left = std::max<int>(x - W / 2, 0), top = std::max<int>(y - H / 2, 0);
        if (left + W > plane.width)
            left = std::max(plane.width - W, 0);
        if (top + H > plane.height)
            top = std::max(plane.height - H, 0);
        SetTmmRegionRect(buffer.get(), left, top, std::min<int>(left + W, plane.width),
                         std::min<int>(top + H, plane.height));
        if (ReadTmmRegion(buffer.get()) < 0)
            return kStatusOutOfMemory;
        if (plane.depth == 32)
            s.OptionFlags |= kOptionFourBytePixels;
        if (engine.kernelSet.Pick != nullptr)
            engine.kernelSet.Pick(&s, buffer->data, static_cast<int16_t>(x), static_cast<int16_t>(y));
    }
    return 0;
}

// Sets the source point for codes 11 and 24 and picks a colour for the others. The eyedropper
// sends its left button here too, and the replay calls it to set a journaled source. False means
// the point was outside the plane or the action failed, and callers then do not mark the button as
// held.
bool HandlePaintRightButton(ImageDescriptorRecord* image, uint8_t channelCode, int code, uint16_t message, int32_t x,
                            int32_t y)
{
    const ImagePlaneDescriptor& plane = *CurrentPlaneOf(image);
    if (x < 0 || y < 0 || x >= plane.width || y >= plane.height)
        return false;
    if (code == 11 || code == 24)
        return SetPaintSourcePoint(plane, code, x, y) == 0;
    bool background;
    // Code 7 paints with the background, so its pick goes there. For code 12 the button decides;
    // g_stroke.right is asked as well because during a drag the message is a move and no longer
    // names the button.
    if (code == 7)
        background = true;
    else if (code == 12)
        background = message == kPaintRightDown || g_stroke.right;
    else
        background = false;
    return PickColorAtPoint(image, channelCode, x, y, background) == 0;
}

// Reports the refusal at once; BeginPaintStroke then returns kStatusAlreadyReported, which is
// nonzero and makes its callers give the stroke up.
void RefuseStroke(int16_t code, int16_t detail) { ReportErrorCode(code, detail); }

// Releases all that a stroke holds. It is the failure exit of BeginPaintStroke as well as the
// normal end, so each step copes with something that was never opened. The clone source is left
// alone, which lets the next stroke go on from the same source point.
void CloseStrokeBuffers()
{
    PaintStrokeState& st = g_stroke;
    CloseBuffer(st.sample);
    CloseBuffer(st.preStroke);
    CloseBuffer(st.source);
    st.sourceOpen = false;
    CloseBuffer(st.work);
    // The work buffer may be bound to this clone, so the clone is deleted only after the buffers
    // are closed.
    if (st.opacityClone > 0)
        TmmDeleteImage(st.opacityClone);
    st.opacityClone = 0;
    st.limitMode = 0;
    st.fade.reset();
    st.fadeCount = 0;
    st.stroking = false;
}

// Expects settings already prepared by PrepareBrush and a colour already in place. Refusals come
// first, before anything is opened; from the first buffer on, every failure goes through
// CloseStrokeBuffers. On 0 the first stamp is laid and the stroke is open; on any other status no
// buffer remains, but the settings may have been changed and the caller must restore them.
int16_t BeginPaintStroke(ImageDescriptorRecord* image, uint8_t channelCode, int code, int32_t x, int32_t y)
{
    PaintStrokeState& st = g_stroke;
    PaintEngineState& engine = GetPaintEngineState();
    BrushStrokeSettings& s = engine.settings;
    const uint16_t kflags = engine.kernelFlags;
    ImagePlaneDescriptor& plane = *CurrentPlaneOf(image);

    // The source of the stroke must be there.
    if (code == 25) {
        // The kept plane is fetched through the hook only when it is absent. The loader returns
        // nonzero for success, and the plane is tested again afterwards because the code below
        // uses its handle.
        if (image->sourceKept == 0 || image->sourcePlane.tmmImage <= 0) {
            SavedImageLoader loader = GetEngineToolHooks().savedImageLoader;
            if (loader == nullptr) {
                RefuseStroke(kStatusCannotRestore, kDetailNoSavedPlane);
                return kStatusAlreadyReported;
            }
            if (loader(image) == 0 || image->sourceKept == 0 || image->sourcePlane.tmmImage <= 0)
                return kStatusAlreadyReported;
        }
        // The source buffer for code 25 is opened with the layout and mode worked out for the
        // painted plane, so both planes must have the same type and depth.
        if (image->sourcePlane.type != plane.type || image->sourcePlane.depth != plane.depth) {
            RefuseStroke(kStatusSavedPlaneMismatch, kStatusSavedPlaneMismatch);
            return kStatusAlreadyReported;
        }
    } else if ((kflags & (kKernelPickOnPress | kKernelClone)) != 0) {
        // A scatter pattern needs its picked pattern; other strokes that read a source need a
        // source point. The point may have been set for an earlier stroke.
        const bool ready = code == 11 && (s.OptionFlags & kOptionScatterKernel) != 0 ? IsPickedPatternReady() != 0
                                                                                      : st.sourceSet;
        if (!ready) {
            RefuseStroke(kStatusCannotActOnImage, kStatusCannotActOnImage);
            return kStatusAlreadyReported;
        }
        if ((kflags & kKernelClone) != 0) {
            // The plane number was remembered when the source was set. If the source image now
            // shows another plane, the point no longer refers to the same pixels and the stroke is
            // refused.
            if (st.sourceImage == nullptr || CurrentPlaneOf(st.sourceImage)->number != st.sourceImageId) {
                RefuseStroke(kStatusCannotActOnImage, kStatusCannotActOnImage);
                return kStatusAlreadyReported;
            }
            // Entry numbers mean something only with their own palette, so an indexed picture can
            // be cloned within itself but not to or from another image.
            if (st.sourceImage != image && (st.sourceImage->type == 2 || image->type == 2)) {
                RefuseStroke(kStatusToolNotForImage, kStatusToolNotForImage);
                return kStatusAlreadyReported;
            }
        }
    }

    // The sizes may come from a journal item: the masks hold 64 x 64.
    s.Width = static_cast<int16_t>(std::clamp<int>(s.Width, 1, kBrushMaxSide));
    s.Height = static_cast<int16_t>(std::clamp<int>(s.Height, 1, kBrushMaxSide));
    const PixelLayout pl = QueryPaintPixelLayout(plane, channelCode);
    st.paletteEntries = PaintsPaletteEntries(image, plane, pl);
    if (st.paletteEntries)
        KeepToPaletteEntries(s);
    uint8_t L = pl.layout;
    s.OptionFlags = static_cast<uint16_t>(s.OptionFlags & ~kOptionLeadingMaskByte);
    int B = Bits(L);
    if ((L & 0x80) != 0 && L != 0x80)
        s.OptionFlags |= kOptionLeadingMaskByte;

    // The captured pattern replaces the brush size with its own. The settings only point at the
    // pattern's pixels, and the caller's saved copy brings back the former size and pointer
    // afterwards.
    if (code == 11 && (kflags & kKernelPickOnPress) == 0) {
        CapturedPatternView pattern;
        const int channels = plane.depth == 32 ? 4 : (plane.depth == 24 ? 3 : 1);
        if (GetCapturedPattern(plane.depth, channels, &pattern) == 0 || pattern.pixels == nullptr) {
            RefuseStroke(kStatusActionNotForImage, kStatusActionNotForImage);
            return kStatusAlreadyReported;
        }
        s.Width = s.PatternWidth = pattern.width;
        s.Height = s.PatternHeight = pattern.height;
        s.PatternImage = pattern.pixels;
        s.PatternOffsetX = pattern.phaseX;
        s.PatternOffsetY = pattern.phaseY;
    }
    // The destination is fixed by the first clone stroke after a source was set, and later strokes
    // keep it, so they continue the same pairing of source and destination. A replay sets the flag
    // beforehand and so keeps the journaled destination.
    if ((kflags & kKernelClone) != 0 && !st.firstDestSet) {
        st.firstDestX = x;
        st.firstDestY = y;
        st.firstDestSet = true;
    }

    // Buffer sizes: about 16 KB for all buffers of one stamp together.
    int cell = std::max<int>({s.Width, s.Height, 8});
    int factor = 1 + ((kflags & (kKernelClone | kKernelSourceRegion)) != 0 ? 1 : 0) +
                 (((s.OptionFlags & 0x30) != 0 || s.Opacity != 255) ? 1 : 0);
    int t = 0;
    while ((t + 1) * (t + 1) <= 16384 / std::max(B * factor, 1))
        ++t;
    t = std::min({t, 64, 2 * cell});
    if (t > cell)
        cell = t;
    st.cellSize = cell;
    // Four bits of the kernel flags give the margin a kernel reads on each side, and m2 counts
    // both sides: 3 gives 6. Zero still leaves one pixel on each side.
    const int marginBits = (kflags & 0xF00) >> 8;
    const int m2 = marginBits != 0 ? 2 * marginBits : 2;
    uint8_t mode;
    int modeBytes;
    // The mode sets the pixel form the buffers deliver and must agree with the colour made by
    // ChoosePaintColor. Converted pixels take three bytes whatever the layout; otherwise there is
    // one byte for each channel of the layout.
    if ((kflags & kKernelLumaChromaPixels) != 0) {
        mode = 3;
        modeBytes = 3;
    } else if ((kflags & kKernelHsvPixels) != 0) {
        mode = 2;
        modeBytes = 3;
    } else if (B == 5 || L == 15) {
        mode = 4;
        modeBytes = B;
    } else {
        mode = 1;
        modeBytes = B;
    }
    if (B == 5 && mode != 4) {
        L = static_cast<uint8_t>(L & ~0x08);
        modeBytes = 4;
    }
    const uint32_t side = static_cast<uint16_t>((cell + m2) * (cell + m2));
    // The larger of two needs is taken. A 40-pixel RGB brush with cell 64 and m2 2 needs 66 x 66 x
    // 3 = 13068 bytes for the cell and 44 x 44 x 5 = 9680 for the span. For a 64-pixel brush the
    // span needs 68 x 68 x 5 = 23120 and decides.
    const int span = std::max<int>(s.Width, s.Height) + m2 + 2;
    // Every buffer also holds a whole region at five bytes a pixel, so that
    // the source conversions can widen in place.
    const uint32_t bytes = std::max<uint32_t>(side * static_cast<uint32_t>(modeBytes),
                                              static_cast<uint32_t>(span * span * 5));
    // The selection bit is added only when the image has an outline and the stroke is not on the
    // 0x80 channel itself. The source buffer opened for a clone or source-region kernel has the
    // bit stripped again.
    if (HasSelectionOutline(image) && L != 0x80)
        mode |= 0x80;
    // Kept for the rest of the stroke. ContinuePaintStroke gets no image and takes the plane's
    // bounds from here, and FinishStroke journals with this image and channel code.
    st.layout = L;
    st.bufferMode = mode;
    st.bitDepth = pl.depth;
    st.bufferBytes = bytes;
    st.image = image;
    st.plane.Assign(plane);
    st.channelCode = channelCode;

    st.work = OpenTmmRegionBuffer(plane.tmmImage, bytes, mode);
    if (st.work == nullptr || st.work->status < 0) {
        CloseStrokeBuffers();
        return kStatusOutOfMemory;
    }
    st.work->requestedPlanes = L;

    // Opens the buffer the kernel reads from. It lies on the kept plane for code 25, on the source
    // image's current plane for a clone kernel, and otherwise on the image the painted plane was
    // cloned from. A handle that is not positive ends the stroke like a failed open.
    if ((kflags & (kKernelClone | kKernelSourceRegion)) != 0) {
        int16_t handle;
        uint8_t sourceLayout = L, sourceMode = mode;
        if (code == 25) {
            handle = image->sourcePlane.tmmImage;
        } else if ((kflags & kKernelClone) != 0) {
            const ImagePlaneDescriptor& sp = *CurrentPlaneOf(st.sourceImage);
            st.sourcePlane.Assign(sp);
            handle = sp.tmmImage;
            // The source is read through the channels shown in the window where it was set. A
            // replay has no such window and uses the stroke's own channel code.
            const uint8_t sourceCode =
                st.outlineWindow != nullptr ? GetOperationChannelCode(st.sourceImage, st.outlineWindow->viewMask)
                                            : channelCode;
            if (sp.depth < 24) {
                sourceLayout = (sourceCode == 0x80 || sourceCode == 0x10 || sourceCode == 0x20 || sourceCode == 0x40)
                                   ? sourceCode
                                   : 0x01;
                sourceMode = 0;
            } else {
                // Codes 135 and 143 are 0x87 and 0x8F, all the colour channels together with the
                // mask bit. The bit is dropped, so the source gives just its three or four colour
                // channels.
                if (sourceCode == 135)
                    sourceLayout = 7;
                else if (sourceCode == 143)
                    sourceLayout = 15;
                else if (Bits(sourceCode) == 1 && sourceCode != 0x80)
                    sourceLayout = sourceCode;
                else
                    sourceLayout = 0x80;
                sourceMode = sp.depth == 32 ? 4 : 1;
            }
            // A source plane of the other colour model still gives its own
            // channels; the conversion runs after the read.
            if (sp.depth == 24 && sourceLayout == 15)
                sourceLayout = 7;
            if (sp.depth == 32 && sourceLayout == 7)
                sourceLayout = 15;
        } else {
            handle = TmmGetCloneSource(plane.tmmImage);
        }
        st.sourceLayout = sourceLayout;
        st.sourceMode = sourceMode;
        st.source = handle > 0 ? OpenTmmRegionBuffer(handle, bytes, static_cast<uint8_t>(sourceMode & 0x7F)) : nullptr;
        if (st.source == nullptr || st.source->status < 0) {
            CloseStrokeBuffers();
            return kStatusOutOfMemory;
        }
        st.source->requestedPlanes = sourceLayout;
        st.sourceHandle = handle;
        st.sourceOpen = true;
    }

    st.limitMode = 0;
    // Flags 0x10 and 0x20 and partial opacity all need the pixels from before the stroke, which
    // are read from the image the plane was cloned from; without one the stroke cannot begin. When
    // both flags are set 0x10 wins. Kernels on converted pixels skip this whole block, so opacity
    // brings them neither the extra buffer nor the clone.
    if ((kflags & (kKernelHsvPixels | kKernelLumaChromaPixels)) == 0 &&
        ((s.OptionFlags & 0x30) != 0 || s.Opacity != 255)) {
        if ((s.OptionFlags & 0x10) != 0)
            st.limitMode = 16;
        else if ((s.OptionFlags & 0x20) != 0)
            st.limitMode = 32;
        const int16_t before = TmmGetCloneSource(plane.tmmImage);
        st.preStroke = before > 0 ? OpenTmmRegionBuffer(before, bytes, mode) : nullptr;
        if (st.preStroke == nullptr || st.preStroke->status < 0) {
            CloseStrokeBuffers();
            return kStatusOutOfMemory;
        }
        st.preStroke->requestedPlanes = L;
        if (s.Opacity != 255) {
            // A partly opaque stroke writes to a clone while the plane itself is still read. A
            // source already opened for a clone or source-region kernel is kept; otherwise the
            // source is opened on the painted plane.
            if (!st.sourceOpen) {
                st.source = OpenTmmRegionBuffer(plane.tmmImage, bytes, mode);
                if (st.source == nullptr || st.source->status < 0) {
                    CloseStrokeBuffers();
                    return kStatusOutOfMemory;
                }
                st.source->requestedPlanes = L;
                st.sourceHandle = plane.tmmImage;
                st.sourceOpen = true;
            }
            const int16_t clone = TmmCloneImage(plane.tmmImage);
            if (clone <= 0) {
                CloseStrokeBuffers();
                return kStatusOutOfMemory;
            }
            // Stored before the rebind, so that CloseStrokeBuffers deletes the clone even when the
            // rebind fails.
            st.opacityClone = clone;
            if (RebindTmmRegionBuffer(st.work, clone) < 0) {
                CloseStrokeBuffers();
                return kStatusOutOfMemory;
            }
        }
    }
    // The colour pickup samples every stamp through one buffer of its own.
    if (s.ColorPickup != 0 && st.sample == nullptr) {
        st.sample = OpenTmmRegionBuffer(plane.tmmImage, SampleBufferBytes(image->type == 2), SampleBufferLayout(plane));
        if (st.sample != nullptr && st.sample->status < 0)
            CloseBuffer(st.sample);
    }
    // Has to come before the fade table, which takes its starting values from the working mask.
    ResetWorkingMask();
    st.fade.reset();
    st.fadeCount = 0;
    if (s.Fade != 0) {
        const int count = s.Width * s.Height;
        // One counter for each brush pixel, holding the mask value in the high byte to leave room
        // for fractions: 200 is stored as 51200. Without memory fadeCount stays 0 and the stroke
        // is still painted.
        st.fade.reset(new (std::nothrow) uint16_t[count]);
        if (st.fade != nullptr) {
            const uint8_t* mask = BrushWorkingMask();
            for (int i = 0; i < count; ++i)
                st.fade[i] = static_cast<uint16_t>((mask != nullptr ? mask[i] : 0) << 8);
            st.fadeCount = count;
        }
    }
    // Set only when everything is open; ResetPaintEngine uses it to tell whether there is a stroke
    // to end. The speed values start at distance 40 and 100 percent, the point where
    // SpeedSizePercent gives full size.
    st.stroking = true;
    st.batchStamps = 0;
    st.stampsLaid = 0;
    st.stampsInPlace = 0;
    st.speedRestart = true;
    st.previousSpeedDistance = 40;
    st.speedPercent = st.previousSpeedPercent = 100;
    // The last argument marks a fresh start, so the first stamp is laid without a line from where
    // an earlier stroke stopped.
    if (code == 7)
        PaintSquareTipLine(x, y, true);
    else
        StampStrokeSegment(x, y, true);
    st.outside = false;
    return 0;
}

// Turns the distance between two events into a brush size from 100 percent down to 0: up to 40
// pixels give full size, and each further pixel takes off 2 percent. The first call after a
// restart ignores the distance and counts as 40, because the last point then belongs to another
// line.
int SpeedSizePercent(int32_t x, int32_t y, int32_t lastX, int32_t lastY)
{
    PaintStrokeState& st = g_stroke;
    int distance;
    if (st.speedRestart) {
        distance = 40;
        st.speedRestart = false;
    } else {
        const int64_t dx = x - lastX, dy = y - lastY;
        int64_t d = 0;
        while ((d + 1) * (d + 1) <= dx * dx + dy * dy)
            ++d;
        distance = static_cast<int>(std::min<int64_t>(d, 100000));
        // The distance may grow by 25 and shrink by 2 per event, so the brush narrows quickly and
        // widens slowly. After 40 a jump of 200 pixels counts as 65 and gives 50 percent; another
        // such jump gives 90 and 0 percent; a pause after that gives 88 and 4 percent.
        distance = std::min(distance, st.previousSpeedDistance + 25);
        distance = std::max(distance, st.previousSpeedDistance - 2);
        if (distance > 89)
            distance = 90;
        if (distance < 1)
            distance = 0;
    }
    st.previousSpeedDistance = distance;
    return distance <= 40 ? 100 : 180 - 2 * distance;
}

// Joins the last point to this one. The first point outside the plane is still drawn to, so the
// line runs out over the edge; further outside points are dropped until the pointer returns.
int16_t ContinuePaintStroke(int code, int32_t x, int32_t y)
{
    PaintStrokeState& st = g_stroke;
    const BrushStrokeSettings& s = GetPaintEngineState().settings;
    const bool outside = x < 0 || y < 0 || x >= st.plane.width || y >= st.plane.height;
    if (st.outside) {
        if (outside)
            return 0;
        // Back inside: the stroke starts again here, without a joining line.
        st.lastX = x;
        st.lastY = y;
        st.speedRestart = true;
    }
    if ((s.StrokeFlags & 0x10) != 0) {
        st.speedPercent = SpeedSizePercent(x, y, st.lastX, st.lastY);
        // On coming back inside there is no earlier size to change from, so both ends of the new
        // line get the same one.
        if (st.outside)
            st.previousSpeedPercent = st.speedPercent;
    }
    // A pointer that has not moved lays nothing, except for timer strokes and on return to the
    // plane. The return needs its own test because the last point was just set equal to this one.
    if (x != st.lastX || y != st.lastY || IsCode8Like(code, s) || st.outside) {
        HideBrushOutline();
        if (code == 7)
            PaintSquareTipLine(x, y, st.outside);
        else
            StampStrokeSegment(x, y, st.outside);
        st.previousSpeedPercent = st.speedPercent;
    }
    st.outside = outside;
    return 0;
}

// The common end for a release, a replay and a reset. It journals nothing and leaves the engine
// settings as the stroke changed them, so restoring them is up to the caller.
void EndPaintStroke()
{
    PaintStrokeState& st = g_stroke;
    PaintEngineState& engine = GetPaintEngineState();
    CloseStrokeBuffers();
    if (engine.kernelSet.EndStroke != nullptr)
        engine.kernelSet.EndStroke();
    if (st.markerDrawn) {
        DrawCloneSourceMarker(st.markerX, st.markerY);
        st.markerDrawn = false;
    }
}

// Collects what a replay needs from the live settings, so it must run before FinishStroke puts the
// saved ones back. A shape without a preset record is stored with hardness 0.
PaintStrokeRecord FillStrokeRecord(const BrushStrokeSettings& s, uint16_t keyFlags)
{
    PaintStrokeRecord r;
    r.keyFlags = keyFlags;
    const BrushPresetRecord* row = GetBrushPresetRecord(s.ShapeRecordId, nullptr);
    r.hardness = row != nullptr ? row->hardness : 0;
    // The size the stroke was painted with, so that the replay paints the
    // same brush.
    r.widthPercent = BrushSizeToPercent(s.Width);
    r.heightPercent = BrushSizeToPercent(s.Height);
    r.shapeKind = s.ShapeKind;
    r.strength = s.Strength;
    r.spacing = s.Spacing;
    r.patternSpacing = s.PatternSpacing;
    r.timerInterval = s.TimerInterval;
    r.fade = s.Fade;
    r.opacity = s.Opacity;
    r.optionFlags = s.OptionFlags;
    r.effectSelector = GetBrushEffectSelector();
    // The bytes are stored in the pixel form of the stroke. The replay uses them directly and does
    // not run ChoosePaintColor, so later changes of the current colours do not affect it.
    std::memcpy(r.color, s.Color, 4);
    return r;
}

void StopRepeatTimer(ImageWindowRecord* window)
{
    if (window != nullptr && window->window != nullptr)
        KillTimer(window->window, kPaintRepeatTimerId);
}

// The release of a stroke: journal it, close it, put the settings back.
int16_t FinishStroke(ImageWindowRecord* window, int code)
{
    PaintStrokeState& st = g_stroke;
    PaintEngineState& engine = GetPaintEngineState();
    const EngineToolHooks& hooks = GetEngineToolHooks();
    HideBrushOutline();
    // The list exists only when the hook made one at the press; otherwise the stroke ends without
    // being journaled.
    if (st.recorder != nullptr) {
        const PaintStrokeRecord record = FillStrokeRecord(engine.settings, st.keyFlags);
        // The restore-from-saved brush has no source point: its replay
        // takes no points off the end, so none are added.
        if ((engine.kernelFlags & kKernelClone) != 0 && code != 25 &&
            st.recorder->count + 2 <= kPaintStrokePointLimit) {
            // The source goes in first and the first destination last. ReplayPaintStroke takes
            // them off the end in the opposite order, so both places must change together.
            // RecorderFull keeps these two entries free during the stroke.
            st.recorder->points[st.recorder->count++] =
                ShortPoint(static_cast<int16_t>(st.sourceX), static_cast<int16_t>(st.sourceY));
            st.recorder->points[st.recorder->count++] =
                ShortPoint(static_cast<int16_t>(st.firstDestX), static_cast<int16_t>(st.firstDestY));
        } else if (code == 11 && st.sourceSet && st.recorder->count + 1 <= kPaintStrokePointLimit) {
            // The replay takes the pattern's source point off the end: it
            // has to be there, or the stroke's last point would be taken.
            st.recorder->points[st.recorder->count++] =
                ShortPoint(static_cast<int16_t>(st.sourceX), static_cast<int16_t>(st.sourceY));
        }
        if (hooks.journalRecord != nullptr) {
            uint8_t bytes[kPaintStrokeRecordBytes];
            WritePaintStrokeRecord(record, bytes);
            hooks.journalRecord(st.image, st.channelCode, static_cast<int16_t>(code), bytes, st.recorder->count,
                                st.recorder->points);
        }
        if (hooks.pointListDone != nullptr)
            hooks.pointListDone();
        // The list came from the hooks and is not freed here; only the pointer is dropped, so that
        // no later message adds to a finished list.
        st.recorder = nullptr;
    }
    st.left = st.right = false;
    EndPaintStroke();
    // Brings back the state from just after PrepareBrush: the unadjusted colour, the full opacity
    // and pickup values, and the brush size that a pattern may have replaced.
    engine.settings = st.saved;
    if (IsCode8Like(code, engine.settings))
        StopRepeatTimer(window);
    return 0;
}

// Called after the segment is painted, and only when that succeeded. The stroke may be over on
// return, with the buffers closed and the settings restored, so callers touch neither afterwards.
void Record(int32_t x, int32_t y, ImageWindowRecord* window, int code)
{
    PaintStrokeState& st = g_stroke;
    const EngineToolHooks& hooks = GetEngineToolHooks();
    if (st.recorder == nullptr || hooks.pointListAdd == nullptr)
        return;
    if (hooks.pointListAdd(PackPaintPoint(x, y)) != 0) {
        // One journal item holds no more: the stroke ends here, as at a
        // release, so that the replay paints what was painted.
        FinishStroke(window, code);
    }
}

// The stroke's point list cannot take this event's point (and, for the
// clone kernels, the two source points the release adds).
bool RecorderFull()
{
    const PaintStrokeState& st = g_stroke;
    if (st.recorder == nullptr)
        return false;
    // Callers ask this before painting and finish the stroke when it is true, so that no segment
    // is painted that the list could not take. Code 11 needs one spare entry, for the pattern's
    // source point.
    const int reserve = (GetPaintEngineState().kernelFlags & kKernelClone) != 0 ? 2 : (EngineCode() == 11 ? 1 : 0);
    return st.recorder->count >= kPaintStrokePointLimit - reserve;
}

// Forgets the source image, so that no pointer to it is used once its window closes. The
// coordinates stay as they are, but with sourceSet false a clone stroke is refused until a new
// source is set.
void ClearCloneSource()
{
    g_stroke.sourceImageId = 0;
    g_stroke.sourceSet = false;
    g_stroke.firstDestSet = false;
    g_stroke.outlineWindow = nullptr;
    g_stroke.outlineVisible = false;
    g_stroke.sourceImage = nullptr;
}

} // namespace

// Gives the live state, not a copy; a change made through it acts on the running stroke.
// GetPaintEngineSnapshot gives a copy of selected fields.
PaintStrokeState& GetPaintStrokeState() { return g_stroke; }

// Four bytes for each pixel of the sampled square and four to spare: side 3 gives 40 bytes.
// Indexed pictures are sampled at one pixel, because a mean of entry numbers would be no colour of
// the picture.
uint32_t SampleBufferBytes(bool indexed)
{
    const int k = indexed ? 1 : EyedropperSampleSize();
    return static_cast<uint32_t>(k * k * 4 + 4);
}

uint8_t SampleBufferLayout(const ImagePlaneDescriptor& plane) { return static_cast<uint8_t>(plane.depth == 32 ? 4 : 1); }

// Writes the colour at a point into four bytes, cleared first. Colour strokes and indexed pictures
// average a block, while a single channel takes one pixel whatever the sample size. Failed reads
// and points with no pixel to sample both return kStatusOutOfMemory.
int16_t SampleColorAtPoint(uint8_t* out, const ImagePlaneDescriptor& plane, uint8_t channelCode, int32_t x, int32_t y,
                           bool indexed, TmmRegionBuffer* held)
{
    const PixelLayout pl = QueryPaintPixelLayout(plane, channelCode);
    const int k = indexed ? 1 : EyedropperSampleSize();
    // A buffer passed in is used only if it is large enough and has the right layout; otherwise a
    // temporary one is opened. The optional keeps that one alive until return and opens nothing
    // when the held buffer will do.
    const bool useHeld = held != nullptr && held->size >= SampleBufferBytes(indexed) &&
                         held->layout == SampleBufferLayout(plane);
    std::optional<ScopedTmmRegionBuffer> own;
    if (!useHeld)
        own.emplace(plane.tmmImage, SampleBufferBytes(indexed), SampleBufferLayout(plane));
    TmmRegionBuffer* buffer = useHeld ? held : own->get();
    if (buffer == nullptr)
        return kStatusOutOfMemory;
    buffer->requestedPlanes = pl.layout;
    std::memset(out, 0, 4);
    if (pl.depth == 24 || pl.depth == 32 || indexed) {
        // The block around the point, cut to the plane: the mean of the
        // pixels inside it.
        const int l = std::max<int>(x - k / 2, 0), t = std::max<int>(y - k / 2, 0);
        const int r = std::min<int>(x - k / 2 + k, plane.width), b = std::min<int>(y - k / 2 + k, plane.height);
        if (r <= l || b <= t)
            return kStatusOutOfMemory;
        SetTmmRegionRect(buffer, l, t, r, b);
        if (ReadTmmRegion(buffer) < 0)
            return kStatusOutOfMemory;
        const int bpp = RegionBytesPerPixel(buffer);
        const int count = (r - l) * (b - t);
        if (pl.depth == 32) {
            uint32_t sums[4] = {};
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < 4 && c < bpp; ++c)
                    sums[c] += buffer->data[i * bpp + c];
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<uint8_t>(sums[c] / count);
        } else {
            uint32_t sums[3] = {};
            // With fewer than three bytes per pixel the last one is repeated, so an indexed
            // picture gives its entry number in all three results.
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < 3; ++c)
                    sums[c] += buffer->data[i * bpp + std::min(c, bpp - 1)];
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>(sums[c] / count);
        }
        return 0;
    }
    if (x < 0 || y < 0 || x >= plane.width || y >= plane.height)
        return kStatusOutOfMemory;
    SetTmmRegionRect(buffer, x, y, x + 1, y + 1);
    if (ReadTmmRegion(buffer) < 0)
        return kStatusOutOfMemory;
    const int bpp = RegionBytesPerPixel(buffer);
    // The channel's value is the last byte of the pixel, whatever the number of bytes the buffer
    // delivers for it.
    out[0] = out[1] = out[2] = buffer->data[bpp - 1];
    return 0;
}

// Only the flag changes; nothing is drawn or erased here.
void HideBrushOutline() { g_stroke.outlineVisible = false; }

int IsBrushOutlineEnabled() { return 0; }

// The entry point for mouse, timer and window messages. A press and the eyedropper's messages
// return 1 when handled, ignored messages return 0, and a brush that cannot be prepared returns
// its status.
int16_t RunPaintEngineMessage(ImageWindowRecord* window, uint16_t message, uint16_t keys, int16_t xIn, int16_t yIn)
{
    PaintStrokeState& st = g_stroke;
    // Handled before the image is looked at. Only the window in which the clone source was set
    // clears it; other windows may close without effect.
    if (message == kPaintEngineWindowClosing) {
        if (window != nullptr && window == st.outlineWindow)
            ClearCloneSource();
        return 0;
    }
    if (message == kPaintOutlineRedraw) {
        ImageWindowRecord* keep = st.outlineWindow;
        st.outlineWindow = window;
        HideBrushOutline();
        st.outlineWindow = keep;
    }
    if (window == nullptr || window->image == nullptr)
        return 0;
    ImageDescriptorRecord* image = window->image;
    const ImagePlaneDescriptor& plane = *CurrentPlaneOf(image);
    // Window points become plane points by taking off the plane's origin. They can be negative or
    // past the far edge, which the stroke and pick functions check for themselves.
    const int32_t x = xIn - plane.origin.x, y = yIn - plane.origin.y;
    const uint8_t channelCode = GetOperationChannelCode(image, window->viewMask);
    const int code = EngineCode();
    PaintEngineState& engine = GetPaintEngineState();
    BrushStrokeSettings& s = engine.settings;

    // The eyedropper leaves here and never reaches the stroke code, the recorder or the timer. A
    // button counts as held only if its press picked a colour, so a drag that began outside the
    // plane picks nothing.
    if (code == kEngineEyedropper) {
        switch (message) {
        case kPaintLeftUp:
        case kPaintRightUp: st.left = st.right = false; break;
        case kPaintLeftDown:
        case kPaintRightDown:
            if (HandlePaintRightButton(image, channelCode, code, message, x, y)) {
                if (message == kPaintLeftDown)
                    st.left = true;
                else
                    st.right = true;
            }
            break;
        case kPaintMouseMove:
            if (st.left || st.right)
                HandlePaintRightButton(image, channelCode, code, message, x, y);
            break;
        default: break;
        }
        return 1;
    }

    // A release counts for the button that began the action, so a left release while only the
    // right button is held ends the right one.
    if (message == kPaintLeftUp && st.right)
        message = kPaintRightUp;
    else if (message == kPaintRightUp && st.left)
        message = kPaintLeftUp;

    switch (message) {
    case kPaintLeftDown: {
        HideBrushOutline();
        if (st.left)
            return 0;
        const PixelLayout pl = QueryPaintPixelLayout(plane, channelCode);
        if (const int16_t status = PrepareBrush(&s, static_cast<int16_t>(code), static_cast<int16_t>(pl.depth),
                                                PaintsPaletteEntries(image, plane, pl));
            status != 0)
            return status;
        // Taken after PrepareBrush and before the colour is chosen, so the restore keeps the
        // prepared brush and undoes only what the stroke itself changes.
        st.saved = s;
        ChoosePaintColor(s, code, image, plane, channelCode);
        StrokeColourCopy(st.foreground, true, plane, channelCode);
        StrokeColourCopy(st.background, false, plane, channelCode);
        // Mode 2 moves each byte a tenth of the way to 255: 55 becomes 255 - 180 = 75. Mode 1
        // scales it by 95 percent plus a twentieth of the pickup: with pickup 40, 200 becomes 200
        // x 97 / 100 = 194.
        for (int c = 0; c < 4; ++c) {
            const int v = s.Color[c];
            if (s.PaintMode == 2)
                s.Color[c] = static_cast<uint8_t>(255 - 9 * (255 - v) / 10);
            else if (s.PaintMode == 1)
                s.Color[c] = static_cast<uint8_t>(v * (95 + s.ColorPickup / 20) / 100);
        }
        std::memcpy(st.startColor, s.Color, 4);
        if (BeginPaintStroke(image, channelCode, code, x, y) != 0) {
            s = st.saved;
            return 0;
        }
        st.outlineVisible = true;
        st.keyFlags = keys;
        st.left = true;
        const EngineToolHooks& hooks = GetEngineToolHooks();
        // Made only once the stroke has begun, so a refused stroke leaves no list behind. The
        // press point is added here because BeginPaintStroke has already stamped it.
        st.recorder = hooks.pointListCreate != nullptr ? static_cast<PaintPointList*>(hooks.pointListCreate()) : nullptr;
        if (st.recorder != nullptr) {
            if (hooks.pointListClear != nullptr)
                hooks.pointListClear();
            if (hooks.pointListAdd != nullptr)
                hooks.pointListAdd(PackPaintPoint(x, y));
        }
        // The interval is kept at 1 or more. FinishStroke stops this timer by the same test, so
        // the two conditions have to stay alike.
        if (IsCode8Like(code, s) && window->window != nullptr)
            SetTimer(window->window, kPaintRepeatTimerId, static_cast<UINT>(std::max<int>(s.TimerInterval, 1)),
                     nullptr);
        return 1;
    }
    case kPaintMouseMove:
        if (st.left && !IsCode8Like(code, s)) {
            if (RecorderFull())
                return FinishStroke(window, code);
            HideBrushOutline();
            const int16_t status = ContinuePaintStroke(code, x, y);
            st.outlineVisible = true;
            if (status == 0)
                Record(x, y, window, code);
            return status;
        }
        // With the right button held, a drag keeps picking colours. Codes 11 and 24 are left out
        // because their right button sets a source, which should stay where it was pressed, and
        // code 25 is left out too.
        if (st.right && code != 11 && code != 24 && code != 25) {
            HandlePaintRightButton(image, channelCode, code, message, x, y);
            return 0;
        }
        st.outlineVisible = true;
        return 0;
    case kPaintRepeatTick:
        if (st.left && IsCode8Like(code, s)) {
            if (RecorderFull())
                return FinishStroke(window, code);
            const int16_t status = ContinuePaintStroke(code, x, y);
            if (status == 0)
                Record(x, y, window, code);
            return status;
        }
        HideBrushOutline();
        return 0;
    case kPaintLeftUp:
        if (!st.left)
            return 0;
        return FinishStroke(window, code);
    case kPaintRightDown:
        if (st.right)
            return 0;
        if (HandlePaintRightButton(image, channelCode, code, message, x, y)) {
            st.right = true;
            // Only code 24 keeps the window, image and plane number. BeginPaintStroke compares the
            // number before each stroke to see that the source is still the same plane.
            if (code == 24) {
                st.outlineWindow = window;
                st.sourceImage = image;
                st.sourceImageId = plane.number;
            }
        }
        return 1;
    case kPaintRightUp:
        if (st.right)
            st.left = st.right = false;
        return 0;
    case kPaintSecondTick: HideBrushOutline(); return 0;
    default: return 0;
    }
}

// Answers without changing anything. Code 11 needs a captured pattern for the image, and strokes
// without a clone source are ready at all times. For the rest the window's first plane must be the
// very plane on which the source was set.
int IsPaintSourceReady(const ImageWindowRecord* window)
{
    const PaintEngineState& engine = GetPaintEngineState();
    const int code = EngineCode();
    if (code == 11)
        return window != nullptr && window->image != nullptr && HasCapturedPattern(window->image) ? 1 : 0;
    if (code == 25 || (engine.kernelFlags & kKernelClone) == 0)
        return 1;
    const PaintStrokeState& st = g_stroke;
    if (st.sourceImage == nullptr || window == nullptr || window->image == nullptr)
        return 0;
    return CurrentPlaneOf(st.sourceImage)->number == st.sourceImageId &&
                   window->image->planes[0].number == st.sourceImageId
               ? 1
               : 0;
}

// 200 percent stands for 64 pixels, so 100 gives 32. Shape kind 0 needs an odd size and gets 33;
// for it 64 is first lowered to 63, since setting the low bit would give 65. Other kinds can come
// out as 0, which BeginPaintStroke raises to 1.
int16_t BrushSizeFromPercent(const ImageDescriptorRecord*, int percent, int shapeKind)
{
    int v = percent * 64 / 200;
    if (shapeKind == 0) {
        if (v == 64)
            v = 63;
        v |= 1;
    }
    return static_cast<int16_t>(v);
}

// Paints a journaled stroke again without window, timer or recorder. For code 24 the list ends
// with the source and the first destination, for code 11 with the source alone; these are taken
// off before the rest is painted. The settings, the effect selector and the repaint hook are put
// back whether or not the painting succeeds.
int16_t ReplayPaintStroke(ImageDescriptorRecord* image, uint8_t channelCode, int16_t code,
                          const PaintStrokeRecord& record, const ShortPoint* points, int count)
{
    if (image == nullptr || count < 0 || (count > 0 && points == nullptr))
        return kStatusOutOfMemory;
    PaintStrokeState& st = g_stroke;
    PaintEngineState& engine = GetPaintEngineState();
    const uint8_t selector = GetBrushEffectSelector();
    // The undo region is saved before anything is altered, so a failure here can return with
    // nothing to restore.
    if (const int16_t status = SaveUndoRegion(image, 0, channelCode, 1); status != 0)
        return status;
    const BrushStrokeSettings saved = engine.settings;
    EngineToolHooks& hooks = EngineToolHookSlots();
    const PaintRepaintCallback repaint = hooks.repaint;
    // The repaint hook is taken out for the whole replay, so the single segments do not trigger
    // it.
    hooks.repaint = nullptr;

    BrushStrokeSettings& s = engine.settings;
    s.Width = BrushSizeFromPercent(image, record.widthPercent, record.shapeKind);
    s.Height = BrushSizeFromPercent(image, record.heightPercent, record.shapeKind);
    s.ShapeKind = record.shapeKind;
    s.Strength = record.strength;
    s.Spacing = record.spacing;
    s.PatternSpacing = record.patternSpacing;
    s.TimerInterval = record.timerInterval;
    s.Fade = record.fade < 0 ? 0 : record.fade;
    s.Opacity = static_cast<int16_t>(std::clamp<int>(record.opacity, 0, 255));
    s.OptionFlags = record.optionFlags;
    std::memcpy(s.Color, record.color, 4);
    s.ShapeRecordId = 257;
    SetBrushEffectSelector(static_cast<uint8_t>(record.effectSelector & 0xFF));

    ImagePlaneDescriptor& plane = *CurrentPlaneOf(image);
    const PixelLayout pl = QueryPaintPixelLayout(plane, 7);
    int16_t result = PrepareBrush(&s, code, static_cast<int16_t>(pl.depth), PaintsPaletteEntries(image, plane, pl));
    if (result == 0) {
        int remaining = count;
        bool ready = true;
        if (code == 24 && remaining > 0) {
            const ShortPoint destination = points[--remaining];
            st.firstDestX = destination.x;
            st.firstDestY = destination.y;
        }
        if ((code == 24 || code == 11) && remaining > 0) {
            const ShortPoint source = points[--remaining];
            const bool ok = HandlePaintRightButton(image, channelCode, code, kPaintRightDown, source.x, source.y);
            if (code == 24 && ok) {
                st.sourceImage = image;
                st.outlineWindow = nullptr;
                st.sourceImageId = plane.number;
                // Has to follow the simulated press, because SetPaintSourcePoint clears this flag.
                // Without it BeginPaintStroke would take the stroke's first point as the
                // destination, and the source would be matched to the wrong place.
                st.firstDestSet = true;
            }
            // A failed press stops a clone stroke but not a pattern stroke, for which
            // BeginPaintStroke looks up the captured pattern itself and refuses if there is none.
            ready = ok || code == 11;
        }
        // The eyedropper never paints.
        if (ready && remaining > 0 && code != kEngineEyedropper) {
            const int16_t begun = BeginPaintStroke(image, channelCode, code, points[0].x, points[0].y);
            // The first point was stamped by the start, so the loop begins at 1. The stroke is
            // closed with EndPaintStroke and not FinishStroke, which keeps a replay from being
            // journaled again.
            if (begun == 0) {
                for (int i = 1; i < remaining; ++i)
                    if (const int16_t status = ContinuePaintStroke(code, points[i].x, points[i].y); status != 0) {
                        result = status;
                        break;
                    }
                EndPaintStroke();
            } else {
                result = begun;
            }
        }
        if (code == 24)
            ClearCloneSource();
    }
    engine.settings = saved;
    hooks.repaint = repaint;
    SetBrushEffectSelector(selector);
    image->changed = 1;
    return result;
}

// Writes 30 bytes: thirteen words, low byte first, then the four colour bytes from offset 26. A
// width percent of 300 is stored as 0x2C, 0x01. The order of the words is the stored form and must
// match ReadPaintStrokeRecord.
void WritePaintStrokeRecord(const PaintStrokeRecord& r, uint8_t* out)
{
    const uint16_t words[13] = {
        r.keyFlags,
        static_cast<uint16_t>(r.hardness),
        static_cast<uint16_t>(r.widthPercent),
        static_cast<uint16_t>(r.heightPercent),
        static_cast<uint16_t>(r.shapeKind),
        static_cast<uint16_t>(r.strength),
        static_cast<uint16_t>(r.spacing),
        static_cast<uint16_t>(r.patternSpacing),
        static_cast<uint16_t>(r.timerInterval),
        static_cast<uint16_t>(r.fade),
        static_cast<uint16_t>(r.opacity),
        r.optionFlags,
        r.effectSelector,
    };
    for (int i = 0; i < 13; ++i) {
        out[2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
    std::memcpy(out + 26, r.color, 4);
}

// The inverse of WritePaintStrokeRecord. It reads 30 bytes without checking, so the caller must
// know they are there. Words are put together byte by byte, which makes alignment and the
// machine's byte order irrelevant.
PaintStrokeRecord ReadPaintStrokeRecord(const uint8_t* in)
{
    auto word = [in](int i) { return static_cast<uint16_t>(in[2 * i] | (in[2 * i + 1] << 8)); };
    PaintStrokeRecord r;
    r.keyFlags = word(0);
    r.hardness = static_cast<int16_t>(word(1));
    r.widthPercent = static_cast<int16_t>(word(2));
    r.heightPercent = static_cast<int16_t>(word(3));
    r.shapeKind = static_cast<int16_t>(word(4));
    r.strength = static_cast<int16_t>(word(5));
    r.spacing = static_cast<int16_t>(word(6));
    r.patternSpacing = static_cast<int16_t>(word(7));
    r.timerInterval = static_cast<int16_t>(word(8));
    r.fade = static_cast<int16_t>(word(9));
    r.opacity = static_cast<int16_t>(word(10));
    r.optionFlags = word(11);
    r.effectSelector = word(12);
    std::memcpy(r.color, in + 26, 4);
    return r;
}

// Lays out the record, the point count in bytes 30 and 31, then four bytes per point with x before
// y. A count over the limit is cut and the points at the end are lost; a negative count gives a
// payload without points.
std::vector<uint8_t> EncodePaintStrokePayload(const PaintStrokeRecord& record, const ShortPoint* points, int count)
{
    count = std::clamp(count, 0, kPaintStrokePointLimit);
    std::vector<uint8_t> out(static_cast<size_t>(kPaintStrokePayloadHead) + 4 * static_cast<size_t>(count));
    WritePaintStrokeRecord(record, out.data());
    out[30] = static_cast<uint8_t>(count & 0xFF);
    out[31] = static_cast<uint8_t>(count >> 8);
    for (int i = 0; i < count; ++i) {
        uint8_t* p = out.data() + kPaintStrokePayloadHead + 4 * i;
        const uint16_t px = static_cast<uint16_t>(points[i].x), py = static_cast<uint16_t>(points[i].y);
        p[0] = static_cast<uint8_t>(px & 0xFF);
        p[1] = static_cast<uint8_t>(px >> 8);
        p[2] = static_cast<uint8_t>(py & 0xFF);
        p[3] = static_cast<uint8_t>(py >> 8);
    }
    return out;
}

// Accepts only a payload whose size matches its count exactly: three points need the head and 12
// bytes, no more and no fewer. All checks come before the first write, so the outputs are
// untouched when it returns false.
bool DecodePaintStrokePayload(const uint8_t* payload, uint16_t size, PaintStrokeRecord* record,
                              std::vector<ShortPoint>* points)
{
    if (payload == nullptr || size < kPaintStrokePayloadHead)
        return false;
    const int count = payload[30] | (payload[31] << 8);
    if (count > kPaintStrokePointLimit || kPaintStrokePayloadHead + 4 * count != size)
        return false;
    *record = ReadPaintStrokeRecord(payload);
    points->resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = payload + kPaintStrokePayloadHead + 4 * i;
        (*points)[static_cast<size_t>(i)] =
            ShortPoint(static_cast<int16_t>(p[0] | (p[1] << 8)), static_cast<int16_t>(p[2] | (p[3] << 8)));
    }
    return true;
}

// A malformed payload returns kStatusOutOfMemory before the image is touched. A valid one without
// points paints nothing, yet still saves an undo region and marks the image changed.
int16_t ReplayPaintStrokePayload(ImageDescriptorRecord* image, uint8_t channelCode, int16_t engineToolCode,
                                 const uint8_t* payload, uint16_t size)
{
    PaintStrokeRecord record;
    std::vector<ShortPoint> points;
    if (!DecodePaintStrokePayload(payload, size, &record, &points))
        return kStatusOutOfMemory;
    return ReplayPaintStroke(image, channelCode, engineToolCode, record, points.data(),
                             static_cast<int>(points.size()));
}

// Copies the fields out, so the result does not follow later messages. Coordinates are narrowed to
// 16 bits, and the image and window are still plain pointers that the snapshot does not keep
// alive.
PaintEngineSnapshot GetPaintEngineSnapshot()
{
    const PaintStrokeState& st = g_stroke;
    PaintEngineSnapshot out;
    out.left = st.left;
    out.right = st.right;
    out.stroking = st.stroking;
    out.sourceSet = st.sourceSet;
    out.sourcePoint = ShortPoint(static_cast<int16_t>(st.sourceX), static_cast<int16_t>(st.sourceY));
    out.firstDestinationSet = st.firstDestSet;
    out.firstDestination = ShortPoint(static_cast<int16_t>(st.firstDestX), static_cast<int16_t>(st.firstDestY));
    out.sourceImage = st.sourceImage;
    out.outlineWindow = st.outlineWindow;
    out.markerDrawn = st.markerDrawn;
    out.stampsLaid = st.stampsLaid;
    out.lastSegmentStamps = st.lastSegmentStamps;
    return out;
}

// Ends an open stroke without journaling it, then forgets the buttons, the recorder and the clone
// source. The stroke is closed first, while the state it needs is still there.
void ResetPaintEngine()
{
    PaintStrokeState& st = g_stroke;
    if (st.stroking)
        EndPaintStroke();
    st.left = st.right = false;
    st.recorder = nullptr;
    ClearCloneSource();
    st.markerDrawn = false;
    st.stampsLaid = 0;
    st.stampsInPlace = 0;
    st.lastSegmentStamps = 0;
    st.image = nullptr;
}
