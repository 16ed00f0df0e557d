// Photo-page contents: new pages of each layout and size, page files byte
// for byte against fixtures built from the header table, reading back,
// refused and malformed files, text objects in points, the thumbnail, a
// write that fails half-way, and the new-page options dialog.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <sys/stat.h>

#include "formats/TemplateFileHeader.h"
#include "imagedoc/FileInformation.h"
#include "model/CommandUiState.h"
#include "model/DisplayToolCalls.h"
#include "model/ViewToolCalls.h"
#include "model/TemplateSave.h"
#include "model/UndoStore.h"
#include "platform/testsupport/FileAccess.h"
#include "platform/win/Clock.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"
#include "services/CFileStream.h"
#include "services/EngineServices.h"
#include "services/ProgressState.h"
#include "services/ProgressWindow.h"
#include "services/Units.h"
#include "templates/TemplateContent.h"
#include "templates/tests/PageTestSupport.h"
#include "tools/TextLayer.h"
#include "tools/TextLayerRender.h"

namespace template_test {
namespace {

using FileBytes = std::string;

// Stores the low 16 bits of v with the low byte first, so 338 (0x152) becomes the bytes 52 01. A
// string that is too short is grown with zero bytes and a longer one keeps its length, so the same
// helper builds fixtures and patches finished files. Bits above the sixteenth are dropped without
// a word.
void Put16(FileBytes& b, size_t at, int v)
{
    if (b.size() < at + 2)
        b.resize(at + 2, '\0');
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Two Put16 calls, low half first. The string may grow twice, ending at least at + 4 bytes long.
void Put32(FileBytes& b, size_t at, int32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, (v >> 16) & 0xFFFF);
}
// The result is sign-extended, as for a signed short: the bytes 02 80 read as -32766 and not as
// 32770. There is no length check, so callers first assert the size or a field that proves the
// bytes are there.
int Get16(const FileBytes& b, size_t at)
{
    return static_cast<int16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
// Both halves are masked before they are joined, because Get16 answers a negative number for a
// half of 0x8000 or more. Without the mask a low half of 0x8002 would fill the upper sixteen bits
// with ones.
int32_t Get32(const FileBytes& b, size_t at)
{
    return static_cast<int32_t>(static_cast<uint32_t>(Get16(b, at) & 0xFFFF) |
                                (static_cast<uint32_t>(Get16(b, at + 2) & 0xFFFF) << 16));
}

// One panel of a fixture: its header fields and its page size in points.
struct FixturePanel {
    // The flips, the column and the row go into the header's tables; the size in points goes into
    // the panel's own page record.
    int hFlip, vFlip, column, row;
    int widthPoints, heightPoints;
};

// A page file as the header table lays it out: the 338-byte header, a
// thumbnail of one colour, then for each panel an empty page record.
struct Fixture {
    int version = 2;
    // panelCount is a field of its own and isn't taken from panels.size(). File() writes as many
    // page records as the vector holds, so a test that changes the count has to resize the vector
    // too if the file is to stay consistent.
    int panelCount = 1, columns = 1, rows = 1;
    std::vector<FixturePanel> panels;
    int thumbWidth = 2, thumbHeight = 1;
    // The colour is written in the same byte order as colour1, with no swap, so a plain page can
    // hand its background straight to the thumbnail.
    std::array<uint8_t, 3> thumbColour{0, 0, 0};
    Rgb colour1{255, 255, 255}, colour2{0, 0, 0};

    // Fills the fixed tables from panels. Each short table has 32 bytes, room for 16 panels: flips
    // at 18 and 50, columns at 82, rows at 114. The text counts at 210 and the text offsets at 274
    // stay zero, which is how a panel without text is written.
    FileBytes Header() const
    {
        FileBytes b(338, '\0');
        // Ten bytes are the nine characters and their closing zero, so the tag runs right up to
        // the version at 10.
        std::memcpy(b.data(), ".ITMPLATE", 10);
        Put16(b, 10, version);
        Put16(b, 12, panelCount);
        Put16(b, 14, columns);
        Put16(b, 16, rows);
        // The first page record follows the header, the six-byte thumbnail head and the pixels.
        // For a 95 by 63 thumbnail that is 338 + 6 + 17955 = 18299. File() must append its parts
        // in this same order or the offsets point at the wrong bytes.
        int32_t at = 338 + 6 + thumbWidth * thumbHeight * 3;
        for (size_t i = 0; i < panels.size(); ++i) {
            Put16(b, 18 + 2 * i, panels[i].hFlip);
            Put16(b, 50 + 2 * i, panels[i].vFlip);
            Put16(b, 82 + 2 * i, panels[i].column);
            Put16(b, 114 + 2 * i, panels[i].row);
            Put32(b, 146 + 4 * i, at);
            // An empty page record is 34 bytes, the length Page() returns; the two numbers have to
            // change together.
            at += 34;
        }
        return b;
    }
    // The page record of a panel: tag, version 1, size 20, no items, the
    // size, no background picture, option 0, the colours, plain.
    FileBytes Page(const FixturePanel& p) const
    {
        FileBytes b(34, '\0');
        // Nine characters, the last one a space; the tenth byte stays zero from the fill.
        std::memcpy(b.data(), ".ITDBASE ", 9);
        Put16(b, 10, 1);
        // The 20 bytes counted here are those from byte 14 to the end of the 34-byte record. The
        // item count at 14 is among them and stays zero.
        Put16(b, 12, 20);
        Put16(b, 16, p.widthPoints);
        Put16(b, 18, p.heightPoints);
        // The colours start four bytes apart, at 24 and 28, with three bytes used; the fourth byte
        // of both stays zero.
        for (int c = 0; c < 3; ++c) {
            b[24 + c] = static_cast<char>(colour1[c]);
            b[28 + c] = static_cast<char>(colour2[c]);
        }
        return b;
    }
    FileBytes File() const
    {
        FileBytes b = Header();
        FileBytes thumb(6, '\0');
        Put16(thumb, 0, thumbWidth);
        Put16(thumb, 2, thumbHeight);
        // 24 is the depth in bits. The pixels follow as three bytes apiece with no padding at the
        // end of a row, so 95 pixels take 285 bytes.
        Put16(thumb, 4, 24);
        for (int i = 0; i < thumbWidth * thumbHeight; ++i)
            thumb.append(reinterpret_cast<const char*>(thumbColour.data()), 3);
        b += thumb;
        for (const FixturePanel& p : panels)
            b += Page(p);
        return b;
    }
};

// The thumbnail size of a panel of the size.
std::pair<int, int> ThumbnailOf(int width, int height)
{
    const long double s = std::min(96.0 / width, 96.0 / height);
    return {static_cast<int>(s * width), static_cast<int>(s * height)};
}

// The fixture of a new page of the layout and sheet size in points.
Fixture NewPageFixture(int layoutIndex, int sheetWidth, int sheetHeight)
{
    const PanelLayout& layout = GetPanelLayout(layoutIndex);
    // 36864 is 512 x 72: the resolution is the largest whole number that keeps the sheet's longer
    // side within 512 pixels. A sheet 432 points wide gives 85, and 85 x 432 / 72 = 510 pixels.
    const int r = 36864 / std::max(sheetWidth, sheetHeight);
    // The sheet is turned into pixels first and divided among the columns and rows afterwards,
    // with whole-number division at every step. The order matters where a division leaves a
    // remainder.
    const int panelWidth = r * sheetWidth / 72 / layout.columns, panelHeight = r * sheetHeight / 72 / layout.rows;
    Fixture f;
    f.panelCount = layout.panelCount;
    f.columns = layout.columns;
    f.rows = layout.rows;
    for (int i = 0; i < layout.panelCount; ++i) {
        const PanelEntry& e = layout.entries[i];
        // Back from pixels to points, rounded by adding half the resolution. A panel 170 pixels
        // wide at 85 gives (170 x 72 + 42) / 85 = 144.
        f.panels.push_back({e.hFlip, e.vFlip, e.column, e.row, (panelWidth * 72 + r / 2) / r,
                            (panelHeight * 72 + r / 2) / r});
    }
    std::tie(f.thumbWidth, f.thumbHeight) = ThumbnailOf(panelWidth, panelHeight);
    const BYTE* back = GetBackgroundColor();
    const BYTE* fore = GetForegroundColor();
    f.colour1 = {back[0], back[1], back[2]};
    f.colour2 = {fore[0], fore[1], fore[2]};
    f.thumbColour = f.colour1;
    return f;
}

// Codes passed to the error handler, in order of arrival. The handler is a lambda that captures
// nothing, so it needs a place outside the fixture to put them. Tests compare the whole vector, so
// a code left from earlier would fail them.
std::vector<int16_t> g_reported;

// The new-page size, layout, serial counter, renumber flag and error handler belong to the process
// and not to a content, so they are put back to known values around the tests.
class TemplateContentTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        InstallTemplateContent();
        SetNewPageSize(432, 288);
        SetNewPageLayoutIndex(0);
        // Panels of new pages are numbered from this counter, so tests that compare numbers depend
        // on it being set.
        SetPageSerialCounter(1);
        SetTemplateRenumberFlag(0);
        g_reported.clear();
        SetReportErrorCodeHandler([](int16_t code, int16_t) { g_reported.push_back(code); });
    }
    void TearDown() override
    {
        SetReportErrorCodeHandler(nullptr);
        // The undo record is global and outlives the test's own content, which has gone out of
        // scope by now. It is cleared before the base class takes its part down.
        ClearTemplateUndo();
        SetNewPageSize(432, 288);
        SetNewPageLayoutIndex(0);
        PageTest::TearDown();
    }
    // NewPage takes no arguments: layout and size reach it through the global settings, which stay
    // changed for the rest of the test. A failed NewPage is recorded but the content is still
    // returned, so callers assert the panel count where they depend on it.
    std::unique_ptr<TemplateContent> NewContent(int layout, int width, int height)
    {
        SetNewPageLayoutIndex(static_cast<int16_t>(layout));
        SetNewPageSize(width, height);
        auto content = std::make_unique<TemplateContent>();
        EXPECT_EQ(content->NewPage(), 1);
        return content;
    }
    // A content that read the file of the test's folder: the read's answer.
    int ReadInto(TemplateContent& content, const std::string& name)
    {
        auto* stream = new CFileStream();
        stream->SetPath(FilePath(temp_.Path(name).c_str()));
        content.SetFileStream(stream);
        return content.ReadTemplateFile();
    }
    std::string PathOf(const std::string& name) { return temp_.Path(name); }
};

// The longer side fixes the resolution: 36864 / 720 = 51 and 36864 / 432 = 85. The panels share
// out the sheet in pixels, so layout 5 turns 510 by 340 into four panels of 255 by 170, all still
// at 85.
TEST_F(TemplateContentTest, NewPagesTakeTheirResolutionAndPanelSizesFromTheSheet)
{
    struct Case {
        int layout, width, height;
        int resolution, panelWidth, panelHeight, panels;
    };
    const std::vector<Case> cases = {
        {0, 720, 72, 51, 510, 51, 1},
        {0, 432, 288, 85, 510, 340, 1},
        {5, 432, 288, 85, 255, 170, 4},
        {1, 432, 288, 85, 510, 170, 2},
        {4, 432, 288, 85, 170, 340, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout * 1000 + c.width);
        // Taken afresh for each case, since the counter runs on from page to page. The cases use
        // 1, 1, 4, 2 and 3 numbers, one for every panel.
        const int16_t serial = GetPageSerialCounter();
        std::unique_ptr<TemplateContent> content = NewContent(c.layout, c.width, c.height);
        ASSERT_EQ(content->GetPanelCount(), c.panels);
        EXPECT_EQ(content->IsUntitled(), 1);
        EXPECT_EQ(content->IsModified(), 1);
        for (int16_t i = 0; i < c.panels; ++i) {
            ITmplRenderView* view = content->GetPanelView(i);
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->GetXResolution(), c.resolution);
            EXPECT_EQ(content->GetPanelImage(i)->width, c.panelWidth);
            EXPECT_EQ(content->GetPanelImage(i)->height, c.panelHeight);
            EXPECT_EQ(content->GetPanelImage(i)->untitledNumber, serial + i);
        }
        EXPECT_EQ(GetPageSerialCounter(), serial + c.panels);
    }
}

// Checks writer and reader against the same fixture separately. The file the writer made is
// compared byte for byte, and the reader is given the fixture's bytes, so an error made the same
// way in both directions can't cancel itself out.
TEST_F(TemplateContentTest, EveryLayoutIsWrittenAsTheFixtureAndReadsBack)
{
    for (int layout = 0; layout < kPanelLayoutCount; ++layout) {
        SCOPED_TRACE(layout);
        std::unique_ptr<TemplateContent> content = NewContent(layout, 432, 288);
        const std::string name = "layout" + std::to_string(layout) + ".sst";
        // The second argument is 0 for a page and 1 for a template. Writing as a page is what
        // clears the untitled and modified states checked next.
        ASSERT_EQ(content->WriteTemplateFile(PathOf(name).c_str(), 0), 0);
        EXPECT_EQ(content->IsUntitled(), 0);
        EXPECT_EQ(content->IsModified(), 0);
        const FileBytes written = this->Bytes(name);
        const Fixture fixture = NewPageFixture(layout, 432, 288);
        const FileBytes expected = fixture.File();
        // The size is asserted first because substr throws when it starts past the end of a
        // shorter file. The parts are then compared one by one so that a failure says which part
        // differs, before the whole is compared.
        ASSERT_EQ(written.size(), expected.size());
        EXPECT_EQ(written.substr(0, 338), expected.substr(0, 338)) << "header";
        EXPECT_EQ(written.substr(338, 6), expected.substr(338, 6)) << "thumbnail size";
        const size_t pages = 338 + 6 + static_cast<size_t>(fixture.thumbWidth) * fixture.thumbHeight * 3;
        EXPECT_EQ(written.substr(pages), expected.substr(pages)) << "page records";
        // The thumbnail of a plain page is the page's colour throughout.
        EXPECT_EQ(written, expected);

        // The fixture itself reads back as the layout.
        Put(name + ".fixture", expected);
        TemplateContent read;
        ASSERT_EQ(ReadInto(read, name + ".fixture"), 1);
        EXPECT_EQ(read.IsUntitled(), 0);
        ASSERT_EQ(read.GetPanelCount(), GetPanelLayout(layout).panelCount);
        for (int16_t i = 0; i < read.GetPanelCount(); ++i) {
            PanelEntry entry;
            read.GetPanelEntry(i, &entry);
            // The file holds no name id, so the right one shows that the reader found the matching
            // layout in the table.
            EXPECT_EQ(entry.nameId, GetPanelLayout(layout).entries[i].nameId);
            // A panel read is drawn at the resolution that gives its own
            // longer side 512 pixels.
            const FixturePanel& p = fixture.panels[static_cast<size_t>(i)];
            // A part of a sheet is read larger than it was made. A panel of layout 5 is 255 by 170
            // pixels at 85, or 216 by 144 points; on reading, 36864 / 216 = 170 and the panel
            // becomes 510 by 340 pixels.
            const int r = 36864 / std::max(p.widthPoints, p.heightPoints);
            EXPECT_EQ(read.GetPanelView(i)->GetXResolution(), r);
            EXPECT_EQ(read.GetPanelImage(i)->width, (p.widthPoints * r + 36) / 72);
            EXPECT_EQ(read.GetPanelImage(i)->height, (p.heightPoints * r + 36) / 72);
            EXPECT_EQ(read.GetPanelImage(i)->untitledNumber, 0);
        }
        int16_t width = 0, height = 0;
        // The size answered is the first panel's and not the sheet's: for layout 5 it is 216 by
        // 144, although the sheet is 432 by 288.
        ReadTemplatePageSize(PathOf(name).c_str(), &width, &height);
        EXPECT_EQ(width, fixture.panels[0].widthPoints);
        EXPECT_EQ(height, fixture.panels[0].heightPoints);
    }
}

// The flips are part of what identifies a layout: panel 1 of layout 1 has to carry both, and
// exactly as 1. Every case starts from the same good fixture and changes one thing in it, so a
// refusal can be put down to that change.
TEST_F(TemplateContentTest, HeadersAreMatchedWithTheLayoutsFlipsAndAll)
{
    struct Case {
        const char* name;
        std::function<void(Fixture&)> change;
        int read;
        int untitled;
    };
    const std::vector<Case> cases = {
        {"layout 1 as written", [](Fixture&) {}, 1, 0},
        {"top panel without its flips", [](Fixture& f) { f.panels[1].hFlip = f.panels[1].vFlip = 0; }, 0, 0},
        {"only one flip of the top panel", [](Fixture& f) { f.panels[1].vFlip = 0; }, 0, 0},
        {"a flip of 2 is no flip", [](Fixture& f) { f.panels[1].hFlip = 2; }, 0, 0},
        {"one panel at column and row 5",
         [](Fixture& f) {
             // The vector is cut to one panel along with the count, so the file holds one page
             // record and its offset is still right. Column and row 5 lie outside a grid of one by
             // one, and the page is read all the same.
             f.panelCount = f.columns = f.rows = 1;
             f.panels.resize(1);
             f.panels[0].column = f.panels[0].row = 5;
         },
         1, 0},
        {"a template", [](Fixture& f) { f.version = 32770; }, 1, 1},
        {"version 3", [](Fixture& f) { f.version = 3; }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f = NewPageFixture(1, 432, 288);
        c.change(f);
        Put("page.sst", f.File());
        SetPageSerialCounter(7);
        TemplateContent content;
        EXPECT_EQ(ReadInto(content, "page.sst"), c.read);
        if (c.read == 0)
            continue;
        EXPECT_EQ(content.IsUntitled(), c.untitled);
        // The panels of a template share one number, 7, and the counter moves on by one to 8. A
        // page made by NewPage uses a number for every panel instead.
        for (int16_t i = 0; i < content.GetPanelCount(); ++i)
            EXPECT_EQ(content.GetPanelImage(i)->untitledNumber, c.untitled != 0 ? 7 : 0);
        EXPECT_EQ(GetPageSerialCounter(), c.untitled != 0 ? 8 : 7);
    }

    // The renumber flag makes one read an untitled page.
    Put("page.sst", NewPageFixture(0, 432, 288).File());
    // The flag works for one read: the reader sets it back to 0, so the next page opened isn't
    // renumbered by accident.
    SetTemplateRenumberFlag(1);
    TemplateContent renumbered;
    ASSERT_EQ(ReadInto(renumbered, "page.sst"), 1);
    EXPECT_EQ(renumbered.IsUntitled(), 1);
    EXPECT_EQ(GetTemplateRenumberFlag(), 0);
}

TEST_F(TemplateContentTest, MalformedFilesFailWithoutLeaks)
{
    // Two panels, the first with one text object, so that every part has
    // a place to be cut.
    std::unique_ptr<TemplateContent> source = NewContent(2, 432, 288);
    textlayer::InstallTextLayer();
    TextStyle object;
    object.SetText("Hi");
    object.SetRect(ShortRect(10, 10, 60, 30));
    // Text is stored through the work window of the panel's view, so it goes to panel 0. Panel 1
    // stays without text.
    textlayer::StoreEditedText(source->GetPanelView(0)->GetWorkWindow(), &object);
    ASSERT_EQ(source->WriteTemplateFile(PathOf("good.sst").c_str(), 0), 0);
    const FileBytes good = this->Bytes("good.sst");
    // The header keeps a table of four-byte entries for each kind of offset: databases from 146,
    // text counts from 210, text offsets from 274. Panel i is at 4 x i within each.
    const int32_t text0 = Get32(good, 274), db0 = Get32(good, 146), db1 = Get32(good, 150);
    // The cases below patch and cut at these offsets, so the test stops here if the good file has
    // no text where it is expected.
    ASSERT_EQ(Get32(good, 210), 1);
    ASSERT_GT(text0, 338);

    struct Case {
        const char* name;
        std::function<void(FileBytes&)> change;
        // Tells the two kinds of refusal apart. Some files are turned down silently, others show
        // one message; the answer of the read is 0 either way.
        bool message; // 14006 shown
    };
    const std::vector<Case> cases = {
        {"cut in the header", [](FileBytes& b) { b.resize(200); }, false},
        {"cut in the thumbnail", [](FileBytes& b) { b.resize(360); }, false},
        // The database follows the text, so it is cut as well.
        {"cut in the text block", [&](FileBytes& b) { b.resize(static_cast<size_t>(text0) + 500); }, false},
        {"cut in the first database", [&](FileBytes& b) { b.resize(static_cast<size_t>(db0) + 26); }, true},
        {"cut in the second database", [&](FileBytes& b) { b.resize(static_cast<size_t>(db1) + 26); }, true},
        {"text count 9", [](FileBytes& b) { Put32(b, 210, 9); }, true},
        {"text offset past the end", [&](FileBytes& b) { Put32(b, 274, static_cast<int32_t>(b.size())); }, true},
        {"database offset past the end", [&](FileBytes& b) { Put32(b, 150, static_cast<int32_t>(b.size()) + 10); }, false},
        {"database offset inside the header", [](FileBytes& b) { Put32(b, 146, 100); }, false},
        {"panel count 0", [](FileBytes& b) { Put16(b, 12, 0); }, false},
        {"panel count 5", [](FileBytes& b) { Put16(b, 12, 5); }, false},
        {"version 3", [](FileBytes& b) { Put16(b, 10, 3); }, false},
        {"broken database tag", [&](FileBytes& b) { b[static_cast<size_t>(db1)] = 'X'; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case damages a fresh copy, so no change carries over to the next.
        FileBytes b = good;
        c.change(b);
        Put("bad.sst", b);
        app_->boxes.clear();
        // One OK is provided whether or not a box is expected; the count of boxes shows whether it
        // was shown. The count is asserted before the text of the first box is looked at.
        app_->answers = {IDOK};
        TemplateContent content;
        EXPECT_EQ(ReadInto(content, "bad.sst"), 0);
        ASSERT_EQ(app_->boxes.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(app_->boxes[0].text, ResourceString(kPageReadFailedMessage));
        }
    }
    app_->answers.clear();
}

// Pages that fail to open go away one after the other, seconds apart (the
// user opens one damaged file, then another): no progress window comes up
// with nothing running, and no operation is left started for the next
// update to show one. A page refused before its records are read and one
// refused after them (its text outside the file) are both covered.
TEST_F(TemplateContentTest, PagesThatGoAwayLeaveNoProgressWindowBehind)
{
    // The test moves time itself instead of waiting. If the clock was manual already it is left so
    // at the end; otherwise the real one comes back.
    const bool manual = vl::platform::IsManualClock();
    if (!manual)
        vl::platform::UseManualClock(vl::platform::ClockNow());
    std::unique_ptr<TemplateContent> source = NewContent(0, 432, 288);
    ASSERT_EQ(source->WriteTemplateFile(PathOf("good.sst").c_str(), 0), 0);
    source.reset();
    const FileBytes good = this->Bytes("good.sst");
    const int32_t db0 = Get32(good, 146);
    FileBytes manyItems = good;
    // The item count is at byte 14 of a page record. 30000 items are announced in a file that ends
    // a few bytes later.
    Put16(manyItems, static_cast<size_t>(db0) + 14, 30000);
    Put("many.sst", manyItems);
    FileBytes textOutside = good;
    // Three text records need 3 x 1104 = 3312 bytes, and the offset leaves 100 before the end of
    // the file.
    Put32(textOutside, 210, 3);
    Put32(textOutside, 274, static_cast<int32_t>(good.size()) - 100);
    Put("text.sst", textOutside);
    // Starts from no open stage and no running job, so whatever is found later was left by the
    // reads below.
    SetProgressDepth(0);
    UpdateProgress(kProgressEnd, 0);

    app_->answers = {IDOK, IDOK, IDOK, IDOK};
    // Each damaged file comes twice, so that the second read meets whatever the first one left.
    // The good page comes last to show that a successful read still works after four refusals.
    for (const char* name : {"many.sst", "many.sst", "text.sst", "text.sst", "good.sst"}) {
        SCOPED_TRACE(name);
        {
            // The inner block destroys the content before the progress state is looked at, since
            // the going away of the page is part of what is tested.
            TemplateContent content;
            EXPECT_EQ(ReadInto(content, name), std::string(name) == "good.sst" ? 1 : 0);
        }
        EXPECT_EQ(Progress().windowExists, 0);
        EXPECT_EQ(Progress().jobStarted, 0);
        EXPECT_EQ(GetProgressDepth(), 0);
        // Moves past the delay after which a running job gets its window. A job left started would
        // then be due to show one at the next update.
        vl::platform::AdvanceClock(kProgressWindowDelayMs + 1000);
    }
    app_->answers.clear();
    DestroyProgressWindow();
    if (!manual)
        vl::platform::UseRealClock();
}

// A card is read panel after panel, and each panel's first drawing ends the
// progress of its own read. Whatever the order the panels are first shown
// in (the first one when the page opens, another when the user turns to
// it), no stage stays open once the first panel has been shown: one left
// open keeps every later job's progress window on the screen after the job
// is over.
TEST_F(TemplateContentTest, PanelsFirstDrawnOneAfterTheOtherCloseEveryReadStage)
{
    // The last two orders leave panels undrawn. The depth must be 0 even so, which means a panel
    // that is never shown may not hold a stage open.
    for (const std::vector<int16_t>& order : std::vector<std::vector<int16_t>>{{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0}, {0, 2}}) {
        SCOPED_TRACE(::testing::PrintToString(order));
        std::unique_ptr<TemplateContent> source = NewContent(5, 432, 288);
        ASSERT_EQ(source->GetPanelCount(), 4);
        ASSERT_EQ(source->WriteTemplateFile(PathOf("card.sst").c_str(), 0), 0);
        source.reset();
        SetProgressDepth(0);
        UpdateProgress(kProgressEnd, 0);
        TemplateContent content;
        ASSERT_EQ(ReadInto(content, "card.sst"), 1);
        for (int16_t i : order) {
            ITmplRenderView* view = content.GetPanelView(i);
            ASSERT_NE(view, nullptr);
            // The whole panel is marked for redrawing, so this Update does the panel's first
            // drawing and answers 1.
            view->Invalidate(ShortRect(0, 0, view->GetPageWidth(), view->GetPageHeight()));
            EXPECT_EQ(view->Update(nullptr), 1);
        }
        EXPECT_EQ(GetProgressDepth(), 0);
        // A later job ends with its window gone.
        ITmplRenderView* view = content.GetPanelView(order.front());
        view->Invalidate(ShortRect(0, 0, 10, 10));
        view->Update(nullptr);
        EXPECT_EQ(GetProgressDepth(), 0);
        EXPECT_EQ(Progress().windowExists, 0);
    }
}

TEST_F(TemplateContentTest, TextObjectsAreWrittenLastFirstInPointsAndReadAtThePanelsResolution)
{
    textlayer::InstallTextLayer();
    std::unique_ptr<TemplateContent> content = NewContent(1, 432, 288); // 85 dpi, panels 510 x 170
    ImageWindowRecord* window = content->GetPanelView(1)->GetWorkWindow();
    const std::vector<std::pair<const char*, ShortRect>> objects = {{"first", ShortRect(85, 17, 170, 51)},
                                                                    {"second", ShortRect(10, 20, 100, 60)}};
    for (const auto& [text, box] : objects) {
        TextStyle object;
        object.SetText(text);
        object.SetRect(box);
        textlayer::StoreEditedText(window, &object);
        // The new object is deselected before the next one is stored, so that the second text
        // becomes an object of its own and doesn't take the first one's place. The lock ends with
        // each round of the loop, before StoreEditedText works on the layer again.
        textlayer::LockedLayer layer(window->image, false);
        layer->selected.Set(-1);
    }
    ASSERT_EQ(content->WriteTemplateFile(PathOf("text.sst").c_str(), 0), 0);
    const FileBytes file = this->Bytes("text.sst");
    // Panel 0 has no text: both fields 0.
    EXPECT_EQ(Get32(file, 210), 0);
    EXPECT_EQ(Get32(file, 274), 0);
    ASSERT_EQ(Get32(file, 214), 2);
    const int32_t at = Get32(file, 278);
    // The parts go panel by panel, with the text of a panel ahead of its own page record: panel
    // 0's record, then two text records of 1104 bytes for panel 1, then panel 1's record.
    ASSERT_GT(at, Get32(file, 146));
    EXPECT_EQ(Get32(file, 150), at + 2 * 1104);
    // Last object first; the box at 1096 in points: (v x 72 + 42) / 85.
    auto box = [&](int record) {
        const size_t b = static_cast<size_t>(at) + static_cast<size_t>(record) * 1104 + 1096;
        return ShortRect(static_cast<int16_t>(Get16(file, b)), static_cast<int16_t>(Get16(file, b + 2)),
                         static_cast<int16_t>(Get16(file, b + 4)), static_cast<int16_t>(Get16(file, b + 6)));
    };
    EXPECT_EQ(file.substr(static_cast<size_t>(at) + 56, 6), std::string("second", 6));
    // The box of "second" is 10, 20, 100, 60 in pixels. In points its left side is (10 x 72 + 42)
    // / 85 = 762 / 85 = 8, and its right side (7200 + 42) / 85 = 85.
    EXPECT_EQ(RectText(box(0)), RectText(ShortRect(8, 17, 85, 51)));
    EXPECT_EQ(RectText(box(1)), RectText(ShortRect(72, 14, 144, 43)));
    // The panel keeps its boxes in pixels.
    {
        textlayer::LockedLayer layer(window->image, false);
        // The writer converts a copy: in memory the first object is still first and in pixels,
        // although the file has the order turned round and the boxes in points.
        EXPECT_EQ(RectText(layer->entries[0].box.Get()), RectText(objects[0].second));
    }

    TemplateContent read;
    ASSERT_EQ(ReadInto(read, "text.sst"), 1);
    // The lock is declared after the content it looks into, so it is released before the content
    // is destroyed.
    textlayer::LockedLayer layer(read.GetPanelImage(1), false);
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->Count(), 2);
    EXPECT_STREQ(layer->entries[0].GetText(), "second");
    // Back from points: (v x 85 + 36) / 72.
    EXPECT_EQ(RectText(layer->entries[0].box.Get()), RectText(ShortRect(9, 20, 100, 60)));
    EXPECT_EQ(RectText(layer->entries[1].box.Get()), RectText(ShortRect(85, 17, 170, 51)));
}

// Opening a page with text is no change: nothing to save, nothing to undo.
TEST_F(TemplateContentTest, APageReadWithTextObjectsIsUnchangedAndHasNothingToUndo)
{
    textlayer::InstallTextLayer();
    InstallTemplateContent();
    std::unique_ptr<TemplateContent> content = NewContent(1, 432, 288);
    for (int16_t panel : {0, 1}) {
        // The panel is made current before its text is stored, as it would be when a user types
        // into it.
        content->SetCurrentPanel(panel);
        TextStyle object;
        object.SetText(panel == 0 ? "top" : "bottom");
        object.SetRect(ShortRect(10, 20, 100, 60));
        textlayer::StoreEditedText(content->GetPanelView(panel)->GetWorkWindow(), &object);
    }
    content->SetCurrentPanel(0);
    ASSERT_EQ(content->WriteTemplateFile(PathOf("unchanged.sst").c_str(), 0), 0);
    // Storing the text and writing the page happened on another content, but the undo record is
    // global. It is emptied so that anything found after the read must come from the read.
    ClearTemplateUndo();

    TemplateContent read;
    ASSERT_EQ(ReadInto(read, "unchanged.sst"), 1);
    for (int16_t panel : {0, 1}) {
        SCOPED_TRACE(panel);
        EXPECT_EQ(textlayer::HasTextObjects(read.GetPanelImage(panel)), 1);
        EXPECT_EQ(read.GetPanelImage(panel)->changed, 0);
        EXPECT_EQ(CanUndoTemplateChange(read.GetPanelDatabase(panel)), 0);
        EXPECT_EQ(CanRedoTemplateChange(read.GetPanelDatabase(panel)), 0);
    }
    CommandUiState save;
    read.UpdateSave(&save);
    EXPECT_EQ(save.enabled, 0);

    // Filing the page as a template leaves it as it was.
    ASSERT_EQ(read.WriteTemplateFile(PathOf("as-template.sst").c_str(), 1), 0);
    EXPECT_EQ(read.GetPanelImage(0)->changed, 0);
    read.UpdateSave(&save);
    EXPECT_EQ(save.enabled, 0);
}

// A saved page is saved whole: no panel of it still counts as changed or
// untitled, whichever panel was current.
TEST_F(TemplateContentTest, SavingAPageLeavesNoPanelChangedOrUntitled)
{
    std::unique_ptr<TemplateContent> content = NewContent(5, 432, 288);
    ASSERT_EQ(content->GetPanelCount(), 4);
    for (int16_t panel = 0; panel < 4; ++panel) {
        // Both marks are set by hand, on the database and on the image, because they are kept
        // separately and the save has to clear both on every panel.
        content->GetPanelDatabase(panel)->SetModified(1);
        content->GetPanelImage(panel)->changed = 1;
        ASSERT_NE(content->GetPanelImage(panel)->untitledNumber, 0);
    }
    content->SetCurrentPanel(2);
    ASSERT_EQ(content->WriteTemplateFile(PathOf("whole.sst").c_str(), 0), 0);
    for (int16_t panel = 0; panel < 4; ++panel) {
        SCOPED_TRACE(panel);
        EXPECT_EQ(content->GetPanelDatabase(panel)->IsModified(), 0);
        EXPECT_EQ(content->GetPanelImage(panel)->changed, 0);
        EXPECT_EQ(content->GetPanelImage(panel)->untitledNumber, 0);
        // UpdateSave is asked with each panel current in turn, so a mark left on a panel other
        // than number 2 would show.
        content->SetCurrentPanel(panel);
        CommandUiState save;
        content->UpdateSave(&save);
        EXPECT_EQ(save.enabled, 0);
    }
}

TEST_F(TemplateContentTest, SavingATemplateOfAPageLeavesThePageSavingToItsOwnFile)
{
    std::unique_ptr<TemplateContent> content = NewContent(1, 432, 288);
    ASSERT_EQ(content->WriteTemplateFile(PathOf("page.sst").c_str(), 0), 0);
    // A real change is pending when the template is filed. It must still be pending afterwards,
    // because the page's own file doesn't have it yet.
    content->GetPanelDatabase(0)->SetModified(1);
    // Save Template As: the page itself stays what it was.
    ASSERT_EQ(content->WriteTemplateFile(PathOf("template.sst").c_str(), 1), 0);
    for (int16_t panel = 0; panel < content->GetPanelCount(); ++panel)
        EXPECT_EQ(content->GetPanelDatabase(panel)->IsTemplate(), 0) << panel;
    EXPECT_EQ(content->IsModified(), 1);
    const auto before = std::filesystem::last_write_time(PathOf("page.sst"));
    // The file's time is put back by an hour, so that the rewrite shows as a later time even where
    // the file system keeps coarse times.
    std::filesystem::last_write_time(PathOf("page.sst"), before - std::chrono::hours(1));
    // Save writes the page's own file again, without asking for a name.
    content->Save();
    EXPECT_EQ(content->IsModified(), 0);
    EXPECT_GT(std::filesystem::last_write_time(PathOf("page.sst")), before - std::chrono::hours(1));
    std::ifstream written(PathOf("page.sst"), std::ios::binary);
    char header[12] = {};
    written.read(header, sizeof header);
    // The first 12 bytes are the tag and the version. Version 2 is a page; 32770 here would mean
    // that Save had carried the template mark over into the page's file. The bytes are joined as
    // unsigned, so such a value would be seen as it is.
    EXPECT_EQ(static_cast<uint8_t>(header[10]) | (static_cast<uint8_t>(header[11]) << 8), 2);
}

TEST_F(TemplateContentTest, APageFileOpenedFromTheSharePagesTemplateListBecomesAnUntitledPage)
{
    {
        std::unique_ptr<TemplateContent> page = NewContent(0, 432, 288);
        ASSERT_EQ(page->WriteTemplateFile(PathOf("copied.sst").c_str(), 0), 0);
    }
    SetPageSerialCounter(7);
    // The switch stays on until it is turned off, so it is set around this one read and cleared
    // before the same file is opened the ordinary way.
    SetTemplateOpenFromPanel(1);
    TemplateContent opened;
    ASSERT_EQ(ReadInto(opened, "copied.sst"), 1);
    SetTemplateOpenFromPanel(0);
    EXPECT_EQ(opened.GetPanelImage(0)->untitledNumber, 7);
    CommandUiState save;
    opened.UpdateSave(&save);
    EXPECT_EQ(save.enabled, 1);
    // Opened otherwise, the same file is the titled page it is.
    TemplateContent again;
    ASSERT_EQ(ReadInto(again, "copied.sst"), 1);
    EXPECT_EQ(again.GetPanelImage(0)->untitledNumber, 0);
    EXPECT_EQ(GetTemplateRenumberFlag(), 0);
}

// A text box left open on panel 1: its typing becomes an object when the
// box is committed.
ImageWindowRecord* g_openBoxWindow = nullptr;
// Counts commits that stored something, so a test can tell that the open box was committed exactly
// once.
int g_commits = 0;

// A null global stands for no open box, so the null test is needed: without it a null window would
// compare equal and count as open.
int OpenBoxOnPanel(const ImageWindowRecord* window) { return window != nullptr && window == g_openBoxWindow; }

void CommitOpenBox(ImageWindowRecord* window)
{
    if (window == nullptr || window != g_openBoxWindow)
        return;
    ++g_commits;
    // The box is marked closed before the text is stored. If storing asks about the box or commits
    // again, it finds nothing open and the text isn't stored twice.
    g_openBoxWindow = nullptr;
    TextStyle object;
    object.SetText("typed");
    object.SetRect(ShortRect(10, 10, 90, 40));
    textlayer::StoreEditedText(window, &object);
}

TEST_F(TemplateContentTest, AnOpenTextBoxIsCommittedBeforeThePageIsWritten)
{
    textlayer::InstallTextLayer();
    std::unique_ptr<TemplateContent> content = NewContent(1, 432, 288);
    ImageWindowRecord* window = content->GetPanelView(1)->GetWorkWindow();
    // Takes a copy of the calls in force and changes one entry, so the others keep working.
    DisplayToolCalls display = GetDisplayToolCalls();
    display.isTextEditOpen = OpenBoxOnPanel;
    ViewToolCalls view = GetViewToolCalls();
    view.commitTextEdit = CommitOpenBox;
    // The previous tables are remembered by address, which must happen before the local ones are
    // installed.
    const DisplayToolCalls* previousDisplay = &GetDisplayToolCalls();
    const ViewToolCalls* previousView = &GetViewToolCalls();
    SetDisplayToolCalls(&display);
    SetViewToolCalls(&view);
    g_openBoxWindow = window;
    g_commits = 0;
    const int written = content->WriteTemplateFile(PathOf("open.sst").c_str(), 0);
    // The installed tables are locals of this test, so they are taken out before any assertion can
    // return and leave the program pointing at a dead stack frame.
    SetDisplayToolCalls(previousDisplay);
    SetViewToolCalls(previousView);
    g_openBoxWindow = nullptr;
    ASSERT_EQ(written, 0);
    EXPECT_EQ(g_commits, 1);
    const FileBytes file = this->Bytes("open.sst");
    ASSERT_EQ(Get32(file, 214), 1);
    EXPECT_EQ(file.substr(static_cast<size_t>(Get32(file, 278)) + 56, 5), std::string("typed", 5));
}

TEST_F(TemplateContentTest, ASavedPageWithTextBeingTypedCanBeSavedInPlace)
{
    textlayer::InstallTextLayer();
    std::unique_ptr<TemplateContent> content = NewContent(0, 432, 288);
    ASSERT_EQ(content->WriteTemplateFile(PathOf("typing.sst").c_str(), 0), 0);
    const FileBytes before = this->Bytes("typing.sst");
    ASSERT_EQ(Get32(before, 210), 0);
    CommandUiState state;
    // Save is off for the freshly written page, so the open box is what turns it on further down.
    content->UpdateSave(&state);
    EXPECT_EQ(state.enabled, 0);

    DisplayToolCalls display = GetDisplayToolCalls();
    display.isTextEditOpen = OpenBoxOnPanel;
    ViewToolCalls view = GetViewToolCalls();
    view.commitTextEdit = CommitOpenBox;
    const DisplayToolCalls* previousDisplay = &GetDisplayToolCalls();
    const ViewToolCalls* previousView = &GetViewToolCalls();
    SetDisplayToolCalls(&display);
    SetViewToolCalls(&view);
    g_openBoxWindow = content->GetPanelView(0)->GetWorkWindow();
    g_commits = 0;
    // Text typed into an open box is not in the page yet, but Save is
    // offered for it and writes it into the page's own file.
    content->UpdateSave(&state);
    const int enabled = state.enabled;
    // The command is given only when Save was offered, and the checks wait until the tables are
    // back in place. If Save is wrongly off, the test fails on its expectation with nothing left
    // installed.
    if (enabled != 0)
        content->OnCommand(kPageCommandSave);
    SetDisplayToolCalls(previousDisplay);
    SetViewToolCalls(previousView);
    g_openBoxWindow = nullptr;
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(g_commits, 1);
    const FileBytes after = this->Bytes("typing.sst");
    ASSERT_EQ(Get32(after, 210), 1);
    EXPECT_EQ(after.substr(static_cast<size_t>(Get32(after, 274)) + 56, 5), std::string("typed", 5));
    content->UpdateSave(&state);
    EXPECT_EQ(state.enabled, 0);
}

TEST_F(TemplateContentTest, TheThumbnailOfA510By340PanelIs95By63)
{
    std::unique_ptr<TemplateContent> content = NewContent(0, 432, 288);
    ASSERT_EQ(content->GetPanelImage(0)->width, 510);
    ASSERT_EQ(content->WriteTemplateFile(PathOf("thumb.sst").c_str(), 0), 0);
    const HFILE file = _lopen(PathOf("thumb.sst").c_str(), 0);
    int16_t width = 0, rowBytes = 0, height = 0, depth = 0;
    HGLOBAL block = ReadTemplateThumbnail(file, &width, &rowBytes, &height, &depth);
    _lclose(file);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(width, 95);
    EXPECT_EQ(height, 63);
    EXPECT_EQ(depth, 24);
    // The thumbnail comes back as a global memory block that the caller frees.
    GlobalFree(block);
}

// The thumbnail shows the panel as it prints: its text objects drawn into
// it, while the panel keeps them as objects over unchanged pixels.
TEST_F(TemplateContentTest, TheThumbnailShowsThePanelsTextAndThePanelKeepsItsObjects)
{
    textlayer::InstallTextLayer();
    textlayer::InstallTextLayerRender();
    std::unique_ptr<TemplateContent> content = NewContent(0, 432, 288); // 510 x 340 at 85 dpi
    ImageDescriptorRecord* image = content->GetPanelImage(0);
    ImageWindowRecord* window = content->GetPanelView(0)->GetWorkWindow();
    const uint8_t white[3] = {255, 255, 255};
    // The page is made white and redrawn before the text is added, so that any dark pixel in the
    // thumbnail must come from the text.
    content->GetPanelDatabase(0)->SetPageColor1(white);
    content->GetPanelView(0)->RedrawAll();
    content->GetPanelView(0)->Update(nullptr);
    TextStyle object;
    object.SetText("WWWWWW");
    object.SetRect(ShortRect(20, 20, 490, 320));
    // A negative height asks Windows for a character height of 200 pixels and not a cell height.
    // The reference height is the panel's own 340.
    object.logFont.height.Set(-200);
    object.referenceHeight.Set(340);
    const uint8_t black[4] = {0, 0, 0, 0};
    std::memcpy(object.textColor, black, 4);
    textlayer::StoreEditedText(window, &object);
    // Read after the text was stored, so equal pixels later mean that neither storing nor writing
    // burned the text into the picture.
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0], 0x07);
    const bool couldUndo = CanUndo(image);

    ASSERT_EQ(content->WriteTemplateFile(PathOf("text-thumb.sst").c_str(), 0), 0);
    const HFILE file = _lopen(PathOf("text-thumb.sst").c_str(), 0);
    int16_t width = 0, rowBytes = 0, height = 0, depth = 0;
    HGLOBAL block = ReadTemplateThumbnail(file, &width, &rowBytes, &height, &depth);
    _lclose(file);
    ASSERT_NE(block, nullptr);
    const auto* thumb = static_cast<const uint8_t*>(GlobalLock(block));
    // Looks at the first byte of each pixel; white gives 255 and the black letters less than 128.
    // Rows are stepped by rowBytes, since they may be longer than width x 3. The thumbnail has 95
    // x 63 = 5985 pixels, so 100 dark ones are a modest demand.
    int dark = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            dark += thumb[y * rowBytes + x * 3] < 128 ? 1 : 0;
    GlobalUnlock(block);
    GlobalFree(block);
    EXPECT_GT(dark, 100);
    EXPECT_EQ(ReadPlanePixels(image->planes[0], 0x07), before);
    EXPECT_EQ(textlayer::HasTextObjects(image), 1);
    // The version the text was drawn into for the thumbnail is gone: it is
    // no redo step of the panel's picture.
    EXPECT_EQ(CanUndo(image), couldUndo);
    EXPECT_FALSE(CanRedo(image));
}

TEST_F(TemplateContentTest, AWriteThatFailsLeavesTheOldFileByteForByte)
{
    std::unique_ptr<TemplateContent> content = NewContent(0, 432, 288);
    ASSERT_EQ(content->WriteTemplateFile(PathOf("keep.sst").c_str(), 0), 0);
    const FileBytes before = this->Bytes("keep.sst");
    const uint8_t red[3] = {255, 0, 0};
    // The colour change makes the new contents differ from the old ones, so a file that was
    // overwritten could not pass for the untouched one.
    content->GetPanelDatabase(0)->SetPageColor1(red);
    content->SetModified(1);
    {
        // The page needs 18333 bytes, so the write gets past the header and stops 56 bytes into
        // the thumbnail's pixels. The block ends the limit before the file is read back and
        // compared.
        vl::test::FileSizeLimit limit(400);
        ASSERT_TRUE(limit.Active());
        EXPECT_EQ(content->WriteTemplateFile(PathOf("keep.sst").c_str(), 0), -1);
    }
    EXPECT_EQ(g_reported, std::vector<int16_t>{kTemplateWriteFailed});
    EXPECT_EQ(this->Bytes("keep.sst"), before);
    EXPECT_EQ(content->IsModified(), 1);
    // Nothing is left beside it.
    int files = 0;
    // Any name that begins with keep.sst counts, so a half-written file beside it with something
    // added to the name would make the count 2.
    for (const auto& entry : std::filesystem::directory_iterator(temp_.Root()))
        files += entry.path().filename().string().rfind("keep.sst", 0) == 0 ? 1 : 0;
    EXPECT_EQ(files, 1);
}

// Saving over a page file replaces what it holds, not what it is: the file
// keeps its mode, a link to it stays a link and the file it names gets the
// page, and a file that may not be written is refused and left as it was.
TEST_F(TemplateContentTest, SavingOverAPageFileKeepsItsModeItsLinkAndItsProtection)
{
    namespace fs = std::filesystem;
    std::unique_ptr<TemplateContent> content = NewContent(0, 432, 288);
    const uint8_t red[3] = {255, 0, 0};

    ASSERT_EQ(content->WriteTemplateFile(PathOf("shared.sst").c_str(), 0), 0);
    // An unusual mode is chosen so that a newly created file wouldn't have it by chance.
    ASSERT_EQ(::chmod(PathOf("shared.sst").c_str(), 0604), 0);
    content->GetPanelDatabase(0)->SetPageColor1(red);
    ASSERT_EQ(content->WriteTemplateFile(PathOf("shared.sst").c_str(), 0), 0);
    EXPECT_EQ(fs::status(PathOf("shared.sst")).permissions(), fs::perms(0604));
    const FileBytes red1 = this->Bytes("shared.sst");

    ASSERT_EQ(content->WriteTemplateFile(PathOf("real.sst").c_str(), 0), 0);
    fs::create_symlink(PathOf("real.sst"), PathOf("link.sst"));
    const uint8_t green[3] = {0, 255, 0};
    content->GetPanelDatabase(0)->SetPageColor1(green);
    ASSERT_EQ(content->WriteTemplateFile(PathOf("link.sst").c_str(), 0), 0);
    EXPECT_TRUE(fs::is_symlink(PathOf("link.sst")));
    // The page was turned green before it was saved through the link, so the file behind the link
    // must now differ from the red bytes both files held before.
    EXPECT_TRUE(this->Bytes("real.sst") != red1);
    EXPECT_TRUE(this->Bytes("real.sst") == this->Bytes("link.sst"));

    ASSERT_EQ(::chmod(PathOf("shared.sst").c_str(), 0444), 0);
    content->SetModified(1);
    g_reported.clear();
    {
        // An account with full rights may write a file in spite of its mode, so the test is
        // skipped where the process can't be held to it. The block ends the restriction before the
        // checks.
        vl::test::HeldToFilePermissions held;
        if (!held.Active())
            GTEST_SKIP() << "file permissions cannot be held for this process";
        EXPECT_EQ(content->WriteTemplateFile(PathOf("shared.sst").c_str(), 0), -1);
    }
    EXPECT_EQ(g_reported, std::vector<int16_t>{kTemplateWriteFailed});
    EXPECT_TRUE(this->Bytes("shared.sst") == red1);
    EXPECT_EQ(fs::status(PathOf("shared.sst")).permissions(), fs::perms(0444));
    EXPECT_EQ(content->IsModified(), 1);
    // The complete set of names is compared, so a stray file with .sst in its name fails the test,
    // as does a missing one.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp_.Root()))
        if (entry.path().filename().string().find(".sst") != std::string::npos)
            names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"shared.sst", "real.sst", "link.sst"}));
}

TEST_F(TemplateContentTest, UndoFollowsTheCurrentPanelAndSaveEmptiesIt)
{
    std::unique_ptr<TemplateContent> content = NewContent(1, 432, 288);
    content->SetCurrentPanel(1);
    TemplateDatabase* page = content->GetPanelDatabase(1);
    page->SetToolMode(kToolRectFrame);
    // A drag with the frame tool adds one item to panel 1 and with it an undo step.
    page->OnButtonDown(ShortPoint(10, 10));
    page->OnMouseMove(ShortPoint(60, 60), 1);
    page->OnButtonUp(ShortPoint(60, 60));
    ASSERT_EQ(page->GetItemCount(), 1);
    CommandUiState state;
    content->UpdateUndo(&state);
    EXPECT_EQ(state.enabled, 1);
    content->SetCurrentPanel(0);
    content->UpdateUndo(&state);
    EXPECT_EQ(state.enabled, 0);
    // The command counts as handled even though there is nothing to undo for panel 0. The item
    // count shows that panel 1 was left alone.
    EXPECT_TRUE(content->OnCommand(kPageCommandUndo));
    EXPECT_EQ(page->GetItemCount(), 1); // not this panel's record
    content->SetCurrentPanel(1);
    EXPECT_TRUE(content->OnCommand(kPageCommandUndo));
    EXPECT_EQ(page->GetItemCount(), 0);
    content->UpdateRedo(&state);
    EXPECT_EQ(state.enabled, 1);
    EXPECT_TRUE(content->OnCommand(kPageCommandRedo));
    EXPECT_EQ(page->GetItemCount(), 1);

    ASSERT_EQ(content->WriteTemplateFile(PathOf("saved.sst").c_str(), 0), 0);
    content->UpdateUndo(&state);
    EXPECT_EQ(state.enabled, 0);
    // Saved under its name, Save writes in place.
    content->GetPanelDatabase(1)->SetModified(1);
    content->UpdateSave(&state);
    EXPECT_EQ(state.enabled, 1);
    content->OnCommand(kPageCommandSave);
    EXPECT_EQ(content->IsModified(), 0);
    // The four update methods share one signature, so they are called through member pointers.
    // With no item or text selected all four must be off.
    for (auto update : {&TemplateContent::UpdateCut, &TemplateContent::UpdateCopy, &TemplateContent::UpdatePaste,
                        &TemplateContent::UpdateDelete}) {
        (content.get()->*update)(&state);
        EXPECT_EQ(state.enabled, 0);
    }
}

// ---- Dialog 325 ----

class NewPageDialogTest : public TemplateContentTest {
protected:
    void SetUp() override
    {
        TemplateContentTest::SetUp();
        StartDialogHost();
        // The responder can be called again for a dialog that is still open, so each window is
        // answered once. It is noted before act runs because act pumps messages and may bring the
        // responder back in. Tests must set act before they open a dialog, since calling an empty
        // function throws.
        ui_.SetResponder([this](HWND modal) {
            if (answered_.count(modal) != 0)
                return false;
            answered_.insert(modal);
            act(modal);
            return true;
        });
    }
    void TearDown() override
    {
        // The host is stopped first, then the driver's failures are checked while the test can
        // still report them.
        StopDialogHost();
        EXPECT_TRUE(ui_.Failures().empty());
        TemplateContentTest::TearDown();
    }
    static std::string Text(HWND dialog, int id)
    {
        char text[32] = "";
        GetDlgItemText(dialog, id, text, sizeof text);
        return text;
    }
    void Choose(HWND dialog, int id, int index)
    {
        HWND combo = GetDlgItem(dialog, id);
        // CB_SETCURSEL changes the choice without telling the parent, so the CBN_SELCHANGE a
        // user's click would cause is sent by hand. Waiting until idle lets the dialog finish
        // refilling its fields before they are read.
        SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
        ui_.PumpUntilIdle();
    }

    std::function<void(HWND)> act;
    vl::platform::test::UiDriver ui_;
    std::set<HWND> answered_;
};

TEST_F(NewPageDialogTest, SizesShowInTheChosenUnitAndTheLayoutStaysChosenAfterCancel)
{
    SetNewPageSize(432, 288);
    std::string shownWidth, shownHeight, widthInPixels;
    act = [&](HWND dialog) {
        Choose(dialog, kNewPageUnitItem, 1); // inches
        shownWidth = Text(dialog, kNewPageWidthItem);
        shownHeight = Text(dialog, kNewPageHeightItem);
        // The layout is picked just before Cancel, and the test expects it to stay chosen: the
        // dialog answers 0 and the size keeps its 432 points, but the layout index is 5.
        Choose(dialog, kNewPageLayoutItem, 5);
        ui_.Click(GetDlgItem(dialog, IDCANCEL), 3, 3);
    };
    EXPECT_EQ(RunNewPageOptions(), 0);
    EXPECT_EQ(shownWidth, "6.00");
    EXPECT_EQ(shownHeight, "4.00");
    EXPECT_EQ(GetNewPageLayoutIndex(), 5);
    EXPECT_EQ(GetNewPageWidth(), 432);

    // Entered in inches, kept in points, held within 72 to 720.
    answered_.clear();
    act = [&](HWND dialog) {
        Choose(dialog, kNewPageUnitItem, 1);
        // At 72 points to the inch, 10 inches are 720, exactly the upper limit, and 1.5 inches are
        // 108.
        SetDlgItemText(dialog, kNewPageWidthItem, "10");
        SetDlgItemText(dialog, kNewPageHeightItem, "1.5");
        ui_.PumpUntilIdle();
        ui_.Click(GetDlgItem(dialog, IDOK), 3, 3);
    };
    EXPECT_EQ(RunNewPageOptions(), 1);
    EXPECT_EQ(GetNewPageWidth(), 720);
    EXPECT_EQ(GetNewPageHeight(), 108);
}

} // namespace
} // namespace template_test

namespace template_test {
namespace {

TEST_F(TemplateContentTest, EditClearTakesTheSelectedTextObjectWithAPageUndoAndSaveAsWritesThroughTheContent)
{
    textlayer::InstallTextLayer();
    std::unique_ptr<TemplateContent> content = NewContent(0, 432, 288);
    ImageWindowRecord* window = content->GetPanelView(0)->GetWorkWindow();
    TextStyle object;
    object.SetText("Hello");
    object.SetRect(ShortRect(20, 20, 120, 60));
    textlayer::StoreEditedText(window, &object);
    // Storing the text may have left an undo record of its own. It is emptied so that the record
    // checked after the clear command comes from that command.
    ClearTemplateUndo();
    CommandUiState state;
    // Delete is on because the object just stored is still the selected one.
    content->UpdateDelete(&state);
    EXPECT_EQ(state.enabled, 1);

    EXPECT_TRUE(content->OnCommand(kPageCommandClear));
    EXPECT_EQ(textlayer::HasTextObjects(window->image), 0);
    ASSERT_NE(GetTemplateUndoRecord(), nullptr);
    EXPECT_EQ(GetTemplateUndoRecord()->kind, kUndoTextLayer);
    content->UpdateUndo(&state);
    EXPECT_EQ(state.enabled, 1);
    content->OnCommand(kPageCommandUndo);
    ASSERT_EQ(textlayer::HasTextObjects(window->image), 1);
    {
        textlayer::LockedLayer layer(window->image, false);
        EXPECT_STREQ(layer->entries[0].GetText(), "Hello");
    }
    content->OnCommand(kPageCommandRedo);
    EXPECT_EQ(textlayer::HasTextObjects(window->image), 0);

    // The Save As of an image reaches the page's own writer.
    EXPECT_EQ(SaveTemplateDocument(content.get(), PathOf("as.sst").c_str(), 0), 0);
    TemplateContent read;
    EXPECT_EQ(ReadInto(read, "as.sst"), 1);
    EXPECT_EQ(content->IsUntitled(), 0);
}

// File information (32833): nothing for a page without a file; for a saved
// page, the dialog of its facts with the page size in points.
TEST_F(NewPageDialogTest, FileInformationShowsASavedPagesSizeInPoints)
{
    std::unique_ptr<TemplateContent> content = NewContent(0, 432, 288);
    int shown = 0;
    // Counts the dialogs as well as closing them, so the first command can be shown to open none
    // although it reports itself handled.
    act = [&](HWND dialog) {
        ++shown;
        ui_.Click(GetDlgItem(dialog, IDOK), 3, 3);
    };
    EXPECT_TRUE(content->OnCommand(kPageCommandFileInfo));
    EXPECT_EQ(shown, 0);

    const std::string path = temp_.Path("info.SST");
    ASSERT_EQ(content->WriteTemplateFile(path.c_str(), 0), 0);
    // The content is told its path before the command, which needs it to find the file's facts.
    content->SetFilePath(FilePath(path.c_str()));
    const ImageDescriptorRecord* image = content->GetPanelImage(content->GetCurrentPanel());
    ASSERT_NE(image, nullptr);
    // Falls back to 72 so that the division below can't be by zero. At 85 the expected size is 510
    // x 72 / 85 = 432 by 340 x 72 / 85 = 288 points.
    const int resolution = image->xResolution > 0 ? image->xResolution : 72;
    EXPECT_TRUE(content->OnCommand(kPageCommandFileInfo));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(GetFileInfoBlock().pageWidthPoints, image->width * 72 / resolution);
    EXPECT_EQ(GetFileInfoBlock().pageHeightPoints, image->height * 72 / resolution);
    // The page's file is read for its times and size.
    EXPECT_FALSE(GetFileInfoBlock().fileUnread);
    EXPECT_EQ(GetFileInfoBlock().size, this->Bytes("info.SST").size());
    EXPECT_NE(GetFileInfoBlock().times[1], 0);
}

} // namespace
} // namespace template_test
