/*
 * Draws a style's text as a floating plane over the image: the plane is filled with one flat
 * colour and the letters exist only in its mask. RenderTextIntoLayer runs up to three passes
 * (shadow, outline, text), sizing, filling and masking a fresh plane in each. Text lies in the
 * style's box as a block, or along the selection's points with one chord per character. Sizing
 * must precede the path render, because it leaves the chords and the cut text in TextRenderWork.
 * With code 53 a pass is merged into the base at once; otherwise PlaceTextLayer puts the layer
 * down later.
 */
#include "tools/TextLayerRender.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImageToolCalls.h"
#include "model/ReductionPalette.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "platform/win/gdi/Gdi.h"
#include "prefs/PreferencesBlock.h"
#include "services/FixedMath.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "tools/FillEngine.h"
#include "tools/FloatingLayer.h"
#include "tools/SelectionPointList.h"
#include "tools/SelectionShapeRaster.h"
#include "tools/TextMask.h"
#include "tools/TextStyle.h"

namespace textlayer {

namespace {

// With this code the text is always a block, no undo is saved here, and the finished passes go
// straight into the base plane.
constexpr int16_t kTextObjectCode = 53;
constexpr uint8_t kMaskView = 128;
// Sets how many rows RenderBlockMask handles at a time: text 300 pixels wide gives bands of 16384
// / 300 = 54 rows, and very wide text still gets one row.
constexpr int kMaskBandBytes = 16384;

// The text and the path of one render, from preparation to its end.
struct TextRenderWork {
    int mode = kTextModeBlock;
    ShortPoint click;
    std::string text;              // the text laid along the path (mode 2)
    std::vector<ShortPoint> path;  // the selection's points, pixels
    // Entry i belongs to text[i]; SizeTextLayerFor cuts the text so that both have the same
    // length.
    std::vector<PathChord> chords; // one per character placed
};

// Lets TextAdvances measure through a TextStyle passed as its context. The piece is copied because
// the measured part need not end at a terminator, and a failed measurement counts as width 0.
int MeasureWidth(const void* context, const char* text, int length)
{
    const auto* style = static_cast<const TextStyle*>(context);
    const std::string piece(text, static_cast<size_t>(std::max(length, 0)));
    int16_t width = 0, height = 0;
    if (!MeasureTextLine(style, piece.c_str(), &width, &height))
        return 0;
    return width;
}

int64_t FloorSqrt(int64_t value)
{
    if (value <= 0)
        return 0;
    // The root of a double can land one off the whole-number root, so the two loops correct it
    // both ways: 15 gives 3 and 16 gives 4.
    auto r = static_cast<int64_t>(std::sqrt(static_cast<double>(value)));
    while (r * r > value)
        --r;
    while ((r + 1) * (r + 1) <= value)
        ++r;
    return r;
}

// The floating plane is planes[1], while currentPlane counts from one: 1 is the base plane and 2
// this one.
ImagePlaneDescriptor& Layer(ImageDescriptorRecord* image) { return image->planes[1]; }

// Frees the floating plane's pixels (a pass layer that is replaced or
// failed) and clears the plane.
void FreeLayer(ImageDescriptorRecord* image)
{
    ImagePlaneDescriptor& layer = Layer(image);
    // A handle of 0 marks a plane without pixels of its own, so a descriptor just copied from the
    // base, with its handle cleared, frees nothing.
    if (layer.tmmImage > 0)
        FreeImagePixels(&layer, 1, image->serial);
    layer = ImagePlaneDescriptor{};
}

void SelectAll(ImageDescriptorRecord* image) { ApplySelectionMaskCommand(image, 0, kSelectAllCommand); }

// Writes mask rows (one byte per pixel) into the plane's mask.
bool PutMaskRows(const ImagePlaneDescriptor& plane, const uint8_t* rows, int top, int count)
{
    return TmmSelectImage(MaskPlaneHandle(&plane)) >= 0 &&
           TmmPutPlaneRect(rows, top, 0, count, plane.width) == kTmmOk;
}
bool GetMaskRows(const ImagePlaneDescriptor& plane, uint8_t* rows, int top, int count)
{
    return TmmSelectImage(MaskPlaneHandle(&plane)) >= 0 &&
           TmmGetPlaneRect(rows, top, 0, count, plane.width) == kTmmOk;
}

// The leftmost pixel is the highest bit: x = 10 tests byte 1 with 0x80 >> 2 = 0x20.
bool BitSet(const uint8_t* row, int x) { return (row[x >> 3] & (0x80 >> (x & 7))) != 0; }

// The turned bounding rectangle of a character's box, in image pixels.
ShortRect TurnedBox(const ShortRect& box, int16_t angle)
{
    // The centre is in eighths of a pixel and lies half a pixel back: a box from 10 to 20 gives 30
    // * 4 - 4 = 116, which is 14.5 pixels. If the measurement fails, the box is used unturned.
    const EighthsPoint centre{int32_t(box.left + box.right) * 4 - 4, int32_t(box.top + box.bottom) * 4 - 4};
    ShortRect landing = box;
    if (MeasureTransformTmmRegion(&box, centre, 256, 256, angle, &landing) != 0)
        return box;
    return landing;
}

// The character's own text, rendered alone: the style's text and box are
// lent for the call and given back.
bool RenderCharacter(TextStyle* style, char c, int16_t width, int16_t height, int outline, int shadow,
                     TextMask* mask)
{
    // Text, box and alignment are all put back before the result is looked at, so a failed render
    // leaves the style as it was too.
    char savedText[sizeof style->text];
    std::memcpy(savedText, style->text, sizeof savedText);
    const ShortRect savedBox = style->box.Get();
    const int32_t savedAlignment = style->alignment.Get();
    std::memset(style->text, 0, sizeof style->text);
    style->text[0] = c;
    style->box.Set(ShortRect(0, 0, width, height));
    style->alignment.Set(1);
    const int made = RenderTextMask(style, mask, 0, outline, shadow);
    std::memcpy(style->text, savedText, sizeof savedText);
    style->box.Set(savedBox);
    style->alignment.Set(savedAlignment);
    return made != 0;
}

// Mode 1: the style's text block into the layer's mask, in bands.
int16_t RenderBlockMask(const ImagePlaneDescriptor& layer, TextStyle* style, int outline, int shadow)
{
    TextMask mask;
    if (!RenderTextMask(style, &mask, 0, outline, shadow))
        return kStatusOutOfMemory;
    // Mask and layer are sized separately, so only the part they share is copied; without the
    // smaller value the loops could run past either one.
    const int w = std::min<int>(mask.width, layer.width);
    const int bandRows = std::max(1, kMaskBandBytes / std::max(w, 1));
    const auto* bits = static_cast<const uint8_t*>(GlobalLock(mask.bits));
    // A failed lock becomes a status rather than an early return, so the loop is skipped and the
    // mask is still freed below.
    int16_t status = bits != nullptr ? 0 : kStatusOutOfMemory;
    const int rows = std::min<int>(mask.height, layer.height);
    std::vector<uint8_t> band;
    for (int top = 0; top < rows && status == 0; top += bandRows) {
        const int count = std::min(bandRows, rows - top);
        // The band is as wide as the layer and starts at 0, so columns to the right of the mask
        // stay uncovered.
        band.assign(static_cast<size_t>(count) * layer.width, 0);
        for (int y = 0; y < count; ++y) {
            const uint8_t* row = bits + static_cast<size_t>(top + y) * mask.bytesPerRow;
            uint8_t* out = &band[static_cast<size_t>(y) * layer.width];
            for (int x = 0; x < w; ++x)
                out[x] = BitSet(row, x) ? 255 : 0;
        }
        if (!PutMaskRows(layer, band.data(), top, count))
            status = kStatusOutOfMemory;
    }
    if (bits != nullptr)
        GlobalUnlock(mask.bits);
    FreeTextMask(&mask);
    return status;
}

// Mode 2: each character turned along its chord into the layer's mask. The
// turned boxes of neighbouring characters overlap, so a character only ever
// raises the mask (the larger value stays), and never wipes its neighbour.
int16_t RenderPathMask(const ImagePlaneDescriptor& layer, TextStyle* style, const TextRenderWork& work, int outline,
                       int shadow)
{
    UpdateProgress(kProgressBegin, 0);
    int16_t status = 0;
    const int n = static_cast<int>(work.chords.size());
    std::vector<uint8_t> rows;
    for (int i = 0; i < n && status == 0; ++i) {
        const char c = work.text[static_cast<size_t>(i)];
        const char single[2] = {c, '\0'};
        int16_t cw = 0, ch = 0;
        MeasureTextLine(style, single, &cw, &ch);
        // An outlined character is one pixel larger on every side. SizeTextLayerFor adds the same
        // 2, and the two must agree or the layer will not fit the characters.
        if (outline) {
            cw = static_cast<int16_t>(cw + 2);
            ch = static_cast<int16_t>(ch + 2);
        }
        if (cw <= 0 || ch <= 0)
            continue;
        TextMask mask;
        if (!RenderCharacter(style, c, cw, ch, outline, shadow, &mask))
            break; // a character that cannot be drawn ends the text, not the render
        const int16_t angle = CharAngle(work.chords[static_cast<size_t>(i)]);
        // The box uses the size of the mask actually made, not the measured one, so that the
        // sampling below is centred on the mask.
        const ShortRect box = CharBox(work.chords[static_cast<size_t>(i)], mask.width, mask.height);
        ShortRect turned = TurnedBox(box, angle);
        // From image pixels to layer pixels, then cut to the layer, so the row reads and writes
        // below stay inside the plane.
        turned.Offset(static_cast<int16_t>(-layer.origin.x), static_cast<int16_t>(-layer.origin.y));
        turned.IntersectWith(ShortRect(0, 0, layer.width, layer.height));
        const auto* bits = static_cast<const uint8_t*>(GlobalLock(mask.bits));
        if (bits != nullptr && !turned.IsEmpty()) {
            const int tw = turned.right - turned.left, th = turned.bottom - turned.top;
            rows.assign(static_cast<size_t>(th) * layer.width, 0);
            // The rows are read back first because they may already hold parts of earlier
            // characters, which the write below would otherwise erase.
            if (!GetMaskRows(layer, rows.data(), turned.top, th)) {
                status = kStatusOutOfMemory;
            } else {
                // Each target pixel's centre turned back into the character.
                const double radians = angle * 3.14159265358979323846 / 1800.0;
                // Going from target to source leaves no holes in the turned letter. At angle 900
                // the cosine is 0 and the sine 1, so a pixel 5 below the centre reads the mask 5
                // to the right of its middle: text runs downwards there.
                const double cs = std::cos(radians), sn = std::sin(radians);
                const double cx = (box.left + box.right) / 2.0 - layer.origin.x;
                const double cy = (box.top + box.bottom) / 2.0 - layer.origin.y;
                for (int y = 0; y < th; ++y)
                    for (int x = 0; x < tw; ++x) {
                        const double dx = turned.left + x + 0.5 - cx, dy = turned.top + y + 0.5 - cy;
                        const double sx = dx * cs + dy * sn + mask.width / 2.0;
                        const double sy = -dx * sn + dy * cs + mask.height / 2.0;
                        // Floor rather than a plain cast: -0.5 would be cast to 0 and smear the
                        // mask's first column outwards, while floor gives -1, which is rejected.
                        const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
                        if (ix < 0 || iy < 0 || ix >= mask.width || iy >= mask.height)
                            continue;
                        if (BitSet(bits + static_cast<size_t>(iy) * mask.bytesPerRow, ix))
                            rows[static_cast<size_t>(y) * layer.width + turned.left + x] = 255;
                    }
                if (!PutMaskRows(layer, rows.data(), turned.top, th))
                    status = kStatusOutOfMemory;
            }
        }
        if (bits != nullptr)
            GlobalUnlock(mask.bits);
        FreeTextMask(&mask);
        UpdateProgress(kProgressUpdate, static_cast<int16_t>((i + 1) * 100L / n));
    }
    UpdateProgress(kProgressEnd, 0);
    return status;
}

// Sizes the floating plane (already a copy of the base plane) for a pass
// and gives it pixels. 0, or a failing status.
int16_t SizeTextLayerFor(ImageDescriptorRecord* image, uint8_t view, TextStyle* style, int outline, int16_t offset,
                         TextRenderWork& work)
{
    // In path mode this also fills work.chords and work.text for RenderPathMask. On failure the
    // plane owns no pixels.
    ImagePlaneDescriptor& layer = Layer(image);
    ShortRect area;
    if (work.mode == kTextModeBlock) {
        area = style->box.Get();
        if (outline) {
            area.Inflate(1, 1);
        }
    } else {
        std::string text = style->GetText();
        // A path carries a single line, so line breaks become spaces and still take up their
        // width.
        for (char& c : text)
            if (c == '\r' || c == '\n')
                c = ' ';
        const std::vector<int> advances =
            TextAdvances(text.c_str(), static_cast<int>(text.size()), MeasureWidth, style);
        // Characters that do not fit on the path are dropped. If not even the first fits, there is
        // nothing to size and the call fails.
        const int placed = LayoutTextOnPath(advances, work.path.data(), static_cast<int>(work.path.size()),
                                            &work.chords);
        if (placed == 0)
            return kStatusOutOfMemory;
        work.text = text.substr(0, static_cast<size_t>(placed));
        bool first = true;
        for (int i = 0; i < placed; ++i) {
            const char single[2] = {work.text[static_cast<size_t>(i)], '\0'};
            int16_t cw = 0, ch = 0;
            MeasureTextLine(style, single, &cw, &ch);
            if (outline) {
                cw = static_cast<int16_t>(cw + 2);
                ch = static_cast<int16_t>(ch + 2);
            }
            const PathChord& chord = work.chords[static_cast<size_t>(i)];
            const ShortRect turned = TurnedBox(CharBox(chord, cw, ch), CharAngle(chord));
            // The first box is taken as it is, so the area does not depend on how a union treats
            // the empty starting rectangle.
            if (first)
                area = turned;
            else
                area.UnionWith(turned);
            first = false;
        }
    }
    // The shadow moves by shifting the plane's origin; the mask inside the plane is the same as
    // without the offset.
    area.Offset(offset, offset);
    if (view == kMaskView || area.right <= area.left || area.bottom <= area.top)
        return kStatusOutOfMemory;
    layer.width = static_cast<int16_t>(area.right - area.left);
    layer.height = static_cast<int16_t>(area.bottom - area.top);
    layer.origin = ShortPoint(area.left, area.top);
    // The selection is in the plane's own pixels; adding the origin gives its place in the image.
    layer.selection = ShortRect(0, 0, layer.width, layer.height);
    // These two views carry the mask bit with all three or all four low channel bits. For any
    // other view the layer has one channel, so a deeper base is brought down to 8-bit grey.
    const bool keepDepth = view == 135 || view == 143;
    if (!keepDepth && layer.depth > 8) {
        layer.depth = 8;
        layer.type = kImageTypeGrey;
    }
    layer.planeMask = static_cast<uint8_t>(keepDepth ? view : 0x81);
    // Bits rounded up to whole bytes: 10 pixels at depth 1 take (10 + 7) / 8 = 2 bytes.
    layer.rowBytes = (int32_t(layer.depth) * layer.width + 7) / 8;
    layer.tmmImage = 0;
    if (AllocateImagePixels(&layer, 1, image->serial) <= 0) {
        layer = ImagePlaneDescriptor{};
        return kStatusOutOfMemory;
    }
    return 0;
}

// The value a colour (red, green, blue) takes in a one-channel layer: the
// picked channel of a colour picture, the grey of a grey picture, black or
// white by that grey on a black-and-white one. Indexed pictures look their
// colours up in the palette instead.
uint8_t OneChannelValue(const ImagePlaneDescriptor& base, uint8_t view, const uint8_t* colour)
{
    if (base.depth >= 24) {
        // The lowest set view bit picks the channel: view 0x82 gives 1, green. The added 0x08
        // stops the count at 3 when none of the three bits is set, and channel 0 is taken then.
        const int channel = std::countr_zero(static_cast<unsigned>(view & 0x07) | 0x08u);
        return colour[channel < 3 ? channel : 0];
    }
    // The weights add up to 256, so white stays 255. Pure red gives 77 * 255 >> 8 = 76, which is
    // black on a black-and-white picture.
    const int grey = (77 * colour[0] + 150 * colour[1] + 29 * colour[2]) >> 8;
    if (base.depth == 1)
        return grey >= 128 ? 255 : 0;
    return static_cast<uint8_t>(grey);
}

// The text mode and, along a path, a copy of the path. False when the
// path cannot be had.
bool PrepareText(int16_t code, TextRenderWork& work)
{
    work.mode = GetTextMode(code);
    if (work.mode != kTextModePath)
        return true;
    SelectionPointList* list = LockSelectionPointList();
    if (list == nullptr)
        return false;
    // The points are copied so that the list is not kept locked during the render; the clamp keeps
    // a bad count from reading past the array.
    const int count = std::clamp<int>(list->count, 0, kSelectionPointLimit);
    work.path.assign(list->points, list->points + count);
    UnlockSelectionPointList();
    return true;
}

} // namespace

int16_t SizeTextLayer(ImageDescriptorRecord* image, uint8_t view, TextStyle* style, int outline, int16_t offset,
                      int16_t code)
{
    if (image == nullptr || style == nullptr)
        return kStatusOutOfMemory;
    TextRenderWork work;
    if (!PrepareText(code, work))
        return kStatusOutOfMemory;
    Layer(image).Assign(image->planes[0]);
    // The handle is cleared right after the copy, so the layer never passes for the owner of the
    // base plane's pixels.
    Layer(image).tmmImage = 0;
    return SizeTextLayerFor(image, view, style, outline, offset, work);
}

// ---- Layout ---------------------------------------------------------------------

int GetTextMode(int16_t code)
{
    if (code == kTextObjectCode)
        return kTextModeBlock;
    SelectionPointList* list = LockSelectionPointList();
    if (list == nullptr)
        return kTextModeBlock;
    const int count = list->count;
    UnlockSelectionPointList();
    // Exactly one point, a mere click, means a block. An empty list counts as a path, on which the
    // layout then places nothing.
    return count == 1 ? kTextModeBlock : kTextModePath;
}

std::vector<int> TextAdvances(const char* text, int length, TextWidthCall measure, const void* context)
{
    std::vector<int> advances(static_cast<size_t>(std::max(length, 0)));
    std::vector<int> alone(advances.size());
    for (int i = 0; i < length; ++i)
        alone[static_cast<size_t>(i)] = measure(context, text + i, 1);
    // The advance is the width of the pair less that of its second character, which brings in
    // kerning. If "AV" measures 18 and "V" alone 10, "A" advances 8 even if it is wider alone. The
    // last character has no neighbour and keeps its own width.
    for (int i = 0; i < length; ++i)
        advances[static_cast<size_t>(i)] = i + 1 < length
                                               ? measure(context, text + i, 2) - alone[static_cast<size_t>(i) + 1]
                                               : alone[static_cast<size_t>(i)];
    return advances;
}

int LayoutTextOnPath(const std::vector<int>& advances, const ShortPoint* path, int count,
                     std::vector<PathChord>* chords)
{
    chords->clear();
    if (path == nullptr || count < 1)
        return 0;
    // Positions are in sixteenths of a pixel, so rounding does not pile up from character to
    // character. On a path from (0,0) to (10,0), advances of 4, 4 and 4 give chords from 0 to 64
    // and 64 to 128; the third needs 64 but only 32 are left, so 2 is returned.
    PathPoint current{int32_t(path[0].x) * 16, int32_t(path[0].y) * 16};
    int next = 1;
    for (const int advance : advances) {
        const int64_t a = int64_t(advance) * 16;
        for (;;) {
            if (next >= count)
                return static_cast<int>(chords->size());
            const PathPoint target{int32_t(path[next].x) * 16, int32_t(path[next].y) * 16};
            // 64 bits, because a coordinate difference in sixteenths can pass a million and its
            // square no longer fits in 32.
            const int64_t dx = target.x - current.x, dy = target.y - current.y;
            const int64_t d = FloorSqrt(dx * dx + dy * dy);
            // A point nearer than the advance is skipped, and the distance is measured anew from
            // the same start. The character thus cuts across the corner instead of bending. After
            // a placement the target stays, so the rest of the segment is used.
            if (d < a) {
                ++next;
                continue;
            }
            PathChord chord;
            chord.start = current;
            // A zero advance on a repeated point stays where it is.
            chord.end = d == 0 ? current
                               : PathPoint{static_cast<int32_t>(current.x + dx * a / d),
                                           static_cast<int32_t>(current.y + dy * a / d)};
            chords->push_back(chord);
            current = chord.end;
            break;
        }
    }
    return static_cast<int>(chords->size());
}

int16_t CharAngle(const PathChord& chord)
{
    int64_t dx = int64_t(chord.end.x) - chord.start.x, dy = int64_t(chord.end.y) - chord.start.y;
    // Halving both parts keeps the direction nearly unchanged while fitting them into the 16-bit
    // arguments.
    while (std::llabs(dx) > 32767 || std::llabs(dy) > 32767) {
        dx /= 2;
        dy /= 2;
    }
    const int32_t angle = FixedAtan2(static_cast<int16_t>(dx), static_cast<int16_t>(dy), 3600);
    // Brings the angle into 0 to 3599 tenths of a degree: -900 becomes 2700.
    return static_cast<int16_t>(((angle % 3600) + 3600) % 3600);
}

ShortRect CharBox(const PathChord& chord, int16_t width, int16_t height)
{
    // The character is centred on the middle of its chord, in height as well as width. A chord
    // from (0,320) to (160,320) with a 7 by 12 character gives the centre (5,20) and the box 2,
    // 14, 9, 26; right and bottom are added from left and top, so odd sizes are kept.
    const int32_t cx = ((chord.start.x + chord.end.x) / 2) / 16;
    const int32_t cy = ((chord.start.y + chord.end.y) / 2) / 16;
    const int32_t left = cx - width / 2, top = cy - height / 2;
    return ShortRect(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(left + width),
                     static_cast<int16_t>(top + height));
}

int16_t ShadowOffset(const TextStyle* style)
{
    if (style == nullptr || style->shadow.Get() == 0)
        return 0;
    LONG height = style->logFont.height.Get();
    // The height of the font really used wins over the one stored in the style. It can be negative
    // in a LOGFONT, so its size is taken: -32 gives an offset of 4, and anything below 8 gives 0.
    if (HFONT font = RenderFontOf(style)) {
        LOGFONT used{};
        if (GetObject(font, sizeof used, &used) == sizeof used)
            height = used.lfHeight;
    }
    return static_cast<int16_t>(std::labs(height) / 8);
}

// ---- Render ---------------------------------------------------------------------

int16_t RenderTextIntoLayer(ImageDescriptorRecord* image, uint16_t viewWord, ShortPoint point, TextStyle* style,
                            int16_t code)
{
    if (image == nullptr || style == nullptr)
        return kStatusOutOfMemory;
    const auto view = static_cast<uint8_t>(viewWord & 0xFF);
    TextRenderWork work;
    work.click = point;
    // Done before the undo is saved and the image touched, so a path that cannot be had leaves the
    // picture unchanged.
    if (!PrepareText(code, work))
        return kStatusOutOfMemory;
    if (code != kTextObjectCode && SaveUndoRegion(image, 0, static_cast<uint8_t>(view | 0x80), 1) != 0)
        return kStatusAlreadyReported;

    image->changed = 1;
    ImagePlaneDescriptor& base = image->planes[0];
    const ShortRect baseExtent(0, 0, base.width, base.height);
    ShortRect area;
    // A layer still floating is merged first, since its plane is needed for the text. The area it
    // covered is noted before that, while its descriptor still holds it.
    if (image->currentPlane >= 2) {
        const ImagePlaneDescriptor& old = Layer(image);
        if ((image->layerFlags & (kLayerPasted | kLayerPastedInverse)) != 0) {
            area = baseExtent;
        } else {
            area = old.selection;
            area.Offset(old.origin.x, old.origin.y);
        }
        MergeFloatLayer(image);
        DiscardFloatLayer(image);
        SelectAll(image);
    } else if (HasSelectionOutline(image)) {
        area = (GetSelectionDisplayFlags() & 1) != 0 ? baseExtent : base.selection;
        SelectAll(image);
    }

    struct Pass {
        int enabled, outline, shadow;
        const uint8_t* colour;
    };
    // The order matters: with the text-object code each pass is merged before the next is made, so
    // the outline covers the shadow and the text covers both.
    const Pass passes[3] = {
        {style->shadow.Get() != 0, 0, 1, style->shadowColor},
        {style->outline.Get() != 0, 1, 0, style->outlineColor},
        {1, 0, 0, style->textColor},
    };
    const int16_t shadowOffset = ShadowOffset(style);
    for (const Pass& pass : passes) {
        if (!pass.enabled)
            continue;
        // A layer left by the pass before goes: nothing uses it any more.
        if (image->currentPlane == 2)
            DiscardFloatLayer(image);
        // The old pixels must go before the base descriptor is copied over the plane, or their
        // handle would be lost.
        FreeLayer(image);
        Layer(image).Assign(base);
        Layer(image).tmmImage = 0;
        int16_t status = SizeTextLayerFor(image, view, style, pass.outline, pass.shadow ? shadowOffset : 0, work);
        ImagePlaneDescriptor& layer = Layer(image);
        if (status == 0) {
            uint8_t colour[4];
            std::memcpy(colour, pass.colour, 4);
            // The colour has to match the layer's pixels: a palette index, a single channel value,
            // or four CMYK bytes at depth 32. At depth 24 the style's bytes are used as they are.
            if (image->type == kImageTypeIndexed)
                colour[0] = static_cast<uint8_t>(NearestImagePaletteIndex(image, colour));
            else if (layer.depth <= 8)
                colour[0] = OneChannelValue(base, view, colour);
            else if (layer.depth == 32)
                ConvertRgbPixelsToCmyk(pass.colour, 3, colour, 4, 1);
            const uint8_t fillView = layer.depth == 8 ? 0x81 : view;
            // The whole plane gets the colour, since the mask alone decides where it shows.
            FillPlaneRect(&layer, kFillForeground, nullptr, nullptr, 0, fillView, colour, colour);
            const uint8_t none[4] = {0, 0, 0, 0};
            // The mask must start at 0: RenderPathMask only raises values, and RenderBlockMask
            // does not write rows beyond its text.
            FillPlaneRect(&layer, kFillForeground, nullptr, nullptr, 0, kMaskView, none, none);
            status = work.mode == kTextModeBlock ? RenderBlockMask(layer, style, pass.outline, pass.shadow)
                                                 : RenderPathMask(layer, style, work, pass.outline, pass.shadow);
            // Smoothing waits until the mask is complete, because RenderPathMask sets single
            // pixels to 255 and relies on reading back what it wrote.
            if (status == 0 && style->extraOption.Get() != 0)
                SmoothSelectionMask(&layer);
        }
        if (status != 0) {
            FreeLayer(image);
            image->currentPlane = 1;
            image->layerFlags = static_cast<uint16_t>(image->layerFlags & ~0x1FFF);
            // Only a version this render saved is gone back to: with the
            // text-object code the caller keeps the undo, and going back
            // would undo a change that is not ours. The version left is
            // dropped, or Redo would bring back the picture as it stood
            // part way through the render.
            if (code != kTextObjectCode) {
                RollBackToSavedVersion(image, &area);
                RefreshImageArea(&area);
            }
            return status;
        }
        image->currentPlane = 2;
        // The low 13 flag bits are replaced as a group and the upper three kept; the view goes
        // into the low byte.
        image->layerFlags = static_cast<uint16_t>(
            (image->layerFlags & ~0x1FFF) |
            (style->dialogOption.Get() != 0 ? kTextLayerSecondFlags : kTextLayerFlags) | view);
        TmmJoinGroup(base.tmmImage, layer.tmmImage);
        ResetFloatImageControls();
        ResetSelectionOutline(image);
        // The text becomes part of the base here and the floating plane is given up, so the next
        // pass copies a base that already contains it.
        if (code == kTextObjectCode) {
            MergeFloatLayer(image);
            DiscardFloatLayer(image);
            FreeLayer(image);
            image->currentPlane = 1;
            SelectAll(image);
        }
    }
    if (code != kTextObjectCode)
        RefreshImageArea(nullptr);
    else if (!area.IsEmpty())
        // The caller repaints the object; where a lifted selection or a
        // selection outline lay before the whole picture was selected is
        // repainted here, or its outline would stay on the screen.
        RefreshImageArea(&area);
    return 0;
}

void PlaceTextLayer(ImageWindowRecord* window)
{
    ImageDescriptorRecord* image = window != nullptr ? window->image : nullptr;
    if (image == nullptr)
        return;
    // Read before the layer is placed, so the test below sees the flags as they were while it
    // still floated.
    const uint16_t flags = image->layerFlags;
    PlaceFloatLayer(image, static_cast<uint16_t>(window->viewMask & 0xFF));
    if ((flags & kLayerTextPlaced) == 0) {
        SelectAll(image);
        if (image->outlineShown != 0)
            DeactivateSelectionOutline(image);
    }
    // With this display flag set, RenderTextIntoLayer also takes the whole picture as the area,
    // not just the selection's rectangle.
    if ((GetSelectionDisplayFlags() & 1) != 0)
        RefreshImageArea(nullptr);
    else
        RefreshImageArea(&image->planes[0].selection);
}

void InstallTextLayerRender() { SetRenderTextToSelection(RenderTextIntoLayer); }

} // namespace textlayer
