// Downloads into collections on the product's application object: the names
// of download files on a fixed day, the kinds and format options they are
// saved with (through a recording file layer), the collection each goes
// into (the product's collection documents, and the files they are saved
// in), the acquire command with its choice dialog, the download commands and
// the product's Direct Catalog dialog.
#include "app/Downloads.h"

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acquire/TwainSession.h"
#include "app/DirectCatalogChoices.h"
#include "app/tests/FrameTestSupport.h"
#include "app/tests/OpeningTestSupport.h"
#include "catalog/CatalogDocument.h"
#include "imagedoc/ImageDocumentData.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/DocumentTemplates.h"
#include "model/MediaFile.h"
#include "model/PluginHostCalls.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/Mdi.h"
#include "platform/framework/View.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Files.h"
#include "platform/win/Folders.h"
#include "services/FilePath.h"

namespace {

namespace fs = std::filesystem;

// The product's collection document, with what the tests read of it.
class DownloadTestCollection : public OvMerrilarkContactSheetMFCDoc {
    // Lets the document template create this class by its runtime class, which is why the casts
    // from the template's documents succeed.
    VL_RUNTIME_CLASS(DownloadTestCollection, OvMerrilarkContactSheetMFCDoc)
public:
    // The paths of its items.
    std::vector<std::string> Entries()
    {
        std::vector<std::string> paths;
        for (int i = 0; i < content_->GetListCount(); ++i)
            paths.emplace_back(content_->GetItemPath(i).Text());
        return paths;
    }
    // Where it is saved; empty while it is untitled.
    std::string SavedUnder()
    {
        if (content_->HasUntitledNumber())
            return "";
        FilePath path;
        content_->GetCatalogPath(path);
        return path.GetPath() != nullptr ? path.GetPath() : "";
    }
};

// The entry paths a collection file holds.
std::vector<std::string> CollectionFileEntries(const std::string& path)
{
    CatalogFile catalog;
    const FilePath where(path.c_str());
    std::vector<std::string> entries;
    // A marker entry instead of an empty list, so an unreadable file cannot pass for a collection
    // that holds nothing.
    if (!catalog.OpenCatalog(&where, 0) || !catalog.IsCatalogValid())
        return {"(not a collection)"};
    // Slots may be empty, so the whole range is walked and null slots are skipped.
    for (int k = 0; k < kCatalogMaxEntries; ++k)
        if (catalog.GetEntrySlot(k) != nullptr)
            entries.emplace_back(catalog.GetEntryPath(k).Text());
    catalog.CloseCatalog(0);
    return entries;
}

// The template needs a view class to open a document; this one draws nothing.
class DownloadTestView : public CView {
    VL_RUNTIME_CLASS(DownloadTestView, CView)
public:
    void OnDraw(CDC*) override {}
};

// The recording file layer.
struct DownloadSave {
    int16_t fileType;
    std::string path;
    int32_t options;
};
// The layer is made of plain functions without an object to hold state, so the records and the
// answer are globals. SetUp resets them for each test.
std::vector<DownloadSave> g_downloadSaves;
int g_downloadSaveAnswer = 1;

int DownloadTestConvert(ImageDescriptorRecord*) { return 1; }

// Records the options as they are at the moment of saving. Success writes some content, so a saved
// picture can be told from the empty file made to hold its name; an answer of 0 leaves that file
// untouched.
int DownloadTestSave(ImageDescriptorRecord* image, int16_t fileType, const char* path, int16_t command)
{
    EXPECT_EQ(command, kDownloadSaveCommand);
    g_downloadSaves.push_back({fileType, path, image->formatOptions});
    if (g_downloadSaveAnswer != 0)
        vl::test::SettingsHome::WriteFile(path, "picture");
    return g_downloadSaveAnswer;
}

// Builds the entry from the path alone, because the saved file holds only a word and no image that
// could be read.
MediaFile* DownloadTestEntry(const char* path)
{
    auto* entry = new MediaFile();
    entry->SetFileName(path);
    entry->SetKind(kEntryKindImage);
    return entry;
}

// The TWAIN source manager's answers.
int g_downloadSources = 1;
std::vector<std::string> g_downloadAcquisitions;
int DownloadTestCountSources() { return g_downloadSources; }
// A null source asks for the default one and is recorded as "(default)".
void DownloadTestAcquire(int, const char* source) { g_downloadAcquisitions.push_back(source ? source : "(default)"); }

// Runs the application with a main window, one collection template, two temporary folders and a
// fixed date. Saving, TWAIN and dialogs are replaced by recorders and scripted turns, so a test
// can follow a picture from its arrival to the file and the collection it ends up in.
class DownloadsTest : public vl::test::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // Without the folders there is nowhere to save, so a failure here ends the test before its
        // body runs.
        ASSERT_TRUE(images_.Made());
        ASSERT_TRUE(catalogs_.Made());
        main_ = Open(new CMainFrame());
        sheets_ = new CMultiDocTemplate(3, RUNTIME_CLASS(DownloadTestCollection), RUNTIME_CLASS(CMDIChildWnd),
                                        RUNTIME_CLASS(DownloadTestView));
        app_->AddDocTemplate(sheets_);
        // The application gets the template for its document list, and the shared table gets the
        // same pointer so that new collections are made of the test's class.
        GetDocumentTemplates().contactSheet = sheets_;
        // SYSTEMTIME has the weekday in third place: this is Saturday, 14 March 2026. Picture
        // names therefore start with 0314 and collection names with 260314.
        const SYSTEMTIME day{2026, 3, 6, 14, 10, 30, 0, 0};
        vl::platform::FixLocalTime(&day);
        DownloadFileCalls calls;
        calls.convertForFileType = DownloadTestConvert;
        calls.saveImageAs = DownloadTestSave;
        calls.makeEntry = DownloadTestEntry;
        SetDownloadFileCallsForTests(&calls);
        g_downloadSaves.clear();
        g_downloadSaveAnswer = 1;
        g_downloadSources = 1;
        g_downloadAcquisitions.clear();
        TwainCalls twain;
        twain.countSources = DownloadTestCountSources;
        twain.acquire = DownloadTestAcquire;
        SetTwainCallsForTests(&twain);

        // The starting point of each test: both folders usable, pictures saved into collections,
        // format 0, which gives .tif names. Tests change only what they are about.
        app_->SetImageFolder(FilePath(images_.Folder().c_str()));
        app_->SetCatalogFolder(FilePath(catalogs_.Folder().c_str()));
        app_->SetSaveToCatalog(1);
        app_->SetFileFormat(0);
    }
    void TearDown() override
    {
        // The documents are closed first, while the template table and the replaced calls are
        // still in place. Those are shared by the whole process and are taken back afterwards, so
        // the next test does not inherit them.
        sheets_->CloseAllDocuments(FALSE);
        ui_.PumpUntilIdle();
        GetDocumentTemplates() = DocumentTemplates{};
        vl::platform::FixLocalTime(nullptr);
        SetDownloadFileCallsForTests(nullptr);
        SetTwainCallsForTests(nullptr);
        // A turn that is left means a dialog the test expected never came up.
        EXPECT_TRUE(script_.Done()) << "turns of the script were left";
        FrameTest::TearDown();
    }

    void Press(HWND window, int id) { script_.Press(window, id); }
    // Sends the command the way a menu would, fails if nobody handles it, and lets the posted
    // messages run before the test looks at the result.
    void Command(UINT id)
    {
        EXPECT_TRUE(app_->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) << id;
        ui_.PumpUntilIdle();
    }

    // The fixture keeps the descriptor, so the pointer stays good for the whole test. Depth and
    // type are part of what makes a picture's kind.
    ImageDescriptorRecord* Picture(int16_t depth = 24, int16_t type = 3)
    {
        pictures_.emplace_back();
        pictures_.back().depth = depth;
        pictures_.back().type = type;
        return &pictures_.back();
    }

    // The stamp tells how recently the collection was activated, with 0 for never; the higher one
    // is the more recent. A flag of 1 marks the collection that current downloads go into.
    DownloadTestCollection* OpenCollection(int32_t stamp, int32_t flag = 0)
    {
        // An empty collection, not a search.
        if (CollectionQuery* query = app_->GetCollectionQuery())
            query->scope = 0;
        auto* collection = dynamic_cast<DownloadTestCollection*>(sheets_->OpenDocumentFile(nullptr));
        EXPECT_NE(collection, nullptr);
        collection->SetActivationStamp(stamp);
        collection->SetDownloadFlag(flag);
        return collection;
    }

    std::vector<DownloadTestCollection*> Collections()
    {
        std::vector<DownloadTestCollection*> found;
        // GetNextDoc moves the position on by itself, so the loop has no step of its own.
        for (POSITION pos = sheets_->GetFirstDocPosition(); pos != nullptr;)
            found.push_back(dynamic_cast<DownloadTestCollection*>(sheets_->GetNextDoc(pos)));
        return found;
    }

    // Relies on the folder's path ending in a slash.
    std::string ImagePath(const std::string& name) { return images_.Folder() + name; }

    vl::test::TempFolder images_{"vl-downloads."};
    vl::test::TempFolder catalogs_{"vl-collections."};
    CMainFrame* main_ = nullptr;
    CMultiDocTemplate* sheets_ = nullptr;
    // A deque, because adding at its end leaves pointers to earlier pictures valid; a vector could
    // move them while the application still refers to one.
    std::deque<ImageDescriptorRecord> pictures_;
    opening_test::ModalScript script_{ui_};
};

TEST_F(DownloadsTest, NamesFollowTheDayAndTheKindStartsTheNumbersAgain)
{
    app_->Downloads().choice = kDownloadIntoCurrent;
    // Returns a copy of the latest record, since the next download adds to the vector and may move
    // its contents.
    auto download = [this](int16_t fileType) {
        app_->SetFileFormat(fileType);
        EXPECT_EQ(app_->OpenNewImageDocument(Picture(), 0), 1);
        return g_downloadSaves.back();
    };

    const DownloadSave first = download(0);
    const DownloadSave second = download(0);
    // Month and day, then a four-digit number: 0314 and 0000. The second picture of the same kind
    // takes 0001.
    EXPECT_EQ(first.path, ImagePath("03140000.tif"));
    EXPECT_EQ(second.path, ImagePath("03140001.tif"));
    EXPECT_EQ(first.options, kTiffDownloadOptions);
    EXPECT_EQ(second.options, kTiffDownloadOptions);
    EXPECT_EQ(first.fileType, 0);

    const DownloadSave jpeg = download(11);
    // Going from format 0 to 11 is a change of kind, so the number is 0000 again and not 0002.
    EXPECT_EQ(jpeg.path, ImagePath("03140000.jpg"));
    EXPECT_EQ(jpeg.options, kJpegDownloadOptions);

    // Names already taken are skipped.
    vl::test::SettingsHome::WriteFile(ImagePath("03140001.jpg"), "");
    vl::test::SettingsHome::WriteFile(ImagePath("03140002.jpg"), "");
    // The counter has moved past 0000; 0001 and 0002 exist as files, so 0003 is the first free
    // number.
    EXPECT_EQ(download(11).path, ImagePath("03140003.jpg"));

    // Another depth is another kind as well.
    app_->SetFileFormat(11);
    ImageDescriptorRecord* grey = Picture(8, 1);
    EXPECT_EQ(app_->OpenNewImageDocument(grey, 0), 1);
    // By now 0000 to 0003 exist as .jpg files, so the numbering comes to rest at 0004.
    EXPECT_EQ(g_downloadSaves.back().path, ImagePath("03140004.jpg"));
    // The descriptor itself is given the path and type it was saved with, besides what the file
    // layer was told.
    EXPECT_EQ(std::string(grey->path), ImagePath("03140004.jpg"));
    EXPECT_EQ(grey->fileType, 11);
}

TEST_F(DownloadsTest, PreparingADownloadFileAnswersWhyNoneWasMade)
{
    FilePath made;
    EXPECT_EQ(app_->PrepareDownloadFile(&made), kDownloadFileMade);
    EXPECT_EQ(std::string(made.GetPath()), ImagePath("03140000.tif"));
    // Preparing creates the file at once, with no content, which holds the name until the picture
    // is saved over it.
    EXPECT_TRUE(fs::exists(ImagePath("03140000.tif")));
    EXPECT_EQ(fs::file_size(ImagePath("03140000.tif")), 0u);
    // The getter hands out an object that the caller must delete, hence the unique_ptr.
    std::unique_ptr<FilePath> held(app_->GetDownloadFile());
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(held->GetPath(), made.GetPath());

    // Every number of the day is taken: the counter starts again.
    app_->Downloads().downloadCounter = 9998;
    vl::test::SettingsHome::WriteFile(ImagePath("03149998.tif"), "");
    vl::test::SettingsHome::WriteFile(ImagePath("03149999.tif"), "");
    // Starts with some text so the check below can tell that a failed call clears the path it was
    // given.
    FilePath none("x");
    // Starting at 9998, both remaining numbers are taken and there is no 10000. The call gives up,
    // sets the counter to 0 for the next attempt and forgets the file held before.
    EXPECT_EQ(app_->PrepareDownloadFile(&none), kDownloadNamesUsedUp);
    EXPECT_EQ(app_->Downloads().downloadCounter, 0);
    EXPECT_EQ(std::unique_ptr<FilePath>(app_->GetDownloadFile()), nullptr);
    EXPECT_TRUE(none.GetPath() == nullptr || none.GetPath()[0] == '\0');

    // A name that cannot be made: a link into a folder that does not exist.
    app_->Downloads().downloadCounter = 1;
    // The link's target does not exist, so the name is tried as a free one, yet creating it fails.
    // That is answered as its own error and does not move on to 0002.
    fs::create_symlink(images_.Folder() + "missing/file", ImagePath("03140001.tif"));
    EXPECT_EQ(app_->PrepareDownloadFile(&made), kDownloadCannotCreate);

    // A folder that cannot be used gives way to the data folder's downloads.
    app_->Downloads().downloadCounter = 0;
    // The counter is back at 0 and the fallback folder is a different one, so the name 0000 is
    // free there although the image folder already has it.
    app_->SetImageFolder(FilePath((images_.Folder() + "gone/").c_str()));
    EXPECT_EQ(app_->PrepareDownloadFile(&made), kDownloadFileMade);
    EXPECT_EQ(std::string(made.GetPath()), vl::platform::DataFolder() + "downloads/03140000.tif");
}

TEST_F(DownloadsTest, APictureWithNoFileToGoIntoSaysSo)
{
    app_->Downloads().choice = kDownloadIntoCurrent;
    // The kind is known: the next picture of it goes on from the counter.
    ASSERT_EQ(app_->OpenNewImageDocument(Picture(), 0), 1);
    // Drops the record of the first picture, so an empty list below means that the later ones
    // never reached the file layer.
    g_downloadSaves.clear();
    const std::string told = "The picture could not be saved: no new file can be made in " + images_.Folder()
                             + ". Choose another image folder under Options, Direct Catalog.";
    const struct {
        const char* why;
        uint16_t counter;
        bool link; // the name is a link into a folder that does not exist
    } cases[] = {{"every number of the day is taken", 9999, false}, {"the file cannot be made", 5, true}};
    // Counter 9999 with its file present leaves no number to try; counter 5 meets a link that
    // cannot be created. Both end in the same single message and an answer of 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        script_.ClearBoxes();
        const std::string name = ImagePath(c.counter == 9999 ? "03149999.tif" : "03140005.tif");
        if (c.link)
            fs::create_symlink(images_.Folder() + "missing/file", name);
        else
            vl::test::SettingsHome::WriteFile(name, "");
        app_->Downloads().downloadCounter = c.counter;
        EXPECT_EQ(app_->OpenNewImageDocument(Picture(), 0), 0);
        EXPECT_TRUE(g_downloadSaves.empty());
        EXPECT_EQ(script_.Boxes(), std::vector<std::string>{told});
    }
}

TEST_F(DownloadsTest, WithoutAnImageFolderNothingIsSavedOrOpened)
{
    // The fixture's application already has an image folder, so a new one is needed to test the
    // state without any.
    CProductApp fresh; // no folders read
    FilePath made;
    EXPECT_EQ(fresh.PrepareDownloadFile(&made), kDownloadNoImageFolder);
    fresh.SetSaveToCatalog(1);
    EXPECT_EQ(fresh.OpenNewImageDocument(Picture(), 0), 0);
    EXPECT_TRUE(g_downloadSaves.empty());
}

TEST_F(DownloadsTest, AFailedSaveRemovesTheEmptyFileMadeForIt)
{
    app_->Downloads().choice = kDownloadIntoCurrent;
    // Makes the file layer refuse the save after the empty file has already been created.
    g_downloadSaveAnswer = 0;
    EXPECT_EQ(app_->OpenNewImageDocument(Picture(), 0), 0);
    ASSERT_EQ(g_downloadSaves.size(), 1u);
    EXPECT_FALSE(fs::exists(ImagePath("03140000.tif")));
    // No collection is made for a picture that was not saved, even though none was open.
    EXPECT_TRUE(Collections().empty());

    // The name is free for the next download.
    g_downloadSaveAnswer = 1;
    EXPECT_EQ(app_->OpenNewImageDocument(Picture(), 0), 1);
    EXPECT_EQ(g_downloadSaves.back().path, ImagePath("03140000.tif"));
}

TEST_F(DownloadsTest, ChoiceOpenedGoesToTheCollectionActivatedLast)
{
    app_->Downloads().choice = kDownloadIntoOpened;
    // The stamps decide: 7 beats 3, and 0 never qualifies. The flag on the third collection counts
    // only for the choice of the current one, so it must not attract the picture here.
    DownloadTestCollection* older = OpenCollection(3);
    DownloadTestCollection* newer = OpenCollection(7);
    DownloadTestCollection* never = OpenCollection(0, 1);
    // The newest is a saved collection: what it is given goes into its file.
    const std::string trip = catalogs_.Folder() + "trip.col";
    // Gives the collection a file of its own, so that both the open document and the file on disk
    // can be checked for the new entry.
    ASSERT_EQ(newer->GetCatalogContent()->SaveCatalogToPath(trip.c_str()), 1);
    EXPECT_EQ(app_->OpenNewImageDocument(Picture(), 0), 1);
    EXPECT_TRUE(older->Entries().empty());
    EXPECT_EQ(newer->Entries(), std::vector<std::string>{ImagePath("03140000.tif")});
    EXPECT_EQ(CollectionFileEntries(trip), std::vector<std::string>{ImagePath("03140000.tif")});
    EXPECT_TRUE(never->Entries().empty());
    EXPECT_EQ(newer->SavedUnder(), trip);
    EXPECT_EQ(Collections().size(), 3u);
}

TEST_F(DownloadsTest, ChoiceOpenedWithNoCollectionAsksAndKeepsTheSavedPicture)
{
    app_->Downloads().choice = kDownloadIntoOpened;
    OpenCollection(0); // open, but never activated
    // The Open Collection dialog comes up and is cancelled.
    bool asked = false;
    script_.Add([&](HWND dialog) {
        asked = true;
        Press(dialog, IDCANCEL);
    });
    // The answer is 0 because the picture went into no collection. Unlike a failed save, this must
    // not remove the file, which already holds the picture.
    EXPECT_EQ(app_->OpenNewImageDocument(Picture(), 0), 0);
    EXPECT_TRUE(asked);
    ASSERT_EQ(g_downloadSaves.size(), 1u);
    // The scan is kept where it was saved.
    EXPECT_EQ(vl::test::SettingsHome::ReadFile(ImagePath("03140000.tif")), "picture");
    // Cancelling must not create a collection as a substitute for the one that was not chosen.
    EXPECT_EQ(Collections().size(), 1u);
}

TEST_F(DownloadsTest, ChoiceCurrentTakesTheDownloadCollectionElseANewDatedOne)
{
    app_->Downloads().choice = kDownloadIntoCurrent;
    DownloadTestCollection* active = OpenCollection(9);
    // The flag outweighs the stamp: the picture goes here, although the other collection was
    // activated and this one never was.
    DownloadTestCollection* target = OpenCollection(0, 1);
    EXPECT_EQ(app_->OpenNewImageDocument(Picture(), 0), 1);
    EXPECT_EQ(target->Entries().size(), 1u);
    EXPECT_TRUE(active->Entries().empty());
    // Closes the flagged collection too, so the next download finds no target. The pump lets the
    // closing finish first.
    sheets_->CloseAllDocuments(FALSE);
    ui_.PumpUntilIdle();

    // None carries the flag: a new collection with a free dated name; a
    // name that is taken moves the counter on.
    vl::test::SettingsHome::WriteFile(catalogs_.Folder() + "26031400.COL", "");
    EXPECT_EQ(app_->OpenNewImageDocument(Picture(), 0), 1);
    ASSERT_EQ(Collections().size(), 1u);
    // The name is the two-digit year, month and day, then a two-digit number. 26031400 is taken,
    // so the collection becomes 26031401.
    DownloadTestCollection* made = Collections()[0];
    // Saved under the dated name, which titles it now.
    EXPECT_EQ(std::string(made->GetTitle()), "26031401.COL");
    // The new collection carries the flag itself, which is how the next download finds it instead
    // of making another.
    EXPECT_EQ(made->GetDownloadFlag(), 1);
    // Picture number 0000 went to the first collection, so this is 0001.
    EXPECT_EQ(made->Entries(), std::vector<std::string>{ImagePath("03140001.tif")});
    EXPECT_EQ(made->SavedUnder(), catalogs_.Folder() + "26031401.COL");
    EXPECT_EQ(CollectionFileEntries(made->SavedUnder()), std::vector<std::string>{ImagePath("03140001.tif")});
    // The counter stays on the number that was used and does not point to the next one.
    EXPECT_EQ(app_->Downloads().collectionCounter, 1);
    // Scope 0 makes the new document an empty collection and not the result of a search.
    EXPECT_EQ(app_->GetCollectionQuery()->scope, 0);
    // The next download goes into it.
    EXPECT_EQ(app_->OpenNewImageDocument(Picture(), 0), 1);
    EXPECT_EQ(made->Entries().size(), 2u);
    // The file is saved again after each picture, so it keeps up with the open document.
    EXPECT_EQ(CollectionFileEntries(made->SavedUnder()).size(), 2u);
    EXPECT_EQ(Collections().size(), 1u);
}

TEST_F(DownloadsTest, NoDatedNamePastNinetyNine)
{
    app_->Downloads().choice = kDownloadIntoCurrent;
    // Starts at 98 to reach the end quickly: 98 and 99 are both taken, and the counter stops at
    // 100 since the name has room for only two digits.
    app_->Downloads().collectionCounter = 98;
    vl::test::SettingsHome::WriteFile(catalogs_.Folder() + "26031498.COL", "");
    vl::test::SettingsHome::WriteFile(catalogs_.Folder() + "26031499.COL", "");
    EXPECT_EQ(app_->OpenNewImageDocument(Picture(), 0), 1);
    ASSERT_EQ(Collections().size(), 1u);
    DownloadTestCollection* made = Collections()[0];
    // Without a dated name the collection keeps its ordinary title and stays unsaved, but the
    // picture still goes into it.
    EXPECT_NE(std::string(made->GetTitle()).substr(0, 6), "260314");
    EXPECT_EQ(made->Entries().size(), 1u);
    EXPECT_TRUE(made->SavedUnder().empty());
    EXPECT_EQ(app_->Downloads().collectionCounter, 100);
}

TEST_F(DownloadsTest, WithoutSavingIntoCollectionsTheImageOpensInAWindow)
{
    app_->SetSaveToCatalog(0);
    // No image template: nothing could be opened, and nothing was saved;
    // the picture waits as the next new image.
    ImageDescriptorRecord* picture = Picture();
    EXPECT_EQ(app_->OpenNewImageDocument(picture, 0), 0);
    EXPECT_EQ(GetPendingNewImage(), picture);
    // The pending picture is a pointer to a descriptor the fixture owns. It is cleared here so it
    // does not outlive the fixture.
    SetPendingNewImage(nullptr);
    EXPECT_TRUE(g_downloadSaves.empty());
    // Not even the empty file that holds a name was made, since this route does not prepare a
    // download file.
    EXPECT_FALSE(fs::exists(ImagePath("03140000.tif")));
}

TEST_F(DownloadsTest, AcquireAsksWhereTheDownloadsGoEachTime)
{
    app_->SetDownloadOption(kDownloadAsk);
    // Cancelling the question ends the command: nothing is acquired and the option is still to
    // ask.
    script_.Add([this](HWND dialog) { Press(dialog, IDCANCEL); });
    Command(kCommandAcquire);
    EXPECT_TRUE(g_downloadAcquisitions.empty());
    EXPECT_EQ(app_->DownloadOption(), kDownloadAsk);

    const struct {
        int button;
        int32_t choice;
        int32_t saveToCatalog;
    } buttons[] = {{kDownloadChoiceOpenButton, kDownloadOpen, 0},
                   {kDownloadChoiceCurrentButton, kDownloadIntoCurrent, 1},
                   {kDownloadChoiceOpenedButton, kDownloadIntoOpened, 1}};
    for (const auto& b : buttons) {
        // The turn must be added before the command, because the command does not return until the
        // dialog is closed.
        script_.Add([this, id = b.button](HWND dialog) { Press(dialog, id); });
        Command(kCommandAcquire);
        EXPECT_EQ(app_->Downloads().choice, b.choice);
        // Opening in a window turns saving into collections off; both collection choices turn it
        // on.
        EXPECT_EQ(app_->GetSaveToCatalog(), b.saveToCatalog);
    }
    EXPECT_EQ(g_downloadAcquisitions, std::vector<std::string>(3, "(default)"));
    // The answer applies to one acquisition only. The option itself stays on asking, so the
    // question came up each time.
    EXPECT_EQ(app_->DownloadOption(), kDownloadAsk);

    // Another option asks nothing.
    app_->SetDownloadOption(kDownloadOpen);
    Command(kCommandAcquire);
    EXPECT_EQ(app_->Downloads().choice, kDownloadOpen);
    // Three from the buttons and one more from this command, which needed no turn.
    EXPECT_EQ(g_downloadAcquisitions.size(), 4u);
}

std::vector<std::string> g_downloadModules;
void DownloadTestRunModule(const char* name) { g_downloadModules.push_back(name); }

TEST_F(DownloadsTest, AcquiringByNameGoesToTheModuleOrTheSourceOfThatName)
{
    PluginHostCalls host;
    host.runAcquireByName = DownloadTestRunModule;
    SetPluginHostCalls(&host);
    g_downloadModules.clear();
    app_->SetDownloadOption(kDownloadIntoOpened);
    // A first argument of 0 means the name is a TWAIN source, 1 that it is an acquire module. An
    // empty source name becomes the default source.
    app_->AcquireWithDownloadChoice(0, "Flatbed");
    app_->AcquireWithDownloadChoice(0, "");
    app_->AcquireWithDownloadChoice(1, "Camera module");
    EXPECT_EQ(g_downloadAcquisitions, (std::vector<std::string>{"Flatbed", "(default)"}));
    EXPECT_EQ(g_downloadModules, std::vector<std::string>{"Camera module"});
    EXPECT_EQ(app_->Downloads().choice, kDownloadIntoOpened);

    // Cancelled in the choice dialog, nothing is acquired.
    app_->SetDownloadOption(kDownloadAsk);
    script_.Add([this](HWND dialog) { Press(dialog, IDCANCEL); });
    app_->AcquireWithDownloadChoice(1, "Camera module");
    EXPECT_EQ(g_downloadModules.size(), 1u);
    // TearDown does not reset these calls, and they refer to an object local to this test, so they
    // are taken back here.
    SetPluginHostCalls(nullptr);
}

TEST_F(DownloadsTest, WithoutATwainSourceAcquireOnlySaysSo)
{
    g_downloadSources = 0;
    Command(kCommandAcquire);
    // The one box is the whole effect: the list compares equal only if nothing else was shown.
    EXPECT_EQ(script_.Boxes(), std::vector<std::string>{"No scanner or camera is connected. Connect one and try again."});
    EXPECT_TRUE(g_downloadAcquisitions.empty());
}

TEST_F(DownloadsTest, DownloadCommandsSetTheOptionAndCheckIt)
{
    // The collection options open the Direct Catalog dialog, cancelled here.
    const struct {
        UINT command;
        int32_t option;
        int32_t saveToCatalog;
        bool dialog;
    } commands[] = {{kCommandDownloadOpen, kDownloadOpen, 0, false},
                    {kCommandDownloadIntoCurrent, kDownloadIntoCurrent, 1, true},
                    {kCommandDownloadAsk, kDownloadAsk, 0, false},
                    {kCommandDownloadIntoOpened, kDownloadIntoOpened, 1, true}};
    // The option and the save-to-catalog value are set by the command itself, so they hold even
    // though the dialog that follows is cancelled. For example, downloading into the current
    // collection gives 1 after Cancel.
    for (const auto& c : commands) {
        bool shown = false;
        if (c.dialog)
            script_.Add([&](HWND dialog) {
                shown = true;
                Press(dialog, IDCANCEL);
            });
        Command(c.command);
        // Also catches a dialog that should have come up and did not, as its turn would never have
        // set the variable.
        EXPECT_EQ(shown, c.dialog) << c.command;
        EXPECT_EQ(app_->DownloadOption(), c.option);
        EXPECT_EQ(app_->GetSaveToCatalog(), c.saveToCatalog);
        for (UINT other : {kCommandDownloadAsk, kCommandDownloadOpen, kCommandDownloadIntoOpened,
                           kCommandDownloadIntoCurrent}) {
            const vl::test::RecordedCmdUI state = Update(app_.get(), other);
            EXPECT_TRUE(state.enabled);
            // The four commands behave as a radio group: only the one chosen last carries the
            // check mark.
            EXPECT_EQ(state.checked, other == c.command ? 1 : 0) << other;
        }
    }
    for (UINT id : kCommandsDownloadEnabledOnly)
        EXPECT_TRUE(Update(app_.get(), id).enabled) << id;
}

TEST_F(DownloadsTest, TheProductsDirectCatalogDialogStartsAtTheTypeAndStoresOnOk)
{
    struct Case {
        int16_t current;
        // Type 6 is at position 3 and type 24 at position 7. Type 5 is not in the list, so the
        // list starts at 0; Cancel must still leave 5 stored and not the type shown.
        int listStart;
    } cases[] = {{6, 3}, {24, 7}, {5, 0}};
    for (const Case& c : cases) {
        app_->SetFileFormat(c.current);
        int selection = -1;
        script_.Add([&](HWND dialog) {
            selection = static_cast<int>(SendDlgItemMessage(dialog, kDirectCatalogFormatList, CB_GETCURSEL, 0, 0));
            Press(dialog, IDCANCEL);
        });
        app_->RunDirectCatalogDialog();
        EXPECT_EQ(selection, c.listStart) << c.current;
        EXPECT_EQ(app_->GetFileFormat(), c.current) << "Cancel stores nothing";
    }

    // OK stores the type at the chosen position and the check box, and
    // leaves the save-to-catalog value to the download option.
    app_->SetSaveToCatalog(0);
    app_->SetAutoThumbnail(1);
    script_.Add([this](HWND dialog) {
        HWND list = GetDlgItem(dialog, kDirectCatalogFormatList);
        // Position 4 is type 11. The change notice is sent by hand because setting the selection
        // does not send one.
        SendMessage(list, CB_SETCURSEL, 4, 0);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(kDirectCatalogFormatList, CBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(list));
        // The box starts checked from the value 1, so one press stores 0.
        Press(dialog, kDirectCatalogAutoThumbnail);
        Press(dialog, IDOK);
    });
    app_->RunDirectCatalogDialog();
    EXPECT_EQ(app_->GetFileFormat(), 11);
    EXPECT_EQ(app_->GetAutoThumbnail(), 0);
    EXPECT_EQ(app_->GetSaveToCatalog(), 0);
}

} // namespace

namespace {

// The product's dialog leaves where downloads go to the Downloads menu: the
// base dialog's two radio buttons are not among its items, so they must not
// be shown there as buttons that never take a click.
TEST_F(DownloadsTest, TheProductsDirectCatalogDialogShowsNoDeadRadioButtons)
{
    // Both values are tried because in the base dialog 0 would disable the items. Here they must
    // be enabled either way, having no radio button to enable them.
    for (int16_t saveToCatalog : {0, 1}) {
        app_->SetSaveToCatalog(saveToCatalog);
        // Starts with the values that would fail, so a dialog that never comes up is noticed.
        bool shown[2] = {true, true};
        bool itemsEnabled = false;
        script_.Add([&](HWND dialog) {
            shown[0] = IsWindowVisible(GetDlgItem(dialog, kDirectCatalogSaveNormally)) != FALSE;
            shown[1] = IsWindowVisible(GetDlgItem(dialog, kDirectCatalogSaveToCatalog)) != FALSE;
            itemsEnabled = IsWindowEnabled(GetDlgItem(dialog, kDirectCatalogFormatList)) != FALSE &&
                           IsWindowEnabled(GetDlgItem(dialog, kDirectCatalogImageFolderButton)) != FALSE;
            // Ends with OK so that storing runs; the save-to-catalog value must come through
            // unchanged.
            Press(dialog, IDOK);
        });
        app_->RunDirectCatalogDialog();
        EXPECT_FALSE(shown[0]) << saveToCatalog;
        EXPECT_FALSE(shown[1]) << saveToCatalog;
        EXPECT_TRUE(itemsEnabled) << saveToCatalog;
        EXPECT_EQ(app_->GetSaveToCatalog(), saveToCatalog);
    }
}

} // namespace

namespace {

// Lets the test switch the source between busy and idle while the same set of calls stays
// installed.
int g_downloadSourceBusy = 0;
int DownloadTestSourceBusy() { return g_downloadSourceBusy; }

// While a scanner's own dialog is up (its source enabled), Acquire neither
// asks again where the pictures go nor starts a second acquisition; an
// acquire module still runs.
TEST_F(DownloadsTest, AcquireWhileAScannerIsEnabledAsksNothingAndStartsNothing)
{
    TwainCalls twain;
    twain.countSources = DownloadTestCountSources;
    twain.acquire = DownloadTestAcquire;
    twain.isBusy = DownloadTestSourceBusy;
    // Replaces the calls from SetUp with a set that also answers whether a source is busy.
    SetTwainCallsForTests(&twain);
    PluginHostCalls host;
    host.runAcquireByName = DownloadTestRunModule;
    SetPluginHostCalls(&host);
    g_downloadModules.clear();
    g_downloadSourceBusy = 1;
    const int32_t choiceBefore = app_->Downloads().choice;
    // With this option an idle source would set the choice before acquiring. While busy, the
    // choice must keep the value noted above.
    app_->SetDownloadOption(kDownloadIntoCurrent);
    Command(kCommandAcquire);
    app_->SetDownloadOption(kDownloadAsk);
    bool asked = false;
    // Queued before the busy attempts on purpose: if one of them asked, it would use up this turn
    // and set the flag. It is meant for the module further down, which also keeps TearDown from
    // finding it left over.
    script_.Add([&](HWND dialog) {
        asked = true;
        Press(dialog, kDownloadChoiceOpenButton);
    });
    Command(kCommandAcquire);
    app_->AcquireWithDownloadChoice(0, "Flatbed");
    EXPECT_FALSE(asked);
    EXPECT_TRUE(g_downloadAcquisitions.empty());
    EXPECT_EQ(app_->Downloads().choice, choiceBefore);

    // The module does not go through the TWAIN source, so the busy state does not hold it back.
    // The question comes up now and uses the waiting turn.
    app_->AcquireWithDownloadChoice(1, "Camera module");
    EXPECT_TRUE(asked);
    EXPECT_EQ(g_downloadModules, std::vector<std::string>{"Camera module"});

    // Once the source is idle the same command acquires again, and the single record shows that
    // the earlier attempts were dropped and not merely delayed.
    g_downloadSourceBusy = 0;
    app_->SetDownloadOption(kDownloadOpen);
    Command(kCommandAcquire);
    EXPECT_EQ(g_downloadAcquisitions, std::vector<std::string>{"(default)"});
    SetPluginHostCalls(nullptr);
}

} // namespace
