/*
 * Turns a stroke's settings into a ready brush: a strength-scaled mask, sixteen pressure levels
 * and an installed kernel set, kept in one shared engine state. PrepareBrush drives the work: it
 * obtains the buffers, tears down the previous set, stores and limits the settings, rebuilds the
 * mask if its inputs changed, picks the kernels and then runs their Prepare. Stamping later
 * overwrites the working mask with texture, while the levels stay as the untouched originals to
 * start from. FreeBrushEngine undoes everything, and the next set-up starts from nothing.
 */
#include "tools/BrushEngine.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/convert/NoiseTable.h"
#include "model/EngineRelease.h"
#include "operations/adjustments/AdjustmentTables.h"
#include "operations/filters/PaperTexture.h"
#include "tools/BrushEffectModes.h"
#include "tools/PaintKernels.h"

namespace {

constexpr int kPressureLevels = 16;

PaintEngineState g_engine;
std::unique_ptr<uint8_t[]> g_workingMask;
std::unique_ptr<uint8_t[]> g_pressureLevels;
bool g_buffersAllocated = false;

// The values the mask was last built from; -1 forces the first build. The
// tip is among them: two brushes alike in shape, size and strength but
// with other tips (a hard and a soft one) make other masks.
struct BrushCache {
    int16_t shapeKind = -1, width = -1, height = -1, shapeRecordId = -1, strength = -1, tip = -1;
} g_cache;

// Entry i holds i - 256 limited to a byte: the first 256 entries are 0, the middle 256 count from
// 0 to 255, the last 256 are 255.
struct ClampTableStore {
    uint8_t bytes[768];
    ClampTableStore()
    {
        for (int i = 0; i < 768; ++i)
            bytes[i] = static_cast<uint8_t>(std::clamp(i - 256, 0, 255));
    }
};

const ClampTableStore& ClampStore()
{
    // Built on the first call, so code that runs during static initialisation can use the table
    // too.
    static const ClampTableStore store;
    return store;
}

bool AllocateBuffers()
{
    if (g_buffersAllocated)
        return true;
    // Both buffers stay in locals until everything has succeeded. A failure therefore leaves the
    // globals null and the flag false, and the next set-up tries again from the start.
    std::unique_ptr<uint8_t[]> mask(new (std::nothrow) uint8_t[kBrushMaskBytes]());
    std::unique_ptr<uint8_t[]> levels(new (std::nothrow) uint8_t[kPressureLevels * kBrushMaskBytes]());
    if (mask == nullptr || levels == nullptr || InitPaperTexture() == 0)
        return false;
    g_workingMask = std::move(mask);
    g_pressureLevels = std::move(levels);
    g_buffersAllocated = true;
    InstallBrushEffectModes();
    // Registered after the buffers exist. FreeBrushEngine clears the flag, so a later allocation
    // registers it anew.
    ReleaseAtEngineShutdown(FreeBrushEngine);
    return true;
}

// Needs Width and Height already limited to the buffer's sides. Rows are packed Width bytes apart,
// not kBrushMaxSide, so any reader must step by the same Width.
void BuildMask(const BrushStrokeSettings& s)
{
    uint8_t* mask = g_workingMask.get();
    std::memset(mask, 0, kBrushMaskBytes);
    GenerateBrushShape(s.ShapeKind, s.Width, s.Height, mask, s.Width);
    const int count = s.Width * s.Height;
    // Strength is a percentage turned into 256ths: 100 gives 256 and leaves the shape as it is, 50
    // gives 128 and turns a mask byte of 200 into 100.
    const int v = static_cast<int16_t>(s.Strength * 256 / 100);
    for (int i = 0; i < count; ++i)
        mask[i] = static_cast<uint8_t>(std::clamp((mask[i] * v) >> 8, 0, 255));
    for (int k = 0; k < kPressureLevels; ++k) {
        uint8_t* level = g_pressureLevels.get() + k * kBrushMaskBytes;
        // Level 0 has scale 256 and is an exact copy. Each further level loses 12/256, down to
        // 76/256 at level 15, where a byte of 255 becomes 75.
        const int scale = 256 - 12 * k;
        for (int i = 0; i < count; ++i)
            level[i] = static_cast<uint8_t>((mask[i] * scale) >> 8);
    }
    g_cache = {s.ShapeKind, s.Width, s.Height, s.ShapeRecordId, s.Strength, s.Tip};
}

// Twice the mask byte less the paper's grain, clamped to 0 .. 255: twice
// the saturated difference, saturated, the same bytes sixteen at a time.
void PaperGrainRun(uint8_t* to, const uint8_t* from, const uint8_t* grain, int run)
{
    int k = 0;
#if defined(__SSE2__)
    for (; k + 16 <= run; k += 16) {
        // The unsigned subtraction stops at 0 and the addition at 255, which gives the scalar
        // loop's clamp without widening: 200 less 100 gives 200, 200 less 50 gives 255.
        const __m128i d = _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(grain + k)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), _mm_adds_epu8(d, d));
    }
#endif
    // Finishes the last bytes of a run that is no multiple of 16, or does the whole run where SSE2
    // is not available.
    for (; k < run; ++k)
        to[k] = static_cast<uint8_t>(std::clamp(2 * (from[k] - grain[k]), 0, 255));
}

} // namespace

PaintEngineState& GetPaintEngineState() { return g_engine; }

const uint8_t* BrushClampTable() { return ClampStore().bytes + 256; }

uint8_t* BrushWorkingMask() { return g_workingMask.get(); }

const uint8_t* BrushPressureLevel(int level)
{
    if (g_pressureLevels == nullptr)
        return nullptr;
    // A level outside 0 to 15 takes the nearest end, so the pointer stays inside the buffer.
    return g_pressureLevels.get() + std::clamp(level, 0, kPressureLevels - 1) * kBrushMaskBytes;
}

// More pressure gives a lower level number and so a stronger mask: 100 percent gives 50 / 100 = 0,
// 50 percent gives 800 / 100 = 8, and 0 percent gives 15.
int PressureLevelForPercent(int percent) { return (1550 - 15 * std::clamp(percent, 0, 100)) / 100; }

const uint8_t* GetPressureLevelMask(int percent) { return BrushPressureLevel(PressureLevelForPercent(percent)); }

void ResetWorkingMask()
{
    if (g_workingMask == nullptr)
        return;
    const BrushStrokeSettings& s = g_engine.settings;
    // Level 0 equals the mask as built, so this removes whatever texture the last stamp left. Only
    // the packed Width x Height bytes are in use.
    std::memcpy(g_workingMask.get(), g_pressureLevels.get(), static_cast<size_t>(s.Width) * s.Height);
}

// One texture at most is applied: speckle goes before rough edge, and rough edge before paper.
// With none of the three bits set the working mask is left as it is. Source may be the working
// mask itself, since each byte is read before it is written.
void TextureWorkingMask(const uint8_t* source, int16_t x, int16_t y)
{
    uint8_t* out = g_workingMask.get();
    if (out == nullptr || source == nullptr)
        return;
    const BrushStrokeSettings& s = g_engine.settings;
    const int count = s.Width * s.Height;
    const uint8_t* clamp = BrushClampTable();
    if ((s.StrokeFlags & kStrokeSpeckle) != 0) {
        for (int i = 0; i < count; ++i) {
            const uint8_t r = g_noiseTable.NextByte();
            // Only 16 of the 256 noise values, 240 to 255, let a mask byte through; the rest of
            // the stamp becomes holes.
            out[i] = r >= 240 ? source[i] : 0;
        }
        // Jumps to a random place in the noise, so the next stamp does not simply carry on where
        // this one ended.
        g_noiseTable.SetCursor(static_cast<uint16_t>(NextRandom16()) & 0xFF);
    } else if ((s.StrokeFlags & kStrokeRoughEdge) != 0) {
        for (int i = 0; i < count; ++i) {
            const uint8_t r = g_noiseTable.NextByte();
            // r / 4 takes 0 to 63 off, so the index runs from -126 to 510 and stays within the
            // clamp table. A byte of 100 with r = 200 gives 2 * (100 - 50) = 100. Bytes of 191 or
            // more always end at 255, so only the weaker rim turns rough.
            out[i] = clamp[2 * (source[i] - r / 4)];
        }
        g_noiseTable.SetCursor(static_cast<uint16_t>(NextRandom16()) & 0xFF);
    } else if ((s.StrokeFlags & kStrokePaperTexture) != 0) {
        PaperTextureDescriptor paper;
        GetPaperTexture(&paper);
        // Without a usable paper the stamp is applied untextured; this also keeps the divisions
        // below from dividing by zero.
        if (paper.pixels == nullptr || paper.width <= 0 || paper.height <= 0) {
            if (out != source)
                std::memmove(out, source, static_cast<size_t>(count));
            return;
        }
        // The paper's column wraps a run at a time, so no pixel divides. A
        // grain of full strength reaches 255, so twice the difference runs
        // from -510 to 510: it is clamped here rather than looked up.
        const int width = s.Width, height = s.Height, paperWidth = paper.width;
        // The remainder of a negative number is negative in C++, so the width is added and the
        // remainder taken again: x = -3 on a paper 10 wide gives column 7.
        const int firstCol = (x % paperWidth + paperWidth) % paperWidth;
        for (int j = 0; j < height; ++j) {
            const int row = ((y + j) % paper.height + paper.height) % paper.height;
            const uint8_t* paperRow = paper.pixels + static_cast<size_t>(row) * paperWidth;
            const uint8_t* from = source + static_cast<size_t>(j) * width;
            uint8_t* to = out + static_cast<size_t>(j) * width;
            // Runs of the row that lie on one stretch of the paper row.
            for (int i = 0, col = firstCol; i < width; col = 0) {
                // Ends a run at the brush's edge or the paper's, whichever comes first. A brush 10
                // wide starting at column 6 of a paper 8 wide takes runs of 2 and 8.
                const int run = std::min(width - i, paperWidth - col);
                PaperGrainRun(to + i, from + i, paperRow + col, run);
                i += run;
            }
        }
    }
}

// On false, out is not written, which is how the caller keeps its earlier set. Paint codes without
// colour drop to paint mode 0, and the change is written into the settings, so later readers see
// it as well.
bool SelectPaintKernelSet(int16_t code, int16_t bitDepth, BrushStrokeSettings* s, PaintKernelSet* out)
{
    const bool colour = bitDepth >= 24;
    switch (code) {
    case 7:
    case 19:
    case 20:
        if (!colour) {
            s->PaintMode = 0;
            *out = kPaintBlendByteKernel;
            return true;
        }
        // The tint kernel is chosen ahead of the paint mode, and for code 20 only; codes 7 and 19
        // ignore this option.
        if (code == 20 && (s->OptionFlags & kOptionLuminanceKernel) != 0) {
            *out = kTintBrushKernel;
            return true;
        }
        switch (s->PaintMode) {
        case 0: *out = kPaintBlendColourKernel; break;
        case 1: *out = kMarkerKernel; break;
        case 2: *out = kAdditiveKernel; break;
        case 6: *out = kEffectColourModeKernel; break;
        case 16: *out = kDelegateKernel; break;
        default: *out = kSmudgeColourKernel; break;
        }
        return true;
    case 8: *out = colour ? kAirbrushKernel : kPaintTowardColorKernel; return true;
    case 52: *out = colour ? kChannelFillColourKernel : kStepTowardColorKernel; return true;
    case 34: *out = colour ? kColorReplaceColourKernel : kColorReplaceByteKernel; return true;
    case 9: *out = colour ? kBrightenDesaturateKernel : kLightenKernel; return true;
    case 21: *out = colour ? kSaturateDarkenKernel : kDarkenKernel; return true;
    case 10: *out = colour ? kSoftenColourKernel : kSoftenByteKernel; return true;
    case 22: *out = colour ? kSharpenColourKernel : kSharpenKernel; return true;
    case 23: *out = colour ? kPaintBlendColourKernel : kPaintBlendByteKernel; return true;
    case 24:
    case 25: *out = colour ? kBlendTowardSourceKernel : kCloneByteKernel; return true;
    case 11:
        if ((s->OptionFlags & kOptionScatterKernel) != 0) {
            *out = colour ? kSamplePaintKernel : kScatterKernel;
        } else {
            // The pattern brush brings its own spacing. It replaces the stroke's spacing in the
            // settings record passed in.
            s->Spacing = s->PatternSpacing;
            *out = colour ? kPatternColourKernel : kPatternByteKernel;
        }
        return true;
    case 26: *out = colour ? kEffectColourModeKernel : kEffectApplyModeKernel; return true;
    case 35: *out = colour ? kSmudgeColourKernel : kSmudgeByteKernel; return true;
    case 41:
        // The red-eye kernel needs a colour plane; on a grey or indexed
        // plane the stroke changes nothing.
        *out = colour ? kRedEyeKernel : PaintKernelSet{};
        return true;
    case 36: *out = colour ? kDespeckleBrushKernel : kDespeckleByteKernel; return true;
    // These codes return true with an empty set: the previous kernels are replaced, whereas the
    // default case keeps them.
    case 49:
    case 50:
    case 51: *out = PaintKernelSet{}; return true;
    default: return false;
    }
}

int16_t SetUpBrushEngine(const BrushStrokeSettings* settings, int16_t engineToolCode, int16_t bitDepth, int32_t)
{
    // Stores the settings even where PrepareBrush returns before its own copy, as it does for the
    // eyedropper or when memory runs out.
    if (settings != nullptr && settings != &g_engine.settings)
        g_engine.settings = *settings;
    return PrepareBrush(settings, engineToolCode, bitDepth);
}

bool KernelKeepsPaletteEntries(int16_t code, const BrushStrokeSettings& s)
{
    switch (code) {
    case 9:
    case 10:
    case 21:
    case 22:
    case 26:
    case 36: return false;
    // Paint mode 5 is the smudge that works by look-up; its results need not be entries the plane
    // already held.
    case 35: return s.PaintMode != 5;
    default: return true;
    }
}

// 127 becomes 0 and 128 becomes 255. A mask byte of 255 makes MaskedStep take the whole
// difference, so no in-between entry number arises. The mask may be hardened in place.
void HardenBrushMask(uint8_t* out, const uint8_t* mask, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = mask[i] >= 128 ? 255 : 0;
}

int16_t PrepareBrush(const BrushStrokeSettings* settings, int16_t engineToolCode, int16_t bitDepth)
{
    return PrepareBrush(settings, engineToolCode, bitDepth, false);
}

int16_t PrepareBrush(const BrushStrokeSettings* settings, int16_t engineToolCode, int16_t bitDepth,
                     bool paletteEntries)
{
    g_engine.engineToolCode = engineToolCode;
    if (!AllocateBuffers())
        return kBrushEngineNoMemory;
    // The previous tool frees its tables before the next set is chosen; it
    // is torn down once, however many set-ups follow.
    if (g_engine.kernelSetInstalled) {
        // The flag is cleared but the set itself stays stored, so a code without a row of its own
        // can prepare it again below.
        g_engine.kernelSetInstalled = false;
        if (g_engine.kernelSet.Teardown != nullptr)
            g_engine.kernelSet.Teardown();
    }
    // The eyedropper paints nothing: it ends here with the previous set torn down and none
    // installed.
    if (engineToolCode == kEngineEyedropper || settings == nullptr)
        return 0;
    if (settings != &g_engine.settings)
        g_engine.settings = *settings;
    // From here on the work is on the engine's own record, so the limits and the changes made by
    // the kernel choice do not reach a caller's separate settings.
    BrushStrokeSettings& s = g_engine.settings;
    // Sizes come from journal files too: the buffers hold 64 x 64.
    s.Width = static_cast<int16_t>(std::clamp<int>(s.Width, 1, kBrushMaxSide));
    s.Height = static_cast<int16_t>(std::clamp<int>(s.Height, 1, kBrushMaxSide));

    // Tip 0 reads the custom brush, which may have changed since: its mask
    // is built afresh every time.
    if (s.ShapeKind != g_cache.shapeKind || s.Width != g_cache.width || s.Height != g_cache.height ||
        s.ShapeRecordId != g_cache.shapeRecordId || s.Strength != g_cache.strength || s.Tip != g_cache.tip ||
        s.Tip == 0)
        BuildMask(s);

    PaintKernelSet chosen;
    if (SelectPaintKernelSet(engineToolCode, bitDepth, &s, &chosen)) {
        // On palette entries such a kernel would make colours of its own:
        // the stroke changes nothing there, as a red-eye stroke on grey.
        const bool refused = paletteEntries && bitDepth < 24 && !KernelKeepsPaletteEntries(engineToolCode, s);
        if (refused)
            chosen = PaintKernelSet{};
        g_engine.kernelSet = chosen;
        // Neither case has a Prepare that would write the flags, so those of the previous set are
        // cleared here.
        if (refused || (engineToolCode == kEngineRedEye && chosen.Prepare == nullptr))
            g_engine.kernelFlags = 0;
    }
    // Copying the settings also copied the caller's mask pointer. It is replaced before Prepare
    // runs, so that Prepare sees the engine's mask.
    s.MaskPointer = g_workingMask.get();
    ResetWorkingMask();
    if (g_engine.kernelSet.Prepare != nullptr)
        g_engine.kernelSet.Prepare(&s, &g_engine.kernelFlags);
    // Set even for an empty set; whoever tears down checks for a null Teardown.
    g_engine.kernelSetInstalled = true;
    return 0;
}

void FreeBrushEngine()
{
    // Teardown goes first, while the mask and the tables the set may refer to still exist.
    if (g_engine.kernelSetInstalled && g_engine.kernelSet.Teardown != nullptr)
        g_engine.kernelSet.Teardown();
    g_engine.kernelSetInstalled = false;
    g_engine.kernelSet = PaintKernelSet{};
    g_engine.settings.MaskPointer = nullptr;
    FreePaintKernelState();
    FreeBrushKernelState();
    ReleaseBrushEffectTables();
    g_workingMask.reset();
    g_pressureLevels.reset();
    g_buffersAllocated = false;
    // Forgetting the cached values matters: new buffers start zeroed, and an unchanged brush would
    // otherwise pass as already built and leave an empty mask.
    g_cache = BrushCache{};
}
