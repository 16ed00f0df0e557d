// Page items: their records read and written (both versions, malformed
// records refused without reading past them), rescaling, the grab, track
// and button-up protocol with its undo records, and selection handles.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "platform/win/Files.h"
#include "platform/win/TestDriver.h"
#include "platform/win/UserConstants.h"
#include "templates/tests/TemplateTestSupport.h"

namespace {

using namespace template_test;

// An item with nothing of its own.
class TestItem : public TemplateShape {
public:
    // Gives the tests an item with no shape of its own, so what they see is the behaviour of
    // TemplateShape.
    TestItem() = default;
    explicit TestItem(ShortPoint point) : TemplateShape(point) {}
    // Reads the item's record from the file handle of the page, so the handle must be set on the
    // page before the item is made.
    TestItem(TemplateDatabase* database, const char* tag) : TemplateShape(database, tag) {}
    int Draw(const ShortRect*) override { return 1; }
    void OnMouseMove(ShortPoint point) override { TrackTo(point); }
    TemplateShape* Clone(int16_t, int16_t) override { return new TestItem(*this); }
    // Writes under the same tag that the tests pass to the reading constructor, so a written item
    // can be read back.
    int16_t Write(int32_t) override { return WriteShapeRecord(kRectFrameTag); }
    void InvalidateItem() override {}
    void GetDisplayBounds(ShortRect* out) override { *out = rect_; }
    // Assigns the rectangle directly, without a drag, so the set-up of a test adds no undo record
    // and no modified flag.
    void SetRectOnly(const ShortRect& rect) { rect_ = rect; }
    void SetStyleOnly(const ShapeStyle& style) { style_ = style; }
};

// An anonymous in-memory file holding bytes, rewound.
class MemoryFile {
public:
    explicit MemoryFile(const std::vector<uint8_t>& bytes) : fd_(memfd_create("item", 0))
    {
        // An empty file stays as memfd_create made it; data() of an empty vector may be null.
        if (!bytes.empty()) {
            EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        }
        // The write left the offset at the end, and a reader has to start at byte 0.
        lseek(fd_, 0, SEEK_SET);
    }
    ~MemoryFile() { close(fd_); }
    int fd() const { return fd_; }
    // Moving by 0 from the current offset reports it without changing it, so the tests can see how
    // far a reader went.
    long Position() const { return lseek(fd_, 0, SEEK_CUR); }
    std::vector<uint8_t> Bytes() const
    {
        // Seeking to the end answers the size but leaves the offset there, so a caller has to
        // rewind before the file is read again.
        std::vector<uint8_t> bytes(lseek(fd_, 0, SEEK_END));
        pread(fd_, bytes.data(), bytes.size(), 0);
        return bytes;
    }

private:
    int fd_;
};

// Appends the low 16 bits, low byte first: 512 becomes 00 02, and both -1 and 65535 become FF FF.
void Put16(std::vector<uint8_t>& bytes, int value)
{
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Builds the 14 bytes in front of a record: the name in a field of ten, padded with zeros, then
// version and size. The size is whatever the caller says and need not match the bytes that follow.
// A name may have at most nine characters if a zero is to end it.
std::vector<uint8_t> Tag(const char* name, int version, int size)
{
    std::vector<uint8_t> bytes(10, 0);
    std::memcpy(bytes.data(), name, std::strlen(name));
    Put16(bytes, version);
    Put16(bytes, size);
    return bytes;
}

// Width 512, line (1, 2, 3), fill mode 1, fill (4, 5, 6), style 2,
// rectangle (10, 20, 110, 220) in points, version 1.
std::vector<uint8_t> RecordV1()
{
    // The fields take 2 + 4 + 2 + 4 + 2 + 8 = 22 bytes, since each colour is followed by a zero
    // byte.
    std::vector<uint8_t> bytes;
    Put16(bytes, 512);
    bytes.insert(bytes.end(), {1, 2, 3, 0});
    Put16(bytes, 1);
    bytes.insert(bytes.end(), {4, 5, 6, 0});
    Put16(bytes, 2);
    for (int v : {10, 20, 110, 220})
        Put16(bytes, v);
    return bytes;
}

// The same fields in the version-0 layout.
std::vector<uint8_t> RecordV0()
{
    // Without the extra byte after each colour the record is 2 + 3 + 2 + 3 + 2 + 8 = 20 bytes
    // long.
    std::vector<uint8_t> bytes;
    Put16(bytes, 512);
    bytes.insert(bytes.end(), {1, 2, 3});
    Put16(bytes, 1);
    bytes.insert(bytes.end(), {4, 5, 6});
    Put16(bytes, 2);
    for (int v : {10, 20, 110, 220})
        Put16(bytes, v);
    return bytes;
}

// The count must not exceed the size of bytes, because nothing limits the end iterator.
std::vector<uint8_t> Prefix(const std::vector<uint8_t>& bytes, size_t count)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class TemplateShapeTest : public TemplateTest {};

TEST_F(TemplateShapeTest, RecordsOfBothVersionsReadTheSameFields)
{
    // Bytes after the record let a reader that goes too far show up as a wrong file position
    // instead of stopping at the end of the file.
    const std::vector<uint8_t> trailer = {0xEE, 0xEE};
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        long end; // where the record ends
    };
    // Each end is the 14 bytes of the tag plus the stated size: 14 + 22 = 36 for version 1 and 14
    // + 20 = 34 for version 0. One byte more in the size moves the end by one.
    const Case cases[] = {
        {"version 1", Join(Join(Tag(kRectFrameTag, 1, 22), RecordV1()), trailer), 36},
        {"version 0", Join(Join(Tag(kRectFrameTag, 0, 20), RecordV0()), trailer), 34},
        // A longer record: its known fields, the rest passed over.
        {"version 1 with one more byte", Join(Join(Join(Tag(kRectFrameTag, 1, 23), RecordV1()), {0x77}), trailer), 37},
        {"version 0 with one more byte", Join(Join(Join(Tag(kRectFrameTag, 0, 21), RecordV0()), {0x77}), trailer), 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file(c.file);
        TestPage page(400, 400);
        page.SetFileHandle(file.fd());
        TestItem item(&page, kRectFrameTag);
        EXPECT_EQ(item.ErrorFlag(), 0);
        // The position must match exactly: a reader that stopped after the known fields would be
        // at 36 instead of 37 for the longer version 1 record.
        EXPECT_EQ(file.Position(), c.end);
        const ShapeStyle& s = item.Style();
        EXPECT_EQ(s.lineWidth, 512);
        EXPECT_EQ((Rgb{s.lineColour[0], s.lineColour[1], s.lineColour[2]}), (Rgb{1, 2, 3}));
        EXPECT_EQ(s.fillMode, 1);
        EXPECT_EQ((Rgb{s.fillColour[0], s.fillColour[1], s.fillColour[2]}), (Rgb{4, 5, 6}));
        EXPECT_EQ(s.lineStyle, 2);
        // The rectangle is still in points here; reading alone does not rescale it.
        EXPECT_EQ(RectText(item.Rect()), RectText(ShortRect(10, 20, 110, 220)));
    }
}

TEST_F(TemplateShapeTest, MalformedRecordsFailTheItemWithoutReadingPastThem)
{
    const std::vector<uint8_t> record = RecordV1();
    // Ten bytes hold the width, the line colour, the fill mode and the first two bytes of the fill
    // colour, so the record breaks off inside a field.
    const std::vector<uint8_t> cut = Prefix(record, 10);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        long end; // the reader stops here or before
    };
    // Sizes below 22 for version 1 or 20 for version 0 are too short for the fields. A size of 23
    // is valid in itself, as the test above shows, but fails here because the file ends at 14 + 22
    // = 36. With 65535 the reader must stop after the tag although a whole record follows.
    const Case cases[] = {
        {"size 0", Join(Tag(kRectFrameTag, 1, 0), record), 14},
        {"size 19", Join(Tag(kRectFrameTag, 1, 19), record), 14 + 19},
        {"size 21", Join(Tag(kRectFrameTag, 1, 21), record), 14 + 21},
        {"size 19 of version 0", Join(Tag(kRectFrameTag, 0, 19), RecordV0()), 14 + 19},
        {"size 23 in a file that ends after 22", Join(Tag(kRectFrameTag, 1, 23), record), 36},
        {"size 65535", Join(Tag(kRectFrameTag, 1, 65535), record), 14},
        {"cut in the record", Join(Tag(kRectFrameTag, 1, 22), cut), 24},
        {"cut in the tag", Prefix(Tag(kRectFrameTag, 1, 22), 9), 9},
        {"empty file", {}, 0},
        {"wrong tag", Join(Tag(kEllipseFrameTag, 1, 22), record), 14},
        {"tag without its end", Join(Tag(".ITRECTFX", 1, 22), record), 14},
        {"version 2", Join(Tag(kRectFrameTag, 2, 22), record), 14},
        {"version -1", Join(Tag(kRectFrameTag, -1, 22), record), 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file(c.file);
        TestPage page(400, 400);
        page.SetFileHandle(file.fd());
        TestItem item(&page, kRectFrameTag);
        EXPECT_EQ(item.ErrorFlag(), -1);
        // The end is an upper limit: a reader may refuse a bad size straight after the tag or
        // first read the bytes that the size allows.
        EXPECT_LE(file.Position(), c.end);
        const ShapeStyle& s = item.Style();
        // A refused record must leave the defaults untouched. The cut record holds a complete
        // width of 512, so a reader that stored fields as they came in would fail here.
        EXPECT_EQ(s.lineWidth, 256);
        EXPECT_EQ((Rgb{s.lineColour[0], s.lineColour[1], s.lineColour[2]}), (Rgb{0, 0, 255}));
        EXPECT_EQ((Rgb{s.fillColour[0], s.fillColour[1], s.fillColour[2]}), kWhite);
        EXPECT_EQ(RectText(item.Rect()), RectText(ShortRect()));
    }
}

TEST_F(TemplateShapeTest, WrittenRecordsReadBackThroughPointsAtThePageResolution)
{
    // At 144 dpi: pixels become points (rounded) and back.
    RecordingView view(144, 144);
    TestPage page(1000, 1000);
    // The 144 dpi reach the item through the page and its view, so the view has to be set before
    // the write.
    page.SetRenderView(&view);
    TestItem item;
    item.SetDatabase(&page);
    // Odd numbers make each conversion to points end in a half, which shows that halves are
    // rounded up.
    item.SetRectOnly(ShortRect(11, 21, 101, 201));
    ShapeStyle style;
    style.lineWidth = 513;
    style.lineColour[0] = 7;
    style.fillMode = 1;
    style.fillColour[2] = 9;
    style.lineStyle = 5;
    item.SetStyleOnly(style);
    MemoryFile file({});
    page.SetFileHandle(file.fd());
    ASSERT_EQ(item.Write(0), 0);
    const std::vector<uint8_t> bytes = file.Bytes();
    // The 14 bytes of the tag and the 22 of a version 1 record.
    ASSERT_EQ(bytes.size(), 36u);
    // The string ends at the first zero byte, so this also needs the name to be ended within its
    // field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), kRectFrameTag);
    EXPECT_EQ(bytes[10] | bytes[11] << 8, 1);
    EXPECT_EQ(bytes[12] | bytes[13] << 8, 22);
    EXPECT_EQ(bytes[14] | bytes[15] << 8, 257); // (72 x 513 + 72) / 144
    // The rectangle starts at byte 28, after the 14 bytes of the tag and the 14 of width, colours,
    // fill mode and line style.
    EXPECT_EQ(bytes[28] | bytes[29] << 8, 6);   // (11 x 72 + 72) / 144
    EXPECT_EQ(bytes[30] | bytes[31] << 8, 11);

    // Both the write and Bytes() leave the offset at the end of the file.
    lseek(file.fd(), 0, SEEK_SET);
    TestItem back(&page, kRectFrameTag);
    ASSERT_EQ(back.ErrorFlag(), 0);
    back.Rescale(72, 72, 144, 144);
    // The round trip is not exact: 11 pixels became 6 points and come back as 12, and the width
    // 513 became 257 and comes back as 514.
    EXPECT_EQ(RectText(back.Rect()), RectText(ShortRect(12, 22, 102, 202)));
    EXPECT_EQ(back.Style().lineWidth, 514);
    EXPECT_EQ(back.Style().lineColour[0], 7);
    EXPECT_EQ(back.Style().fillMode, 1);
    EXPECT_EQ(back.Style().fillColour[2], 9);
    EXPECT_EQ(back.Style().lineStyle, 5);

    // A write that cannot complete answers -1.
    page.SetFileHandle(-1);
    EXPECT_EQ(item.Write(0), -1);
}

// Halving 257 gives 128.5, which rounds to 129. A width of -256 becomes 0 even when the resolution
// stays the same. Doubling 20000 gives 40000, which as a signed 16-bit number is -25536, so 0 is
// expected there too, while the rectangle is scaled as usual.
TEST_F(TemplateShapeTest, RescaleRoundsAndANegativeWidthBecomesZero)
{
    struct Case {
        int16_t width;
        int16_t from, to;
        int16_t scaledWidth;
        ShortRect scaled;
    };
    const Case cases[] = {
        {256, 72, 144, 512, {20, 40, 60, 80}},
        {257, 144, 72, 129, {5, 10, 15, 20}},
        {-256, 72, 72, 0, {10, 20, 30, 40}},
        {20000, 72, 144, 0, {20, 40, 60, 80}}, // past 16 bits
    };
    for (const Case& c : cases) {
        TestItem item;
        item.SetRectOnly(ShortRect(10, 20, 30, 40));
        ShapeStyle style;
        style.lineWidth = c.width;
        item.SetStyleOnly(style);
        item.Rescale(c.from, c.from, c.to, c.to);
        EXPECT_EQ(item.Style().lineWidth, c.scaledWidth) << c.width;
        EXPECT_EQ(RectText(item.Rect()), RectText(c.scaled)) << c.width;
    }
}

// A point counts as on a corner only if it is at most 6 pixels away in both directions: (26, 26)
// grabs the corner at (20, 20), but (27, 26) moves the item. It may also lie outside the item, as
// (14, 14) does. The anchor of a corner grab is the opposite corner, and that of a move is the
// point pressed.
TEST_F(TemplateShapeTest, AButtonDownGrabsACornerWithinSixPixelsOrMovesTheItem)
{
    struct Case {
        ShortPoint point;
        int32_t mode;
        ShortPoint anchor;
    };
    // The item spans (20, 20) to (80, 60).
    const Case cases[] = {
        {{26, 26}, kGrabTopLeft, {80, 60}},     {{27, 26}, kGrabMove, {27, 26}},
        {{26, 27}, kGrabMove, {26, 27}},        {{14, 14}, kGrabTopLeft, {80, 60}},
        {{74, 14}, kGrabTopRight, {20, 60}},    {{14, 66}, kGrabBottomLeft, {80, 20}},
        {{86, 66}, kGrabBottomRight, {20, 20}}, {{50, 40}, kGrabMove, {50, 40}},
    };
    for (const Case& c : cases) {
        TestItem item;
        item.SetRectOnly(ShortRect(20, 20, 80, 60));
        item.OnButtonDown(c.point);
        EXPECT_EQ(item.GrabMode(), c.mode) << c.point.x << "," << c.point.y;
        EXPECT_EQ(item.Anchor().x, c.anchor.x);
        EXPECT_EQ(item.Anchor().y, c.anchor.y);
        EXPECT_EQ(item.IsTracking(), 1);
        // Tracking starts from the item's present rectangle, so a button-up without a move has
        // nothing to change.
        EXPECT_EQ(RectText(item.TrackingRect()), RectText(item.Rect()));
    }
}

// A move keeps the item's size at the edge of the page: going by (140, 55) would put the left side
// at 160, but 200 - 60 = 140 is the limit. A corner grab limits the pointer instead, so (250, 150)
// becomes (200, 100). A corner dragged past its anchor swaps the sides, so left stays below right.
TEST_F(TemplateShapeTest, DragsFollowThePointerInsideThePage)
{
    struct Case {
        const char* name;
        ShortPoint down, to;
        ShortRect tracked;
    };
    // Page 200 x 100, item (20, 20) to (80, 60).
    const Case cases[] = {
        {"move", {50, 40}, {60, 45}, {30, 25, 90, 65}},
        {"move stopped by the left and top", {50, 40}, {10, 0}, {0, 0, 60, 40}},
        {"move stopped by the right and bottom", {50, 40}, {190, 95}, {140, 60, 200, 100}},
        {"corner past the anchor", {80, 60}, {10, 5}, {10, 5, 20, 20}},
        {"corner out of the page", {80, 60}, {250, 150}, {20, 20, 200, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPage page(200, 100);
        TestItem item;
        item.SetDatabase(&page);
        item.SetRectOnly(ShortRect(20, 20, 80, 60));
        item.OnButtonDown(c.down);
        EXPECT_EQ(item.TrackTo(c.to), 1);
        EXPECT_EQ(RectText(item.TrackingRect()), RectText(c.tracked));
        EXPECT_EQ(item.TrackTo(c.to), 0); // nothing changed
    }
}

TEST_F(TemplateShapeTest, ShiftKeepsASquareOfTheSmallerSide)
{
    vl::platform::test::UiDriver ui;
    TestPage page(300, 300);
    TestItem item;
    item.SetDatabase(&page);
    item.SetRectOnly(ShortRect(20, 20, 80, 60));
    ui.KeyDown(VK_SHIFT);
    // GetKeyState follows the messages the thread has taken from its queue, so the key press must
    // be pumped before the drag can see it.
    ui.PumpUntilIdle();
    ASSERT_LT(GetKeyState(VK_SHIFT), 0);
    item.OnButtonDown(ShortPoint(80, 60)); // the anchor is (20, 20)
    item.TrackTo(ShortPoint(120, 50));
    // The pointer is 100 across and 30 down from the anchor, so the side is 30.
    EXPECT_EQ(RectText(item.TrackingRect()), RectText(ShortRect(20, 20, 50, 50)));
    // Makes the square the item's rectangle; the next button-down needs its corner at (50, 50) as
    // the anchor.
    item.OnButtonUp(ShortPoint(120, 50));
    item.OnButtonDown(ShortPoint(20, 20)); // now the anchor is (50, 50)
    item.TrackTo(ShortPoint(0, 40));
    // Here the pointer is 50 to the left and 10 up, so the square has a side of 10 and extends up
    // and left from the anchor.
    EXPECT_EQ(RectText(item.TrackingRect()), RectText(ShortRect(40, 40, 50, 50)));
    ui.KeyUp(VK_SHIFT);
    ui.PumpUntilIdle();
    // The drag is still going on, so the next result shows that Shift is looked at on each track
    // and not just at the button-down.
    item.TrackTo(ShortPoint(0, 45));
    EXPECT_EQ(RectText(item.TrackingRect()), RectText(ShortRect(0, 45, 50, 50)));
}

TEST_F(TemplateShapeTest, AMoveRegistersItsRectanglesAndALockedDragShowsWhyItStays)
{
    UndoRecorder undo;
    TestPage page(200, 200);
    RecordingView view;
    page.SetRenderView(&view);
    TestItem item;
    item.SetDatabase(&page);
    item.SetRectOnly(ShortRect(20, 20, 80, 60));
    item.OnButtonDown(ShortPoint(50, 40));
    item.OnMouseMove(ShortPoint(60, 50));
    item.OnButtonUp(ShortPoint(60, 50));
    // The pointer went by (10, 10), and the button-up copies the tracked rectangle to the item.
    EXPECT_EQ(RectText(item.Rect()), RectText(ShortRect(30, 30, 90, 70)));
    EXPECT_EQ(item.IsTracking(), 0);
    EXPECT_EQ(page.IsModified(), 1);
    // Stops the test here if the record is missing, since the lines below index it.
    ASSERT_EQ(undo.records.size(), 1u);
    EXPECT_EQ(undo.records[0]->kind, kUndoItemRect);
    EXPECT_EQ(undo.records[0]->item, &item);
    EXPECT_EQ(RectText(undo.records[0]->rectBefore), RectText(ShortRect(20, 20, 80, 60)));
    EXPECT_EQ(RectText(undo.records[0]->rectAfter), RectText(ShortRect(30, 30, 90, 70)));
    // A click without a move changes nothing and registers nothing.
    item.OnButtonDown(ShortPoint(50, 40));
    item.OnButtonUp(ShortPoint(50, 40));
    EXPECT_EQ(undo.records.size(), 1u);

    // Locked: a click is quiet, a drag shows the message; the item stays.
    ShapeStyle locked = item.Style();
    locked.locked = 1;
    item.SetStyleOnly(locked);
    // The move above set the flag; clearing it lets the last check tell whether the locked drag
    // set it again.
    page.SetModified(0);
    item.OnButtonDown(ShortPoint(50, 40));
    EXPECT_EQ(item.GrabMode(), kGrabLockedClicked);
    item.OnButtonUp(ShortPoint(50, 40));
    EXPECT_TRUE(app_->boxes.empty());
    // The answer has to be waiting before the message box opens during the locked drag.
    app_->answers = {IDOK};
    item.OnButtonDown(ShortPoint(50, 40));
    EXPECT_EQ(item.TrackTo(ShortPoint(70, 60)), 0);
    EXPECT_EQ(item.GrabMode(), kGrabLockedDragged);
    item.OnButtonUp(ShortPoint(70, 60));
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0].text, ResourceString(kLockedItemMessage));
    // If the string resource were missing, both sides of the comparison above could be empty and
    // still be equal.
    EXPECT_FALSE(app_->boxes[0].text.empty());
    EXPECT_EQ(RectText(item.Rect()), RectText(ShortRect(30, 30, 90, 70)));
    EXPECT_EQ(item.IsTracking(), 0);
    EXPECT_EQ(undo.records.size(), 1u);
    EXPECT_EQ(page.IsModified(), 0);
}

TEST_F(TemplateShapeTest, AClickWithoutADragMakesAnEmptyItemThatItsPageRegisters)
{
    UndoRecorder undo;
    TestPage page(200, 200);
    TestItem item(ShortPoint(40, 50));
    item.SetDatabase(&page);
    EXPECT_EQ(item.IsNew(), 1);
    EXPECT_EQ(item.IsCreating(), 1);
    // An item made from a point starts as if its bottom right corner were held, so a drag would
    // open it from there.
    EXPECT_EQ(item.GrabMode(), kGrabBottomRight);
    item.OnButtonUp(ShortPoint(40, 50));
    EXPECT_EQ(item.IsNew(), 0);
    EXPECT_EQ(RectText(item.Rect()), RectText(ShortRect(40, 50, 40, 50)));
    EXPECT_EQ(item.Rect().IsEmpty(), 1);
    // The item's own button-up registers nothing for a new item; the record comes from the
    // separate call below, made once the item is complete.
    EXPECT_TRUE(undo.records.empty());
    RegisterItemCreatedUndo(&page, &item);
    ASSERT_EQ(undo.records.size(), 1u);
    EXPECT_EQ(undo.records[0]->kind, kUndoItemCreated);
    EXPECT_EQ(undo.records[0]->page, &page);
    EXPECT_EQ(undo.records[0]->item, &item);
    // The item is a local variable, so a record that owned and deleted it would destroy it a
    // second time.
    EXPECT_EQ(undo.records[0]->ownsItem, 0);
}

TEST_F(TemplateShapeTest, HandlesShowAtTheCornersOfSelectedItemsThatAreNotFixed)
{
    TestPage page(200, 200);
    RecordingView view;
    page.SetRenderView(&view);
    TestItem item;
    item.SetDatabase(&page);
    item.SetRectOnly(ShortRect(20, 30, 80, 60));
    item.MarkSelected(1);
    ASSERT_EQ(view.calls.size(), 4u);
    // The handles are expected clockwise from the top left corner, and the recording view keeps
    // each point as the left and top of its rectangle.
    const ShortPoint corners[4] = {{20, 30}, {80, 30}, {80, 60}, {20, 60}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(view.calls[i].name, "DrawHandle");
        EXPECT_EQ(view.calls[i].rect.left, corners[i].x);
        EXPECT_EQ(view.calls[i].rect.top, corners[i].y);
    }
    // Selected items are hit 3 pixels around their rectangle.
    EXPECT_EQ(item.ItemContainsPoint(ShortPoint(17, 27)), 1);
    EXPECT_EQ(item.ItemContainsPoint(ShortPoint(16, 27)), 0);
    item.MarkDeselected(1);
    EXPECT_EQ(view.Names(), (std::vector<std::string>{"DrawHandle", "DrawHandle", "DrawHandle", "DrawHandle",
                                                      "EraseHandle", "EraseHandle", "EraseHandle", "EraseHandle"}));
    // One pixel outside is no longer a hit, because the margin goes away with the selection.
    EXPECT_EQ(item.ItemContainsPoint(ShortPoint(19, 29)), 0);
    // Fixed items and views that hide handles draw none.
    view.calls.clear();
    // The two reasons are tried one at a time, a fixed item while handles are shown and then a
    // free item while they are hidden, so neither can cover for the other.
    item.SetFixed(1);
    item.MarkSelected(1);
    item.SetFixed(0);
    view.SetHandlesShown(0);
    item.MarkSelected(1);
    EXPECT_TRUE(view.calls.empty());
}

} // namespace
