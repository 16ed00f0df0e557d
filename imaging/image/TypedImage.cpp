/*
 * Moves rectangles of pixels between an image in tiled memory and a caller's buffer in another
 * pixel layout. PrepareConversion records the caller's layout and makes converters and scratch
 * buffers; GetConvertedRect and PutConvertedRect then clip, move the further channels one at a
 * time, and pass the colours through a converter if the layouts differ. Both end in the virtual
 * GetRect and PutRect, which TmmTypedImage serves from its region buffer, or row by row for 1-bit
 * pixels. That buffer lives only from PrepareConversion to EndConversion or Release. A
 * TmmTypedImage frees its pixels only while attachedImage is zero.
 */
#include "imaging/image/TypedImage.h"

#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/convert/ConverterFactory.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "services/ColorTripleArray.h"

namespace {

// Gives both the size of a pixel and the position of a channel in it: flags 0x17 mean 4 bytes a
// pixel.
int Popcount(uint32_t value) { return std::popcount(value); }

// Right and bottom are exclusive, so equal edges are empty, and so is an inverted rectangle.
bool IsEmpty(const ShortRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// The layout in which the own pixels come out of GetRect: 1-bit images are
// read and written one byte (0 or 255) a pixel, so they convert as grey.
PixelType ReadableKind(PixelType kind) { return kind == PixelBilevel ? PixelGrey : kind; }

// Null comes back both for a null source and for a failed allocation; a caller that must tell them
// apart tests the source itself, as TmmTypedImage::Create does.
ColorTripleArray* CopyPalette(const ColorTripleArray* source)
{
    if (source == nullptr)
        return nullptr;
    return new (std::nothrow) ColorTripleArray(*source);
}

// Each colour byte moves toward the caller's by the image's mask byte, or,
// for indexed and 1-bit pixels, takes the caller's when the mask is at least
// 128.
void BlendRows(BYTE* pixels, int32_t rowStep, int pixelStep, const BYTE* existing, const BYTE* mask, int rows,
               int columns, int colours, bool onOff)
{
    for (int r = 0; r < rows; ++r) {
        // The pixels keep their own row and pixel steps, while the existing pixels and the mask
        // are packed without gaps.
        BYTE* p = pixels + static_cast<ptrdiff_t>(r) * rowStep;
        const BYTE* e = existing + static_cast<size_t>(r) * columns * colours;
        const BYTE* m = mask + static_cast<size_t>(r) * columns;
        for (int i = 0; i < columns; ++i, p += pixelStep, e += colours) {
            const int weight = m[i];
            for (int c = 0; c < colours; ++c) {
                // Weight 0 keeps the existing byte exactly, since e * 256 >> 8 is e. With weight
                // 128, an existing 100 and a caller's 200 give (100 * 128 + 200 * 128) >> 8 = 150.
                if (onOff)
                    p[c] = weight >= 128 ? p[c] : e[c];
                else
                    p[c] = static_cast<BYTE>((e[c] * (256 - weight) + p[c] * weight) >> 8);
            }
        }
    }
}

} // namespace

// Translates channel flags to plane bits: the colour bits stay in place, the mask channel 0x10
// goes to the top bit, and 0x20 to 0x80 each move down one. So 0x17 becomes 0x87 and 0x20 becomes
// 0x10. Flags above 0x80 have no plane; alone they give 0, which RegionTransfer refuses.
uint8_t PlaneMaskForChannels(uint32_t flags)
{
    uint8_t mask = static_cast<uint8_t>(flags & 0x0F);
    if (flags & 0x10)
        mask |= 0x80;
    if (flags & 0x20)
        mask |= 0x10;
    if (flags & 0x40)
        mask |= 0x20;
    if (flags & 0x80)
        mask |= 0x40;
    return mask;
}

// ---- TypedImageAccessor -------------------------------------------------------

TypedImageAccessor::TypedImageAccessor() = default;

// Only the description is copied. The palette, converters, buffers and caller settings keep their
// empty defaults, so the copy needs its own PrepareConversion.
TypedImageAccessor::TypedImageAccessor(const TypedImageAccessor& other)
    : pixelKind(other.pixelKind), width(other.width), height(other.height), xResolution(other.xResolution),
      yResolution(other.yResolution), bandCount(other.bandCount), channelFlags(other.channelFlags),
      reservedRect(other.reservedRect), tileWidth(other.tileWidth), tileHeight(other.tileHeight)
{
}

TypedImageAccessor& TypedImageAccessor::operator=(const TypedImageAccessor& other)
{
    if (this == &other)
        return *this;
    // The converters were made from the old kind and palette, so they go before either changes.
    FreeConversion();
    // The palette is never shared; the target's pointer is cleared (the one
    // it owned is released so that it does not leak).
    delete palette;
    palette = nullptr;
    pixelKind = other.pixelKind;
    width = other.width;
    height = other.height;
    xResolution = other.xResolution;
    yResolution = other.yResolution;
    bandCount = other.bandCount;
    channelFlags = other.channelFlags;
    reservedRect = other.reservedRect;
    tileWidth = other.tileWidth;
    tileHeight = other.tileHeight;
    return *this;
}

TypedImageAccessor::~TypedImageAccessor()
{
    FreeConversion();
    delete palette;
}

// Replaces the whole description and drops the old palette. If copying an indexed palette fails,
// palette is left null without a status; Create and AttachPlane of the derived class check for
// that.
void TypedImageAccessor::StoreDescription(PixelType kind, int16_t w, int16_t h, uint32_t flags, uint16_t xRes,
                                          uint16_t yRes, const ColorTripleArray* pal)
{
    pixelKind = kind;
    width = w;
    height = h;
    channelFlags = flags;
    xResolution = xRes;
    yResolution = yRes;
    bandCount = 1;
    delete palette;
    palette = kind == PixelIndexed ? CopyPalette(pal) : nullptr;
}

// The base class records the description only and reserves no pixels; storage is up to the derived
// class.
int TypedImageAccessor::Create(PixelType kind, int16_t w, int16_t h, uint32_t flags, uint16_t xRes, uint16_t yRes,
                               const ColorTripleArray* pal)
{
    StoreDescription(kind, w, h, flags, xRes, yRes, pal);
    return kTypedImageOk;
}

int TypedImageAccessor::CreateFromPixels(PixelType kind, int16_t w, int16_t h, int32_t, const BYTE*, uint16_t xRes,
                                         uint16_t yRes, const ColorTripleArray* pal)
{
    // The row step and the pixels are ignored here. Three colour bytes give the flags 0x07, other
    // kinds the single channel 0x01.
    StoreDescription(kind, w, h, PixelColorBytes(kind) == 3 ? 0x07 : 0x01, xRes, yRes, pal);
    return kTypedImageOk;
}

// Returns to the state without a conversion. Zero callerFlags is what GetConvertedRect and
// PutConvertedRect test for, and the cleared pointers make a second call harmless. The caller's
// palette is borrowed, so it is forgotten and not deleted.
void TypedImageAccessor::FreeConversion()
{
    delete toCallerConverter;
    delete fromCallerConverter;
    toCallerConverter = nullptr;
    fromCallerConverter = nullptr;
    delete[] workBuffer;
    workBuffer = nullptr;
    workBufferBytes = 0;
    delete[] callerBuffer;
    callerBuffer = nullptr;
    callerFlags = 0;
    callerPalette = nullptr;
}

// Any earlier conversion ends first, even if this call then fails. The width and height bound the
// later rectangles, because the work buffer is sized from them.
int TypedImageAccessor::PrepareConversion(BYTE** outBuffer, PixelType kind, ColorTripleArray* pal,
                                          DitherKind ditherKind, uint32_t flags, int32_t bands, int16_t w, int16_t h,
                                          int32_t* outRowBytes, int32_t* outSize)
{
    FreeConversion();
    if ((kind == PixelIndexed && pal == nullptr) || bands != 1 || w <= 0 || h <= 0 ||
        (flags & kTypedColorChannels) == 0)
        return kTypedImageNotAvailable;
    const PixelType own = ReadableKind(pixelKind);
    // Two indexed layouts still need converters if their palettes differ. A missing own palette
    // counts as different, and testing it first keeps NotEquals from being called through null.
    const bool differentPalettes =
        kind == PixelIndexed && own == PixelIndexed && (palette == nullptr || palette->NotEquals(*pal));
    if (kind != own || differentPalettes) {
        // Both directions are made at once, as the caller has not said whether it will read or
        // write; if one cannot be made, neither is kept.
        toCallerConverter = CreatePixelConverter(own, palette, kind, pal, ditherKind);
        fromCallerConverter = CreatePixelConverter(kind, pal, own, palette, ditherKind);
        if (toCallerConverter == nullptr || fromCallerConverter == nullptr) {
            FreeConversion();
            return kTypedImageNoMemory;
        }
    }
    // Every channel takes one byte: 100 pixels with flags 0x17 make rows of 400 bytes. A 1-bit
    // caller packs eight pixels a byte, rounded up, so 100 pixels with flags 0x01 take 13 bytes.
    int64_t rowBytes = static_cast<int64_t>(w) * Popcount(flags & 0xFFFF);
    if (kind == PixelBilevel)
        rowBytes = (rowBytes + 7) / 8;
    const int64_t size = rowBytes * h;
    if (outRowBytes != nullptr)
        *outRowBytes = static_cast<int32_t>(rowBytes);
    if (outSize != nullptr)
        *outSize = static_cast<int32_t>(size);
    // The accessor keeps ownership of this buffer and FreeConversion deletes it, so the caller
    // must not.
    if (outBuffer != nullptr) {
        callerBuffer = new (std::nothrow) BYTE[static_cast<size_t>(size)];
        if (callerBuffer == nullptr) {
            FreeConversion();
            return kTypedImageNoMemory;
        }
        *outBuffer = callerBuffer;
    }
    if (toCallerConverter != nullptr) {
        // Room for the larger of the two colour counts: a grey image of 100 by 10 read as RGB gets
        // 3000 bytes, though its own pixels need 1000.
        const int colours = PixelColorBytes(own) > PixelColorBytes(kind) ? PixelColorBytes(own) : PixelColorBytes(kind);
        workBufferBytes = static_cast<size_t>(h) * static_cast<size_t>(w) * static_cast<size_t>(colours);
        workBuffer = new (std::nothrow) BYTE[workBufferBytes];
        if (workBuffer == nullptr) {
            FreeConversion();
            if (outBuffer != nullptr)
                *outBuffer = nullptr;
            return kTypedImageNoMemory;
        }
    }
    // Set last, once everything has been allocated: nonzero callerFlags tell the rectangle methods
    // that a conversion is ready.
    callerKind = kind;
    callerFlags = flags;
    callerPalette = pal;
    return kTypedImageOk;
}

// A buffer handed out through outBuffer dies here, so the caller must have finished with it.
int TypedImageAccessor::EndConversion()
{
    FreeConversion();
    return kTypedImageOk;
}

// The offset leads from the start of the caller's buffer to the first pixel that is kept. For a
// rectangle at left -10, top -2 with 3 bytes a pixel and rows of 300 bytes it is 10 * 3 + 2 * 300
// = 630.
bool TypedImageAccessor::ClipToImage(const ShortRect& rect, int pixelStep, int32_t rowStep, ShortRect* clipped,
                                     ptrdiff_t* offset) const
{
    ShortRect c = rect;
    if (c.left < 0)
        c.left = 0;
    if (c.top < 0)
        c.top = 0;
    if (c.right > width)
        c.right = width;
    if (c.bottom > height)
        c.bottom = height;
    // Nothing is left inside the image; clipped and offset are then not written, so callers must
    // not use them.
    if (IsEmpty(c))
        return false;
    *clipped = c;
    *offset = static_cast<ptrdiff_t>(c.left - rect.left) * pixelStep +
              static_cast<ptrdiff_t>(c.top - rect.top) * rowStep;
    return true;
}

// Works in the image's own layout without converters. A rectangle wholly outside the image
// succeeds and leaves the buffer untouched.
int TypedImageAccessor::GetRectClipped(const ShortRect& rect, BYTE* buffer, int pixelStep, int32_t rowStep,
                                       uint32_t flags)
{
    if (rect.left >= 0 && rect.top >= 0 && rect.right <= width && rect.bottom <= height)
        return GetRect(buffer, rect, rowStep, pixelStep, flags);
    ShortRect c;
    ptrdiff_t offset = 0;
    if (!ClipToImage(rect, pixelStep, rowStep, &c, &offset))
        return kTypedImageOk;
    return GetRect(buffer + offset, c, rowStep, pixelStep, flags);
}

// The counterpart of GetRectClipped: pixels outside the image are skipped, and a rectangle wholly
// outside succeeds without writing.
int TypedImageAccessor::PutRectClipped(const ShortRect& rect, const BYTE* buffer, int pixelStep, int32_t rowStep,
                                       uint32_t flags)
{
    if (rect.left >= 0 && rect.top >= 0 && rect.right <= width && rect.bottom <= height)
        return PutRect(buffer, rect, rowStep, pixelStep, flags);
    ShortRect c;
    ptrdiff_t offset = 0;
    if (!ClipToImage(rect, pixelStep, rowStep, &c, &offset))
        return kTypedImageOk;
    return PutRect(buffer + offset, c, rowStep, pixelStep, flags);
}

// Clips the request, fetches the colours directly or through the work buffer and converter, then
// fetches the further channels in separate passes over the same pixels. Needs a successful
// PrepareConversion.
int TypedImageAccessor::GetConvertedRect(BYTE* buffer, int32_t bufferSize, const ShortRect& rect, int32_t rowStep)
{
    if (callerFlags == 0 || buffer == nullptr || IsEmpty(rect) || rowStep <= 0)
        return kTypedImageNotAvailable;
    const int rows = rect.bottom - rect.top;
    // The size is checked against the unclipped rectangle, since the buffer is laid out for that
    // one; the product is 64-bit so that it cannot overflow.
    if (static_cast<int64_t>(rows) * rowStep > bufferSize)
        return kTypedImageNotAvailable;
    // With caller flags 0x37 a pixel is 5 bytes, of which extras counts the 2 in front; the
    // colours start at byte 2.
    const int pixelStep = Popcount(callerFlags & 0xFFFF);
    const int extras = Popcount(callerFlags & 0xFFF0);
    // Only the part inside the image is read; a packed 1-bit caller row can
    // only be cut on a byte boundary.
    ShortRect c;
    ptrdiff_t offset = 0;
    const bool bits = callerKind == PixelBilevel;
    // For packed bits the pixel step of 1 is only a placeholder, as the offset is worked out again
    // below in whole bytes.
    if (!ClipToImage(rect, bits ? 1 : pixelStep, rowStep, &c, &offset))
        return kTypedImageOk;
    if (bits) {
        // A left edge of -16 skips 2 whole bytes; one of -3 would need the bits of each row
        // shifted, so it is refused.
        if ((c.left - rect.left) % 8 != 0)
            return kTypedImageNotAvailable;
        offset = (c.left - rect.left) / 8 + static_cast<ptrdiff_t>(c.top - rect.top) * rowStep;
    }
    const int cols = c.right - c.left;
    const int crow = c.bottom - c.top;
    BYTE* out = buffer + offset;

    int status = kTypedImageOk;
    // Same layout: the colours go straight into the caller's pixels, and only the colour channels
    // the caller named are read. The converting path reads all the colour channels of the image
    // instead.
    if (toCallerConverter == nullptr) {
        status = GetRect(out + extras, c, rowStep, pixelStep, callerFlags & kTypedColorChannels);
    } else {
        const int ownColours = PixelColorBytes(ReadableKind(pixelKind));
        const int32_t ownRow = cols * ownColours;
        // Only the byte count has to fit, not the shape: a conversion prepared for 100 by 10
        // pixels also takes a rectangle of 10 by 100.
        if (static_cast<size_t>(ownRow) * crow > workBufferBytes)
            return kTypedImageNotAvailable;
        status = GetRect(workBuffer, c, ownRow, ownColours, channelFlags & kTypedColorChannels);
        if (status == kTypedImageOk)
            toCallerConverter->ConvertRows(workBuffer, out + extras, static_cast<int16_t>(crow),
                                           static_cast<int16_t>(cols), c.left, c.top, ownRow, rowStep,
                                           static_cast<uint16_t>(ownColours), static_cast<uint16_t>(pixelStep));
    }
    // Packed 1-bit rows have no bytes between the pixels for further channels, so a 1-bit caller
    // gets the colours alone.
    if (status != kTypedImageOk || bits)
        return status;
    // Further channels, each into its byte in front of the colour bytes.
    for (uint32_t flag = 0x8000; flag >= 0x10; flag >>= 1) {
        if (!(callerFlags & flag))
            continue;
        // The byte position is the number of requested further channels with lower flags. For
        // flags 0x37, channel 0x20 goes to byte 1 and the mask 0x10 to byte 0.
        const int byte = Popcount(callerFlags & 0xFFF0 & (flag - 1));
        status = GetRect(out + byte, c, rowStep, pixelStep, flag);
        if (status != kTypedImageOk)
            return status;
    }
    return kTypedImageOk;
}

// Mixes the image's present pixels into the given ones, weighted by the mask stored in the image,
// and leaves the result in pixels. The kind names the layout of those pixels: either the image's
// own, or the caller's while converters exist.
int TypedImageAccessor::BlendWithImageMask(BYTE* pixels, const ShortRect& rect, int32_t rowStep, int pixelStep,
                                           PixelType kind, bool onOff)
{
    const int rows = rect.bottom - rect.top;
    const int cols = rect.right - rect.left;
    const int colours = PixelColorBytes(kind);
    // Separate buffers are used because workBuffer may be the very block being blended, when
    // PutConvertedRect blends after conversion.
    std::vector<BYTE> mask(static_cast<size_t>(rows) * cols);
    std::vector<BYTE> existing(static_cast<size_t>(rows) * cols * colours);
    int status = GetRect(mask.data(), rect, cols, 1, kTypedMaskChannel);
    if (status != kTypedImageOk)
        return status;
    // In the image's own layout the present pixels can be read as they are; otherwise they are
    // read into a buffer of their own and converted to the caller's layout, so both sides of the
    // blend match byte for byte.
    if (kind == ReadableKind(pixelKind)) {
        status = GetRect(existing.data(), rect, cols * colours, colours, channelFlags & kTypedColorChannels);
    } else {
        // The image's pixels in the caller's layout.
        const int ownColours = PixelColorBytes(ReadableKind(pixelKind));
        std::vector<BYTE> own(static_cast<size_t>(rows) * cols * ownColours);
        status = GetRect(own.data(), rect, cols * ownColours, ownColours, channelFlags & kTypedColorChannels);
        if (status == kTypedImageOk)
            toCallerConverter->ConvertRows(own.data(), existing.data(), static_cast<int16_t>(rows),
                                           static_cast<int16_t>(cols), rect.left, rect.top, cols * ownColours,
                                           cols * colours, static_cast<uint16_t>(ownColours),
                                           static_cast<uint16_t>(colours));
    }
    if (status != kTypedImageOk)
        return status;
    BlendRows(pixels, rowStep, pixelStep, existing.data(), mask.data(), rows, cols, colours, onOff);
    return kTypedImageOk;
}

// Stores the further channels first, then the colours, converted and blended as needed. A failure
// partway leaves the channels already written in the image.
int TypedImageAccessor::PutConvertedRect(const BYTE* buffer, int32_t bufferSize, const ShortRect& rect,
                                         int32_t rowStep, bool blend)
{
    if (callerFlags == 0 || buffer == nullptr || IsEmpty(rect) || rowStep <= 0)
        return kTypedImageNotAvailable;
    const int rows = rect.bottom - rect.top;
    if (static_cast<int64_t>(rows) * rowStep > bufferSize)
        return kTypedImageNotAvailable;
    const bool bits = callerKind == PixelBilevel;
    // Blending works on whole bytes per colour, which packed 1-bit pixels do not have.
    if (blend && bits)
        return kTypedImageNotAvailable;
    const int pixelStep = Popcount(callerFlags & 0xFFFF);
    const int extras = Popcount(callerFlags & 0xFFF0);
    ShortRect c;
    ptrdiff_t offset = 0;
    if (!ClipToImage(rect, bits ? 1 : pixelStep, rowStep, &c, &offset))
        return kTypedImageOk;
    if (bits) {
        if ((c.left - rect.left) % 8 != 0)
            return kTypedImageNotAvailable;
        offset = (c.left - rect.left) / 8 + static_cast<ptrdiff_t>(c.top - rect.top) * rowStep;
    }
    const int cols = c.right - c.left;
    const int crow = c.bottom - c.top;
    const BYTE* in = buffer + offset;

    int status = kTypedImageOk;
    if (!bits) {
        // These go in before the colours, so a mask the caller sends along is already in the image
        // when BlendWithImageMask reads it back.
        for (uint32_t flag = 0x8000; flag >= 0x10; flag >>= 1) {
            if (!(callerFlags & flag))
                continue;
            const int byte = Popcount(callerFlags & 0xFFF0 & (flag - 1));
            status = PutRect(in + byte, c, rowStep, pixelStep, flag);
            if (status != kTypedImageOk)
                return status;
        }
    }

    const PixelType own = ReadableKind(pixelKind);
    const int ownColours = PixelColorBytes(own);
    const int32_t ownRow = cols * ownColours;
    const uint32_t ownFlags = channelFlags & kTypedColorChannels;
    const BYTE* colours = in + extras;
    int32_t coloursRow = rowStep;
    int coloursStep = pixelStep;

    // With blending the caller's pixels are worked on in a copy.
    std::vector<BYTE> copy;
    // The caller's buffer is const and blending overwrites its input. The copy also drops the
    // further channels, so colours and both steps are switched to the packed layout: a 5-byte
    // pixel with flags 0x37 shrinks to its 3 colour bytes.
    if (blend) {
        const int callerColours = PixelColorBytes(callerKind);
        copy.resize(static_cast<size_t>(crow) * cols * callerColours);
        for (int r = 0; r < crow; ++r) {
            const BYTE* p = colours + static_cast<ptrdiff_t>(r) * rowStep;
            BYTE* q = copy.data() + static_cast<size_t>(r) * cols * callerColours;
            for (int i = 0; i < cols; ++i, p += pixelStep, q += callerColours)
                std::memcpy(q, p, static_cast<size_t>(callerColours));
        }
        colours = copy.data();
        coloursRow = cols * callerColours;
        coloursStep = callerColours;
    }

    if (fromCallerConverter != nullptr) {
        if (static_cast<size_t>(ownRow) * crow > workBufferBytes)
            return kTypedImageNotAvailable;
        // An average of two palette indices is not a colour between them, and a converted 1-bit
        // pixel has lost its shades. For such images the blend is done on the caller's pixels and
        // the result converted.
        const bool blendBefore = blend && (pixelKind == PixelIndexed || pixelKind == PixelBilevel);
        if (blendBefore) {
            status = BlendWithImageMask(copy.data(), c, coloursRow, coloursStep, callerKind, false);
            if (status != kTypedImageOk)
                return status;
        }
        fromCallerConverter->ConvertRows(colours, workBuffer, static_cast<int16_t>(crow), static_cast<int16_t>(cols),
                                         c.left, c.top, coloursRow, ownRow, static_cast<uint16_t>(coloursStep),
                                         static_cast<uint16_t>(ownColours));
        // Grey and colour images are blended after conversion, in their own layout, which saves
        // converting the present pixels to the caller's.
        if (blend && !blendBefore) {
            status = BlendWithImageMask(workBuffer, c, ownRow, ownColours, own, false);
            if (status != kTypedImageOk)
                return status;
        }
        return PutRect(workBuffer, c, ownRow, ownColours, ownFlags);
    }
    // The layouts are equal here, so there is no conversion to blend ahead of; indexed and 1-bit
    // images choose between the two pixels instead of averaging.
    if (blend) {
        status = BlendWithImageMask(copy.data(), c, coloursRow, coloursStep, own,
                                    pixelKind == PixelIndexed || pixelKind == PixelBilevel);
        if (status != kTypedImageOk)
            return status;
    }
    // Depending on blend, colours points into the packed copy or still into the caller's buffer,
    // and the row and pixel steps match whichever it is.
    return PutRect(colours, c, coloursRow, coloursStep, callerFlags & kTypedColorChannels);
}

// Direct access to tiles is optional: an accessor that does not override this pair refuses it.
int TypedImageAccessor::LockTileRect(BYTE**, const ShortRect&, bool) { return kTypedImageNotAvailable; }
int TypedImageAccessor::UnlockTileRect() { return kTypedImageNotAvailable; }

// ---- TmmTypedImage ------------------------------------------------------------

TmmTypedImage::TmmTypedImage()
{
    // The grid that LockTileRect requires the edges of a rectangle to lie on.
    tileWidth = 128;
    tileHeight = 128;
}

// Release has to run here, because the base destructor knows nothing of the tiled image or the
// region buffer. The base destructor calls FreeConversion again and finds only null pointers.
TmmTypedImage::~TmmTypedImage()
{
    Release();
    FreeConversion();
}

// Gives up the previous image, then describes and reserves a new one that this object owns. The
// old image and description are gone even if the arguments turn out invalid. 1-bit images cannot
// be made here, only attached.
int TmmTypedImage::Create(PixelType kind, int16_t w, int16_t h, uint32_t flags, uint16_t xRes, uint16_t yRes,
                          const ColorTripleArray* pal)
{
    Release();
    StoreDescription(kind, w, h, flags, xRes, yRes, pal);
    if (w < 1 || w > kTypedImageMaxSide || h < 1 || h > kTypedImageMaxSide)
        return kTypedImageInvalid;
    if (kind != PixelRgb && kind != PixelBgr && kind != PixelGrey && kind != PixelIndexed)
        return kTypedImageInvalid;
    if (kind == PixelIndexed && pal == nullptr)
        return kTypedImageInvalid;
    // The caller did pass a palette, so a null one at this point means that copying it failed.
    if (kind == PixelIndexed && palette == nullptr)
        return kTypedImageNoMemory;

    // A fresh record under a new serial, plane 1 describing the pixels.
    descriptor = ImageDescriptorRecord{};
    descriptor.serial = NextImageSerial();
    ImagePlaneDescriptor& made = descriptor.planes[0];
    made.width = w;
    made.height = h;
    made.xResolution = xRes;
    made.yResolution = yRes;
    // A twip is 1/1440 inch, so 720 pixels at 72 per inch give 14400. The widening and the side
    // limit keep the product in range, 12287 * 1440 being about 17.7 million; a zero resolution
    // gives 0 instead of a division by zero.
    made.widthTwips = xRes != 0 ? static_cast<int32_t>(w) * 1440 / xRes : 0;
    made.heightTwips = yRes != 0 ? static_cast<int32_t>(h) * 1440 / yRes : 0;
    // RGB and BGR get the same type and depth, so the plane record does not tell them apart; only
    // pixelKind does.
    if (kind == PixelRgb || kind == PixelBgr) {
        made.type = 3;
        made.depth = 24;
        made.rowBytes = static_cast<int32_t>(w) * 3;
    } else {
        made.type = kind == PixelGrey ? 1 : 2;
        made.depth = 8;
        made.rowBytes = w;
    }
    FillDescriptorFromPlane();
    // On failure tmmImage is still 0 from Release, so a later Release frees nothing.
    if (AllocateImagePixels(&made, 0, descriptor.serial) < 0)
        return kTypedImageNoMemory;
    // Remembers the serial of the reservation and takes the plane with the handle that was just
    // allocated; attachedImage 0 marks the pixels as owned.
    ownerSerial = descriptor.serial;
    plane = made;
    tmmImage = made.tmmImage;
    attachedImage = 0;
    if (regionBuffer != nullptr)
        RebindTmmRegionBuffer(regionBuffer, tmmImage);
    return kTypedImageOk;
}

// Expects planes[0], pixelKind and palette to be set already, as it derives the record from them.
void TmmTypedImage::FillDescriptorFromPlane()
{
    ImageDescriptorRecord& d = descriptor;
    const ImagePlaneDescriptor& p = d.planes[0];
    d.type = p.type;
    d.depth = p.depth;
    d.changed = 0;
    d.useCount = 0;
    d.untitledNumber = 1;
    d.widthTwips = p.widthTwips;
    d.heightTwips = p.heightTwips;
    d.xResolution = p.xResolution;
    d.yResolution = p.yResolution;
    d.width = p.width;
    d.height = p.height;
    d.fileType = 0;
    d.formatOptions = 0;
    // Plane numbers in the record count from 1, so this is planes[0].
    d.currentPlane = 1;
    d.modeWord = 0;
    d.layerFlags = 0;
    d.outlineShown = 0;
    d.outline = nullptr;
    d.palette.count = 0;
    if (pixelKind == PixelIndexed && palette != nullptr) {
        // The count is held to 0 to 256 so that the copy stays within the record's palette.
        const int count = palette->GetCount() < 0 ? 0 : (palette->GetCount() > 256 ? 256 : palette->GetCount());
        const ColorTriple* colours = palette->GetColors();
        for (int i = 0; i < count; ++i) {
            d.palette.entries[i][0] = colours[i].red;
            d.palette.entries[i][1] = colours[i].green;
            d.palette.entries[i][2] = colours[i].blue;
        }
        d.palette.count = static_cast<uint16_t>(count);
    }
}

// Makes the image, then writes it row by row through a temporary region buffer, so no
// PrepareConversion is needed. If there are no pixels or a row fails, the error is returned but
// the image made by Create stays.
int TmmTypedImage::CreateFromPixels(PixelType kind, int16_t w, int16_t h, int32_t rowStep, const BYTE* pixels,
                                    uint16_t xRes, uint16_t yRes, const ColorTripleArray* pal)
{
    const uint32_t flags = PixelColorBytes(kind) == 3 ? 0x07 : 0x01;
    int status = Create(kind, w, h, flags, xRes, yRes, pal);
    if (status != kTypedImageOk)
        return status;
    if (pixels == nullptr)
        return kTypedImageInvalid;
    // The buffer holds at least one whole row.
    const uint32_t rowBytes = static_cast<uint32_t>(plane.rowBytes);
    // The widest colour row, 12287 * 3 = 36861 bytes, gets a buffer of its own size; rows of up to
    // 16384 bytes get 16384.
    TmmRegionBuffer* buffer = OpenTmmRegionBuffer(tmmImage, rowBytes > 16384 ? rowBytes : 16384, kRegionStoredLayout);
    if (buffer == nullptr)
        return kTypedImageNoMemory;
    for (int16_t r = 0; r < h && status == kTypedImageOk; ++r, pixels += rowStep) {
        std::memcpy(buffer->data, pixels, rowBytes);
        buffer->left = 0;
        buffer->right = w;
        buffer->top = r;
        buffer->bottom = static_cast<int16_t>(r + 1);
        buffer->rows = 1;
        buffer->columns = w;
        buffer->rowScale = buffer->columnScale = 256;
        buffer->requestedPlanes = static_cast<uint8_t>(flags);
        if (WriteTmmRegion(buffer) < 0)
            status = kTypedImageNotAvailable;
    }
    // Reached after a failed row too, so the temporary buffer is closed on every path.
    CloseTmmRegionBuffer(buffer);
    return status;
}

// Points this object at pixels that belong to someone else; the nonzero attachedImage keeps
// Release from freeing them.
int TmmTypedImage::AttachPlane(const ImagePlaneDescriptor& source, const ColorTripleArray* pal)
{
    Release();
    PixelType kind = PixelGrey;
    uint32_t flags = 0x11;
    // Depth is tested before type, so a 24-bit plane is always taken as PixelRgb and a 1-bit plane
    // as bilevel. What remains is indexed for type 2 and grey otherwise. The flags add the mask
    // channel 0x10 to three colours or one.
    if (source.depth == 24) {
        kind = PixelRgb;
        flags = 0x17;
    } else if (source.depth == 1) {
        kind = PixelBilevel;
    } else if (source.type == 2) {
        kind = PixelIndexed;
        if (pal == nullptr)
            return kTypedImageInvalid;
    }
    StoreDescription(kind, source.width, source.height, flags, source.xResolution, source.yResolution, pal);
    if (kind == PixelIndexed && palette == nullptr)
        return kTypedImageNoMemory;
    plane = source;
    attachedImage = source.tmmImage;
    tmmImage = source.tmmImage;
    descriptor = ImageDescriptorRecord{};
    descriptor.serial = NextImageSerial();
    descriptor.planes[0] = source;
    FillDescriptorFromPlane();
    if (regionBuffer != nullptr)
        RebindTmmRegionBuffer(regionBuffer, tmmImage);
    return kTypedImageOk;
}

int TmmTypedImage::AttachDescriptor(const ImageDescriptorRecord& record)
{
    // The record's palette as the typed image keeps palettes; only an
    // indexed plane takes it.
    ColorTripleArray* recordPalette = nullptr;
    // The same choice as in AttachPlane, so a palette is built exactly when AttachPlane will ask
    // for one.
    if (record.planes[0].type == 2 && record.planes[0].depth != 24 && record.planes[0].depth != 1) {
        const int count = record.palette.count > 256 ? 256 : record.palette.count;
        recordPalette = new (std::nothrow) ColorTripleArray(static_cast<int16_t>(count), &record.palette.entries[0][0]);
        if (recordPalette == nullptr)
            return kTypedImageNoMemory;
    }
    const int status = AttachPlane(record.planes[0], recordPalette);
    // AttachPlane has stored its own copy, so the temporary palette goes whether or not attaching
    // succeeded.
    delete recordPalette;
    if (status != kTypedImageOk)
        return status;
    // Replaces the record that AttachPlane has just rebuilt, including its new serial.
    descriptor.Assign(record);
    return kTypedImageOk;
}

int TmmTypedImage::AdoptDescriptor(const ImageDescriptorRecord& record)
{
    const int status = AttachDescriptor(record);
    if (status != kTypedImageOk)
        return status;
    // Turns the attachment into ownership. This happens only after success; on an error the pixels
    // still belong to the record's owner.
    attachedImage = 0;
    ownerSerial = record.serial;
    return kTypedImageOk;
}

// Safe to repeat, since the handles are zeroed. The description, palette and converters stay, but
// GetRect and PutRect refuse to work while tmmImage is 0.
int TmmTypedImage::Release()
{
    if (tmmImage != 0 && attachedImage == 0) {
        FreeImagePixels(&plane, 0, ownerSerial);
        // The pixels were freed through plane, so the handle in the record's separate copy of it
        // is cleared by hand.
        descriptor.planes[0].tmmImage = 0;
    }
    if (regionBuffer != nullptr) {
        CloseTmmRegionBuffer(regionBuffer);
        regionBuffer = nullptr;
    }
    attachedImage = 0;
    tmmImage = 0;
    plane.tmmImage = 0;
    return kTypedImageOk;
}

// Switches to another handle without freeing the previous one. attachedImage does not change, so
// if the image was owned, a later Release frees the new handle. An open region buffer is bound to
// the new image so that transfers do not go on using the old one.
int TmmTypedImage::SetTmmImage(int16_t handle)
{
    plane.tmmImage = handle;
    tmmImage = handle;
    if (regionBuffer != nullptr)
        RebindTmmRegionBuffer(regionBuffer, handle);
    return kTypedImageOk;
}

int TmmTypedImage::PrepareConversion(BYTE** outBuffer, PixelType kind, ColorTripleArray* pal, DitherKind ditherKind,
                                     uint32_t flags, int32_t bands, int16_t w, int16_t h, int32_t* outRowBytes,
                                     int32_t* outSize)
{
    // The buffer was sized for the previous conversion, so it is always replaced; a failure below
    // leaves none open.
    if (regionBuffer != nullptr) {
        CloseTmmRegionBuffer(regionBuffer);
        regionBuffer = nullptr;
    }
    int status = TypedImageAccessor::PrepareConversion(outBuffer, kind, pal, ditherKind, flags, bands, w, h,
                                                       outRowBytes, outSize);
    if (status != kTypedImageOk)
        return status;
    if (tmmImage == 0) {
        FreeConversion();
        return kTypedImageNotAvailable;
    }
    // Four bytes a pixel leave room for up to four planes in one transfer of the announced size.
    // Sizes beyond the signed 32-bit range are reported as out of memory.
    const uint64_t bytes = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4;
    regionBuffer = bytes <= 0x7FFFFFFF ? OpenTmmRegionBuffer(tmmImage, static_cast<uint32_t>(bytes), kRegionStoredLayout)
                                       : nullptr;
    if (regionBuffer == nullptr) {
        FreeConversion();
        return kTypedImageNoMemory;
    }
    return kTypedImageOk;
}

// Without the region buffer, GetRect and PutRect fail for all but 1-bit pixels until the next
// PrepareConversion.
int TmmTypedImage::EndConversion()
{
    FreeConversion();
    if (regionBuffer != nullptr) {
        CloseTmmRegionBuffer(regionBuffer);
        regionBuffer = nullptr;
    }
    return kTypedImageOk;
}

// Copies between the caller's spaced pixels and the packed region buffer, where the requested
// planes of a pixel lie side by side. Only those bytes of a caller's pixel are touched, which lets
// GetConvertedRect fill one channel at a time.
int TmmTypedImage::RegionTransfer(BYTE* buffer, const ShortRect& rect, int32_t rowStep, int pixelStep,
                                  uint8_t planes, bool write)
{
    TmmRegionBuffer* b = regionBuffer;
    if (b == nullptr || planes == 0)
        return kTypedImageNotAvailable;
    const int rows = rect.bottom - rect.top;
    const int cols = rect.right - rect.left;
    const int bytes = Popcount(planes);
    // A conversion prepared for 100 by 100 pixels has 40000 bytes, so three planes of 100 by 133
    // pixels, 39900 bytes, still fit.
    if (static_cast<uint64_t>(rows) * cols * bytes > b->size)
        return kTypedImageNotAvailable;
    b->left = rect.left;
    b->top = rect.top;
    b->right = rect.right;
    b->bottom = rect.bottom;
    b->rowScale = b->columnScale = 256;
    b->requestedPlanes = planes;
    b->layout = kRegionStoredLayout;
    if (!write) {
        if (ReadTmmRegion(b) < 0)
            return kTypedImageNotAvailable;
        const BYTE* p = b->data;
        for (int r = 0; r < rows; ++r) {
            BYTE* q = buffer + static_cast<ptrdiff_t>(r) * rowStep;
            for (int i = 0; i < cols; ++i, p += bytes, q += pixelStep)
                std::memcpy(q, p, static_cast<size_t>(bytes));
        }
        return kTypedImageOk;
    }
    BYTE* q = b->data;
    for (int r = 0; r < rows; ++r) {
        const BYTE* p = buffer + static_cast<ptrdiff_t>(r) * rowStep;
        for (int i = 0; i < cols; ++i, p += pixelStep, q += bytes)
            std::memcpy(q, p, static_cast<size_t>(bytes));
    }
    // When writing, the buffer must also state how many rows and columns of data it holds.
    b->rows = static_cast<int16_t>(rows);
    b->columns = static_cast<int16_t>(cols);
    return WriteTmmRegion(b) < 0 ? kTypedImageNotAvailable : kTypedImageOk;
}

int TmmTypedImage::GetRect(BYTE* buffer, const ShortRect& rect, int32_t rowStep, int pixelStep, uint32_t flags)
{
    if (tmmImage == 0 || IsEmpty(rect))
        return kTypedImageNotAvailable;
    // For a 1-bit image only the pixel plane takes the byte-a-pixel path; its mask and other
    // planes go through the region buffer.
    const uint8_t planes = PlaneMaskForChannels(flags);
    if (pixelKind == PixelBilevel && planes == 0x01) {
        // 1-bit planes come out one byte (0 or 255) a pixel.
        if (TmmSelectImage(tmmImage) < 0)
            return kTypedImageNotAvailable;
        // The row routine is given no handle, so the image has to be selected before the loop.
        for (int r = rect.top; r < rect.bottom; ++r, buffer += rowStep) {
            if (BilevelGetRect(buffer, r, rect.left, 1, rect.right - rect.left, pixelStep) < 0)
                return kTypedImageNotAvailable;
        }
        return kTypedImageOk;
    }
    return RegionTransfer(buffer, rect, rowStep, pixelStep, planes, false);
}

int TmmTypedImage::PutRect(const BYTE* buffer, const ShortRect& rect, int32_t rowStep, int pixelStep,
                           uint32_t flags)
{
    if (tmmImage == 0 || IsEmpty(rect))
        return kTypedImageNotAvailable;
    const uint8_t planes = PlaneMaskForChannels(flags);
    // Unlike GetRect, this accepts nothing but the pixel plane of a 1-bit image; writing its mask
    // is refused.
    if (pixelKind == PixelBilevel) {
        if (planes != 0x01 || TmmSelectImage(tmmImage) < 0)
            return kTypedImageNotAvailable;
        for (int r = rect.top; r < rect.bottom; ++r, buffer += rowStep) {
            if (BilevelPutRect(buffer, r, rect.left, 1, rect.right - rect.left, pixelStep) < 0)
                return kTypedImageNotAvailable;
        }
        return kTypedImageOk;
    }
    // The cast is only for the parameter shared with reading; when writing, RegionTransfer does
    // not change the caller's buffer.
    return RegionTransfer(const_cast<BYTE*>(buffer), rect, rowStep, pixelStep, planes, true);
}

// Gives the address of pixels in tiled memory, without conversion or clipping. All four edges must
// lie on the 128-pixel grid, and out is written only on success.
int TmmTypedImage::LockTileRect(BYTE** out, const ShortRect& rect, bool write)
{
    if (tmmImage == 0)
        return kTypedImageNotAvailable;
    if (out == nullptr || IsEmpty(rect) || rect.left % tileWidth != 0 || rect.right % tileWidth != 0 ||
        rect.top % tileHeight != 0 || rect.bottom % tileHeight != 0)
        return kTypedImageInvalid;
    if (TmmSelectImage(tmmImage) < 0)
        return kTypedImageNotAvailable;
    // The address is that of a whole tile of the image, so the rectangle has
    // to start where one of its tiles does.
    const TmmImageRecord* record = TmmGetImageRecord(tmmImage);
    // Eight 1-bit pixels share a byte, so the column is counted in bytes. With tiles 128 bytes
    // wide, a left edge of 1024 is column 128 and accepted, while 128 is column 16 and refused.
    const int column = pixelKind == PixelBilevel ? rect.left / 8 : rect.left;
    if (record == nullptr || rect.top % record->tileHeight != 0 || column % record->tileWidth != 0)
        return kTypedImageInvalid;
    BYTE* address = TmmLockTile(rect.top, column, write);
    if (address == nullptr)
        return kTypedImageInvalid;
    *out = address;
    return kTypedImageOk;
}

// Takes no rectangle and reports success whether or not LockTileRect succeeded before.
int TmmTypedImage::UnlockTileRect()
{
    TmmUnlockTile();
    return kTypedImageOk;
}
