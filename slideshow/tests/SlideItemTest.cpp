// Slides: pictures fitted into the slide against ImageMagick's fit on black,
// slides made from open pictures leaving them as they were, thumbnails, the
// list walks and the undo of edits.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include "formats/MediaEntryFactory.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageOperationServices.h"
#include "operations/geometry/TiledTransform.h"
#include "services/EngineServices.h"
#include "slideshow/SlideItem.h"
#include "slideshow/tests/SlideTestSupport.h"

namespace slide_test {
namespace {

using vl::test::Quote;
using vl::test::RunCommand;

// ImageMagick's fit of the file into W x H, centred on black.
std::vector<uint8_t> MagickFit(const std::string& path, int width, int height)
{
    std::string out;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (!RunCommand("convert " + Quote(path) + " -resize " + size + " -background black -gravity center -extent " +
                        size + " -depth 8 rgb:-",
                    &out))
        return {};
    return std::vector<uint8_t>(out.begin(), out.end());
}

bool IsBlack(const std::vector<uint8_t>& bits, int width, int x, int y)
{
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    return bits[at] == 0 && bits[at + 1] == 0 && bits[at + 2] == 0;
}

struct FitCase {
    int width, height;
    double scale;
    // The picture's extent on the slide, the rest black.
    int left, top, right, bottom;
};

TEST_F(SlideTest, PicturesAreFittedCentredOnBlackLikeImageMagick)
{
    // With the interim transform of the imaging layer and with the program's
    // tiled transform, which places by the centre.
    for (const bool tiled : {false, true}) {
        SCOPED_TRACE(tiled ? "tiled transform" : "interim transform");
        if (tiled)
            InstallTiledTransform();
        const FitCase cases[] = {
            {1600, 1200, 0.4, 0, 0, 640, 480},
            {400, 600, 0.8, 160, 0, 480, 480},
            {800, 200, 0.8, 0, 160, 640, 320},
            {320, 240, 2.0, 0, 0, 640, 480},
        };
        for (const FitCase& c : cases) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
            EXPECT_DOUBLE_EQ(SlideFitScale(c.width, c.height, 640, 480), c.scale);
            const std::string path = WriteSmoothPicture(
                "fit" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".bmp", c.width, c.height);
            std::unique_ptr<MediaFile> entry(CreateMediaEntryForPath(path.c_str()));
            ASSERT_NE(entry, nullptr);
            SlideItem slide(entry.get(), 640, 480);
            ASSERT_TRUE(slide.IsValid());
            std::vector<uint8_t> bits(640 * 480 * 3, 0x55);
            ASSERT_NE(slide.RenderInto(bits.data()), 0);
            const std::vector<uint8_t> magick = MagickFit(path, 640, 480);
            ASSERT_EQ(magick.size(), bits.size());
            // Black outside the picture's extent, picture inside it (a pixel of
            // rounding allowed at its edges).
            int outside = 0, inside = 0;
            double difference = 0;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) {
                    const bool in = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                    const bool edge = in && (x <= c.left || x >= c.right - 1 || y <= c.top || y >= c.bottom - 1);
                    if (!in)
                        outside += IsBlack(bits, 640, x, y) ? 0 : 1;
                    else if (!edge)
                        inside += IsBlack(bits, 640, x, y) ? 1 : 0;
                    if (!edge)
                        for (int k = 0; k < 3; ++k) {
                            const size_t at = (static_cast<size_t>(y) * 640 + x) * 3 + k;
                            difference += std::abs(int(bits[at]) - int(magick[at]));
                        }
                }
            EXPECT_EQ(outside, 0);
            EXPECT_EQ(inside, 0);
            EXPECT_LT(difference / bits.size(), 1.5);
        }
        SetImageOperationServices(nullptr);
    }
}

// Pixels of a colour along the middle line of an image, across or down.
int CountAlongMiddle(const std::vector<uint8_t>& bits, int width, int height, bool down, bool (*is)(const uint8_t*))
{
    int count = 0;
    const int length = down ? height : width;
    for (int i = 0; i < length; ++i) {
        const int x = down ? width / 2 : i, y = down ? i : height / 2;
        count += is(bits.data() + (static_cast<size_t>(y) * width + x) * 3) ? 1 : 0;
    }
    return count;
}

bool IsRed(const uint8_t* p) { return p[0] > 150 && p[1] < 100 && p[2] < 100; }
bool IsBlue(const uint8_t* p) { return p[2] > 150 && p[0] < 100 && p[1] < 100; }

TEST_F(SlideTest, AVeryWideOrTallPictureLosesTheSameAtBothEnds)
{
    // 2000 x 300 (and 300 x 2000), red for its first 100 columns (rows),
    // blue for its last 100, green between: on a 640 x 480 slide, scaled
    // by 0.32 (0.24), the two bands come out alike, about 32 (24) pixels
    // each, on the slide and in its thumbnail (with the program's transform,
    // which places by the centre).
    InstallTiledTransform();
    {
        for (const bool tall : {false, true}) {
            SCOPED_TRACE(tall ? "tall" : "wide");
            const int w = tall ? 300 : 2000, h = tall ? 2000 : 300;
            const auto pattern = [tall, w, h](int x, int y, int c) -> uint8_t {
                const int along = tall ? y : x, length = tall ? h : w;
                const int band = along < 100 ? 0 : (along >= length - 100 ? 2 : 1);
                return static_cast<uint8_t>(c == band ? 220 : 30);
            };
            const std::string path = WritePicture(tall ? "tall.bmp" : "wide.bmp", w, h, pattern);
            std::unique_ptr<MediaFile> entry(CreateMediaEntryForPath(path.c_str()));
            ASSERT_NE(entry, nullptr);
            SlideItem shown(entry.get(), 640, 480);
            std::vector<uint8_t> bits(640 * 480 * 3);
            ASSERT_NE(shown.RenderInto(bits.data()), 0);
            const int band = tall ? 24 : 32;
            const int red = CountAlongMiddle(bits, 640, 480, tall, IsRed);
            const int blue = CountAlongMiddle(bits, 640, 480, tall, IsBlue);
            EXPECT_GE(red, band - 4);
            EXPECT_LE(red, band + 1);
            EXPECT_LE(std::abs(red - blue), 1) << red << " red, " << blue << " blue";

            // A slide of the open picture: its stored picture and thumbnail.
            ImageDescriptorRecord* picture = MakePatternImage(w, h, pattern);
            ASSERT_NE(picture, nullptr);
            MemoryOwner owner;
            {
                SlideItem stored(&owner, picture);
                ASSERT_TRUE(stored.IsValid());
                const MemoryStore::Slot& slot = owner.store.slots.begin()->second;
                const int storedRed = CountAlongMiddle(slot.picture, 640, 480, tall, IsRed);
                const int storedBlue = CountAlongMiddle(slot.picture, 640, 480, tall, IsBlue);
                EXPECT_LE(std::abs(storedRed - storedBlue), 1) << storedRed << " red, " << storedBlue << " blue";
                // The 64 x 48 thumbnail has bands of two or three pixels;
                // a pixel of them can go either way.
                const int thumbRed = CountAlongMiddle(slot.thumbnail, 64, 48, tall, IsRed);
                const int thumbBlue = CountAlongMiddle(slot.thumbnail, 64, 48, tall, IsBlue);
                EXPECT_LE(std::abs(thumbRed - thumbBlue), 2) << thumbRed << " red, " << thumbBlue << " blue";
            }
            FreeImage(picture);
        }
        SetImageOperationServices(nullptr);
    }
}

TEST_F(SlideTest, AMissingPictureDoesNotRender)
{
    const std::string path = WriteSmoothPicture("gone.bmp", 40, 30);
    std::unique_ptr<MediaFile> entry(CreateMediaEntryForPath(path.c_str()));
    ASSERT_NE(entry, nullptr);
    std::filesystem::remove(path);
    SlideItem slide(entry.get(), 640, 480);
    std::vector<uint8_t> bits(640 * 480 * 3);
    EXPECT_EQ(slide.RenderInto(bits.data()), 0);
}

// Engine boxes asked for while a test runs.
std::vector<int16_t> g_engineBoxes;

TEST_F(SlideTest, PicturesThatCannotBeReadForTheShowAskNothing)
{
    // The player shows one message once the show is over; reading a picture
    // for it raises no box of its own, neither the reader's for a CMYK file
    // nor the engine's for a damaged one, and leaves the box limit as it was.
    const std::string cmyk = folder_ + "cmyk.tif";
    ASSERT_TRUE(RunCommand("convert -size 70x50 xc:orange -colorspace CMYK -depth 8 " + Quote(cmyk)));
    const std::string whole = folder_ + "whole.jpg";
    ASSERT_TRUE(RunCommand("convert -size 200x150 plasma:fractal -depth 8 " + Quote(whole)));
    std::string bytes;
    {
        std::ifstream in(whole, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 400u);
    const std::string damaged = folder_ + "damaged.jpg";
    std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    SetReportErrorCodeHandler([](int16_t code, int16_t) { g_engineBoxes.push_back(code); });
    for (const std::string& path : {cmyk, damaged}) {
        SCOPED_TRACE(path);
        g_engineBoxes.clear();
        std::unique_ptr<MediaFile> entry(CreateMediaEntryForPath(path.c_str()));
        ASSERT_NE(entry, nullptr);
        SetMessageBoxLimit(0, 5);
        SlideItem slide(entry.get(), 640, 480);
        std::vector<uint8_t> bits(640 * 480 * 3);
        EXPECT_EQ(slide.RenderInto(bits.data()), 0);
        EXPECT_TRUE(app_->boxes.empty()) << app_->boxes.front().text;
        EXPECT_TRUE(g_engineBoxes.empty()) << g_engineBoxes.front();
        EXPECT_EQ(GetMessageBoxLimit().limitSwitch, 0);
        EXPECT_EQ(GetMessageBoxLimit().count, 5);
        app_->boxes.clear();
    }
    SetReportErrorCodeHandler(nullptr);
    SetMessageBoxLimit(0, 0);
}

TEST_F(SlideTest, SlidesOfOpenPicturesLeaveThePictureAsItWas)
{
    struct ModeCase {
        const char* name;
        int depth, type;
    };
    const ModeCase cases[] = {
        {"grey", 8, kImageTypeGrey}, {"palette", 8, kImageTypeIndexed}, {"rgb", 24, kImageTypeRgb}};
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDescriptorRecord* picture = MakeImage(c.depth, c.type, 200, 100, 90);
        ASSERT_NE(picture, nullptr);
        for (int i = 0; i < 256; ++i) {
            picture->palette.entries[i][0] = static_cast<uint8_t>(i);
            picture->palette.entries[i][1] = static_cast<uint8_t>(255 - i);
            picture->palette.entries[i][2] = 7;
        }
        const uint8_t channels = c.depth == 24 ? 0x07 : 0x01;
        const std::vector<uint8_t> before = Pixels(picture->planes[0], channels);
        MemoryOwner owner;
        auto slide = std::make_unique<SlideItem>(&owner, picture);
        EXPECT_TRUE(slide->IsValid());
        EXPECT_EQ(picture->planes[0].depth, c.depth);
        EXPECT_EQ(picture->planes[0].type, c.type);
        EXPECT_EQ(Pixels(picture->planes[0], channels), before);
        // The stored slide: 200 x 100 fitted at 3.2 fills 640 x 320 in the
        // middle rows, in the picture's colour.
        ASSERT_EQ(owner.store.slots.size(), 1u);
        const MemoryStore::Slot& stored = owner.store.slots.begin()->second;
        ASSERT_EQ(stored.picture.size(), 640u * 480 * 3);
        EXPECT_EQ(stored.thumbnail.size(), 64u * 48 * 3);
        const size_t middle = (240 * 640 + 320) * 3;
        const uint8_t expected[3][3] = {{90, 90, 90}, {90, 165, 7}, {90, 90, 90}};
        const int row = c.depth == 24 ? 2 : (c.type == kImageTypeGrey ? 0 : 1);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(stored.picture[middle + k], expected[row][k]) << k;
        EXPECT_TRUE(IsBlack(stored.picture, 640, 320, 10));
        // The slide reads its picture back from the store.
        std::vector<uint8_t> bits(stored.picture.size());
        EXPECT_NE(slide->RenderInto(bits.data()), 0);
        EXPECT_EQ(bits, stored.picture);
        slide.reset();
        EXPECT_TRUE(owner.store.slots.empty()) << "the slot goes with the slide";
        FreeImage(picture);
    }
}

TEST_F(SlideTest, AFailedStoreLeavesItsStatus)
{
    ImageDescriptorRecord* picture = MakeImage(24, kImageTypeRgb, 64, 48, 10);
    MemoryOwner owner;
    owner.store.failWrites = true;
    SlideItem slide(&owner, picture);
    EXPECT_FALSE(slide.IsValid());
    EXPECT_EQ(slide.GetStatus(), 13005);
    FreeImage(picture);
}

TEST_F(SlideTest, ASlideWithoutOwnerHasA96By72Thumbnail)
{
    SlideItem slide(nullptr, 640, 480);
    EXPECT_EQ(slide.GetThumbnailWidth(), 96);
    EXPECT_EQ(slide.GetThumbnailHeight(), 72);
    ASSERT_EQ(slide.CreateWorkImages(), 1);
    EXPECT_EQ(slide.GetThumbImage()->planes[0].width, 96);
    EXPECT_EQ(slide.GetThumbImage()->planes[0].height, 72);
    EXPECT_EQ(slide.GetWorkImage()->planes[0].width, 640);
    // The defaults of a new slide.
    SlideItem blank;
    EXPECT_EQ(blank.GetWidth(), 512);
    EXPECT_EQ(blank.GetHeight(), 384);
    EXPECT_EQ(blank.GetTransition(), 1);
    EXPECT_EQ(blank.GetProperty1(), 51);
    EXPECT_EQ(blank.GetProperty5(), 1);
    EXPECT_EQ(blank.GetFileSlot(), -1);
}

// Slides a, b, c, d linked in order under the owner.
struct SlideList {
    explicit SlideList(MemoryOwner* owner, int count)
    {
        for (int i = 0; i < count; ++i) {
            slides.push_back(new SlideItem(owner, static_cast<SlideStore*>(nullptr), -1));
            if (i > 0)
                slides[i]->InsertAfter(slides[i - 1]);
        }
        owner->first = slides.front();
        owner->last = slides.back();
    }
    ~SlideList()
    {
        for (SlideItem* s : slides)
            delete s;
    }
    std::vector<SlideItem*> slides;
};

TEST_F(SlideTest, WalksSkipHiddenSlides)
{
    MemoryOwner owner;
    SlideList list(&owner, 4);
    auto& s = list.slides;
    s[1]->SetEditKind(kSlideEditHidden);
    s[2]->SetEditKind(kSlideEditHidden);
    EXPECT_EQ(s[0]->NextShown(), s[3]);
    EXPECT_EQ(s[3]->PreviousShown(), s[0]);
    EXPECT_EQ(s[3]->NextShown(), nullptr);
    // Still in the list.
    EXPECT_EQ(s[0]->GetNext(), s[1]);
    s[1]->Unlink();
    EXPECT_EQ(s[0]->GetNext(), s[2]);
    EXPECT_EQ(s[2]->GetPrevious(), s[0]);
    EXPECT_EQ(s[1]->GetNext(), nullptr);
    s[1]->InsertBefore(s[0]);
    owner.first = s[1];
    EXPECT_EQ(owner.Order(s), (std::vector<int>{1, 0, 2, 3}));
}

TEST_F(SlideTest, UndoingAMoveTwicePutsTheSlideBack)
{
    MemoryOwner owner;
    SlideList list(&owner, 4);
    auto& s = list.slides;
    // The user moved d from position 4 to the front.
    s[3]->Unlink();
    s[3]->InsertBefore(s[0]);
    owner.first = s[3];
    owner.last = s[2];
    ASSERT_EQ(s[3]->SaveEdit(kSlideEditMoved, 4), 1);
    // Undo: back to position 4.
    EXPECT_EQ(s[3]->UndoEdit(1), 1);
    EXPECT_EQ(owner.Order(s), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(owner.first, s[0]);
    EXPECT_EQ(owner.last, s[3]);
    EXPECT_EQ(s[3]->GetEditRecord()->transition, 1);
    EXPECT_FALSE(s[3]->HasEdit());
    // Redo: the front again.
    s[3]->ClearVisited();
    EXPECT_EQ(s[3]->UndoEdit(1), 1);
    EXPECT_EQ(owner.Order(s), (std::vector<int>{3, 0, 1, 2}));
    EXPECT_EQ(owner.first, s[3]);
    EXPECT_EQ(owner.last, s[2]);
}

TEST_F(SlideTest, TimingAndAdditionEditsUndoAndRedo)
{
    MemoryOwner owner;
    SlideItem slide;
    slide.SetSeconds(5);
    slide.SetAutoAdvance(1);
    slide.SetTransition(7);
    SlideEditState before;
    before.transition = 3;
    before.seconds = 12;
    before.autoAdvance = 0;
    before.loop = 1;
    ASSERT_EQ(slide.SaveEditRecord(kSlideEditTiming, before), 1);
    EXPECT_TRUE(slide.HasEdit());
    slide.UndoEdit(0);
    EXPECT_EQ(slide.GetTransition(), 3);
    EXPECT_EQ(slide.GetSeconds(), 12);
    EXPECT_EQ(slide.GetAutoAdvance(), 0);
    slide.UndoEdit(0);
    EXPECT_EQ(slide.GetTransition(), 7);
    EXPECT_EQ(slide.GetSeconds(), 5);
    EXPECT_EQ(slide.GetAutoAdvance(), 1);
    EXPECT_EQ(slide.DiscardEdit(), 0);
    EXPECT_EQ(slide.GetEditRecord(), nullptr);

    SlideItem added(&owner, static_cast<SlideStore*>(nullptr), -1);
    owner.count = 1;
    added.SetEditKind(kSlideEditAdded);
    EXPECT_EQ(added.UndoEdit(0), 1);
    EXPECT_EQ(added.GetEditKind(), kSlideEditHidden);
    EXPECT_EQ(owner.count, 0);
    EXPECT_EQ(added.DiscardEdit(), 1) << "an undone addition is deleted by the owner";
}

} // namespace
} // namespace slide_test
