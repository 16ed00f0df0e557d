// One-step undo of page changes: each kind of change made, undone and
// redone against a picture of the page's state; the store's one record,
// its page, and what saving and destroying a page do to it.
#include <functional>
#include <sstream>

#include "imaging/image/ImageDescriptor.h"
#include "model/TextObjectLayer.h"
#include "platform/win/Memory.h"
#include "templates/tests/PageTestSupport.h"

namespace template_test {
namespace {

// Everything of the page a change can touch, as text. Items are told by
// their fields: an undone drop puts back a copy made before it.
std::string PageState(TemplateDatabase& page, ImageDescriptorRecord* image)
{
    // The text works as a fingerprint: two states count as equal only when every field written
    // here matches, so a field left out of it is not covered by the undo checks.
    std::ostringstream out;
    for (int16_t i = 0; i < page.GetItemCount(); ++i) {
        TemplateShape* item = page.GetItemAt(i);
        // One byte of the line colour is enough, since the drop helper below marks its source item
        // with 7 in that byte.
        out << "item " << RectText(item->Rect()) << " line " << int(item->Style().lineColour[2]);
        // Only picture frames add placement, scale and picture size; other shapes show just their
        // rectangle and colour byte.
        if (auto* frame = dynamic_cast<PictureFrameShape*>(item)) {
            out << " placed " << RectText(frame->PlacedRect()) << " scale " << frame->XScale();
            if (frame->Picture() != nullptr)
                out << " picture " << frame->Picture()->Width() << "x" << frame->Picture()->Height();
        }
        out << "\n";
    }
    const uint8_t* c1 = page.GetPageColour1();
    const uint8_t* c2 = page.GetPageColour2();
    out << "colours " << int(c1[0]) << "," << int(c1[1]) << "," << int(c1[2]) << " " << int(c2[0]) << ","
        << int(c2[1]) << "," << int(c2[2]) << " kind " << page.GetGradientKind() << "\n";
    out << "background " << (page.GetBackgroundItem() != nullptr) << " " << page.HasBackgroundPicture() << "\n";
    // An image without a text layer adds no line at all, so gaining or losing the layer also
    // changes the text.
    if (image != nullptr && image->textLayer != nullptr) {
        // The layer is a global memory handle, readable only between GlobalLock and its matching
        // GlobalUnlock. Byte 20 is where TextBlock puts its marker.
        const auto* bytes = static_cast<const uint8_t*>(GlobalLock(image->textLayer));
        out << "text " << image->textLayerSize << " " << int(bytes[0]) << " " << int(bytes[20]) << "\n";
        GlobalUnlock(image->textLayer);
    }
    return out.str();
}

// Builds blocks that differ only in byte 20, so a layer with marker 3 and one with marker 9 can be
// told apart in PageState while both hold one object.
std::vector<uint8_t> TextBlock(uint8_t marker)
{
    std::vector<uint8_t> block(kTextObjectBlockBytes, 0);
    block[0] = 1;    // one object
    block[2] = 0xFF; // none selected
    block[3] = 0xFF;
    block[20] = marker;
    return block;
}

class TemplateUndoTest : public PageTest {
protected:
    // The undo store, the drop chooser and the item clipboard outlive a single test. They are
    // emptied before the base class takes down what it set up, also when an ASSERT left a test
    // early.
    void TearDown() override
    {
        ClearTemplateUndo();
        SetItemDropChooser(nullptr);
        ClearItemClipboard();
        PageTest::TearDown();
    }
    // Returns a raw pointer that the caller must give to a page or delete. A pictureSide of 0
    // leaves the frame without a picture.
    static RectFilledShape* Frame(const ShortRect& rect, int16_t pictureSide = 0)
    {
        auto* frame = new RectFilledShape();
        frame->SetRect(rect);
        if (pictureSide > 0)
            frame->SetImage(new ITmplImage(pictureSide, pictureSide, 24, 72, 72), 1);
        return frame;
    }
};

TEST_F(TemplateUndoTest, EachKindOfChangeIsUndoneAndRedoneOneStepOnly)
{
    // Borrowed pointers only: the page belongs to the ScreenPage of the running case, and the
    // frame is never deleted by the test once it has been added.
    struct Context {
        TemplateDatabase* page;
        RectFilledShape* frame; // on the page, holding a 300 x 300 picture
        ImageDescriptorRecord* image;
    };
    // Being static, the choice can be read by a lambda that captures nothing; each drop sets it
    // just before the chooser is asked.
    static int dropChoice = 0;
    SetItemDropChooser([] { return dropChoice; });
    // The source differs from the target in picture size (40 against 300) and in line colour (7),
    // so each of the three choices leaves something PageState can see. It is deleted right after
    // the drop, so Undo and Redo have to work without it.
    auto dropped = [](Context& c, int choice) {
        dropChoice = choice;
        RectFilledShape* other = Frame(ShortRect(0, 0, 30, 30), 40);
        ShapeStyle style = other->Style();
        style.lineColour[2] = 7;
        other->SetStyle(style);
        c.page->DropItemOnItem(other, POINT{60, 60});
        delete other;
    };
    // The kind is what the registered record must report after the change has run.
    struct Case {
        int32_t kind;
        std::function<void(Context&)> change;
    };
    const std::vector<Case> cases = {
        {kUndoItemPicture, [](Context& c) { c.frame->SetPicture(new ITmplImage(50, 20, 24, 72, 72), 1); }},
        {kUndoItemRect,
         [](Context& c) {
             // A click at one point comes before the drag. The second press then moves from (50,
             // 50) to (70, 60), 20 across and 10 down.
             c.page->SetToolMode(kToolSelect);
             c.page->OnButtonDown(ShortPoint(50, 50));
             c.page->OnButtonUp(ShortPoint(50, 50));
             c.page->OnButtonDown(ShortPoint(50, 50));
             c.page->OnMouseMove(ShortPoint(70, 60), 1);
             c.page->OnButtonUp(ShortPoint(70, 60));
         }},
        // A frame resized at a corner carries its picture with it: Undo
        // puts the picture back where it lay, so that it covers the frame.
        {kUndoItemRect,
         [](Context& c) {
             c.page->SetToolMode(kToolSelect);
             c.page->OnButtonDown(ShortPoint(50, 50));
             c.page->OnButtonUp(ShortPoint(50, 50));
             // (100, 100) is the bottom right corner of the frame, which starts each case at
             // 20..100 on both axes.
             c.page->OnButtonDown(ShortPoint(100, 100));
             c.page->OnMouseMove(ShortPoint(60, 70), 1);
             c.page->OnButtonUp(ShortPoint(60, 70));
         }},
        {kUndoItemRect,
         [](Context& c) {
             c.page->SetToolMode(kToolSelect);
             c.page->OnButtonDown(ShortPoint(50, 50));
             c.page->OnButtonUp(ShortPoint(50, 50));
             // The opposite corner: pulling (20, 20) to (50, 30) changes the frame's origin as
             // well as its size.
             c.page->OnButtonDown(ShortPoint(20, 20));
             c.page->OnMouseMove(ShortPoint(50, 30), 1);
             c.page->OnButtonUp(ShortPoint(50, 30));
         }},
        {kUndoItemCreated,
         [](Context& c) {
             c.page->SetToolMode(kToolRectFrame);
             // The press lands right of the existing frame, which ends at x = 100, so the drag
             // draws a new item instead of touching the old one.
             c.page->OnButtonDown(ShortPoint(150, 50));
             c.page->OnMouseMove(ShortPoint(200, 120), 1);
             c.page->OnButtonUp(ShortPoint(200, 120));
         }},
        {kUndoItemReplaced, [&](Context& c) { dropped(c, 1); }},
        {kUndoPictureDropped, [&](Context& c) { dropped(c, 2); }},
        {kUndoStyleDropped, [&](Context& c) { dropped(c, 3); }},
        {kUndoPageBackground,
         [](Context& c) {
             // This record is built by hand. The old colours and gradient kind must be copied
             // before the setters run, or before and after would be the same.
             auto* record = new TemplateUndoRecord;
             record->kind = kUndoPageBackground;
             record->page = c.page;
             std::memcpy(record->colour1Before, c.page->GetPageColour1(), 3);
             std::memcpy(record->colour2Before, c.page->GetPageColour2(), 3);
             record->kindBefore = c.page->GetGradientKind();
             const uint8_t after1[3] = {1, 2, 3}, after2[3] = {4, 5, 6};
             std::memcpy(record->colour1After, after1, 3);
             std::memcpy(record->colour2After, after2, 3);
             record->kindAfter = 2;
             c.page->SetPageColor1(after1);
             c.page->SetPageColor2(after2);
             c.page->SetGradientKind(2);
             // The item passes from the page to the record, and ownsItem marks the record as its
             // holder while the page has none.
             record->item = c.page->TakeBackgroundItem();
             record->ownsItem = 1;
             c.page->SetBackgroundItem(nullptr);
             RegisterUndoRecord(record);
         }},
        {kUndoPicturePanned,
         [](Context& c) {
             c.page->SetToolMode(kToolPan);
             // The mouse events go straight to the frame, while the tool mode is set on the page.
             c.frame->OnButtonDown(ShortPoint(50, 50));
             c.frame->OnMouseMove(ShortPoint(30, 40));
             c.frame->OnButtonUp(ShortPoint(30, 40));
         }},
        {kUndoPictureZoomed, [](Context& c) { c.frame->Zoom(ShortPoint(40, 40), 1); }},
        {kUndoTextLayer,
         [](Context& c) {
             // The record is made while the layer with marker 3 still stands; only then does
             // marker 9 replace it. A failing ASSERT here leaves the lambda, not the whole test.
             ASSERT_EQ(RegisterTextLayerUndo(c.page, c.image), 1);
             const std::vector<uint8_t> block = TextBlock(9);
             ASSERT_TRUE(CopyTextLayerIn(c.image, block.data()));
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.kind);
        ScreenPage s = MakeScreenPage(300, 200);
        Context c{s.page.get(), Frame(ShortRect(20, 20, 100, 100)), s.view->GetWorkImage()};
        ASSERT_EQ(c.page->AddItem(c.frame), 1);
        c.frame->SetImage(new ITmplImage(300, 300, 24, 72, 72), 1);
        ASSERT_EQ(c.page->SetBackgroundPicture(new ITmplImage(30, 30, 24, 72, 72)), 0);
        const std::vector<uint8_t> block = TextBlock(3);
        ASSERT_TRUE(CopyTextLayerIn(c.image, block.data()));
        // Setting up the page may itself register changes. Emptying the store makes sure the
        // record found below comes from the change under test.
        ClearTemplateUndo();

        const std::string before = PageState(*c.page, c.image);
        test.change(c);
        const std::string after = PageState(*c.page, c.image);
        // Without a visible difference the comparisons after Undo would pass even if Undo did
        // nothing.
        ASSERT_NE(before, after);
        ASSERT_NE(GetTemplateUndoRecord(), nullptr);
        EXPECT_EQ(GetTemplateUndoRecord()->kind, test.kind);
        EXPECT_EQ(CanUndoTemplateChange(c.page), 1);
        EXPECT_EQ(CanRedoTemplateChange(c.page), 0);

        UndoTemplateChange();
        EXPECT_EQ(PageState(*c.page, c.image), before);
        EXPECT_EQ(CanUndoTemplateChange(c.page), 0);
        EXPECT_EQ(CanRedoTemplateChange(c.page), 1);
        // The record now waits on the redo side, so a second Undo finds nothing and leaves the
        // page alone.
        UndoTemplateChange(); // one step only
        EXPECT_EQ(PageState(*c.page, c.image), before);

        RedoTemplateChange();
        EXPECT_EQ(PageState(*c.page, c.image), after);
        RedoTemplateChange();
        EXPECT_EQ(PageState(*c.page, c.image), after);
        EXPECT_EQ(CanUndoTemplateChange(c.page), 1);
        // And back once more, so records that own items on the way are
        // left holding them when the page goes.
        UndoTemplateChange();
        EXPECT_EQ(PageState(*c.page, c.image), before);
        DeleteAllTextObjects(c.image);
        ClearTemplateUndo();
    }
}

TEST_F(TemplateUndoTest, RecordsBelongToTheirPageAndGoWithAWriteOrThePage)
{
    ScreenPage one = MakeScreenPage(100, 100);
    ScreenPage two = MakeScreenPage(100, 100);
    // Drawing a 40 x 40 ellipse frame registers one created item for the given page.
    auto draw = [](TemplateDatabase& page) {
        page.SetToolMode(kToolEllipseFrame);
        page.OnButtonDown(ShortPoint(10, 10));
        page.OnMouseMove(ShortPoint(50, 50), 1);
        page.OnButtonUp(ShortPoint(50, 50));
    };
    draw(*one.page);
    EXPECT_EQ(CanUndoTemplateChange(one.page.get()), 1);
    EXPECT_EQ(CanUndoTemplateChange(two.page.get()), 0);
    UndoTemplateChange();
    EXPECT_EQ(CanRedoTemplateChange(one.page.get()), 1);
    EXPECT_EQ(CanRedoTemplateChange(two.page.get()), 0);

    // Writing the page empties the store.
    RedoTemplateChange();
    // Redo has just put the record back on the undo side, so the store is not empty when the write
    // begins.
    const HFILE file = Create("page.bin");
    EXPECT_EQ(one.page->WriteRecords(file, 0), 0);
    _lclose(file);
    EXPECT_EQ(GetTemplateUndoRecord(), nullptr);
    EXPECT_EQ(GetTemplateRedoRecord(), nullptr);

    // A created item, undone, is held by the record; the page going away
    // takes the record and the item with it.
    {
        // The inner block ends the page's life while the record still holds the undone item.
        ScreenPage three = MakeScreenPage(100, 100);
        draw(*three.page);
        ASSERT_EQ(three.page->GetItemCount(), 1);
        UndoTemplateChange();
        EXPECT_EQ(three.page->GetItemCount(), 0);
        ASSERT_NE(GetTemplateRedoRecord(), nullptr);
    }
    EXPECT_EQ(GetTemplateRedoRecord(), nullptr);
    EXPECT_EQ(GetTemplateUndoRecord(), nullptr);

    // A record of another page stays when one page goes.
    draw(*one.page);
    DiscardTemplateUndoForPage(two.page.get());
    EXPECT_EQ(CanUndoTemplateChange(one.page.get()), 1);
}

} // namespace
} // namespace template_test
