// Every filter on a picture larger than the tiled memory's budget, so that
// its tiles and its undo version spill while the filter reads and writes
// them: the pixels are those of the same run with room to spare, the run
// shows progress, and one undo step gives the picture back byte for byte.
// Grey, RGB and four-channel pictures, whole and in a rectangle away from
// the corner.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/tmm/Tmm.h"
#include "model/UndoStore.h"
#include "operations/filters/AreaFilterOperation.h"
#include "operations/filters/BlurFilter.h"
#include "operations/filters/CellFilters.h"
#include "operations/filters/EmbossCommand.h"
#include "operations/filters/EmbossKernel.h"
#include "operations/filters/GaussianBlur.h"
#include "operations/filters/RadialDistortion.h"
#include "operations/filters/SharpenSoftenFilter.h"
#include "operations/filters/SobelFilter.h"
#include "operations/filters/UnsharpMask.h"
#include "operations/filters/WindowFilterOperation.h"
#include "operations/panels/EffectPanelBlocks.h"
#include "operations/tests/PictureFilterTestSupport.h"
#include "services/ProgressWindow.h"
#include "services/RuntimeRandom.h"

namespace {

using operation_test::Bytes;

// Seven resident pages (336 KB) against pictures of 350 KB to 1.4 MB.
constexpr uint32_t kTightPages = 7;
constexpr uint32_t kRoomyPages = 4096;
constexpr int kBeyondWidth = 700, kBeyondHeight = 500;

int g_beyondSteps = 0;
void CountBeyondProgress(int16_t) { ++g_beyondSteps; }

// A registered operation run as a command runs it: undo saved first,
// progress shown, on the plane's selection rectangle.
int16_t RunAsCommand(ImageOperation& op, ImageDescriptorRecord* image)
{
    op.flags = static_cast<uint16_t>((op.flags & ~kOperationRefreshWhenDone) | kOperationSaveUndo |
                                     kOperationShowProgress);
    op.destImage = image;
    return op.RunOnPlanes(&image->planes[0], nullptr, &image->planes[0], nullptr);
}

uint8_t PlaneCode(const ImageDescriptorRecord* image)
{
    return image->planes[0].depth == 32 ? 0x8F : (image->planes[0].depth == 24 ? 0x87 : 0x81);
}

// A filter run as a command with a parameter block of its own.
template <class Filter, class Block>
std::function<int16_t(ImageDescriptorRecord*)> Configured(Block block)
{
    return [block](ImageDescriptorRecord* image) {
        Filter filter;
        if constexpr (requires { block.data(); })
            filter.SetParameters(block.data());
        else
            filter.SetParameters(&block);
        return RunAsCommand(filter, image);
    };
}

SobelBlock Edges(int gain)
{
    SobelBlock block;
    block.gain = gain;
    return block;
}

MotionBlurBlock MotionBlur(int level, int cell)
{
    MotionBlurBlock block;
    block.level = level;
    block.cell = cell;
    return block;
}

AmountWithPlaneBlock Amount(int amount)
{
    AmountWithPlaneBlock block;
    block.amount = amount;
    return block;
}

struct BeyondFilter {
    const char* name;
    std::function<int16_t(ImageDescriptorRecord*)> run;
};

const std::vector<BeyondFilter>& BeyondFilters()
{
    static const std::vector<BeyondFilter> filters = {
        {"5 x 5 box blur", Configured<BlurFilter>(int16_t{8})},
        {"sharpen", Configured<SharpenSoftenFilter>(std::array<int16_t, 3>{3, 0, 100})},
        {"find edges", Configured<SobelEdgesFilter>(Edges(2))},
        {"emboss 7 x 7",
         [](ImageDescriptorRecord* image) {
             EmbossCommand emboss;
             EmbossParameters block;
             SetupEmbossKernel(&block, 7, 80, 40, 30);
             emboss.SetParameters(&block);
             return RunAsCommand(emboss, image);
         }},
        {"mosaic", Configured<MosaicFilter>(int16_t{10})},
        {"turned cells", Configured<CellRotateFilter>(int16_t{7})},
        {"shuffled cells", Configured<CellShuffleFilter>(int16_t{5})},
        {"zigzag", Configured<ZigzagFilter>(int16_t{9})},
        {"motion blur upward", Configured<MotionBlurFilter>(MotionBlur(5, 1))},
        {"motion blur downward", Configured<MotionBlurFilter>(MotionBlur(5, 6))},
        {"oil paint", Configured<ModeFilter>(std::array<int16_t, 2>{5, 3})},
        {"squish", Configured<SquishDistortion>(Amount(40))},
        {"stretch", Configured<StretchDistortion>(Amount(60))},
        {"gaussian blur",
         [](ImageDescriptorRecord* image) {
             if (const int16_t saved = SaveUndoRegion(image, 5228, PlaneCode(image), 0); saved != 0)
                 return saved;
             return BlurCurrentPlane(image, PlaneCode(image) & 0x0F, 6);
         }},
        {"unsharp mask",
         [](ImageDescriptorRecord* image) {
             if (const int16_t saved = SaveUndoRegion(image, 5229, PlaneCode(image), 0); saved != 0)
                 return saved;
             return UnsharpMaskArea(image, PlaneCode(image) & 0x0F, 70, 5, 3);
         }},
    };
    return filters;
}

class FiltersBeyondMemoryTest : public operation_test::PictureFilterTest {
protected:
    void TearDown() override
    {
        SetProgressCallback(nullptr);
        PictureFilterTest::TearDown();
    }

    // Stripes and steps in every channel: edges for the kernels, repeats
    // for the oil paint, a picture no two filters leave alike.
    static Bytes Pattern(int channels)
    {
        Bytes bytes(static_cast<size_t>(kBeyondWidth) * kBeyondHeight * channels);
        for (int y = 0; y < kBeyondHeight; ++y)
            for (int x = 0; x < kBeyondWidth; ++x)
                for (int c = 0; c < channels; ++c)
                    bytes[(static_cast<size_t>(y) * kBeyondWidth + x) * channels + c] =
                        static_cast<uint8_t>((x * (c + 1) + y * 3 + ((x / 7 + y / 5) % 3) * 40) & 0xFF);
        return bytes;
    }

    // Every filter once, on a fresh picture each, with the tiled memory
    // started afresh with `pages` resident pages; the pictures after the
    // filters, in order.
    std::vector<Bytes> RunEveryFilter(uint32_t pages, int depth, const ShortRect* rect)
    {
        for (ImageDescriptorRecord* image : images_)
            FreeImage(image);
        images_.clear();
        memory_.reset();
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill" + std::to_string(pages) + "/"), pages);
        EXPECT_TRUE(memory_->Started());
        const Bytes start = Pattern(depth / 8);
        std::vector<Bytes> results;
        for (const BeyondFilter& filter : BeyondFilters()) {
            SCOPED_TRACE(std::string(filter.name) + ", " + std::to_string(pages) + " pages");
            ImageDescriptorRecord* image = Picture(depth, kBeyondWidth, kBeyondHeight, start);
            if (rect != nullptr)
                image->planes[0].selection = *rect;
            // The shuffle draws from the program's one sequence.
            RuntimeSrand(1);
            g_beyondSteps = 0;
            SetProgressCallback(CountBeyondProgress);
            EXPECT_EQ(filter.run(image), 0);
            SetProgressCallback(nullptr);
            EXPECT_GT(g_beyondSteps, 1) << "no progress shown";
            // The budget held: what did not fit went to the spill file.
            uint32_t residentKB = 0, secondKB = 0, spillKB = 0;
            GetTiledMemoryUsage(&residentKB, &secondKB, &spillKB);
            EXPECT_LE(residentKB, pages * kTmmPageKB);
            results.push_back(Pixels(image));
            EXPECT_NE(results.back(), start) << "nothing changed";
            ShortRect changed;
            EXPECT_EQ(SwitchUndoVersion(image, &changed, kUndoToOlder), 0);
            EXPECT_TRUE(Pixels(image) == start) << "undo did not give the picture back";
            images_.pop_back();
            FreeImage(image);
        }
        return results;
    }
};

TEST_F(FiltersBeyondMemoryTest, AFilteredPictureThatSpillsIsTheOneFilteredInMemory)
{
    const ShortRect rect(37, 41, 671, 480);
    for (const int depth : {8, 24, 32}) {
        for (const ShortRect* selection : {static_cast<const ShortRect*>(nullptr), &rect}) {
            SCOPED_TRACE(std::to_string(depth) + " bits" + (selection != nullptr ? ", in a rectangle" : ""));
            // The picture alone is more than the tight budget holds.
            ASSERT_GT(static_cast<uint64_t>(kBeyondWidth) * kBeyondHeight * (depth / 8),
                      uint64_t{kTightPages} * kTmmPageKB * 1024);
            const std::vector<Bytes> roomy = RunEveryFilter(kRoomyPages, depth, selection);
            const std::vector<Bytes> tight = RunEveryFilter(kTightPages, depth, selection);
            ASSERT_EQ(roomy.size(), BeyondFilters().size());
            ASSERT_EQ(tight.size(), roomy.size());
            for (size_t i = 0; i < roomy.size(); ++i)
                EXPECT_TRUE(tight[i] == roomy[i]) << BeyondFilters()[i].name;
        }
    }
}

} // namespace
