// Typed images: code outside the engine reads and writes the pixels of an
// image in the pixel layout it prefers (PixelTypes.h), without handling
// tiled memory, planes or records. TypedImageAccessor converts rectangles
// between the image's own layout and the caller's with a pair of converters
// and clips requests to the image; TmmTypedImage keeps the pixels in tiled
// memory, in an image it owns or in an existing plane it attaches to.
#pragma once

#include <cstdint>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlaneDescriptor.h"
#include "imaging/convert/PixelTypes.h"
#include "platform/win/WinTypes.h"

class ColorTripleArray;
class PixelConverter;
struct TmmRegionBuffer;

// Result codes of the typed images.
constexpr int kTypedImageOk = 0;
constexpr int kTypedImageNoMemory = 1;
constexpr int kTypedImageInvalid = 2;
constexpr int kTypedImageNotAvailable = 6; // no image, no conversion, or a request that does not fit

// Channel flags: bits 0 - 3 colour channels (their count is the colour bytes
// of a pixel), 0x10 the mask channel, bits 5 - 15 further channels.
constexpr uint32_t kTypedColorChannels = 0x0F;
constexpr uint32_t kTypedMaskChannel = 0x10;
// The plane mask that a set of channel flags reads and writes.
uint8_t PlaneMaskForChannels(uint32_t channelFlags);

constexpr int16_t kTypedImageMaxSide = 12287;

// The typed-image module's start-up hook: it has nothing to set up.
inline void InitTypedImageModule() {}

class TypedImageAccessor {
public:
    TypedImageAccessor();
    // A copy never shares the palette: it starts without one.
    TypedImageAccessor(const TypedImageAccessor& other);
    TypedImageAccessor& operator=(const TypedImageAccessor& other);
    virtual ~TypedImageAccessor();

    virtual int Check() = 0;
    // Rows of `width` pixels of the kind, `rowStep` bytes apart.
    virtual int CreateFromPixels(PixelType kind, int16_t width, int16_t height, int32_t rowStep, const BYTE* pixels,
                                 uint16_t xResolution, uint16_t yResolution, const ColorTripleArray* palette);
    virtual int Create(PixelType kind, int16_t width, int16_t height, uint32_t channelFlags, uint16_t xResolution,
                       uint16_t yResolution, const ColorTripleArray* palette);
    // Announces the caller's layout for the rectangles that follow; makes
    // the converters when the layouts (or two palettes) differ. With
    // `outBuffer` a caller buffer of `outSize` bytes is made and kept until
    // EndConversion.
    virtual int PrepareConversion(BYTE** outBuffer, PixelType callerKind, ColorTripleArray* callerPalette,
                                  DitherKind ditherKind, uint32_t callerFlags, int32_t bandCount, int16_t width,
                                  int16_t height, int32_t* outRowBytes, int32_t* outSize);
    virtual int EndConversion();
    // Rectangles in the caller's layout; the part outside the image is left
    // as it was in the caller's buffer. Further channels come first in each
    // pixel, the colour channels after them.
    virtual int GetConvertedRect(BYTE* buffer, int32_t bufferSize, const ShortRect& rect, int32_t rowStep);
    virtual int PutConvertedRect(const BYTE* buffer, int32_t bufferSize, const ShortRect& rect, int32_t rowStep,
                                 bool blend);
    virtual int LockTileRect(BYTE** out, const ShortRect& rect, bool write);
    virtual int UnlockTileRect();
    // Rectangles in the own layout, pixels `pixelStep` bytes apart.
    virtual int GetRect(BYTE* buffer, const ShortRect& rect, int32_t rowStep, int pixelStep,
                        uint32_t channelFlags) = 0;
    virtual int PutRect(const BYTE* buffer, const ShortRect& rect, int32_t rowStep, int pixelStep,
                        uint32_t channelFlags) = 0;

    int GetRectClipped(const ShortRect& rect, BYTE* buffer, int pixelStep, int32_t rowStep, uint32_t channelFlags);
    int PutRectClipped(const ShortRect& rect, const BYTE* buffer, int pixelStep, int32_t rowStep,
                       uint32_t channelFlags);

    PixelType PixelKind() const { return pixelKind; }
    int16_t Width() const { return width; }
    int16_t Height() const { return height; }
    uint32_t ChannelFlags() const { return channelFlags; }
    const ColorTripleArray* Palette() const { return palette; }
    bool HasConverters() const { return toCallerConverter != nullptr; }

protected:
    // Records the description; the palette is copied for kind 9.
    void StoreDescription(PixelType kind, int16_t w, int16_t h, uint32_t flags, uint16_t xRes, uint16_t yRes,
                          const ColorTripleArray* pal);
    void FreeConversion();
    // Clips the rectangle to the image: false when nothing is left; the
    // byte offset of the clipped start in a buffer laid out for `rect`.
    bool ClipToImage(const ShortRect& rect, int pixelStep, int32_t rowStep, ShortRect* clipped,
                     ptrdiff_t* offset) const;
    int BlendWithImageMask(BYTE* pixels, const ShortRect& rect, int32_t rowStep, int pixelStep, PixelType kind,
                           bool onOff);

    PixelType pixelKind = 0;
    int16_t width = 0;
    int16_t height = 0;
    uint16_t xResolution = 72;
    uint16_t yResolution = 72;
    int32_t bandCount = 1;
    uint32_t channelFlags = 15;
    ShortRect reservedRect;
    ColorTripleArray* palette = nullptr; // own, kind 9 only
    int16_t tileWidth = 1;
    int16_t tileHeight = 1;
    PixelConverter* toCallerConverter = nullptr;
    PixelConverter* fromCallerConverter = nullptr;
    uint32_t callerFlags = 0;
    PixelType callerKind = 0;
    ColorTripleArray* callerPalette = nullptr; // borrowed for the conversion
    BYTE* workBuffer = nullptr;
    size_t workBufferBytes = 0;
    BYTE* callerBuffer = nullptr;
};

class TmmTypedImage : public TypedImageAccessor {
public:
    TmmTypedImage();
    ~TmmTypedImage() override;

    int Check() override { return 0; }
    int CreateFromPixels(PixelType kind, int16_t width, int16_t height, int32_t rowStep, const BYTE* pixels,
                         uint16_t xResolution, uint16_t yResolution, const ColorTripleArray* palette) override;
    int Create(PixelType kind, int16_t width, int16_t height, uint32_t channelFlags, uint16_t xResolution,
               uint16_t yResolution, const ColorTripleArray* palette) override;
    int PrepareConversion(BYTE** outBuffer, PixelType callerKind, ColorTripleArray* callerPalette,
                          DitherKind ditherKind, uint32_t callerFlags, int32_t bandCount, int16_t width,
                          int16_t height, int32_t* outRowBytes, int32_t* outSize) override;
    int EndConversion() override;
    int LockTileRect(BYTE** out, const ShortRect& rect, bool write) override;
    int UnlockTileRect() override;
    int GetRect(BYTE* buffer, const ShortRect& rect, int32_t rowStep, int pixelStep, uint32_t channelFlags) override;
    int PutRect(const BYTE* buffer, const ShortRect& rect, int32_t rowStep, int pixelStep,
                uint32_t channelFlags) override;

    // Works on an existing image: its first plane, with every field of the
    // record copied into the own record (pixels stay with their owner).
    virtual int AttachDescriptor(const ImageDescriptorRecord& record);
    // The same, but the typed image takes the record's pixels over: it
    // frees them (under the record's serial) when it is released, and the
    // record must not free them too.
    int AdoptDescriptor(const ImageDescriptorRecord& record);
    // Works on an existing plane (pixels stay with their owner); the palette
    // is copied for an indexed plane. The own record is rebuilt from the
    // plane under a new serial.
    virtual int AttachPlane(const ImagePlaneDescriptor& plane, const ColorTripleArray* palette);
    // Frees an owned image and closes the region buffer.
    virtual int Release();
    virtual int SetTmmImage(int16_t handle);

    const ImagePlaneDescriptor& GetPlane() const { return plane; }
    // The image's own record: what the engine's image routines are given
    // when they work on the typed image.
    ImageDescriptorRecord& GetDescriptor() { return descriptor; }
    const ImageDescriptorRecord& GetDescriptor() const { return descriptor; }
    // Takes the other record's serial (its owner id) into the own record.
    void SetSerial(const ImageDescriptorRecord& other) { descriptor.serial = other.serial; }
    int16_t TmmImage() const { return tmmImage; }
    uint16_t Serial() const { return descriptor.serial; }

private:
    // Fills the own record from plane 1 of it: sizes, resolutions, type and
    // depth, one untitled plane current, and the palette for an indexed image.
    void FillDescriptorFromPlane();
    int RegionTransfer(BYTE* buffer, const ShortRect& rect, int32_t rowStep, int pixelStep, uint8_t planes,
                       bool write);

    int16_t attachedImage = 0;
    int16_t tmmImage = 0;
    ImagePlaneDescriptor plane;
    TmmRegionBuffer* regionBuffer = nullptr;
    // The image's record, embedded.
    ImageDescriptorRecord descriptor;
    // The serial an owned image's pixels were reserved under. It is kept
    // apart from the record's, which SetSerial may change, so that releasing
    // never clears the reservation of the image whose serial was taken.
    uint16_t ownerSerial = 0;
};
