// The text objects of an image against the real tiled memory and undo
// store: storing, selecting and deleting objects and the areas repainted,
// clipping and scaling boxes, the style setters, the undo area hook, undo
// and redo of the whole block, the checks on blocks copied in, template
// records and the hand-over of an object to the selection's text renderer.
#include "tools/CurrentColors.h"
#include "tools/TextLayer.h"

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/image/RotationEngine.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/DisplayToolCalls.h"
#include "model/TextObjectLayer.h"
#include "model/UndoStore.h"
#include "model/ViewToolCalls.h"
#include "operations/geometry/ImageTransforms.h"
#include "operations/geometry/TiledTransform.h"
#include "platform/testsupport/DibSurface.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Files.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "services/Status.h"
#include "tools/EditToolCalls.h"
#include "tools/TextLayerRender.h"
#include "tools/TextLayerUndo.h"
#include "tools/TextMask.h"

namespace {

using Block = std::vector<uint8_t>;

// Repaint log for the tests: a null area is stored as an empty rectangle, so a repaint of
// everything still counts as one entry. Tests clear it just before the step whose repaints they
// count.
std::vector<ShortRect> g_refreshed;
void RecordRefresh(const ShortRect* area) { g_refreshed.push_back(area != nullptr ? *area : ShortRect()); }

// Codes handed to the error report handler, in order. The second argument of a report is dropped,
// so a test can check only which codes came and how many times.
std::vector<int16_t> g_reported;
void RecordReport(int16_t code, int16_t) { g_reported.push_back(code); }

// One call of the renderer as RecordRender saw it. The text and the font height are copied out of
// the style during the call, so a check made later does not depend on the style still being there
// or unchanged.
struct RenderCall {
    ImageDescriptorRecord* image;
    uint16_t planes;
    ShortPoint anchor;
    std::string text;
    int32_t fontHeight;
    int16_t code;
};
std::vector<RenderCall> g_renders;
// Takes the renderer's place in tests that check what is handed over rather than pixels. It draws
// nothing and returns 0, which the callers take as success, so flattening goes on to remove the
// object.
int16_t RecordRender(ImageDescriptorRecord* image, uint16_t planes, ShortPoint anchor, TextStyle* style, int16_t code)
{
    // Zeroed first, so that a style without a font is logged with height 0 instead of stray stack
    // bytes.
    LOGFONT font{};
    // The font at image scale is the one the call-backs measure with.
    HFONT made = textlayer::RenderFontOf(style);
    if (made != nullptr)
        GetObject(made, sizeof font, &font);
    g_renders.push_back({image, planes, anchor, style->GetText(), font.lfHeight, code});
    return 0;
}

// With VL_TEXT_LAYER_SEEDS set to a folder, the blocks the tests make are
// written there as seeds of the text-layer fuzz target.
void SaveSeed(const std::string& name, const std::vector<uint8_t>& block)
{
    // The variable is read on each call. Without it the tests write no files, so an ordinary run
    // leaves nothing behind.
    const char* folder = std::getenv("VL_TEXT_LAYER_SEEDS");
    // An empty block is what Bytes gives for an image without a text layer, and it would make a
    // useless seed.
    if (folder == nullptr || block.empty())
        return;
    // The folder must exist already: when the file can't be opened, the seed is skipped silently
    // and the test result is not affected.
    if (FILE* f = std::fopen((std::string(folder) + "/" + name).c_str(), "wb")) {
        std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
    }
}

// Compares the four edges as they stand, so two empty rectangles at different places count as
// different. Tests pair it with Show to print the rectangle they got.
bool SameRect(const ShortRect& a, const ShortRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const ShortRect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

class TextLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine memory has to run before any test makes an image, since the images' pixels
        // live in it. Its spill files go into the test's own temporary folder.
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 256);
        ASSERT_TRUE(memory_->Started());
        SetReportErrorCodeHandler(RecordReport);
        // Built once and kept for the whole run, so the address handed over below stays valid
        // whichever fixture is alive.
        static const ViewToolCalls calls = [] {
            ViewToolCalls table = DefaultViewToolCalls();
            table.refreshImageArea = RecordRefresh;
            return table;
        }();
        SetViewToolCalls(&calls);
        // The three logs are globals shared by every test in the process, so what an earlier test
        // recorded has to go.
        g_refreshed.clear();
        g_reported.clear();
        g_renders.clear();
        // The default style is one object for the whole process, returned by reference. Some tests
        // set bold or colours in it, which would otherwise show up in the tests after them.
        textlayer::DefaultTextStyle() = TextStyle();
    }
    // Windows go before the images they point to, and both go while the engine memory still runs,
    // since memory_ is destroyed only after this method. The hooks are then cleared, because the
    // next test installs its own.
    void TearDown() override
    {
        for (ImageWindowRecord* window : windows_)
            FreeImageWindowRecord(window);
        for (ImageDescriptorRecord* image : images_)
            FreeImage(image);
        SetViewToolCalls(nullptr);
        SetReportErrorCodeHandler(nullptr);
        textlayer::SetRenderTextToSelection(nullptr);
        // The window records were freed above, so the active window must not go on naming one of
        // them.
        SetActiveImageWindow(nullptr);
    }

    // Makes a picture filled with 255, white for RGB, so that drawn text shows as darker pixels.
    // The fixture owns it and frees it in TearDown; tests must not free it themselves.
    ImageDescriptorRecord* Image(int width = 60, int height = 40, int type = kImageTypeRgb, int depth = 24)
    {
        ImageDescriptorRecord* image = MakeFilledImage(depth, type, width, height, 255);
        // Plane 1 as the current one means that no floating layer is up. The selection set next
        // covers the whole picture, the state the tests start from.
        image->currentPlane = 1;
        image->planes[0].selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        images_.push_back(image);
        return image;
    }
    // Makes a window at zoom 1:1, so image and window coordinates have the same scale. It gets no
    // device context here; the drawing test sets one and takes it away again.
    ImageWindowRecord* Window(ImageDescriptorRecord* image)
    {
        ImageWindowRecord* window = AllocateImageWindowRecord();
        window->image = image;
        window->zoomNumerator = 1;
        window->zoomDenominator = 1;
        windows_.push_back(window);
        return window;
    }
    // Sets only the text and the box; the rest keeps the defaults of TextStyle. Tests that depend
    // on font height, alignment or reference height set those themselves.
    static TextStyle Object(const char* text, const ShortRect& box)
    {
        TextStyle style;
        style.SetText(text);
        style.SetRect(box);
        return style;
    }
    // Stores new objects one after the other, none left selected.
    static void Add(ImageWindowRecord* window, const std::vector<TextStyle>& objects)
    {
        for (const TextStyle& object : objects) {
            // Storing leaves the new object selected. Selection is therefore set back to -1 after
            // each one, so the next store again starts with nothing selected.
            textlayer::StoreEditedText(window, &object);
            textlayer::LockedLayer layer(window->image, false);
            // A failed ASSERT returns from this helper only; the calling test goes on with the
            // objects stored so far.
            ASSERT_TRUE(layer);
            layer->selected.Set(-1);
        }
    }
    // Gives the whole block as bytes, unused entries included, so comparing two results covers
    // texts, boxes, styles, count and selection at once. An image without a layer gives an empty
    // vector, which differs from any real block.
    static Block Bytes(const ImageDescriptorRecord* image)
    {
        Block block(kTextObjectBlockBytes);
        if (!CopyTextLayerOut(image, block.data()))
            block.clear();
        return block;
    }
    // Lists the texts in entry order, which the tests on deleting and on templates rely on. An
    // image without a layer gives an empty list.
    static std::vector<std::string> Texts(ImageDescriptorRecord* image)
    {
        std::vector<std::string> texts;
        textlayer::LockedLayer layer(image, false);
        if (layer)
            for (int i = 0; i < layer->Count(); ++i)
                texts.emplace_back(layer->entries[i].GetText());
        return texts;
    }

    // Declared before memory_, so it is destroyed after it: the engine has shut down by the time
    // the folder with its spill files is removed.
    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    std::vector<ImageDescriptorRecord*> images_;
    std::vector<ImageWindowRecord*> windows_;
};

// Fills the layer to its limit of eight and checks that a ninth object changes nothing.
TEST_F(TextLayerTest, StoringNewTextAddsASelectedObjectUntilEightAreThere)
{
    ImageDescriptorRecord* image = Image();
    ImageWindowRecord* window = Window(image);
    EXPECT_EQ(textlayer::CanAddTextObject(image), 1);
    EXPECT_EQ(textlayer::HasTextObjects(image), 0);
    TextStyle first = Object("first", ShortRect(2, 2, 30, 12));
    textlayer::StoreEditedText(window, &first);
    EXPECT_EQ(textlayer::HasTextObjects(image), 1);
    EXPECT_EQ(textlayer::HasSelectedTextObject(image), 1);
    EXPECT_EQ(image->changed, 1);
    // The block takes its full size with the first object, whatever the count, so later objects
    // only fill entries.
    EXPECT_EQ(image->textLayerSize, kTextObjectBlockBytes);

    std::vector<TextStyle> more;
    for (int i = 1; i < 8; ++i)
        more.push_back(Object(("text " + std::to_string(i)).c_str(), ShortRect(2, 2, 30, 12)));
    {
        textlayer::LockedLayer layer(image, false);
        layer->selected.Set(-1);
    }
    // These are "text 1" to "text 7", which with "first" make eight. Add leaves none of them
    // selected.
    Add(window, more);
    EXPECT_EQ(Texts(image).size(), 8u);
    EXPECT_EQ(textlayer::CanAddTextObject(image), 0);
    // Nothing is selected at this point, so the ninth can only be a new object. The last entry
    // must still be "text 7", which shows that no entry was overwritten to make room.
    TextStyle ninth = Object("ninth", ShortRect(2, 2, 30, 12));
    textlayer::StoreEditedText(window, &ninth);
    EXPECT_EQ(Texts(image).size(), 8u);
    EXPECT_EQ(Texts(image).back(), "text 7");
}

// With three objects, moving the last into the gap and closing up the list look the same: "c" goes
// from entry 2 to entry 1. The checks on text and box show that the entry moved whole.
TEST_F(TextLayerTest, DeletingTheSelectedMiddleObjectMovesTheLastDownAndRepaintsItsBoxGrownBySix)
{
    ImageDescriptorRecord* image = Image();
    ImageWindowRecord* window = Window(image);
    Add(window, {Object("a", ShortRect(1, 1, 10, 8)), Object("b", ShortRect(20, 10, 40, 22)),
                 Object("c", ShortRect(5, 25, 30, 35))});
    textlayer::LockedLayer layer(image, false);
    layer->selected.Set(1);
    image->changed = 0;
    // Drops the repaints and the mark left by storing, so that the count of one below belongs to
    // the deletion alone.
    g_refreshed.clear();
    textlayer::DeleteSelectedInBlock(window, layer.get());
    EXPECT_EQ(layer->Count(), 2);
    EXPECT_EQ(layer->Selected(), -1);
    EXPECT_STREQ(layer->entries[1].GetText(), "c");
    EXPECT_TRUE(SameRect(layer->entries[1].box.Get(), ShortRect(5, 25, 30, 35)));
    ASSERT_EQ(g_refreshed.size(), 1u);
    // The box (20,10,40,22) grown by 6 on each side. The selection handles are 6 pixels thick and
    // lie outside the box, so a smaller area would leave them on the screen.
    EXPECT_TRUE(SameRect(g_refreshed[0], ShortRect(14, 4, 46, 28))) << Show(g_refreshed[0]);
    EXPECT_EQ(image->changed, 1);
}

// Only "c" meets the rectangle: (40,10,58,20) cut to it is (40,10,55,20), and less its corner
// (35,5) that is (5,5,20,15). The other two objects go, so the selected index has to change from 2
// to 0 to keep naming the same object.
TEST_F(TextLayerTest, ClippingToARectangleMeetingOnlyTheSelectedObjectKeepsItSelectedInTheRectanglesCoordinates)
{
    ImageDescriptorRecord* image = Image();
    ImageWindowRecord* window = Window(image);
    Add(window, {Object("a", ShortRect(1, 1, 10, 8)), Object("b", ShortRect(2, 30, 9, 38)),
                 Object("c", ShortRect(40, 10, 58, 20))});
    {
        textlayer::LockedLayer layer(image, false);
        layer->selected.Set(2);
    }
    ClipTextObjectsToRect(image, ShortRect(35, 5, 55, 25));
    textlayer::LockedLayer layer(image, false);
    ASSERT_EQ(layer->Count(), 1);
    EXPECT_EQ(layer->Selected(), 0);
    EXPECT_STREQ(layer->entries[0].GetText(), "c");
    EXPECT_TRUE(SameRect(layer->entries[0].box.Get(), ShortRect(5, 5, 20, 15))) << Show(layer->entries[0].box.Get());
}

// The image already has its new width of 150 and the call gets the old one, 100, so the factor is
// 1.5. The vertical edges follow the same width ratio. Fractions are cut off: 31 becomes 46 and 21
// becomes 31.
TEST_F(TextLayerTest, ScalingBoxesFollowsTheNewWidthAndAZeroOldWidthChangesNothing)
{
    ImageDescriptorRecord* image = Image(150, 40);
    ImageWindowRecord* window = Window(image);
    Add(window, {Object("a", ShortRect(10, 10, 31, 21))});
    textlayer::ScaleTextObjects(image, 100);
    {
        textlayer::LockedLayer layer(image, false);
        EXPECT_TRUE(SameRect(layer->entries[0].box.Get(), ShortRect(15, 15, 46, 31)))
            << Show(layer->entries[0].box.Get());
    }
    // With an old width of 0 there is no ratio to scale by, so the block must stay the same byte
    // for byte.
    const Block before = Bytes(image);
    textlayer::ScaleTextObjects(image, 0);
    EXPECT_EQ(Bytes(image), before);
}

// The picture's size, canvas, turns and mirrors take the text objects
// along: each box stays on the same spot of the picture and the text keeps
// its size on it (twice as large only when the picture is resampled to
// twice its size); undo gives back the objects byte for byte.
TEST_F(TextLayerTest, GeometryChangesOfThePictureKeepEachTextObjectWhereAndAsLargeAsItWasAndUndoGivesItBack)
{
    // One way to change the picture, with the size, box and font height it must lead to. The kind
    // picks the call in the switch below; the request is read for kind 0 only and the value for
    // the others.
    struct Case {
        const char* what;
        int kind; // 0 transform request, 1 quarter turns, 2 orientation, 3 mirror of the plane
        TransformRequest request;
        int16_t value; // the angle, the orientation or the mirror
        int16_t width, height;
        ShortRect box;
        int drawnFactor; // the drawn font height against the one before
    };
    // Builds a request for the whole 400 x 300 picture. In the cases below a scale of 256 keeps
    // the size and 512 doubles it. The centre is in eighths of a pixel: 800 * 4 - 4 is 3196
    // eighths, or 399.5, the middle of pixels 0 to 799.
    const auto resample = [](int16_t w, int16_t h, int16_t xScale, int16_t yScale, EighthsPoint centre) {
        TransformRequest r;
        r.source = ShortRect(0, 0, 400, 300);
        r.centre = ShortPoint(200, 150);
        r.destination = ShortRect(0, 0, w, h);
        r.centreEighths = centre;
        r.xScale = xScale;
        r.yScale = yScale;
        return r;
    };
    // A box stays upright when the picture turns: its centre moves with the picture while its
    // width and height stay. The start box is centred at (90,50); a clockwise turn of a picture
    // 300 high puts that at (250,90), and 100 x 40 around it is (200,70,300,110). On the centred
    // canvas the picture moves down by (600 - 300) / 2, so the top goes from 30 to 180.
    const Case cases[] = {
        {"image size x2", 0, resample(800, 600, 512, 512, EighthsPoint(800 * 4 - 4, 600 * 4 - 4)), 0, 800, 600,
         ShortRect(80, 60, 280, 140), 2},
        {"canvas 600 high from the top left", 0, resample(400, 600, 256, 256, EighthsPoint(400 * 4 - 4, 300 * 4 - 4)),
         0, 400, 600, ShortRect(40, 30, 140, 70), 1},
        {"canvas 600 high, centred", 0, resample(400, 600, 256, 256, EighthsPoint(400 * 4 - 4, 600 * 4 - 4)), 0, 400,
         600, ShortRect(40, 180, 140, 220), 1},
        {"quarter turn clockwise", 1, {}, 900, 300, 400, ShortRect(200, 70, 300, 110), 1},
        {"quarter turn anticlockwise", 1, {}, -900, 300, 400, ShortRect(0, 290, 100, 330), 1},
        {"half turn", 1, {}, 1800, 400, 300, ShortRect(260, 230, 360, 270), 1},
        {"turned clockwise by orientation", 2, {}, kOrientTurnClockwise, 300, 400, ShortRect(200, 70, 300, 110), 1},
        {"mirrored left to right", 2, {}, kOrientMirrorLeftRight, 400, 300, ShortRect(260, 30, 360, 70), 1},
        {"mirrored top to bottom", 2, {}, kOrientMirrorTopBottom, 400, 300, ShortRect(40, 230, 140, 270), 1},
        {"plane mirrored left to right", 3, {}, 2, 400, 300, ShortRect(260, 30, 360, 70), 1},
        {"plane mirrored top to bottom", 3, {}, 1, 400, 300, ShortRect(40, 230, 140, 270), 1},
    };
    // The resamples and turns go through the tiled transform.
    InstallTiledTransform();
    // Undoes the installation in its destructor, because a failed ASSERT returns from the middle
    // of the loop and would otherwise leave the services in place for later tests.
    struct Uninstall {
        ~Uninstall()
        {
            SetImageOperationServices(nullptr);
            SetTiledRotationEngine(RotationEngineCalls{});
        }
    } uninstall;
    for (const Case& c : cases) {
        ImageDescriptorRecord* image = Image(400, 300);
        ImageWindowRecord* window = Window(image);
        window->viewMask = 0x87;
        TextStyle object = Object("size", ShortRect(40, 30, 140, 70));
        object.logFont.height.Set(-24);
        // The font height counts against this image height: drawn height is font height times
        // image height over reference. After a canvas change from 300 to 600, an unchanged
        // reference would draw -24 as -48, so both values have to be brought up to date together.
        object.referenceHeight.Set(300);
        Add(window, {object});
        const Block before = Bytes(image);
        const int32_t drawn = object.DrawingHeight(300, 1, 1);
        ASSERT_EQ(drawn, -24);

        // Starts as a failure, so that a status of 0 can only come from the call made.
        int16_t status = -1;
        switch (c.kind) {
        case 0: status = TransformImageArea(window, c.request); break;
        case 1: status = RotateImageQuarterTurns(window, c.value); break;
        case 2: status = OrientImage(image, 0x87, 0, c.value); break;
        default:
            // The flip is called on the plane directly, so the test saves the undo version itself.
            // For the other kinds the call must do so, or the undo below has nothing to go back
            // to.
            ASSERT_EQ(SaveUndoRegion(image, 5100, 0x87, 1), 0) << c.what;
            status = FlipImageOrSelection(image, 0x87, c.value, 0xFFFFFF);
            break;
        }
        ASSERT_EQ(status, 0) << c.what;
        ASSERT_EQ(image->width, c.width) << c.what;
        ASSERT_EQ(image->height, c.height) << c.what;
        {
            textlayer::LockedLayer layer(image, false);
            ASSERT_TRUE(layer) << c.what;
            ASSERT_EQ(layer->Count(), 1) << c.what;
            const TextStyle& moved = layer->entries[0];
            EXPECT_TRUE(SameRect(moved.box.Get(), c.box)) << c.what << " " << Show(moved.box.Get());
            EXPECT_EQ(moved.DrawingHeight(image->height, 1, 1), drawn * c.drawnFactor) << c.what;
            EXPECT_EQ(moved.referenceHeight.Get(), image->height) << c.what;
            EXPECT_STREQ(moved.GetText(), "size") << c.what;
        }
        // The layer's lock ended with the scope above, so the undo can put the older block in
        // place. The comparison of bytes also covers the reference height and the selection.
        ShortRect area;
        ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0) << c.what;
        EXPECT_EQ(image->width, 400) << c.what;
        EXPECT_EQ(image->height, 300) << c.what;
        EXPECT_EQ(Bytes(image), before) << c.what;
    }
}

// The area is the union of the boxes that differ, in the older block or the newer one, grown by 32
// each way. For the third object (5,25,30,35) that gives (-27,-7,62,67); it is not cut to the
// picture, so negative edges are right.
TEST_F(TextLayerTest, TheChangedAreaIsTheDifferingBoxesGrownByThirtyTwo)
{
    ImageDescriptorRecord* image = Image();
    ImageWindowRecord* window = Window(image);
    Add(window, {Object("a", ShortRect(1, 1, 10, 8)), Object("b", ShortRect(20, 10, 40, 22))});
    const Block two = Bytes(image);
    Add(window, {Object("c", ShortRect(5, 25, 30, 35))});
    const Block three = Bytes(image);
    SaveSeed("three_objects", three);
    Block retyped = two;
    // Only the text changes, from "a" to "A", so the boxes are equal and the area must come from
    // comparing the contents too.
    reinterpret_cast<TextObjectLayer*>(retyped.data())->entries[0].SetText("A");
    Block emptied = two;
    // Only the count is cleared; the entries keep their old bytes. The area must still cover both
    // objects, as the count decides which entries exist.
    reinterpret_cast<TextObjectLayer*>(emptied.data())->count.Set(0);

    struct Case {
        const char* name;
        const Block* older;
        const Block* newer;
        ShortRect area;
    } cases[] = {
        {"a third object added", &two, &three, ShortRect(-27, -7, 62, 67)},
        {"the third object gone", &three, &two, ShortRect(-27, -7, 62, 67)},
        {"identical layers", &two, &two, ShortRect()},
        {"first object retyped", &two, &retyped, ShortRect(-31, -31, 42, 40)},
        {"no block against two objects", nullptr, &two, ShortRect(-31, -31, 72, 54)},
        {"every object deleted", &two, &emptied, ShortRect(-31, -31, 72, 54)},
    };
    for (const Case& c : cases) {
        // Starts with a rectangle that is not empty, so the identical layers show that the result
        // is written even when nothing differs.
        ShortRect area(1, 2, 3, 4);
        TextLayerChangedArea(c.older != nullptr ? c.older->data() : nullptr, c.newer->data(), &area);
        EXPECT_TRUE(SameRect(area, c.area)) << c.name << ": " << Show(area);
    }
}

// A null window means the default style, for setting and for reading. The object left selected in
// the picture must not pick up such a change.
TEST_F(TextLayerTest, StyleSettersWithoutAWindowChangeOnlyTheDefaultStyle)
{
    ImageDescriptorRecord* image = Image();
    ImageWindowRecord* window = Window(image);
    TextStyle object = Object("kept", ShortRect(1, 1, 30, 12));
    textlayer::StoreEditedText(window, &object); // stays selected
    const Block before = Bytes(image);
    // The 7 is read back as 1: the setter stores a flag and not the number it was given.
    textlayer::SetTextBold(nullptr, 7, 1);
    EXPECT_EQ(textlayer::DefaultTextStyle().bold.Get(), 1);
    EXPECT_EQ(Bytes(image), before);
    EXPECT_EQ(textlayer::GetTextBold(nullptr), 1);
    EXPECT_EQ(textlayer::GetTextBold(window), 0);

    // With the window the selected object changes, after an undo version.
    textlayer::SetTextItalic(window, 1, 0);
    EXPECT_EQ(textlayer::GetTextItalic(window), 1);
    EXPECT_EQ(textlayer::DefaultTextStyle().italic.Get(), 0);
    EXPECT_TRUE(CanUndo(image));
}

// A style set on the selected object is a change of the picture, which its
// document must offer to save; the default style is no part of a picture.
TEST_F(TextLayerTest, EveryStyleSetOnTheSelectedObjectMarksThePictureChanged)
{
    // Each setter has its own arguments, so a lambda wraps it into a call that needs only the
    // window. This lets one loop run the same checks on all of them.
    struct Case {
        const char* name;
        std::function<void(ImageWindowRecord*)> set;
    } cases[] = {
        {"bold", [](ImageWindowRecord* w) { textlayer::SetTextBold(w, 1, 1); }},
        {"italic", [](ImageWindowRecord* w) { textlayer::SetTextItalic(w, 1, 1); }},
        {"underline", [](ImageWindowRecord* w) { textlayer::SetTextUnderline(w, 1, 1); }},
        {"alignment", [](ImageWindowRecord* w) { textlayer::SetTextAlignment(w, 3, 1); }},
        {"font", [](ImageWindowRecord* w) { textlayer::SetTextFont(w, DynString("DejaVu Sans"), 20, 1); }},
        {"text colour", [](ImageWindowRecord* w) { textlayer::SetTextColorFromCurrent(w, 1); }},
        {"outline colour", [](ImageWindowRecord* w) { textlayer::SetOutlineColorFromBackground(w, 1); }},
        {"shadow colour", [](ImageWindowRecord* w) { textlayer::SetShadowColorFromBackground(w, 1); }},
    };
    for (const Case& c : cases) {
        ImageDescriptorRecord* image = Image();
        ImageWindowRecord* window = Window(image);
        TextStyle object = Object("styled", ShortRect(1, 1, 30, 12));
        textlayer::StoreEditedText(window, &object); // stays selected
        // Storing the object marked the picture already, so the mark is cleared to show that the
        // setter sets it.
        image->changed = 0;
        c.set(window);
        EXPECT_EQ(image->changed, 1) << c.name;
        EXPECT_TRUE(CanUndo(image)) << c.name;

        // Nothing selected: the default style takes it, the picture is as it was.
        {
            textlayer::LockedLayer layer(image, false);
            ASSERT_TRUE(layer);
            layer->selected.Set(-1);
        }
        image->changed = 0;
        c.set(window);
        EXPECT_EQ(image->changed, 0) << c.name;
    }
}

// A black-and-white picture takes white for an index of 128 and up, black below: 200 gives white,
// 100 black. A grey one repeats the index in all three bytes, and an RGB picture ignores the index
// and takes the colour.
TEST_F(TextLayerTest, TextColourOnABlackAndWhiteImageFollowsTheTopBitOfTheGreyIndex)
{
    struct Case {
        int type;
        uint8_t index;
        uint8_t expected[3];
    } cases[] = {
        {kImageTypeBitmap, 200, {255, 255, 255}},
        {kImageTypeBitmap, 100, {0, 0, 0}},
        {kImageTypeGrey, 100, {100, 100, 100}},
        {kImageTypeRgb, 100, {10, 20, 30}},
    };
    const BYTE colour[4] = {10, 20, 30, 0};
    SetForegroundColor(colour);
    for (const Case& c : cases) {
        ImageDescriptorRecord* image = Image(20, 10, c.type, c.type == kImageTypeBitmap ? 1 : (c.type == 1 ? 8 : 24));
        ImageWindowRecord* window = Window(image);
        TextStyle object = Object("x", ShortRect(1, 1, 10, 8));
        textlayer::StoreEditedText(window, &object);
        // Index and colour are both set for each case, so the type of the picture alone decides
        // which of them the text takes.
        SetForegroundIndex(c.index);
        SetForegroundColor(colour);
        textlayer::SetTextColorFromCurrent(window, 0);
        uint32_t got = 0;
        textlayer::GetTextColor(window, &got);
        // The colour comes back packed with red in the low byte: 10, 20, 30 is 0x1E140A.
        const uint32_t want = c.expected[0] | (c.expected[1] << 8) | (c.expected[2] << 16);
        EXPECT_EQ(got, want) << "type " << c.type << " index " << int(c.index);
    }
}

TEST_F(TextLayerTest, PickedCurrentColoursReachTheActiveWindowsSelectedBox)
{
    textlayer::InstallTextLayer();
    ImageDescriptorRecord* image = Image();
    ImageWindowRecord* window = Window(image);
    // The call that passes the colours on takes no window, so it finds the picture through the
    // active one.
    SetActiveImageWindow(window);
    TextStyle object = Object("x", ShortRect(1, 1, 10, 8));
    textlayer::StoreEditedText(window, &object);
    const BYTE foreground[4] = {10, 20, 30, 0};
    const BYTE background[4] = {200, 150, 100, 0};
    SetForegroundColor(foreground);
    SetBackgroundColor(background);
    ApplyCurrentColorsToText();
    textlayer::LockedLayer layer(image, false);
    ASSERT_TRUE(layer);
    const TextStyle& box = layer->entries[layer->Selected()];
    // The foreground goes to the text, and the background to both the outline and the shadow. Only
    // three bytes are compared, since the fourth carries no colour.
    EXPECT_EQ(std::vector<uint8_t>(box.textColor, box.textColor + 3), (std::vector<uint8_t>{10, 20, 30}));
    EXPECT_EQ(std::vector<uint8_t>(box.outlineColor, box.outlineColor + 3), (std::vector<uint8_t>{200, 150, 100}));
    EXPECT_EQ(std::vector<uint8_t>(box.shadowColor, box.shadowColor + 3), (std::vector<uint8_t>{200, 150, 100}));
}

// Walks three steps back and three forward, comparing whole blocks, so a field that undo failed to
// bring back would show up whichever one it is.
TEST_F(TextLayerTest, UndoAndRedoOfAddMoveAndRestyleBringTheWholeBlockBack)
{
    ImageDescriptorRecord* image = Image();
    ImageWindowRecord* window = Window(image);
    TextStyle first = Object("first", ShortRect(2, 2, 30, 12));
    textlayer::StoreEditedText(window, &first);
    const Block added = Bytes(image);

    TextStyle moved = first;
    moved.SetRect(ShortRect(12, 20, 40, 30));
    textlayer::UpdateSelectedText(window, &moved);
    const Block afterMove = Bytes(image);
    // If a step changed nothing, the comparisons after undo would pass without proving anything,
    // so each block is first checked to differ from the one before.
    ASSERT_NE(afterMove, added);

    textlayer::SetTextBold(window, 1, 0);
    const Block afterBold = Bytes(image);
    SaveSeed("one_bold_selected", afterBold);
    ASSERT_NE(afterBold, afterMove);

    const std::vector<const Block*> steps = {&afterMove, &added};
    ShortRect area;
    for (const Block* expected : steps) {
        ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
        EXPECT_EQ(Bytes(image), *expected);
    }
    // The third step goes behind the first object. The image then has no block at all, rather than
    // a block with a count of 0.
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(image->textLayer, nullptr); // before the first text
    ASSERT_EQ(SwitchUndoVersion(image, &area, kRedoToNewer), 0);
    EXPECT_EQ(Bytes(image), added);
    ASSERT_EQ(SwitchUndoVersion(image, &area, kRedoToNewer), 0);
    EXPECT_EQ(Bytes(image), afterMove);
    ASSERT_EQ(SwitchUndoVersion(image, &area, kRedoToNewer), 0);
    EXPECT_EQ(Bytes(image), afterBold);
}

TEST_F(TextLayerTest, ABlockThatBreaksTheLayoutIsRefusedWholeAndTheImageKeepsItsLayer)
{
    ImageDescriptorRecord* image = Image();
    ImageWindowRecord* window = Window(image);
    Add(window, {Object("a", ShortRect(1, 1, 10, 8)), Object("b", ShortRect(20, 10, 40, 22))});
    const Block good = Bytes(image);
    // Gives a copy of the valid block with some bytes overwritten, so each case breaks exactly one
    // rule and a refusal can be put down to it.
    const auto with = [&good](size_t at, std::vector<uint8_t> bytes) {
        Block b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // The block starts with two 16-bit values, the count at 0 and the selected index at 2,
    // followed by entries of 1104 bytes. The second entry therefore starts at 1108.
    const size_t second = 4 + 1104;
    // Values are little-endian: FE FF is -2, while -1 is allowed and means none selected. With a
    // count of 2 the highest valid index is 1. Each text field must end in a zero in its last
    // byte: the text has 512 bytes at 592, so the one changed is 592 + 511. It is refused although
    // "b" itself ends long before that.
    struct Case {
        const char* name;
        Block block;
    } cases[] = {
        {"count 9", with(0, {9, 0})},
        {"count -1", with(0, {0xFF, 0xFF})},
        {"selected at the count", with(2, {2, 0})},
        {"selected -2", with(2, {0xFE, 0xFF})},
        {"text without its end", with(second + 592 + 511, {'x'})},
        {"description without its end", with(second + 2 + 79, {'x'})},
        {"face without its end", with(second + 82 + 28 + 31, {'x'})},
    };
    for (const Case& c : cases) {
        std::string seed = std::string("refused_") + c.name;
        std::replace(seed.begin(), seed.end(), ' ', '_');
        SaveSeed(seed, c.block);
        // Refused with either value of the last argument, and nothing may be taken over before the
        // checks are done: the image must still hold the good block afterwards.
        EXPECT_FALSE(CopyTextLayerIn(image, c.block.data(), 0)) << c.name;
        EXPECT_FALSE(CopyTextLayerIn(image, c.block.data(), 1)) << c.name;
        EXPECT_EQ(Bytes(image), good) << c.name;
    }
    // The unused entries above the count are not read.
    Block oneObject = with(0, {1, 0});
    oneObject[second + 592 + 511] = 'x';
    EXPECT_TRUE(CopyTextLayerIn(image, oneObject.data(), 0));
}

// The image is 80 high and the new height is the old one times 80 over the reference: -20 at 40
// gives -40, -30 at 160 gives -15. A reference of 0 would divide by zero, so it counts as 80 and
// the font stays as it is.
TEST_F(TextLayerTest, CopyingInForAReplayRescalesFontsToTheImageAndAZeroReferenceMeansTheImage)
{
    ImageDescriptorRecord* image = Image(60, 80);
    struct Case {
        int16_t reference;
        int32_t height;
        int32_t expected;
    } cases[] = {{40, -20, -40}, {80, -20, -20}, {0, -20, -20}, {160, -30, -15}};
    for (const Case& c : cases) {
        // All zeros, so the ends of the text fields are in place and the block passes the layout
        // checks.
        Block block(kTextObjectBlockBytes, 0);
        auto* layer = reinterpret_cast<TextObjectLayer*>(block.data());
        layer->count.Set(1);
        layer->selected.Set(-1);
        layer->entries[0].logFont.height.Set(c.height);
        layer->entries[0].referenceHeight.Set(c.reference);
        SaveSeed("reference_" + std::to_string(c.reference), block);
        ASSERT_TRUE(CopyTextLayerIn(image, block.data(), 1)) << c.reference;
        textlayer::LockedLayer in(image, false);
        EXPECT_EQ(in->entries[0].logFont.height.Get(), c.expected) << c.reference;
        // The reference is set to the image's height along with the font, or the same scaling
        // would apply a second time on drawing.
        EXPECT_EQ(in->entries[0].referenceHeight.Get(), 80) << c.reference;
    }
}

// Writing to a file and adding the records to another picture turns the order round once. Only the
// result of the whole trip is checked here.
TEST_F(TextLayerTest, ATemplateWrittenABCReadsBackCBA)
{
    ImageDescriptorRecord* image = Image();
    ImageWindowRecord* window = Window(image);
    Add(window, {Object("A", ShortRect(1, 1, 10, 8)), Object("B", ShortRect(20, 10, 40, 22)),
                 Object("C", ShortRect(5, 25, 30, 35))});
    const std::string path = folder_.Path("records.bin");
    HFILE out = _lcreat(path.c_str(), 0);
    ASSERT_NE(out, HFILE_ERROR);
    EXPECT_EQ(textlayer::WriteTextRecords(out, image), 1);
    // Closed before it is opened for reading, so that all the records are in the file.
    _lclose(out);

    std::vector<TextStyleFileRecord> records(3);
    HFILE in = _lopen(path.c_str(), OF_READ);
    ASSERT_NE(in, HFILE_ERROR);
    // The read must return exactly three records, so a file that is too short fails here and not
    // as odd texts later.
    ASSERT_EQ(_lread(in, records.data(), 3 * sizeof(TextStyleFileRecord)), 3 * sizeof(TextStyleFileRecord));
    _lclose(in);

    ImageDescriptorRecord* opened = Image();
    ImageWindowRecord* openedWindow = Window(opened);
    EXPECT_EQ(textlayer::AddTextRecords(records.data(), openedWindow, 3), 1);
    EXPECT_EQ(Texts(opened), (std::vector<std::string>{"C", "B", "A"}));
    textlayer::LockedLayer layer(opened, false);
    // Objects that come from a template are not left selected, unlike one stored after editing.
    EXPECT_EQ(layer->Selected(), -1);
    EXPECT_TRUE(SameRect(layer->entries[0].box.Get(), ShortRect(5, 25, 30, 35)));
    // Without a layer nothing is written.
    EXPECT_EQ(textlayer::WriteTextRecords(out, Image()), 0);
}

// Flattening hands the object to the renderer and removes it once that returns 0. The recorder
// stands there, so the checks concern what was handed over and the pixels stay as they are.
TEST_F(TextLayerTest, FlatteningRendersTheSelectedObjectIntoTheImageGivenAndRemovesIt)
{
    textlayer::SetRenderTextToSelection(RecordRender);
    ImageDescriptorRecord* image = Image(60, 80);
    ImageWindowRecord* window = Window(image);
    TextStyle object = Object("flat", ShortRect(10, 20, 50, 40));
    // Alignment 2 puts the anchor at the middle of the box, (10 + 50) / 2 = 30, and at its top,
    // 20.
    object.alignment.Set(2);
    object.logFont.height.Set(-20);
    textlayer::StoreEditedText(window, &object);
    {
        // Sized on an image half as high: it renders twice as tall.
        textlayer::LockedLayer layer(image, false);
        // Set after storing, so that this value is the one in the block. The font goes out as -20
        // * 80 / 40 = -40.
        layer->entries[0].referenceHeight.Set(40);
    }
    // Another image's window is the active one.
    ImageWindowRecord* other = Window(Image(30, 30));
    // The image passed in must be the one rendered into. Code that went by the active window would
    // draw on the 30 x 30 picture.
    SetActiveImageWindow(other);
    EXPECT_EQ(textlayer::FlattenSelectedTextObject(image, 0), 0);
    ASSERT_EQ(g_renders.size(), 1u);
    EXPECT_EQ(g_renders[0].image, image);
    EXPECT_EQ(g_renders[0].anchor.x, 30);
    EXPECT_EQ(g_renders[0].anchor.y, 20);
    EXPECT_EQ(g_renders[0].text, "flat");
    EXPECT_EQ(g_renders[0].fontHeight, -40);
    EXPECT_EQ(g_renders[0].code, kRenderTextObjectCode);
    // This was the last object, so the whole block is released and its size goes back to 0.
    EXPECT_EQ(image->textLayer, nullptr);
    EXPECT_EQ(image->textLayerSize, 0);
}

// Unlike flattening, this leaves the objects in the layer, as a picture being written still needs
// them afterwards. They are rendered in entry order.
TEST_F(TextLayerTest, RenderingEveryObjectPassesTheirAnchorsAndKeepsThem)
{
    textlayer::SetRenderTextToSelection(RecordRender);
    ImageDescriptorRecord* image = Image();
    ImageWindowRecord* window = Window(image);
    TextStyle left = Object("left", ShortRect(1, 2, 20, 10));
    TextStyle right = Object("right", ShortRect(30, 12, 55, 20));
    right.alignment.Set(3);
    Add(window, {left, right});
    const Block before = Bytes(image);
    EXPECT_EQ(textlayer::RenderTextObjectsIntoImage(image, 0x87, 0), 0);
    ASSERT_EQ(g_renders.size(), 2u);
    EXPECT_EQ(g_renders[0].anchor.x, 1);
    EXPECT_EQ(g_renders[0].planes, 0x87);
    // Alignment 3 anchors at the right edge of the box, and the first object's default at the left
    // edge. The vertical position is the top of the box for both.
    EXPECT_EQ(g_renders[1].anchor.x, 55);
    EXPECT_EQ(g_renders[1].anchor.y, 12);
    EXPECT_EQ(Bytes(image), before);
}

// The calls without the namespace prefix go through the hooks that installing the layer sets, as
// the rest of the program makes them. With no renderer set, they must refuse rather than drop the
// text.
TEST_F(TextLayerTest, InstalledWithoutTheSelectionsRendererAnImageWithTextIsRefusedAndKeepsIt)
{
    ImageDescriptorRecord* image = Image();
    ImageWindowRecord* window = Window(image);
    Add(window, {Object("kept", ShortRect(1, 2, 20, 10))});
    textlayer::InstallTextLayer();
    EXPECT_TRUE(HasTextObjects(image));
    EXPECT_FALSE(HasSelectedTextObject(image));
    EXPECT_EQ(RenderTextObjectsIntoImage(image, 0x87, 0), kStatusAlreadyReported);
    // One report only. The returned status tells the caller that the user has been told, so it
    // must not report the failure again.
    EXPECT_EQ(g_reported, (std::vector<int16_t>{-6015}));
    EXPECT_EQ(Texts(image), (std::vector<std::string>{"kept"}));
    // Flattening the selected object refused: it stays an object.
    {
        textlayer::LockedLayer layer(image, false);
        layer->selected.Set(0);
    }
    EXPECT_EQ(RenderSelectedTextObject(image, 0), kStatusAlreadyReported);
    EXPECT_EQ(Texts(image), (std::vector<std::string>{"kept"}));
    EXPECT_EQ(IsTextEditOpen(window), 0);
    // Run as the commands run them, under an undo version: refused, they
    // leave the picture unmarked, on the version it had (no step that gives
    // back nothing), with the object selected as it was.
    for (const bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "the selected object" : "every object");
        {
            textlayer::LockedLayer layer(image, false);
            layer->selected.Set(0);
        }
        image->changed = 0;
        // The handle tells which version of the pixels the plane holds. If it is the same
        // afterwards, the undo version made for the command was taken back.
        const int16_t version = image->planes[0].tmmImage;
        EXPECT_EQ(selected ? RenderSelectedTextObject(image, 1) : RenderTextObjectsIntoImage(image, 0x87, 1),
                  kStatusAlreadyReported);
        EXPECT_EQ(Texts(image), (std::vector<std::string>{"kept"}));
        EXPECT_TRUE(HasSelectedTextObject(image));
        EXPECT_EQ(image->changed, 0);
        EXPECT_EQ(image->planes[0].tmmImage, version);
        EXPECT_FALSE(CanRedo(image));
    }
    DeleteAllTextObjects(image);
    EXPECT_EQ(image->textLayer, nullptr);
    EXPECT_FALSE(HasTextObjects(image));
    // These hooks were set by installing the layer and TearDown does not clear them, so they would
    // stay in force for the tests that follow.
    SetEditToolCalls(nullptr);
    SetDisplayToolCalls(nullptr);
    SetUndoChangeCallback(nullptr);
    SetTextObjectRescaleCall(nullptr);
}

TEST_F(TextLayerTest, WithTheLayerRendererAnImageWithTextIsSavedWithItsText)
{
    ImageDescriptorRecord* image = Image(120, 60);
    ImageWindowRecord* window = Window(image);
    TextStyle object = Object("WWW", ShortRect(10, 10, 110, 50));
    object.logFont.height.Set(-24);
    object.alignment.Set(1);
    const uint8_t black[4] = {0, 0, 0, 0};
    // Black on a white picture, so a first byte under 128 is enough to tell ink from background
    // below.
    std::memcpy(object.textColor, black, 4);
    Add(window, {object});
    textlayer::InstallTextLayer();
    textlayer::InstallTextLayerRender();
    // As saving does: every object into the pixels being written.
    EXPECT_EQ(RenderTextObjectsIntoImage(image, 0x87, 0), 0);
    EXPECT_TRUE(g_reported.empty());
    const std::vector<uint8_t> pixels = ReadPlanePixels(image->planes[0]);
    int ink = 0, outside = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            // The pixels come without padding, three bytes each, so pixel (x, y) starts at (y *
            // 120 + x) * 3.
            const bool dark = pixels[(static_cast<size_t>(y) * 120 + x) * 3] < 128;
            const bool inBox = x >= 10 && x < 110 && y >= 10 && y < 50;
            ink += dark && inBox;
            outside += dark && !inBox;
        }
    EXPECT_GT(ink, 30);
    // The text must stay within its box: not one dark pixel outside it.
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(image->currentPlane, 1); // merged: no layer is left
    DeleteAllTextObjects(image);
    SetEditToolCalls(nullptr);
    SetDisplayToolCalls(nullptr);
    SetUndoChangeCallback(nullptr);
    SetTextObjectRescaleCall(nullptr);
}

// A 32-bit top-down surface on a memory context, white to start.
struct LayerSurface : vl::test::DibSurface {
    LayerSurface(int width, int height) : DibSurface(width, height) { Fill(0xFFFFFFu); }
};

// Draws into a bitmap and counts colours in exact areas. The box is (20,15,50,35) and the handles
// form a frame 6 pixels thick around it, so the whole object covers (14,9,56,41).
TEST_F(TextLayerTest, TheSelectedObjectIsDrawnWithHatchedBarsAndBlackCornersUnlessHandlesAreHidden)
{
    ImageDescriptorRecord* image = Image(80, 50);
    ImageWindowRecord* window = Window(image);
    LayerSurface surface(80, 50);
    // The surface lives only as long as this test, while the window lasts until TearDown, so the
    // context is taken away again at the end.
    window->dc = surface.Dc();
    TextStyle object = Object("Hi", ShortRect(20, 15, 50, 35));
    object.logFont.height.Set(-14);
    object.referenceHeight.Set(50);
    textlayer::StoreEditedText(window, &object); // selected
    const ShortRect whole(0, 0, 80, 50);
    constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0;

    textlayer::DrawTextObjects(window, &whole, 0, 0, 0);
    EXPECT_GT(surface.Count(20, 15, 50, 35, kWhite), 0);
    // Fewer white pixels than the 30 x 20 of the box means that something was drawn in it.
    EXPECT_LT(surface.Count(20, 15, 50, 35, kWhite), 30 * 20) << "the text";
    EXPECT_EQ(surface.Count(0, 0, 80, 15, kWhite), 80 * 15) << "no handles without the flag";

    surface.Fill(0xFFFFFFu);
    textlayer::DrawTextObjects(window, &whole, 0, 0, 1);
    // Corner squares: black through.
    struct Corner {
        int l, t;
    } corners[] = {{14, 9}, {50, 9}, {50, 35}, {14, 35}};
    for (const Corner& c : corners)
        EXPECT_EQ(surface.Count(c.l, c.t, c.l + 6, c.t + 6, kBlack), 36) << c.l << "," << c.t;
    // Bars: a black hatch on white between the corners.
    struct Bar {
        int l, t, r, b;
    } bars[] = {{20, 9, 50, 15}, {50, 15, 56, 35}, {20, 35, 50, 41}, {14, 15, 20, 35}};
    for (const Bar& b : bars) {
        const int area = (b.r - b.l) * (b.b - b.t);
        const int black = surface.Count(b.l, b.t, b.r, b.b, kBlack);
        const int white = surface.Count(b.l, b.t, b.r, b.b, kWhite);
        // Black and white add up to the whole bar, so the hatch has an opaque white ground and no
        // other colour comes in.
        EXPECT_EQ(black + white, area) << b.l << "," << b.t;
        // One diagonal in eight makes about an eighth of the area black. Half of that is asked
        // for, because the count depends on where the pattern starts: more than 11 of 180 for the
        // top bar.
        EXPECT_GT(black, area / 16) << b.l << "," << b.t; // one diagonal in eight
        EXPECT_GT(white, area / 3) << b.l << "," << b.t;
    }
    EXPECT_EQ(surface.Count(0, 0, 80, 9, kWhite), 80 * 9) << "nothing outside the handles";

    // Hidden while the object is edited in place; drawing them once clears that.
    surface.Fill(0xFFFFFFu);
    {
        textlayer::LockedLayer layer(image, false);
        textlayer::HideSelectionHandles(window, layer.get());
    }
    textlayer::DrawTextObjects(window, &whole, 0, 0, 1);
    EXPECT_EQ(surface.Count(14, 9, 20, 15, kWhite), 36);
    {
        textlayer::LockedLayer layer(image, false);
        textlayer::DrawSelectionHandles(window, layer.get(), 0);
    }
    // Drawing the handles has marked the surface itself, so it is wiped. Black corners after this
    // can only come from the next drawing of the objects.
    surface.Fill(0xFFFFFFu);
    textlayer::DrawTextObjects(window, &whole, 0, 0, 1);
    EXPECT_EQ(surface.Count(14, 9, 20, 15, kBlack), 36);

    // An area the object does not meet draws nothing.
    surface.Fill(0xFFFFFFu);
    // Handles included, the object ends at x = 56, left of this area.
    const ShortRect corner(60, 40, 80, 50);
    textlayer::DrawTextObjects(window, &corner, 0, 0, 1);
    EXPECT_EQ(surface.Count(0, 0, 80, 50, kWhite), 80 * 50);
    window->dc = nullptr;
}

// An outline needs a pixel more on each side, so 10 x 20 becomes 12 x 22, unless the margin is
// turned off. Rows are rounded up to whole bytes: 10 and 12 pixels both take 2.
TEST_F(TextLayerTest, MasksHaveWholeBytesARowAndTwoMorePixelsEachWayWithAnOutline)
{
    TextStyle style = Object("Wi", ShortRect(0, 0, 10, 20));
    style.logFont.height.Set(-16);
    struct Case {
        int outline, noMargin;
        int16_t width, bytesPerRow, height;
    } cases[] = {{0, 0, 10, 2, 20}, {1, 0, 12, 2, 22}, {1, 1, 10, 2, 20}};
    for (const Case& c : cases) {
        TextMask mask;
        ASSERT_EQ(textlayer::RenderTextMask(&style, &mask, 0, c.outline, c.noMargin), 1);
        EXPECT_EQ(mask.width, c.width);
        EXPECT_EQ(mask.bytesPerRow, c.bytesPerRow);
        EXPECT_EQ(mask.height, c.height);
        // The allocation may be larger than asked for, so only too small a block is an error.
        ASSERT_GE(GlobalSize(mask.bits), static_cast<size_t>(c.bytesPerRow * c.height));
        const auto* bits = static_cast<const uint8_t*>(GlobalLock(mask.bits));
        int ink = 0;
        for (int i = 0; i < c.bytesPerRow * c.height; ++i)
            ink += __builtin_popcount(bits[i]);
        GlobalUnlock(mask.bits);
        EXPECT_GT(ink, 0) << "outline " << c.outline;
        // Less than half the pixels set shows that set bits are the letters and not the ground
        // around them.
        EXPECT_LT(ink, c.width * c.height / 2);
        EXPECT_EQ(textlayer::FreeTextMask(&mask), 1);
        EXPECT_EQ(mask.bits, nullptr);
    }
    // A box of no width, from 5 to 5, gives no mask; the call returns 0.
    TextStyle empty = Object("x", ShortRect(5, 5, 5, 9));
    TextMask none;
    EXPECT_EQ(textlayer::RenderTextMask(&empty, &none, 0, 0, 0), 0);
}

// A break at the very end opens no new line, so "a\nb\n" has 2 lines; the pair \r\n counts once,
// and an empty text still has one line.
TEST_F(TextLayerTest, LineCountsAndLineBreaks)
{
    struct Case {
        const char* text;
        int16_t lines;
    } cases[] = {{"a\nb\n", 2}, {"a", 1}, {"", 1}, {"a\r\nb\r\nc", 3}, {"\n\n", 2}};
    for (const Case& c : cases)
        EXPECT_EQ(textlayer::CountTextLines(c.text), c.lines) << c.text;
    // Each character of a break becomes a space of its own, in place, so \r\n leaves two and the
    // length does not change: 3 + 2 + 3 + 1 + 5 = 14.
    char text[] = "one\r\ntwo\nthree";
    textlayer::LineBreaksToSpaces(text);
    EXPECT_STREQ(text, "one  two three");
    EXPECT_EQ(textlayer::TextLength(text), 14);

    TextStyle style = Object("", ShortRect());
    style.logFont.height.Set(-20);
    int16_t width = 0, height = 0, italicWidth = 0;
    ASSERT_EQ(textlayer::MeasureTextLine(&style, "Hello", &width, &height), 1);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    style.italic.Set(1);
    ASSERT_EQ(textlayer::MeasureTextLine(&style, "Hello", &italicWidth, &height), 1);
    // Italic text leans out past its plain width, so an eighth of the line height is added, with
    // the fraction cut off. The height used here is the one from the second measurement.
    EXPECT_EQ(italicWidth, width + height / 8);
}

} // namespace
