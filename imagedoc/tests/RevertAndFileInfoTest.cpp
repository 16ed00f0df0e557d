// Revert through its dialog, the restore-from-file brush's loader, and the
// file information dialogs: sizes, page sizes, format names, the untitled
// image, Photo CD descriptions and large files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>

#include "formats/ImageEntry.h"
#include "formats/MediaEntryFactory.h"
#include "formats/codec/CodecFrame.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "imagedoc/FileInformation.h"
#include "imagedoc/ImageRevert.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/LoadedImageEntry.h"
#include "imagedoc/tests/DisplayToolRecorder.h"
#include "imagedoc/tests/EditToolRecorder.h"
#include "imagedoc/tests/ViewToolRecorder.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "model/FileTypeCodes.h"
#include "model/JournalOperationRecord.h"
#include "model/PhotoCdRecords.h"
#include "model/UndoStore.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Files.h"
#include "platform/win/Locale.h"
#include "platform/win/Memory.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"
#include "services/DateTime.h"
#include "services/DialogKit.h"
#include "services/EngineServices.h"

namespace imagedoc_test {
namespace {

// Tiled images alive now: every slot that can be selected.
int RevertLiveTmmImages()
{
    const int16_t current = TmmGetCurrentImage();
    int live = 0;
    for (int16_t handle = 8; handle <= 2048; handle = static_cast<int16_t>(handle + 8))
        live += TmmSelectImage(handle) >= 0 ? 1 : 0;
    if (current > 0)
        TmmSelectImage(current);
    return live;
}

class RevertAndFileInfoTest : public ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        InstallCodecFrame();
        StartDialogHost();
        SetPreferenceUnits(2);
    }
    void TearDown() override
    {
        StopDialogHost();
        EXPECT_TRUE(ui_.Failures().empty());
        ImageDocTest::TearDown();
    }

    // A 9 x 7 colour picture in a BMP file.
    // The Revert question is answered with `answer`.
    void AnswerRevertWith(int answer)
    {
        ui_.SetResponder([answer](HWND dialog) {
            SendMessage(dialog, WM_COMMAND, answer, 0);
            return true;
        });
    }
    // Revert answered with OK where the file can no longer be read, the
    // boxes and reports counted afresh; the image the document held before.
    ImageDescriptorRecord* RevertWhereTheFileFails(CVellunaMFCDoc* document, ImageWindowRecord* window)
    {
        AnswerRevertWith(IDOK);
        app_->boxes.clear();
        app_->answers = {IDOK};
        reported_.clear();
        document->RefreshImageWindow();
        ImageDescriptorRecord* before = document->GetImage();
        ShowRevertDialog(window);
        return before;
    }
    // The file's headers stay, its pixels go.
    static void CutShort(const std::string& path)
    {
        std::vector<uint8_t> bytes = vl::test::ReadBytes(path);
        bytes.resize(60);
        vl::test::WriteBytes(path, bytes);
    }
    std::string WritePicture(const std::string& name)
    {
        vl::test::BmpFields f;
        f.width = 9;
        f.height = 7;
        f.rows = vl::test::PatternBytes(9 * 7 * 3, 5);
        return vl::test::WriteBytes(temp_.Path(name), vl::test::MakeBmp(f));
    }
    // A journal file named `name` of the picture `source` with one
    // orientation item for each code; its path, empty when it could not be
    // made.
    std::string WriteOrientationJournal(const std::string& source, const std::string& name,
                                        std::initializer_list<uint16_t> codes)
    {
        ImageEntry sourceEntry(source.c_str());
        if (sourceEntry.IdentifyFile() != 1)
            return {};
        std::unique_ptr<JournalDocument> recorded(JournalDocument::ConstructFromEntry(&sourceEntry));
        if (recorded == nullptr)
            return {};
        for (uint16_t code : codes)
            if (recorded->GetOperationList()->AddOperation(0x87, kJournalOrientation, code, 0, nullptr) != 0)
                return {};
        const std::string path = temp_.Path(name);
        const HFILE file = _lcreat(path.c_str(), 0);
        if (file == HFILE_ERROR)
            return {};
        const int16_t written = recorded->WriteJournalFile(file, 0);
        _lclose(file);
        return written == 0 ? path : std::string();
    }
    // A document opened from the journal at `path`, as File > Open opens
    // one; null (with a failure) when it did not open.
    CVellunaMFCDoc* OpenJournal(const std::string& path)
    {
        MediaFile* opening = CreateMediaEntryForPath(path.c_str());
        if (opening == nullptr || opening->GetKind() != kEntryKindJournal) {
            ADD_FAILURE() << path << " gave no journal entry";
            delete opening;
            return nullptr;
        }
        SetPendingOpenEntry(opening);
        auto* document = new CVellunaMFCDoc;
        if (!document->OnOpenDocument(path.c_str())) {
            ADD_FAILURE() << path << " did not open";
            return nullptr;
        }
        return document;
    }
    // Its pixels as red, green, blue, top row first (the file holds blue,
    // green, red).
    static std::vector<uint8_t> PicturePixels()
    {
        std::vector<uint8_t> rgb = vl::test::PatternBytes(9 * 7 * 3, 5);
        for (size_t i = 0; i < rgb.size(); i += 3)
            std::swap(rgb[i], rgb[i + 2]);
        return rgb;
    }
    CVellunaMFCDoc* OpenFile(const std::string& path)
    {
        auto* document = new CVellunaMFCDoc;
        EXPECT_EQ(document->PrepareOpenFromPath(path.c_str()), 1);
        if (!document->OnOpenDocument(path.c_str())) {
            delete document;
            return nullptr;
        }
        document->SetPathName(path.c_str(), TRUE);
        return document;
    }
    static void Scribble(ImageDescriptorRecord* image)
    {
        ASSERT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
        ASSERT_EQ(TmmFillPixelRect(0x00FFFFFF, 0, 0, image->height, image->width, 0x07), kTmmOk);
        image->changed = 1;
    }
    // The text of every item of the modal dialog when it comes up; then OK.
    void ReadDialogThenOk(std::map<int, std::string>* texts)
    {
        ui_.SetResponder([texts](HWND dialog) {
            for (int id = 400; id <= 430; ++id)
                if (HWND item = GetDlgItem(dialog, id)) {
                    char text[256] = "";
                    GetWindowText(item, text, sizeof text);
                    (*texts)[id] = text;
                }
            SendMessage(dialog, WM_COMMAND, IDOK, 0);
            return true;
        });
    }
    static std::map<int, std::string> Items(const FileInfoBlock& block)
    {
        std::map<int, std::string> items;
        for (const FileInfoItem& item : BuildFileInfoItems(block))
            items[item.id] = item.text;
        return items;
    }

    ScopedEditToolRecorder tools_;
    vl::platform::test::UiDriver ui_;
};

TEST_F(RevertAndFileInfoTest, RevertNeedsAChangedImageThatHasAFile)
{
    ImageWindowRecord window;
    ImageDescriptorRecord image;
    struct Case {
        int16_t untitled;
        int32_t changed;
        bool can;
    };
    for (const Case& c : {Case{3, 1, false}, Case{0, 0, false}, Case{3, 0, false}, Case{0, 1, true}}) {
        image.untitledNumber = c.untitled;
        image.changed = c.changed;
        window.image = &image;
        EXPECT_EQ(CanRevert(&window), c.can) << c.untitled << " " << c.changed;
    }
    window.image = nullptr;
    EXPECT_FALSE(CanRevert(&window));
    EXPECT_FALSE(CanRevert(nullptr));
}

TEST_F(RevertAndFileInfoTest, OkReadsTheFileAgainAndSizesTheWindowCancelChangesNothing)
{
    CVellunaMFCDoc* document = OpenFile(WritePicture("beach.bmp"));
    ASSERT_NE(document, nullptr);
    TestImageView* view = AttachView(document);
    ImageWindowRecord* window = view->core.GetImageWindow();
    window->zoomNumerator = 1;
    window->zoomDenominator = 2;
    window->zoomedWidth = window->zoomedHeight = 999;
    const std::vector<uint8_t> stored = PicturePixels();
    ASSERT_EQ(Pixels(document->GetImage()->planes[0], 0x07), stored);
    Scribble(document->GetImage());
    const std::vector<uint8_t> scribbled = Pixels(document->GetImage()->planes[0], 0x07);
    ASSERT_NE(scribbled, stored);

    AnswerRevertWith(IDCANCEL);
    // The Revert command fetches the document's window first.
    document->RefreshImageWindow();
    ImageDescriptorRecord* before = document->GetImage();
    ShowRevertDialog(window);
    EXPECT_EQ(document->GetImage(), before);
    EXPECT_EQ(Pixels(before->planes[0], 0x07), scribbled);
    EXPECT_EQ(before->changed, 1);
    EXPECT_EQ(window->zoomedWidth, 999);
    EXPECT_TRUE(tools_.log().calls.empty());

    const int updates = view->updates;
    AnswerRevertWith(IDOK);
    ShowRevertDialog(window);
    EXPECT_EQ(tools_.log().calls, std::vector<std::string>{"paint 8450"});
    EXPECT_EQ(tools_.log().windows, std::vector<ImageWindowRecord*>{window});
    ImageDescriptorRecord* reverted = document->GetImage();
    ASSERT_NE(reverted, nullptr);
    EXPECT_EQ(window->image, reverted);
    EXPECT_EQ(Pixels(reverted->planes[0], 0x07), stored);
    EXPECT_EQ(reverted->changed, 0);
    EXPECT_EQ(window->zoomedWidth, 4);  // 9 at 1:2
    EXPECT_EQ(window->zoomedHeight, 3); // 7 at 1:2
    EXPECT_GT(view->updates, updates);
    Close(document);
}

// A text box open over the picture closes when the picture is reverted (its
// text goes with the picture thrown away); Cancel leaves it open.
TEST_F(RevertAndFileInfoTest, RevertClosesAnOpenTextBoxCancelLeavesItOpen)
{
    CVellunaMFCDoc* document = OpenFile(WritePicture("note.bmp"));
    ASSERT_NE(document, nullptr);
    TestImageView* view = AttachView(document);
    ImageWindowRecord* window = view->core.GetImageWindow();
    Scribble(document->GetImage());
    ScopedDisplayToolRecorder display;
    ScopedViewToolRecorder viewTools;
    display.log().textEditOpen = 1;
    document->RefreshImageWindow();

    for (const int answer : {IDCANCEL, IDOK}) {
        AnswerRevertWith(answer);
        ShowRevertDialog(window);
        EXPECT_EQ(viewTools.log().commits, answer == IDOK ? 1 : 0) << answer;
    }
    EXPECT_EQ(document->GetImage()->changed, 0);
    Close(document);
}

// A file gone since it was opened, or cut short since, cannot be read
// again: OK says why, and the picture keeps its changes.
TEST_F(RevertAndFileInfoTest, RevertOfAFileGoneOrCutShortSaysWhyAndKeepsTheChanges)
{
    for (const bool gone : {true, false}) {
        SCOPED_TRACE(gone ? "gone" : "cut short");
        const std::string path = WritePicture(gone ? "gone.bmp" : "cut.bmp");
        CVellunaMFCDoc* document = OpenFile(path);
        ASSERT_NE(document, nullptr);
        TestImageView* view = AttachView(document);
        ImageWindowRecord* window = view->core.GetImageWindow();
        Scribble(document->GetImage());
        const std::vector<uint8_t> scribbled = Pixels(document->GetImage()->planes[0], 0x07);
        if (gone)
            ASSERT_EQ(std::remove(path.c_str()), 0);
        else
            CutShort(path);

        ImageDescriptorRecord* before = RevertWhereTheFileFails(document, window);
        EXPECT_EQ(app_->boxes.size(), 1u);
        EXPECT_TRUE(reported_.empty());
        if (app_->boxes.size() == 1) {
            const std::string expected = gone ? "The file " + path + " cannot be opened."
                                              : "cut.bmp is damaged or incomplete";
            EXPECT_NE(app_->boxes[0].text.find(expected), std::string::npos) << app_->boxes[0].text;
        }
        EXPECT_EQ(document->GetImage(), before);
        EXPECT_EQ(window->image, before);
        EXPECT_EQ(Pixels(before->planes[0], 0x07), scribbled);
        EXPECT_EQ(before->changed, 1);
        Close(document);
    }
}

// A journal whose source picture was cut short since cannot be read again:
// the message names the source, not the sound journal, and the picture
// keeps its changes.
TEST_F(RevertAndFileInfoTest, RevertOfAJournalWhoseSourceIsCutShortNamesTheSource)
{
    const std::string source = WritePicture("stem.bmp");
    const std::string path = WriteOrientationJournal(source, "stem.jnl", {3});
    ASSERT_FALSE(path.empty());
    CVellunaMFCDoc* document = OpenJournal(path);
    ASSERT_NE(document, nullptr);
    ImageWindowRecord* window = AttachView(document)->core.GetImageWindow();
    Scribble(document->GetImage());
    const std::vector<uint8_t> scribbled = Pixels(document->GetImage()->planes[0], 0x07);
    CutShort(source);

    ImageDescriptorRecord* before = RevertWhereTheFileFails(document, window);
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_TRUE(reported_.empty());
    EXPECT_NE(app_->boxes[0].text.find("stem.bmp is damaged or incomplete"), std::string::npos)
        << app_->boxes[0].text;
    EXPECT_EQ(app_->boxes[0].text.find("stem.jnl"), std::string::npos) << app_->boxes[0].text;
    EXPECT_EQ(document->GetImage(), before);
    EXPECT_EQ(Pixels(before->planes[0], 0x07), scribbled);
    EXPECT_EQ(before->changed, 1);
    Close(document);
}

// The journal of a picture opened from a journal file records nothing
// more: Save asks for a picture file rather than writing the journal
// without the changes, and Cancel leaves the journal and the changes alone.
TEST_F(RevertAndFileInfoTest, SaveOfAChangedPictureOpenedFromAJournalAsksForANewFile)
{
    const std::string path = WriteOrientationJournal(WritePicture("walk.bmp"), "walk.jnl", {3});
    ASSERT_FALSE(path.empty());
    const std::vector<uint8_t> journalBytes = vl::test::ReadBytes(path);

    CVellunaMFCDoc* document = OpenJournal(path);
    ASSERT_NE(document, nullptr);
    AttachView(document);
    Scribble(document->GetImage());

    int dialogs = 0;
    ui_.SetResponder([&dialogs](HWND dialog) {
        ++dialogs;
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    document->FileSave();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(vl::test::ReadBytes(path) == journalBytes);
    EXPECT_EQ(document->GetImage()->changed, 1);
    Close(document);
}

// A journal reverted is read again as it was opened: the steps its replay
// took are no undo steps of the picture. Undo would otherwise take the
// picture back through the journal's operations to the bare source, with
// nothing marked changed.
TEST_F(RevertAndFileInfoTest, AJournalRevertedHasNothingToUndo)
{
    const std::string path = WriteOrientationJournal(WritePicture("walk.bmp"), "walk.jnl", {3, 1});
    ASSERT_FALSE(path.empty());
    CVellunaMFCDoc* document = OpenJournal(path);
    ASSERT_NE(document, nullptr);
    TestImageView* view = AttachView(document);
    ImageWindowRecord* window = view->core.GetImageWindow();
    EXPECT_FALSE(CanUndo(document->GetImage()));
    const std::vector<uint8_t> opened = Pixels(document->GetImage()->planes[0], 0x07);
    Scribble(document->GetImage());

    AnswerRevertWith(IDOK);
    document->RefreshImageWindow();
    ShowRevertDialog(window);
    ImageDescriptorRecord* reverted = document->GetImage();
    ASSERT_NE(reverted, nullptr);
    EXPECT_EQ(Pixels(reverted->planes[0], 0x07), opened);
    EXPECT_EQ(reverted->changed, 0);
    EXPECT_FALSE(CanUndo(reverted));
    EXPECT_FALSE(CanRedo(reverted));
    Close(document);
}

// Once a picture opened from a journal file is saved as a picture file,
// that file is its source, and the journal's operations are in its pixels:
// none is kept to be replayed on the new file again (a page that keeps the
// picture by its journal would otherwise turn it twice).
TEST_F(RevertAndFileInfoTest, APictureFromAJournalSavedAsAFileKeepsNoOperationsToReplayOnIt)
{
    const std::string path = WriteOrientationJournal(WritePicture("walk.bmp"), "walk.jnl", {3});
    ASSERT_FALSE(path.empty());
    CVellunaMFCDoc* document = OpenJournal(path);
    ASSERT_NE(document, nullptr);
    AttachView(document);
    JournalDocument* journal = document->GetJournalDocument();
    ASSERT_NE(journal, nullptr);
    ASSERT_EQ(journal->GetOperationList()->GetOperationCount(), 1);

    // The file Save As wrote (its pixels do not matter here).
    const std::string saved = WritePicture("turned.bmp");
    std::unique_ptr<MediaFile> entry(CreateMediaEntryForPath(saved.c_str()));
    ASSERT_NE(entry, nullptr);
    document->AdoptSavedFile(entry.get(), kFileTypeBmp, 0);
    journal = document->GetJournalDocument();
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(std::string(journal->GetSourceInfo().path), saved);
    EXPECT_EQ(journal->GetOperationList()->GetOperationCount(), 0);
    Close(document);
}

TEST_F(RevertAndFileInfoTest, TheLoaderFillsTheAuxiliaryPlaneWithTheStoredPixelsAndLeavesNoCopyBehind)
{
    const int liveAtStart = RevertLiveTmmImages();
    const std::string path = WritePicture("pier.bmp");
    CVellunaMFCDoc* document = OpenFile(path);
    ASSERT_NE(document, nullptr);
    ImageDescriptorRecord* image = document->GetImage();
    const std::vector<uint8_t> stored = PicturePixels();
    Scribble(image);
    const int16_t records = CountImageDescriptors();
    const int liveOpen = RevertLiveTmmImages();

    ASSERT_EQ(LoadStoredImageIntoAuxiliaryPlane(image), 1);
    EXPECT_EQ(image->sourceKept, 1);
    EXPECT_NE(image->sourceSerial, 0);
    EXPECT_NE(image->sourceSerial, image->serial);
    EXPECT_EQ(image->sourcePlane.width, 9);
    EXPECT_EQ(image->sourcePlane.depth, 24);
    EXPECT_EQ(Pixels(image->sourcePlane, 0x07), stored);
    // The copy's record went; its pixels are the auxiliary plane's.
    EXPECT_EQ(CountImageDescriptors(), records);
    EXPECT_EQ(RevertLiveTmmImages(), liveOpen + 1);
    // Loading again replaces the plane without keeping the old one.
    ASSERT_EQ(LoadStoredImageIntoAuxiliaryPlane(image), 1);
    EXPECT_EQ(RevertLiveTmmImages(), liveOpen + 1);

    // Without its file, nothing is loaded and the plane stays.
    const int16_t kept = image->sourcePlane.tmmImage;
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_EQ(LoadStoredImageIntoAuxiliaryPlane(image), 0);
    EXPECT_EQ(image->sourcePlane.tmmImage, kept);
    Close(document);
    EXPECT_EQ(RevertLiveTmmImages(), liveAtStart);

    // An image of no document has no file to load from.
    ImageDescriptorRecord* loose = MakeImage(8, 1, 4, 4, 0);
    EXPECT_EQ(LoadStoredImageIntoAuxiliaryPlane(loose), 0);
    EXPECT_EQ(loose->sourceKept, 0);
    FreeImage(loose);
}

TEST_F(RevertAndFileInfoTest, SizesAreShownInBytesKbytesAndMbytes)
{
    struct Case {
        uint64_t size;
        const char* text;
    };
    for (const Case& c : {Case{0, "0 bytes"}, Case{1023, "1023 bytes"}, Case{1024, "  1.00 Kbytes"},
                          Case{1536, "  1.50 Kbytes"}, Case{1048576, "  1.00 Mbytes"},
                          Case{10 * 1048576 + 524288, " 10.50 Mbytes"},
                          Case{4294967296ull + 1024, "4096.00 Mbytes"}}) {
        EXPECT_EQ(FormatFileSize(c.size), c.text) << c.size;
    }
}

TEST_F(RevertAndFileInfoTest, AFileOf4GbOrMoreShowsItsWholeSizeAndItsLastWriteTimeTwice)
{
    const std::string path = temp_.Path("large.tif");
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // A sparse file: no disc space is used.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(4294967296ull + 1024)), 0);
    ::close(fd);
    const time_t written = 1000000000; // 9 September 2001
    struct utimbuf times {written, written};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);

    ImageEntry entry(path.c_str());
    FileInfoBlock block;
    ASSERT_TRUE(ReadFileTimesAndSize(&entry, &block));
    EXPECT_EQ(block.size, 4294967296ull + 1024);
    EXPECT_EQ(block.times[0], written);
    EXPECT_EQ(block.times[1], written);
    EXPECT_EQ(block.name, path.size() <= 55 ? path : FilePath(path.c_str()).GetShortenedPath(56));
    block.mode = kFileInfoImage;
    EXPECT_EQ(Items(block)[405], "4096.00 Mbytes");

    ImageEntry missing(temp_.Path("absent.tif").c_str());
    EXPECT_FALSE(ReadFileTimesAndSize(&missing, &block));
    EXPECT_EQ(block.size, 0u);
}

// A file last written before 1970 or after 2038 shows its own dates, not
// the first second of 1970.
TEST_F(RevertAndFileInfoTest, FilesWrittenBefore1970AndAfter2038ShowTheirOwnDates)
{
    // English dates in universal time, put back when the test ends.
    struct Scope {
        Scope()
        {
            const char* zone = std::getenv("TZ");
            hadZone = zone != nullptr;
            if (hadZone)
                savedZone = zone;
            setenv("TZ", "UTC", 1);
            tzset();
            vl::platform::SetLocaleOverride(0x0409, vl::platform::LocaleItemsFor("en-US"));
            ReadDateTimeLocale();
        }
        ~Scope()
        {
            vl::platform::ClearLocaleOverride();
            if (hadZone)
                setenv("TZ", savedZone.c_str(), 1);
            else
                unsetenv("TZ");
            tzset();
            ReadDateTimeLocale();
        }
        bool hadZone = false;
        std::string savedZone;
    } scope;

    struct Case {
        time_t written;
        const char* date;
        const char* time;
    };
    for (const Case& c : {Case{-305121600, "5/1/1960", "12:00:00 PM"}, Case{-1, "12/31/1969", "11:59:59 PM"},
                          Case{2540000000, "6/28/2050", "3:33:20 AM"}}) {
        const std::string path = temp_.Path("dated.tif");
        std::ofstream(path, std::ios::binary) << "x";
        struct timespec times[2] = {{c.written, 0}, {c.written, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        ImageEntry entry(path.c_str());
        FileInfoBlock block;
        ASSERT_TRUE(ReadFileTimesAndSize(&entry, &block));
        EXPECT_EQ(block.times[0], c.written);
        EXPECT_EQ(block.times[1], c.written);
        block.mode = kFileInfoImage;
        std::map<int, std::string> items = Items(block);
        EXPECT_EQ(items[406], c.date) << c.written;
        EXPECT_EQ(items[407], c.time) << c.written;
        EXPECT_EQ(items[408], c.date) << c.written;
        EXPECT_EQ(items[409], c.time) << c.written;
    }
}

// A picture whose file went away since it was opened: its dialog says
// nothing about dates and size it cannot know, rather than 1970 and 0 bytes.
TEST_F(RevertAndFileInfoTest, AFileGoneSinceItOpenedShowsNoDatesAndNoSize)
{
    const std::string path = WritePicture("left.bmp");
    CVellunaMFCDoc* document = OpenFile(path);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    std::map<int, std::string> texts;
    ReadDialogThenOk(&texts);
    ShowImageFileInfo(document->GetMediaEntry(), &document->GetImage()->planes[0]);
    for (int id : {405, 406, 407, 408, 409})
        EXPECT_EQ(texts[id], "") << id;
    EXPECT_EQ(texts[411], "9");
    EXPECT_EQ(texts[412], "7");
    Close(document);
}

TEST_F(RevertAndFileInfoTest, PageAndPictureSizesInInchesAndCentimetres)
{
    FileInfoBlock page;
    page.mode = kFileInfoPhotoPage;
    page.pageWidthPoints = 432;
    page.pageHeightPoints = 288;
    std::map<int, std::string> items = Items(page);
    EXPECT_EQ(items[413], "6.00");
    EXPECT_EQ(items[414], "4.00");
    EXPECT_EQ(items[415], "15.24");
    EXPECT_EQ(items[416], "10.16");

    // 432 x 288 pixels at 72 dots per inch, from a plane; a depth of 0
    // leaves the printed sizes blank.
    FileInfoBlock picture;
    picture.mode = kFileInfoImage;
    picture.planeGiven = true;
    picture.plane.depth = 24;
    picture.plane.type = 3;
    picture.plane.width = 432;
    picture.plane.height = 288;
    picture.plane.xResolution = picture.plane.yResolution = 72;
    items = Items(picture);
    EXPECT_EQ(items[411], "432");
    EXPECT_EQ(items[412], "288");
    EXPECT_EQ(items[413], "6.00");
    EXPECT_EQ(items[414], "4.00");
    EXPECT_EQ(items[415], "15.24");
    EXPECT_EQ(items[416], "10.16");
    EXPECT_EQ(items[417], "72");
    EXPECT_EQ(items[410], LoadResourceText(8701));
    picture.plane.depth = 0;
    items = Items(picture);
    EXPECT_EQ(items[413], "");
    EXPECT_EQ(items[416], "");
    EXPECT_EQ(items[410], LoadResourceText(8706));
    picture.plane.depth = 8;
    picture.plane.type = 2;
    EXPECT_EQ(Items(picture)[410], LoadResourceText(8703));
    picture.plane.type = 1;
    EXPECT_EQ(Items(picture)[410], LoadResourceText(8704));
    // Both unit items name the resolution unit of the length unit.
    EXPECT_EQ(items[419], LoadResourceText(3121));
    EXPECT_EQ(items[420], LoadResourceText(3121));
}

TEST_F(RevertAndFileInfoTest, TheFormatIsNamedByTheEntrysFileType)
{
    struct Case {
        int16_t fileType;
        bool extraData;
        UINT string;
    };
    const Case cases[] = {{0, false, 8600},  {7, false, 8601},  {2, false, 8602},  {6, false, 8603},
                          {11, false, 8604}, {11, true, 8621},  {10, false, 8605}, {8, false, 8606},
                          {28, false, 8623}, {3, false, 8607},  {4, false, 8608},  {14, false, 8608},
                          {24, false, 8609}, {25, false, 8610}, {26, false, 8611}, {20, false, 8619},
                          {203, false, 8622}, {9, false, 8613}, {6, true, 8603}};
    for (const Case& c : cases) {
        ImageEntry entry(temp_.Path("any").c_str());
        entry.SetFileType(c.fileType);
        if (c.extraData)
            entry.SetAttachedBlock(GlobalAlloc(GMEM_MOVEABLE, 16));
        FileInfoBlock block;
        block.mode = kFileInfoImage;
        block.entry = &entry;
        const std::string expected = LoadResourceText(c.string);
        EXPECT_FALSE(expected.empty()) << c.string;
        EXPECT_EQ(Items(block)[403], expected) << c.fileType;
    }
    FileInfoBlock none;
    none.mode = kFileInfoImage;
    EXPECT_EQ(Items(none)[403], LoadResourceText(8613));
}

TEST_F(RevertAndFileInfoTest, AnUntitledImageShowsItsNameNowAndNoSizeAndItsEntryGoesAtClose)
{
    std::map<int, std::string> texts;
    ReadDialogThenOk(&texts);
    ImagePlaneDescriptor plane;
    plane.depth = 24;
    plane.type = 3;
    plane.width = 144;
    plane.height = 72;
    plane.xResolution = plane.yResolution = 72;
    const time_t before = std::time(nullptr);
    ShowImageFileInfo(nullptr, &plane);
    const time_t after = std::time(nullptr);
    const FileInfoBlock& block = GetFileInfoBlock();
    EXPECT_GE(block.times[0], before);
    EXPECT_LE(block.times[1], after);
    EXPECT_EQ(block.entry, nullptr);
    EXPECT_FALSE(block.temporaryEntry);

    EXPECT_EQ(texts[404], LoadResourceText(8614));
    EXPECT_EQ(texts[405], "0 bytes");
    EXPECT_EQ(texts[403], LoadResourceText(8613));
    EXPECT_EQ(texts[411], "144");
    EXPECT_EQ(texts[413], "2.00");
    struct tm local {};
    localtime_r(&after, &local);
    char today[64];
    EXPECT_EQ(texts[406], FormatShortDate(today, sizeof today, &local));
    EXPECT_EQ(texts[408], texts[406]);
    EXPECT_FALSE(texts[407].empty());
}

TEST_F(RevertAndFileInfoTest, ADialogWhoseTemplateIsMissingRunsNothing)
{
    // A resource library without the templates.
    InitDialogKit(nullptr, "Velluna");
    bool shown = false;
    ui_.SetResponder([&shown](HWND dialog) {
        shown = true;
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
        return true;
    });
    ShowPhotoPageFileInfo(nullptr, 432, 288);
    ShowImageFileInfo(nullptr, nullptr);
    EXPECT_FALSE(GetFileInfoBlock().temporaryEntry);
    EXPECT_EQ(GetFileInfoBlock().entry, nullptr);
    EXPECT_FALSE(shown);
    // The kit says once per dialog that it could not be made.
    EXPECT_EQ(reported_, (std::vector<int16_t>{-265, -265}));
    // The revert dialog likewise: nothing is reverted.
    ImageDescriptorRecord* image = MakeImage(8, 1, 4, 4, 0);
    ImageWindowRecord window;
    window.image = image;
    image->changed = 1;
    ShowRevertDialog(&window);
    EXPECT_TRUE(tools_.log().calls.empty());
    EXPECT_EQ(image->changed, 1);
    FreeImage(image);
}

TEST_F(RevertAndFileInfoTest, ThePhotoCdDialogsShowTheDiscAndTheImagePackAndABoundedDescription)
{
    PhotoCdDiscInfo disc;
    std::strcpy(disc.text, "PCD0123456");
    disc.imageCount = 42;
    disc.version[0] = 0;
    disc.version[1] = 6;
    disc.sessionCount = 2;
    disc.creationTime = disc.lastWriteTime = 1000000000;
    std::map<int, std::string> texts;
    ReadDialogThenOk(&texts);
    ShowPhotoCdDiscInfo(&disc, "/media/cdrom");
    EXPECT_EQ(texts[404], "/media/cdrom/PHOTO_CD/");
    EXPECT_EQ(texts[420], "PCD0123456");
    EXPECT_EQ(texts[421], "42");
    EXPECT_EQ(texts[422], "0.6");
    EXPECT_EQ(texts[423], "2");
    EXPECT_EQ(texts.count(405), 0u); // a disc has no size

    // The description: at most 16384 bytes of it, ending at a NUL.
    const std::string longText(20000, 'd');
    const std::string longFile = temp_.Write("long.txt", longText);
    const std::string cutFile = temp_.Write("cut.txt", std::string("Sunset\0garbage", 14));
    EXPECT_EQ(ReadDescriptionText(longFile.c_str()), std::string(16384, 'd'));
    EXPECT_EQ(ReadDescriptionText(cutFile.c_str()), "Sunset");
    EXPECT_EQ(ReadDescriptionText(temp_.Path("absent.txt").c_str()), "");
    EXPECT_EQ(ReadDescriptionText(""), "");

    struct Case {
        uint16_t base;
        uint8_t portrait;
        const char* resolution;
        const char* orientation;
    };
    for (const Case& c : {Case{512, 0, "16*Base", "Landscape"}, Case{256, 1, "4*Base", "Portrait"},
                          Case{128, 0, "Base", "Landscape"}}) {
        PhotoCdImageInfo image;
        image.version = 0x0102;
        image.baseResolution = c.base;
        image.portrait = c.portrait;
        std::strcpy(image.descriptionFile, longFile.c_str());
        FileInfoBlock block;
        block.mode = kFileInfoPhotoCdImage;
        block.disc = &disc;
        block.photoCdImage = &image;
        bool edit = false;
        std::map<int, std::string> items;
        for (const FileInfoItem& item : BuildFileInfoItems(block)) {
            items[item.id] = item.text;
            if (item.id == 425)
                edit = item.edit;
        }
        EXPECT_EQ(items[426], "1.2");
        EXPECT_EQ(items[417], c.resolution);
        EXPECT_EQ(items[424], c.orientation);
        EXPECT_EQ(items[420], "PCD0123456");
        EXPECT_EQ(items[421], "42");
        EXPECT_EQ(items[425].size(), 16384u);
        EXPECT_TRUE(edit);
    }

    // Through the dialog, the whole bounded text reaches the edit field.
    PhotoCdImageInfo image;
    std::strcpy(image.descriptionFile, cutFile.c_str());
    ImageEntry entry(cutFile.c_str());
    texts.clear();
    ReadDialogThenOk(&texts);
    ShowPhotoCdImageInfo(&disc, &image, &entry);
    EXPECT_EQ(texts[425], "Sunset");
    EXPECT_EQ(texts[404], cutFile.size() <= 55 ? cutFile : FilePath(cutFile.c_str()).GetShortenedPath(56));
}

TEST_F(RevertAndFileInfoTest, ACountAndAPhotoPageShowTheirOwnItems)
{
    const std::string file = temp_.Write("album.cnt", std::string(1500, 'x'));
    ImageEntry entry(file.c_str());
    std::map<int, std::string> texts;
    ReadDialogThenOk(&texts);
    ShowCountFileInfo(&entry, 17);
    EXPECT_EQ(texts[420], "17");
    EXPECT_EQ(texts[405], "  1.46 Kbytes");

    texts.clear();
    ReadDialogThenOk(&texts);
    ShowPhotoPageFileInfo(nullptr, 432, 288);
    EXPECT_EQ(texts[404], LoadResourceText(8614));
    EXPECT_EQ(texts[405], "0 bytes");
    EXPECT_EQ(texts[413], "6.00");
    EXPECT_EQ(texts[416], "10.16");
}

// The dialogs have only OK: Escape and the close box dismiss them as well.
TEST_F(RevertAndFileInfoTest, EscapeAndTheCloseBoxCloseTheInformationDialog)
{
    const std::string file = temp_.Write("album.cnt", std::string(10, 'x'));
    ImageEntry entry(file.c_str());
    for (bool closeBox : {false, true}) {
        int calls = 0;
        ui_.SetResponder([&](HWND dialog) {
            if (++calls == 1) {
                if (closeBox)
                    SendMessage(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
                else
                    ui_.Press(VK_ESCAPE);
            } else {
                SendMessage(dialog, WM_COMMAND, IDOK, 0);
            }
            return true;
        });
        ShowCountFileInfo(&entry, 3);
        EXPECT_EQ(calls, 1) << (closeBox ? "the close box" : "Escape") << " left the dialog up";
    }
}

TEST_F(RevertAndFileInfoTest, AJournalFileShowsItsOperationsSourceTagAndLabel)
{
    const std::string source = WritePicture("source.bmp");
    const std::string path = WriteOrientationJournal(source, "steps.jnl", {3, 4});
    ASSERT_FALSE(path.empty());

    LoadedImageEntry entry(path.c_str());
    ASSERT_EQ(entry.IdentifyFile(), 1);
    ASSERT_NE(entry.GetJournalDocument(), nullptr);
    std::map<int, std::string> texts;
    ReadDialogThenOk(&texts);
    ShowJournalFileInfo(&entry);
    EXPECT_EQ(texts[420], "2");
    EXPECT_EQ(texts[421], source);
    EXPECT_EQ(texts[422], entry.GetJournalDocument()->GetTagField());
    EXPECT_EQ(texts[423], entry.GetJournalDocument()->GetLabelField());
    EXPECT_FALSE(texts[405].empty());
}

} // namespace
} // namespace imagedoc_test
