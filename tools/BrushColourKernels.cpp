// The tint brush, the despeckle brush and the kernels' shared shut-down.
#include <memory>
#include <new>

#include "imaging/convert/ColorModelRows.h"
#include "model/EngineRelease.h"
#include "tools/BrushKernels.h"

void FreeScatterSample();
void ReleaseEffectMode();

namespace {

// ---- Tint ----

// 256 entries of luminance and two chroma bytes, and the chroma it was built
// for (-1 while not built). Prepare keeps a ramp it already holds, so a
// stroke after a stroke reuses the memory; Teardown and the shut-down free it.
std::unique_ptr<uint8_t[]> g_tintRamp;
int g_tintChroma[2] = {-1, -1};

bool PrepareTint(BrushStrokeSettings*, uint16_t* flags)
{
    *flags = kKernelLumaChromaPixels;
    if (g_tintRamp == nullptr) {
        g_tintRamp.reset(new (std::nothrow) uint8_t[768]);
        ReleaseAtEngineShutdown(FreeBrushKernelState);
    }
    g_tintChroma[0] = g_tintChroma[1] = -1;
    return g_tintRamp != nullptr;
}

void TeardownTint()
{
    g_tintRamp.reset();
    g_tintChroma[0] = g_tintChroma[1] = -1;
}

void StampTint(BrushStrokeSettings* s, uint8_t* pixels, const uint8_t*, int stride, int16_t, int16_t)
{
    if (g_tintRamp == nullptr || s->MaskPointer == nullptr)
        return;
    const uint8_t c1 = s->Color[1], c2 = s->Color[2];
    if (g_tintChroma[0] != c1 || g_tintChroma[1] != c2) {
        BuildTintRamp(g_tintRamp.get(), c1, c2, 256, 256);
        g_tintChroma[0] = c1;
        g_tintChroma[1] = c2;
    }
    const uint8_t* mask = s->MaskPointer;
    for (int y = 0; y < s->Height; ++y, mask += s->Width, pixels += stride) {
        uint8_t* p = pixels;
        for (int x = 0; x < s->Width; ++x, p += 3)
            if (mask[x] != 0) {
                const uint8_t* entry = g_tintRamp.get() + 3 * p[0];
                p[0] = entry[0];
                p[1] = entry[1];
                p[2] = entry[2];
            }
    }
}

// ---- Despeckle ----

bool PrepareDespeckle(BrushStrokeSettings*, uint16_t* flags)
{
    *flags = kKernelSourceRegion | kKernelMargin1;
    return true;
}

// The threshold of a level 0..100: level x 2.55 with 2.55 held in single
// precision (2.5499999523), the product kept wide and truncated, so level
// 100 gives 254 and 40 gives 101. (A product rounded to single precision
// would give 255 and 102.)
int DespeckleThreshold(int level)
{
    const double scale = static_cast<double>(2.55f);
    const int t = static_cast<int>(static_cast<double>(level) * scale);
    return t & 0xFF;
}

void StampDespeckle(BrushStrokeSettings* s, uint8_t* pixels, const uint8_t* source, int stride, int16_t, int16_t)
{
    if (source == nullptr || s->MaskPointer == nullptr)
        return;
    const int n = (s->OptionFlags & kOptionFourBytePixels) != 0 ? 4 : 3;
    const int t = DespeckleThreshold(s->Fade);
    const uint8_t* mask = s->MaskPointer;
    for (int y = 0; y < s->Height; ++y, mask += s->Width, pixels += stride, source += stride) {
        for (int x = 0; x < s->Width; ++x) {
            if (mask[x] == 0)
                continue;
            uint8_t* f = pixels + x * n;
            const uint8_t* src = source + x * n;
            const uint8_t* up = src - stride;
            const uint8_t* down = src + stride;
            const uint8_t* left = src - n;
            const uint8_t* right = src + n;
            for (int i = 0; i < n; ++i) {
                const int v = f[i];
                const bool brighter = v > up[i] + t && v > left[i] + t && v > right[i] + t && v > down[i] + t;
                const bool darker = v < up[i] - t && v < left[i] - t && v < right[i] - t && v < down[i] - t;
                if (brighter || darker)
                    for (int k = 0; k < 3; ++k)
                        f[k] = static_cast<uint8_t>((up[k] + left[k] + right[k] + down[k]) >> 2);
            }
        }
    }
}

} // namespace

const PaintKernelSet kTintBrushKernel{PrepareTint, nullptr, StampTint, StampTint, nullptr, TeardownTint};
const PaintKernelSet kDespeckleBrushKernel{PrepareDespeckle, nullptr, StampDespeckle, StampDespeckle, nullptr,
                                           nullptr};

bool TintRampHeld() { return g_tintRamp != nullptr; }
int TintRampChroma(int which) { return which == 0 || which == 1 ? g_tintChroma[which] : -1; }

int DespeckleThresholdForLevel(int level) { return DespeckleThreshold(level); }

void FreeBrushKernelState()
{
    TeardownTint();
    FreeScatterSample();
    ReleaseEffectMode();
}
