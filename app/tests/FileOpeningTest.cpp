// Opening files into the document of their kind, the framework's open, the
// working folder, File New and File Open, opening a folder as a contact
// sheet, journals, the start-up actions and the acquisition hook.
#include "app/tests/OpeningTestSupport.h"

#include <filesystem>

#include "acquire/AcquisitionHook.h"
#include "app/MessageText.h"
#include "formats/ImageEntry.h"
#include "formats/MediaEntryFactory.h"
#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/JournalDocument.h"
#include "imaging/image/ImageRegistry.h"
#include "model/FileFormatCalls.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Files.h"
#include "services/FilePath.h"
#include "templates/NewPageChoices.h"

namespace {

using opening_test::DocumentNote;
using opening_test::Notes;

// What the stand-in Open dialog hands back, and what it did.
struct OpeningFileChoice {
    // May be null, and then choosing a file leaves the working folder as it was; SetUp points it
    // at the test's application.
    CImagingAppBase* app = nullptr;
    std::string path;
    int32_t kind = kEntryKindImage;
    std::vector<std::string>* sequence = nullptr;
};
OpeningFileChoice g_openingChoice;

// The Open dialog of the file formats: the chosen file's folder becomes the
// working folder, and the entry is of the kind the test says.
MediaFile* OpeningChooseFile()
{
    // Recorded before the path is looked at, so a dialog that ends without a choice still shows up
    // in the sequence.
    if (g_openingChoice.sequence != nullptr)
        g_openingChoice.sequence->push_back("open");
    if (g_openingChoice.path.empty())
        return nullptr;
    if (g_openingChoice.app != nullptr)
        g_openingChoice.app->SetWorkingFolder(g_openingChoice.path.c_str());
    auto* entry = new ImageEntry(g_openingChoice.path.c_str());
    entry->SetKind(g_openingChoice.kind);
    return entry;
}

// The template chooser and the page options, as the test answers them.
struct OpeningPageChoice {
    int answer = 0;
    std::string path;
    int32_t blank = 0;
    int options = 0;
    int chooserRuns = 0;
    int optionRuns = 0;
    std::vector<std::string>* sequence = nullptr;
};
OpeningPageChoice g_openingPage;

int OpeningChooseTemplate(std::string* path, int32_t* blank)
{
    // Path and blank flag are filled in whatever the answer is, so a test can give a cancelled
    // chooser a valid path and prove that the answer decides.
    ++g_openingPage.chooserRuns;
    if (g_openingPage.sequence != nullptr)
        g_openingPage.sequence->push_back("template");
    *path = g_openingPage.path;
    *blank = g_openingPage.blank;
    return g_openingPage.answer;
}

int OpeningPageOptions()
{
    ++g_openingPage.optionRuns;
    return g_openingPage.options;
}

// What the acquisition hook was handed.
struct OpeningAcquisition {
    int calls = 0;
    ImageDescriptorRecord* image = nullptr;
    AcquisitionCompletion completion = nullptr;
};
OpeningAcquisition g_openingAcquisition;

void OpeningHookStandIn(ImageDescriptorRecord* image, AcquisitionCompletion completion, int32_t)
{
    // The completion is stored but not called, so the test itself decides when, and whether, the
    // acquisition finishes.
    ++g_openingAcquisition.calls;
    g_openingAcquisition.image = image;
    g_openingAcquisition.completion = completion;
}

// An image entry for .bmp and a journal entry for .jnl, unread.
MediaFile* OpeningTestEntryFor(const char* path)
{
    // Endings are compared letter for letter, so ".BMP" would get no entry here.
    const std::string name(path);
    if (!name.ends_with(".bmp") && !name.ends_with(".jnl"))
        return nullptr;
    auto* entry = new ImageEntry(path);
    if (name.ends_with(".jnl"))
        entry->SetKind(kEntryKindJournal);
    return entry;
}

class FileOpeningTest : public opening_test::OpeningTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because app_ is used just below. The globals are then
        // replaced whole, so that no choice, count or sequence pointer carries over from an
        // earlier test.
        OpeningTest::SetUp();
        g_openingChoice = OpeningFileChoice{};
        g_openingChoice.app = app_.get();
        g_openingPage = OpeningPageChoice{};
        g_openingAcquisition = OpeningAcquisition{};
        FileFormatCalls calls;
        calls.chooseImageFile = OpeningChooseFile;
        SetFileFormatCalls(&calls);
        NewPageDialogs dialogs;
        dialogs.chooseTemplate = OpeningChooseTemplate;
        dialogs.pageOptions = OpeningPageOptions;
        SetNewPageDialogsForTests(&dialogs);
    }

    std::string Folder(const std::string& name)
    {
        // Makes missing parents too and accepts a folder that already exists, so "a/b" gives both
        // levels in one call.
        std::filesystem::create_directories(temp_.Path(name));
        return temp_.Path(name);
    }
};

TEST_F(FileOpeningTest, AnOpenPathBringsItsDocumentForwardInsteadOfReadingItAgain)
{
    const std::string a = temp_.Write("a.bmp", "a");
    const std::string b = temp_.Write("b.bmp", "b");
    CDocument* first = app_->OpenFileByKind(a.c_str(), kEntryKindImage);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(app_->OpenFileByKind(b.c_str(), kEntryKindImage), nullptr);
    // With b opened last and a foreign window in front, neither the active child nor the
    // foreground window is right by chance. Opening a again must change both.
    HWND other = vl::test::MakeOwnerWindow("Elsewhere", 10, 10, 100, 80);
    SetForegroundWindow(other);
    ui_.PumpUntilIdle();
    ASSERT_EQ(Notes().size(), 2u);

    EXPECT_EQ(app_->OpenFileByKind(a.c_str(), kEntryKindImage), first);
    ui_.PumpUntilIdle();
    EXPECT_EQ(Notes().size(), 2u) << "the file was read a second time";
    EXPECT_EQ(main_->MDIGetActive(), FrameOf(first));
    EXPECT_EQ(GetForegroundWindow(), main_->m_hWnd);
    DestroyWindow(other);

    // Names compare exactly: the same name in other letters is another
    // document.
    const std::string upper = temp_.Path("A.bmp");
    // The test writes no file of this name: the open still gives a document, so the comparison
    // goes by the path text and not by what is on disk.
    CDocument* third = app_->OpenFileByKind(upper.c_str(), kEntryKindImage);
    EXPECT_NE(third, nullptr);
    EXPECT_NE(third, first);
    EXPECT_EQ(Documents(images_).size(), 3u);
    for (int force : app_->splashRemovals)
        EXPECT_EQ(force, 1);
    // One removal for each of the four opens (a, b, a again, A), so bringing a document forward
    // removes the splash as well.
    EXPECT_EQ(app_->splashRemovals.size(), 4u);
}

TEST_F(FileOpeningTest, AnOpenFileNamedAnotherWayIsTheSameDocument)
{
    const std::string folder = Folder("same");
    const std::string a = temp_.Write("same/a.bmp", "a");
    CDocument* first = app_->OpenFileByKind(a.c_str(), kEntryKindImage);
    ASSERT_NE(first, nullptr);
    // Makes "same" the working folder, which the last two names need: "a.bmp" and "./a.bmp" reach
    // the open document only through it.
    app_->SetWorkingFolder(a.c_str());
    ASSERT_EQ(Notes().size(), 1u);

    // Every name below is the file of the open document: none is read again.
    const std::string names[] = {folder + "/./a.bmp", folder + "//a.bmp", folder + "/../same/a.bmp", "a.bmp",
                                 "./a.bmp"};
    for (const std::string& name : names) {
        EXPECT_EQ(app_->OpenFileByKind(name.c_str(), kEntryKindImage), first) << name;
        EXPECT_EQ(Notes().size(), 1u) << name << " was read a second time";
    }
    EXPECT_EQ(Documents(images_).size(), 1u);
}

TEST_F(FileOpeningTest, BareNamesOpenInTheFolderOfTheLastFileChosen)
{
    const std::string folder = Folder("pictures");
    g_openingChoice.path = folder + "/chosen.bmp";
    app_->Settings().SetImageResolutionMode(1);
    // A pending area is left over on purpose. The open must not use it, which the wholeImage check
    // below shows.
    const ShortRect area(10, 10, 50, 50);
    SetPendingOpenArea(&area);

    Command(ID_FILE_OPEN);
    ASSERT_EQ(Notes().size(), 1u);
    const DocumentNote& chosen = Notes()[0];
    EXPECT_EQ(chosen.kind, "image");
    EXPECT_EQ(chosen.path, g_openingChoice.path);
    EXPECT_EQ(chosen.pendingEntryKind, kEntryKindImage);
    EXPECT_EQ(chosen.pendingEntryPath, g_openingChoice.path);
    EXPECT_EQ(chosen.resolutionMode, 1);
    EXPECT_EQ(chosen.resolutionValue, 72);
    EXPECT_TRUE(chosen.wholeImage);
    EXPECT_EQ(app_->GetWorkingFolder(), folder);

    // No folder is given, so the name is completed with the one the Open dialog left behind, and
    // both the document and its note carry the full path.
    CDocument* bare = app_->OpenFileByKind("other.bmp", kEntryKindImage);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(std::string(bare->GetPathName().c_str()), folder + "/other.bmp");
    EXPECT_EQ(Notes().back().path, folder + "/other.bmp");
}

TEST_F(FileOpeningTest, FileOpenHandsJournalsOverAsImagesAndDropsEveryOtherEntry)
{
    struct Case {
        int32_t entryKind;
        const char* document; // "" for none
        bool pending;
    };
    // Images and journals travel as a pending entry, whereas a catalog or a photo page opens by
    // its path and leaves none, noted as -1. Kinds 7 and 3 are chosen in the dialog too but end
    // without a document.
    for (const Case& c : {Case{kEntryKindJournal, "image", true}, Case{kEntryKindCatalog, "sheet", false},
                          Case{kEntryKindPhotoPage, "page", false}, Case{7, "", false}, Case{3, "", false}}) {
        Notes().clear();
        // Cleared in each round, otherwise the journal entry of the first case would still be
        // pending and show up in the catalog's note.
        SetPendingOpenEntry(nullptr);
        g_openingChoice.kind = c.entryKind;
        // The kind is part of the name, so each round opens a new path and cannot merely bring an
        // earlier document forward.
        g_openingChoice.path = temp_.Path("chosen" + std::to_string(c.entryKind));
        Command(ID_FILE_OPEN);
        if (*c.document == '\0') {
            EXPECT_TRUE(Notes().empty()) << c.entryKind;
            continue;
        }
        ASSERT_EQ(Notes().size(), 1u) << c.entryKind;
        EXPECT_EQ(Notes()[0].kind, c.document);
        EXPECT_EQ(Notes()[0].pendingEntryKind, c.pending ? c.entryKind : -1);
    }
    // Nothing chosen: nothing opens.
    Notes().clear();
    g_openingChoice.path.clear();
    Command(ID_FILE_OPEN);
    EXPECT_TRUE(Notes().empty());
}

TEST_F(FileOpeningTest, KindsWithoutATemplateOpenNothing)
{
    const std::string file = temp_.Write("thing.dat", "?");
    for (int kind : {0, 2, 7, 14, -1})
        EXPECT_EQ(app_->OpenFileByKind(file.c_str(), kind), nullptr) << kind;
    // A kind that normally opens gives null as well once its template is gone, so the template
    // pointer is checked at the time of the open.
    GetDocumentTemplates().contactSheet = nullptr;
    EXPECT_EQ(app_->OpenFileByKind(file.c_str(), kEntryKindCatalog), nullptr);
    EXPECT_TRUE(Notes().empty());
}

TEST_F(FileOpeningTest, MoviesAndSoundsSetTheSoundFlagAndRestoreAMaximisedWindowFirst)
{
    CDocument* picture = app_->OpenFileByKind(temp_.Write("p.bmp", "p").c_str(), kEntryKindImage);
    ASSERT_NE(picture, nullptr);
    main_->MDIMaximize(FrameOf(picture));
    ui_.PumpUntilIdle();

    // A photo page opens with the window left maximised.
    ASSERT_NE(app_->OpenFileByKind(temp_.Write("page.tpl", "t").c_str(), kEntryKindPhotoPage), nullptr);
    // The notes hold the window state seen during the open. This one is the counterpart to the
    // movie below, where the child is no longer maximised.
    EXPECT_TRUE(Notes().back().childMaximized);

    ASSERT_NE(app_->OpenFileByKind(temp_.Write("s.wav", "w").c_str(), kEntryKindSound), nullptr);
    EXPECT_EQ(Notes().back().kind, "movie");
    EXPECT_EQ(Notes().back().soundFlag, 1);
    // The flag is what tells a sound from a movie, as both arrive at the same "movie" document. It
    // stays 1 after the open until the next one sets it anew.
    EXPECT_EQ(app_->SoundDocumentFlag(), 1);

    // Maximised afresh, so that the restored state in the movie's note can come only from the open
    // itself.
    main_->MDIMaximize(FrameOf(picture));
    ui_.PumpUntilIdle();
    ASSERT_NE(app_->OpenFileByKind(temp_.Write("m.avi", "m").c_str(), kEntryKindMovie), nullptr);
    EXPECT_FALSE(Notes().back().childMaximized);
    EXPECT_EQ(Notes().back().soundFlag, 0);
}

TEST_F(FileOpeningTest, TheFrameworksOpenMakesAnEntryAndOpensItsKind)
{
    app_->Settings().SetImageResolutionMode(1);
    const ShortRect area(0, 0, 10, 10);

    // Names that are no file name do nothing at all.
    for (const char* name : {static_cast<const char*>(nullptr), "", " a.bmp"})
        EXPECT_EQ(app_->OpenDocumentFile(name), nullptr);
    EXPECT_TRUE(script_.Boxes().empty());

    // An image and a journal become the pending entry; both open as images.
    // The entries are the media layer's (which reads the files themselves);
    // here they are taken as made, so that only the routing is tested.
    struct EntryLookupScope {
        // A failed ASSERT returns from the test at once, so the lookup is put back by a
        // destructor. The explicit reset after the loop is still needed, because the second half
        // of the test runs without this lookup.
        EntryLookupScope() { SetMediaEntryLookup(OpeningTestEntryFor); }
        ~EntryLookupScope() { SetMediaEntryLookup(nullptr); }
    } lookup;
    for (const char* name : {"photo.bmp", "edits.jnl"}) {
        // Set again for each file, since the open before it has already used up or dropped the
        // area.
        SetPendingOpenArea(&area);
        const std::string path = temp_.Write(name, "data");
        CDocument* document = app_->OpenDocumentFile(path.c_str());
        ASSERT_NE(document, nullptr) << name;
        const DocumentNote& note = Notes().back();
        EXPECT_EQ(note.kind, "image");
        EXPECT_EQ(note.pendingEntryPath, path);
        EXPECT_EQ(note.pendingEntryKind, std::string(name) == "edits.jnl" ? kEntryKindJournal : kEntryKindImage);
        EXPECT_EQ(note.resolutionMode, 1);
        EXPECT_EQ(note.resolutionValue, 72);
        EXPECT_TRUE(note.wholeImage);
    }
    SetMediaEntryLookup(nullptr);
    // Other kinds leave the pending entry alone. Their files hold no real
    // catalog, sound or movie, so the factory's plain makers take them by
    // name even after an engine start has installed the reading ones.
    SetMediaEntryMakers({});
    // The last loop round opened edits.jnl, so this is its path. Finding it unchanged in the later
    // notes shows that sheets, sounds and movies do not touch the pending entry.
    const std::string journal = Notes().back().pendingEntryPath;
    struct Case {
        const char* name;
        const char* document;
        int32_t soundFlag;
    };
    for (const Case& c : {Case{"album.col", "sheet", 0}, Case{"clip.wav", "movie", 1}, Case{"clip.avi", "movie", 0}}) {
        ASSERT_NE(app_->OpenDocumentFile(temp_.Write(c.name, "data").c_str()), nullptr) << c.name;
        EXPECT_EQ(Notes().back().kind, c.document);
        EXPECT_EQ(Notes().back().pendingEntryPath, journal);
        EXPECT_EQ(Notes().back().soundFlag, c.soundFlag) << c.name;
    }
    EXPECT_TRUE(script_.Boxes().empty());
}

TEST_F(FileOpeningTest, TheServicesOwnEntryForAPathComesFirst)
{
    const std::string path = temp_.Write("cover.bmp", "b");
    // The path ends in .bmp, yet a page opens: the entry the services supply is taken before the
    // ending is looked at.
    app_->ownEntryPath = path;
    ASSERT_NE(app_->OpenDocumentFile(path.c_str()), nullptr);
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Notes()[0].kind, "page");
}

TEST_F(FileOpeningTest, AFileThatCannotBeReadOrMakesNoEntryIsReported)
{
    // Path builds the name without creating the file, so the open fails on reading. The box must
    // hold the formatted message, including the full path.
    const std::string missing = temp_.Path("missing.bmp");
    EXPECT_EQ(app_->OpenDocumentFile(missing.c_str()), nullptr);
    ASSERT_EQ(script_.Boxes().size(), 1u);
    EXPECT_EQ(script_.Boxes()[0], FormatMessageText(LoadMessageText(kCannotOpenFileString, 80).c_str(), {missing}));
    EXPECT_NE(script_.Boxes()[0].find(missing), std::string::npos);

    // A companion file makes no media entry: one box names it and says why.
    script_.ClearBoxes();
    // This file does exist, so it gets past the reading check and fails only when an entry is
    // made. The message names it without its folder.
    EXPECT_EQ(app_->OpenDocumentFile(temp_.Write("photo.!tf", "c").c_str()), nullptr);
    ASSERT_EQ(script_.Boxes().size(), 1u);
    EXPECT_EQ(script_.Boxes()[0], "photo.!tf is not in a format Velluna reads.");
    EXPECT_TRUE(Notes().empty());
}

TEST_F(FileOpeningTest, FileNewMakesTheDocumentOfTheKindTheServicesChoose)
{
    // Each File New takes the next kind from this list. The closing 0 stands for no choice: five
    // commands give four documents but still five splash removals.
    app_->newKinds = {kEntryKindImage, kEntryKindCatalog, kEntryKindMovie, kEntryKindSound, 0};
    for (int i = 0; i < 5; ++i)
        Command(ID_FILE_NEW);
    ASSERT_EQ(Notes().size(), 4u);
    const char* kinds[] = {"image", "sheet", "movie", "movie"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Notes()[i].kind, kinds[i]);
        // Made as new documents, not opened from a path.
        EXPECT_FALSE(Notes()[i].opened);
    }
    EXPECT_EQ(Notes()[2].soundFlag, 0);
    EXPECT_EQ(Notes()[3].soundFlag, 1);
    EXPECT_EQ(app_->splashRemovals.size(), 5u);
}

TEST_F(FileOpeningTest, FileNewOfAPhotoPageGoesThroughTheTemplateChooser)
{
    struct Case {
        int answer;
        const char* path;
        int32_t blank;
        int options;
        const char* expected; // the page's path, "new" for a blank page, "" for none
    };
    const std::string chosen = temp_.Write("wedding.tpl", "t");
    // In order: a chosen template opens by its path; a blank page whose options are accepted (1)
    // is made new; a blank page whose options are refused (0) gives nothing; and a cancelled
    // chooser gives nothing although a path was filled in.
    for (const Case& c : {Case{1, chosen.c_str(), 0, 0, chosen.c_str()}, Case{1, "", 1, 1, "new"},
                          Case{1, "", 1, 0, ""}, Case{0, chosen.c_str(), 0, 1, ""}}) {
        Notes().clear();
        g_openingPage.answer = c.answer;
        g_openingPage.path = c.path;
        g_openingPage.blank = c.blank;
        g_openingPage.options = c.options;
        app_->newKinds = {kEntryKindPhotoPage};
        Command(ID_FILE_NEW);
        if (*c.expected == '\0') {
            EXPECT_TRUE(Notes().empty()) << c.answer << c.blank << c.options;
            continue;
        }
        ASSERT_EQ(Notes().size(), 1u);
        EXPECT_EQ(Notes()[0].kind, "page");
        if (std::string(c.expected) == "new")
            EXPECT_FALSE(Notes()[0].opened);
        else
            EXPECT_EQ(Notes()[0].path, c.expected);
    }
    EXPECT_EQ(g_openingPage.chooserRuns, 4);
    // Only the two blank cases reach the page options. A chosen template skips them, and so does a
    // cancelled chooser.
    EXPECT_EQ(g_openingPage.optionRuns, 2);
}

TEST_F(FileOpeningTest, AFolderOpensAsAContactSheet)
{
    const std::string folder = Folder("holiday");
    // The turn has to be scripted before the command, because the folder browser is answered while
    // the command is still running.
    script_.Add(ChooseFolderTurn(folder));
    Command(kCommandOpenFolderAsSheet);
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Notes()[0].kind, "sheet");
    // The sheet's path keeps a closing slash to mark it as a folder. With that slash the working
    // folder becomes "holiday" itself and not its parent.
    EXPECT_EQ(Notes()[0].path, folder + "/");
    EXPECT_EQ(app_->GetWorkingFolder(), folder);

    // Cancelled: nothing opens.
    script_.Add([this](HWND browser) { script_.Press(browser, IDCANCEL); });
    Command(kCommandOpenFolderAsSheet);
    EXPECT_EQ(Notes().size(), 1u);
}

TEST_F(FileOpeningTest, AJournalOpensOnlyWhenOneIsHandedOver)
{
    // The file x need not exist; only its folder counts, and the journals below get their full
    // paths from it.
    app_->SetWorkingFolder(temp_.Path("x").c_str());
    app_->NewJournalDocument();
    EXPECT_TRUE(Notes().empty());

    // The number moves on with each journal opened. The earlier call with nothing pending used
    // none up, or the first title would be "Journal 1".
    for (const char* title : {"Journal 0", "Journal 1"}) {
        SetPendingJournalDocument(new JournalDocument());
        app_->NewJournalDocument();
        ASSERT_FALSE(Notes().empty());
        EXPECT_EQ(Notes().back().kind, "image");
        EXPECT_EQ(Notes().back().path, temp_.Path(title));
        EXPECT_TRUE(Notes().back().journalPending);
    }
}

TEST_F(FileOpeningTest, PostSplashActionsRunInTheirOrder)
{
    std::vector<std::string> sequence;
    g_openingChoice.sequence = &sequence;
    g_openingPage.sequence = &sequence;
    // The browser is cancelled, the template answer is still 0 and the open path is still empty,
    // so each action gets as far as its dialog and opens nothing.
    script_.Add([&](HWND browser) {
        sequence.push_back("folder");
        script_.Press(browser, IDCANCEL);
    });
    for (int option = 0; option < kStartupOptionCount; ++option)
        app_->SetStartupOption(option, 1);
    app_->RunPostSplashActions();
    ui_.PumpUntilIdle();
    EXPECT_EQ(sequence, (std::vector<std::string>{"folder", "template", "open"}));
    // File New from the menu asks for the splash to go each time; the same steps started from here
    // do not.
    EXPECT_TRUE(app_->splashRemovals.empty());

    sequence.clear();
    app_->ClearStartupOptions();
    app_->RunPostSplashActions();
    EXPECT_TRUE(sequence.empty());
}

TEST_F(FileOpeningTest, TheAcquisitionHookGetsANewRecordAndNothingOpens)
{
    SetAcquisitionHookForTests(OpeningHookStandIn);
    Command(kCommandAcquireThroughHook);
    ASSERT_EQ(g_openingAcquisition.calls, 1);
    ImageDescriptorRecord* first = g_openingAcquisition.image;
    ASSERT_NE(first, nullptr);
    // The application holds on to the record while the acquisition is under way, and no document
    // exists yet.
    EXPECT_EQ(app_->PendingAcquiredImage(), first);
    EXPECT_TRUE(Notes().empty());

    // A second acquisition replaces the record; its completion opens the
    // image as a new document.
    Command(kCommandAcquireThroughHook);
    ASSERT_EQ(g_openingAcquisition.calls, 2);
    ASSERT_NE(g_openingAcquisition.completion, nullptr);
    // Called by hand in place of the acquiring code. Only this step opens the document, and
    // afterwards the application no longer holds a pending image.
    g_openingAcquisition.completion(g_openingAcquisition.image);
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Notes()[0].kind, "image");
    EXPECT_FALSE(Notes()[0].opened);
    EXPECT_TRUE(Notes()[0].newImagePending);
    EXPECT_EQ(app_->PendingAcquiredImage(), nullptr);
}

TEST_F(FileOpeningTest, ANewImageRecordOpensThroughTheImageTemplate)
{
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(app_->OpenNewImageDocument(image, 0), 1);
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_TRUE(Notes()[0].newImagePending);
    // Still pending after the open, because the documents of this fixture only note the image and
    // do not take it.
    EXPECT_EQ(GetPendingNewImage(), image);

    // Without the template the call answers 0 instead of 1 and adds no note, so the caller can
    // tell that the image found no document.
    GetDocumentTemplates().image = nullptr;
    EXPECT_EQ(app_->OpenNewImageDocument(image, 0), 0);
    EXPECT_EQ(Notes().size(), 1u);
}

TEST_F(FileOpeningTest, TheDocumentOfAnEntryIsFoundByItsPath)
{
    const std::string path = temp_.Write("found.bmp", "f");
    CDocument* document = app_->OpenFileByKind(path.c_str(), kEntryKindImage);
    ASSERT_NE(document, nullptr);
    ImageEntry entry(path.c_str());
    // The search gives the content part of the document, which can lie at another address than its
    // CDocument part. The cast makes the two pointers comparable.
    EXPECT_EQ(app_->FindOpenDocumentForEntry(&entry, kEntryKindImage), dynamic_cast<DocumentContentBase*>(document));
    // Asking for a journal finds the same open image, as journals are opened as image documents.
    EXPECT_NE(app_->FindOpenDocumentForEntry(&entry, kEntryKindJournal), nullptr);
    ImageEntry other(temp_.Path("other.bmp").c_str());
    EXPECT_EQ(app_->FindOpenDocumentForEntry(&other, kEntryKindImage), nullptr);

    // Movies and sounds have no content to hand out.
    const std::string movie = temp_.Write("clip.avi", "m");
    ASSERT_NE(app_->OpenFileByKind(movie.c_str(), kEntryKindMovie), nullptr);
    ImageEntry clip(movie.c_str());
    // The movie is open, so null here means no content and not that the document was missed.
    EXPECT_EQ(app_->FindOpenDocumentForEntry(&clip, kEntryKindMovie), nullptr);
    EXPECT_EQ(app_->FindOpenDocumentForEntry(nullptr, kEntryKindImage), nullptr);
}

TEST_F(FileOpeningTest, TheWorkingFolderIsTheFolderOfAPath)
{
    const std::string root = temp_.Root();
    Folder("a/b");
    struct Case {
        std::string path;
        std::string folder;
    };
    // The text after the last slash is cut off, whether or not it names a folder: root/a gives
    // root, although a is a folder, while root/a/ gives root/a. For "/top" the slash itself has to
    // stay, or nothing would be left.
    for (const Case& c : {Case{root + "/a/b/c.tif", root + "/a/b"}, Case{root + "/a/", root + "/a"},
                          Case{root + "/a", root}, Case{"/top", "/"}}) {
        app_->SetWorkingFolder(c.path.c_str());
        EXPECT_EQ(app_->GetWorkingFolder(), c.folder) << c.path;
        char layer[MAX_PATH + 1] = "";
        // The current directory follows along, written with a closing slash. The root already ends
        // in one and must not get a second.
        GetCurrentDirectory(sizeof layer, layer);
        EXPECT_EQ(std::string(layer), c.folder == "/" ? "/" : c.folder + "/") << c.path;
    }
    // Nothing to take a folder from: nothing changes.
    app_->SetWorkingFolder("");
    // Neither text has a slash, so the "/" left by the last case above must still be there.
    app_->SetWorkingFolder("name.tif");
    EXPECT_EQ(app_->GetWorkingFolder(), "/");
    // A path longer than a working folder holds is refused whole: cut short
    // it would name another folder (here one that exists, above it).
    std::string deep = root + "/a";
    // Each round adds 41 characters, a slash and a 40-letter name, so every single name stays
    // short while the whole path reaches at least 300.
    while (deep.size() < 300)
        deep += "/" + std::string(40, 'd');
    std::filesystem::create_directories(deep);
    // Tried as a file in the folder and as the folder itself, since the closing slash makes both
    // name the same overlong folder.
    for (const std::string& path : {deep + "/c.tif", deep + "/"}) {
        app_->SetWorkingFolder(path.c_str());
        EXPECT_EQ(app_->GetWorkingFolder(), "/") << path;
    }

    // A path object opens like its text and always answers 0.
    const FilePath page(temp_.Write("p.tpl", "t").c_str());
    // The 0 is no sign of failure: the note below shows that the page did open.
    EXPECT_EQ(app_->OpenPathAsDocument(&page, kEntryKindPhotoPage), 0);
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Notes()[0].kind, "page");
}

TEST(FileOpeningFreeSpace, FreeBytesOfAPathsFileSystem)
{
    vl::test::TempFolder temp("vl-freespace.");
    EXPECT_GT(GetFreeDiskSpaceOfPath(temp.Folder().c_str()), 0u);
    // An empty path, a null pointer and a folder that does not exist all answer 0, so a caller
    // cannot tell a bad path from a full disk by the value alone.
    EXPECT_EQ(GetFreeDiskSpaceOfPath(""), 0u);
    EXPECT_EQ(GetFreeDiskSpaceOfPath(nullptr), 0u);
    EXPECT_EQ(GetFreeDiskSpaceOfPath(temp.Path("no/such/folder").c_str()), 0u);
}

} // namespace
