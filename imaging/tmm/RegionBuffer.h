// Region buffers: most of the system does not walk tiles itself. It opens a
// region buffer on an image, sets a rectangle, the planes it wants and a
// pixel layout, reads the rectangle into the buffer, works on the bytes and
// writes them back. At most five buffers are open at a time; their memory
// counts against the tiled memory's page budget. Layouts add views that are
// not stored as such (the selection mask in front of each pixel, RGB of
// four-channel images, HSV and luminance/chroma of RGB), writes and fills
// that blend through the selection mask plane, and a walker that hands each
// tile of a rectangle to a callback.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/image/ImagePlaneDescriptor.h"
#include "imaging/tmm/Tmm.h"

// Layouts: the low bits choose the view, the high bits modify it.
constexpr uint8_t kRegionStoredLayout = 0;
constexpr uint8_t kRegionRgbView = 1;       // RGB of a four-channel image
constexpr uint8_t kRegionHsvView = 2;
constexpr uint8_t kRegionLumaChromaView = 3;
constexpr uint8_t kRegionNoImage = 5;       // low bits above 4: no image selected
constexpr uint8_t kRegionFourChannelHook = 0x04;
constexpr uint8_t kRegionRefused = 0x40;
constexpr uint8_t kRegionMaskBlend = 0x80;

constexpr int kMaxRegionBuffers = 5;
constexpr uint32_t kRegionWorkAreaBytes = 90112;
constexpr int16_t kRegionNoBuffer = -19;

struct TmmRegionBuffer {
    uint8_t* data = nullptr;
    uint32_t size = 0;          // 0: the record is free
    int16_t image = 0;          // slot of the image
    uint8_t availablePlanes = 0;
    uint8_t layout = 0;
    int16_t status = 0;
    uint8_t reserved0 = 0;
    int16_t rows = 0;
    int16_t columns = 0;
    uint16_t columnScale = 256; // 1/256 units
    uint16_t rowScale = 256;
    uint8_t reserved1 = 0;
    uint8_t requestedPlanes = 0;
    int16_t left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
};

// A buffer of `bytes` on the image of the handle, or null when five are
// open or memory cannot be had.
TmmRegionBuffer* OpenTmmRegionBuffer(int16_t handle, uint32_t bytes, uint8_t layout);
// 0, or -6 after reporting -7001 when the record holds no memory.
int16_t CloseTmmRegionBuffer(TmmRegionBuffer* buffer);
int16_t RebindTmmRegionBuffer(TmmRegionBuffer* buffer, int16_t handle);
int OpenTmmRegionBufferCount();

// A region buffer open for one scope: opened by the constructor (null when
// OpenTmmRegionBuffer refuses), closed when the scope ends however it is
// left. Buffers that outlive a call (held by an object across calls) use the
// plain functions.
class ScopedTmmRegionBuffer {
public:
    ScopedTmmRegionBuffer(int16_t handle, uint32_t bytes, uint8_t layout)
        : buffer_(OpenTmmRegionBuffer(handle, bytes, layout))
    {
    }
    ~ScopedTmmRegionBuffer() { Close(); }
    ScopedTmmRegionBuffer(const ScopedTmmRegionBuffer&) = delete;
    ScopedTmmRegionBuffer& operator=(const ScopedTmmRegionBuffer&) = delete;

    TmmRegionBuffer* get() const { return buffer_; }
    TmmRegionBuffer* operator->() const { return buffer_; }
    explicit operator bool() const { return buffer_ != nullptr; }
    // Closes the buffer before the scope ends, where the order of release
    // matters: CloseTmmRegionBuffer's status, 0 when nothing is open.
    int16_t Close()
    {
        TmmRegionBuffer* buffer = buffer_;
        buffer_ = nullptr;
        return buffer ? CloseTmmRegionBuffer(buffer) : 0;
    }

private:
    TmmRegionBuffer* buffer_;
};

// Points the buffer at the rectangle left, top (inclusive) to right, bottom
// (exclusive) for its next read or write.
void SetTmmRegionRect(TmmRegionBuffer* buffer, int left, int top, int right, int bottom);
// The buffer view for pixels of a plane of `depth` bits: four-channel pixels,
// three-channel pixels, or single bytes as stored.
uint8_t RegionLayoutForDepth(int depth);

int16_t ReadTmmRegion(TmmRegionBuffer* buffer);
int16_t WriteTmmRegion(TmmRegionBuffer* buffer);
// Writes (a[k] * weight + other[k] * (256 - weight)) >> 8 of two runs laid
// out as the buffer's pixels, as WriteTmmRegion would write those bytes from
// the buffer (through the mask plane where the buffer blends by it): straight
// into the tiles where the buffer asks for the image's own channels, through
// the buffer's data otherwise.
int16_t WriteWeighedTmmRegion(TmmRegionBuffer* buffer, const uint8_t* a, const uint8_t* other, uint16_t weight);
// Whether the buffer's pixels are the image's own as its tiles store them
// (its own channels, no view, and no blending through the mask plane unless
// `throughMask`), so that its rectangle can be painted where it lies.
bool CanPaintTmmRegionInPlace(const TmmRegionBuffer* buffer, bool throughMask = false);
// Paints the buffer's rectangle in the image's tiles, with no read or write
// of the buffer: its bands of tile pieces go to `paint` top to bottom
// (TmmPaintPixelRectInPlace). Where the buffer writes through the mask
// plane, each band comes as one piece gathered from the tiles, and what is
// painted there is merged into the tiles as WriteTmmRegion merges it.
// kTmmLayoutNotSupported when the buffer's pixels are not the stored ones
// or the mask keeps every pixel; on any status nothing was painted and the
// caller may read, work and write the region instead.
int16_t PaintTmmRegionInPlace(TmmRegionBuffer* buffer, TmmBandPaint paint, void* user);
// Writes (a[k] * weight + other[k] * (256 - weight)) >> 8 into the
// buffer's rectangle of its image, a and other being the bytes of the same
// rectangle of images `a` and `other` (of the image's size and channels),
// straight from tile to tile with no read or write of the buffer.
// kTmmLayoutNotSupported, with nothing written, when the buffer's pixels
// are not the stored ones or the images differ; on another status part of
// the rectangle may be written, and writing it again the long way gives the
// same bytes.
int16_t WriteWeighedTmmImages(TmmRegionBuffer* buffer, int16_t a, int16_t other, uint16_t weight);
// One value per requested plane, in plane-bit order.
int16_t FillTmmRegion(TmmRegionBuffer* buffer, const uint8_t* values);
int16_t FillRegionPlanes(TmmRegionBuffer* buffer, uint8_t value);

// Bytes per pixel of the buffer's pixels for its requested planes and view.
int RegionBytesPerPixel(const TmmRegionBuffer* buffer);

uint32_t DefaultRegionBufferSize();
// 256 weights: 0 for mask 0, m + 1 for m = 1 .. 255.
const uint16_t* GetMaskWeightTable();
// out[k] = (a[k] * weight + b[k] * (256 - weight)) >> 8 for `count` bytes,
// the weighing of the masked writes (weight 0 .. 256). `out` may be `b`;
// otherwise it shares no byte with `a` or `b`.
void WeighRegionBytes(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t count, uint16_t weight);
// 1 smooth blending (the start value), 0 hard.
void SetSmoothMaskBlend(int smooth);
int GetSmoothMaskBlend();

// The shared work area, made at engine start or at the first open.
int16_t PrepareRegionWorkArea();
void ReleaseRegionWorkArea();

// Hands each piece of the rectangle, tile by tile, to the callback, which
// gets the piece's first byte, its rectangle in the image (columns in bytes
// for 1-bit images), the bytes from one row of the piece to the next, and
// the user data, and answers non-zero to stop. Answers 0, 1 when stopped, or
// a status (-18 when a tile or the buffer cannot be had).
using ImageTileCallback = int (*)(uint8_t* piece, const ShortRect& rect, int rowBytes, void* user);
int16_t ForEachImageTile(const ImagePlaneDescriptor* plane, const ShortRect& rect, int write, uint8_t layout,
                         uint8_t planes, ImageTileCallback callback, void* user);
