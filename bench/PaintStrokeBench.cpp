// Brush strokes on 25-megapixel pictures (5000 x 5000, RGB and CMYK) in
// the tiled memory: a 64-pixel hard round brush across the picture at
// spacing 15 and 25, opacity 255 and 229, with and without paper texture,
// with and without a selection mask of 0x80. Each run also copies the
// region bytes of every dab with memcpy, so that the cost of one dab can be
// read beside the cost of moving its bytes (goal: at most 6 times); a
// second figure copies each dab's own region out of a picture-sized plain
// buffer along the stroke's path (x_region_copy), as fresh as the stroke
// finds those bytes. The
// event benchmark times one pointer event (a 10-pixel move) with its batch
// of repaint rectangles; the replay benchmark replays 200 recorded strokes
// of 500 points.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_PaintStrokeBench
//
// Recorded (-O2, this shared 8-core machine at load 20 to 40, medians of
// 5 runs, wall time), us per dab before / after the kernels and stamping
// worked whole rows in vector registers:
//   RGB, spacing 25, opacity 255, no paper, no mask     85 / 17.5
//   CMYK, the same                                      171 / 23
//   RGB, spacing 15, opacity 229, paper                 183 / 39
//   RGB, spacing 25, opacity 229, no paper, mask 0x80   312 / 79
//   CMYK, spacing 25, opacity 229, paper, mask 0x80     409 / 122
// Beside the dab's memcpy that is 17 to 100 times without a mask and 85 to
// 700 with one (the memcpy time itself swings widely under load): the 6x
// goal is not met. What is left is mostly the tiled memory's work per dab:
// reading and writing the region (two of each at opacities below 255), the
// mask merge, and fresh tiles made writable. A pointer event took 132 /
// 11 us; 200 strokes of 500 points replay in 12.4 / 10.2 s (3.6 / 3.1 s
// CPU). Events with the repaint drawn in a real view: PaintStrokeViewBench.
//
// Then the stamping's own work cut: masked writes merged into the tiles in
// place (a run of one mask byte weighed with one weight, the mask plane left
// alone), the opacity blend written straight into the plane's tiles without
// reading them first, weighing on AVX2 where the processor has it, short tile
// rows copied inline. The same runs interleaved with the build before (5
// each, medians, processor time of the painting thread in dab_cpu_us; load
// 1.7 to 2.3, the rows without a mask 5 to 7), us per dab before / after and
// the times of the dab's memcpy (0.12 to 0.23 us) after:
//   RGB,  spacing 25, opacity 255, no paper, no mask     3.1 / 3.1    19x
//   CMYK, the same                                      3.6 / 3.6    16x
//   RGB,  spacing 15, opacity 229, no paper, no mask     6.6 / 5.7    34x
//   CMYK, spacing 25, opacity 229, no paper, no mask     8.7 / 7.2    33x
//   RGB,  spacing 25, opacity 255, no paper, mask 0x80   9.3 / 5.4    32x
//   CMYK, spacing 25, opacity 255, no paper, mask 0x80  10.6 / 6.2    27x
//   RGB,  spacing 25, opacity 229, no paper, mask 0x80  20.0 / 10.3   60x
//   CMYK, spacing 25, opacity 229, paper, mask 0x80     24.3 / 13.6   63x
// The 6x goal is still not met, and cannot be while the brush kernel alone
// takes 1.8 us (15x) on an RGB dab. What a dab pays besides the kernel: at
// opacity 255 one region read and one write (about 0.7 and 0.5 us, most of
// it the pixels coming from memory); below 255 also the pre-stroke read, the
// weighing and a second write (the stroke's copy), and each tile's first
// write in a stroke copies the shared page for the undo (about 10%); the
// mask adds the weighing through it (one more pass over the dab's bytes);
// paper adds the texture of the working mask (0.5 us). Pointer events 2.2 /
// 2.4 us, 200 strokes of 500 points replay in 237 / 231 ms (medians, noisy).
//
// Then stamps painted straight in the tiles: the blend, the airbrush, the
// channel fill and the one-byte step toward the colour work a stamp row by
// row with nothing around the rows, so their stamps now skip the work
// buffer. Every tile of the dab is made writable first (the first write of
// a tile in a stroke still copies its page for the undo), its lines asked
// of the memory at once, and a band inside one tile painted there as the
// kernel paints a stamp; a band across two tiles is painted in each in whole
// vector blocks with only the pixels at the tiles' edge gathered (the blend)
// or gathered whole (the step, whose noise draws must keep row order). Below
// opacity 255 the stroke's copy is painted so and the plane weighed from it
// and the pre-stroke picture tile to tile; through the mask each band is
// gathered, painted and merged back by the mask bytes. Masked strokes below
// 255, clipped dabs, drips, colour pickup and the kernels with a margin or a
// source go as before. Argument inplace 0 forces the work buffer, so both
// ways run in one process, each case's pair one after the other (5 runs,
// medians of dab_cpu_us, loads 1.4 to 3.4), us per dab before / after, and
// after beside the dab's memcpy (0.14 to 0.25 us):
//   RGB,  spacing 25, opacity 255, no paper, no mask     2.28 / 1.84   13x
//   RGB,  spacing 15, opacity 255, no paper, no mask     1.79 / 1.45   10x
//   CMYK, spacing 25, opacity 255, no paper, no mask     2.29 / 1.77    9x
//   CMYK, spacing 15, opacity 255, no paper, no mask     2.12 / 1.41    7x
//   RGB,  spacing 25, opacity 229, no paper, no mask     6.49 / 6.07   31x
//   RGB,  spacing 15, opacity 229, no paper, no mask     4.18 / 3.26   23x
//   CMYK, spacing 25, opacity 229, no paper, no mask     8.88 / 6.97   28x
//   RGB,  spacing 25, opacity 255, paper, no mask        4.44 / 3.93   20x
//   RGB,  spacing 25, opacity 255, no paper, mask 0x80   5.04 / 4.69   24x
//   CMYK, spacing 25, opacity 255, no paper, mask 0x80   5.37 / 5.17   21x
//   RGB,  spacing 25, opacity 229, no paper, mask 0x80  10.8 / 10.3    51x (the same way)
// The 6x goal is still not met. With the copies gone the dab is bound by
// memory: the kernel now meets the misses the region read used to take
// (each dab brings a quarter of its lines in fresh, the rest from the dab
// before), and that is most of what is left at opacity 255 (about 0.8 us of
// an RGB dab), then the gathering at tile edges (about half the dabs cross
// the edge between two tiles) and the tiled memory's calls per dab (about
// 0.3 us). Below 255 the weighing of three pictures' rows (about 1.5 us)
// and each tile's page copied at its first write in the stroke's copy (the
// undo's copy of the plane is already there) stay; through the mask the
// band is still gathered and merged as before, so the gain there is small.
// Pointer events 1.63 / 1.16 us, 200 strokes of 500 points replay in 229 /
// 157 ms (medians).
//
// Then the misses and the passes around the kernel cut: while a stamp
// paints, the lines of the next one (the next of the segment, or one more
// step the same way) are asked into the outer caches, in the plane and,
// below 255, in the stroke's copy and the picture before it; on the AVX-512
// rows a dab's pieces at a tile edge are painted where they lie (the short
// block of a row is written through a byte mask, so no gathering); the
// weighing runs on AVX-512 with masked tails; a mask of one fill byte is
// told by its tiles' entries instead of being read and filled; the paper
// grain is sixteen bytes at a time. Against a build of the code before, one
// process each, their order swapped every run (the first process of a pair
// ran up to 40% faster whichever it was), 6 runs, medians of dab_cpu_us at
// loads 1.7 to 2.3, before / after and after beside the dab's memcpy (0.10
// to 0.19 us):
//   RGB,  spacing 25, opacity 255, no paper, no mask     2.29 / 1.64   11x
//   RGB,  spacing 15, opacity 255, no paper, no mask     1.82 / 1.39   12x
//   CMYK, spacing 25, opacity 255, no paper, no mask     2.26 / 1.41    8x
//   CMYK, spacing 15, opacity 255, no paper, no mask     1.71 / 1.44    8x
//   RGB,  spacing 25, opacity 229, no paper, no mask     4.33 / 3.50   24x
//   CMYK, spacing 25, opacity 229, no paper, no mask     4.68 / 3.63   22x
//   RGB,  spacing 25, opacity 255, paper, no mask        3.00 / 1.95   13x
//   RGB,  spacing 25, opacity 229, paper, no mask        6.85 / 4.25   29x
//   RGB,  spacing 25, opacity 255, no paper, mask 0x80   3.91 / 2.87   19x
//   CMYK, spacing 25, opacity 255, no paper, mask 0x80   4.14 / 3.10   16x
//   RGB,  spacing 25, opacity 229, no paper, mask 0x80   8.84 / 6.44   43x
//   CMYK, spacing 25, opacity 229, paper, mask 0x80     12.46 / 8.83   48x
// The 6x goal is still not met (the closest: CMYK at 255, 8x; in quieter
// moments 6x). Where the rest lies: at 255 the kernel itself, about 1 us of
// an RGB dab with every line in the caches (a stroke painted over the same
// row again and again takes 1.0 to 1.1 us a dab against 2.2 fresh), the rest
// the lines still coming in; below 255 the weighing of three pictures' rows
// and each tile's page copied at its first write in the stroke's copy (the
// kernel reads the copy's pixels, so the copy is needed; copying only the
// rows a stroke reaches would need rows marked valid in a page); through the
// mask at 255 the band gathered and merged back (the same bytes moved as a
// saved copy and a weighing would move). Tried and not kept: the next
// stamp's lines asked into the first-level cache (no gain; the outer caches
// gain), asked two or three stamps ahead (no better than one), the masked
// weighing's tail done by plain code (no change), a table for the plane
// bits' count (no change). Through a mask below 255 the stamps still go the
// long way: the plane is weighed from the band as painted, before the mask
// merges it into the stroke's copy, so a copy painted in place through the
// mask cannot feed the weighing; that wants the weighing fused into the
// masked band (not done).
// Then only the next stamp's lines outside the stamp being painted are
// asked ahead (the prefetch had been 13% of a dab at 229, three pictures'
// whole regions): at spacing 25 5 to 11% less in a run beside the build
// before it, neutral at spacing 15. The same pairs as above, this build
// against the code before all of this paragraph's work, at loads 4.2 to 6.9
// (6 runs, medians), before / after and after beside the memcpy:
//   RGB,  spacing 25, opacity 255, no paper, no mask     2.48 / 1.56   12x
//   CMYK, spacing 25, opacity 255, no paper, no mask     2.31 / 1.38    7x
//   RGB,  spacing 25, opacity 229, no paper, no mask     4.96 / 4.24   27x
//   CMYK, spacing 25, opacity 229, no paper, no mask     6.12 / 4.36   22x
//   RGB,  spacing 25, opacity 255, paper, no mask        3.99 / 2.34   15x
//   RGB,  spacing 25, opacity 255, no paper, mask 0x80   3.94 / 3.17   20x
//   RGB,  spacing 25, opacity 229, no paper, mask 0x80   9.06 / 8.06   48x
//   CMYK, spacing 25, opacity 229, paper, mask 0x80     12.29 / 10.31  48x
// Under load the gains shrink and swing: a run of all 32 cases whose load
// rose from 3 to 9 half way showed the cases below 255 without a mask and
// the masked ones at 255 within 10% either way of the code before.
// Beside that region copy (0.7 to 1.1 us a dab here, 5 to 7 times the
// copy of a cached dab; load 1 to 2.5, medians of 3, us per dab, and the
// times the region copy):
//   RGB / CMYK, opacity 255, no paper, no mask     2.1-3.1 (2.8) / 1.9-2.5 (2.4-2.6)
//   RGB / CMYK, opacity 255, paper                 3.4-3.9 (2.9-3.7) / 2.7-3.3 (3.5-3.8)
//   RGB / CMYK, opacity 255, mask 0x80             3.1-4.7 (3.0-4.3) / 3.3-4.5 (4.2-6.3)
//   RGB / CMYK, opacity 229, no paper, no mask     4.4-6.0 (4.4-5.7) / 4.2-6.0 (6.0-6.4)
//   RGB / CMYK, opacity 229, paper                 5.6-6.9 (5.6-6.4) / 5.2-6.8 (7.1-7.4)
//   RGB / CMYK, opacity 229, mask 0x80             7.2-8.6 (7.8-9.0) / 8.3-10.2 (10.4-12.7)
// (ranges over spacing 15 and 25 and, for the masked rows, paper on and off)
// so the strokes at 255 sit within 6 times the bytes they move (all but the
// masked CMYK stroke with paper at spacing 15), and those below 255, which
// read three pictures' rows, do not.
// Tried and not kept: the masked strokes below 255 painted in the tiles
// too, each band of the stroke's copy gathered, painted and merged by the
// mask, the stamp as painted set aside, and the plane weighed from it and
// the pre-stroke picture's tiles directly (no region read of either). In
// runs beside the build before (7 each, order swapped every run, load 3.5
// to 6), us per dab before / after: RGB spacing 15 6.0 / 6.2, spacing 25
// 6.2 / 7.7, CMYK 8.2 / 6.6 and 7.5 / 8.6: no gain beyond the noise. The
// weighing of the plane then takes the misses the pre-stroke read took
// (it reads the same cold lines), so the three pictures' bytes cost the
// same wherever they are read.
#include <benchmark/benchmark.h>

#include "bench/OperationBenchEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <time.h>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/Tmm.h"
#include "model/SelectionOutline.h"
#include "model/UndoStore.h"
#include "prefs/PreferencesBlock.h"
#include "tools/BrushEngine.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EngineToolHooks.h"
#include "tools/PaintEngine.h"
#include "tools/PaintStrokePoints.h"
#include "tools/StrokeStamping.h"

namespace {

constexpr int kSide = 5000;
constexpr int kBrush = 64;

vl::bench::OperationBenchEngine& Engine()
{
    static vl::bench::OperationBenchEngine engine(1500, 6000);
    return engine;
}

struct Picture {
    ImageDescriptorRecord* image = nullptr;
    ImageWindowRecord* window = nullptr;
};

ImageDescriptorRecord* NewPicture(int depth)
{
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image == nullptr)
        std::abort();
    image->depth = static_cast<int16_t>(depth);
    image->type = depth == 24 ? kImageTypeRgb : 4;
    image->width = image->height = kSide;
    image->currentPlane = 1;
    ImagePlaneDescriptor& plane = image->planes[0];
    plane.depth = image->depth;
    plane.type = image->type;
    plane.width = plane.height = kSide;
    plane.selection = ShortRect(0, 0, kSide, kSide);
    if (AllocateImagePixels(&plane, 0, image->serial) <= 0)
        std::abort();
    std::mt19937 random(42);
    std::vector<uint8_t> rgb(static_cast<size_t>(kSide) * 3), row(static_cast<size_t>(kSide) * 4);
    const uint8_t channels = depth == 24 ? 0x07 : 0x0F;
    for (int y = 0; y < kSide; ++y) {
        vl::bench::NoisyGradientRow(random, y, kSide, kSide, rgb.data());
        const uint8_t* from = rgb.data();
        if (depth == 32) {
            for (int x = 0; x < kSide; ++x) {
                row[4 * x] = static_cast<uint8_t>(255 - rgb[3 * x]);
                row[4 * x + 1] = static_cast<uint8_t>(255 - rgb[3 * x + 1]);
                row[4 * x + 2] = static_cast<uint8_t>(255 - rgb[3 * x + 2]);
                row[4 * x + 3] = 0;
            }
            from = row.data();
        }
        if (TmmSelectImage(plane.tmmImage) < 0 ||
            TmmPutPixelRect(from, static_cast<int16_t>(y), 0, 1, kSide, channels) < 0)
            std::abort();
    }
    if (TmmSelectImage(MaskPlaneHandle(&plane)) < 0 || TmmFillPlaneRectForDepth(0x80, 0, 0, kSide, kSide) < 0)
        std::abort();
    // The undo copy the view makes before a press.
    if (SaveUndoRegion(image, 0, depth == 24 ? 0x87 : 0x8F, 0) != 0)
        std::abort();
    return image;
}

Picture& PictureOf(int depth)
{
    Engine();
    static Picture rgb, cmyk;
    Picture& p = depth == 24 ? rgb : cmyk;
    if (p.image == nullptr) {
        p.image = NewPicture(depth);
        p.window = AllocateImageWindowRecord();
        p.window->image = p.image;
        p.window->viewMask = depth == 24 ? 0x87 : 0x8F;
        p.window->zoomNumerator = p.window->zoomDenominator = 1;
        SetPaintPointCallbacks([]() -> void* { return LockPaintPointList(); }, UnlockPaintPointList,
                               ClearPaintPointList, AppendPaintPoint);
    }
    return p;
}

BrushStrokeSettings Brush(int spacing, int opacity, bool paper)
{
    static const BrushStrokeSettings zero;
    BrushStrokeSettings s = zero;
    s.Width = s.Height = kBrush;
    s.Strength = 100;
    s.Spacing = static_cast<int16_t>(spacing);
    s.Opacity = static_cast<int16_t>(opacity);
    s.Tip = 10;
    s.StrokeFlags = paper ? 0x1 : 0;
    return s;
}

void SetMask(ImageDescriptorRecord* image, bool on)
{
    if (on && !HasSelectionOutline(image)) {
        AllocateSelectionOutline(image);
        image->outlineShown = 1;
    } else if (!on) {
        image->outlineShown = 0;
    }
}

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One stroke of 200 events across the picture; the stamps it laid.
int PaintOneStroke(ImageWindowRecord* window, int row)
{
    PaintEngineHandleMessage(window, kPaintLeftDown, 0, 100, static_cast<int16_t>(row));
    for (int i = 1; i < 200; ++i)
        PaintEngineHandleMessage(window, kPaintMouseMove, 0, static_cast<int16_t>(100 + 20 * i),
                                 static_cast<int16_t>(row + (i % 7)));
    PaintEngineHandleMessage(window, kPaintLeftUp, 0, 4080, static_cast<int16_t>(row));
    return GetPaintEngineSnapshot().stampsLaid;
}

// args: in place (0: every stamp through the work buffer, as before stamps
// were painted in the tiles; the two ways of a case run one after the
// other), depth, spacing, opacity, paper, mask
void BM_PaintStroke(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(1));
    Picture& p = PictureOf(depth);
    const BrushStrokeSettings s = Brush(static_cast<int>(state.range(2)), static_cast<int>(state.range(3)),
                                        state.range(4) != 0);
    SetMask(p.image, state.range(5) != 0);
    SetInPlaceStrokeStamps(state.range(0) != 0);
    SelectTool(19);
    if (SetUpBrushEngine(&s, 19, static_cast<int16_t>(depth), 0) != 0)
        state.SkipWithError("no brush");
    const size_t dabBytes = static_cast<size_t>(kBrush) * kBrush * (depth / 8);
    std::vector<uint8_t> from(dabBytes, 1), to(dabBytes);
    const int bpp = depth / 8;
    static std::vector<uint8_t> plain;
    if (plain.empty())
        plain.assign(static_cast<size_t>(kSide) * kSide * 4, 3);
    int64_t dabs = 0;
    double copySeconds = 0, regionSeconds = 0, paintSeconds = 0, paintCpuSeconds = 0;
    int row = 200;
    for (auto _ : state) {
        const double cpu = ThreadCpuSeconds();
        const auto painting = std::chrono::steady_clock::now();
        const int laid = PaintOneStroke(p.window, row);
        paintSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - painting).count();
        paintCpuSeconds += ThreadCpuSeconds() - cpu;
        dabs += laid;
        row = row >= kSide - 300 ? 200 : row + 90;
        state.PauseTiming();
        // The same number of dab-sized copies, timed apart.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < laid; ++i) {
            from[static_cast<size_t>(i) % dabBytes] = static_cast<uint8_t>(i);
            std::memcpy(to.data(), from.data(), dabBytes);
            benchmark::DoNotOptimize(to.data());
        }
        copySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The same dabs' regions copied out of a picture-sized buffer along
        // the stroke's path: the bytes a dab moves, as fresh as the stroke
        // finds them.
        const auto regionStart = std::chrono::steady_clock::now();
        for (int i = 0; i < laid; ++i) {
            const int x = 100 + static_cast<int>(static_cast<int64_t>(3980) * i / std::max(1, laid - 1)) - kBrush / 2;
            const uint8_t* at = plain.data() + (static_cast<size_t>(row - kBrush / 2) * kSide + x) * bpp;
            for (int r = 0; r < kBrush; ++r)
                std::memcpy(to.data() + static_cast<size_t>(r) * kBrush * bpp, at + static_cast<size_t>(r) * kSide * bpp,
                            static_cast<size_t>(kBrush) * bpp);
            benchmark::DoNotOptimize(to.data());
        }
        regionSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - regionStart).count();
        state.ResumeTiming();
    }
    const double perDab = dabs > 0 ? paintSeconds * 1e6 / static_cast<double>(dabs) : 0;
    const double copyPerDab = dabs > 0 ? copySeconds * 1e6 / static_cast<double>(dabs) : 0;
    state.counters["dab_us"] = perDab;
    // The processor time of the painting thread alone, steadier than the
    // wall time on a shared machine.
    state.counters["dab_cpu_us"] = dabs > 0 ? paintCpuSeconds * 1e6 / static_cast<double>(dabs) : 0;
    state.counters["memcpy_us"] = copyPerDab;
    state.counters["x_memcpy"] = copyPerDab > 0 ? perDab / copyPerDab : 0;
    const double regionPerDab = dabs > 0 ? regionSeconds * 1e6 / static_cast<double>(dabs) : 0;
    state.counters["region_copy_us"] = regionPerDab;
    state.counters["x_region_copy"] = regionPerDab > 0 ? perDab / regionPerDab : 0;
    state.counters["in_place"] = dabs > 0 ? static_cast<double>(GetPaintStrokeState().stampsInPlace) : 0;
    SetMask(p.image, false);
    SetInPlaceStrokeStamps(true);
}

// One pointer event (a 10-pixel move with its stamps and repaint batch).
void BM_PointerEvent(benchmark::State& state)
{
    Picture& p = PictureOf(24);
    SetMask(p.image, false);
    SetInPlaceStrokeStamps(state.range(0) != 0);
    const BrushStrokeSettings s = Brush(15, 255, false);
    SelectTool(19);
    SetUpBrushEngine(&s, 19, 24, 0);
    static int repaints = 0;
    SetPaintJournalCallbacks([](ImageDescriptorRecord*, const ShortRect*) { ++repaints; }, nullptr, nullptr);
    int x = 100;
    PaintEngineHandleMessage(p.window, kPaintLeftDown, 0, static_cast<int16_t>(x), 2500);
    for (auto _ : state) {
        // A stroke ends by itself when its point list is full (16375
        // points), so each run across the picture is a stroke of its own.
        if (x >= kSide - 200) {
            state.PauseTiming();
            PaintEngineHandleMessage(p.window, kPaintLeftUp, 0, static_cast<int16_t>(x), 2500);
            x = 100;
            PaintEngineHandleMessage(p.window, kPaintLeftDown, 0, static_cast<int16_t>(x), 2500);
            state.ResumeTiming();
        }
        x += 10;
        PaintEngineHandleMessage(p.window, kPaintMouseMove, 0, static_cast<int16_t>(x), 2500);
    }
    PaintEngineHandleMessage(p.window, kPaintLeftUp, 0, static_cast<int16_t>(x), 2500);
    SetPaintJournalCallbacks(nullptr, nullptr, nullptr);
    SetInPlaceStrokeStamps(true);
    state.counters["repaints"] = repaints;
}

// 200 recorded strokes of 500 points replayed.
void BM_Replay200Strokes(benchmark::State& state)
{
    Picture& p = PictureOf(24);
    SetMask(p.image, false);
    SetInPlaceStrokeStamps(state.range(0) != 0);
    PaintStrokeRecord record;
    record.widthPercent = record.heightPercent = 100;
    record.strength = 100;
    record.spacing = 25;
    record.opacity = 255;
    record.color[0] = 200;
    std::vector<std::vector<uint8_t>> strokes;
    for (int k = 0; k < 200; ++k) {
        std::vector<ShortPoint> points;
        for (int i = 0; i < 500; ++i)
            points.emplace_back(static_cast<int16_t>(100 + 9 * i), static_cast<int16_t>(100 + 24 * k + i % 11));
        strokes.push_back(EncodePaintStrokePayload(record, points.data(), 500));
    }
    for (auto _ : state)
        for (const auto& payload : strokes)
            if (ReplayPaintStrokePayload(p.image, 0x87, 19, payload.data(), static_cast<uint16_t>(payload.size())) != 0)
                state.SkipWithError("replay failed");
    SetInPlaceStrokeStamps(true);
}

} // namespace

BENCHMARK(BM_PaintStroke)
    ->ArgNames({"inplace", "depth", "spacing", "opacity", "paper", "mask"})
    ->ArgsProduct({{0, 1}, {24, 32}, {15, 25}, {255, 229}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointerEvent)->ArgName("inplace")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Replay200Strokes)->ArgName("inplace")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
