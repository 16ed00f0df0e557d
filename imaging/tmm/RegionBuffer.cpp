/*
 * Moves rectangles of pixels between the planes of tiled images and flat buffers, converting
 * colour views and merging through an image's mask plane on the way. A buffer is opened, bound to
 * an image and given a rectangle and planes; a read fills it and sets the rows and columns that a
 * write then uses. Writes go plainly, plane by plane or as whole pixels, and some callers skip the
 * buffer and work in the tiles. The band routines share one scratch area, one blend mode and the
 * current image selection, so calls must not overlap. Plane helpers leave a plane selected, and
 * Finish selects the image again.
 */
#include "imaging/tmm/RegionBuffer.h"

#include <bit>
#include <cstring>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/image/EngineMessages.h"
#include "imaging/tmm/TmmMemory.h"
#include "services/CpuFeatures.h"
#include "services/Limits.h"

#ifdef VL_CPU_X86
#include <immintrin.h>
#endif

namespace {

// Work is cut into bands of at most 12288 pixels, so one byte per pixel fits in kBandBytes and a
// second plane can start right behind the first. The widest use of the work area is five bytes per
// pixel, four channels and a mask, which comes to 61440 bytes. Raising this value means enlarging
// the work area as well.
constexpr uint32_t kBandBytes = 12288;
constexpr uint32_t kSecondBand = 12288;
// Where the mask bytes of a band of up to four-byte pixels start.
constexpr uint32_t kMaskBand = 4 * kBandBytes;
// A fill block is 128 x 128 = 16384 pixels at one byte each. The mask and the plane of a block sit
// side by side at offsets 0 and 16384 of the work area.
constexpr uint32_t kFillBlockBytes = 16384;
constexpr int kFillBlockSide = 128;

// The record, its memory block and the image it holds share one index in three arrays. A size of 0
// marks a free record, so size must be non-zero exactly while the buffer is open.
TmmRegionBuffer g_buffers[kMaxRegionBuffers];
void* g_blocks[kMaxRegionBuffers] = {};
// The image each buffer holds in the tiled memory while it is bound to it,
// so that the image is not purged between a read and its write; 0 none.
int16_t g_held[kMaxRegionBuffers] = {};
int g_openCount = 0;
void* g_workBlock = nullptr;
// This scratch area is shared by all open buffers, and each call overwrites it. Nothing in it
// survives from one band or one call to the next.
uint8_t* g_work = nullptr;
// Non-zero weighs pixels by their mask byte. Zero makes whole-pixel merges take or keep a pixel
// outright, with the border at 128, which suits planes whose bytes are entry numbers and cannot be
// averaged.
int g_smoothBlend = 1;
// Where a write through a colour view keeps the caller's pixels while it
// converts them back: grown as writes need it and kept while any buffer is
// open, so that a run of writes (a stroke's stamps) allocates once.
void* g_viewCopyBlock = nullptr;
uint8_t* g_viewCopy = nullptr;
size_t g_viewCopyBytes = 0;

void ReleaseViewCopy()
{
    // The block must be unlocked before it is freed. Clearing the pointer and the size together
    // makes the next ViewCopyArea call allocate again.
    if (g_viewCopyBlock) {
        TmmUnlockBlock(g_viewCopyBlock);
        TmmFreeBlock(g_viewCopyBlock);
    }
    g_viewCopyBlock = nullptr;
    g_viewCopy = nullptr;
    g_viewCopyBytes = 0;
}

uint8_t* ViewCopyArea(size_t bytes)
{
    // A request that fits reuses the area as it is, so its old contents are of no meaning. A
    // larger one frees the old area first, which keeps the two from being held at once; if the
    // allocation then fails, no area is left and the caller gets null.
    if (g_viewCopy != nullptr && bytes <= g_viewCopyBytes)
        return g_viewCopy;
    ReleaseViewCopy();
    void* block = TmmAllocBlock(bytes);
    uint8_t* copy = block ? static_cast<uint8_t*>(TmmLockBlock(block)) : nullptr;
    if (!copy) {
        if (block)
            TmmFreeBlock(block);
        return nullptr;
    }
    g_viewCopyBlock = block;
    g_viewCopy = copy;
    g_viewCopyBytes = bytes;
    return copy;
}

// Stretches 1 to 255 onto 2 to 256 and leaves 0 alone, so that a full mask replaces a pixel
// exactly after the division by 256. Mask 128 becomes 129. With 255 as the weight, 200 painted
// over black would come out as 199.
constexpr uint16_t MaskWeight(int m) { return m == 0 ? 0 : static_cast<uint16_t>(m + 1); }

struct WeightTable {
    uint16_t w[256];
    constexpr WeightTable() : w()
    {
        for (int m = 0; m < 256; ++m)
            w[m] = MaskWeight(m);
    }
};
// Built at compile time, so it can be used before any set-up and its address stays good for the
// whole run.
constexpr WeightTable kWeights;

inline uint8_t Blend(int stored, int incoming, int weight)
{
    // The two weights add up to 256, so the sum is at most 255 * 256 = 65280. Stored 100, incoming
    // 200 and weight 129 give (12700 + 25800) / 256 = 150. Weight 0 returns the stored byte and
    // 256 the incoming one.
    return static_cast<uint8_t>((stored * (256 - weight) + weight * incoming) / 256);
}

// The weighing of two byte runs by one weight, written once and compiled
// twice: for any x86-64 processor and, chosen at run time, for AVX2. The sum
// stays below 65536, so it runs on whole vectors of 16-bit lanes.
__attribute__((always_inline)) inline void WeighInPlace(uint8_t* __restrict to, const uint8_t* __restrict in,
                                                        size_t count, uint16_t weight)
{
    // The weight must not exceed 256, or keep would wrap round as an unsigned 16-bit value.
    const uint16_t keep = static_cast<uint16_t>(256 - weight);
    for (size_t k = 0; k < count; ++k)
        to[k] = static_cast<uint8_t>(static_cast<uint16_t>(in[k] * weight + to[k] * keep) >> 8);
}

// The __restrict promises mean that out must overlap neither a nor b. That is why weighing in
// place has a form of its own, and why WeighRegionBytes compares out with b before choosing.
__attribute__((always_inline)) inline void WeighApart(uint8_t* __restrict out, const uint8_t* __restrict a,
                                                      const uint8_t* __restrict b, size_t count, uint16_t weight)
{
    const uint16_t keep = static_cast<uint16_t>(256 - weight);
    for (size_t k = 0; k < count; ++k)
        out[k] = static_cast<uint8_t>(static_cast<uint16_t>(a[k] * weight + b[k] * keep) >> 8);
}

// Each byte by its own weight, in place.
__attribute__((always_inline)) inline void WeighEach(uint8_t* __restrict to, const uint8_t* __restrict in,
                                                     const uint16_t* __restrict weights, size_t count)
{
    for (size_t k = 0; k < count; ++k) {
        const uint16_t w = weights[k];
        to[k] = static_cast<uint8_t>(static_cast<uint16_t>(to[k] * (256 - w) + in[k] * w) >> 8);
    }
}

#ifdef VL_CPU_X86
// The inlined loop is compiled here with AVX2 allowed, so these wrappers may run only after
// CpuHasAvx2 has said yes. On another processor they could stop the program with an illegal
// instruction.
__attribute__((target("avx2"))) void WeighEachAvx2(uint8_t* to, const uint8_t* in, const uint16_t* weights,
                                                   size_t count)
{
    WeighEach(to, in, weights, count);
}

__attribute__((target("avx2"))) void WeighInPlaceAvx2(uint8_t* to, const uint8_t* in, size_t count, uint16_t weight)
{
    WeighInPlace(to, in, count, weight);
}

__attribute__((target("avx2"))) void WeighApartAvx2(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t count,
                                                    uint16_t weight)
{
    WeighApart(out, a, b, count, weight);
}

// The same weighing in 512-bit registers, 32 bytes widened to 16-bit lanes
// at a time; the last short block is read and written through a byte mask,
// so no byte of a short tile row goes one at a time. The sums are those of
// the forms above.
#define VL_WEIGH_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))
// Gives a the weight and b the rest. Only the low 16 bits of each product are kept, which is
// enough because the sum stays at or below 65280. The shift is the logical one, as a sum above
// 32767 would look negative to an arithmetic shift.
VL_WEIGH_AVX512 inline __m256i Weigh32(__m256i a, __m256i b, __m512i weight, __m512i keep)
{
    const __m512i sum = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_cvtepu8_epi16(a), weight),
                                         _mm512_mullo_epi16(_mm512_cvtepu8_epi16(b), keep));
    // (The zeroing form: the plain one trips GCC 12's uninitialised-value warning.)
    return _mm512_maskz_cvtepi16_epi8(~__mmask32{0}, _mm512_srli_epi16(sum, 8));
}

// Unlike the forms above this makes no __restrict promise. Each block is loaded whole before it is
// stored, so out may be the same memory as a or b, and WeighRegionBytes uses it for both cases.
VL_WEIGH_AVX512 void WeighApartAvx512(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t count, uint16_t weight)
{
    const __m512i w = _mm512_set1_epi16(static_cast<short>(weight));
    const __m512i keep = _mm512_set1_epi16(static_cast<short>(256 - weight));
    size_t k = 0;
    for (; k + 64 <= count; k += 64) {
        const __m256i low = Weigh32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k)),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k)), w, keep);
        const __m256i high = Weigh32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k + 32)),
                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k + 32)), w, keep);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k + 32), high);
    }
    // Takes what the loop of 64 leaves. With 100 bytes the first loop does 64, this one does a
    // full 32 and then 4 under the mask 0xF.
    for (; k < count; k += 32) {
        const size_t left = count - k;
        // A full block is singled out because shifting a 32-bit one by 32 places is undefined.
        const __mmask32 live = left >= 32 ? ~__mmask32{0} : static_cast<__mmask32>((1u << left) - 1);
        // The masked loads and the masked store touch only the live bytes, so nothing past count
        // is read or changed, even at the end of a tile.
        _mm256_mask_storeu_epi8(out + k, live,
                                Weigh32(_mm256_maskz_loadu_epi8(live, a + k), _mm256_maskz_loadu_epi8(live, b + k),
                                        w, keep));
    }
}
#undef VL_WEIGH_AVX512

#endif

// An image takes eight handles in a row, one for each possible plane, and the first is a multiple
// of 8. Clearing the low three bits finds it from any of them: 19 becomes 16.
int16_t SlotOf(int16_t handle) { return static_cast<int16_t>(handle & ~7); }

// Gives the channel planes stored together under the image's first handle, without the mask bit.
// It is 0 when the image has no record.
uint8_t ImageChannels(const TmmRegionBuffer* b)
{
    const TmmImageRecord* record = TmmGetImageRecord(b->image);
    return record ? (record->planeBits & kTmmChannelBits) : 0;
}

int View(const TmmRegionBuffer* b) { return b->layout & 0x0F; }
bool IsColourView(const TmmRegionBuffer* b) { return View(b) == kRegionHsvView || View(b) == kRegionLumaChromaView; }

int Popcount(uint8_t bits) { return std::popcount(static_cast<unsigned>(bits)); }

// What a colour view does with the requested planes.
enum class ViewKind { None, Grey, Rgb, FourChannel };
// The mask bit does not count here. One channel is grey, 0x07 is RGB and 0x0F four channels; any
// other set, such as two channels or the mask alone, gives None, and then ToView and FromView
// leave the bytes alone and ViewBytes equals StoredBytes.
ViewKind ViewKindOf(uint8_t requested)
{
    if (requested & 0x70)
        return ViewKind::None;
    const uint8_t channels = requested & kTmmChannelBits;
    if (Popcount(channels) == 1)
        return ViewKind::Grey;
    if (channels == 0x07)
        return ViewKind::Rgb;
    if (channels == 0x0F)
        return ViewKind::FourChannel;
    return ViewKind::None;
}

// True when a four-channel image is read through the RGB view and not all of its channels are
// asked for. ReadStored then converts to RGB instead of fetching planes one by one.
bool RgbOfFourChannels(const TmmRegionBuffer* b)
{
    return View(b) == kRegionRgbView && ImageChannels(b) == 0x0F &&
           (b->requestedPlanes & kTmmChannelBits) != ImageChannels(b);
}

// Bytes per pixel as the image stores the requested planes.
int StoredBytes(const TmmRegionBuffer* b) { return Popcount(b->requestedPlanes); }

int ViewBytes(const TmmRegionBuffer* b)
{
    // The mask byte stays a byte of its own in front of the converted colour. Grey with a mask
    // takes 2 bytes stored and 4 in a colour view; four channels with a mask take 5 stored and 4
    // in the view.
    const int mask = (b->requestedPlanes & kTmmMaskPlaneBit) ? 1 : 0;
    if (IsColourView(b) && ViewKindOf(b->requestedPlanes) != ViewKind::None)
        return 3 + mask;
    if (RgbOfFourChannels(b))
        return 3 + mask;
    return StoredBytes(b);
}

// The buffer has to hold the pixels in both forms while converting. A size
// too large to count is more than any buffer holds.
uint64_t NeededBytes(const TmmRegionBuffer* b, int rows, int columns)
{
    const int a = StoredBytes(b), v = ViewBytes(b);
    // The larger form counts because conversion happens in place. A 100 x 50 grey rectangle in a
    // colour view needs 15000 bytes and not 5000, while four channels need 4 bytes a pixel
    // although the view shows 3.
    const int per = a > v ? a : v;
    uint64_t pixels = 0, bytes = 0;
    if (!CheckedMul(rows < 0 ? 0 : rows, columns < 0 ? 0 : columns, &pixels) || !CheckedMul(pixels, per, &bytes))
        return UINT64_MAX;
    return bytes;
}

// The plane of bit k has the handle k places after the image's first, so bit 0x80 of image 16 is
// handle 23. Exactly one bit must be set; with none the result would lie far outside the image.
int16_t PlaneHandle(const TmmRegionBuffer* b, uint8_t bit)
{
    return static_cast<int16_t>(b->image + std::countr_zero(static_cast<unsigned>(bit)));
}

int16_t GetPlane(const TmmRegionBuffer* b, uint8_t bit, uint8_t* out, int row, int column, int rows, int columns)
{
    // The selection is global and stays on this plane after the call. Code that goes on to whole
    // pixels has to select the image again, as the band loops below do.
    int16_t status = TmmSelectImage(PlaneHandle(b, bit));
    return status < 0 ? status : TmmGetPlaneRect(out, row, column, rows, columns);
}

int16_t PutPlane(const TmmRegionBuffer* b, uint8_t bit, const uint8_t* in, int row, int column, int rows, int columns)
{
    int16_t status = TmmSelectImage(PlaneHandle(b, bit));
    return status < 0 ? status : TmmPutPlaneRect(in, row, column, rows, columns);
}

// Records the outcome in the buffer and brings the selection back from a plane to the image. The
// result of that selection is ignored on purpose, so the status the caller sees is that of the
// real work.
int16_t Finish(TmmRegionBuffer* b, int16_t status)
{
    b->status = status;
    TmmSelectImage(b->image);
    return status;
}

// Rounds down, so a band never has more than 12288 pixels: 300 columns give 40 rows. It returns 0
// for an empty width and for one above 12288, and callers must test for that because a step of 0
// would loop for ever.
int BandRows(int columns) { return columns <= 0 ? 0 : static_cast<int>(kBandBytes) / columns; }

// Reads a rectangle of mask plane `handle` into `mask`; when its tiles are
// all unwritten with one fill byte and the caller needs no bytes, only that
// is asked (TmmLastReadWasUniform and TmmLastUniformFillByte tell either
// way).
int16_t ReadMaskRect(int16_t handle, uint8_t* mask, int row, int column, int rows, int columns, bool bytes)
{
    int16_t status = TmmSelectImage(handle);
    if (status < 0)
        return status;
    // On this short way nothing is written to mask. A caller that passed false for bytes has to
    // ask TmmLastReadWasUniform before it looks at the mask bytes, as they may be left over from
    // another band.
    if (!bytes && TmmPlaneRectFillByte(row, column, rows, columns) >= 0)
        return kTmmOk;
    return TmmGetPlaneRect(mask, row, column, rows, columns);
}

// Stored layout to view, in place, for `count` pixels.
void ToView(const TmmRegionBuffer* b, uint8_t* data, int count)
{
    const bool hsv = View(b) == kRegionHsvView;
    const int m = (b->requestedPlanes & kTmmMaskPlaneBit) ? 1 : 0;
    const ViewKind kind = ViewKindOf(b->requestedPlanes);
    // The components are taken by value, so the result may be written over the very bytes they
    // came from, as the RGB case does.
    auto convert = [hsv](uint8_t r, uint8_t g, uint8_t bl, uint8_t* out) {
        if (hsv)
            RgbToHsvPixel(r, g, bl, &out[0], &out[1], &out[2]);
        else
            RgbToLumaChromaPixel(r, g, bl, &out[0], &out[1], &out[2]);
    };
    switch (kind) {
    case ViewKind::Grey: // 1 + m bytes grow to 3 + m: back to front
        for (int i = count - 1; i >= 0; --i) {
            const uint8_t* in = data + static_cast<size_t>(i) * (1 + m);
            uint8_t* out = data + static_cast<size_t>(i) * (3 + m);
            const uint8_t mask = m ? in[0] : 0;
            const uint8_t g = in[m];
            if (m)
                out[0] = mask;
            if (hsv) {
                // Grey has no hue and no saturation, so only the third component carries it. In
                // the other view the grey goes first and 128 stands for no colour in both chroma
                // bytes.
                out[m] = 0, out[m + 1] = 0, out[m + 2] = g;
            } else {
                out[m] = g, out[m + 1] = 128, out[m + 2] = 128;
            }
        }
        break;
    case ViewKind::Rgb:
        for (int i = 0; i < count; ++i) {
            uint8_t* p = data + static_cast<size_t>(i) * (3 + m) + m;
            convert(p[0], p[1], p[2], p);
        }
        break;
    case ViewKind::FourChannel: // 4 + m bytes shrink to 3 + m: front to back
        for (int i = 0; i < count; ++i) {
            const uint8_t* in = data + static_cast<size_t>(i) * (4 + m);
            uint8_t* out = data + static_cast<size_t>(i) * (3 + m);
            // The converted colour passes through a small array because the output of a pixel
            // overlaps its input; for the first pixel both start at the same byte.
            uint8_t rgb[3];
            ConvertCmykPixelsToRgb(in + m, 4, rgb, 3, 1);
            if (m)
                out[0] = in[0];
            convert(rgb[0], rgb[1], rgb[2], out + m);
        }
        break;
    case ViewKind::None:
        break;
    }
}

// View to stored layout, in place.
void FromView(const TmmRegionBuffer* b, uint8_t* data, int count)
{
    // Reverses ToView, so the directions are reversed too: grey shrinks and is walked front to
    // back, four channels grow and are walked back to front.
    const bool hsv = View(b) == kRegionHsvView;
    const int m = (b->requestedPlanes & kTmmMaskPlaneBit) ? 1 : 0;
    auto convert = [hsv](const uint8_t* in, uint8_t* rgb) {
        if (hsv)
            HsvToRgbPixel(in[0], in[1], in[2], &rgb[0], &rgb[1], &rgb[2]);
        else
            LumaChromaToRgbPixel(in[0], in[1], in[2], &rgb[0], &rgb[1], &rgb[2]);
    };
    switch (ViewKindOf(b->requestedPlanes)) {
    case ViewKind::Grey:
        for (int i = 0; i < count; ++i) {
            const uint8_t* in = data + static_cast<size_t>(i) * (3 + m);
            uint8_t* out = data + static_cast<size_t>(i) * (1 + m);
            const uint8_t mask = m ? in[0] : 0;
            // Only the component that carries the grey is kept. Any hue, saturation or chroma that
            // the caller set in a grey image is dropped.
            const uint8_t g = hsv ? in[m + 2] : in[m];
            if (m)
                out[0] = mask;
            out[m] = g;
        }
        break;
    case ViewKind::Rgb:
        for (int i = 0; i < count; ++i) {
            uint8_t* p = data + static_cast<size_t>(i) * (3 + m) + m;
            uint8_t rgb[3];
            convert(p, rgb);
            std::memcpy(p, rgb, 3);
        }
        break;
    case ViewKind::FourChannel:
        // Each pixel grows by one byte, so starting at the end keeps the output from running over
        // pixels not yet read. The mask and the colour are taken out of the input before anything
        // is stored, since the two overlap near the start.
        for (int i = count - 1; i >= 0; --i) {
            const uint8_t* in = data + static_cast<size_t>(i) * (3 + m);
            uint8_t* out = data + static_cast<size_t>(i) * (4 + m);
            uint8_t rgb[3];
            convert(in + m, rgb);
            const uint8_t mask = m ? in[0] : 0;
            uint8_t cmyk[4];
            ConvertRgbPixelsToCmyk(rgb, 3, cmyk, 4, 1);
            if (m)
                out[0] = mask;
            std::memcpy(out + m, cmyk, 4);
        }
        break;
    case ViewKind::None:
        break;
    }
}

// Checks shared by reading and writing.
int16_t CheckRequest(const TmmRegionBuffer* b)
{
    // The tests refuse an unknown view, a colour view with planes other than the four channels and
    // the mask, a plane the image lacks, an empty request and a layout marked as refused. After a
    // failed bind availablePlanes is 0, so such a buffer is stopped here too.
    if (View(b) > 4)
        return kTmmLayoutNotSupported;
    if (IsColourView(b) && (b->requestedPlanes & ~0x8F))
        return kTmmLayoutNotSupported;
    if ((b->requestedPlanes & b->availablePlanes) != b->requestedPlanes || b->requestedPlanes == 0)
        return kTmmLayoutNotSupported;
    if (b->layout & kRegionRefused)
        return kTmmLayoutNotSupported;
    return kTmmOk;
}

int16_t ReadStored(TmmRegionBuffer* b, int rows, int columns)
{
    const uint8_t requested = b->requestedPlanes;
    const uint8_t channels = requested & kTmmChannelBits;
    const bool scaled = b->rowScale != 256 || b->columnScale != 256;
    // The image's own channels, with or without the mask, come as whole pixels in one read. Below
    // this, a single plane is read by itself, a four-channel image may be turned into RGB, and the
    // mask can be paired with one channel. Any other combination is refused.
    if (channels == ImageChannels(b)) {
        int16_t status = TmmSelectImage(b->image);
        return status < 0 ? status : TmmGetPixelRect(b->data, b->top, b->left, rows, columns, requested);
    }
    if (Popcount(requested) == 1 && !scaled)
        return GetPlane(b, requested, b->data, b->top, b->left, rows, columns);
    const int bandRows = BandRows(columns);
    const int m = (requested & kTmmMaskPlaneBit) ? 1 : 0;
    if (ImageChannels(b) == 0x0F && View(b) == kRegionRgbView) {
        // The conversion needs every stored channel and yields all three colours together, so a
        // request for only two of them cannot be met.
        if ((requested & 0x07) != 0x07 || bandRows == 0)
            return kTmmLayoutNotSupported;
        // All four stored channels are read whatever was asked for, plus the mask if wanted. That
        // makes up to 5 bytes for each of 12288 pixels, or 61440 bytes of the work area.
        const uint8_t readMask = static_cast<uint8_t>(0x0F | (m ? kTmmMaskPlaneBit : 0));
        uint8_t* out = b->data;
        for (int r = 0; r < rows; r += bandRows) {
            const int band = rows - r < bandRows ? rows - r : bandRows;
            int16_t status = TmmSelectImage(b->image);
            if (status >= 0)
                status = TmmGetPixelRect(g_work, b->top + r, b->left, band, columns, readMask);
            if (status < 0)
                return status;
            const int count = band * columns;
            for (int i = 0; i < count; ++i) {
                const uint8_t* in = g_work + static_cast<size_t>(i) * (4 + m);
                uint8_t* px = out + static_cast<size_t>(i) * (3 + m);
                if (m)
                    px[0] = in[0];
                ConvertCmykPixelsToRgb(in + m, 4, px + m, 3, 1);
            }
            out += static_cast<size_t>(count) * (3 + m);
        }
        return kTmmOk;
    }
    // The mask plane and at most one channel, interleaved as pairs.
    const uint8_t other = requested & static_cast<uint8_t>(~kTmmMaskPlaneBit);
    if (!m || Popcount(other) > 1 || bandRows == 0)
        return kTmmLayoutNotSupported;
    uint8_t* out = b->data;
    for (int r = 0; r < rows; r += bandRows) {
        const int band = rows - r < bandRows ? rows - r : bandRows;
        // The two planes are fetched one behind the other in the work area and then paired, mask
        // byte first, which is the order that the whole-pixel reads with a mask also use.
        int16_t status = GetPlane(b, kTmmMaskPlaneBit, g_work, b->top + r, b->left, band, columns);
        if (status >= 0 && other)
            status = GetPlane(b, other, g_work + kSecondBand, b->top + r, b->left, band, columns);
        if (status < 0)
            return status;
        const int count = band * columns;
        const int per = other ? 2 : 1;
        for (int i = 0; i < count; ++i) {
            out[i * per] = g_work[i];
            if (other)
                out[i * per + 1] = g_work[kSecondBand + i];
        }
        out += static_cast<size_t>(count) * per;
    }
    return kTmmOk;
}

// Writes without blending.
int16_t WritePlain(TmmRegionBuffer* b, const uint8_t* data, int rows, int columns)
{
    const uint8_t requested = b->requestedPlanes;
    // Takes the same routes as ReadStored but has none from RGB to four channels; WriteTmmRegion
    // has turned such requests away before this.
    if ((requested & kTmmChannelBits) == ImageChannels(b)) {
        int16_t status = TmmSelectImage(b->image);
        return status < 0 ? status : TmmPutPixelRect(data, b->top, b->left, rows, columns, requested);
    }
    if (Popcount(requested) == 1)
        return PutPlane(b, requested, data, b->top, b->left, rows, columns);
    const uint8_t other = requested & static_cast<uint8_t>(~kTmmMaskPlaneBit);
    const int bandRows = BandRows(columns);
    if (Popcount(requested) != 2 || !(requested & kTmmMaskPlaneBit) || bandRows == 0)
        return kTmmLayoutNotSupported;
    for (int r = 0; r < rows; r += bandRows) {
        const int band = rows - r < bandRows ? rows - r : bandRows;
        const int count = band * columns;
        const uint8_t* in = data + static_cast<size_t>(r) * columns * 2;
        // Splits the pairs into two runs, because each plane is written with a call of its own. If
        // the second write fails, the mask of this band has already been changed.
        for (int i = 0; i < count; ++i) {
            g_work[i] = in[2 * i];
            g_work[kSecondBand + i] = in[2 * i + 1];
        }
        int16_t status = PutPlane(b, kTmmMaskPlaneBit, g_work, b->top + r, b->left, band, columns);
        if (status >= 0)
            status = PutPlane(b, other, g_work + kSecondBand, b->top + r, b->left, band, columns);
        if (status < 0)
            return status;
    }
    return kTmmOk;
}

// Writes through the mask plane when the requested channels differ from the
// image's.
int16_t WriteBlendedPlanes(TmmRegionBuffer* b, uint8_t* data, int rows, int columns)
{
    const uint8_t requested = b->requestedPlanes;
    const int bandRows = BandRows(columns);
    if (bandRows == 0)
        return kTmmLayoutNotSupported;
    const bool scaled = b->rowScale != 256 || b->columnScale != 256;
    const uint8_t other = requested & static_cast<uint8_t>(~kTmmMaskPlaneBit);
    const bool maskOnly = requested == kTmmMaskPlaneBit;
    const bool channelOnly = Popcount(requested) == 1 && !maskOnly;
    // Three requests are served: the mask alone, one channel alone, and the mask with one channel.
    // The pair is accepted only unscaled.
    if (!maskOnly && !channelOnly && (scaled || Popcount(requested) != 2 || !(requested & kTmmMaskPlaneBit)))
        return kTmmLayoutNotSupported;
    const int per = Popcount(requested);
    for (int r = 0; r < rows; r += bandRows) {
        const int band = rows - r < bandRows ? rows - r : bandRows;
        const int count = band * columns;
        const int row = b->top + r;
        uint8_t* in = data + static_cast<size_t>(r) * columns * per;
        int16_t status = kTmmOk;
        if (maskOnly) {
            // The mask grows by the caller's mask; the caller keeps the union.
            status = GetPlane(b, kTmmMaskPlaneBit, g_work, row, b->left, band, columns);
            if (status < 0)
                return status;
            // The two masks are joined by a bitwise or, so 0x0F and 0xF0 give 0xFF and no bit
            // already set is lost. The result stays in the caller's buffer as well.
            for (int i = 0; i < count; ++i)
                in[i] = static_cast<uint8_t>(in[i] | g_work[i]);
            status = PutPlane(b, kTmmMaskPlaneBit, in, row, b->left, band, columns);
        } else if (channelOnly) {
            status = GetPlane(b, kTmmMaskPlaneBit, g_work, row, b->left, band, columns);
            if (status >= 0)
                status = GetPlane(b, requested, g_work + kSecondBand, row, b->left, band, columns);
            if (status < 0)
                return status;
            uint8_t* stored = g_work + kSecondBand;
            // The caller brought no mask, so the mask stored in the image decides how much of each
            // incoming byte gets through.
            for (int i = 0; i < count; ++i)
                stored[i] = Blend(stored[i], in[i], kWeights.w[g_work[i]]);
            status = PutPlane(b, requested, stored, row, b->left, band, columns);
        } else {
            status = GetPlane(b, other, g_work + kSecondBand, row, b->left, band, columns);
            if (status < 0)
                return status;
            uint8_t* stored = g_work + kSecondBand;
            for (int i = 0; i < count; ++i) {
                // Here the caller's own mask byte is both the weight for its channel byte and the
                // new content of the mask plane. The old mask is not read at all.
                g_work[i] = in[2 * i];
                stored[i] = Blend(stored[i], in[2 * i + 1], kWeights.w[in[2 * i]]);
            }
            status = PutPlane(b, kTmmMaskPlaneBit, g_work, row, b->left, band, columns);
            if (status >= 0)
                status = PutPlane(b, other, stored, row, b->left, band, columns);
        }
        if (status < 0)
            return status;
    }
    return kTmmOk;
}

// What the mask byte of a pixel does to a merge: the incoming pixel replaces
// the stored one, the stored one stays, or the two are weighed.
enum class MaskMerge { Replace, Keep, Weigh };

// In smooth mode only 255 and 0 are clear cases and anything between is weighed. In hard mode the
// border is 128, so Weigh is never returned: a byte of 200 is weighed in the first mode and
// replaces in the second, and 127 keeps.
inline MaskMerge MergeFor(uint8_t m)
{
    if (g_smoothBlend)
        return m == 255 ? MaskMerge::Replace : (m == 0 ? MaskMerge::Keep : MaskMerge::Weigh);
    return m >= 128 ? MaskMerge::Replace : MaskMerge::Keep;
}

// Weighs a run of pixels: each channel byte by its pixel's mask weight, as
// Blend does. The weights are spread over the bytes first, a chunk at a
// time, so that the weighing runs on whole vectors of 16-bit lanes (the
// sum stays below 65536).
template <int N>
void WeighPixels(uint8_t* to, const uint8_t* in, const uint8_t* mask, int count)
{
    constexpr int kChunk = 256;
    // With four channels this is 2 KB of stack, fixed by the chunk and not by the length of the
    // run.
    uint16_t weights[kChunk * N];
    for (int start = 0; start < count; start += kChunk) {
        const int pixels = count - start < kChunk ? count - start : kChunk;
        // Repeats each pixel's weight once per channel. For three channels the mask bytes 255 and
        // 0 become 256, 256, 256, 0, 0, 0, after which the loop need not know where a pixel
        // begins.
        for (int i = 0; i < pixels; ++i)
            for (int c = 0; c < N; ++c)
                weights[i * N + c] = kWeights.w[mask[start + i]];
        uint8_t* t = to + static_cast<size_t>(start) * N;
        const uint8_t* s = in + static_cast<size_t>(start) * N;
#ifdef VL_CPU_X86
        if (CpuHasAvx2()) {
            WeighEachAvx2(t, s, weights, static_cast<size_t>(pixels) * N);
            continue;
        }
#endif
        WeighEach(t, s, weights, static_cast<size_t>(pixels) * N);
    }
}

// Weighs a run of bytes whose pixels share one mask weight: the same sum as
// Blend.
inline void WeighBytes(uint8_t* to, const uint8_t* in, size_t count, uint16_t weight)
{
    // The weight goes to the first source, so the incoming bytes come first and the stored ones
    // second. Passing the target as the second source selects the in-place form.
    WeighRegionBytes(to, in, to, count, weight);
}

// Pixels in a row under one mask byte from which a run is weighed with one
// weight rather than with the weights spread over its bytes.
constexpr int kLongMaskRun = 16;

// The end of the run of equal mask bytes that starts at `i`.
inline int MaskRunEnd(const uint8_t* mask, int i, int count)
{
    const uint8_t m = mask[i];
    // The product repeats the byte eight times, so 0x80 becomes 0x8080808080808080. All bytes
    // being equal, the comparison does not depend on byte order, and the memcpy below allows any
    // alignment.
    const uint64_t same = 0x0101010101010101ull * m;
    int end = i + 1;
    // Eight bytes at a time while they all match, then byte by byte.
    while (end + 8 <= count) {
        uint64_t word;
        std::memcpy(&word, mask + end, 8);
        if (word != same)
            break;
        end += 8;
    }
    while (end < count && mask[end] == m)
        ++end;
    return end;
}

// Smooth merge by the stored mask, a run of equal mask bytes at a time: a
// long run under 255 is copied, under 0 left, under any other byte weighed
// with its one weight; stretches of short runs are weighed pixel by pixel
// (weighing at 256 and at 0 copies and keeps, so they need no sorting).
template <int N>
void MergeSmoothRuns(uint8_t* stored, const uint8_t* mask, const uint8_t* in, int count)
{
    // Runs of 5, 3 and 40 equal mask bytes are handled in two steps: the first 8 pixels are
    // weighed together with spread weights, and the 40 as one run. Every round moves i forward by
    // at least one pixel, so the loop ends.
    int i = 0;
    while (i < count) {
        const int end = MaskRunEnd(mask, i, count);
        if (end - i >= kLongMaskRun) {
            const uint8_t m = mask[i];
            uint8_t* to = stored + static_cast<size_t>(i) * N;
            const uint8_t* from = in + static_cast<size_t>(i) * N;
            const size_t bytes = static_cast<size_t>(end - i) * N;
            if (m == 255)
                std::memcpy(to, from, bytes);
            else if (m != 0)
                WeighBytes(to, from, bytes, kWeights.w[m]);
            i = end;
            continue;
        }
        // Short runs up to the next long one.
        int stop = end;
        while (stop < count) {
            const int next = MaskRunEnd(mask, stop, count);
            if (next - stop >= kLongMaskRun)
                break;
            // A short run joins the stretch whatever its byte is. A 255 or 0 among them still
            // copies or keeps exactly, since their weights are 256 and 0.
            stop = next;
        }
        WeighPixels<N>(stored + static_cast<size_t>(i) * N, in + static_cast<size_t>(i) * N, mask + i, stop - i);
        i = stop;
    }
}

// Merges `count` incoming pixels of N channels (`per` bytes apart, the
// caller's mask byte first when `callerMask`) into the stored pixels by the
// mask bytes, and takes the caller's mask bytes into `mask`. A pixel weighed
// at 256 or 0 would come out as the incoming or the stored one, so those are
// copied or left, a run at a time.
template <int N>
void MergePixels(uint8_t* stored, uint8_t* mask, const uint8_t* in, int per, int count, bool callerMask)
{
    // Each pixel brings its own mask byte, so pixels are decided one at a time and the pixel data
    // lies one byte further on.
    if (callerMask) {
        for (int i = 0; i < count; ++i) {
            const uint8_t* px = in + static_cast<size_t>(i) * per;
            const uint8_t m = px[0];
            uint8_t* to = stored + static_cast<size_t>(i) * N;
            switch (MergeFor(m)) {
            case MaskMerge::Replace: std::memcpy(to, px + 1, N); break;
            case MaskMerge::Weigh:
                for (int c = 0; c < N; ++c)
                    to[c] = Blend(to[c], px[1 + c], kWeights.w[m]);
                break;
            case MaskMerge::Keep: break;
            }
            // The byte is taken even when the pixel is kept, so that mask holds the whole band
            // when it is written to the mask plane afterwards.
            mask[i] = m;
        }
        return;
    }
    if (g_smoothBlend) {
        MergeSmoothRuns<N>(stored, mask, in, count);
        return;
    }
    // Only hard mode gets here, so a run either replaces or keeps and no weighing is needed. Bytes
    // count as equal by what they do: 130 and 250 fall into the same run and are copied together.
    int i = 0;
    while (i < count) {
        const MaskMerge merge = MergeFor(mask[i]);
        int end = i + 1;
        while (end < count && MergeFor(mask[end]) == merge)
            ++end;
        if (merge == MaskMerge::Replace)
            std::memcpy(stored + static_cast<size_t>(i) * N, in + static_cast<size_t>(i) * N,
                        static_cast<size_t>(end - i) * N);
        i = end;
    }
}

// A band merged into the tiles in place by the stored mask: the incoming
// pixels and the mask bytes of the band, `columns` a row, and the one weight
// of a band under one mask byte (-1 when the bytes differ, 256 when every
// pixel is replaced). With `other`, the incoming pixels are first weighed
// with the pixels there by `pairWeight`.
struct RowMergeJob {
    const uint8_t* in;
    const uint8_t* mask;
    // This is the row length of in, other and mask, in pixels. It belongs to the whole rectangle
    // and not to the piece of a tile being merged.
    int columns;
    int weight;
    const uint8_t* other = nullptr;
    uint16_t pairWeight = 256;
};

template <int N>
void MergeInto(uint8_t* pixels, const uint8_t* in, const RowMergeJob& job, size_t at, int count)
{
    // With a single weight the mask bytes are not looked at, which matters because they may be
    // unset or the pointer null. The cast in the other branch is harmless: without a caller's mask
    // MergePixels only reads them.
    if (job.weight >= 0)
        WeighBytes(pixels, in, static_cast<size_t>(count) * N, static_cast<uint16_t>(job.weight));
    else
        MergePixels<N>(pixels, const_cast<uint8_t*>(job.mask + at), in, N, count, false);
}

template <int N>
void MergeRow(uint8_t* pixels, int rectRow, int rectColumn, int count, void* user)
{
    const RowMergeJob& job = *static_cast<const RowMergeJob*>(user);
    // A row reaches this in pieces, one per tile, with positions counted from the rectangle. In a
    // rectangle of 300 columns, row 2 and column 128 give pixel 728, which is byte 2184 at three
    // channels.
    const size_t at = static_cast<size_t>(rectRow) * job.columns + rectColumn;
    const uint8_t* in = job.in + at * N;
    if (job.other == nullptr) {
        MergeInto<N>(pixels, in, job, at, count);
        return;
    }
    const uint8_t* other = job.other + at * N;
    // Every pixel is replaced, so the weighed pair can go straight into the tile.
    if (job.weight == 256) {
        WeighRegionBytes(pixels, in, other, static_cast<size_t>(count) * N, job.pairWeight);
        return;
    }
    // Weighed a piece at a time in room of its own, then merged.
    constexpr int kRoomPixels = 256;
    // The weighed pair needs a place apart from the tile, because the stored pixels are still
    // wanted when the mask merges the two.
    uint8_t room[kRoomPixels * N];
    for (int start = 0; start < count; start += kRoomPixels) {
        const int part = count - start < kRoomPixels ? count - start : kRoomPixels;
        WeighRegionBytes(room, in + static_cast<size_t>(start) * N, other + static_cast<size_t>(start) * N,
                         static_cast<size_t>(part) * N, job.pairWeight);
        MergeInto<N>(pixels + static_cast<size_t>(start) * N, room, job, at + start, part);
    }
}

// Any count other than 1 or 3 gets the four-channel form, which would step wrongly through a
// two-channel image. Callers therefore check for 1, 3 or 4 beforehand.
TmmRowMerge RowMergeFor(int n) { return n == 1 ? MergeRow<1> : (n == 3 ? MergeRow<3> : MergeRow<4>); }

// Whether every mask byte merges the same way, `merge`.
bool AllMerge(const uint8_t* mask, int count, MaskMerge merge)
{
    // Stops at the first byte that differs, so a mixed mask usually costs little. An empty band
    // counts as merging either way.
    for (int i = 0; i < count; ++i)
        if (MergeFor(mask[i]) != merge)
            return false;
    return true;
}

// The same merge for 1-bit images, whose pixels and mask go through the
// interleaved pixel-with-mask layout.
int16_t WriteBlendedBilevelPixels(TmmRegionBuffer* b, const uint8_t* data, int rows, int columns)
{
    const uint8_t channels = ImageChannels(b);
    const int n = Popcount(channels);
    const bool callerMask = (b->requestedPlanes & kTmmMaskPlaneBit) != 0;
    const int per = n + (callerMask ? 1 : 0);
    // The mask is read and written with the pixels, so each pixel is its mask byte followed by n
    // channel bytes. This keeps to n + 1 bytes a pixel and still fits the work area with four
    // channels.
    const uint8_t storedMask = static_cast<uint8_t>(channels | kTmmMaskPlaneBit);
    const int bandRows = BandRows(columns);
    if (bandRows == 0)
        return kTmmLayoutNotSupported;
    const bool merge = n == 1 || n == 3 || n == 4;
    for (int r = 0; r < rows; r += bandRows) {
        const int band = rows - r < bandRows ? rows - r : bandRows;
        const int count = band * columns;
        int16_t status = TmmSelectImage(b->image);
        if (status >= 0)
            status = TmmGetPixelRect(g_work, b->top + r, b->left, band, columns, storedMask);
        if (status < 0)
            return status;
        if (!merge)
            continue;
        const uint8_t* in = data + static_cast<size_t>(r) * columns * per;
        for (int i = 0; i < count; ++i) {
            uint8_t* stored = g_work + static_cast<size_t>(i) * (n + 1);
            const uint8_t* px = in + static_cast<size_t>(i) * per;
            // The weight comes from the caller's byte when there is one and from the image
            // otherwise. Only a caller's byte is then put back as the new mask.
            const uint8_t m = callerMask ? px[0] : stored[0];
            const uint8_t* values = px + (callerMask ? 1 : 0);
            if (g_smoothBlend) {
                const int w = kWeights.w[m];
                for (int c = 0; c < n; ++c)
                    stored[1 + c] = Blend(stored[1 + c], values[c], w);
            } else if (m >= 128) {
                std::memcpy(stored + 1, values, static_cast<size_t>(n));
            }
            if (callerMask)
                stored[0] = m;
        }
        status = TmmPutPixelRect(g_work, b->top + r, b->left, band, columns, storedMask);
        if (status < 0)
            return status;
    }
    return kTmmOk;
}

// Merges whole pixels through the mask when the requested channels are the
// image's own. Each band reads the mask plane and the stored pixels apart so
// that every copy is a straight one. A band whose mask replaces every pixel
// needs no stored pixels at all, one whose mask keeps every pixel is left
// alone, and the mask plane is written only when the caller brings mask
// bytes: merging by the stored mask leaves it as it was.
int16_t WriteBlendedPixels(TmmRegionBuffer* b, const uint8_t* data, int rows, int columns)
{
    const TmmImageRecord* record = TmmGetImageRecord(b->image);
    if (record != nullptr && record->depth == 1)
        return WriteBlendedBilevelPixels(b, data, rows, columns);
    const uint8_t channels = ImageChannels(b);
    const int n = Popcount(channels);
    const bool callerMask = (b->requestedPlanes & kTmmMaskPlaneBit) != 0;
    const int per = n + (callerMask ? 1 : 0);
    const int bandRows = BandRows(columns);
    if (bandRows == 0)
        return kTmmLayoutNotSupported;
    const bool merge = n == 1 || n == 3 || n == 4;
    const int16_t maskHandle = PlaneHandle(b, kTmmMaskPlaneBit);
    uint8_t* stored = g_work;
    // The stored pixels take up to four bytes each from the start of the work area, and the mask
    // follows behind the largest such band, so the two never overlap.
    uint8_t* mask = g_work + kMaskBand;
    for (int r = 0; r < rows; r += bandRows) {
        const int band = rows - r < bandRows ? rows - r : bandRows;
        const int count = band * columns;
        const int row = b->top + r;
        const uint8_t* in = data + static_cast<size_t>(r) * columns * per;
        int16_t status = ReadMaskRect(maskHandle, mask, row, b->left, band, columns, callerMask);
        if (status < 0)
            return status;
        if (!merge)
            continue;
        // Incoming pixels without mask bytes that all replace the stored
        // ones are written as they are; those that all keep them, not at all.
        const bool uniform = TmmLastReadWasUniform();
        // When the read was uniform this one byte speaks for the whole band and the mask bytes may
        // not have been filled in, so each test below looks at uniform first.
        const uint8_t uniformByte = TmmLastUniformFillByte();
        const bool direct = !callerMask &&
                            (uniform ? MergeFor(uniformByte) == MaskMerge::Replace
                                     : AllMerge(mask, count, MaskMerge::Replace));
        if (!callerMask && !direct &&
            (uniform ? MergeFor(uniformByte) == MaskMerge::Keep : AllMerge(mask, count, MaskMerge::Keep)))
            continue;
        if (!direct && !callerMask) {
            // Merged into the tiles in place, a row piece at a time.
            RowMergeJob job{in, mask, columns, uniform ? kWeights.w[uniformByte] : -1};
            // Reading the mask left the mask plane selected, so without this the merge would go to
            // the wrong plane.
            status = TmmSelectImage(b->image);
            if (status >= 0) {
                status = TmmMergePixelRect(row, b->left, band, columns, RowMergeFor(n), &job);
            }
            if (status < 0)
                return status;
            continue;
        }
        // Only a band with the caller's mask bytes still comes this way; the others were merged in
        // place, skipped or are direct.
        if (!direct) {
            status = TmmSelectImage(b->image);
            if (status >= 0)
                status = TmmGetPixelRect(stored, row, b->left, band, columns, channels);
            if (status < 0)
                return status;
        }
        if (!direct) {
            switch (n) {
            case 1: MergePixels<1>(stored, mask, in, per, count, callerMask); break;
            case 3: MergePixels<3>(stored, mask, in, per, count, callerMask); break;
            default: MergePixels<4>(stored, mask, in, per, count, callerMask); break;
            }
        }
        status = TmmSelectImage(b->image);
        // A direct band has no caller's mask, so its pixels lie n bytes apart and can be written
        // from the buffer unchanged. The mask plane follows only after the pixels have been
        // written successfully.
        if (status >= 0)
            status = TmmPutPixelRect(direct ? in : stored, row, b->left, band, columns, channels);
        if (status >= 0 && callerMask) {
            status = TmmSelectImage(maskHandle);
            if (status >= 0)
                status = TmmPutPlaneRect(mask, row, b->left, band, columns);
        }
        if (status < 0)
            return status;
    }
    return kTmmOk;
}

} // namespace

// Computes (a * weight + b * (256 - weight)) >> 8 for each byte, so weight belongs to a. The
// target may be b itself but must not overlap a or b in any other way, as the narrower forms
// promise the compiler.
void WeighRegionBytes(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t count, uint16_t weight)
{
    // Above 256 the result goes beyond a, away from b: with a = 200, b = 100 and weight 300 it is
    // (60000 - 4400) >> 8 = 217. The second factor is negative, which the 16-bit forms cannot
    // carry, and a result outside 0 to 255 wraps.
    if (weight > 256) {
        for (size_t k = 0; k < count; ++k)
            out[k] = static_cast<uint8_t>((a[k] * weight + b[k] * (256 - weight)) >> 8);
        return;
    }
#ifdef VL_CPU_X86
    if (CpuHasAvx512Bytes()) {
        WeighApartAvx512(out, a, b, count, weight);
        return;
    }
    if (CpuHasAvx2()) {
        if (out == b)
            WeighInPlaceAvx2(out, a, count, weight);
        else
            WeighApartAvx2(out, a, b, count, weight);
        return;
    }
#endif
    if (out == b)
        WeighInPlace(out, a, count, weight);
    else
        WeighApart(out, a, b, count, weight);
}

// The table has 256 entries, one per mask byte, for callers that want to weigh exactly as Blend
// does here.
const uint16_t* GetMaskWeightTable() { return kWeights.w; }

// The mode is global, so it applies to all open buffers from the next call on. A caller that
// changes it for one image has to set it back.
void SetSmoothMaskBlend(int smooth) { g_smoothBlend = smooth != 0 ? 1 : 0; }

int GetSmoothMaskBlend() { return g_smoothBlend; }

// Above 3072 KB of tiled memory a buffer gets 589824 bytes, four times the smaller size.
uint32_t DefaultRegionBufferSize() { return TmmGetMaximumMemoryKB() > 3072 ? 589824u : 147456u; }

int16_t PrepareRegionWorkArea()
{
    // May be called as often as wanted; only the first call allocates. After a failure both
    // pointers are null again, so a later call can try once more.
    if (g_work)
        return kTmmOk;
    g_workBlock = TmmAllocBlock(kRegionWorkAreaBytes);
    g_work = g_workBlock ? static_cast<uint8_t*>(TmmLockBlock(g_workBlock)) : nullptr;
    if (!g_work) {
        if (g_workBlock)
            TmmFreeBlock(g_workBlock);
        g_workBlock = nullptr;
        return kStatusOutOfMemory;
    }
    return kTmmOk;
}

void ReleaseRegionWorkArea()
{
    // The band routines use g_work without testing it, so this belongs after the last buffer is
    // closed. The next OpenTmmRegionBuffer allocates the area again.
    ReleaseViewCopy();
    if (!g_workBlock)
        return;
    TmmUnlockBlock(g_workBlock);
    TmmFreeBlock(g_workBlock);
    g_workBlock = nullptr;
    g_work = nullptr;
}

int OpenTmmRegionBufferCount() { return g_openCount; }

TmmRegionBuffer* OpenTmmRegionBuffer(int16_t handle, uint32_t bytes, uint8_t layout)
{
    if (g_openCount >= kMaxRegionBuffers)
        return nullptr;
    if (PrepareRegionWorkArea() < 0)
        return nullptr;
    // The budget is lowered before the block is asked for, and raised again by the same amount if
    // no block comes. CloseTmmRegionBuffer gives it back otherwise.
    LowerMemoryBudget(bytes);
    void* block = TmmAllocBlock(bytes);
    uint8_t* data = block ? static_cast<uint8_t*>(TmmLockBlock(block)) : nullptr;
    if (!data) {
        if (block)
            TmmFreeBlock(block);
        RaiseMemoryBudget(bytes);
        return nullptr;
    }
    // Buffers are closed in the reverse order of opening, so the first free
    // record is the one after those open; taking the first free one also
    // keeps a buffer closed out of order from being handed out twice.
    int index = 0;
    // This ends because the count checked above says that at least one record is still free.
    while (g_buffers[index].size != 0)
        ++index;
    TmmRegionBuffer* b = &g_buffers[index];
    *b = TmmRegionBuffer{};
    g_blocks[index] = block;
    ++g_openCount;
    b->data = data;
    // A size of 0 would mark the record as free and let it be handed out again, so an empty buffer
    // is entered as 1.
    b->size = bytes == 0 ? 1 : bytes;
    b->layout = layout;
    b->reserved0 = 0xFF;
    b->reserved1 = 0;
    b->image = SlotOf(handle);
    b->status = kRegionNoBuffer;
    // With an unknown view the buffer is returned unbound, its status still kRegionNoBuffer. A
    // failed bind below also returns the buffer, so a non-null result alone does not mean that it
    // can be read.
    if ((layout & 0x0F) > 4)
        return b;
    RebindTmmRegionBuffer(b, handle);
    return b;
}

namespace {

void DropHold(const TmmRegionBuffer* b)
{
    // The index is worked out from the address, and the range test leaves alone any record that is
    // not one of the array's. Clearing the entry afterwards keeps the same hold from being dropped
    // twice.
    const ptrdiff_t index = b - g_buffers;
    if (index < 0 || index >= kMaxRegionBuffers || g_held[index] == 0)
        return;
    TmmDropImageHold(g_held[index]);
    g_held[index] = 0;
}

void Hold(const TmmRegionBuffer* b)
{
    const ptrdiff_t index = b - g_buffers;
    if (index < 0 || index >= kMaxRegionBuffers)
        return;
    // The handle is also noted in g_held, so the right hold is dropped later even if b->image has
    // been changed by then.
    TmmHoldImage(b->image);
    g_held[index] = b->image;
}

} // namespace

int16_t RebindTmmRegionBuffer(TmmRegionBuffer* b, int16_t handle)
{
    // The old image is let go first, since Hold would write over the only note of it. If the new
    // image cannot be selected the buffer holds nothing and has no planes, and CheckRequest
    // refuses its requests until it is bound again.
    DropHold(b);
    b->image = SlotOf(handle);
    b->availablePlanes = 0;
    int16_t status = TmmSelectImage(b->image);
    if (status < 0) {
        b->status = status;
        return status;
    }
    Hold(b);
    // Each of the eight handles may have a record of its own, and together their bits say what can
    // be asked for. If the image's planes change, the buffer has to be bound again to see it.
    for (int plane = 0; plane < 8; ++plane) {
        const TmmImageRecord* record = TmmGetImageRecord(static_cast<int16_t>(b->image + plane));
        if (record)
            b->availablePlanes |= record->planeBits;
    }
    b->status = kTmmOk;
    return kTmmOk;
}

int16_t CloseTmmRegionBuffer(TmmRegionBuffer* b)
{
    // A pointer from elsewhere and a buffer already closed are both reported and left alone, so a
    // second close cannot upset the count or the budget.
    const bool ours = b >= g_buffers && b < g_buffers + kMaxRegionBuffers;
    if (!ours || b->size == 0) {
        ReportErrorCode(kStatusOutOfMemory, kStatusOutOfMemory);
        return kTmmInvalidHandle;
    }
    DropHold(b);
    // The budget is raised while size still tells by how much; only then is size set to 0, which
    // frees the record.
    RaiseMemoryBudget(b->size);
    --g_openCount;
    // The view copy goes with the last open buffer, while the work area stays until
    // ReleaseRegionWorkArea.
    if (g_openCount == 0)
        ReleaseViewCopy();
    b->size = 0;
    for (int i = 0; i < kMaxRegionBuffers; ++i) {
        if (g_blocks[i] && &g_buffers[i] == b) {
            TmmUnlockBlock(g_blocks[i]);
            TmmFreeBlock(g_blocks[i]);
            g_blocks[i] = nullptr;
        }
    }
    b->data = nullptr;
    return kTmmOk;
}

int RegionBytesPerPixel(const TmmRegionBuffer* b) { return ViewBytes(b); }

int16_t ReadTmmRegion(TmmRegionBuffer* b)
{
    int16_t status = CheckRequest(b);
    if (status < 0)
        return Finish(b, status);
    int rows = b->bottom - b->top;
    int columns = b->right - b->left;
    if (b->rowScale != 256 || b->columnScale != 256) {
        // Scales are in 256ths and round up, so that a part of a row still gets a row: 101 rows at
        // scale 128 give (12928 + 255) / 256 = 51.
        rows = (b->rowScale * rows + 255) / 256;
        columns = (b->columnScale * columns + 255) / 256;
    }
    if (rows < 0 || columns < 0)
        return Finish(b, kTmmOutOfBounds);
    // WriteTmmRegion goes by these two fields and not by the rectangle, so they are set before the
    // size test, even when that test then fails.
    b->rows = static_cast<int16_t>(rows);
    b->columns = static_cast<int16_t>(columns);
    if (b->size < NeededBytes(b, rows, columns))
        return Finish(b, kTmmBufferTooSmall);
    status = ReadStored(b, rows, columns);
    if (status < 0)
        return Finish(b, status);
    if (IsColourView(b))
        ToView(b, b->data, rows * columns);
    return Finish(b, kTmmOk);
}

int16_t WriteTmmRegion(TmmRegionBuffer* b)
{
    int16_t status = CheckRequest(b);
    if (status < 0)
        return Finish(b, status);
    // Reading through this view turned four channels into RGB and there is no way back here, so
    // only a single plane can be written.
    if (ImageChannels(b) == 0x0F && View(b) == kRegionRgbView && Popcount(b->requestedPlanes & kTmmChannelBits) > 1)
        return Finish(b, kTmmLayoutNotSupported);
    // The counts come from the last read or from SetTmmRegionRect. Changing only the rectangle in
    // between moves the write but does not resize it.
    const int rows = b->rows, columns = b->columns;
    if (rows < 0 || columns < 0)
        return Finish(b, kTmmOutOfBounds);
    const uint64_t needed = NeededBytes(b, rows, columns);
    if (b->size < needed)
        return Finish(b, kTmmBufferTooSmall);

    // The views convert a copy back to the stored layout so that the
    // caller's pixels stay as they were.
    uint8_t* copy = nullptr;
    const size_t viewBytes = static_cast<size_t>(ViewBytes(b)) * rows * columns;
    if (IsColourView(b)) {
        copy = ViewCopyArea(viewBytes);
        if (!copy)
            return Finish(b, kStatusOutOfMemory);
        // The saved pixels let the conversion run in the caller's buffer, which NeededBytes has
        // shown to be large enough for both forms.
        std::memcpy(copy, b->data, viewBytes);
        FromView(b, b->data, rows * columns);
    }
    // The four-channel write hook has nothing to do here.
    const uint8_t channels = ImageChannels(b);
    // Setting the layout flag is not enough: an image without a mask plane is written plainly.
    const bool masked = (b->layout & kRegionMaskBlend) && (b->availablePlanes & kTmmMaskPlaneBit);
    if (!masked)
        status = WritePlain(b, b->data, rows, columns);
    else if ((b->requestedPlanes & kTmmChannelBits) != channels)
        status = WriteBlendedPlanes(b, b->data, rows, columns);
    else
        status = WriteBlendedPixels(b, b->data, rows, columns);
    // The view is put back after a failed write too, so the caller can go on working with the
    // buffer either way.
    if (copy)
        std::memcpy(b->data, copy, viewBytes);
    return Finish(b, status < 0 ? status : kTmmOk);
}

int16_t WriteWeighedTmmRegion(TmmRegionBuffer* b, const uint8_t* a, const uint8_t* other, uint16_t weight)
{
    const int rows = b->rows, columns = b->columns;
    const TmmImageRecord* record = TmmGetImageRecord(b->image);
    const uint8_t channels = ImageChannels(b);
    const int n = Popcount(channels);
    // The short way needs tiles that hold exactly the bytes of the sources: 8-bit, unscaled, the
    // image's own channels and no view in between. Otherwise the pair is weighed into the buffer
    // and written as usual. The buffer's bytes are changed only on that long way, so callers
    // should not count on finding the result there.
    const bool direct = CheckRequest(b) == kTmmOk && record != nullptr && record->depth == 8 && !IsColourView(b) &&
                        View(b) != kRegionRgbView && b->requestedPlanes == channels && (n == 1 || n == 3 || n == 4) &&
                        b->rowScale == 256 && b->columnScale == 256 && rows >= 0 && columns >= 0 && weight <= 256 &&
                        b->size >= NeededBytes(b, rows, columns);
    if (!direct) {
        WeighRegionBytes(b->data, a, other, static_cast<size_t>(ViewBytes(b)) * (rows < 0 ? 0 : rows) *
                                                (columns < 0 ? 0 : columns),
                         weight);
        return WriteTmmRegion(b);
    }
    const bool masked = (b->layout & kRegionMaskBlend) && (b->availablePlanes & kTmmMaskPlaneBit);
    if (!masked) {
        // No mask is given because weight 256 keeps it from being looked at. Every pixel becomes
        // the weighed pair.
        RowMergeJob job{a, nullptr, columns, 256, other, weight};
        int16_t status = TmmSelectImage(b->image);
        if (status >= 0)
            status = TmmMergePixelRect(b->top, b->left, rows, columns, RowMergeFor(n), &job);
        return Finish(b, status < 0 ? status : kTmmOk);
    }
    const int bandRows = BandRows(columns);
    if (bandRows == 0)
        return Finish(b, rows == 0 ? kTmmOk : kTmmLayoutNotSupported);
    const int16_t maskHandle = PlaneHandle(b, kTmmMaskPlaneBit);
    uint8_t* mask = g_work + kMaskBand;
    for (int r = 0; r < rows; r += bandRows) {
        const int band = rows - r < bandRows ? rows - r : bandRows;
        const int count = band * columns;
        const int row = b->top + r;
        // Both sources cover the whole rectangle without gaps, so the same offset finds the start
        // of the band in each.
        const size_t skip = static_cast<size_t>(r) * columns * n;
        int16_t status = ReadMaskRect(maskHandle, mask, row, b->left, band, columns, false);
        if (status < 0)
            return Finish(b, status);
        const bool uniform = TmmLastReadWasUniform();
        const uint8_t uniformByte = TmmLastUniformFillByte();
        const bool replaced = uniform ? MergeFor(uniformByte) == MaskMerge::Replace
                                      : AllMerge(mask, count, MaskMerge::Replace);
        if (!replaced && (uniform ? MergeFor(uniformByte) == MaskMerge::Keep : AllMerge(mask, count, MaskMerge::Keep)))
            continue;
        // The first weight settles how the pair meets the stored pixels, by the mask; the last one
        // how the two sources are mixed. With mask 128 throughout and a pair weight of 64, a
        // quarter of a and three quarters of other are merged at 129 / 256.
        RowMergeJob job{a + skip, mask, columns, replaced ? 256 : (uniform ? kWeights.w[uniformByte] : -1),
                        other + skip, weight};
        status = TmmSelectImage(b->image);
        if (status >= 0)
            status = TmmMergePixelRect(row, b->left, band, columns, RowMergeFor(n), &job);
        if (status < 0)
            return Finish(b, status);
    }
    return Finish(b, kTmmOk);
}

namespace {

bool MasksWrites(const TmmRegionBuffer* b)
{
    return (b->layout & kRegionMaskBlend) && (b->availablePlanes & kTmmMaskPlaneBit);
}

// A stamp painted in place through the stored mask: each band is gathered
// from its tiles, painted whole as one piece, and merged back into the tiles
// by the mask bytes as a masked write merges it.
struct MaskedBandJob {
    TmmBandPaint paint;
    void* user;
    const uint8_t* mask;
    int columns;
    int weight; // the one weight of a mask of one byte, -1 when the bytes differ
    int n;
};

template <int N>
void MergeBandRow(uint8_t* tile, const uint8_t* painted, const uint8_t* mask, int count, int weight)
{
    if (weight >= 0)
        WeighBytes(tile, painted, static_cast<size_t>(count) * N, static_cast<uint16_t>(weight));
    else
        MergePixels<N>(tile, const_cast<uint8_t*>(mask), painted, N, count, false);
}

void PaintMaskedBand(const TmmBandPieces& band, void* user)
{
    const MaskedBandJob& job = *static_cast<const MaskedBandJob*>(user);
    // One block serves all calls, so the paint callback must not start another masked paint.
    // PaintTmmRegionInPlace has checked that the whole rectangle fits, so any band of it does too.
    static uint8_t block[kMaskBand];
    const size_t stride = static_cast<size_t>(job.columns) * job.n;
    size_t at = 0;
    // Lays the tile pieces side by side into full rows. For 300 columns the pieces may be 128, 128
    // and 44 wide, and at moves on by the bytes of each so that the next one joins without a gap.
    for (int i = 0; i < band.count; ++i) {
        const size_t bytes = static_cast<size_t>(band.columns[i]) * job.n;
        for (int r = 0; r < band.rows; ++r)
            CopyTileRowBytes(block + static_cast<size_t>(r) * stride + at, band.pixels[i] + r * band.rowBytes, bytes);
        at += bytes;
    }
    uint8_t* whole = block;
    // The painter sees one piece of the full width and need not know about tile borders. The tiles
    // still hold the old pixels at this point, which is what the merge needs.
    job.paint(TmmBandPieces{band.rectRow, band.rows, 1, &whole, &job.columns, stride}, job.user);
    int column = 0;
    for (int i = 0; i < band.count; ++i) {
        for (int r = 0; r < band.rows; ++r) {
            uint8_t* tile = band.pixels[i] + r * band.rowBytes;
            const uint8_t* painted = block + static_cast<size_t>(r) * stride + static_cast<size_t>(column) * job.n;
            // The mask covers the whole rectangle while the block covers only this band, so the
            // band's first row is added here but not for the painted pixels.
            const uint8_t* mask = job.mask + static_cast<size_t>(band.rectRow + r) * job.columns + column;
            switch (job.n) {
            case 1: MergeBandRow<1>(tile, painted, mask, band.columns[i], job.weight); break;
            case 3: MergeBandRow<3>(tile, painted, mask, band.columns[i], job.weight); break;
            default: MergeBandRow<4>(tile, painted, mask, band.columns[i], job.weight); break;
            }
        }
        column += band.columns[i];
    }
}

} // namespace

bool CanPaintTmmRegionInPlace(const TmmRegionBuffer* b, bool throughMask)
{
    const TmmImageRecord* record = TmmGetImageRecord(b->image);
    const uint8_t channels = ImageChannels(b);
    const int n = Popcount(channels);
    // Painting in place is possible only when a tile's bytes are the very bytes the painter would
    // find in the buffer. A buffer that writes through a mask also needs throughMask and 1, 3 or 4
    // channels, as the merge has no other forms.
    return CheckRequest(b) == kTmmOk && record != nullptr && record->depth == 8 && !IsColourView(b) &&
           !RgbOfFourChannels(b) && b->requestedPlanes == channels && ViewBytes(b) == StoredBytes(b) &&
           (!MasksWrites(b) || (throughMask && (n == 1 || n == 3 || n == 4))) && b->rowScale == 256 &&
           b->columnScale == 256;
}

int16_t PaintTmmRegionInPlace(TmmRegionBuffer* b, TmmBandPaint paint, void* user)
{
    if (!CanPaintTmmRegionInPlace(b, true))
        return kTmmLayoutNotSupported;
    // The size is taken from the rectangle and not from rows and columns, so no read has to come
    // first.
    const int rows = b->bottom - b->top, columns = b->right - b->left;
    MaskedBandJob job{paint, user, nullptr, columns, 256, StoredBytes(b)};
    if (MasksWrites(b)) {
        const size_t count = static_cast<size_t>(rows < 0 ? 0 : rows) * (columns < 0 ? 0 : columns);
        // The pixels must fit the static block and the mask the rest of the work area behind
        // kMaskBand. At three channels the first limit is 49152 / 3 = 16384 pixels, a square of
        // 128. A larger stamp is refused and has to be read, painted and written.
        if (count * job.n > kMaskBand || count > kRegionWorkAreaBytes - kMaskBand)
            return kTmmLayoutNotSupported;
        uint8_t* mask = g_work + kMaskBand;
        const int16_t status =
            ReadMaskRect(PlaneHandle(b, kTmmMaskPlaneBit), mask, b->top, b->left, rows, columns, false);
        if (status < 0)
            return Finish(b, status);
        const bool uniform = TmmLastReadWasUniform();
        const uint8_t uniformByte = TmmLastUniformFillByte();
        const int n = static_cast<int>(count);
        const bool replaced = uniform ? MergeFor(uniformByte) == MaskMerge::Replace
                                      : AllMerge(mask, n, MaskMerge::Replace);
        // A stamp the mask keeps out whole is left to the long way, which
        // works it without writing it.
        if (!replaced && (uniform ? MergeFor(uniformByte) == MaskMerge::Keep : AllMerge(mask, n, MaskMerge::Keep)))
            return Finish(b, kTmmLayoutNotSupported);
        job.mask = mask;
        job.weight = replaced ? 256 : (uniform ? kWeights.w[uniformByte] : -1);
    }
    int16_t status = TmmSelectImage(b->image);
    if (status >= 0) {
        // Weight 256 means that there is no mask or that it replaces everything, so the painter
        // works on the tiles directly. Anything else goes through the gathered block.
        status = job.weight == 256 ? TmmPaintPixelRectInPlace(b->top, b->left, rows, columns, paint, user)
                                   : TmmPaintPixelRectInPlace(b->top, b->left, rows, columns, PaintMaskedBand, &job);
    }
    return Finish(b, status < 0 ? status : kTmmOk);
}

int16_t WriteWeighedTmmImages(TmmRegionBuffer* b, int16_t a, int16_t other, uint16_t weight)
{
    // A refusal returns before anything is touched, b->status included, so the caller must go by
    // the returned value. A buffer that writes through its mask is refused as well.
    if (!CanPaintTmmRegionInPlace(b) || weight > 256)
        return kTmmLayoutNotSupported;
    struct Job {
        uint16_t weight;
        static void Row(uint8_t* pixels, const uint8_t* from, const uint8_t* before, size_t bytes, void* user)
        {
            WeighRegionBytes(pixels, from, before, bytes, static_cast<const Job*>(user)->weight);
        }
    } job{weight};
    int16_t status = TmmSelectImage(b->image);
    if (status >= 0)
        status = TmmCombinePixelRectInPlace(SlotOf(a), SlotOf(other), b->top, b->left, b->bottom - b->top,
                                            b->right - b->left, Job::Row, &job);
    return Finish(b, status < 0 ? status : kTmmOk);
}

int16_t FillTmmRegion(TmmRegionBuffer* b, const uint8_t* values)
{
    const uint8_t requested = b->requestedPlanes;
    if ((requested & b->availablePlanes) != requested || requested == 0)
        return Finish(b, kTmmLayoutNotSupported);
    const bool masked = (b->layout & kRegionMaskBlend) && (b->availablePlanes & kTmmMaskPlaneBit);
    const int rows = b->rows, columns = b->columns;
    // A single plane without masking is filled in one call. The mask plane takes this way even on
    // a masked buffer, because it is not weighed by itself when filled alone.
    if (Popcount(requested) == 1 && (!masked || requested == kTmmMaskPlaneBit)) {
        int16_t status = TmmSelectImage(PlaneHandle(b, requested));
        if (status >= 0)
            status = TmmFillPlaneRectForDepth(values[0], b->top, b->left, rows, columns);
        return Finish(b, status < 0 ? status : kTmmOk);
    }
    if (PrepareRegionWorkArea() < 0)
        return Finish(b, kStatusOutOfMemory);
    uint8_t* maskBlock = g_work;
    uint8_t* planeBlock = g_work + kFillBlockBytes;
    for (int r = 0; r < rows; r += kFillBlockSide) {
        const int blockRows = rows - r < kFillBlockSide ? rows - r : kFillBlockSide;
        for (int c = 0; c < columns; c += kFillBlockSide) {
            const int blockColumns = columns - c < kFillBlockSide ? columns - c : kFillBlockSide;
            const int row = b->top + r, column = b->left + c;
            const int count = blockRows * blockColumns;
            bool blockMasked = masked;
            if (masked) {
                // The mask is read once per block, before any plane of it is written. All planes
                // are therefore weighed by the mask as it was, even if the mask plane is among
                // those being filled.
                int16_t status = GetPlane(b, kTmmMaskPlaneBit, maskBlock, row, column, blockRows, blockColumns);
                if (status < 0)
                    return Finish(b, status);
                // A block under a mask of 255 everywhere is a plain fill.
                if (TmmLastReadWasUniform() && TmmLastUniformFillByte() == 255)
                    blockMasked = false;
            }
            int next = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const uint8_t planeBit = static_cast<uint8_t>(1u << bit);
                if (!(requested & planeBit))
                    continue;
                // The values are packed: one for each requested plane, from the lowest bit up. For
                // planes 0x05 values[0] goes to bit 0 and values[1] to bit 2.
                const uint8_t value = values[next++];
                int16_t status = TmmSelectImage(PlaneHandle(b, planeBit));
                if (status < 0)
                    return Finish(b, status);
                if (!blockMasked) {
                    status = TmmFillPlaneRectForDepth(value, row, column, blockRows, blockColumns);
                    if (status < 0)
                        return Finish(b, status);
                    continue;
                }
                status = TmmGetPlaneRect(planeBlock, row, column, blockRows, blockColumns);
                if (status < 0)
                    return Finish(b, status);
                // Hard mode (indexed planes, whose bytes are palette entry
                // numbers) takes the value or keeps the old byte, as masked
                // writes do there.
                for (int i = 0; i < count; ++i) {
                    const int m = maskBlock[i];
                    if (!g_smoothBlend) {
                        if (m >= 128)
                            planeBlock[i] = value;
                    } else if (m == 255) {
                        // The full mask is taken apart because the weight below is the mask byte
                        // itself: 200 over black at 255 would give 51000 / 256 = 199.
                        planeBlock[i] = value;
                    } else if (m != 0) {
                        planeBlock[i] = static_cast<uint8_t>((m * value + (256 - m) * planeBlock[i]) / 256);
                    }
                }
                status = TmmPutPlaneRect(planeBlock, row, column, blockRows, blockColumns);
                if (status < 0)
                    return Finish(b, status);
            }
        }
    }
    return Finish(b, kTmmOk);
}

int16_t FillRegionPlanes(TmmRegionBuffer* b, uint8_t value)
{
    uint8_t values[8];
    // Eight values are enough for any set of planes, since FillTmmRegion uses at most one per bit.
    std::memset(values, value, sizeof values);
    return FillTmmRegion(b, values);
}

int16_t ForEachImageTile(const ImagePlaneDescriptor* plane, const ShortRect& rect, int write, uint8_t layout,
                         uint8_t planes, ImageTileCallback callback, void* user)
{
    const int16_t slot = SlotOf(plane->tmmImage);
    const TmmImageRecord* base = TmmGetImageRecord(slot);
    if (!base || slot <= 0 || planes == 0)
        return kTmmInvalidHandle;
    // The rectangle is clipped to the plane first, and a request that lies wholly outside ends as
    // a success without calling back.
    int left = rect.left < 0 ? 0 : rect.left;
    int top = rect.top < 0 ? 0 : rect.top;
    int right = rect.right > plane->width ? plane->width : rect.right;
    int bottom = rect.bottom > plane->height ? plane->height : rect.bottom;
    if (base->depth == 1) {
        // Tiles of a 1-bit image count columns in bytes, so the left edge is rounded down and the
        // right one up. Pixels 10 to 20 become bytes 1 to 3, and on the direct way the callback
        // gets its rectangle in these units.
        left /= 8;
        right = (right + 7) / 8;
    }
    if (right <= left || bottom <= top)
        return kTmmOk;
    int16_t status = TmmSelectImage(slot);
    if (status < 0)
        return status;
    uint8_t available = 0;
    for (int p = 0; p < 8; ++p) {
        const TmmImageRecord* record = TmmGetImageRecord(static_cast<int16_t>(slot + p));
        if (record)
            available |= record->planeBits;
    }
    if ((planes & available) != planes)
        return kTmmLayoutNotSupported;
    const uint8_t channels = base->planeBits & kTmmChannelBits;
    const int n = Popcount(planes);
    const int pieceRows = (planes & kTmmChannelBits) ? base->tileHeight : kTmmSeparateTileRows / n;
    const int pieceColumnsInRecord = (planes & kTmmChannelBits) ? base->tileWidth : kTmmSeparateTileColumns / n;
    const int view = layout & 0x0F;
    // The callback can work on the tile itself only if nothing has to be converted, merged or
    // split into planes. A request for the mask always goes through a buffer.
    const bool direct = view != kRegionHsvView && view != kRegionLumaChromaView && !(layout & kRegionMaskBlend) &&
                        (planes & kTmmChannelBits) == channels && !(planes & kTmmMaskPlaneBit);

    if (direct) {
        const int bpp = base->depth == 1 ? 1 : base->BytesPerPixel();
        const int tileHeight = base->tileHeight, tileWidth = base->tileWidth;
        // Starts at the grid line at or before the rectangle, so with tiles of 128 rows a top of
        // 200 starts at 128. The pieces are then cut back to the rectangle.
        for (int tileTop = top / tileHeight * tileHeight; tileTop < bottom; tileTop += tileHeight) {
            for (int tileLeft = left / tileWidth * tileWidth; tileLeft < right; tileLeft += tileWidth) {
                const int pieceTop = tileTop > top ? tileTop : top;
                const int pieceLeft = tileLeft > left ? tileLeft : left;
                const int pieceBottom = tileTop + tileHeight < bottom ? tileTop + tileHeight : bottom;
                const int pieceRight = tileLeft + tileWidth < right ? tileLeft + tileWidth : right;
                // The callback may have selected another image, so the selection is renewed before
                // each lock.
                TmmSelectImage(slot);
                uint8_t* tile = TmmLockTile(pieceTop, pieceLeft, write != 0);
                if (!tile)
                    return kTmmCannotFree;
                // Points at the first wanted pixel and not at the tile's corner. The row step
                // handed to the callback remains that of the whole tile, as a clipped piece is
                // still stored among full rows.
                uint8_t* at =
                    tile + (static_cast<size_t>(pieceTop - tileTop) * tileWidth + (pieceLeft - tileLeft)) * bpp;
                const ShortRect piece(static_cast<int16_t>(pieceLeft), static_cast<int16_t>(pieceTop),
                                      static_cast<int16_t>(pieceRight), static_cast<int16_t>(pieceBottom));
                const int stop = callback(at, piece, tileWidth * bpp, user);
                // The tile is unlocked before the answer is looked at, so stopping early leaves no
                // tile locked.
                TmmUnlockTile();
                if (stop)
                    return 1;
            }
        }
        return kTmmOk;
    }

    // Buffered: pieces of the tile grid, cut into bands that keep the buffer
    // within 16384 bytes. Region buffers count 1-bit columns in pixels.
    int pieceColumns = pieceColumnsInRecord;
    if (base->depth == 1) {
        // The byte columns worked out above are undone, because a region buffer counts the columns
        // of 1-bit images in pixels.
        left = rect.left < 0 ? 0 : rect.left;
        right = rect.right > plane->width ? plane->width : rect.right;
        pieceColumns *= 8;
    }
    // A record that is never opened, used only to learn how many bytes one pixel needs in its
    // larger form.
    TmmRegionBuffer probe{};
    probe.layout = layout;
    probe.requestedPlanes = planes;
    probe.image = slot;
    const int per = NeededBytes(&probe, 1, 1) > 0 ? static_cast<int>(NeededBytes(&probe, 1, 1)) : n;
    // Pieces of 128 columns at 3 bytes give 16384 / 384 = 42 rows to a band. At least one row is
    // always taken, even if it goes beyond the 16384 bytes.
    int bandRows = 16384 / (per * pieceColumns);
    if (bandRows < 1)
        bandRows = 1;
    if (bandRows > pieceRows)
        bandRows = pieceRows;
    TmmRegionBuffer* buffer =
        OpenTmmRegionBuffer(slot, static_cast<uint32_t>(per) * bandRows * pieceColumns, layout);
    if (!buffer)
        return kTmmCannotFree;
    buffer->requestedPlanes = planes;
    int16_t result = kTmmOk;
    for (int tileTop = top / pieceRows * pieceRows; tileTop < bottom && result == kTmmOk; tileTop += pieceRows) {
        for (int tileLeft = left / pieceColumns * pieceColumns; tileLeft < right && result == kTmmOk;
             tileLeft += pieceColumns) {
            const int pieceLeft = tileLeft > left ? tileLeft : left;
            const int pieceRight = tileLeft + pieceColumns < right ? tileLeft + pieceColumns : right;
            const int tileBottom = tileTop + pieceRows < bottom ? tileTop + pieceRows : bottom;
            for (int bandTop = tileTop > top ? tileTop : top; bandTop < tileBottom && result == kTmmOk;
                 bandTop += bandRows) {
                const int bandBottom = bandTop + bandRows < tileBottom ? bandTop + bandRows : tileBottom;
                buffer->left = static_cast<int16_t>(pieceLeft);
                buffer->right = static_cast<int16_t>(pieceRight);
                buffer->top = static_cast<int16_t>(bandTop);
                buffer->bottom = static_cast<int16_t>(bandBottom);
                int16_t status = ReadTmmRegion(buffer);
                if (status < 0) {
                    result = status;
                    break;
                }
                const ShortRect piece(buffer->left, buffer->top, buffer->right, buffer->bottom);
                // A non-zero answer ends the walk before the write, so what the callback did to
                // this last piece is lost. Pieces written earlier stay changed.
                if (callback(buffer->data, piece, (pieceRight - pieceLeft) * ViewBytes(buffer), user)) {
                    result = 1;
                    break;
                }
                if (write && (status = WriteTmmRegion(buffer)) < 0)
                    result = status;
            }
        }
    }
    // Errors and stops inside the loops only set result and fall through to here, so the buffer is
    // closed and its budget returned in each case.
    CloseTmmRegionBuffer(buffer);
    return result;
}

// Sets rows and columns along with the rectangle, so a region can be written or filled without a
// read before it. They assume full scale, and the values must fit in 16 bits.
void SetTmmRegionRect(TmmRegionBuffer* buffer, int left, int top, int right, int bottom)
{
    buffer->left = static_cast<int16_t>(left);
    buffer->top = static_cast<int16_t>(top);
    buffer->right = static_cast<int16_t>(right);
    buffer->bottom = static_cast<int16_t>(bottom);
    buffer->rows = static_cast<int16_t>(bottom - top);
    buffer->columns = static_cast<int16_t>(right - left);
}

uint8_t RegionLayoutForDepth(int depth)
{
    // The thresholds are tried from the top, so 24 to 31 bits give the RGB view and anything below
    // 24, including 1 and 8, is passed through as stored.
    if (depth >= 32)
        return kRegionFourChannelHook;
    if (depth >= 24)
        return kRegionRgbView;
    return kRegionStoredLayout;
}
