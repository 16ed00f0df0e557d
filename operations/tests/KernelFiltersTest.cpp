// The kernel filters on real planes: convolution kernels of side 3 and 5
// (hand-computed pixels, clamping, the 5 x 5 to 3 x 3 reduction, edges,
// tiles, bands and channel strips against a plain whole-image statement,
// Pillow's kernel filter), the blur kernels, Sobel edges (against
// ImageMagick's Sobel kernels), sharpen and soften, what the filters refuse,
// cancel and undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "formats/testsupport/CodecTestSupport.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/UndoStore.h"
#include "operations/RegisteredOperations.h"
#include "operations/filters/BlurFilter.h"
#include "operations/filters/EmbossCommand.h"
#include "operations/filters/KernelFilterOperation.h"
#include "operations/filters/SharpenSoftenFilter.h"
#include "operations/filters/SobelFilter.h"
#include "operations/tests/OperationRunTestSupport.h"
#include "services/Status.h"

namespace {

using Bytes = std::vector<uint8_t>;
using operation_test::OperationRunTest;
using operation_test::Reports;

// The weights fill the record row by row from the top left sample of the window, so the list holds
// at most side x side values. An empty list leaves the weights as the record's construction set
// them; the reduction test below counts on those being zero.
ConvolutionKernelRecord Kernel(int side, int divisor, int offset, std::initializer_list<int> weights)
{
    ConvolutionKernelRecord record;
    record.side = static_cast<int16_t>(side);
    record.divisor = static_cast<int16_t>(divisor);
    record.offset = static_cast<int16_t>(offset);
    int i = 0;
    for (int w : weights)
        record.weights[i++] = static_cast<int16_t>(w);
    return record;
}

// Weights 1 with the centre `centre`.
ConvolutionKernelRecord Ring(int centre, int divisor, int offset = 0)
{
    // The weights sum to centre + 8, so with a centre of 8 and a divisor of 16 a flat area keeps
    // its value: 100 * 16 / 16 = 100.
    return Kernel(3, divisor, offset, {1, 1, 1, 1, centre, 1, 1, 1, 1});
}

// A read-only view of tightly packed rows with c interleaved samples per pixel. It keeps a
// reference to the pixels, so the buffer has to outlive the view.
struct Samples {
    int w, h, c;
    const Bytes& pixels;
    int at(int x, int y, int ch) const
    {
        // Holding the coordinates here gives the repeated edges: column -2 reads column 0 and
        // column w + 1 reads column w - 1, so the reference formulas need no border cases of their
        // own.
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return pixels[(static_cast<size_t>(y) * w + x) * c + ch];
    }
};

// Every sample of the whole picture at once, coordinates held to the
// picture: the plain statement the tiles, bands and strips must reproduce.
Bytes Reference(const Samples& in, const std::function<int(const Samples&, int, int, int)>& sample)
{
    // The result goes to a separate buffer, so a sample's neighbours are read unfiltered. The
    // formula may return any int; the clamp to 0..255 comes last, after any division and offset.
    Bytes out(in.pixels.size());
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x)
            for (int ch = 0; ch < in.c; ++ch)
                out[(static_cast<size_t>(y) * in.w + x) * in.c + ch] =
                    static_cast<uint8_t>(std::clamp(sample(in, x, y, ch), 0, 255));
    return out;
}

// The window is laid on the picture unturned: weights[0] weighs the sample up and to the left. The
// sum is returned before the division so that the Pillow comparison can also look at its
// remainder.
int KernelSum(const ConvolutionKernelRecord& k, const Samples& p, int x, int y, int ch)
{
    // The reach of the window to either side of its centre: 1 for side 3, 2 for side 5.
    const int m = k.side / 2;
    int sum = 0;
    for (int r = 0; r < k.side; ++r)
        for (int col = 0; col < k.side; ++col)
            sum += k.weights[r * k.side + col] * p.at(x + col - m, y + r - m, ch);
    return sum;
}

// The division truncates toward zero and the offset is added to the quotient. A sum of -3 with
// divisor 2 and offset 2 gives -1 + 2 = 1, where rounding down would give 0.
Bytes KernelReference(const Bytes& in, int w, int h, int c, const ConvolutionKernelRecord& k)
{
    return Reference({w, h, c, in},
                     [&](const Samples& p, int x, int y, int ch) { return KernelSum(k, p, x, y, ch) / k.divisor + k.offset; });
}

// The two gradients are added as absolute values, not as a root of squares, and the gain
// multiplies their sum before the cap at 255. Sums of 40 with gain 3 give 120.
Bytes SobelReference(const Bytes& in, int w, int h, int c, int gain)
{
    return Reference({w, h, c, in}, [&](const Samples& p, int x, int y, int ch) {
        auto s = [&](int dx, int dy) { return p.at(x + dx, y + dy, ch); };
        // Right column minus left column, the middle row counted twice. A step of 50 between the
        // columns gives 50 * (2 + 1 + 1) = 200; gy below does the same with the rows.
        const int gx = 2 * (s(1, 0) - s(-1, 0)) + (s(1, -1) - s(-1, -1)) + (s(1, 1) - s(-1, 1));
        const int gy = 2 * (s(0, 1) - s(0, -1)) + (s(-1, 1) - s(-1, -1)) + (s(1, 1) - s(1, -1));
        return std::min(255, (std::abs(gx) + std::abs(gy)) * gain);
    });
}

// The same weighting as Ring(8, 16): half the centre, a sixteenth of each of the eight neighbours.
// The sum cannot be negative, so the shift by 4 equals a truncating division by 16, and the result
// stays within 0..255.
int Smoothed(const Samples& p, int x, int y, int ch)
{
    int ring = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0)
                ring += p.at(x + dx, y + dy, ch);
    return (ring + 8 * p.at(x, y, ch)) >> 4;
}

// A positive amount moves a sample away from its smoothed value, a negative one toward it. At -100
// the formula becomes centre - (centre - smoothed), which is the smoothed value itself.
Bytes SharpenReference(const Bytes& in, int w, int h, int c, int amount)
{
    // The tests hand over the amount as they gave it to the filter, so the limits are applied here
    // again: 150 counts as 100.
    amount = std::clamp(amount, -100, 100);
    return Reference({w, h, c, in}, [&](const Samples& p, int x, int y, int ch) {
        const int centre = p.at(x, y, ch);
        // The product is formed before the division, which truncates toward zero: a difference of
        // 5 at amount 50 adds 250 / 100 = 2, a difference of -5 adds -2.
        return centre + (centre - Smoothed(p, x, y, ch)) * amount / 100;
    });
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    // The stream is a temporary that closes at the end of this statement, so the bytes are flushed
    // before an outside program opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty vector, which shows up as a wrong size where
    // the callers compare sizes.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A binary PGM's samples (the header has no comment).
Bytes PgmSamples(const Bytes& file, size_t count)
{
    // Counting back from the end avoids parsing the header, whatever its length. It holds for one
    // byte per sample; a file shorter than count yields an empty vector.
    return file.size() >= count ? Bytes(file.end() - static_cast<long>(count), file.end()) : Bytes{};
}

Bytes Pgm(int w, int h, const Bytes& samples)
{
    // P5 is the binary grey format; the maximum of 255 makes a sample one byte, and the single
    // newline after it ends the header.
    const std::string header = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Bytes file(header.begin(), header.end());
    file.insert(file.end(), samples.begin(), samples.end());
    return file;
}

// Shared helpers of the filter tests: they build a picture from known bytes, run a filter on it in
// place and hand back the plane. Picture appends to images_, so a test that does not keep the
// pointer finds its newest picture at images_.back().
class KernelFiltersTest : public OperationRunTest {
protected:
    ImageDescriptorRecord* Picture(int depth, int width, int height, const Bytes& bytes)
    {
        // Any depth other than 8 or 24 is taken as four channels; the tests pass 32.
        const int type = depth == 8 ? kImageTypeGrey : (depth == 24 ? kImageTypeRgb : kImageTypeFourChannel);
        ImageDescriptorRecord* image = MakeFilledImage(depth, type, width, height, 0);
        images_.push_back(image);
        // The selection spans the whole plane, and the tests that run without a rectangle expect
        // the filter to reach all of it.
        image->planes[0].selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        WritePlanePixels(image->planes[0], bytes);
        return image;
    }
    static Bytes Noise(size_t count, unsigned seed)
    {
        // The generator's sequence is fixed by the seed, so the same count and seed give the same
        // bytes again. Tests use this to compare a plane with its original without keeping a copy.
        std::mt19937 random(seed);
        Bytes bytes(count);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        return bytes;
    }
    // A picture 9 x 9 of `background` with one sample of `value` at (4, 4).
    ImageDescriptorRecord* OneSample(int value, int background = 0)
    {
        // At 9 x 9 a 5 x 5 window around (4, 4) touches rows and columns 2 to 6, so the corners
        // stay out of its reach and show the plain background.
        Bytes bytes(81, static_cast<uint8_t>(background));
        bytes[4 * 9 + 4] = static_cast<uint8_t>(value);
        return Picture(8, 9, 9, bytes);
    }
    // Runs quietly (no progress, no repaint, no undo) on the whole plane.
    static int16_t RunQuiet(ImageOperation& filter, ImageDescriptorRecord* image, const ShortRect* rect = nullptr)
    {
        // The change stays on the filter object, so a later run of the same object is quiet as
        // well. The other flags, such as those SetParameters leaves, are kept.
        filter.flags = static_cast<uint16_t>(filter.flags &
                                             ~(kOperationShowProgress | kOperationRefreshWhenDone | kOperationSaveUndo));
        // Source and destination are the same plane and rectangle, so the filter has to keep its
        // own hold on the unfiltered neighbours.
        return filter.RunOnPlanes(&image->planes[0], rect, &image->planes[0], rect);
    }
    Bytes Convolve(ImageDescriptorRecord* image, const ConvolutionKernelRecord& kernel)
    {
        KernelFilterOperation filter;
        filter.SetParameters(&kernel);
        // An expectation, not an assertion: a failed run is recorded and the plane is still
        // returned, so the caller's comparisons fail next to it.
        EXPECT_EQ(RunQuiet(filter, image), 0);
        return ReadPlanePixels(image->planes[0]);
    }
};

// ---- Convolution kernels -----------------------------------------------------------------

TEST_F(KernelFiltersTest, HandComputedKernelsGiveTheirSamplesAndClampBothWays)
{
    struct Case {
        const char* name;
        ConvolutionKernelRecord kernel;
        int value, background; // one sample of value at (4, 4) on the background
        // Expected results at (4, 4), at the samples (3, 3) and (4, 5) beside it, and at two
        // opposite corners.
        int centre, neighbour, far;
    };
    // White on black gives 255 * 8 / 16 = 127 at the centre and 255 / 16 = 15 beside it. The
    // sharpening kernel gives (16 * 80 - 8 * 40) / 8 = 120 at the centre, (16 * 40 - 7 * 40 - 80)
    // / 8 = 35 beside it and 320 / 8 = 40 far away. The truncation case gives -3 / 2 + 2 = 1.
    const Case cases[] = {
        {"flat 100 stays 100", Ring(8, 16), 100, 100, 100, 100, 100},
        {"white sample on black", Ring(8, 16), 255, 0, 127, 15, 0},
        {"offset after the division", Ring(8, 16, 10), 255, 0, 137, 25, 10},
        {"quotient above 255", Kernel(3, 1, 0, {0, 0, 0, 0, 100, 0, 0, 0, 0}), 200, 3, 255, 255, 255},
        {"negative sum", Kernel(3, 1, 0, {0, 0, 0, 0, -100, 0, 0, 0, 0}), 200, 3, 0, 0, 0},
        {"negative quotient truncates toward zero", Kernel(3, 2, 2, {0, 0, 0, 0, -1, 0, 0, 0, 0}), 3, 0, 1, 2, 2},
        {"5 x 5 box", Kernel(5, 25, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}),
         250, 0, 10, 10, 0},
        {"sharpening kernel", Kernel(3, 8, 0, {-1, -1, -1, -1, 16, -1, -1, -1, -1}), 80, 40, 120, 35, 40},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Bytes after = Convolve(OneSample(k.value, k.background), k.kernel);
        EXPECT_EQ(after[4 * 9 + 4], k.centre);
        // One diagonal and one straight neighbour are read; they share an expected value because
        // the kernels here weigh the whole ring alike.
        EXPECT_EQ(after[3 * 9 + 3], k.neighbour);
        EXPECT_EQ(after[5 * 9 + 4], k.neighbour);
        EXPECT_EQ(after[0], k.far);
        EXPECT_EQ(after[8 * 9 + 8], k.far);
    }
}

// Tiles of 32 x 64 in three bands, colour images in strips of 16 rows one
// channel at a time, a plane that is its own source with or without undo,
// and rectangles that read their margins from the samples around them: all
// give the whole-picture statement.
TEST_F(KernelFiltersTest, TilesBandsAndStripsMatchTheWholePictureForEveryDepthAndSide)
{
    // The weights are lopsided on purpose of the comparison: a window mirrored, turned or shifted
    // by one would give other sums. Negative weights and the offset of -20 also bring in the lower
    // clamp.
    const ConvolutionKernelRecord kernels[] = {
        Kernel(3, 7, -20, {1, -2, 3, 0, 9, 2, -1, 4, 1}),
        Kernel(5, 31, 5, {1, 0, 2, 0, 1, -1, 3, 0, 2, 0, 2, 1, 8, 1, -3, 0, 2, 0, 3, 1, 1, 0, -2, 0, 4}),
    };
    struct Shape {
        int w, h;
        ShortRect rect;
        bool undo;
    };
    // In the second shape the rectangle ends two columns before the right edge but one row before
    // the bottom, so the lower margin of a 5 x 5 window takes one real row and then repeats it.
    const Shape shapes[] = {
        {150, 75, {0, 0, 150, 75}, false},  // several tiles across and down
        {70, 41, {3, 7, 68, 40}, true},     // a rectangle, margins from around it
        {5, 5, {0, 0, 5, 5}, false},        // the smallest a 5 x 5 kernel takes
        {129, 35, {0, 0, 129, 35}, false},  // one column past two tiles; strips of 16 and 19 rows
    };
    // The seed moves on with each run, so the 3 x 2 x 4 = 24 combinations filter different noise.
    int seed = 1;
    for (int depth : {8, 24, 32})
        for (const ConvolutionKernelRecord& kernel : kernels)
            for (const Shape& s : shapes) {
                SCOPED_TRACE(::testing::Message() << "depth " << depth << " side " << kernel.side << " " << s.w << " x "
                                                  << s.h << (s.undo ? " with undo" : ""));
                const int c = depth / 8;
                const Bytes bytes = Noise(static_cast<size_t>(s.w) * s.h * c, static_cast<unsigned>(seed++));
                ImageDescriptorRecord* image = Picture(depth, s.w, s.h, bytes);
                KernelFilterOperation filter;
                filter.SetParameters(&kernel);
                // Saving undo is left on here, because the shape decides about it in the next
                // step.
                filter.flags = static_cast<uint16_t>(filter.flags & ~(kOperationShowProgress | kOperationRefreshWhenDone));
                if (!s.undo)
                    filter.flags = static_cast<uint16_t>(filter.flags & ~kOperationSaveUndo);
                // The undo run names its picture, the one SwitchUndoVersion is asked about
                // afterwards; the runs in place name none.
                filter.destImage = s.undo ? image : nullptr;
                ASSERT_EQ(filter.RunOnPlanes(&image->planes[0], &s.rect, &image->planes[0], &s.rect), 0);
                // The reference filters the whole picture even when a rectangle is run. Its edge
                // samples therefore use the real samples around the rectangle, which a reference
                // cut to the rectangle would replace by repeated edges.
                const Bytes whole = KernelReference(bytes, s.w, s.h, c, kernel);
                const Bytes after = ReadPlanePixels(image->planes[0]);
                size_t wrong = 0;
                for (int y = 0; y < s.h; ++y)
                    for (int x = 0; x < s.w; ++x)
                        for (int ch = 0; ch < c; ++ch) {
                            const size_t i = (static_cast<size_t>(y) * s.w + x) * c + ch;
                            const bool inside = x >= s.rect.left && x < s.rect.right && y >= s.rect.top && y < s.rect.bottom;
                            // Samples outside the rectangle have to keep their original bytes.
                            // Mismatches are counted, so a broken run reports one number instead
                            // of a failure per sample.
                            wrong += after[i] != (inside ? whole[i] : bytes[i]);
                        }
                EXPECT_EQ(wrong, 0u);
                if (s.undo) {
                    ShortRect area;
                    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
                    // Going back one version has to restore the entire plane, byte for byte.
                    EXPECT_EQ(ReadPlanePixels(image->planes[0]), bytes);
                }
            }
}

TEST_F(KernelFiltersTest, AFiveByFiveKernelWithAnEmptyBorderIsItsInnerThreeByThree)
{
    const Bytes bytes = Noise(60 * 40 * 3, 7);
    const ConvolutionKernelRecord inner = Kernel(3, 9, 3, {1, 2, -1, 0, 5, 2, 1, 0, 3});
    // The empty list leaves the border weights at zero, the condition for the reduction; divisor
    // and offset equal those of the inner kernel, so both runs must agree.
    ConvolutionKernelRecord wide = Kernel(5, 9, 3, {});
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            wide.weights[(r + 1) * 5 + c + 1] = inner.weights[r * 3 + c];
    const Bytes three = Convolve(Picture(24, 60, 40, bytes), inner);
    KernelFilterOperation filter;
    filter.SetParameters(&wide);
    // Setting the parameters keeps the side as given; the reduction happens during the run, as the
    // side of 3 afterwards shows.
    EXPECT_EQ(filter.kernelSize, 5);
    ASSERT_EQ(RunQuiet(filter, Picture(24, 60, 40, bytes)), 0);
    EXPECT_EQ(ReadPlanePixels(images_.back()->planes[0]), three);
    EXPECT_EQ(filter.kernelSize, 3);
    // The reduced weights are packed as three rows of three at the front of the array, no longer
    // in rows of five.
    EXPECT_EQ(std::vector<int16_t>(filter.weights, filter.weights + 9),
              std::vector<int16_t>(inner.weights, inner.weights + 9));
}

TEST_F(KernelFiltersTest, ProductTablesHoldEveryProductWhileTheRunLasts)
{
    // A body that looks at the tables the preparation built.
    struct Looking : KernelFilterOperation {
        // Looks at the tables from inside the run, since they exist there and not after it, then
        // hands the tile to the real body unchanged.
        int16_t Apply3x3(uint8_t* d, const ShortRect& t, const uint8_t* s) override
        {
            seen = (tableFlags & kKernelTablesBuilt) != 0;
            for (int k = 0; k < 9 && seen; ++k)
                for (int v = 0; v < 256; ++v)
                    if (ProductTable(k) == nullptr || ProductTable(k)[v] != v * weights[k])
                        seen = false;
            return KernelFilterOperation::Apply3x3(d, t, s);
        }
        bool seen = false;
    } filter;
    // The outer weights of -127 and 127 produce the largest products, 127 * 255 = 32385 in either
    // direction, which still fit in 16 bits.
    const ConvolutionKernelRecord kernel = Kernel(3, 3, 0, {-127, 1, 2, 3, 127, 5, 6, 7, -8});
    filter.SetParameters(&kernel);
    ASSERT_EQ(RunQuiet(filter, Picture(8, 8, 8, Noise(64, 3))), 0);
    EXPECT_TRUE(filter.seen);
    // After the run the flag is cleared and the pointers are null again, so a later run cannot
    // mistake old tables for those of a new kernel.
    EXPECT_EQ(filter.tableFlags & kKernelTablesBuilt, 0);
    EXPECT_EQ(filter.ProductTable(0), nullptr);
}

// A fresh filter has no kernel; the emboss window, which sets its side
// alone, is never reduced and gets no tables.
TEST_F(KernelFiltersTest, WeightsStartZeroAndTheEmbossWindowKeepsItsSide)
{
    KernelFilterOperation fresh;
    EXPECT_EQ(fresh.kernelSize, 0);
    EXPECT_TRUE(std::all_of(std::begin(fresh.weights), std::end(fresh.weights), [](int16_t w) { return w == 0; }));
    EXPECT_EQ(fresh.progressTextId, 5221);
    EXPECT_EQ(fresh.executeMode, 2);
    // A convolution reads neighbours that a run in place may already have written, so the
    // operation has to ask for a separate source; it has no use for the old destination samples.
    EXPECT_NE(fresh.flags & kOperationSeparateSource, 0);
    EXPECT_EQ(fresh.flags & kOperationReadDestination, 0);

    struct WatchedEmboss : EmbossCommand {
        // Notes the side at each tile, and keeps tables true once they have been seen at any tile,
        // then lets the emboss body do its work.
        int16_t ApplyToTile(uint8_t* d, const ShortRect& t, const uint8_t* s) override
        {
            sides.push_back(kernelSize);
            tables = tables || (tableFlags & kKernelTablesBuilt) != 0;
            return EmbossCommand::ApplyToTile(d, t, s);
        }
        std::vector<int> sides;
        bool tables = false;
    } emboss;
    EmbossParameters record;
    SetupEmbossKernel(&record, 5, 100, 50, 135);
    emboss.SetParameters(&record);
    ASSERT_EQ(RunQuiet(emboss, Picture(8, 20, 20, Noise(400, 4))), 0);
    // all_of is true for an empty range, so without this check a run that visited no tile would
    // pass.
    ASSERT_FALSE(emboss.sides.empty());
    EXPECT_TRUE(std::all_of(emboss.sides.begin(), emboss.sides.end(), [](int s) { return s == 5; }));
    EXPECT_FALSE(emboss.tables);
}

TEST_F(KernelFiltersTest, KernelsWithoutADivisorOrOfAnotherSideAreRefusedAndThePreviousStays)
{
    KernelFilterOperation filter;
    // Loaded first so that there is a previous kernel to keep: side 3, divisor 16, centre weight
    // 8.
    const ConvolutionKernelRecord good = Ring(8, 16);
    ASSERT_EQ(filter.SetKernel(good), 0);
    // The first record fails by its divisor of 0, the other four by the sides set below while
    // their divisor of 16 is valid, so the two refusals are tested apart.
    ConvolutionKernelRecord bad[] = {Ring(8, 0), Ring(8, 16), Ring(8, 16), Ring(8, 16), Ring(8, 16)};
    bad[1].side = 4;
    bad[2].side = 7;
    bad[3].side = 1;
    bad[4].side = -3;
    for (const ConvolutionKernelRecord& record : bad) {
        SCOPED_TRACE(::testing::Message() << "side " << record.side << " divisor " << record.divisor);
        // Raised by hand before each attempt: an accepted record clears this flag, as the short
        // record at the end shows, so finding it still set proves that the refusal left it alone.
        filter.flags |= kOperationShowDialogNow;
        // SetKernel reports a refusal as 1 and success as 0. SetParameters returns nothing that is
        // looked at here, so its refusal is read from the unchanged fields.
        EXPECT_EQ(filter.SetKernel(record), 1);
        filter.SetParameters(&record);
        EXPECT_EQ(filter.kernelSize, 3);
        EXPECT_EQ(filter.divisor, 16);
        EXPECT_EQ(filter.weights[4], 8);
        EXPECT_NE(filter.flags & kOperationShowDialogNow, 0);
    }
    // A 3 x 3 record as a journal keeps it: 12 values, nothing read beyond.
    std::vector<int16_t> shortRecord = {3, 2, 5, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    // Asks the vector to give up spare capacity, so that a read past the twelfth value leaves the
    // allocation and a memory checker can notice it.
    shortRecord.shrink_to_fit();
    filter.SetParameters(shortRecord.data());
    // The record's order is side, offset, divisor, then the weights row by row. The 1 at index 7
    // is therefore weight 7 - 3 = 4, the centre.
    EXPECT_EQ(filter.offset, 2);
    EXPECT_EQ(filter.divisor, 5);
    EXPECT_EQ(filter.weights[4], 1);
    EXPECT_EQ(filter.flags & kOperationShowDialogNow, 0);
}

TEST_F(KernelFiltersTest, IndexedPicturesSmallRectanglesAndMissingKernelsAreRefusedUntouched)
{
    const Bytes bytes = Noise(20 * 12, 5);
    struct Case {
        const char* name;
        int type;
        ShortRect rect;
        bool kernel;
    };
    // Samples of an indexed picture are palette positions, so weighted sums of them mean no
    // colour. The two small rectangles miss the kernel's side by one, once in width and once in
    // height.
    const Case cases[] = {
        {"indexed", kImageTypeIndexed, {0, 0, 20, 12}, true},
        {"4 wide for a 5 x 5 kernel", kImageTypeGrey, {6, 0, 10, 12}, true},
        {"4 high", kImageTypeGrey, {0, 2, 20, 6}, true},
        {"no kernel", kImageTypeGrey, {0, 0, 20, 12}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ImageDescriptorRecord* image = MakeFilledImage(8, k.type, 20, 12, 0);
        images_.push_back(image);
        WritePlanePixels(image->planes[0], bytes);
        KernelFilterOperation filter;
        ConvolutionKernelRecord five = Kernel(5, 25, 0, {});
        // All weights become 1, the border included. With an empty border the kernel would be
        // reduced to 3 x 3, and the rectangles of 4 would no longer be too small for its side.
        std::fill(std::begin(five.weights), std::end(five.weights), int16_t{1});
        // Without a kernel the dialog is turned off, so that the run has to refuse for want of a
        // kernel and not stop at the request for options.
        if (k.kernel)
            filter.SetParameters(&five);
        else
            filter.SetShowDialog(false);
        // Saving undo stays on, otherwise the CanUndo check below would hold for any run.
        filter.flags = static_cast<uint16_t>(filter.flags & ~(kOperationShowProgress | kOperationRefreshWhenDone));
        filter.destImage = image;
        EXPECT_EQ(filter.RunOnPlanes(&image->planes[0], &k.rect, &image->planes[0], &k.rect), kOperationNotRun);
        EXPECT_EQ(ReadPlanePixels(image->planes[0]), bytes);
        EXPECT_FALSE(CanUndo(image)); // refused before any undo version is taken
    }
    // The refusals are silent: the caller learns of them by the returned status alone.
    EXPECT_TRUE(Reports().empty());
}

// Pillow's ImageFilter.Kernel on a copy grown by two samples of repeated
// edges: Pillow rounds where we truncate, so every sample lies within 1, and
// where the quotient is whole both are equal. (Pillow's first kernel row
// weighs the row below the sample, so it is handed the rows upside down.)
TEST_F(KernelFiltersTest, RandomPlanesAgreeWithPillowsKernelFilter)
{
    if (!vl::test::HavePillow())
        GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3 (python3-pil)";
    // Arguments are width, height, side, scale, offset, the weights separated by commas, the input
    // file and the output file. Both files hold bare samples without a header. Rows are reversed,
    // while the order within a row is kept.
    const std::string script = R"(
import sys
from PIL import Image, ImageFilter
w, h, side, scale, offset = (int(v) for v in sys.argv[1:6])
weights = [int(v) for v in sys.argv[6].split(',')]
rows = [weights[r * side:(r + 1) * side] for r in range(side)]
kernel = [v for row in reversed(rows) for v in row]
im = Image.frombytes('L', (w, h), open(sys.argv[7], 'rb').read())
out = im.filter(ImageFilter.Kernel((side, side), kernel, scale=scale, offset=offset))
open(sys.argv[8], 'wb').write(out.tobytes())
)";
    // The offsets are all 0, so the comparison concerns the weighted sum, the division and the
    // clamp. The third has side 5, the others side 3.
    const ConvolutionKernelRecord kernels[] = {
        Ring(8, 16),
        Kernel(3, 5, 0, {0, -1, 2, 1, 4, -2, 3, 0, 1}),
        Kernel(5, 13, 0, {1, 0, 2, 0, 1, 0, 3, 1, 0, -1, 2, 1, 5, 1, 2, 0, -1, 0, 3, 0, 1, 0, 2, 0, 1}),
        Kernel(3, 8, 0, {-1, -1, -1, -1, 16, -1, -1, -1, -1}),
    };
    // Pillow copies the outermost samples unfiltered, two deep for a 5 x 5 kernel. A margin of 2
    // keeps those copied samples outside the part that is compared.
    const int w = 83, h = 57, pad = 2;
    int n = 0;
    for (const ConvolutionKernelRecord& kernel : kernels) {
        SCOPED_TRACE(::testing::Message() << "kernel " << n);
        const Bytes bytes = Noise(static_cast<size_t>(w) * h, static_cast<unsigned>(30 + n));
        const int pw = w + 2 * pad, ph = h + 2 * pad;
        // The margin repeats the nearest edge sample: grown column 0 and column 2 both read
        // picture column 0. Pillow then sees the same neighbours as the filter does by clamping.
        Bytes grown(static_cast<size_t>(pw) * ph);
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x)
                grown[static_cast<size_t>(y) * pw + x] =
                    bytes[static_cast<size_t>(std::clamp(y - pad, 0, h - 1)) * w + std::clamp(x - pad, 0, w - 1)];
        const std::string in = folder_.Path("in" + std::to_string(n)), out = folder_.Path("out" + std::to_string(n));
        WriteFile(in, grown);
        std::string weights;
        for (int i = 0; i < kernel.side * kernel.side; ++i)
            weights += (i ? "," : "") + std::to_string(kernel.weights[i]);
        ASSERT_TRUE(vl::test::RunPillow(script, {std::to_string(pw), std::to_string(ph), std::to_string(kernel.side),
                                                 std::to_string(kernel.divisor), "0", weights, in, out}));
        const Bytes theirs = ReadFile(out);
        ASSERT_EQ(theirs.size(), grown.size());
        const Bytes ours = Convolve(Picture(8, w, h, bytes), kernel);
        const Bytes sourceBytes = bytes;
        const Samples source{w, h, 1, sourceBytes};
        int whole = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int mine = ours[static_cast<size_t>(y) * w + x];
                // The margin shifts the picture by pad in both directions: sample (0, 0) of ours
                // lies at (2, 2) of theirs.
                const int pillow = theirs[static_cast<size_t>(y + pad) * pw + x + pad];
                ASSERT_LE(std::abs(mine - pillow), 1) << x << ", " << y;
                // With no remainder there is nothing to round or truncate, so the results must be
                // equal. A sum of 2047 over 16 is 127.9 and may differ, 127 against 128, while
                // 2048 gives 128 in both.
                if (KernelSum(kernel, source, x, y, 0) % kernel.divisor == 0) {
                    ++whole;
                    ASSERT_EQ(mine, pillow) << x << ", " << y;
                }
            }
        // Makes sure that the exact comparison was reached at all for this kernel.
        EXPECT_GT(whole, 0);
        ++n;
    }
}

// ---- Blur ---------------------------------------------------------------------------------

TEST_F(KernelFiltersTest, TheNineBlurKernelsAverageTheirBoxesAndZeroCopies)
{
    struct Box {
        int rows, columns;
    };
    // The number runs through the rows first: rows = 1 + 2 * (number % 3) and columns = 1 + 2 *
    // (number / 3). Number 4 is thus 3 x 3 and number 8 is 5 x 5, which the later tests use.
    const Box boxes[kBlurKernelCount] = {{1, 1}, {3, 1}, {5, 1}, {1, 3}, {3, 3}, {5, 3}, {1, 5}, {3, 5}, {5, 5}};
    const Bytes bytes = Noise(70 * 45 * 3, 11);
    for (int16_t number = 0; number < kBlurKernelCount; ++number) {
        SCOPED_TRACE(number);
        ConvolutionKernelRecord kernel;
        ASSERT_TRUE(BlurKernel(number, &kernel));
        EXPECT_EQ(kernel.divisor, boxes[number].rows * boxes[number].columns);
        const ConvolutionKernelRecord plain = kernel;
        // Sums the box by its dimensions and takes just the divisor from the kernel, so a
        // misplaced weight in the kernel cannot hide in the expected result.
        Bytes expected = Reference({70, 45, 3, bytes}, [&](const Samples& p, int x, int y, int ch) {
            int sum = 0;
            // The minus binds before the division, and truncation toward zero makes the range
            // symmetric: -3 / 2 = -1 up to 3 / 2 = 1, and for a single row 0 to 0.
            for (int dy = -boxes[number].rows / 2; dy <= boxes[number].rows / 2; ++dy)
                for (int dx = -boxes[number].columns / 2; dx <= boxes[number].columns / 2; ++dx)
                    sum += p.at(x + dx, y + dy, ch);
            return sum / plain.divisor;
        });
        BlurFilter blur;
        blur.SetParameters(&number);
        ASSERT_EQ(RunQuiet(blur, Picture(24, 70, 45, bytes)), 0);
        const Bytes after = ReadPlanePixels(images_.back()->planes[0]);
        EXPECT_EQ(after, expected);
        if (number == 0) {
            EXPECT_EQ(after, bytes);
        }
    }
    // One past the last number, since the nine kernels are numbered 0 to 8.
    const int16_t nine = 9;
    BlurFilter blur;
    blur.SetParameters(&nine);
    ImageDescriptorRecord* image = Picture(8, 10, 10, Noise(100, 2));
    blur.destImage = image;
    EXPECT_EQ(blur.RunOnPlane(&image->planes[0], nullptr), kOperationNotRun);
    // The same count and seed rebuild the original bytes for the comparison.
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), Noise(100, 2));
    EXPECT_FALSE(CanUndo(image));
}

// ---- Sobel edges ---------------------------------------------------------------------------

TEST_F(KernelFiltersTest, SobelGivesTheWorkedEdges)
{
    struct Case {
        const char* name;
        Bytes pixels; // 8 x 6
        uint16_t gain;
        std::function<int(int, int)> expected;
    };
    Bytes step(48, 0), single(48, 0), flat(48, 90);
    // Columns 4 to 7 are white, so the edge lies between columns 3 and 4 in all rows.
    for (int y = 0; y < 6; ++y)
        for (int x = 4; x < 8; ++x)
            step[y * 8 + x] = 255;
    single[2 * 8 + 3] = 255;
    // Beside the step the gradient is 255 * 4 = 1020, capped to 255 in columns 3 and 4. Around the
    // single sample a straight neighbour gets 2 * 255 and a diagonal one 255 + 255, both capped;
    // the sample itself gets 0, because the kernels do not weigh their centre.
    const Case cases[] = {
        {"flat", flat, 9, [](int, int) { return 0; }},
        {"a step from 0 to 255", step, 1, [](int x, int) { return x == 3 || x == 4 ? 255 : 0; }},
        {"one sample of 255", single, 1,
         [](int x, int y) { return std::abs(x - 3) <= 1 && std::abs(y - 2) <= 1 && !(x == 3 && y == 2) ? 255 : 0; }},
        {"gain 0", single, 0, [](int, int) { return 0; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SobelEdgesFilter sobel;
        // The third word is the gain and the fourth the mode; the expected values depend on
        // neither of the first two words.
        const SobelBlock block{8, 1, k.gain, 1};
        sobel.SetParameters(&block);
        ASSERT_EQ(RunQuiet(sobel, Picture(8, 8, 6, k.pixels)), 0);
        const Bytes after = ReadPlanePixels(images_.back()->planes[0]);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(after[y * 8 + x], k.expected(x, y)) << x << ", " << y;
    }
    // The registered command's own settings, and a gradient of 10 per
    // column: 80 inside, 40 on the first and last columns.
    SobelEdgesFilter edges;
    // Read before any SetParameters call: the edge command is ready to run as constructed, as the
    // ramp below confirms.
    EXPECT_EQ(edges.gain, 1);
    EXPECT_TRUE(edges.magnitudeMode);
    EXPECT_EQ(edges.flags & kOperationHasDialog, 0);
    EXPECT_EQ(edges.progressTextId, 5331);
    Bytes ramp(48);
    for (int i = 0; i < 48; ++i)
        ramp[i] = static_cast<uint8_t>(10 * (i % 8));
    ASSERT_EQ(RunQuiet(edges, Picture(8, 8, 6, ramp)), 0);
    EXPECT_EQ(ReadPlanePixels(images_.back()->planes[0]), SobelReference(ramp, 8, 6, 1, 1));
    // Row 1, column 2: 20 lies between its neighbours in columns 1 and 3, so the sum is 20 * (2 +
    // 1 + 1) = 80, with nothing from the rows.
    EXPECT_EQ(ReadPlanePixels(images_.back()->planes[0])[8 + 2], 80);
}

// Edges of a strip too narrow or too low for a 3 x 3 window (a selection
// one or two samples across) are found from the samples around it, as
// they are in a wider rectangle; nothing outside the strip changes.
TEST_F(KernelFiltersTest, SobelFindsTheEdgesOfStripsNarrowerThanItsWindow)
{
    const int w = 20, h = 12;
    // The strips at the picture's edges mix both sources of margin: real samples on the inner
    // side, repeated ones on the outer.
    const ShortRect strips[] = {
        {5, 2, 7, 10},  // two columns
        {9, 0, 10, 12}, // one column, top to bottom
        {3, 4, 15, 5},  // one row
        {0, 10, 20, 12}, // the last two rows, edges repeated below
        {18, 3, 20, 4}, // two samples at the right edge
    };
    int seed = 40;
    for (int depth : {8, 24})
        for (const ShortRect& strip : strips) {
            SCOPED_TRACE(::testing::Message() << "depth " << depth << " strip " << strip.left << "," << strip.top
                                              << " - " << strip.right << "," << strip.bottom);
            const int c = depth / 8;
            const Bytes bytes = Noise(static_cast<size_t>(w) * h * c, static_cast<unsigned>(seed++));
            ImageDescriptorRecord* image = Picture(depth, w, h, bytes);
            SobelEdgesFilter sobel;
            const SobelBlock block{8, 1, 2, 1};
            sobel.SetParameters(&block);
            ASSERT_EQ(RunQuiet(sobel, image, &strip), 0);
            // The reference covers the whole picture, so a strip of one column is expected to see
            // the columns on both sides of it.
            const Bytes whole = SobelReference(bytes, w, h, c, 2);
            const Bytes after = ReadPlanePixels(image->planes[0]);
            size_t wrong = 0, changed = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int ch = 0; ch < c; ++ch) {
                        const size_t i = (static_cast<size_t>(y) * w + x) * c + ch;
                        const bool inside = x >= strip.left && x < strip.right && y >= strip.top && y < strip.bottom;
                        wrong += after[i] != (inside ? whole[i] : bytes[i]);
                        // Counted apart from the mismatches, to show that the run did alter
                        // samples of the strip and the comparison was not met by an untouched
                        // plane.
                        changed += after[i] != bytes[i];
                    }
            EXPECT_EQ(wrong, 0u);
            EXPECT_GT(changed, 0u);
        }
}

// ImageMagick's Sobel kernels turned by 0, 90, 180 and 270 degrees, each
// result held at 0: their sum is |Gx| + |Gy|.
TEST_F(KernelFiltersTest, SobelOnRandomPlanesIsTheSumOfImageMagicksFourSobelKernels)
{
    if (!vl::test::RunCommand("command -v convert"))
        GTEST_SKIP() << "ImageMagick's convert is missing";
    const std::string in = folder_.Path("in.pgm");
    // Orientation and scale, once: a step of 50 to the right gives 4 x 50
    // from the unturned kernel, nothing from the kernel turned by 180.
    Bytes step(6 * 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 3; x < 6; ++x)
            step[y * 6 + x] = 50;
    WriteFile(in, Pgm(6, 4, step));
    // At row 1, column 2 the right column of the window is 50 and the left 0: 50 * (1 + 2 + 1) =
    // 200. Turned by 180 degrees the sum is -200, which the 8-bit output holds at 0.
    for (const auto& [angle, value] : {std::pair{"0", 200}, std::pair{"180", 0}}) {
        const std::string out = folder_.Path(std::string("step") + angle + ".pgm");
        // The virtual pixels repeat the edge, as the filter's clamping does, and a depth of 8
        // writes one byte per sample, which PgmSamples relies on.
        ASSERT_TRUE(vl::test::RunCommand("convert " + vl::test::Quote(in) +
                                         " -virtual-pixel edge -morphology Convolve Sobel:" + angle + " -depth 8 " +
                                         vl::test::Quote(out)));
        EXPECT_EQ(PgmSamples(ReadFile(out), 24)[6 + 2], value) << angle;
    }

    const int w = 97, h = 71;
    for (int depth : {8, 24}) {
        SCOPED_TRACE(depth);
        const int c = depth / 8;
        const Bytes bytes = Noise(static_cast<size_t>(w) * h * c, 40u + c);
        // Gentler noise too, where the sums stay below 255 and the gain shows.
        Bytes soft = bytes;
        for (uint8_t& b : soft)
            b = static_cast<uint8_t>(100 + b / 16);
        for (const Bytes* pixels : {static_cast<const Bytes*>(&bytes), static_cast<const Bytes*>(&soft)}) {
            SobelEdgesFilter sobel;
            ASSERT_EQ(RunQuiet(sobel, Picture(depth, w, h, *pixels)), 0);
            const Bytes ours = ReadPlanePixels(images_.back()->planes[0]);
            for (int ch = 0; ch < c; ++ch) {
                // A PGM file holds one channel, so each channel is taken out of the interleaved
                // samples and compared on its own.
                Bytes channel(static_cast<size_t>(w) * h);
                for (size_t i = 0; i < channel.size(); ++i)
                    channel[i] = (*pixels)[i * c + ch];
                WriteFile(in, Pgm(w, h, channel));
                // Kept as int, because four results of up to 255 do not fit in a byte.
                std::vector<int> sum(channel.size(), 0);
                // Opposite angles give the positive and the negative part of one gradient, one of
                // them 0 after the clamp, so their sum is its absolute value. A part cut at 255
                // does no harm: the total is then at least 255 and is capped there anyway.
                for (const char* angle : {"0", "90", "180", "270"}) {
                    const std::string out = folder_.Path(std::string("sobel") + angle + ".pgm");
                    ASSERT_TRUE(vl::test::RunCommand("convert " + vl::test::Quote(in) +
                                                     " -virtual-pixel edge -morphology Convolve Sobel:" + angle +
                                                     " -depth 8 " + vl::test::Quote(out)));
                    const Bytes theirs = PgmSamples(ReadFile(out), channel.size());
                    ASSERT_EQ(theirs.size(), channel.size());
                    for (size_t i = 0; i < sum.size(); ++i)
                        sum[i] += theirs[i];
                }
                size_t wrong = 0;
                for (size_t i = 0; i < sum.size(); ++i)
                    wrong += ours[i * c + ch] != std::min(sum[i], 255);
                EXPECT_EQ(wrong, 0u) << "channel " << ch;
            }
        }
    }
}

// ---- Sharpen and soften --------------------------------------------------------------------

TEST_F(KernelFiltersTest, SharpenAndSoftenFollowTheirAmount)
{
    const int w = 77, h = 50;
    const Bytes bytes = Noise(static_cast<size_t>(w) * h * 3, 21);
    struct Case {
        int16_t kind, amount;
        int expectedAmount;
    };
    // Amounts beyond 100 either way are cut to the limit, and kind 1 with 70 is expected to give
    // the same formula as kind 3.
    const Case cases[] = {{3, 0, 0}, {3, 50, 50}, {3, 150, 100}, {3, -150, -100}, {3, -20, -20}, {1, 70, 70}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << k.kind << " amount " << k.amount);
        SharpenSoftenFilter filter;
        const int16_t block[4] = {k.kind, 0, k.amount, 2};
        filter.SetParameters(block);
        EXPECT_EQ(filter.amount, k.expectedAmount);
        ASSERT_EQ(RunQuiet(filter, Picture(24, w, h, bytes)), 0);
        const Bytes after = ReadPlanePixels(images_.back()->planes[0]);
        // Receives the amount before the limit, since the reference applies the limit itself.
        EXPECT_EQ(after, SharpenReference(bytes, w, h, 3, k.amount));
        if (k.amount == 0) {
            EXPECT_EQ(after, bytes);
        }
        // Cut to -100, the amount replaces each sample by its smoothed value with no rounding left
        // over, so the plane can be compared with Smoothed directly.
        if (k.amount == -150) {
            EXPECT_EQ(after, Reference({w, h, 3, bytes}, Smoothed));
        }
    }
    // One white sample on black, amount 100: 255 stays, its neighbours go to 0.
    SharpenSoftenFilter filter;
    const int16_t block[3] = {3, 0, 100};
    filter.SetParameters(block);
    // The centre smooths to 127, so 255 + 128 = 383 is held at 255. A neighbour smooths to 15, so
    // 0 - 15 is held at 0.
    ASSERT_EQ(RunQuiet(filter, OneSample(255)), 0);
    Bytes expected(81, 0);
    expected[4 * 9 + 4] = 255;
    EXPECT_EQ(ReadPlanePixels(images_.back()->planes[0]), expected);
    // A flat area is unchanged by any amount.
    for (int16_t amount : {int16_t{100}, int16_t{-100}, int16_t{37}}) {
        const int16_t flat[3] = {3, 0, amount};
        filter.SetParameters(flat);
        ASSERT_EQ(RunQuiet(filter, Picture(8, 9, 9, Bytes(81, 77))), 0);
        EXPECT_EQ(ReadPlanePixels(images_.back()->planes[0]), Bytes(81, 77));
    }
    // The tables are those of the last run above, with amount 37. Entry i stands for a difference
    // of i - 128, so entry 0 is -4736 / 100 = -47 and entry 256 is 47. The difference itself runs
    // from 0 - 127 to 255 - 127 = 128 and stays within the table.
    EXPECT_EQ(filter.differenceTable[0], -37 * 128 / 100);
    EXPECT_EQ(filter.differenceTable[256], 37 * 128 / 100);
    // The ends of the limit table hold results below 0 at 0 and results above 255 at 255.
    EXPECT_EQ(filter.limitTable[0], 0);
    EXPECT_EQ(filter.limitTable[511], 255);
}

// ---- Parameters and placeholders ------------------------------------------------------------

// Without parameters the classes ask for their options: the placeholder box
// of each, and nothing runs.
TEST_F(KernelFiltersTest, WithoutParametersEachFilterShowsItsPlaceholderAndRunsNothing)
{
    const Bytes bytes = Noise(12 * 12, 9);
    KernelFilterOperation kernel;
    BlurFilter blur;
    SobelFilter sobel;
    struct Case {
        ImageOperation* filter;
        const char* text;
    };
    const Case cases[] = {{&kernel, "MTF Dialog Goes Here"}, {&blur, "Blur Dialog Goes Here"},
                          {&sobel, "Sobel Dialog Goes Here"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        // Emptied for each filter, so that the comparison below accepts exactly one box, the
        // filter's own.
        boxes_.clear();
        ImageDescriptorRecord* image = Picture(8, 12, 12, bytes);
        // A null block means that no options are given, so the run has to ask for them first.
        k.filter->SetParameters(nullptr);
        k.filter->flags = static_cast<uint16_t>(k.filter->flags & ~(kOperationShowProgress | kOperationRefreshWhenDone));
        EXPECT_EQ(k.filter->RunOnPlane(&image->planes[0], nullptr), kOperationNotRun);
        EXPECT_EQ(boxes_, std::vector<std::string>{k.text});
        EXPECT_EQ(ReadPlanePixels(image->planes[0]), bytes);
    }
}

// The quick fixes hand the edge command four 16-bit words; the mode is read
// from the fourth, and nothing beyond it.
TEST_F(KernelFiltersTest, TheEdgeBlockOfFourWordsIsReadWhole)
{
    std::vector<int16_t> block = {8, 1, 3, 1};
    // Drops spare capacity, so that a read of a fifth word would leave the allocation.
    block.shrink_to_fit();
    SobelFilter sobel;
    sobel.SetParameters(block.data());
    EXPECT_EQ(sobel.highThreshold, 8);
    EXPECT_EQ(sobel.lowThreshold, 1);
    EXPECT_EQ(sobel.gain, 3);
    EXPECT_TRUE(sobel.magnitudeMode);
    EXPECT_EQ(sobel.flags & kOperationShowDialogNow, 0);
    Bytes ramp(48);
    for (int i = 0; i < 48; ++i)
        ramp[i] = static_cast<uint8_t>(5 * (i % 8));
    ASSERT_EQ(RunQuiet(sobel, Picture(8, 8, 6, ramp)), 0);
    // With 5 per column and gain 3 the inner samples are 5 * 2 * 4 * 3 = 120; the first and last
    // columns see half the difference and give 60.
    EXPECT_EQ(ReadPlanePixels(images_.back()->planes[0]), SobelReference(ramp, 8, 6, 1, 3));
}

// ---- Channels, cancel, undo ------------------------------------------------------------------

class WatchedBlur : public BlurFilter {
public:
    // Records the tile and the channel mask before the blur runs. The hook therefore gets a count
    // that includes the current tile, and acts before that tile is filtered.
    int16_t ApplyToTile(uint8_t* d, const ShortRect& t, const uint8_t* s) override
    {
        tiles.push_back(t);
        masks.push_back(destRegion.channelMask);
        if (onTile)
            onTile(tiles.size());
        return BlurFilter::ApplyToTile(d, t, s);
    }
    std::vector<ShortRect> tiles;
    std::vector<uint8_t> masks;
    std::function<void(size_t)> onTile;
};

TEST_F(KernelFiltersTest, AnRgbPictureRunsThreeChannelPassesPerStripAndGreyOneWalk)
{
    // Number 4 is the 3 x 3 box, whose reach of 1 makes the first and last bands one row high.
    const int16_t number = 4;
    WatchedBlur rgb;
    rgb.SetParameters(&number);
    ASSERT_EQ(RunQuiet(rgb, Picture(24, 70, 35, Noise(70 * 35 * 3, 1))), 0);
    // Strips of 16 and 19 rows; each channel walks three bands of two
    // tiles across: the first row, the middle, the last row.
    const std::vector<uint8_t> passes = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 4, 4, 4, 4, 4, 4};
    ASSERT_EQ(rgb.masks.size(), 36u);
    EXPECT_EQ(std::vector<uint8_t>(rgb.masks.begin(), rgb.masks.begin() + 18), passes);
    EXPECT_EQ(std::vector<uint8_t>(rgb.masks.begin() + 18, rgb.masks.end()), passes);
    // The width of 70 splits into tiles of 64 and 6. Rows 0 and 15 are bands of their own, because
    // their windows reach past the strip.
    const ShortRect firstStrip[] = {{0, 0, 64, 1}, {64, 0, 70, 1}, {0, 1, 64, 15}, {64, 1, 70, 15}, {0, 15, 64, 16}, {64, 15, 70, 16}};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_TRUE(rgb.tiles[i].Equals(firstStrip[i])) << i;
    // Tile 18 opens the second strip at row 16. Its middle band, rows 17 to 33, has 17 rows and
    // fits in one tile height, so this strip also takes 18 tiles.
    EXPECT_TRUE(rgb.tiles[18].Equals(ShortRect(0, 16, 64, 17)));
    EXPECT_TRUE(rgb.tiles[20].Equals(ShortRect(0, 17, 64, 34)));

    WatchedBlur grey;
    grey.SetParameters(&number);
    ASSERT_EQ(RunQuiet(grey, Picture(8, 70, 80, Noise(70 * 80, 1))), 0);
    // Bands of 1, 78 (32 + 32 + 14) and 1 rows, two tiles across.
    EXPECT_EQ(grey.tiles.size(), 10u);
    EXPECT_TRUE(std::all_of(grey.masks.begin(), grey.masks.end(), [](uint8_t m) { return m == 1; }));
}

TEST_F(KernelFiltersTest, CancelEndsQuietlyKeepingTheFinishedTilesAndTheirUndo)
{
    const int w = 200, h = 100;
    const Bytes bytes = Noise(static_cast<size_t>(w) * h, 8);
    for (bool withUndo : {true, false}) {
        SCOPED_TRACE(withUndo ? "undo saved" : "in place");
        ImageDescriptorRecord* image = Picture(8, w, h, bytes);
        WatchedBlur blur;
        // Number 8 is the 5 x 5 box, so the first band is two rows high.
        const int16_t number = 8;
        blur.SetParameters(&number);
        // The progress display stays on, unlike in the quiet runs, because Escape is noticed by
        // the progress update.
        blur.flags = static_cast<uint16_t>(blur.flags & ~kOperationRefreshWhenDone);
        if (!withUndo)
            blur.flags = static_cast<uint16_t>(blur.flags & ~kOperationSaveUndo);
        blur.destImage = withUndo ? image : nullptr;
        // Escape during the second row group of the middle band: the update
        // after that group sees it.
        blur.onTile = [](size_t n) {
            // The sixth tile is the second of the four that cover rows 2 to 33. Moving the clock
            // on by the poll interval makes the next update look for the key without real waiting.
            if (n == 6) {
                PostThreadMessage(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
                vl::platform::AdvanceClock(kProgressEscapePollMs);
            }
        };
        // Cancelling has a status of its own that tells callers not to report anything; the checks
        // below confirm that neither a report nor a box appeared.
        EXPECT_EQ(blur.RunOnPlane(&image->planes[0], nullptr), kStatusAlreadyReported);
        EXPECT_EQ(blur.lastStatus, kStatusAlreadyReported);
        EXPECT_TRUE(Reports().empty());
        EXPECT_TRUE(boxes_.empty());
        // Bands: rows 0-1 (4 tiles), then rows 2-33 (4 tiles), then the walk stops.
        EXPECT_EQ(blur.tiles.size(), 8u);
        ConvolutionKernelRecord kernel;
        BlurKernel(8, &kernel);
        const Bytes whole = KernelReference(bytes, w, h, 1, kernel);
        const Bytes after = ReadPlanePixels(image->planes[0]);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                // Rows 0 to 33 are complete, since the group in progress is finished before the
                // walk stops; from row 34 on the original samples remain. No row is half filtered.
                ASSERT_EQ(after[i], y < 34 ? whole[i] : bytes[i]) << x << ", " << y;
            }
        if (withUndo) {
            ShortRect area;
            // A cancelled run still leaves a usable undo version, which takes back the finished
            // rows too.
            ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
            EXPECT_EQ(ReadPlanePixels(image->planes[0]), bytes);
        }
        // Clears the progress state of the cancelled run before the next round starts its own.
        ResetProgress();
    }
}

} // namespace
