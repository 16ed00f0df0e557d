/*
 * Holds stamping kernels that change the pixels under the brush mask, and bundles them into
 * function tables for the brush engine. A set's Prepare reports the flags it needs and readies its
 * state, an optional pick samples the plane, the stamp function does the work, and a teardown
 * drops the state. Most steps are fractional: the whole part is applied and shared noise decides
 * on one more unit, so weak masks still act over repeated stamps. The sharpen switch, scatter
 * sample and chosen effect live in file-wide variables, so one stroke at a time can use them.
 */
#include "tools/BrushKernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/convert/NoiseTable.h"
#include "tools/BrushKernelsRow.h"

namespace {

int BytesPerColourPixel(const BrushStrokeSettings* s) { return (s->OptionFlags & kOptionFourBytePixels) != 0 ? 4 : 3; }

// Walks the stamp: calls visit(pixel, source, mask byte) for every pixel
// whose mask byte is not 0.
template <typename Visit>
void ForEachMasked(const BrushStrokeSettings* s, uint8_t* pixels, const uint8_t* source, int rowStride,
                   int bytesPerPixel, Visit visit)
{
    // The mask is packed Width bytes to a row, while the pixels and the source advance by
    // rowStride.
    const uint8_t* mask = s->MaskPointer;
    if (mask == nullptr || pixels == nullptr || s->Width <= 0 || s->Height <= 0)
        return;
    for (int y = 0; y < s->Height; ++y) {
        uint8_t* p = pixels;
        const uint8_t* src = source;
        for (int x = 0; x < s->Width; ++x) {
            // Skipped pixels draw no noise either, as the drawing happens inside visit.
            if (mask[x] != 0)
                visit(p, src, mask[x]);
            p += bytesPerPixel;
            // A null source stays null for kernels that read only the pixel itself.
            if (src != nullptr)
                src += bytesPerPixel;
        }
        mask += s->Width;
        pixels += rowStride;
        if (source != nullptr)
            source += rowStride;
    }
}

// ---- Blend toward the source ----

bool PrepareBlendTowardSource(BrushStrokeSettings*, uint16_t* flags)
{
    *flags = kKernelClone | kKernelSourceRegion;
    return true;
}

void StampBlendTowardSource(BrushStrokeSettings* s, uint8_t* pixels, const uint8_t* source, int stride, int16_t,
                            int16_t)
{
    if (source == nullptr)
        return;
    // The source is the target here and there is no fixed colour; StampTowardColor passes the two
    // the other way round.
    MaskedStepStamp(pixels, source, stride, nullptr, s->MaskPointer, s->Width, s->Height, BytesPerColourPixel(s), 0);
}

// ---- One-byte kernels toward or up to the colour byte ----

bool PrepareNoFlags(BrushStrokeSettings*, uint16_t* flags)
{
    *flags = 0;
    return true;
}

// Goes with the two kernels that treat bytes 1 and 2 of a pixel as saturation and value; on other
// pixel layouts their arithmetic would mean nothing.
bool PrepareHsv(BrushStrokeSettings*, uint16_t* flags)
{
    *flags = kKernelHsvPixels;
    return true;
}

void StampTowardColor(BrushStrokeSettings* s, uint8_t* pixels, const uint8_t*, int stride, int16_t, int16_t)
{
    MaskedStepStamp(pixels, nullptr, stride, s->Color, s->MaskPointer, s->Width, s->Height, 1, 0);
}

// Raises bytes below the limit and leaves the others alone. The limit also stops the last step:
// 250 plus 8 with a limit of 252 ends at 252.
void StampLighten(BrushStrokeSettings* s, uint8_t* pixels, const uint8_t*, int stride, int16_t, int16_t)
{
    const int limit = s->Color[0];
    ForEachMasked(s, pixels, nullptr, stride, 1, [limit](uint8_t* p, const uint8_t*, uint8_t m) {
        if (*p < limit)
            *p = static_cast<uint8_t>(std::min(limit, *p + StrengthAmount(m)));
    });
}

// The mirror of StampLighten: with a limit of 100, a byte of 103 less 8 ends at 100, not 95.
void StampDarken(BrushStrokeSettings* s, uint8_t* pixels, const uint8_t*, int stride, int16_t, int16_t)
{
    const int limit = s->Color[0];
    ForEachMasked(s, pixels, nullptr, stride, 1, [limit](uint8_t* p, const uint8_t*, uint8_t m) {
        if (*p > limit)
            *p = static_cast<uint8_t>(std::max(limit, *p - StrengthAmount(m)));
    });
}

// Pixels are hue, saturation, value.
void StampBrightenDesaturate(BrushStrokeSettings* s, uint8_t* pixels, const uint8_t*, int stride, int16_t, int16_t)
{
    // Value rises first. Once it is 255, later stamps lower the saturation instead, down to 25, so
    // bright colours fade toward white but keep a trace of hue. One visit changes only one of the
    // two.
    ForEachMasked(s, pixels, nullptr, stride, 3, [](uint8_t* p, const uint8_t*, uint8_t m) {
        if (p[2] < 255)
            p[2] = static_cast<uint8_t>(std::min(255, p[2] + StrengthAmount(m)));
        else if (p[1] > 25)
            p[1] = static_cast<uint8_t>(std::max(25, p[1] - StrengthAmount(m)));
    });
}

void StampSaturateDarken(BrushStrokeSettings* s, uint8_t* pixels, const uint8_t*, int stride, int16_t, int16_t)
{
    // Saturation rises first and value falls once it is full. Pixels with a saturation of 64 or
    // less are darkened directly, so near-greys do not turn into strong colours; at 65 the
    // saturation rises instead.
    ForEachMasked(s, pixels, nullptr, stride, 3, [](uint8_t* p, const uint8_t*, uint8_t m) {
        if (p[1] == 255 || p[1] <= 64)
            p[2] = static_cast<uint8_t>(std::max(0, p[2] - StrengthAmount(m)));
        else
            p[1] = static_cast<uint8_t>(std::min(255, p[1] + StrengthAmount(m)));
    });
}

// ---- Sharpen ----

bool g_sharpenArmed = false;

bool PrepareSharpen(BrushStrokeSettings*, uint16_t* flags)
{
    // StampSharpen does nothing until this is set. The margin is requested because the kernel
    // reads all eight neighbours, also those of pixels on the stamp's edge.
    g_sharpenArmed = true;
    *flags = kKernelSourceRegion | kKernelMargin1;
    return true;
}

void TeardownSharpen() { g_sharpenArmed = false; }

void StampSharpen(BrushStrokeSettings* s, uint8_t* pixels, const uint8_t* source, int stride, int16_t, int16_t)
{
    if (!g_sharpenArmed || source == nullptr)
        return;
    // Working in place, the neighbours above and to the left may already be sharpened when they
    // are read, so the order of the pixels is part of the result.
    if (source == pixels) {
        // Reading the pixels as they change: a pixel at a time.
        ForEachMasked(s, pixels, source, stride, 1, [stride](uint8_t* p, const uint8_t* src, uint8_t m) {
            const uint8_t* above = src - stride;
            const uint8_t* below = src + stride;
            const int n = above[-1] + above[0] + above[1] + src[-1] + src[1] + below[-1] + below[0] + below[1];
            // Twice the centre less the mean of its neighbours pushes the pixel away from its
            // surroundings. A centre of 120 among neighbours of 100 has n = 800 and the target
            // 140; a centre of 200 would give 300 and is clamped to 255.
            const int target = std::clamp(2 * src[0] - (n >> 3), 0, 255);
            *p = MaskedStep(*p, static_cast<uint8_t>(target), m);
        });
        return;
    }
    const uint8_t* mask = s->MaskPointer;
    if (mask == nullptr || pixels == nullptr || s->Width <= 0 || s->Height <= 0)
        return;
    // With a separate source whole rows can be handed on, because the written pixels do not feed
    // the next ones.
    for (int r = 0; r < s->Height; ++r, mask += s->Width) {
        const size_t at = static_cast<size_t>(r) * stride;
        NeighbourStepRow(pixels + at, source + at, mask, s->Width, stride, 1, 0, true);
    }
}

// ---- Scatter ----

uint16_t g_scatterSeed = 0;
// Bytes copied from the plane by PickScatter; the stamps draw from this copy, not from the pixels
// they are changing.
std::vector<uint8_t> g_scatterSample;

bool PrepareScatter(BrushStrokeSettings*, uint16_t* flags)
{
    *flags = kKernelPickOnPress;
    return true;
}

void PickScatter(BrushStrokeSettings* s, const uint8_t* pixels, int16_t, int16_t)
{
    g_scatterSample.clear();
    // Gives the old sample's memory back even when the checks below end the pick without a new
    // one.
    g_scatterSample.shrink_to_fit();
    if (pixels == nullptr || s->Width <= 0 || s->Height <= 0)
        return;
    // Reads Width x Height bytes in one stretch, so the caller must pass a packed region without a
    // row stride.
    g_scatterSample.assign(pixels, pixels + static_cast<size_t>(s->Width) * s->Height);
}

// Does nothing until a pick has filled the sample. Each masked pixel gets a randomly drawn sample
// byte as its target and moves toward it by the mask's strength.
void StampScatter(BrushStrokeSettings* s, uint8_t* pixels, const uint8_t*, int stride, int16_t, int16_t)
{
    if (g_scatterSample.empty())
        return;
    const uint8_t* mask = s->MaskPointer;
    if (mask == nullptr || pixels == nullptr || s->Width <= 0 || s->Height <= 0)
        return;
    const uint32_t count = static_cast<uint32_t>(g_scatterSample.size());
    // The drawn bytes of a row first (the seed moves on under the mask
    // only), then the row steps toward them.
    constexpr int kChunk = 256;
    uint8_t targets[kChunk] = {};
    uint16_t seed = g_scatterSeed;
    for (int r = 0; r < s->Height; ++r, mask += s->Width)
        for (int x = 0; x < s->Width; x += kChunk) {
            const int n = std::min(kChunk, s->Width - x);
            for (int i = 0; i < n; ++i) {
                if (mask[x + i] == 0)
                    continue;
                // The cast keeps the seed within 16 bits, so the sequence depends on nothing but
                // its start: a seed of 0 is followed by 4097.
                seed = static_cast<uint16_t>(seed * 9353u + 4097u);
                // Scales the seed to an index below count without a division. With 4096 samples
                // and seed 4097 the index is 256. The product fits 32 bits for samples of up to
                // 65536 bytes.
                targets[i] = g_scatterSample[(count * seed) >> 16];
            }
            MaskedStepRow(pixels + static_cast<size_t>(r) * stride + x, targets, mask + x, n, 1, 0);
        }
    // Stored back so that the next stamp continues the sequence rather than repeating this one's
    // draws.
    g_scatterSeed = seed;
}

// ---- Effect modes ----

constexpr int kEffectModes = 11;
// One entry per mode. Bits 8 to 11 hold a margin in pixels: 772 is 0x304, a margin of 3 for modes
// 4 and 5, whose blur weights reach a distance of 3.
constexpr uint16_t kEffectModeFlags[kEffectModes] = {0, 0, 20, 4, 772, 772, 12, 12, 4, 0, 12};

// The first index is 0 for one-byte pixels and 1 for colour.
EffectModeRoutines g_effectRoutines[2][kEffectModes];
int (*g_effectModeReader)() = nullptr;
// Points into g_effectRoutines and owns nothing; null while no mode is prepared.
const EffectModeRoutines* g_effectChosen = nullptr;
int g_effectChosenMode = -1;

bool PrepareEffect(bool colour, uint16_t* flags, BrushStrokeSettings* s)
{
    // The mode is read once per set-up, so a selector changed in mid-stroke has no effect until
    // the next Prepare. Without a reader mode 0 is used.
    const int mode = g_effectModeReader != nullptr ? g_effectModeReader() : 0;
    if (mode < 0 || mode >= kEffectModes) {
        // Clearing the choice turns the pick and the stamp into no-ops, so a mode outside the
        // table cannot run the routines of the mode before it.
        g_effectChosen = nullptr;
        g_effectChosenMode = -1;
        return false;
    }
    g_effectChosen = &g_effectRoutines[colour ? 1 : 0][mode];
    g_effectChosenMode = mode;
    *flags = kEffectModeFlags[mode];
    // A mode without a set-up counts as ready.
    return g_effectChosen->Setup == nullptr || g_effectChosen->Setup(s);
}

bool PrepareEffectApply(BrushStrokeSettings* s, uint16_t* flags) { return PrepareEffect(false, flags, s); }
bool PrepareEffectColour(BrushStrokeSettings* s, uint16_t* flags) { return PrepareEffect(true, flags, s); }

// The stamping hands a kernel the plane position of its region's top-left
// corner (the pattern is anchored there); the effect modes measure from the
// stamp centre, which lies the margin and half the brush further in.
void StampEffect(BrushStrokeSettings* s, uint8_t* pixels, const uint8_t* source, int stride, int16_t x, int16_t y)
{
    if (g_effectChosen == nullptr || g_effectChosen->Apply == nullptr)
        return;
    const uint16_t flags = kEffectModeFlags[g_effectChosenMode];
    const int bits = (flags & 0xF00) >> 8;
    const int margin = bits != 0 ? bits : ((flags & kKernelMargin1) != 0 ? 1 : 0);
    // For an even width this is the left of the two middle columns. With x = 100, margin 3 and
    // width 5 the brush covers 103 to 107 and the centre is 105; with width 4 it is 104.
    const auto cx = static_cast<int16_t>(x + margin + (s->Width + 1) / 2 - 1);
    const auto cy = static_cast<int16_t>(y + margin + (s->Height + 1) / 2 - 1);
    g_effectChosen->Apply(s, pixels, source, stride, cx, cy);
}

void PickEffect(BrushStrokeSettings* s, const uint8_t* pixels, int16_t x, int16_t y)
{
    // Only mode 8 begins with a pick. The test also guards the pointer, as the mode is -1 whenever
    // nothing is chosen.
    if (g_effectChosenMode == 8 && g_effectChosen->Begin != nullptr)
        g_effectChosen->Begin(s, pixels, x, y);
}

// Frees the mode's tables once; a second teardown finds nothing chosen.
void TeardownEffect()
{
    // Release frees what the mode's set-up made; its entry in the routine table remains, so the
    // mode can be prepared again.
    if (g_effectChosen != nullptr && g_effectChosen->Release != nullptr)
        g_effectChosen->Release();
    g_effectChosen = nullptr;
    g_effectChosenMode = -1;
}

} // namespace

// Moves v toward t by (m + 1) / 256 of their difference, with the remainder as the chance of one
// more unit. From 100 to 110 with m = 63 the product is 640: a step of 2, or 3 if the noise byte
// is at most 128. The step cannot pass the target, and m = 255 lands on it without drawing noise.
uint8_t MaskedStep(uint8_t v, uint8_t t, uint8_t m)
{
    const int diff = t > v ? t - v : v - t;
    if (diff == 0)
        return v;
    const int prod = (m + 1) * diff;
    int step = prod >> 8;
    if (step < diff && g_noiseTable.NextByte() <= (prod & 0xFF))
        ++step;
    return static_cast<uint8_t>(t > v ? v + step : v - step);
}

// Gives 0 to 8 units, (m + 1) / 32 with the remainder left to noise. A mask byte of 100 makes 808,
// so 3 units, or 4 when the noise byte is at most 40; 255 gives exactly 8 and draws none.
int StrengthAmount(uint8_t m)
{
    const int a = 8 * m + 8;
    int c = a >> 8;
    if (c < 8 && g_noiseTable.NextByte() <= (a & 0xFF))
        ++c;
    return c;
}

uint16_t EffectModeFlags(int mode) { return mode >= 0 && mode < kEffectModes ? kEffectModeFlags[mode] : 0; }

// Copies the routines into their slot; a mode outside the table is ignored.
void SetEffectModeRoutines(int mode, bool colour, const EffectModeRoutines& routines)
{
    if (mode >= 0 && mode < kEffectModes)
        g_effectRoutines[colour ? 1 : 0][mode] = routines;
}

void SetEffectModeReader(int (*reader)()) { g_effectModeReader = reader; }

uint16_t ScatterSeed() { return g_scatterSeed; }
// Setting the same seed again before a stamp repeats its draws from the same sample.
void SetScatterSeed(uint16_t seed) { g_scatterSeed = seed; }

const PaintKernelSet kBlendTowardSourceKernel{PrepareBlendTowardSource, nullptr, StampBlendTowardSource,
                                              StampBlendTowardSource, nullptr, nullptr};
const PaintKernelSet kPaintTowardColorKernel{PrepareNoFlags, nullptr, StampTowardColor, StampTowardColor, nullptr,
                                             nullptr};
const PaintKernelSet kLightenKernel{PrepareNoFlags, nullptr, StampLighten, StampLighten, nullptr, nullptr};
const PaintKernelSet kDarkenKernel{PrepareNoFlags, nullptr, StampDarken, StampDarken, nullptr, nullptr};
const PaintKernelSet kBrightenDesaturateKernel{PrepareHsv, nullptr, StampBrightenDesaturate, StampBrightenDesaturate,
                                               nullptr, nullptr};
const PaintKernelSet kSaturateDarkenKernel{PrepareHsv, nullptr, StampSaturateDarken, StampSaturateDarken, nullptr,
                                           nullptr};
const PaintKernelSet kSharpenKernel{PrepareSharpen, nullptr, StampSharpen, StampSharpen, nullptr, TeardownSharpen};
const PaintKernelSet kScatterKernel{PrepareScatter, PickScatter, StampScatter, StampScatter, nullptr, nullptr};
// The two effect sets differ only in Prepare, which picks the one-byte or the colour routines.
// Everything after it works from the shared choice, so preparing one replaces the other.
const PaintKernelSet kEffectApplyModeKernel{PrepareEffectApply, PickEffect, StampEffect, StampEffect, nullptr,
                                            TeardownEffect};
const PaintKernelSet kEffectColourModeKernel{PrepareEffectColour, PickEffect, StampEffect, StampEffect, nullptr,
                                             TeardownEffect};
// The same functions as kPaintTowardColorKernel; the engine reaches this set by tool code 52 and
// the other by code 8.
const PaintKernelSet kStepTowardColorKernel{PrepareNoFlags, nullptr, StampTowardColor, StampTowardColor, nullptr,
                                            nullptr};

// The tint and despeckle kernels and the shared shut-down are in
// BrushColourKernels.cpp.
void FreeScatterSample()
{
    // Afterwards scatter stamps do nothing until the next pick.
    g_scatterSample.clear();
    g_scatterSample.shrink_to_fit();
}

// Lets code outside this file drop the chosen mode; calling it again, or with nothing chosen,
// changes nothing.
void ReleaseEffectMode() { TeardownEffect(); }
