// Pages: their records (read, written, malformed), the item limit, keeping
// items inside the page, the hit test, the mouse in each tool mode, drops
// of pictures and items, and drawing the background picture and the items.
#include <cstdlib>
#include <set>

#include "platform/win/Clock.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"
#include "services/CursorShape.h"
#include "services/DialogKitTable.h"
#include "services/ProgressState.h"
#include "services/ProgressWindow.h"
#include "templates/BalloonShape.h"
#include "templates/tests/PageTestSupport.h"

namespace template_test {
namespace {

// The three colours differ strongly in every pair, so a swapped colour field or a pixel painted by
// the wrong picture cannot pass for the expected one.
constexpr Rgb kPageRed{210, 20, 30};
constexpr Rgb kPageBlue{20, 30, 220};
constexpr Rgb kPageGreen{20, 200, 40};

// Builds a page record by hand: a 14-byte header, then a body of 20 bytes (five 16-bit numbers,
// two colours of four bytes, one more 16-bit number). The announced size and the real length are
// separate arguments, so a case can announce 65535 bytes and supply 20.
std::string PageRecord(const char* tag, int16_t version, uint16_t size, int16_t count, int16_t width,
                       int16_t height, Rgb colour1, Rgb colour2, int16_t kind, size_t length = 20)
{
    // The header starts as zeros, so the bytes between the tag and the version and the high byte
    // of the version need no writing. A tag longer than 10 characters would have its end
    // overwritten by the version.
    std::string b(14, '\0');
    std::memcpy(b.data(), tag, std::strlen(tag));
    // Appends a 16-bit number low byte first: 300 becomes 0x2C, 0x01.
    auto put = [&](int16_t v) {
        b.push_back(static_cast<char>(v & 0xFF));
        b.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    b[10] = static_cast<char>(version);
    b[12] = static_cast<char>(size & 0xFF);
    b[13] = static_cast<char>(size >> 8);
    put(count);
    put(width);
    put(height);
    put(0); // no background picture
    put(0);
    for (uint8_t c : colour1)
        b.push_back(static_cast<char>(c));
    b.push_back('\0');
    for (uint8_t c : colour2)
        b.push_back(static_cast<char>(c));
    b.push_back('\0');
    put(kind);
    // Pads with zeros up to the wanted length, or cuts the record if the length is below 20. With
    // length 40 the fields end at byte 34 and 20 zero bytes follow.
    b.resize(14 + length, '\0');
    return b;
}

// Fixture for the page tests. Its helpers build frames, read page files into screen pages and
// write the one sample page that the reading tests then damage.
class TemplateDatabaseTest : public PageTest {
protected:
    void TearDown() override
    {
        // The drop chooser and the item clipboard outlive a single test, so both are put back
        // before the base class tears down; otherwise one test's copied item would be there in the
        // next.
        SetItemDropChooser(nullptr);
        ClearItemClipboard();
        if (dialogOwner_ != nullptr)
            StopDialogHost();
        TemplateTest::TearDown();
    }
    // Returns a frame the caller owns until AddItem answers 1. From then on the page owns it, and
    // the tests use the pointer only to look at the item.
    static RectFilledShape* Frame(const ShortRect& rect)
    {
        auto* frame = new RectFilledShape();
        frame->SetRect(rect);
        return frame;
    }
    // Reads the page file into a new screen page; the read's answer.
    int Read(ScreenPage& s, const std::string& name)
    {
        const HFILE file = Open(name);
        const int read = s.page->ReadRecords(s.view.get(), file);
        _lclose(file);
        return read;
    }
    // A page with a background picture, two frames (the second holding a
    // picture) and a balloon, written to the file; its bytes.
    std::string WriteSamplePage(const std::string& name, ScreenPage& s)
    {
        // Halves is given the same colour twice, so the picture is of one colour. Both journals
        // stay alive until the function returns, which is after the page has been written.
        std::unique_ptr<JournalDocument> back = LoadJournal(WritePicture("back.bmp", 20, 10, Halves(kPageRed, kPageRed, 20)));
        std::unique_ptr<JournalDocument> blue = LoadJournal(WritePicture("blue.bmp", 16, 12, Halves(kPageBlue, kPageBlue, 16)));
        s.page->SetBackgroundPicture(new ITmplImage(back.get(), 72, 72));
        EXPECT_EQ(s.page->AddItem(Frame(ShortRect(10, 10, 60, 50))), 1);
        RectFilledShape* withPicture = Frame(ShortRect(70, 20, 150, 90));
        EXPECT_EQ(s.page->AddItem(withPicture), 1);
        withPicture->SetPicture(new ITmplImage(blue.get(), 72, 72), 1);
        auto* balloon = new BalloonShape();
        balloon->SetRect(ShortRect(160, 10, 190, 40));
        EXPECT_EQ(s.page->AddItem(balloon), 1);
        const HFILE file = Create(name);
        // WriteRecords answers 0 on success, while ReadRecords answers 1. The second argument
        // selects the kind of page: 0 for an ordinary one, 1 for a template.
        EXPECT_EQ(s.page->WriteRecords(file, 0), 0);
        _lclose(file);
        return Bytes(name);
    }

    // Plays the user: it holds down Ctrl in the cursor test and clicks through the modal dialog in
    // the drop test.
    vl::platform::test::UiDriver ui_;
};

TEST_F(TemplateDatabaseTest, PagesReadTheirRecordAndBrokenRecordsResetThePage)
{
    // A reset page takes its second colour from the current foreground colour, so the expected
    // value is fetched here and not written as a constant.
    const uint8_t* foreground = GetForegroundColor();
    const Rgb reset2{foreground[0], foreground[1], foreground[2]};
    // Each case pairs the bytes of a file with the state of the page after the read. A refused
    // record leaves the reset values: 11520 by 15840, the foreground as second colour, gradient 0
    // and no template. Refused are another tag, version 2, an announced size below 20 or beyond
    // the end of the file, and a file cut short, such as 30 of 34 bytes.
    struct Case {
        std::string bytes;
        int answer;
        int16_t width, height;
        Rgb colour2;
        int32_t kind;
        int32_t templ;
    } cases[] = {
        {PageRecord(".ITDBASE ", 1, 20, 0, 300, 200, kPageRed, kPageBlue, 2), 1, 300, 200, kPageBlue, 2, 0},
        {PageRecord(".ITTMPL  ", 1, 20, 0, 300, 200, kPageRed, kPageBlue, 1), 1, 300, 200, kPageBlue, 1, 1},
        // Version 0 has no second colour nor gradient: those of the reset stay.
        {PageRecord(".ITDBASE ", 0, 20, 0, 300, 200, kPageRed, kPageBlue, 2), 1, 300, 200, reset2, 0, 0},
        // A longer record is read for its fields, the rest passed over.
        {PageRecord(".ITDBASE ", 1, 21, 0, 300, 200, kPageRed, kPageBlue, 2, 21), 1, 300, 200, kPageBlue, 2, 0},
        {PageRecord(".ITDBASE ", 1, 40, 0, 300, 200, kPageRed, kPageBlue, 2, 40), 1, 300, 200, kPageBlue, 2, 0},
        {PageRecord(".ITPAGE  ", 1, 20, 0, 300, 200, kPageRed, kPageBlue, 2), 0, 11520, 15840, reset2, 0, 0},
        {PageRecord(".ITDBASE ", 2, 20, 0, 300, 200, kPageRed, kPageBlue, 2), 0, 11520, 15840, reset2, 0, 0},
        {PageRecord(".ITDBASE ", 1, 0, 0, 300, 200, kPageRed, kPageBlue, 2), 0, 11520, 15840, reset2, 0, 0},
        {PageRecord(".ITDBASE ", 1, 19, 0, 300, 200, kPageRed, kPageBlue, 2), 0, 11520, 15840, reset2, 0, 0},
        {PageRecord(".ITDBASE ", 1, 65535, 0, 300, 200, kPageRed, kPageBlue, 2), 0, 11520, 15840, reset2, 0, 0},
        {PageRecord(".ITDBASE ", 1, 20, 0, 300, 200, kPageRed, kPageBlue, 2).substr(0, 30), 0, 11520, 15840, reset2, 0, 0},
        {std::string(".ITDBA", 6), 0, 11520, 15840, reset2, 0, 0},
    };
    for (const Case& c : cases) {
        // Several cases share a tag, so the index, taken from the distance to the start of the
        // array, tells them apart in a failure message.
        SCOPED_TRACE(c.bytes.substr(0, 9) + " case " + std::to_string(&c - cases));
        Put("page.pg", c.bytes);
        // The page starts at 10 by 10, a size no case expects, so the size checked below must come
        // from the record or from the reset.
        ScreenPage s = MakeScreenPage(10, 10);
        EXPECT_EQ(Read(s, "page.pg"), c.answer);
        EXPECT_EQ(s.page->IsValid(), c.answer);
        EXPECT_EQ(s.page->GetPageWidth(), c.width);
        EXPECT_EQ(s.page->GetPageHeight(), c.height);
        const uint8_t* two = s.page->GetPageColour2();
        EXPECT_EQ((Rgb{two[0], two[1], two[2]}), c.colour2);
        EXPECT_EQ(s.page->GetGradientKind(), c.kind);
        EXPECT_EQ(s.page->IsTemplate(), c.templ);
        // A successful read also puts the page into the pan tool with its cursor and leaves it
        // unmodified, since its content now equals the file. After a failed read none of this is
        // checked.
        if (c.answer == 1) {
            const uint8_t* one = s.page->GetPageColour1();
            EXPECT_EQ((Rgb{one[0], one[1], one[2]}), kPageRed);
            EXPECT_EQ(s.page->GetToolMode(), kToolPan);
            EXPECT_EQ(GetCursorShape(), 7);
            EXPECT_EQ(s.page->IsModified(), 0);
        }
    }
}

TEST_F(TemplateDatabaseTest, APageReadsBackWhatItWroteAndMalformedPagesFailWithoutLeaks)
{
    std::string bytes;
    {
        // The writing page lives in a block of its own, so that it and its pictures are gone
        // before the free slots are counted below.
        ScreenPage s = MakeScreenPage(200, 100);
        bytes = WriteSamplePage("sample.pg", s);
        const HFILE file = Create("sample-template.pg");
        EXPECT_EQ(s.page->WriteRecords(file, 1), 0);
        _lclose(file);
    }
    // The page fuzz target's seeds are these pages.
    if (const char* seeds = std::getenv("VL_TEMPLATE_PAGE_SEEDS")) {
        vl::test::WriteBytes(std::string(seeds) + "/sample-page", vl::test::ReadBytes(temp_.Path("sample.pg")));
        vl::test::WriteBytes(std::string(seeds) + "/sample-template",
                             vl::test::ReadBytes(temp_.Path("sample-template.pg")));
        const std::string v0 = PageRecord(".ITDBASE ", 0, 20, 0, 300, 200, kPageRed, kPageBlue, 2);
        vl::test::WriteBytes(std::string(seeds) + "/version-0", vl::test::CodecBytes(v0.begin(), v0.end()));
    }
    // The baseline for the leak check at the end. It must be taken after the writing page has gone
    // and before the first read.
    const int free = FreeSlots();
    {
        ScreenPage s = MakeScreenPage(10, 10);
        ASSERT_EQ(Read(s, "sample.pg"), 1);
        EXPECT_EQ(s.page->GetPageWidth(), 200);
        // The background picture is held apart from the items, so the two frames and the balloon
        // make three. Reading keeps their order, which is why the balloon is at index 2.
        ASSERT_EQ(s.page->GetItemCount(), 3);
        EXPECT_NE(s.page->GetBackgroundItem(), nullptr);
        EXPECT_NE(dynamic_cast<BalloonShape*>(s.page->GetItemAt(2)), nullptr);
        auto* frame = dynamic_cast<RectFilledShape*>(s.page->GetItemAt(1));
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(frame->Picture(), nullptr);
        EXPECT_TRUE(frame->Rect().Equals(ShortRect(70, 20, 150, 90)));
        const HFILE file = Create("again.pg");
        EXPECT_EQ(s.page->WriteRecords(file, 0), 0);
        _lclose(file);
        // Writing what was read must give the same bytes. A field that is dropped, reordered or
        // defaulted on reading shows up here even if no getter above looks at it.
        EXPECT_EQ(Bytes("again.pg"), bytes);
    }

    // Cut anywhere (every record boundary lies among these), an unknown item
    // type, a cut picture record or journal: the read fails and every
    // picture it made is let go.
    std::string unknown = bytes;
    // An item's type stands in the two bytes before its tag, so stepping back two from the first
    // frame's tag gives the place to damage.
    const size_t firstItem = bytes.find(".ITRECTF") - 2;
    unknown[firstItem] = 7;
    std::vector<std::pair<std::string, std::string>> broken = {{"type 7", unknown}};
    // The page record's announced size changed in place.
    for (uint16_t size : {0, 19, 21, 65535}) {
        // Bytes 12 and 13 hold the size, low byte first. Here other records follow, so a size of
        // 21 swallows the first byte of the next one and the read fails, although a lone record of
        // 21 bytes is accepted in the test above.
        std::string announced = bytes;
        announced[12] = static_cast<char>(size & 0xFF);
        announced[13] = static_cast<char>(size >> 8);
        broken.emplace_back("size " + std::to_string(size), announced);
    }
    // Cuts at every length from 0 to 120, then in steps of 53 (173, 226 and so on). The start is
    // covered byte by byte, and the longer rest is only sampled to keep the number of reads low.
    for (size_t cut = 0; cut < bytes.size(); cut += (cut < 120 ? 1 : 53))
        broken.emplace_back("cut " + std::to_string(cut), bytes.substr(0, cut));
    // The steps of 53 could miss a boundary, so the important ends are named. The offsets 36 and
    // 66 are tried from the first item and again 68 bytes further on, and the last entry lacks
    // just the final byte.
    for (size_t end : {firstItem, firstItem + 2, firstItem + 36, firstItem + 66, firstItem + 68 + 36,
                       firstItem + 68 + 66, firstItem + 68 + 80, bytes.size() - 36, bytes.size() - 1})
        broken.emplace_back("boundary " + std::to_string(end), bytes.substr(0, end));
    for (const auto& [what, page] : broken) {
        SCOPED_TRACE(what);
        Put("broken.pg", page);
        ScreenPage s = MakeScreenPage(10, 10);
        EXPECT_EQ(Read(s, "broken.pg"), 0);
        // Items read before the damage must go as well: a failed read leaves an empty page, not
        // the part that was readable.
        EXPECT_EQ(s.page->GetItemCount(), 0);
        EXPECT_EQ(s.page->GetBackgroundItem(), nullptr);
        EXPECT_EQ(s.page->IsValid(), 0);
    }
    // Each page of the loop was destroyed at the end of its round, so a slot still missing here
    // belongs to a picture that a failed read did not release.
    EXPECT_EQ(FreeSlots(), free);
    EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
}

// A page whose second frame's picture file has gone away fails to read;
// the progress of the read ends with it, so that no progress window comes
// up afterwards and stays on the screen with nothing running.
TEST_F(TemplateDatabaseTest, AFailedReadEndsItsProgress)
{
    // The clock is shared with other tests. It is switched only if it is not manual yet, and
    // switched back at the end only in that case; it starts at the present time so that it does
    // not jump.
    const bool manual = vl::platform::IsManualClock();
    if (!manual)
        vl::platform::UseManualClock(vl::platform::ClockNow());
    {
        ScreenPage s = MakeScreenPage(300, 200);
        std::unique_ptr<JournalDocument> big =
            LoadJournal(WritePicture("big.bmp", 400, 300, Halves(kPageRed, kPageBlue, 400)));
        std::unique_ptr<JournalDocument> gone =
            LoadJournal(WritePicture("gone.bmp", 16, 12, Halves(kPageBlue, kPageBlue, 16)));
        RectFilledShape* first = Frame(ShortRect(10, 10, 100, 90));
        ASSERT_EQ(s.page->AddItem(first), 1);
        // The first picture stays on disk and can be loaded, so the read is already well under way
        // when it reaches the second frame and fails.
        first->SetPicture(new ITmplImage(big.get(), 72, 72), 0);
        RectFilledShape* second = Frame(ShortRect(120, 10, 200, 90));
        ASSERT_EQ(s.page->AddItem(second), 1);
        second->SetPicture(new ITmplImage(gone.get(), 72, 72), 0);
        const HFILE file = Create("gone.page");
        ASSERT_EQ(s.page->WriteRecords(file, 0), 0);
        _lclose(file);
        // Undo records can refer to a page's items, so they are dropped while the page still
        // exists.
        ClearTemplateUndo();
    }
    // The block above has ended, so the journal of this picture has been let go before its file is
    // deleted. The written page still refers to the file.
    ASSERT_EQ(std::remove(temp_.Path("gone.bmp").c_str()), 0);
    // Nothing runs when the page is opened.
    SetProgressDepth(0);
    UpdateProgress(kProgressEnd, 0);

    ScreenPage s = MakeScreenPage(300, 200);
    EXPECT_EQ(Read(s, "gone.page"), 0);
    // A depth of 0 means that each level the read opened was closed again on the failing path as
    // well.
    EXPECT_EQ(GetProgressDepth(), 0);
    EXPECT_EQ(Progress().jobStarted, 0);
    // Long after, the next update (as the failed document's content gives
    // when it goes) brings up no window.
    vl::platform::AdvanceClock(kProgressWindowDelayMs + 1000);
    UpdateProgress(kProgressUpdate, 0);
    EXPECT_EQ(Progress().windowExists, 0);
    // Removes the window even if the check above failed, so that it does not stay for later tests.
    DestroyProgressWindow();
    if (!manual)
        vl::platform::UseRealClock();
}

TEST_F(TemplateDatabaseTest, ItemsAreKeptInsideThePageAndA33rdIsRefused)
{
    // An item that fits is moved, not cut: {180, 80, 230, 120} is 50 by 40 and goes to {150, 60,
    // 200, 100}, against the right and bottom edges. A side longer than the page is cut to the
    // page's full length.
    struct Case {
        ShortRect rect;
        ShortRect kept;
    } cases[] = {
        {{10, 10, 50, 50}, {10, 10, 50, 50}},
        {{-20, -5, 30, 40}, {0, 0, 50, 45}},
        {{180, 80, 230, 120}, {150, 60, 200, 100}},
        {{-50, 10, 400, 40}, {0, 10, 200, 40}},   // wider than the page
        {{20, -30, 60, 300}, {20, 0, 60, 100}},   // taller than the page
    };
    TemplateDatabase page(nullptr, 200, 100);
    for (const Case& c : cases) {
        RectFilledShape* frame = Frame(c.rect);
        ASSERT_EQ(page.AddItem(frame), 1);
        EXPECT_EQ(RectText(frame->Rect()), RectText(c.kept)) << RectText(c.rect);
        // Adding an item also ties it to its page.
        EXPECT_EQ(frame->GetDatabase(), &page);
    }
    // The five cases above are already on the page, so this fills only the places that are left.
    while (page.GetItemCount() < kPageItemLimit)
        ASSERT_EQ(page.AddItem(Frame(ShortRect(0, 0, 5, 5))), 1);
    app_->answers = {IDOK};
    // A refused item stays with the caller, so here a unique_ptr owns it and the page is given
    // only the bare pointer.
    std::unique_ptr<RectFilledShape> extra(Frame(ShortRect(0, 0, 5, 5)));
    EXPECT_EQ(page.AddItem(extra.get()), 0);
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0].text, ResourceString(kTooManyItemsMessage));
    // InsertItem keeps the same limit but refuses silently: the number of message boxes stays at
    // one.
    EXPECT_EQ(page.InsertItem(extra.get(), 40), 0);
    EXPECT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(page.GetItemCount(), kPageItemLimit);
}

TEST_F(TemplateDatabaseTest, TheHitTestFindsTheTopmostItemAndTheSelectedOnesMargin)
{
    TemplateDatabase page(nullptr, 300, 200);
    RectFilledShape* lower = Frame(ShortRect(10, 10, 100, 100));
    RectFilledShape* upper = Frame(ShortRect(50, 50, 150, 150));
    ASSERT_EQ(page.AddItem(lower), 1);
    ASSERT_EQ(page.AddItem(upper), 1);
    // The background picture is set last and still lies below both frames. It is hit wherever no
    // frame is, even at (100, 20), outside its own 10 by 10 pixels.
    page.SetBackgroundPicture(new ITmplImage(10, 10, 24, 72, 72));
    // A selected item is also hit a little outside its rectangle: with the right edge at 100, x
    // 102 still hits and x 103 does not. Unselected, the same frame ends before x 100.
    struct Case {
        ShortPoint point;
        TemplateShape* selected;
        TemplateShape* hit;
    } cases[] = {
        {{60, 60}, nullptr, upper},
        {{20, 20}, nullptr, lower},
        {{99, 99}, nullptr, upper},
        {{100, 20}, nullptr, page.GetBackgroundItem()}, // right edge is outside
        {{102, 20}, lower, lower},                      // the selected item's margin
        {{103, 20}, lower, page.GetBackgroundItem()},
        {{48, 60}, nullptr, lower},
        {{48, 60}, upper, upper}, // the margin wins over the item below
        {{48, 102}, lower, lower},
    };
    for (const Case& c : cases) {
        // Clears the selection of the case before, so that only the item named in this case has a
        // margin.
        page.Deselect(nullptr);
        if (c.selected != nullptr)
            page.Select(c.selected);
        EXPECT_EQ(page.ItemAtPoint(c.point), c.hit) << c.point.x << "," << c.point.y;
    }
}

TEST_F(TemplateDatabaseTest, ToolModesShowTheirCursorsAndStatusTexts)
{
    RecordingView view(72, 72, 300, 200);
    TemplateDatabase page(&view, 300, 200);
    RectFilledShape* frame = Frame(ShortRect(10, 10, 100, 100));
    ASSERT_EQ(page.AddItem(frame), 1);
    frame->SetImage(new ITmplImage(90, 90, 24, 72, 72), 1);
    // The placed rectangle counts from the frame's own corner, not the page's: the frame is 90 by
    // 90, so {0, 0, 90, 90} fills it.
    frame->SetPlacedRect(ShortRect(0, 0, 90, 90)); // covers the frame exactly
    page.Select(frame);
    const ShortPoint over(50, 50), away(200, 150);
    // Expected cursors and status texts over the selected frame and away from it; a status of 0
    // means that no text is sent. Ctrl turns each zoom tool into the other, so the cursors 2 and
    // 47 change places between the two zoom rows.
    struct Case {
        int32_t mode;
        int16_t overCursor, overCtrlCursor, awayCursor;
        UINT overStatus, awayStatus;
    } cases[] = {
        {kToolSelect, 0, 0, 0, 1950, 1950},
        {kToolRectFrame, 10, 10, 10, 1956, 1956},
        {kToolEllipseFrame, 10, 10, 10, 1957, 1957},
        {kToolSelectAlt, 21, 21, 0, 1952, 0},
        {kToolZoomIn, 2, 47, 0, 1954, 0}, // the picture only covers the frame: no zooming out
        {kToolZoomOut, 47, 2, 0, 1955, 0},
        {kToolPan, 7, 7, 0, 1952, 0},
        {kToolNoAction, 0, 0, 0, 1953, 0},
        {kToolNoActionCursor, 36, 36, 36, 0, 0},
        {kToolBalloon, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        page.SetToolMode(c.mode);
        // Emptied after the tool change, so that only the two moves count. Texts are sent on each
        // move even if they repeat: the select tool gives 1950 twice.
        app_->statusMessages.clear();
        page.OnMouseMove(over, 0);
        EXPECT_EQ(GetCursorShape(), c.overCursor);
        page.OnMouseMove(away, 0);
        EXPECT_EQ(GetCursorShape(), c.awayCursor);
        std::vector<UINT> shown;
        if (c.overStatus != 0)
            shown.push_back(c.overStatus);
        if (c.awayStatus != 0)
            shown.push_back(c.awayStatus);
        EXPECT_EQ(app_->statusMessages, shown);
        // The key is held just for the one UpdateCursor call. The queue is pumped after each
        // change so that the key state has taken effect, and the key is up again before the next
        // case.
        ui_.KeyDown(VK_CONTROL);
        ui_.PumpUntilIdle();
        page.UpdateCursor(over);
        ui_.KeyUp(VK_CONTROL);
        ui_.PumpUntilIdle();
        EXPECT_EQ(GetCursorShape(), c.overCtrlCursor);
    }
    // A picture larger than the frame both ways can be zoomed out of.
    frame->SetPlacedRect(ShortRect(-10, -10, 100, 100));
    page.SetToolMode(kToolZoomOut);
    page.UpdateCursor(over);
    // The picture now reaches 10 pixels past the frame on each side, so there is room to zoom out
    // and the cursor is 27 instead of 47.
    EXPECT_EQ(GetCursorShape(), 27);
}

// A drag keeps the cursor its press showed wherever the pointer goes: past
// the frame's edge, over another item or over empty page; the tool's status
// text waits for the release. The photo-page view passes its moves with the
// flag 0, so the flag does not decide this.
TEST_F(TemplateDatabaseTest, ADragKeepsItsCursorOffTheItem)
{
    struct Case {
        int32_t mode;
        int16_t dragCursor;
    } cases[] = {{kToolPan, 7}, {kToolSelectAlt, 21}};
    for (const Case& c : cases) {
        for (const int flag : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", flag " << flag);
            RecordingView view(72, 72, 300, 200);
            TemplateDatabase page(&view, 300, 200);
            RectFilledShape* frame = Frame(ShortRect(10, 10, 100, 100));
            ASSERT_EQ(page.AddItem(frame), 1);
            ASSERT_EQ(page.AddItem(Frame(ShortRect(150, 10, 250, 100))), 1);
            frame->SetImage(new ITmplImage(120, 120, 24, 72, 72), 1);
            // The picture overhangs the frame by 10 pixels at the left and top and by 20 at the
            // right and bottom, so there is something to pan.
            frame->SetPlacedRect(ShortRect(-10, -10, 110, 110));
            page.Select(frame);
            page.SetToolMode(c.mode);
            // The frame was selected beforehand, so this first press already starts the drag.
            page.OnButtonDown(ShortPoint(50, 50));
            ASSERT_EQ(page.IsDragging(), 1);
            EXPECT_EQ(GetCursorShape(), c.dragCursor);
            app_->statusMessages.clear();
            // The three points are past the frame's right edge at 100, inside the second frame
            // (150 to 250), and on empty page.
            for (const ShortPoint to : {ShortPoint(120, 50), ShortPoint(200, 50), ShortPoint(280, 180)}) {
                page.OnMouseMove(to, flag);
                EXPECT_EQ(GetCursorShape(), c.dragCursor) << to.x << "," << to.y;
            }
            EXPECT_TRUE(app_->statusMessages.empty());
            page.OnButtonUp(ShortPoint(280, 180));
            EXPECT_EQ(page.IsDragging(), 0);
            // Released away from the selected frame the pointer is the arrow again.
            page.OnMouseMove(ShortPoint(frame->Rect().right + 10, 190), 0);
            EXPECT_EQ(GetCursorShape(), 0);
        }
    }
}

TEST_F(TemplateDatabaseTest, TheFirstPressSelectsTheSecondDragsAndDrawingToolsMakeItems)
{
    UndoRecorder undo;
    RecordingView view(72, 72, 300, 200);
    TemplateDatabase page(&view, 300, 200);
    RectFilledShape* frame = Frame(ShortRect(10, 10, 100, 100));
    ASSERT_EQ(page.AddItem(frame), 1);

    page.SetToolMode(kToolSelect);
    page.OnButtonDown(ShortPoint(50, 50));
    EXPECT_EQ(page.GetSelectedItem(), frame);
    EXPECT_EQ(page.IsDragging(), 0);
    page.OnButtonUp(ShortPoint(50, 50));
    page.OnButtonDown(ShortPoint(50, 50));
    EXPECT_EQ(page.IsDragging(), 1);
    // The pointer moves by (20, 10) from the press, and the frame moves by as much: {10, 10, 100,
    // 100} becomes {30, 20, 120, 110}.
    page.OnMouseMove(ShortPoint(70, 60), 1);
    page.OnButtonUp(ShortPoint(70, 60));
    EXPECT_EQ(RectText(frame->Rect()), RectText(ShortRect(30, 20, 120, 110)));
    // Only the finished drag is recorded; the press that selected the frame left no undo record.
    ASSERT_EQ(undo.records.size(), 1u);
    EXPECT_EQ(undo.records[0]->kind, kUndoItemRect);
    // A press on empty page only deselects.
    page.OnButtonDown(ShortPoint(250, 180));
    page.OnButtonUp(ShortPoint(250, 180));
    EXPECT_EQ(page.GetSelectedItem(), nullptr);

    // Drawing a frame: a new item, selected, undo kind 3, back to mode 3.
    page.SetToolMode(kToolEllipseFrame);
    page.OnButtonDown(ShortPoint(150, 50));
    page.OnMouseMove(ShortPoint(200, 120), 1);
    page.OnButtonUp(ShortPoint(200, 120));
    ASSERT_EQ(page.GetItemCount(), 2);
    EXPECT_NE(dynamic_cast<EllipseFilledShape*>(page.GetItemAt(1)), nullptr);
    EXPECT_EQ(RectText(page.GetItemAt(1)->Rect()), RectText(ShortRect(150, 50, 200, 120)));
    EXPECT_EQ(page.GetSelectedItem(), page.GetItemAt(1));
    EXPECT_EQ(undo.records.back()->kind, kUndoItemCreated);
    EXPECT_EQ(page.GetToolMode(), kToolSelect);
    EXPECT_EQ(page.IsModified(), 1);

    // With 32 items a drawing tool is refused and falls back to mode 3.
    while (page.GetItemCount() < kPageItemLimit)
        ASSERT_EQ(page.AddItem(Frame(ShortRect(0, 0, 5, 5))), 1);
    // A full page still accepts the tool itself. The refusal, with its message box, comes with the
    // press.
    page.SetToolMode(kToolRectFrame);
    app_->answers = {IDOK};
    EXPECT_EQ(page.OnButtonDown(ShortPoint(250, 150)), 0);
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0].text, ResourceString(kTooManyItemsMessage));
    EXPECT_EQ(page.GetToolMode(), kToolSelect);
    EXPECT_EQ(page.GetItemCount(), kPageItemLimit);
}

TEST_F(TemplateDatabaseTest, DroppedPicturesGoOnlyIntoFramesAndDroppedItemsGiveWhatTheDialogChose)
{
    UndoRecorder undo;
    ScreenPage s = MakeScreenPage(300, 200);
    TemplateDatabase& page = *s.page;
    RectFilledShape* target = Frame(ShortRect(10, 10, 100, 100));
    ASSERT_EQ(page.AddItem(target), 1);
    EXPECT_EQ(page.SetBackgroundPicture(new ITmplImage(10, 10, 24, 72, 72)), 0);
    // Setting the background picture is a change of its own to take back.
    ASSERT_EQ(undo.records.size(), 1u);
    EXPECT_EQ(undo.records[0]->item, page.GetBackgroundItem());
    // Undo records and the modified flag start clean here, so that what follows can be put down to
    // the drops alone.
    undo.records.clear();
    page.SetModified(0);

    // Over the background picture or empty page nothing changes.
    for (POINT point : {POINT{200, 150}, POINT{299, 1}}) {
        // Unlike ItemAtPoint, this does not count the background picture as an item.
        EXPECT_EQ(page.HasItemAtPoint(point), 0);
        EXPECT_EQ(page.CanDropPictureAt(point), 0);
        // The picture is handed over even when the drop is refused; the test keeps no pointer to
        // it.
        page.DropPicture(new ITmplImage(20, 20, 24, 72, 72), point);
        EXPECT_EQ(page.IsModified(), 0);
    }
    EXPECT_TRUE(undo.records.empty());
    EXPECT_EQ(page.HasItemAtPoint(POINT{50, 50}), 1);
    EXPECT_EQ(page.CanDropPictureAt(POINT{50, 50}), 1);
    page.DropPicture(new ITmplImage(20, 20, 24, 72, 72), POINT{50, 50});
    ASSERT_NE(target->Picture(), nullptr);
    EXPECT_EQ(target->Picture()->Width(), 20);
    ASSERT_EQ(undo.records.size(), 1u);
    EXPECT_EQ(undo.records[0]->kind, kUndoItemPicture);

    // An item from another page dropped on the target, through dialog 334.
    StartDialogHost();
    static int16_t choose = 0;
    // The responder can be called more than once for the same dialog, so the windows already
    // answered are remembered and not clicked again.
    std::set<HWND> answered;
    bool sawDisabledNew = false, sawStyleDefault = false;
    ui_.SetResponder([&](HWND modal) {
        if (answered.count(modal) != 0)
            return false;
        answered.insert(modal);
        // Both states are read before the clicks, because choosing a button changes which one is
        // checked.
        sawDisabledNew = IsWindowEnabled(GetDlgItem(modal, kItemDropAsNew)) == FALSE;
        sawStyleDefault = IsDlgButtonChecked(modal, kItemDropStyleOnly) == BST_CHECKED;
        ui_.Click(GetDlgItem(modal, choose), 3, 3);
        ui_.Click(GetDlgItem(modal, IDOK), 3, 3);
        return true;
    });
    std::unique_ptr<ITmplImage> green = MakePicture(30, 30, Halves(kPageGreen, kPageGreen, 30));
    // The dragged item belongs to no page. Its line colour 250 and its picture of width 30 (the
    // target's is 20) show later which parts reached the target.
    RectFilledShape dragged;
    dragged.SetRect(ShortRect(0, 0, 40, 30));
    ShapeStyle style = dragged.Style();
    style.lineColour[0] = 250;
    dragged.SetStyle(style);
    dragged.SetImage(new ITmplImage(*green, 72, 72, nullptr), 1);
    // Replacing comes last: it takes the target off the page, and the checks after the loop read
    // the style and picture that the first two drops left on it.
    struct Case {
        int16_t button;
        int32_t kind;
    } cases[] = {{kItemDropStyleOnly, kUndoStyleDropped},
                 {kItemDropPictureOnly, kUndoPictureDropped},
                 {kItemDropReplace, kUndoItemReplaced}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        choose = c.button;
        sawDisabledNew = sawStyleDefault = false;
        const size_t before = undo.records.size();
        // The call returns only after the modal dialog has closed, so the responder has already
        // filled in both flags when they are checked.
        page.DropItemOnItem(&dragged, POINT{50, 50});
        EXPECT_TRUE(sawDisabledNew);
        EXPECT_TRUE(sawStyleDefault);
        ASSERT_EQ(undo.records.size(), before + 1);
        EXPECT_EQ(undo.records.back()->kind, c.kind);
        EXPECT_EQ(page.IsModified(), 1);
    }
    // The dragged item's copy is the item clipboard.
    ASSERT_NE(GetItemClipboard(), nullptr);
    EXPECT_NE(GetItemClipboard(), &dragged);
    EXPECT_EQ(GetItemClipboard()->Style().lineColour[0], 250);
    EXPECT_EQ(target->Style().lineColour[0], 250);
    EXPECT_EQ(target->Picture()->Width(), 30);
    // Replaced: the target left the page (the undo record keeps it) and the
    // dropped item's copy sits on its centre.
    EXPECT_EQ(page.IndexOfItem(target), -1);
    EXPECT_EQ(undo.records.back()->item, target);
    ASSERT_EQ(page.GetItemCount(), 1);
    // The target spans 10 to 100 both ways, so its centre is (55, 55). An item of 40 by 30 around
    // it runs from 35 to 75 across and from 40 to 70 down.
    EXPECT_EQ(RectText(page.GetItemAt(0)->Rect()), RectText(ShortRect(35, 40, 75, 70)));
    EXPECT_EQ(page.GetSelectedItem(), page.GetItemAt(0));
    // Dropped on itself or on nothing, an item changes nothing.
    const size_t records = undo.records.size();
    page.DropItemOnItem(page.GetItemAt(0), POINT{50, 50});
    // At this point there is only the background picture, which counts as nothing to drop on.
    page.DropItemOnItem(&dragged, POINT{250, 150});
    EXPECT_EQ(undo.records.size(), records);
}

TEST_F(TemplateDatabaseTest, DrawItemsPaintsTheBackgroundPictureFirstThenTheItemsInOrder)
{
    ScreenPage s = MakeScreenPage(200, 100);
    TemplateDatabase& page = *s.page;
    std::unique_ptr<JournalDocument> red = LoadJournal(WritePicture("red.bmp", 20, 10, Halves(kPageRed, kPageRed, 20)));
    std::unique_ptr<JournalDocument> blue = LoadJournal(WritePicture("blue.bmp", 10, 10, Halves(kPageBlue, kPageBlue, 10)));
    std::unique_ptr<JournalDocument> green = LoadJournal(WritePicture("green.bmp", 10, 10, Halves(kPageGreen, kPageGreen, 10)));
    page.SetBackgroundPicture(new ITmplImage(red.get(), 72, 72));
    RectFilledShape* first = Frame(ShortRect(20, 20, 80, 80));
    RectFilledShape* second = Frame(ShortRect(60, 40, 140, 90));
    ASSERT_EQ(page.AddItem(first), 1);
    ASSERT_EQ(page.AddItem(second), 1);
    first->SetPicture(new ITmplImage(blue.get(), 72, 72), 1);
    second->SetPicture(new ITmplImage(green.get(), 72, 72), 1);
    // White is none of the picture colours, so a spot that DrawItems leaves unpainted fails the
    // checks below.
    s.view->FillRectColour(ShortRect(0, 0, 200, 100), kWhite.data(), 0);

    EXPECT_EQ(page.DrawItems(nullptr), 1);
    // This point and the next lie outside both frames at opposite ends of the page, so the 20 by
    // 10 picture must have been stretched over all of its 200 by 100.
    EXPECT_EQ(PixelAt(*s.view, 5, 5), kPageRed);
    EXPECT_EQ(PixelAt(*s.view, 190, 95), kPageRed);
    EXPECT_EQ(PixelAt(*s.view, 30, 30), kPageBlue);
    EXPECT_EQ(PixelAt(*s.view, 70, 60), kPageGreen); // the later frame lies over the first
    EXPECT_EQ(PixelAt(*s.view, 130, 80), kPageGreen);
    // Just right of the second frame, which ends at 140: its picture must not spill over the edge.
    EXPECT_EQ(PixelAt(*s.view, 150, 30), kPageRed);
}

} // namespace
} // namespace template_test
