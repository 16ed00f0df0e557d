// Typed text into pixels through the floating layer: the text mode, the
// layout along a path, the pass layers and their sizes, and the merges of
// the text-object code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "model/UndoStore.h"
#include "model/ViewToolCalls.h"
#include "platform/testsupport/TempFolder.h"
#include "services/Status.h"
#include "tools/FloatingLayer.h"
#include "tools/SelectionPointList.h"
#include "tools/TextLayerRender.h"
#include "tools/TextMask.h"
#include "tools/TextStyle.h"

namespace {

void TextRenderNoRefresh(const ShortRect*) {}

// The areas repainted, the whole image as an empty rectangle.
std::vector<ShortRect> g_textRenderRefreshes;
void TextRenderRecordRefresh(const ShortRect* area) { g_textRenderRefreshes.push_back(area != nullptr ? *area : ShortRect()); }

void SetPath(const std::vector<ShortPoint>& points)
{
    ASSERT_NE(LockSelectionPointList(), nullptr);
    ClearSelectionPointList();
    for (const ShortPoint& p : points)
        AppendSelectionPoint(p);
    UnlockSelectionPointList();
}

// Widths of a made-up font: A 10, V 9, any other 6; the pair "AV" 17.
int TextRenderFakeWidth(const void*, const char* text, int length)
{
    const std::string s(text, static_cast<size_t>(length));
    if (s == "AV")
        return 17;
    int width = 0;
    for (char c : s)
        width += c == 'A' ? 10 : (c == 'V' ? 9 : 6);
    return width;
}

class TextLayerRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill"), 512);
        ASSERT_TRUE(memory_->Started());
        calls_ = DefaultViewToolCalls();
        calls_.refreshImageArea = TextRenderNoRefresh;
        SetViewToolCalls(&calls_);
        SetReportErrorCodeHandler([](int16_t, int16_t) {});
        SetPath({});
    }
    void TearDown() override
    {
        SetReportErrorCodeHandler(nullptr);
        SetViewToolCalls(nullptr);
        for (ImageDescriptorRecord* image : images_) {
            if (image->planes[1].tmmImage > 0)
                FreeImagePixels(&image->planes[1], 1, image->serial);
            FreeSelectionOutline(image);
            FreeImage(image);
        }
        FreeSelectionPointList();
        memory_.reset();
    }
    ImageDescriptorRecord* Picture(int width = 160, int height = 80)
    {
        ImageDescriptorRecord* image = MakeFilledImage(24, 3, width, height, 255);
        images_.push_back(image);
        EXPECT_EQ(ApplySelectionMaskCommand(image, 0, kSelectAllCommand), 0);
        return image;
    }
    static TextStyle Style(const char* text, ShortRect box, int pixels = 24)
    {
        TextStyle style;
        style.logFont.height.Set(-pixels);
        std::strcpy(style.logFont.faceName, "DejaVu Sans");
        style.SetText(text);
        style.SetRect(box);
        style.alignment.Set(1);
        const uint8_t red[4] = {255, 0, 0, 0}, green[4] = {0, 255, 0, 0}, blue[4] = {0, 0, 255, 0};
        std::memcpy(style.textColor, red, 4);
        std::memcpy(style.outlineColor, green, 4);
        std::memcpy(style.shadowColor, blue, 4);
        return style;
    }
    // How many pixels of the picture have each colour.
    static std::map<uint32_t, int> Colours(const ImageDescriptorRecord* image)
    {
        const std::vector<uint8_t> bytes = ReadPlanePixels(image->planes[0]);
        std::map<uint32_t, int> count;
        for (size_t i = 0; i + 2 < bytes.size(); i += 3)
            ++count[uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]];
        return count;
    }
    static int MaskInk(const ImagePlaneDescriptor& layer)
    {
        std::vector<uint8_t> mask(static_cast<size_t>(layer.width) * layer.height);
        EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&layer)), 0);
        EXPECT_EQ(TmmGetPlaneRect(mask.data(), 0, 0, layer.height, layer.width), kTmmOk);
        int ink = 0;
        for (uint8_t v : mask)
            ink += v != 0;
        return ink;
    }

    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    ViewToolCalls calls_{};
    std::vector<ImageDescriptorRecord*> images_;
};

TEST_F(TextLayerRenderTest, TheTextModeFollowsTheCodeAndThePath)
{
    SetPath({ShortPoint(5, 5), ShortPoint(50, 5)});
    EXPECT_EQ(textlayer::GetTextMode(53), textlayer::kTextModeBlock);
    EXPECT_EQ(textlayer::GetTextMode(14), textlayer::kTextModePath);
    SetPath({ShortPoint(5, 5)}); // a click
    EXPECT_EQ(textlayer::GetTextMode(14), textlayer::kTextModeBlock);
}

TEST_F(TextLayerRenderTest, TheAdvanceOfAPairsFirstLetterIncludesTheirKerning)
{
    const std::vector<int> advances = textlayer::TextAdvances("AVx", 3, TextRenderFakeWidth, nullptr);
    ASSERT_EQ(advances.size(), 3u);
    EXPECT_EQ(advances[0], 17 - 9); // the pair less V alone
    EXPECT_EQ(advances[1], 15 - 6); // "Vx" measured as 9 + 6, less x
    EXPECT_EQ(advances[2], 6);      // the last: its own width
}

TEST_F(TextLayerRenderTest, ChordsSkipPointsCloserThanTheAdvanceAndStopWhereThePathEnds)
{
    // Points 2 pixels apart, then a long leg: the first chord runs straight
    // from the start to the point 10 pixels away.
    const ShortPoint path[] = {{0, 0}, {2, 0}, {4, 0}, {0, 40}, {0, 41}};
    std::vector<textlayer::PathChord> chords;
    // Four fit on the 40-pixel leg; the fifth finds no point far enough.
    EXPECT_EQ(textlayer::LayoutTextOnPath({10, 10, 10, 10, 10}, path, 5, &chords), 4);
    ASSERT_EQ(chords.size(), 4u);
    EXPECT_EQ(chords[0].start.x, 0);
    EXPECT_EQ(chords[0].end.x, 0);       // along (0,0)-(0,40)
    EXPECT_EQ(chords[0].end.y, 10 * 16); // in 1/16 pixel
    EXPECT_EQ(chords[1].start.y, 160);
    EXPECT_EQ(chords[1].end.y, 320);
    EXPECT_EQ(chords[3].end.y, 640);
    // Too short for the first character: none placed.
    const ShortPoint shortPath[] = {{0, 0}, {5, 0}};
    EXPECT_EQ(textlayer::LayoutTextOnPath({10}, shortPath, 2, &chords), 0);
}

TEST_F(TextLayerRenderTest, PathsFarFromTheOriginLayOutInThirtyTwoBits)
{
    const ShortPoint path[] = {{3000, 9000}, {3100, 9000}, {3100, 12000}};
    std::vector<textlayer::PathChord> chords;
    ASSERT_EQ(textlayer::LayoutTextOnPath({40, 40, 40}, path, 3, &chords), 3);
    EXPECT_EQ(chords[0].start.x, 3000 * 16);
    EXPECT_EQ(chords[0].end.x, 3040 * 16);
    // The third is 20 pixels short of the corner: its chord runs straight
    // from where the second ended toward the far point, 3000 pixels down.
    EXPECT_EQ(chords[2].start.x, 3080 * 16);
    EXPECT_EQ(chords[2].end.x, 3080 * 16 + 320 * 640 / 48001);
    EXPECT_EQ(chords[2].end.y, 9000 * 16 + int64_t{48000} * 640 / 48001);
    const ShortRect box = textlayer::CharBox(chords[0], 20, 30);
    EXPECT_EQ(box.left, 3010);
    EXPECT_EQ(box.top, 8985);
    EXPECT_EQ(box.right, 3030);
    EXPECT_EQ(textlayer::CharAngle(chords[0]), 0);
    EXPECT_NEAR(textlayer::CharAngle(chords[2]), 896, 1); // y grows downwards: nearly 90 degrees
}

TEST_F(TextLayerRenderTest, TheShadowOfATwentyFourPixelFontIsThreePixelsAway)
{
    TextStyle style = Style("a", ShortRect(0, 0, 10, 10), 24);
    EXPECT_EQ(textlayer::ShadowOffset(&style), 0);
    style.shadow.Set(1);
    EXPECT_EQ(textlayer::ShadowOffset(&style), 3);
}

TEST_F(TextLayerRenderTest, AnOutlineLayerIsTwoPixelsLargerAndAShadowMovesIt)
{
    ImageDescriptorRecord* image = Picture();
    TextStyle style = Style("Hi", ShortRect(10, 20, 70, 50));
    struct Case {
        int outline;
        int16_t offset;
        ShortRect expected; // origin and size as a rectangle
    } const cases[] = {
        {0, 0, ShortRect(10, 20, 70, 50)}, {1, 0, ShortRect(9, 19, 71, 51)}, {0, 3, ShortRect(13, 23, 73, 53)}};
    for (const Case& c : cases) {
        ASSERT_EQ(textlayer::SizeTextLayer(image, 135, &style, c.outline, c.offset, 53), 0);
        const ImagePlaneDescriptor& layer = image->planes[1];
        EXPECT_EQ(layer.origin.x, c.expected.left);
        EXPECT_EQ(layer.origin.y, c.expected.top);
        EXPECT_EQ(layer.width, c.expected.right - c.expected.left);
        EXPECT_EQ(layer.height, c.expected.bottom - c.expected.top);
        EXPECT_EQ(layer.depth, 24);
        FreeImagePixels(&image->planes[1], 1, image->serial);
        image->planes[1] = ImagePlaneDescriptor{};
    }
    // One channel viewed: an 8-bit grey layer; the mask alone fails.
    ASSERT_EQ(textlayer::SizeTextLayer(image, 0x81, &style, 0, 0, 53), 0);
    EXPECT_EQ(image->planes[1].depth, 8);
    EXPECT_EQ(image->planes[1].rowBytes, 60);
    FreeImagePixels(&image->planes[1], 1, image->serial);
    image->planes[1] = ImagePlaneDescriptor{};
    EXPECT_EQ(textlayer::SizeTextLayer(image, 128, &style, 0, 0, 53), kStatusOutOfMemory);
}

TEST_F(TextLayerRenderTest, TheTextObjectCodeMergesShadowOutlineAndTextAndLeavesNoLayer)
{
    ImageDescriptorRecord* image = Picture();
    TextStyle style = Style("Wow", ShortRect(10, 10, 150, 60), 32);
    style.shadow.Set(1);
    style.outline.Set(1);
    ASSERT_EQ(textlayer::RenderTextIntoLayer(image, 0x87, ShortPoint(10, 10), &style, 53), 0);
    EXPECT_EQ(image->currentPlane, 1);
    EXPECT_EQ(image->planes[1].tmmImage, 0);
    EXPECT_EQ(image->layerFlags & 0x1FFF, 0);
    EXPECT_EQ(image->changed, 1);
    std::map<uint32_t, int> colours = Colours(image);
    EXPECT_GT(colours[0xFF0000], 0) << "text";
    EXPECT_GT(colours[0x00FF00], 0) << "outline";
    EXPECT_GT(colours[0x0000FF], 0) << "shadow";
}

// A text object rendered while a selection is lifted and moved: the lifted
// selection is merged where it lies and the whole picture selected, and the
// place where it lay is repainted, so that its outline does not stay on the
// screen around a selection that is gone.
TEST_F(TextLayerRenderTest, TheTextObjectCodeRepaintsWhereAMergedSelectionLay)
{
    ImageDescriptorRecord* image = Picture();
    image->planes[0].selection = ShortRect(100, 40, 140, 70);
    ASSERT_EQ(LiftFloatLayer(image, 0x87, 0x102, 0), 0);
    ASSERT_EQ(image->currentPlane, 2);
    image->planes[1].origin = ShortPoint(-60, -30);
    ShortRect lay = image->planes[1].selection;
    lay.Offset(image->planes[1].origin.x, image->planes[1].origin.y);
    calls_.refreshImageArea = TextRenderRecordRefresh;
    SetViewToolCalls(&calls_);
    g_textRenderRefreshes.clear();

    TextStyle style = Style("Hi", ShortRect(10, 10, 80, 40));
    ASSERT_EQ(textlayer::RenderTextIntoLayer(image, 0x87, ShortPoint(10, 10), &style, 53), 0);
    EXPECT_EQ(image->currentPlane, 1);
    bool covered = false;
    for (const ShortRect& r : g_textRenderRefreshes)
        covered = covered || r.IsEmpty() ||
                  (r.left <= lay.left && r.top <= lay.top && r.right >= lay.right && r.bottom >= lay.bottom);
    EXPECT_TRUE(covered) << g_textRenderRefreshes.size() << " repaints";
}

// Text on a one-channel picture takes its colour's value there: red text is
// the grey of red on a grey picture, black on a black-and-white one, and its
// green byte in the green channel of a colour picture (its red byte turned
// red text white, and on white it vanished).
TEST_F(TextLayerRenderTest, TextOnOneChannelTakesTheValueOfItsColourThere)
{
    struct Case {
        const char* name;
        int depth, type;
        uint16_t view;
        uint8_t ink;
    };
    const Case cases[] = {
        {"grey picture", 8, kImageTypeGrey, 0x81, 76},
        {"black-and-white picture", 1, kImageTypeBitmap, 0x81, 0},
        {"green channel of a colour picture", 24, kImageTypeRgb, 0x82, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDescriptorRecord* image = MakeFilledImage(c.depth, c.type, 160, 80, 255);
        images_.push_back(image);
        ASSERT_EQ(ApplySelectionMaskCommand(image, 0, kSelectAllCommand), 0);
        TextStyle style = Style("Wow", ShortRect(10, 10, 150, 60), 32);
        ASSERT_EQ(textlayer::RenderTextIntoLayer(image, c.view, ShortPoint(10, 10), &style, 53), 0);
        // The green bytes of a colour picture, the values of the others.
        const std::vector<uint8_t> bytes = ReadPlanePixels(image->planes[0]);
        std::vector<uint8_t> values;
        const size_t step = c.depth == 24 ? 3 : 1;
        for (size_t i = c.depth == 24 ? 1 : 0; i < bytes.size(); i += step)
            values.push_back(bytes[i]);
        // Solid strokes of a 32-pixel font hold the ink exactly.
        EXPECT_GT(std::count(values.begin(), values.end(), c.ink), 50);
    }
}

// Text on a four-channel picture is inked in its colour's separation, not
// in its red, green and blue bytes read as four channels.
TEST_F(TextLayerRenderTest, TextOnFourChannelsTakesItsColoursSeparation)
{
    ImageDescriptorRecord* image = MakeFilledImage(32, kImageTypeFourChannel, 160, 80, 0);
    images_.push_back(image);
    ASSERT_EQ(ApplySelectionMaskCommand(image, 0, kSelectAllCommand), 0);
    TextStyle style = Style("Wow", ShortRect(10, 10, 150, 60), 32);
    uint8_t ink[4] = {};
    ConvertRgbPixelsToCmyk(style.textColor, 3, ink, 4, 1);
    ASSERT_EQ(textlayer::RenderTextIntoLayer(image, 0x8F, ShortPoint(10, 10), &style, 53), 0);
    const std::vector<uint8_t> bytes = ReadPlanePixels(image->planes[0]);
    int inked = 0;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
        inked += std::equal(ink, ink + 4, bytes.begin() + static_cast<std::ptrdiff_t>(i));
    EXPECT_GT(inked, 50);
}

// A text object is rendered with the bold, italic, underline and
// strike-out it has, also when it was not drawn since they were set (a
// style button pressed while the object lay outside the window): its
// logical font then still holds the old weight and bytes.
TEST_F(TextLayerRenderTest, ATextObjectRendersWithTheStylesItHasAlsoWhenNotDrawnSince)
{
    textlayer::InstallTextLayerRender();
    struct Case {
        const char* name;
        void (*set)(TextStyle&);
        void (*sync)(TextStyle&);
    };
    const Case cases[] = {
        {"bold", [](TextStyle& s) { s.bold.Set(1); }, [](TextStyle& s) { s.logFont.weight.Set(700); }},
        {"italic", [](TextStyle& s) { s.italic.Set(1); }, [](TextStyle& s) { s.logFont.italic = 255; }},
        {"underline", [](TextStyle& s) { s.underline.Set(1); }, [](TextStyle& s) { s.logFont.underline = 255; }},
        {"strike-out", [](TextStyle& s) { s.strikeOut.Set(1); }, [](TextStyle& s) { s.logFont.strikeOut = 255; }},
    };
    const auto render = [this](const TextStyle& from) {
        ImageDescriptorRecord* image = Picture();
        TextStyle style = from;
        EXPECT_EQ(textlayer::RenderTextObject(image, 0x87, &style), 0);
        return ReadPlanePixels(image->planes[0]);
    };
    const std::vector<uint8_t> plain = render(Style("Wow", ShortRect(10, 10, 150, 60), 32));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextStyle drawn = Style("Wow", ShortRect(10, 10, 150, 60), 32);
        c.set(drawn);
        c.sync(drawn);
        TextStyle notDrawn = Style("Wow", ShortRect(10, 10, 150, 60), 32);
        c.set(notDrawn);
        const std::vector<uint8_t> expected = render(drawn);
        EXPECT_NE(expected, plain);
        EXPECT_EQ(render(notDrawn), expected);
    }
    textlayer::SetRenderTextToSelection(nullptr);
}

TEST_F(TextLayerRenderTest, OtherCodesLeaveTheTextAsTheFloatingLayerUnderUndo)
{
    ImageDescriptorRecord* image = Picture();
    TextStyle style = Style("Go", ShortRect(20, 10, 100, 50));
    style.outline.Set(1);
    SetPath({ShortPoint(20, 10)}); // a click: the block at the box
    ASSERT_EQ(textlayer::RenderTextIntoLayer(image, 0x87, ShortPoint(20, 10), &style, 14), 0);
    ASSERT_EQ(image->currentPlane, 2);
    const ImagePlaneDescriptor& layer = image->planes[1];
    EXPECT_EQ(image->layerFlags, textlayer::kTextLayerFlags | 0x87);
    // The text pass stays: the box's size, not the outline's.
    EXPECT_EQ(layer.width, 80);
    EXPECT_EQ(layer.origin.x, 20);
    EXPECT_GT(MaskInk(layer), 0);
    EXPECT_EQ(Colours(image)[0xFFFFFF], 160 * 80); // the picture itself is untouched
    // Put down, the text is in the picture.
    ImageWindowRecord window;
    window.image = image;
    window.viewMask = 0x87;
    textlayer::PlaceTextLayer(&window);
    EXPECT_EQ(image->currentPlane, 1);
    EXPECT_GT(Colours(image)[0xFF0000], 0);
}

TEST_F(TextLayerRenderTest, TextAlongAPathTurnsWithItAndATooShortPathFailsWithoutAStep)
{
    ImageDescriptorRecord* image = Picture(300, 200);
    TextStyle style = Style("ABC", ShortRect(0, 0, 10, 10), 20);
    SetPath({ShortPoint(20, 150), ShortPoint(260, 150)});
    ASSERT_EQ(textlayer::RenderTextIntoLayer(image, 0x87, ShortPoint(20, 150), &style, 14), 0);
    ASSERT_EQ(image->currentPlane, 2);
    const ImagePlaneDescriptor& layer = image->planes[1];
    EXPECT_GE(layer.origin.x, 15);
    EXPECT_LT(layer.origin.y, 150);
    EXPECT_GT(layer.origin.y + layer.height, 150);
    EXPECT_GT(MaskInk(layer), 20);
    EXPECT_EQ(image->changed, 1);

    // The failed render goes back to the picture as it was: unmarked, and
    // no step for Undo or Redo (a redo step was left, which gave back the
    // picture as it stood during the render).
    ImageDescriptorRecord* other = Picture();
    SetPath({ShortPoint(20, 20), ShortPoint(22, 20)});
    EXPECT_EQ(textlayer::RenderTextIntoLayer(other, 0x87, ShortPoint(20, 20), &style, 14), kStatusOutOfMemory);
    EXPECT_EQ(other->currentPlane, 1);
    EXPECT_EQ(other->planes[1].tmmImage, 0);
    EXPECT_EQ(other->changed, 0);
    EXPECT_FALSE(CanUndo(other));
    EXPECT_FALSE(CanRedo(other));
    EXPECT_EQ(Colours(other)[0xFFFFFF], 160 * 80);
}

} // namespace
