// The preview pane on a real dialog: where the sample starts, how the plane
// is fitted, the rubber band driven by queued mouse input (with the
// narrow-band widening at both edges), reorientation of the sample, and the
// pixels a drawn pane leaves on the dialog's surface.
#include "operations/panels/PreviewPane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/RotationEngine.h"
#include "imaging/tests/EngineScreen.h"
#include "imaging/tests/EngineTestSupport.h"
#include "operations/geometry/TiledTransform.h"
#include "operations/panels/PreviewPixels.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Folders.h"
#include "platform/win/Memory.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "platform/win/gdi/GdiDc.h"
#include "services/DialogKit.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"

namespace {

constexpr int16_t kPaneTemplate = 4901;
constexpr int16_t kFixedPaneItem = 16730;
constexpr int16_t kDragPaneItem = 16732;

std::function<void(WindowRef)> g_paneBind;
void PaneDialogInit()
{
    if (g_paneBind)
        g_paneBind(MakeDialogRef(GetCurrentDialogIndex()));
}

class PaneRecordingOwner : public PreviewPaneOwner {
public:
    void OnPreviewSampleChanged() override { ++changes; }
    bool ShowsSampleFrame() override { return frame; }
    int changes = 0;
    bool frame = true;
};

class PreviewPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 512);
        ASSERT_TRUE(memory_->Started());
        templates_ = LoadLibrary((vl::platform::ProgramFolder() + "vl_effect_templates.so").c_str());
        ASSERT_NE(templates_, nullptr);
        InitDialogKit(templates_, "Velluna");
        ASSERT_TRUE(screen_.Open());
        owner_ = screen_.OpenOwner("Main", 20, 20, 700, 500);
    }
    void TearDown() override
    {
        panes_.clear();
        g_paneBind = nullptr;
        if (ref_ != 0)
            CloseDialogRecord(ref_);
        EXPECT_TRUE(ui_.Failures().empty());
        screen_.Close();
        vl::platform::test::ResetWindowSystem();
        InitDialogKit(nullptr, "");
        FreeLibrary(templates_);
        for (ImageDescriptorRecord* image : images_)
            FreeImage(image);
        memory_.reset();
        ResetProgress();
    }
    ImagePlaneDescriptor Plane(int width, int height, int depth = 24, uint8_t value = 128)
    {
        ImageDescriptorRecord* image =
            MakeFilledImage(depth, depth == 24 ? 3 : (depth == 32 ? 4 : 1), width, height, value);
        images_.push_back(image);
        image->planes[0].selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        return image->planes[0];
    }
    // Opens the dialog with a fixed pane and an interactive pane on the
    // plane; panes_[0] is the fixed one, panes_[1] the interactive one.
    void Open(const ImagePlaneDescriptor& plane)
    {
        g_paneBind = [this, plane](WindowRef ref) {
            panes_.push_back(std::make_unique<PreviewPane>(&owner, ref, kFixedPaneItem, plane, false));
            panes_.push_back(std::make_unique<PreviewPane>(&owner, ref, kDragPaneItem, plane, true));
        };
        ref_ = OpenDialogRecord(0, kPaneTemplate, PaneDialogInit);
        ASSERT_NE(ref_, kNoWindowRef);
        HWND window = nullptr;
        CreateModelessDialog(ref_, kPaneTemplate, &window, 1);
        ASSERT_NE(window, nullptr);
        dialog_ = window;
        ui_.PumpUntilIdle();
        ASSERT_EQ(panes_.size(), 2u);
    }
    COLORREF Pixel(int x, int y) { return vl::test::WindowPixel(dialog_, x, y); }

    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    std::vector<ImageDescriptorRecord*> images_;
    vl::platform::test::UiDriver ui_;
    HMODULE templates_ = nullptr;
    vl::test::EngineScreen screen_;
    HWND owner_ = nullptr;
    HWND dialog_ = nullptr;
    WindowRef ref_ = 0;
    PaneRecordingOwner owner;
    std::vector<std::unique_ptr<PreviewPane>> panes_;
};

TEST_F(PreviewPaneTest, TheSampleStartsCentredOrAsTheSelection)
{
    struct Case {
        int width, height;
        ShortRect selection; // empty: the whole plane
        ShortRect sample;
    } const cases[] = {
        {200, 100, {}, {68, 18, 132, 82}},
        {40, 100, {}, {0, 18, 40, 82}},
        {100, 30, {}, {18, 0, 82, 30}},
        {64, 64, {}, {0, 0, 64, 64}},
        {200, 100, {10, 20, 50, 40}, {10, 20, 50, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        ImagePlaneDescriptor plane = Plane(c.width, c.height);
        if (c.selection.right != 0)
            plane.selection = c.selection;
        panes_.clear();
        if (ref_ != 0)
            CloseDialogRecord(ref_);
        Open(plane);
        const ShortRect s = panes_[1]->SampleRect();
        EXPECT_EQ(s.left, c.sample.left);
        EXPECT_EQ(s.top, c.sample.top);
        EXPECT_EQ(s.right, c.sample.right);
        EXPECT_EQ(s.bottom, c.sample.bottom);
        EXPECT_EQ(panes_[1]->HasPartialSelection(), c.selection.right != 0);
    }
}

TEST_F(PreviewPaneTest, LandscapePlanesFitTheWidthAndOthersTheHeight)
{
    for (auto [w, h] : {std::pair{200, 100}, std::pair{100, 200}, std::pair{150, 150}, std::pair{300, 40}}) {
        SCOPED_TRACE(::testing::Message() << w << " x " << h);
        panes_.clear();
        if (ref_ != 0)
            CloseDialogRecord(ref_);
        Open(Plane(w, h));
        const PreviewPane& pane = *panes_[0];
        const ShortRect p = pane.PaneRect(), r = pane.ImageRect();
        const int pw = p.right - p.left, ph = p.bottom - p.top;
        const double scale = h < w ? static_cast<double>(pw) / w : static_cast<double>(ph) / h;
        EXPECT_DOUBLE_EQ(pane.Scale(), scale);
        EXPECT_EQ(r.right - r.left, static_cast<int>(w * scale));
        EXPECT_EQ(r.bottom - r.top, static_cast<int>(h * scale));
        EXPECT_EQ(r.left - p.left, (pw - (r.right - r.left)) / 2);
        EXPECT_EQ(r.top - p.top, (ph - (r.bottom - r.top)) / 2);
        // The sample on the pane is the plane sample scaled from the picture's corner.
        const ShortRect s = pane.SampleRect(), m = pane.SamplePaneRect();
        EXPECT_EQ(m.left, r.left + static_cast<int>(s.left * scale));
        EXPECT_EQ(m.bottom, r.top + static_cast<int>(s.bottom * scale));
    }
}

// A picture between square and the pane's own shape would overrun the
// pane's height when scaled by its width; it is scaled by the height
// instead, and the picture always lies inside the pane.
TEST_F(PreviewPaneTest, APictureNearlyAsWideAsThePaneIsFittedInsideIt)
{
    struct Case {
        int width, height;
        int drawnWidth, drawnHeight;
    } const cases[] = {
        {500, 400, 147, 118}, // 5:4, the width would make it 142 high
        {400, 300, 157, 118}, // 4:3
        {178, 118, 178, 118}, // exactly the pane's shape
        {356, 236, 178, 118},
        {300, 100, 178, 59},  // wider than the pane: by the width
        {150, 150, 118, 118}, // square: by the height
        {300, 400, 88, 118},  // 3:4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        panes_.clear();
        if (ref_ != 0)
            CloseDialogRecord(ref_);
        Open(Plane(c.width, c.height));
        for (const auto& pane : panes_) {
            const ShortRect p = pane->PaneRect(), r = pane->ImageRect();
            ASSERT_EQ(p.right - p.left, 178);
            ASSERT_EQ(p.bottom - p.top, 118);
            EXPECT_EQ(r.right - r.left, c.drawnWidth);
            EXPECT_EQ(r.bottom - r.top, c.drawnHeight);
            EXPECT_EQ(r.right - r.left, static_cast<int>(c.width * pane->Scale()));
            EXPECT_EQ(r.bottom - r.top, static_cast<int>(c.height * pane->Scale()));
            // Centred both ways.
            EXPECT_EQ(r.left - p.left, (178 - c.drawnWidth) / 2);
            EXPECT_EQ(r.top - p.top, (118 - c.drawnHeight) / 2);
        }
    }
}

// A 5:4 picture drawn in the pane leaves the dialog above and below the
// pane's frame alone.
TEST_F(PreviewPaneTest, ADrawnPictureStaysInsideItsPane)
{
    Open(Plane(500, 400, 24, 0));
    const ImagePlaneDescriptor& plane = images_.back()->planes[0];
    ASSERT_GE(TmmSelectImage(plane.tmmImage), 0);
    ASSERT_EQ(TmmFillPixelRectForDepth(0x0000C8u, 0, 0, 400, 500, 0x07), kTmmOk);
    owner.frame = false;
    for (const auto& pane : panes_) {
        pane->RebuildPreviewBuffer();
        ASSERT_TRUE(pane->HasBuffer());
        pane->Draw();
        const ShortRect p = pane->PaneRect(), r = pane->ImageRect();
        const int middle = (r.left + r.right) / 2;
        // The picture's first and last rows and columns.
        EXPECT_EQ(Pixel(middle, r.top), RGB(200, 0, 0));
        EXPECT_EQ(Pixel(middle, r.bottom - 1), RGB(200, 0, 0));
        EXPECT_EQ(Pixel(r.left, (r.top + r.bottom) / 2), RGB(200, 0, 0));
        EXPECT_EQ(Pixel(r.right - 1, (r.top + r.bottom) / 2), RGB(200, 0, 0));
        // Nothing of it on the frame two pixels outside the pane or beyond.
        for (int y : {p.top - 3, p.top - 2, p.top - 1, p.bottom + 0, p.bottom + 1, p.bottom + 2, p.bottom + 8}) {
            SCOPED_TRACE(y);
            EXPECT_NE(Pixel(middle, y), RGB(200, 0, 0));
        }
        EXPECT_NE(Pixel(p.left - 1, (r.top + r.bottom) / 2), RGB(200, 0, 0));
        EXPECT_NE(Pixel(p.right, (r.top + r.bottom) / 2), RGB(200, 0, 0));
    }
}

// A picture one or a few pixels across (a line or a column) still shows in
// both panes as at least one pixel of the picture, inside the pane, and its
// interactive pane takes a drag.
TEST_F(PreviewPaneTest, AThinPictureStillShowsInThePane)
{
    struct Case {
        int width, height;
    } const cases[] = {{1, 1}, {1, 200}, {500, 1}, {1000, 3}, {2, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        panes_.clear();
        if (ref_ != 0)
            CloseDialogRecord(ref_);
        Open(Plane(c.width, c.height, 24, 0));
        const ImagePlaneDescriptor& plane = images_.back()->planes[0];
        ASSERT_GE(TmmSelectImage(plane.tmmImage), 0);
        ASSERT_EQ(TmmFillPixelRectForDepth(0x0000C8u, 0, 0, static_cast<int16_t>(c.height),
                                           static_cast<int16_t>(c.width), 0x07),
                  kTmmOk);
        owner.frame = false;
        for (const auto& pane : panes_) {
            const ShortRect p = pane->PaneRect(), r = pane->ImageRect();
            ASSERT_GE(r.right - r.left, 1);
            ASSERT_GE(r.bottom - r.top, 1);
            EXPECT_GE(r.left, p.left);
            EXPECT_GE(r.top, p.top);
            EXPECT_LE(r.right, p.right);
            EXPECT_LE(r.bottom, p.bottom);
            pane->RebuildPreviewBuffer();
            ASSERT_TRUE(pane->HasBuffer());
            pane->Draw();
            EXPECT_EQ(Pixel(r.left, r.top), RGB(200, 0, 0));
            EXPECT_EQ(Pixel(r.right - 1, r.bottom - 1), RGB(200, 0, 0));
        }
        // A click on the picture in the interactive pane is a drag that
        // gives a sample inside the plane.
        PreviewPane& drag = *panes_[1];
        const ShortRect r = drag.ImageRect();
        const int changes = owner.changes;
        drag.BeginDrag(ShortPoint(r.left, r.top));
        drag.Drag(ShortPoint(r.right - 1, r.bottom - 1));
        drag.EndDrag(ShortPoint(r.right - 1, r.bottom - 1));
        EXPECT_EQ(owner.changes, changes + 1);
        const ShortRect s = drag.SampleRect();
        EXPECT_GE(s.left, 0);
        EXPECT_GE(s.top, 0);
        EXPECT_LE(s.right, c.width);
        EXPECT_LE(s.bottom, c.height);
        EXPECT_LT(s.left, s.right);
        EXPECT_LT(s.top, s.bottom);
    }
}

TEST_F(PreviewPaneTest, ANarrowDragBecomesASixteenPixelSampleInsideThePlaneAtEitherEdge)
{
    Open(Plane(200, 100));
    PreviewPane& pane = *panes_[1];
    const ShortRect r = pane.ImageRect();
    struct Case {
        const char* name;
        POINT from, to;
        ShortRect sample;
    } const cases[] = {
        // 5 x 5 pixels at the right edge: 16 wide ending at 200, 16 high.
        {"right", {r.right - 6, r.top + 10}, {r.right - 1, r.top + 15}, {184, 0, 200, 16}},
        // At the left edge: starting at 0, not left of it.
        {"left", {r.left, r.top + 10}, {r.left + 5, r.top + 15}, {0, 0, 16, 16}},
        // At the bottom: 16 high ending at the plane's height.
        {"bottom", {r.left + 40, r.bottom - 6}, {r.left + 45, r.bottom - 1}, {0, 84, 0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = owner.changes;
        ui_.Drag(dialog_, c.from, c.to);
        ui_.PumpUntilIdle();
        EXPECT_EQ(owner.changes, before + 1);
        const ShortRect s = pane.SampleRect();
        EXPECT_EQ(s.right - s.left, 16);
        EXPECT_EQ(s.bottom - s.top, 16);
        EXPECT_GE(s.left, 0);
        EXPECT_LE(s.right, 200);
        EXPECT_LE(s.bottom, 100);
        if (c.sample.right != 0) {
            EXPECT_EQ(s.left, c.sample.left);
            EXPECT_EQ(s.right, c.sample.right);
        }
        if (c.sample.bottom == 100) {
            EXPECT_EQ(s.top, 84);
            EXPECT_EQ(s.bottom, 100);
        }
    }
    // A press outside the picture starts no drag.
    const int before = owner.changes;
    const ShortRect p = pane.PaneRect();
    if (r.top > p.top + 2) {
        ui_.Drag(dialog_, POINT{r.left + 5, p.top + 1}, POINT{r.left + 30, p.top + 1});
        ui_.PumpUntilIdle();
        EXPECT_EQ(owner.changes, before);
    }
}

TEST_F(PreviewPaneTest, AWideDragMapsBackThroughTheScale)
{
    Open(Plane(200, 100));
    PreviewPane& pane = *panes_[1];
    const ShortRect r = pane.ImageRect();
    const double scale = pane.Scale();
    const POINT from{r.left + 10, r.top + 5}, to{r.left + 60, r.top + 40};
    ui_.Drag(dialog_, to, from); // dragged up and left: the band is sorted
    ui_.PumpUntilIdle();
    const ShortRect s = pane.SampleRect();
    EXPECT_EQ(s.left, static_cast<int>(10 / scale));
    EXPECT_EQ(s.top, static_cast<int>(5 / scale));
    EXPECT_EQ(s.right, static_cast<int>(60 / scale));
    EXPECT_EQ(s.bottom, static_cast<int>(40 / scale));
}

TEST_F(PreviewPaneTest, MirroringTwiceRestoresTheSample)
{
    Open(Plane(200, 100));
    PreviewPane& pane = *panes_[1];
    pane.SetSampleRect(ShortRect(10, 20, 50, 36));
    pane.ApplyOrientation(true, false, 0);
    EXPECT_EQ(pane.SampleRect().left, 150);
    EXPECT_EQ(pane.SampleRect().right, 190);
    EXPECT_EQ(owner.changes, 1);
    pane.ApplyOrientation(true, false, 0);
    pane.ApplyOrientation(false, true, 0);
    EXPECT_EQ(pane.SampleRect().top, 64);
    pane.ApplyOrientation(false, true, 0);
    const ShortRect s = pane.SampleRect();
    EXPECT_EQ(s.left, 10);
    EXPECT_EQ(s.top, 20);
    EXPECT_EQ(s.right, 50);
    EXPECT_EQ(s.bottom, 36);
    EXPECT_EQ(owner.changes, 4);
}

TEST_F(PreviewPaneTest, ADrawnPaneShowsTheFaceThePictureTheBlueSampleFrameAndTheBevel)
{
    Open(Plane(200, 100, 24, 0));
    // A red plane whose sample area is green.
    const ImagePlaneDescriptor& plane = images_.back()->planes[0];
    ASSERT_GE(TmmSelectImage(plane.tmmImage), 0);
    ASSERT_EQ(TmmFillPixelRectForDepth(0x0000C8u, 0, 0, 100, 200, 0x07), kTmmOk);
    PreviewPane& pane = *panes_[1];
    pane.RebuildPreviewBuffer();
    ASSERT_TRUE(pane.HasBuffer());
    pane.Draw();
    const ShortRect p = pane.PaneRect(), r = pane.ImageRect(), m = pane.SamplePaneRect();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(Pixel((r.left + r.right) / 2, r.top + 3), RGB(200, 0, 0)); // the picture, outside the sample frame
    EXPECT_EQ(Pixel(m.left, (m.top + m.bottom) / 2), RGB(0, 0, 255));   // the sample frame
    EXPECT_EQ(Pixel(m.right, (m.top + m.bottom) / 2), RGB(0, 0, 255));
    if (r.top - p.top > 3) {
        EXPECT_EQ(Pixel((r.left + r.right) / 2, p.top + 1), face); // erased above the picture
    }
    // The bevel two pixels outside the picture: top and bottom differ.
    const COLORREF top = Pixel((r.left + r.right) / 2, r.top - 2);
    const COLORREF bottom = Pixel((r.left + r.right) / 2, r.bottom + 1);
    EXPECT_NE(top, bottom);
    EXPECT_NE(top, RGB(200, 0, 0));
    EXPECT_NE(bottom, RGB(200, 0, 0));
    EXPECT_NE(top, face);

    // Without the owner's wish, no sample frame; the fixed pane never has one.
    owner.frame = false;
    pane.Draw();
    EXPECT_EQ(Pixel(m.left, (m.top + m.bottom) / 2), RGB(200, 0, 0));
}

TEST_F(PreviewPaneTest, WithoutABufferOnlyTheFramesAreDrawn)
{
    Open(Plane(200, 100));
    PreviewPane& pane = *panes_[0];
    EXPECT_FALSE(pane.HasBuffer());
    const ShortRect r = pane.ImageRect();
    const COLORREF inside = Pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    pane.Draw();
    EXPECT_EQ(Pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2), inside);
    EXPECT_NE(Pixel((r.left + r.right) / 2, r.top - 2), inside);
}

TEST_F(PreviewPaneTest, ThePreviewReaderScalesAndLaysOutRowsByDepth)
{
    struct Case {
        int depth;
        int bytes;
    } const cases[] = {{8, 1}, {24, 3}, {32, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const ImagePlaneDescriptor plane = Plane(40, 20, c.depth, 0);
        // Left half 10, right half 200 in every channel.
        ASSERT_GE(TmmSelectImage(plane.tmmImage), 0);
        const uint8_t channels = c.depth == 8 ? 0x01 : (c.depth == 24 ? 0x07 : 0x0F);
        ASSERT_EQ(TmmFillPixelRectForDepth(0x0A0A0A0Au, 0, 0, 20, 20, channels), kTmmOk);
        ASSERT_EQ(TmmFillPixelRectForDepth(0xC8C8C8C8u, 0, 20, 20, 20, channels), kTmmOk);
        EXPECT_EQ(PreviewBytesPerPixel(plane), c.bytes);
        for (const int convert : {0, 1}) {
            HGLOBAL block = ReadPreviewPixels(&plane, ShortRect(0, 0, 40, 20), ShortRect(0, 0, 10, 5), convert);
            ASSERT_NE(block, nullptr);
            const auto* px = static_cast<const uint8_t*>(GlobalLock(block));
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 10; ++x) {
                    const uint8_t* p = px + (y * 10 + x) * c.bytes;
                    uint8_t want = x < 5 ? 10 : 200; // the plane's own values
                    if (convert && c.bytes == 4) {
                        // Converted four channels show as their RGB: 255 - (C + K),
                        // at least 0, after a leading 255.
                        EXPECT_EQ(p[0], 255);
                        ++p;
                        want = x < 5 ? 235 : 0;
                    } else if (convert && c.bytes == 1) {
                        want = static_cast<uint8_t>(want / 2); // marked-grey levels
                    }
                    EXPECT_EQ(p[0], want) << x << "," << y << " convert " << convert;
                }
            GlobalUnlock(block);
            GlobalFree(block);
        }
        EXPECT_EQ(ReadPreviewPixels(&plane, ShortRect(0, 0, 41, 20), ShortRect(0, 0, 10, 5), 0), nullptr);
        EXPECT_EQ(ReadPreviewPixels(&plane, ShortRect(0, 0, 40, 20), ShortRect(0, 0, 0, 5), 0), nullptr);
    }
}

// The reader's block: width x height x 4 bytes filled with 255, the pixels
// packed from its start in the plane's form.
TEST_F(PreviewPaneTest, ThePreviewBlockHoldsPackedPixelsAndStays255After)
{
    struct Case {
        const char* name;
        int depth, type;
        std::vector<uint8_t> pixel; // one pixel of the plane, every channel
        int convert;
        std::vector<uint8_t> want;  // what the block holds for it
    };
    const Case cases[] = {
        // The inks: C 10, M 20, Y 30, K 5 give red 255 - 15 and so on.
        {"cmyk converted", 32, 4, {10, 20, 30, 5}, 1, {255, 240, 230, 220}},
        {"cmyk as stored", 32, 4, {10, 20, 30, 5}, 0, {10, 20, 30, 5}},
        {"rgb", 24, 3, {1, 2, 3}, 1, {1, 2, 3}},
        {"grey converted", 8, 1, {255}, 1, {127}},
        {"grey as stored", 8, 1, {255}, 0, {255}},
        {"grey levels", 8, 8, {204}, 1, {204}},
        {"indexed", 8, 2, {77}, 1, {77}},
        {"bilevel", 1, 0, {255}, 1, {255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDescriptorRecord* image = MakeFilledImage(c.depth, c.type, 6, 4, 0);
        images_.push_back(image);
        const ImagePlaneDescriptor& plane = image->planes[0];
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 6 * 4; ++i)
            pixels.insert(pixels.end(), c.pixel.begin(), c.pixel.end());
        ASSERT_GE(TmmSelectImage(plane.tmmImage), 0);
        const uint8_t channels = static_cast<uint8_t>((1 << c.pixel.size()) - 1);
        ASSERT_EQ(TmmPutPixelRect(pixels.data(), 0, 0, 4, 6, channels), kTmmOk);

        // Scaled down to 3 x 2 and read at the size itself.
        for (const ShortRect& destination : {ShortRect(0, 0, 3, 2), ShortRect(0, 0, 6, 4)}) {
            const size_t count = static_cast<size_t>(destination.right) * destination.bottom;
            HGLOBAL block = ReadPreviewPixels(&plane, ShortRect(0, 0, 6, 4), destination, c.convert);
            ASSERT_NE(block, nullptr);
            ASSERT_EQ(GlobalSize(block), count * 4);
            const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
            std::vector<uint8_t> want;
            for (size_t n = 0; n < count; ++n)
                want.insert(want.end(), c.want.begin(), c.want.end());
            want.resize(count * 4, 255);
            EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + count * 4), want);
            GlobalUnlock(block);
            GlobalFree(block);
        }
    }

    // A caller's block that is too small, or a source beyond the plane, is
    // refused and the block left as it was.
    const ImagePlaneDescriptor plane = Plane(6, 4, 24, 9);
    HGLOBAL small = GlobalAlloc(GMEM_MOVEABLE, 6 * 4 * 3);
    ASSERT_NE(small, nullptr);
    std::memset(GlobalLock(small), 1, 6 * 4 * 3);
    GlobalUnlock(small);
    EXPECT_LT(ReadPreviewPixelsInto(small, &plane, ShortRect(0, 0, 6, 4), ShortRect(0, 0, 6, 4), 0), 0);
    EXPECT_LT(ReadPreviewPixelsInto(small, &plane, ShortRect(0, 0, 7, 4), ShortRect(0, 0, 2, 2), 0), 0);
    EXPECT_EQ(static_cast<const uint8_t*>(GlobalLock(small))[0], 1);
    GlobalUnlock(small);
    EXPECT_EQ(ReadPreviewPixelsInto(small, &plane, ShortRect(0, 0, 6, 4), ShortRect(0, 0, 3, 2), 0), 0);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(small));
    EXPECT_EQ(bytes[0], 9);
    EXPECT_EQ(bytes[3 * 2 * 3], 255);
    GlobalUnlock(small);
    GlobalFree(small);
}

} // namespace

// A picture of a few pixels read for a pane far larger than itself (a
// 1 x 1 picture fitted to a 160-pixel pane is 160 times its size) is
// enlarged by the program's own transform all the way: every pixel of the
// block is the picture's, none is left white around it.
TEST_F(PreviewPaneTest, ATinyPictureIsReadEnlargedOverTheWholeBlock)
{
    InstallTiledTransform();
    const auto S16 = [](int v) { return static_cast<int16_t>(v); };
    struct Case {
        int width, height, blockWidth, blockHeight;
    } const cases[] = {{1, 1, 128, 128}, {1, 1, 160, 160}, {1, 1, 300, 200}, {2, 1, 400, 4}, {3, 2, 600, 400},
                       {1, 200, 150, 200}, {2, 2, 128, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " to " +
                     std::to_string(c.blockWidth) + " x " + std::to_string(c.blockHeight));
        // Grey 20 with a brighter last column (80) when there are two or more.
        const ImagePlaneDescriptor plane = Plane(c.width, c.height, 8, 20);
        ASSERT_GE(TmmSelectImage(plane.tmmImage), 0);
        if (c.width > 1) {
            ASSERT_EQ(TmmFillPixelRectForDepth(0x50505050u, 0, c.width - 1, c.height, 1, 0x01), kTmmOk);
        }
        HGLOBAL block = ReadPreviewPixels(&plane, ShortRect(0, 0, S16(c.width), S16(c.height)),
                                          ShortRect(0, 0, S16(c.blockWidth), S16(c.blockHeight)), 0);
        ASSERT_NE(block, nullptr);
        const auto* px = static_cast<const uint8_t*>(GlobalLock(block));
        int outside = 0, unordered = 0;
        for (int y = 0; y < c.blockHeight; ++y) {
            const uint8_t* row = px + static_cast<size_t>(y) * c.blockWidth;
            EXPECT_EQ(row[0], 20) << "row " << y;
            EXPECT_EQ(row[c.blockWidth - 1], c.width > 1 ? 80 : 20) << "row " << y;
            for (int x = 0; x < c.blockWidth; ++x) {
                outside += row[x] < 20 || row[x] > 80;
                unordered += x > 0 && row[x] < row[x - 1];
            }
        }
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(unordered, 0);
        GlobalUnlock(block);
        GlobalFree(block);
    }
    SetImageOperationServices(nullptr);
    SetTiledRotationEngine(RotationEngineCalls{});
}
