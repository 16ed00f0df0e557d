/*
 * Supplies the pixel routines of the brush effect modes and hands them, in a grey and a colour
 * version, to the paint kernels. A mode is a set of up to four functions: a set-up that builds its
 * lookup tables, a pixel routine for each stamp, an optional stroke start and an optional
 * teardown. The set-up has to run before the pixel routine, because the modes share one set of
 * table pointers. Pixel routines read the work region, the source region or both, which share one
 * stride, and write to the work region, mostly through ForEachMasked. The mosaic cell and the
 * noise seed outlive a stamp and are not touched by set-up or teardown.
 */
#include "tools/BrushEffectModes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "tools/PaintKernels.h"

namespace {

// Stored as given, without a range check; the kernels read it through ReadSelector.
uint8_t g_selector = 0;

// One mode table at a time, plus the weight products and the row buffer of
// the blur modes.
std::unique_ptr<uint8_t[]> g_table;
std::unique_ptr<uint16_t[]> g_products; // 3 x 256: k x 45, k x 16, k x 2
std::unique_ptr<int16_t[]> g_rowBuffer; // one channel of a row or column, 3 pixels of margin each side
constexpr int kRowBufferEntries = 512;

// The stamp position at which the mosaic last painted a cell; Mosaic compares new positions with
// it.
int16_t g_cellX = 0, g_cellY = 0;
// Runs on from stamp to stamp and stroke to stroke, so noise repeats only if the seed is set back.
uint16_t g_noiseSeed = 131;
// Indexed by the top three bits of the seed. Zero stands twice, so no change is twice as likely as
// any other step.
constexpr int kNoiseOffsets[8] = {-3, -2, -1, 0, 0, 1, 2, 3};
constexpr int kEdgeThreshold = 800;
constexpr int kUnsharpAmount = 76;
constexpr int kUnsharpThreshold = 0;

// How one pixel lies in memory: an optional lead byte, then the channels. A colour pixel with four
// channels and a lead byte takes 5 bytes, a grey one without it takes 1.
struct Layout {
    int lead;
    int channels;
    int bpp;
    bool cmyk;
};

// The four-byte option counts only for colour; a grey pixel has one channel whatever the flag
// says.
Layout LayoutOf(const BrushStrokeSettings* s, bool colour)
{
    Layout l;
    l.lead = (s->OptionFlags & kOptionLeadingMaskByte) != 0 ? 1 : 0;
    l.cmyk = colour && (s->OptionFlags & kOptionFourBytePixels) != 0;
    l.channels = colour ? (l.cmyk ? 4 : 3) : 1;
    l.bpp = l.lead + l.channels;
    return l;
}

// Zero or negative sizes are turned away here, which also keeps the pixel count that Mosaic
// divides by above zero.
bool Usable(const BrushStrokeSettings* s, const uint8_t* work)
{
    return work != nullptr && s->MaskPointer != nullptr && s->Width > 0 && s->Height > 0;
}

// visit(work channels, source channels or null, row, column) for masked pixels.
template <typename Visit>
void ForEachMasked(const BrushStrokeSettings* s, uint8_t* work, const uint8_t* source, int stride, const Layout& l,
                   Visit visit)
{
    if (!Usable(s, work))
        return;
    const uint8_t* mask = s->MaskPointer;
    for (int r = 0; r < s->Height; ++r, mask += s->Width) {
        // Starting past the lead byte means visitors see channels only and leave the lead byte as
        // it is.
        uint8_t* p = work + static_cast<ptrdiff_t>(r) * stride + l.lead;
        const uint8_t* q = source != nullptr ? source + static_cast<ptrdiff_t>(r) * stride + l.lead : nullptr;
        for (int c = 0; c < s->Width; ++c, p += l.bpp) {
            if (mask[c] != 0)
                visit(p, q, r, c);
            // A null source stays null and is passed on as such, since stepping a null pointer is
            // undefined.
            if (q != nullptr)
                q += l.bpp;
        }
    }
}

// Can be called repeatedly, as resetting an empty pointer does nothing.
void ReleaseTables()
{
    g_table.reset();
    g_products.reset();
    g_rowBuffer.reset();
}

// Frees all three buffers first, so tables of two modes never exist together. On failure g_table
// stays null and the pixel routines do nothing. They test only for null, not for size or content,
// so the last set-up run must be the one of their own mode.
bool NewTable(size_t bytes)
{
    ReleaseTables();
    g_table.reset(new (std::nothrow) uint8_t[bytes]);
    return g_table != nullptr;
}

// ---- Set-ups ----

bool SetupLighten(BrushStrokeSettings*)
{
    if (!NewTable(256))
        return false;
    for (int i = 0; i < 255; ++i)
        g_table[i] = static_cast<uint8_t>(i + 1);
    // The top entry is set apart because 255 + 1 would wrap to 0 in a byte.
    g_table[255] = 255;
    return true;
}

bool SetupDarken(BrushStrokeSettings*)
{
    if (!NewTable(256))
        return false;
    g_table[0] = 0;
    for (int i = 1; i < 256; ++i)
        g_table[i] = static_cast<uint8_t>(i - 1);
    return true;
}

// A tent: values rise twice as fast up to the middle and fall back to 0. 50 gives 100 and 200
// gives 2 x 55 = 110; the two middle entries are set to 255, where doubling would give 254.
bool SetupFold(BrushStrokeSettings*)
{
    if (!NewTable(256))
        return false;
    g_table[0] = g_table[255] = 0;
    for (int i = 1; i <= 126; ++i)
        g_table[i] = static_cast<uint8_t>(2 * i);
    g_table[127] = g_table[128] = 255;
    for (int i = 129; i <= 254; ++i)
        g_table[i] = static_cast<uint8_t>(2 * (255 - i));
    return true;
}

bool SetupBlur(BrushStrokeSettings*)
{
    ReleaseTables();
    g_products.reset(new (std::nothrow) uint16_t[3 * 256]);
    if (g_products == nullptr)
        return false;
    g_rowBuffer.reset(new (std::nothrow) int16_t[kRowBufferEntries]);
    if (g_rowBuffer == nullptr) {
        g_products.reset();
        return false;
    }
    // Weight 0 belongs to the centre value, which BlurLine multiplies itself, so the three rows
    // hold the weights for distances 1, 2 and 3.
    for (int w = 0; w < 3; ++w)
        for (int k = 0; k < 256; ++k)
            g_products[w * 256 + k] = static_cast<uint16_t>(k * kEffectBlurWeights[w + 1]);
    return true;
}

// Emboss: 768 entries addressed from -384.
bool SetupEmboss(BrushStrokeSettings*)
{
    if (!NewTable(768))
        return false;
    // The entry for a difference d is d + 128, held within 0..255, so equal pixels give a middle
    // grey of 128 and a difference of 60 gives 188.
    for (int i = 0; i < 768; ++i)
        g_table[i] = static_cast<uint8_t>(std::clamp(i - 384 + 128, 0, 255));
    return true;
}

// Squares as 16-bit words.
bool SetupEdge(BrushStrokeSettings*)
{
    if (!NewTable(512))
        return false;
    auto* squares = reinterpret_cast<uint16_t*>(g_table.get());
    // The largest square, 255 x 255 = 65025, still fits 16 bits.
    for (int i = 0; i < 256; ++i)
        squares[i] = static_cast<uint16_t>(i * i);
    return true;
}

// Noise: 288 entries addressed from -16.
bool SetupNoise(BrushStrokeSettings*)
{
    if (!NewTable(288))
        return false;
    for (int i = 0; i < 288; ++i)
        g_table[i] = static_cast<uint8_t>(std::clamp(i - 16, 0, 255));
    return true;
}

// Still frees the tables, so a mode without any does not keep those of the mode before it.
bool SetupNothing(BrushStrokeSettings*)
{
    ReleaseTables();
    return true;
}

// ---- Pixel routines ----

template <bool Colour>
void ApplyTableToWork(BrushStrokeSettings* s, uint8_t* work, const uint8_t*, int stride, int16_t, int16_t)
{
    if (g_table == nullptr)
        return;
    const Layout l = LayoutOf(s, Colour);
    const uint8_t* t = g_table.get();
    ForEachMasked(s, work, nullptr, stride, l, [t, &l](uint8_t* p, const uint8_t*, int, int) {
        for (int c = 0; c < l.channels; ++c)
            p[c] = t[p[c]];
    });
}

// Takes its input from the source, so the result does not depend on what earlier stamps left in
// the work region.
template <bool Colour>
void ApplyTableToSource(BrushStrokeSettings* s, uint8_t* work, const uint8_t* source, int stride, int16_t, int16_t)
{
    if (g_table == nullptr || source == nullptr)
        return;
    const Layout l = LayoutOf(s, Colour);
    const uint8_t* t = g_table.get();
    ForEachMasked(s, work, source, stride, l, [t, &l](uint8_t* p, const uint8_t* q, int, int) {
        for (int c = 0; c < l.channels; ++c)
            p[c] = t[q[c]];
    });
}

// The first two bytes come from the brush colour and the third from the source; a fourth channel
// is not written.
void ColouriseColour(BrushStrokeSettings* s, uint8_t* work, const uint8_t* source, int stride, int16_t, int16_t)
{
    if (source == nullptr)
        return;
    ForEachMasked(s, work, source, stride, LayoutOf(s, true), [s](uint8_t* p, const uint8_t* q, int, int) {
        p[0] = s->Color[0];
        p[1] = s->Color[1];
        p[2] = q[2];
    });
}

// Copies whole rows from the source, lead byte included, without looking at the mask values.
void ColouriseByte(BrushStrokeSettings* s, uint8_t* work, const uint8_t* source, int stride, int16_t, int16_t)
{
    if (source == nullptr || !Usable(s, work))
        return;
    const Layout l = LayoutOf(s, false);
    for (int r = 0; r < s->Height; ++r)
        std::memcpy(work + static_cast<ptrdiff_t>(r) * stride, source + static_cast<ptrdiff_t>(r) * stride,
                    static_cast<size_t>(s->Width) * l.bpp);
}

// One blur pass over a line of `count` values `step` bytes apart, extended
// by 3 on both sides: the line is first copied, then masked entries get the
// weighted mean of the copy.
void BlurLine(const uint8_t* from, uint8_t* to, int count, ptrdiff_t step, const uint8_t* mask, ptrdiff_t maskStep)
{
    int16_t* buf = g_rowBuffer.get();
    // The copy is needed because the column pass has the same line as input and output; without
    // it, later entries would be averaged from results already written.
    for (int i = -3; i < count + 3; ++i)
        buf[i + 3] = from[i * step];
    const uint16_t* w1 = g_products.get();
    const uint16_t* w2 = w1 + 256;
    const uint16_t* w3 = w2 + 256;
    for (int i = 0; i < count; ++i) {
        if (mask[i * maskStep] == 0)
            continue;
        const int16_t* v = buf + i + 3;
        // The buffer holds only values that came from bytes, so they index the 256-entry rows
        // directly.
        const int sum = w3[v[-3]] + w3[v[3]] + w2[v[-2]] + w2[v[2]] + w1[v[-1]] + w1[v[1]] + 64 * v[0];
        to[i * step] = static_cast<uint8_t>(sum / kEffectBlurDivisor);
    }
}

// Rows from the source into the work region, then the work region's
// columns in place; the kernel margin of 3 supplies the extension.
void BlurInto(BrushStrokeSettings* s, uint8_t* work, const uint8_t* source, int stride, const Layout& l)
{
    const uint8_t* mask = s->MaskPointer;
    // All rows of a channel must be done before its columns, as the column pass reads the row
    // results. Unmasked work pixels are not written but do count as neighbours.
    for (int c = 0; c < l.channels; ++c) {
        for (int r = 0; r < s->Height; ++r)
            BlurLine(source + static_cast<ptrdiff_t>(r) * stride + l.lead + c,
                     work + static_cast<ptrdiff_t>(r) * stride + l.lead + c, s->Width, l.bpp, mask + r * s->Width, 1);
        for (int col = 0; col < s->Width; ++col) {
            uint8_t* line = work + static_cast<ptrdiff_t>(col) * l.bpp + l.lead + c;
            BlurLine(line, line, s->Height, stride, mask + col, s->Width);
        }
    }
}

template <bool Colour>
void Blur(BrushStrokeSettings* s, uint8_t* work, const uint8_t* source, int stride, int16_t, int16_t)
{
    // The line buffer must hold the 3 extra values at each end, so a stamp side may be at most
    // 506; a larger stamp is left unblurred.
    if (g_products == nullptr || g_rowBuffer == nullptr || source == nullptr || !Usable(s, work) ||
        s->Width + 6 > kRowBufferEntries || s->Height + 6 > kRowBufferEntries)
        return;
    BlurInto(s, work, source, stride, LayoutOf(s, Colour));
}

template <bool Colour>
void Unsharp(BrushStrokeSettings* s, uint8_t* work, const uint8_t* source, int stride, int16_t x, int16_t y)
{
    if (g_products == nullptr || g_rowBuffer == nullptr || source == nullptr || !Usable(s, work))
        return;
    // The blur result lands in the work region and serves as the second operand below, so this
    // call must come first.
    Blur<Colour>(s, work, source, stride, x, y);
    const Layout l = LayoutOf(s, Colour);
    ForEachMasked(s, work, source, stride, l, [&l](uint8_t* p, const uint8_t* q, int, int) {
        for (int c = 0; c < l.channels; ++c) {
            const int b = p[c], o = q[c];
            if (std::abs(b - o) <= kUnsharpThreshold)
                p[c] = static_cast<uint8_t>(o);
            else
                p[c] = static_cast<uint8_t>(std::clamp((kUnsharpAmount * o - 24 * b) / 52, 0, 255));
        }
    });
}

template <bool Colour>
void Emboss(BrushStrokeSettings* s, uint8_t* work, const uint8_t* source, int stride, int16_t, int16_t)
{
    if (g_table == nullptr || source == nullptr)
        return;
    const Layout l = LayoutOf(s, Colour);
    // Moves the base to the entry for difference 0. Differences run from -255 to 255, well within
    // the 384 entries on either side.
    const uint8_t* t = g_table.get() + 384;
    const int bpp = l.bpp;
    ForEachMasked(s, work, source, stride, l, [t, stride, bpp, &l](uint8_t* p, const uint8_t* q, int, int) {
        // Upper left neighbour minus lower right one, so the source must be readable one pixel
        // beyond the stamp on those sides.
        for (int c = 0; c < l.channels; ++c)
            p[c] = t[q[c - stride - bpp] - q[c + stride + bpp]];
    });
}

template <bool Colour>
void Edge(BrushStrokeSettings* s, uint8_t* work, const uint8_t* source, int stride, int16_t, int16_t)
{
    if (g_table == nullptr || source == nullptr)
        return;
    const Layout l = LayoutOf(s, Colour);
    const auto* sq = reinterpret_cast<const uint16_t*>(g_table.get());
    const int bpp = l.bpp;
    ForEachMasked(s, work, source, stride, l, [sq, stride, bpp, &l](uint8_t* p, const uint8_t* q, int, int) {
        // A pixel that no longer matches the source has been altered already and is left alone, so
        // overlapping stamps do not work on it again.
        if (std::memcmp(p, q, static_cast<size_t>(l.channels)) != 0)
            return;
        for (int c = 0; c < l.channels; ++c) {
            const uint8_t* o = q + c;
            const int ul = o[-stride - bpp], u = o[-stride], ur = o[-stride + bpp];
            const int le = o[-bpp], ri = o[bpp];
            const int dl = o[stride - bpp], d = o[stride], dr = o[stride + bpp];
            // The weights on each side add up to 4, so after the shift the gradient stays within
            // -255..255 and fits the table of squares.
            const int gx = (2 * (le - ri) + ul + dl - ur - dr) >> 2;
            const int gy = (2 * (u - d) + ul + ur - dl - dr) >> 2;
            const int e = (sq[std::min(std::abs(gx), 255)] + sq[std::min(std::abs(gy), 255)]) >> 1;
            // Three outcomes: strong edges get one extreme, middling ones keep the source value,
            // the rest get the other extreme; with four channels the extremes change places. With
            // gy = 0, gx = 41 gives 1681 >> 1 = 840, a strong edge; gx = 40 gives exactly 800 and
            // keeps the source; gx = 28 gives 392 and counts as flat.
            if (e > kEdgeThreshold)
                p[c] = l.cmyk ? 255 : 0;
            else if (e > kEdgeThreshold / 2)
                p[c] = o[0];
            else
                p[c] = l.cmyk ? 0 : 255;
        }
    });
}

template <bool Colour>
void Mosaic(BrushStrokeSettings* s, uint8_t* work, const uint8_t* source, int stride, int16_t x, int16_t y)
{
    if (source == nullptr || !Usable(s, work))
        return;
    // Paints nothing until the brush has moved a full stamp width or height from the last cell.
    // With a width of 16 and a cell at x = 100, x = 115 on the same row is skipped and x = 116
    // starts a new cell.
    if (std::abs(x - g_cellX) < s->Width && std::abs(y - g_cellY) < s->Height)
        return;
    g_cellX = x;
    g_cellY = y;
    const Layout l = LayoutOf(s, Colour);
    long sums[4] = {0, 0, 0, 0};
    // The mean covers the whole rectangle, unmasked pixels included; the mask only limits where it
    // is written.
    for (int r = 0; r < s->Height; ++r) {
        const uint8_t* q = source + static_cast<ptrdiff_t>(r) * stride + l.lead;
        for (int c = 0; c < s->Width; ++c, q += l.bpp)
            for (int k = 0; k < l.channels; ++k)
                sums[k] += q[k];
    }
    uint8_t mean[4];
    const long count = static_cast<long>(s->Width) * s->Height;
    for (int k = 0; k < l.channels; ++k)
        mean[k] = static_cast<uint8_t>(sums[k] / count);
    ForEachMasked(s, work, nullptr, stride, l,
                  [&](uint8_t* p, const uint8_t*, int, int) { std::memcpy(p, mean, static_cast<size_t>(l.channels)); });
}

// Places the last cell one full stamp away from the start, so the distance test in Mosaic lets the
// first stamp paint.
void MosaicBegin(BrushStrokeSettings* s, const uint8_t*, int16_t x, int16_t y)
{
    g_cellX = static_cast<int16_t>(x - s->Width);
    g_cellY = static_cast<int16_t>(y - s->Height);
}

template <bool Colour>
void Noise(BrushStrokeSettings* s, uint8_t* work, const uint8_t*, int stride, int16_t, int16_t)
{
    if (g_table == nullptr)
        return;
    const Layout l = LayoutOf(s, Colour);
    // Shifted so that a value plus its offset, -3 to 258, can be looked up directly; the table
    // clamps it to a byte.
    const uint8_t* t = g_table.get() + 16;
    ForEachMasked(s, work, nullptr, stride, l, [t, &l](uint8_t* p, const uint8_t*, int, int) {
        for (int c = 0; c < l.channels; ++c) {
            // Steps once per channel, so the channels of a pixel vary independently of the mask's
            // shape. From the initial seed 131 the next is 49692, whose top three bits are 6,
            // giving an offset of +2.
            g_noiseSeed = static_cast<uint16_t>(g_noiseSeed * 9353u + 4097u);
            p[c] = t[p[c] + kNoiseOffsets[g_noiseSeed >> 13]];
        }
    });
}

template <bool Colour>
void OffsetCopy(BrushStrokeSettings* s, uint8_t* work, const uint8_t* source, int stride, int16_t, int16_t)
{
    if (source == nullptr)
        return;
    const Layout l = LayoutOf(s, Colour);
    // One row down and one pixel to the right, so the source must reach one pixel past the stamp's
    // right and bottom edges.
    const ptrdiff_t offset = stride + l.bpp;
    ForEachMasked(s, work, source, stride, l, [offset, &l](uint8_t* p, const uint8_t* q, int, int) {
        std::memcpy(p, q + offset, static_cast<size_t>(l.channels));
    });
}

// Grey and colour share the set-ups, since the tables do not depend on the channel count. Modes
// without tables need no teardown.
template <bool Colour>
EffectModeRoutines RoutinesOf(int mode)
{
    switch (mode) {
    case 0: return {SetupLighten, ApplyTableToWork<Colour>, nullptr, ReleaseTables};
    case 1: return {SetupDarken, ApplyTableToWork<Colour>, nullptr, ReleaseTables};
    case 2: return {SetupNothing, Colour ? ColouriseColour : ColouriseByte, nullptr, nullptr};
    case 3: return {SetupFold, ApplyTableToSource<Colour>, nullptr, ReleaseTables};
    case 4: return {SetupBlur, Blur<Colour>, nullptr, ReleaseTables};
    case 5: return {SetupBlur, Unsharp<Colour>, nullptr, ReleaseTables};
    case 6: return {SetupEmboss, Emboss<Colour>, nullptr, ReleaseTables};
    case 7: return {SetupEdge, Edge<Colour>, nullptr, ReleaseTables};
    case 8: return {SetupNothing, Mosaic<Colour>, MosaicBegin, nullptr};
    case 9: return {SetupNoise, Noise<Colour>, nullptr, ReleaseTables};
    default: return {SetupNothing, OffsetCopy<Colour>, nullptr, nullptr};
    }
}

// First index 0 is grey and 1 is colour, the order BrushEffectModeRoutines relies on.
struct RoutineTable {
    EffectModeRoutines modes[2][kBrushEffectModes];
    RoutineTable()
    {
        for (int m = 0; m < kBrushEffectModes; ++m) {
            modes[0][m] = RoutinesOf<false>(m);
            modes[1][m] = RoutinesOf<true>(m);
        }
    }
};

const RoutineTable& Routines()
{
    // Built on the first call and kept, so references handed out stay valid while the program
    // runs.
    static const RoutineTable table;
    return table;
}

int ReadSelector() { return g_selector; }

} // namespace

uint8_t GetBrushEffectSelector() { return g_selector; }
void SetBrushEffectSelector(uint8_t mode) { g_selector = mode; }

// Passes the reader function rather than the current value, so later selector changes are seen
// without installing again.
void InstallBrushEffectModes()
{
    for (int m = 0; m < kBrushEffectModes; ++m) {
        SetEffectModeRoutines(m, false, Routines().modes[0][m]);
        SetEffectModeRoutines(m, true, Routines().modes[1][m]);
    }
    SetEffectModeReader(ReadSelector);
}

const EffectModeRoutines& BrushEffectModeRoutines(int mode, bool colour)
{
    // A mode out of range gets the nearest valid one: -1 gives mode 0.
    return Routines().modes[colour ? 1 : 0][std::clamp(mode, 0, kBrushEffectModes - 1)];
}

void GetMosaicCellCentre(int16_t* x, int16_t* y)
{
    *x = g_cellX;
    *y = g_cellY;
}
// Decides whether the next mosaic stamp paints, unless MosaicBegin sets the position anew first.
void SetMosaicCellCentre(int16_t x, int16_t y)
{
    g_cellX = x;
    g_cellY = y;
}
uint16_t EffectNoiseSeed() { return g_noiseSeed; }
void SetEffectNoiseSeed(uint16_t seed) { g_noiseSeed = seed; }

// Frees the tables only; selector, mosaic cell and noise seed keep their values. A set-up must run
// again before a table mode can paint.
void ReleaseBrushEffectTables() { ReleaseTables(); }
