// The image Open dialog driven through the test driver: its type rows, the
// type it starts on, the entry it hands back, the preview drawn once the
// selection rests, and the entry mode.
#include "formats/OpenImageDialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/FolderChooser.h"
#include "formats/ImageEntry.h"
#include "formats/MediaEntryFactory.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "model/JournalFileTag.h"
#include "model/MediaFile.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/TestDriver.h"
#include "services/EngineServices.h"
#include "services/Status.h"

namespace {

// The folder chooser host set up below reads and writes this string through callbacks that capture
// nothing, so it has to live outside the fixture. The pointer handed out holds until the next
// assignment.
std::string g_openWorkingFolder;
int g_openPreviewDraws = 0;
int g_openPreviewBuilds = 0;

// An image entry that counts how often it is asked to draw its thumbnail.
class OpenCountingEntry : public ImageEntry {
public:
    explicit OpenCountingEntry(const char* path) : ImageEntry(path) {}
    int DrawThumbnailOrBuild(ImageWindowRecord*, RECT*, int build) override
    {
        // A drawing that also asks for a build would blur the two counters, so it fails the test
        // here.
        EXPECT_EQ(build, 0);
        ++g_openPreviewDraws;
        return 0;
    }
    int BuildThumbnail() override
    {
        ++g_openPreviewBuilds;
        return 1;
    }
};

MediaFile* OpenCountingLookup(const char* path)
{
    const std::string name(path);
    // The entry is new and belongs to the caller. The choice goes by the ending, so the BMP files
    // the tests write under .cnt names become counting entries.
    return name.ends_with(".cnt") ? new OpenCountingEntry(path) : nullptr;
}

TEST(OpenTypeRowsTest, RowsPatternsAndTheEntryMode)
{
    const std::vector<OpenTypeRow> rows = BuildOpenTypeList(false);
    std::vector<int16_t> types;
    for (const OpenTypeRow& row : rows)
        types.push_back(row.type);
    // Seventeen rows, and later tests lean on their places: index 12 is type 0, index 14 is type
    // -1 and index 16 is type -2. Dialog rows count from 1, so index 12 is shown as row 13.
    EXPECT_EQ(types, (std::vector<int16_t>{23, 100, 7, 202, 3, 28, 6, 11, 20, 4, 2, 24, 0, 101, -1, -3, -2}));
    EXPECT_EQ(rows[0].pattern, "*.ALB;*.SHW"); // no resource library: the album's own extension
    EXPECT_EQ(rows[10].pattern, "*.PCX;*.PCC");
    EXPECT_EQ(rows[15].pattern, "*.AVI;*.BMP;*.EPS;*.FPX;*.GIF;*.JPG;*.PCD;*.PCT;*.PCX;*.PCC;*.PSD;*.TIF;*.WAV");
    EXPECT_EQ(rows[16].pattern,
              "*.ALB;*.SHW;*.AVI;*.BMP;*.COL;*.EPS;*.FPX;*.GIF;*.JPG;*.PCD;*.PCT;*.PCX;*.PCC;*.PSD;*.TIF;*.WAV");

    types.clear();
    for (const OpenTypeRow& row : BuildOpenTypeList(true))
        types.push_back(row.type);
    // The entry mode drops 23, 100, 202 and 101 and keeps the order of the rest, which leaves 13
    // rows and puts -3 at index 11.
    EXPECT_EQ(types, (std::vector<int16_t>{7, 3, 28, 6, 11, 20, 4, 2, 24, 0, -1, -3, -2}));

    // Descriptions are cut to 63 characters; the patterns stay whole.
    const std::string filter = BuildOpenFilterText(rows);
    std::vector<std::string> parts;
    // The text is a run of NUL-ended strings, a description and a pattern for a row, closed by an
    // empty string. Each step skips one string and its NUL, and the empty string stops the loop.
    for (size_t at = 0; at < filter.size() && filter[at] != '\0'; at += parts.back().size() + 1)
        parts.emplace_back(filter.c_str() + at);
    ASSERT_EQ(parts.size(), rows.size() * 2);
    // Row 16 takes strings 2 * 16 = 32 and 33. Its description is the pattern itself cut short, so
    // the pair shows the limit touching the one and not the other.
    EXPECT_EQ(parts[32], rows[16].pattern.substr(0, 63));
    EXPECT_EQ(parts[33], rows[16].pattern);
    // The length 2 is passed because a plain literal would end at its first NUL and compare as
    // empty.
    EXPECT_EQ(filter.substr(filter.size() - 2), std::string("\0\0", 2));
}

TEST(OpenFileNamePartTest, SplitsAfterTheLastSeparatorOrALeadingDriveOnly)
{
    struct Case {
        const char* path;
        const char* name;
    };
    // A colon splits the name as part of a leading drive: C:beach.tif loses its drive, while 10:30
    // beach.tif keeps its colon after the slash. Slash and backslash both count as separators, and
    // a path that ends in one has an empty name.
    for (const Case& c : {Case{"/photos/beach.tif", "beach.tif"}, Case{"C:\\Photos\\beach.tif", "beach.tif"},
                          Case{"C:beach.tif", "beach.tif"}, Case{"/photos/10:30 beach.tif", "10:30 beach.tif"},
                          Case{"beach.tif", "beach.tif"}, Case{"/photos/", ""}, Case{"", ""},
                          Case{"mixed\\dir/name", "name"}}) {
        EXPECT_STREQ(FindFileNamePart(c.path), c.name) << c.path;
    }
    EXPECT_EQ(FindFileNamePart(nullptr), nullptr);
}

TEST(OpenPreviewRectTest, TheControlMadeSquareAndInsetByTwo)
{
    struct Case {
        RECT client;
        RECT square;
    };
    // For 100 by 60 the square has side 60, so 40 spare pixels split into 20 on either side and
    // the inset of 2 gives 22 to 78. For 61 by 50 the 11 spare pixels split 6 before and 5 after:
    // 6 + 2 = 8 and 6 + 50 - 2 = 54. The last case shows that a client area not starting at 0
    // keeps its offset.
    for (const Case& c : {Case{{0, 0, 100, 60}, {22, 2, 78, 58}}, Case{{0, 0, 61, 50}, {8, 2, 54, 48}},
                          Case{{0, 0, 50, 61}, {2, 8, 48, 54}}, Case{{10, 20, 50, 60}, {12, 22, 48, 58}}}) {
        const RECT r = GetPreviewRect(c.client);
        EXPECT_EQ(r.left, c.square.left);
        EXPECT_EQ(r.top, c.square.top);
        EXPECT_EQ(r.right, c.square.right);
        EXPECT_EQ(r.bottom, c.square.bottom);
    }
}

// Runs the dialog against a driven window system, with a program resource library, an owner window
// and a folder chooser host. A test installs a responder first and then opens the dialog; the
// responder acts inside that call, so what it saw is stored and checked after the dialog returns.
class OpenImageDialogTest : public vl::test::CodecEngineTest {
protected:
    void SetUp() override
    {
        CodecEngineTest::SetUp();
        resources_ = vl::test::LoadProgramResources();
        ASSERT_NE(resources_, nullptr);
        InitEngineServices(resources_, "Velluna", "");
        owner_ = vl::test::MakeOwnerWindow("Main", 20, 20, 400, 300);
        SetEngineOwnerWindow(owner_);
        g_openWorkingFolder = Folder();
        g_openPreviewDraws = 0;
        g_openPreviewBuilds = 0;
        FolderChooserHost host;
        host.workingFolder = [] { return g_openWorkingFolder.c_str(); };
        host.setWorkingFolder = [](const char* folder) { g_openWorkingFolder = folder; };
        SetFolderChooserHost(host);
        // The remembered type outlives a dialog and a test, so it is put back to -2 both here and
        // in TearDown.
        SetRememberedOpenType(-2);
    }
    void TearDown() override
    {
        SetMediaEntryLookup(nullptr);
        SetFolderChooserHost({});
        SetRememberedOpenType(-2);
        SetEngineOwnerWindow(nullptr);
        EXPECT_TRUE(ui_.Failures().empty());
        vl::platform::test::ResetWindowSystem();
        // The services are started again without a library before FreeLibrary, so they do not go
        // on using a module that is gone.
        InitEngineServices(nullptr, "Velluna", "");
        FreeLibrary(resources_);
        CodecEngineTest::TearDown();
    }
    // Writes a picture 3 wide and 2 high as BMP data whatever the name says, so a .tif or .cnt
    // name picks the row that lists the file while the content stays readable.
    std::string WriteBmp(const std::string& name) const
    {
        vl::test::BmpFields f;
        f.width = 3;
        f.height = 2;
        f.rows = vl::test::CodecBytes(24, 0x40);
        return vl::test::WriteBytes(Path(name), vl::test::MakeBmp(f));
    }
    std::string Folder() const
    {
        const std::string any = Path("x");
        // The path ends in a separator and the x, so cutting two characters leaves the folder
        // without a trailing separator, the form the working folder is compared in.
        return any.substr(0, any.size() - 2);
    }
    // The shown type's text, then picks row `row` (0: keep) and opens `name`.
    void OpenByName(const std::string& name, int row = 0)
    {
        // The name and row are captured by copy because the responder runs later, when the dialog
        // comes up and this call has returned. One responder serves both the file dialog and a
        // message box that goes with it.
        ui_.SetResponder([this, name, row](HWND dialog) {
            // The type list tells the two apart: a message box has no cmb1. Its text is kept for
            // the test and OK closes it, since a box left open would hold up the call that showed
            // it.
            if (GetDlgItem(dialog, cmb1) == nullptr) {
                // A message box.
                char text[512] = "";
                GetDlgItemText(dialog, 0xFFFF, text, sizeof text);
                boxes_.push_back(text);
                SendMessage(dialog, WM_COMMAND, IDOK, 0);
                return true;
            }
            HWND types = GetDlgItem(dialog, cmb1);
            // CB_GETCURSEL counts from 0, the rows here from 1. Row, title and name are read
            // before anything is changed, so they show what the dialog started with.
            shownRow_ = static_cast<int>(SendMessage(types, CB_GETCURSEL, 0, 0)) + 1;
            char title[128] = "";
            GetWindowText(dialog, title, sizeof title);
            title_ = title;
            char nameShown[260] = "";
            GetDlgItemText(dialog, edt1, nameShown, sizeof nameShown);
            nameShown_ = nameShown;
            if (row > 0) {
                SendMessage(types, CB_SETCURSEL, static_cast<WPARAM>(row - 1), 0);
                // CB_SETCURSEL sends no notification itself, so the dialog would not learn of the
                // new row without this message.
                SendMessage(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
            }
            SetDlgItemText(dialog, edt1, name.c_str());
            SendMessage(dialog, WM_COMMAND, IDOK, 0);
            return true;
        });
    }

    vl::platform::test::UiDriver ui_;
    HMODULE resources_ = nullptr;
    HWND owner_ = nullptr;
    int shownRow_ = 0;
    std::string title_;
    std::string nameShown_;
    // Texts pile up over several dialogs, so a test that checks more than one run clears this in
    // between.
    std::vector<std::string> boxes_;
};

TEST_F(OpenImageDialogTest, StartsOnEveryListedTypeThenOnTheTypeLastOpenedThrough)
{
    const std::string photo = WriteBmp("photo.bmp");
    OpenByName("photo.bmp");
    // The bare name is resolved against the working folder, and the returned entry belongs to the
    // caller.
    std::unique_ptr<MediaFile> entry(ShowImageOpenDialog());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(shownRow_, 17); // every listed type
    EXPECT_EQ(nameShown_, BuildOpenTypeList(false)[16].pattern);
    EXPECT_EQ(title_, "Open");
    EXPECT_EQ(entry->GetKind(), kEntryKindImage);
    EXPECT_STREQ(entry->GetPathText(), photo.c_str());
    // The row is remembered, not the file's own type: a BMP opened through row 17 leaves -2.
    EXPECT_EQ(GetRememberedOpenType(), -2);

    // Opened through the TIFF row (13th): the next dialog starts there.
    std::filesystem::create_directories(Path("sub"));
    const std::string inSub = WriteBmp("sub/scan.tif");
    OpenByName(inSub, 13);
    entry.reset(ShowImageOpenDialog());
    ASSERT_NE(entry, nullptr);
    // The file holds BMP data, yet 0 is kept, the type of row 13.
    EXPECT_EQ(GetRememberedOpenType(), 0);
    EXPECT_EQ(g_openWorkingFolder, Path("sub"));
    OpenByName(inSub);
    entry.reset(ShowImageOpenDialog());
    EXPECT_EQ(shownRow_, 13);
    EXPECT_EQ(nameShown_, "*.TIF");
}

// Slide shows open through File Open: the row of albums and slide shows and
// the row of every known type list them beside the pictures.
TEST_F(OpenImageDialogTest, SlideShowsAreListedWithTheKnownFiles)
{
    const std::string photo = WriteBmp("photo.bmp");
    vl::test::WriteBytes(Path("trip.shw"), vl::test::CodecBytes(26, 0));
    vl::test::WriteBytes(Path("notes.txt"), vl::test::CodecBytes(10, 'x'));
    struct Listed {
        int row;
        bool photo, show, notes;
    };
    std::vector<Listed> seen;
    ui_.SetResponder([&](HWND dialog) {
        HWND types = GetDlgItem(dialog, cmb1);
        HWND list = GetDlgItem(dialog, lst1);
        const auto listed = [&](const char* name) {
            // -1 searches from the top, and a name not found answers LB_ERR, which is negative.
            return SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name)) >= 0;
        };
        // The row shown first (every known type), then the first row.
        for (const int row : {-1, 0}) {
            if (row >= 0) {
                SendMessage(types, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
                SendMessage(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
                ui_.PumpUntilIdle();
            }
            seen.push_back({static_cast<int>(SendMessage(types, CB_GETCURSEL, 0, 0)), listed("photo.bmp"),
                            listed("trip.shw"), listed("notes.txt")});
        }
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    EXPECT_EQ(ShowImageOpenDialog(), nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].row, 16); // all known files
    EXPECT_TRUE(seen[0].photo);
    EXPECT_TRUE(seen[0].show);
    EXPECT_FALSE(seen[0].notes);
    EXPECT_EQ(seen[1].row, 0); // albums and slide shows
    EXPECT_FALSE(seen[1].photo);
    EXPECT_TRUE(seen[1].show);
    EXPECT_FALSE(seen[1].notes);
    EXPECT_EQ(GetRememberedOpenType(), -2);
}

TEST_F(OpenImageDialogTest, AFileNoKindAcceptsIsSaidAndCancels)
{
    vl::test::WriteBytes(Path("notes.txt"), vl::test::CodecBytes(10, 'x'));
    OpenByName("notes.txt");
    EXPECT_EQ(ShowImageOpenDialog(), nullptr);
    // The responder ran twice, for the dialog and for the box; the box names the file without its
    // folder.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "notes.txt is not in a format Velluna reads.");
    EXPECT_EQ(GetRememberedOpenType(), -2);
}

// A picture in folders deeper than a chosen name may be long: the dialog
// cannot hand the name back, and the user is told so instead of the choice
// being taken for a cancel. Either way nothing opens, and a later choice
// with a name that fits opens as usual.
TEST_F(OpenImageDialogTest, AChosenNameTooLongToHandBackIsSaidNotTakenForACancel)
{
    std::string deep = "folders";
    // The folder alone reaches at least 280 characters, so the full name is sure to pass the 260
    // of a MAX_PATH buffer, which must also hold the ending NUL.
    while (Path(deep).size() < 280)
        deep += "/a_folder_with_a_long_name";
    std::filesystem::create_directories(Path(deep));
    const std::string photo = WriteBmp(deep + "/photo.bmp");
    ASSERT_GE(photo.size(), 260u);

    OpenByName(photo);
    EXPECT_EQ(ShowImageOpenDialog(), nullptr);
    EXPECT_EQ(vl::test::CodecReports(), (std::vector<std::pair<int16_t, int16_t>>{{kStatusNameTooLong, 0}}));
    EXPECT_EQ(GetRememberedOpenType(), -2);
    // Neither the type nor the folder moves, although OK was pressed.
    EXPECT_EQ(g_openWorkingFolder, Folder());

    // The same for an entry's file: the entry keeps its own.
    const std::string old = WriteBmp("old.bmp");
    ImageEntry entry(old.c_str());
    vl::test::CodecReports().clear();
    OpenByName(photo);
    EXPECT_EQ(ChooseImageFileForEntry(&entry), 0);
    EXPECT_EQ(vl::test::CodecReports(), (std::vector<std::pair<int16_t, int16_t>>{{kStatusNameTooLong, 0}}));
    EXPECT_STREQ(entry.GetPathText(), old.c_str());

    // A cancel says nothing.
    vl::test::CodecReports().clear();
    ui_.SetResponder([](HWND dialog) {
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    EXPECT_EQ(ShowImageOpenDialog(), nullptr);
    EXPECT_TRUE(vl::test::CodecReports().empty());

    const std::string near = WriteBmp("near.bmp");
    OpenByName(near);
    std::unique_ptr<MediaFile> opened(ShowImageOpenDialog());
    ASSERT_NE(opened, nullptr);
    EXPECT_STREQ(opened->GetPathText(), near.c_str());
    EXPECT_TRUE(vl::test::CodecReports().empty());
}

TEST_F(OpenImageDialogTest, FastSelectionChangesDrawThePreviewOnceAfterTheSelectionRests)
{
    for (const char* name : {"a.cnt", "b.cnt", "c.cnt"})
        WriteBmp(name);
    SetMediaEntryLookup(OpenCountingLookup);
    // -1 cannot come from a counter, so a responder that never ran fails the checks below.
    int drawsWhileMoving = -1, drawsAfterRest = -1;
    ui_.SetResponder([&](HWND dialog) {
        HWND list = GetDlgItem(dialog, lst1);
        auto select = [&](const char* name) {
            const LRESULT index = SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                              reinterpret_cast<LPARAM>(name));
            EXPECT_GE(index, 0) << name;
            SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(lst1, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
            ui_.PumpUntilIdle();
            // The clock moves by exactly the double-click time, which must not yet count as rest.
            // The next selection has to start the wait anew, or the time from the one before would
            // add up and draw.
            ui_.AdvanceClock(GetDoubleClickTime());
            ui_.PumpUntilIdle();
        };
        // Every file listed: the last row.
        HWND types = GetDlgItem(dialog, cmb1);
        SendMessage(types, CB_SETCURSEL, 14, 0);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
        ui_.PumpUntilIdle();
        select("a.cnt");
        select("b.cnt");
        select("c.cnt");
        drawsWhileMoving = g_openPreviewDraws;
        // This takes the clock past the wait, so the preview of c.cnt falls due, while a.cnt and
        // b.cnt never got theirs.
        ui_.AdvanceClock(GetDoubleClickTime() + 1);
        ui_.PumpUntilIdle();
        drawsAfterRest = g_openPreviewDraws;
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
        return true;
    });
    std::unique_ptr<MediaFile> entry(ShowImageOpenDialog());
    EXPECT_EQ(drawsWhileMoving, 0);
    EXPECT_EQ(drawsAfterRest, 1);
    // The preview's entry is the one handed back.
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(dynamic_cast<OpenCountingEntry*>(entry.get()), nullptr);
    EXPECT_STREQ(entry->GetPathText(), Path("c.cnt").c_str());
}

TEST_F(OpenImageDialogTest, ChoosingForAnEntryListsPicturesOnlyAndCopiesTheNewFilesProperties)
{
    const std::string old = WriteBmp("old.bmp");
    const std::string replacement = WriteBmp("new.bmp");
    ImageEntry entry(old.c_str());
    OpenByName("new.bmp");
    EXPECT_EQ(ChooseImageFileForEntry(&entry), 1);
    EXPECT_EQ(shownRow_, 12); // -3 stands for a remembered -2
    EXPECT_EQ(title_, "Open a file for old.bmp");
    EXPECT_STREQ(entry.GetPathText(), replacement.c_str());
    // The entry takes over the new file's size and type, 3 by 2 and 7, and not just its path.
    EXPECT_EQ(entry.GetWidth(), 3);
    EXPECT_EQ(entry.GetHeight(), 2);
    EXPECT_EQ(entry.GetFileType(), 7);

    ui_.SetResponder([](HWND dialog) {
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    EXPECT_EQ(ChooseImageFileForEntry(&entry), 0);
    EXPECT_STREQ(entry.GetPathText(), replacement.c_str());

    // The type shown for a remembered -2 is not remembered itself: a
    // cancelled run leaves the remembered type as it was.
    SetRememberedOpenType(-2);
    EXPECT_EQ(ChooseImageFileForEntry(&entry), 0);
    EXPECT_EQ(GetRememberedOpenType(), -2);

    // An entry naming only a folder (a fill tile not chosen yet) has no
    // name to put in the title.
    ImageEntry unnamed((Folder() + "/").c_str());
    OpenByName("new.bmp");
    EXPECT_EQ(ChooseImageFileForEntry(&unnamed), 1);
    EXPECT_EQ(title_, "Open");
}

// A journal, a slide show or a catalog opens through File Open, but holds no
// picture for an entry (Paste from File, a pattern tile): choosing one there
// is refused with a box, and the entry keeps its file.
TEST_F(OpenImageDialogTest, AFileThatOpensElsewhereIsRefusedForAnEntryWithABox)
{
    const std::string old = WriteBmp("old.bmp");
    // A whole journal: its tag block, as the program writes it.
    std::vector<uint8_t> journal(1783, 0);
    // 0x06F7, stored low byte first, is 1783, the length of the block itself; the tag follows at
    // offset 2.
    journal[0] = 0xF7;
    journal[1] = 0x06;
    std::memcpy(journal.data() + 2, kJournalTag, sizeof kJournalTag);
    journal[34] = 1;
    journal[36] = 2;
    vl::test::WriteBytes(Path("edits.jnl"), journal);
    vl::test::WriteBytes(Path("trip.shw"), vl::test::CodecBytes(26, 0));

    for (const char* name : {"edits.jnl", "trip.shw"}) {
        ImageEntry entry(old.c_str());
        boxes_.clear();
        OpenByName(name);
        EXPECT_EQ(ChooseImageFileForEntry(&entry), 0) << name;
        EXPECT_EQ(boxes_, std::vector<std::string>{"Velluna does not know how to open this file."}) << name;
        EXPECT_STREQ(entry.GetPathText(), old.c_str()) << name;
    }

    // File Open takes the journal.
    boxes_.clear();
    // The same file that was refused above opens here, so the refusal depends on the choice being
    // for an entry.
    OpenByName("edits.jnl");
    std::unique_ptr<MediaFile> opened(ShowImageOpenDialog());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetKind(), kEntryKindJournal);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(OpenImageDialogTest, TheButtonBuildsThePreviewFromTheFileAndCancelHandsBackNothing)
{
    WriteBmp("a.cnt");
    SetMediaEntryLookup(OpenCountingLookup);
    int buildsBefore = -1, buildsAfter = -1;
    bool extrasHidden = false;
    ui_.SetResponder([&](HWND dialog) {
        HWND types = GetDlgItem(dialog, cmb1);
        // Index 14 is the row of type -1, whose list holds a.cnt.
        SendMessage(types, CB_SETCURSEL, 14, 0);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
        ui_.PumpUntilIdle();
        HWND list = GetDlgItem(dialog, lst1);
        const LRESULT index =
            SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("a.cnt"));
        SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(lst1, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        ui_.PumpUntilIdle();
        // Visibility has to be read while the dialog is open.
        extrasHidden = !IsWindowVisible(ui_.FindById(dialog, kOpenExtraItemFirstId)) &&
                       !IsWindowVisible(ui_.FindById(dialog, kOpenExtraItemSecondId));
        // The clock is not moved in this test, so the build counted after this comes from the
        // click and not from a selection at rest.
        buildsBefore = g_openPreviewBuilds;
        ui_.Click(ui_.FindById(dialog, kOpenMakePreviewId), 3, 3);
        ui_.PumpUntilIdle();
        buildsAfter = g_openPreviewBuilds;
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    EXPECT_EQ(ShowImageOpenDialog(), nullptr);
    EXPECT_TRUE(extrasHidden);
    EXPECT_EQ(buildsBefore, 0);
    EXPECT_EQ(buildsAfter, 1);
    // Cancel leaves the remembered type alone.
    EXPECT_EQ(GetRememberedOpenType(), -2);
}

} // namespace
