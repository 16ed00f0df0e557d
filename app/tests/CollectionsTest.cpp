// The product's collection commands and picture disks: where the low- and
// high-resolution copies of a picture are found (over a temporary tree and
// a mount table of our own), the catalog-open dialog over collection files
// with a description and a sound annotation, and New Collection through the
// real folder chooser.
#include "app/Collections.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/FrameTestSupport.h"
#include "app/tests/OpeningTestSupport.h"
#include "catalog/CatalogFile.h"
#include "catalog/CollectionDialogs.h"
#include "catalog/CollectionQuery.h"
#include "formats/FolderChooser.h"
#include "model/DocumentTemplates.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/Mdi.h"
#include "platform/framework/View.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Drives.h"
#include "platform/win/Files.h"
#include "platform/win/Presenter.h"
#include "platform/win/Sound.h"
#include "platform/win/WaveFile.h"
#include "services/DynString.h"
#include "services/FilePath.h"

namespace {

namespace fs = std::filesystem;

// Collections as the contact-sheet template makes them: what each was
// opened on (empty for a new one) and the query's scope then.
struct CollectionsOpening {
    std::string path;
    // Tells the ways of making a collection apart: 1 when a folder was chosen, 0 for an empty
    // collection, 2 when CollectionsNewDialog confirmed.
    int32_t scope;
};
// Global because the template makes the documents from their runtime class, so a test has no
// chance to hand them a place to report to. SetUp empties it before each test.
std::vector<CollectionsOpening> g_collectionsOpened;

class CollectionsTestDoc : public CDocument {
    VL_RUNTIME_CLASS(CollectionsTestDoc, CDocument)
public:
    BOOL OnOpenDocument(LPCSTR path) override
    {
        // Answers TRUE without reading the file, so what is tested is which path arrives here and
        // not whether the file loads as a document.
        g_collectionsOpened.push_back({path, GetAppServices()->GetCollectionQuery()->scope});
        return TRUE;
    }
    BOOL OnNewDocument() override
    {
        // Recorded before the base class runs, so the scope is the one the command left in the
        // query.
        g_collectionsOpened.push_back({"", GetAppServices()->GetCollectionQuery()->scope});
        return CDocument::OnNewDocument();
    }
};

class CollectionsTestView : public CView {
    VL_RUNTIME_CLASS(CollectionsTestView, CView)
public:
    void OnDraw(CDC*) override {}
};

// What the catalogs' sound calls were asked to play, and the recording
// they hand over when asked to record.
std::vector<std::vector<uint8_t>> g_collectionsPlayed;
// The path of a WAV file, not its bytes. MakeCollection writes the file and sets this before each
// recording.
std::string g_collectionsRecording;

// Copies the bytes, because the caller's buffer need not outlive the call while the test compares
// them later.
void CollectionsPlayWave(const uint8_t* bytes, size_t size) { g_collectionsPlayed.emplace_back(bytes, bytes + size); }

int CollectionsRecord(std::string* path)
{
    *path = g_collectionsRecording;
    return IDOK;
}

// What the dialog function returns: 0 stands for cancelled, anything else for confirmed. The runs
// are counted in both cases, so a test can tell a cancelled dialog from one that never opened.
int g_newCollectionAnswer = 0;
int g_newCollectionRuns = 0;
int CollectionsNewDialog(CollectionQuery* query)
{
    ++g_newCollectionRuns;
    // A cancelled run leaves the query alone. Neither the folder nor the empty collection gives
    // scope 2, so a recorded 2 shows that the query filled here is the one the new document was
    // opened with.
    if (g_newCollectionAnswer != 0)
        query->scope = 2;
    return g_newCollectionAnswer;
}

// A display that has a sound output.
class CollectionsSoundDevice : public vl::platform::SoundDevice {
public:
    // Reports success without playing; the tests check the bytes that reach CollectionsPlayWave
    // instead.
    bool Start(const vl::platform::WaveSound&) override { return true; }
};

// Passes events and drawing on to a headless presenter and adds only the sound output. Installing
// it or taking it away is how a test switches between a display with sound and one without.
class CollectionsSoundPresenter : public vl::platform::Presenter {
public:
    void PumpEvents() override { inner_->PumpEvents(); }
    void WaitEvents(int timeoutMs) override { inner_->WaitEvents(timeoutMs); }
    void Present() override { inner_->Present(); }
    // Points into this presenter, so the device is gone as soon as another presenter replaces it.
    vl::platform::SoundDevice* Sound() override { return &device_; }

private:
    std::unique_ptr<vl::platform::Presenter> inner_ = vl::platform::CreateHeadlessPresenter();
    CollectionsSoundDevice device_;
};

class CollectionsTest : public vl::test::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_TRUE(temp_.Made());
        main_ = Open(new CMainFrame());
        sheets_ = new CMultiDocTemplate(3, RUNTIME_CLASS(CollectionsTestDoc), RUNTIME_CLASS(CMDIChildWnd),
                                        RUNTIME_CLASS(CollectionsTestView));
        app_->AddDocTemplate(sheets_);
        // The collection commands find their template through this table, which is how their
        // documents become CollectionsTestDoc objects. TearDown resets the table so that no later
        // test sees this template.
        GetDocumentTemplates().contactSheet = sheets_;
        // The records are globals and outlive a test; without this the exact counts below would
        // include the openings of earlier tests.
        g_collectionsOpened.clear();
        g_collectionsPlayed.clear();
        g_newCollectionAnswer = 0;
        g_newCollectionRuns = 0;
        const CatalogSoundCalls sounds{CollectionsPlayWave, CollectionsRecord};
        SetCatalogSoundCalls(&sounds);
        SetNewCollectionDialogForTests(CollectionsNewDialog);
        char folder[MAX_PATH + 1] = "";
        GetCurrentDirectory(sizeof folder, folder);
        // The working folder belongs to the whole process and several tests change it, so it is
        // kept here and put back in TearDown.
        savedWorkingFolder_ = folder;
    }
    void TearDown() override
    {
        // The documents close first, while the template and the sound and dialog functions are
        // still in place; the pump then handles what the closing windows left in the queue.
        sheets_->CloseAllDocuments(FALSE);
        ui_.PumpUntilIdle();
        GetDocumentTemplates() = DocumentTemplates{};
        SetCatalogSoundCalls(nullptr);
        SetNewCollectionDialogForTests(nullptr);
        // Undoes MountDisks, whose table lies in this test's temporary folder.
        vl::platform::SetMountTableFile("");
        vl::platform::SetPresenter(nullptr);
        // Leaves the temporary folder before temp_ is destroyed, which happens only after TearDown
        // has returned.
        SetCurrentDirectory(savedWorkingFolder_.c_str());
        // A turn left over means that a dialog the test expected never opened, even if its other
        // checks passed.
        EXPECT_TRUE(script_.Done()) << "turns of the script were left";
        FrameTest::TearDown();
    }

    // Makes a file of one byte, with its parent folders, and returns its full path for comparison.
    // The picture searches find such files, so they go by the file's presence and not by a valid
    // picture inside.
    std::string Make(const std::string& relative)
    {
        const std::string path = temp_.Folder() + relative;
        fs::create_directories(fs::path(path).parent_path());
        vl::test::SettingsHome::WriteFile(path, "x");
        return path;
    }

    // A collection file with the description and, when given, the WAV
    // bytes as its sound annotation (recorded with a sound output present).
    std::string MakeCollection(const std::string& relative, const std::string& description,
                               const std::vector<uint8_t>& sound = {})
    {
        const std::string path = temp_.Folder() + relative;
        fs::create_directories(fs::path(path).parent_path());
        CatalogFile collection;
        EXPECT_TRUE(collection.CreateCatalogAt(FilePath(path.c_str())));
        collection.SetDescription(DynString(description.c_str()));
        if (!sound.empty()) {
            g_collectionsRecording = temp_.Folder() + "recording.wav";
            vl::test::SettingsHome::WriteFile(g_collectionsRecording, std::string(sound.begin(), sound.end()));
            // The sound output is there only while the annotation is recorded. Afterwards no
            // presenter is set, so a test that needs the sound button must install one after its
            // last call of MakeCollection.
            vl::platform::SetPresenter(std::make_unique<CollectionsSoundPresenter>());
            // Ends up in CollectionsRecord, which hands over the path written just above; the
            // length check below then shows that the whole file was stored.
            EXPECT_EQ(collection.LoadSoundAnnotation(), 1);
            vl::platform::SetPresenter(nullptr);
            EXPECT_EQ(collection.GetSoundLength(), static_cast<int32_t>(sound.size()));
        }
        return path;
    }

    // A mount table whose CD drives are these folders (made here).
    void MountDisks(const std::vector<std::string>& disks)
    {
        // The first entry is an ordinary disk, so the search has to pick out the CD drives among
        // other mounts.
        std::string table = "/dev/sda1 / ext4 rw 0 0\n";
        for (const std::string& disk : disks) {
            fs::create_directories(temp_.Folder() + disk);
            // The disks share one device name and differ only in their mount folder. They are
            // listed in the order given, so the last one named is the last in the table.
            table += "/dev/sr0 " + temp_.Folder() + disk + " iso9660 ro 0 0\n";
        }
        vl::test::SettingsHome::WriteFile(temp_.Folder() + "mounts", table);
        vl::platform::SetMountTableFile(temp_.Folder() + "mounts");
    }

    // A dialog the command opens runs inside this call. The turns that answer it must therefore be
    // added to script_ beforehand, and the results can be checked as soon as it returns.
    void Command(UINT id)
    {
        EXPECT_TRUE(app_->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) << id;
        ui_.PumpUntilIdle();
    }

    void ClickListItem(HWND dialog, const char* text)
    {
        HWND list = GetDlgItem(dialog, lst1);
        ASSERT_NE(list, nullptr);
        // Starting at -1 searches the list from its first item, and the match is on the whole
        // text. A missing name gives a negative answer, which ends this helper but not the turn
        // that called it.
        const LRESULT at = SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
        ASSERT_GE(at, 0) << text;
        RECT r{};
        SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&r));
        // A real click makes the list tell the dialog about the new selection; setting the
        // selection by message would send no such notice and leave the description as it was.
        ui_.Click(list, r.left + 3, r.top + 2);
        ui_.PumpUntilIdle();
    }

    std::string ItemText(HWND dialog, int id)
    {
        char text[256] = "";
        GetWindowText(ui_.FindById(dialog, id), text, sizeof text);
        return text;
    }

    vl::test::TempFolder temp_{"vl-collections."};
    opening_test::ModalScript script_{ui_};
    CMainFrame* main_ = nullptr;
    CMultiDocTemplate* sheets_ = nullptr;
    std::string savedWorkingFolder_;
};

TEST_F(CollectionsTest, TheLowResolutionCopyIsFoundOnThePictureDiskOrBesideThePicture)
{
    // This file is never made. Only a path that does not open starts the search for a copy.
    const std::string missing = temp_.Folder() + "disk/IMG1.JPG";
    const std::string besides = Make("disk/LORES/IMG1.JPG");
    FilePath path(missing.c_str());
    EXPECT_EQ(app_->LocateLowResolutionImage(&path), 1);
    EXPECT_EQ(std::string(path.GetPath()), besides);

    // A path that opens is kept.
    EXPECT_EQ(app_->LocateLowResolutionImage(&path), 0);
    EXPECT_EQ(std::string(path.GetPath()), besides);

    // The picture-disk folder's own LORES copy, and then a copy in that
    // folder itself, win over the copy beside the picture.
    app_->SetPictureDiskFolder(DynString((temp_.Folder() + "pics").c_str()));
    // Now two copies exist, pics/LORES and disk/LORES, and the one in the picture-disk folder must
    // be taken.
    const std::string diskLores = Make("pics/LORES/IMG1.JPG");
    // The call before rewrote the path to a file that opens, so it is set back to the missing one;
    // otherwise the next answer would be 0.
    path = FilePath(missing.c_str());
    EXPECT_EQ(app_->LocateLowResolutionImage(&path), 1);
    EXPECT_EQ(std::string(path.GetPath()), diskLores);
    const std::string onDisk = Make("pics/IMG1.JPG");
    path = FilePath(missing.c_str());
    EXPECT_EQ(app_->LocateLowResolutionImage(&path), 1);
    EXPECT_EQ(std::string(path.GetPath()), onDisk);

    // Nothing anywhere.
    FilePath nowhere((temp_.Folder() + "disk/IMG2.JPG").c_str());
    // The folder disk/LORES exists but holds only IMG1.JPG, so the answer is 0 and the path stays
    // as it was.
    EXPECT_EQ(app_->LocateLowResolutionImage(&nowhere), 0);
    EXPECT_EQ(std::string(nowhere.GetPath()), temp_.Folder() + "disk/IMG2.JPG");
}

TEST_F(CollectionsTest, TheHighResolutionCopyIsLookedForOnTheDiskDrives)
{
    const std::string missing = temp_.Folder() + "disk/IMG1.JPG";
    Make("disk/LORES/IMG1.JPG");
    MountDisks({"cd-e", "cd-f"});
    // Only the second of the two drives has the copy, so the search must go on after the first one
    // fails.
    const std::string onSecond = Make("cd-f/HIRES/IMG1.JPG");
    FilePath path(missing.c_str());
    EXPECT_EQ(app_->LocateHighResolutionImage(&path, 1), 1);
    EXPECT_EQ(std::string(path.GetPath()), onSecond);

    // A path that opens answers 0 in mode 1; mode 0 takes the LORES copy.
    FilePath existing(onSecond.c_str());
    EXPECT_EQ(app_->LocateHighResolutionImage(&existing, 1), 0);
    EXPECT_EQ(std::string(existing.GetPath()), onSecond);
    FilePath lores(missing.c_str());
    EXPECT_EQ(app_->LocateHighResolutionImage(&lores, 0), 1);
    EXPECT_EQ(std::string(lores.GetPath()), temp_.Folder() + "disk/LORES/IMG1.JPG");

    // Without a LORES copy beside it the picture is from no picture disk.
    FilePath plain((temp_.Folder() + "elsewhere/IMG1.JPG").c_str());
    // The drive cd-f does hold HIRES/IMG1.JPG, yet it is not taken, since the missing LORES copy
    // settles the matter first. Nor is the user asked for a disk, as the empty list of boxes
    // shows.
    EXPECT_EQ(app_->LocateHighResolutionImage(&plain, 1), 0);
    EXPECT_TRUE(script_.Boxes().empty());
}

TEST_F(CollectionsTest, NoDiskWithTheCopyAsksForItUntilCancel)
{
    Make("disk/LORES/IMG2.JPG");
    MountDisks({"cd-e"});
    const std::string missing = temp_.Folder() + "disk/IMG2.JPG";
    std::vector<std::string> boxes;
    auto answerBox = [&](int button, bool insertDisk) {
        // The button and the disk flag are captured by value because they are parameters of the
        // outer function and gone by the time a box opens.
        return [&, button, insertDisk](HWND box) {
            char text[256] = "";
            GetDlgItemText(box, kMessageBoxTextId, text, sizeof text);
            boxes.push_back(text);
            if (insertDisk)
                Make("cd-e/HIRES/IMG2.JPG");
            script_.Press(box, button);
        };
    };
    // The ModalScript answers message boxes itself; here they are turns.
    const std::vector<std::function<void(HWND)>> turns = {answerBox(IDOK, false), answerBox(IDCANCEL, false)};
    size_t next = 0;
    ui_.SetResponder([&](HWND modal) {
        // A box beyond the two planned ones is closed with Escape, so the call comes to an end
        // instead of waiting for an answer.
        if (next < turns.size())
            turns[next++](modal);
        else
            ui_.Press(VK_ESCAPE);
        return true;
    });
    FilePath path(missing.c_str());
    // OK without the disk leads to a second search and a second box; Cancel there ends the call
    // with 0 and the path unchanged.
    EXPECT_EQ(app_->LocateHighResolutionImage(&path, 1), 0);
    EXPECT_EQ(boxes, std::vector<std::string>(2, "Insert the picture disk that holds this picture, then choose OK."));
    EXPECT_EQ(std::string(path.GetPath()), missing);

    // The disk put in before OK is found on the next round.
    boxes.clear();
    ui_.SetResponder([&, turn = answerBox(IDOK, true)](HWND modal) {
        turn(modal);
        return true;
    });
    // The first search fails and opens the box, the turn makes the file while the box is up, and
    // the search after OK finds it. One box is therefore enough.
    EXPECT_EQ(app_->LocateHighResolutionImage(&path, 1), 1);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(std::string(path.GetPath()), temp_.Folder() + "cd-e/HIRES/IMG2.JPG");
}

TEST_F(CollectionsTest, TheHighResolutionFolderBesideTheProgramComesFirst)
{
    Make("disk/LORES/IMG3.JPG");
    Make("cd-e/HIRES/IMG3.JPG");
    const std::string beside = Make("program/HIRES/IMG3.JPG");
    MountDisks({"cd-e"});
    FilePath path((temp_.Folder() + "disk/IMG3.JPG").c_str());
    // Called directly and not through app_, so that the test can name the program's folder itself.
    // The drive cd-e has the same picture and must lose to that folder.
    EXPECT_EQ(LocatePictureDiskHighResolution(&path, 1, temp_.Folder() + "program"), 1);
    EXPECT_EQ(std::string(path.GetPath()), beside);
}

TEST_F(CollectionsTest, NewCollectionOfAFolderTakesItsFolderAndFileType)
{
    const struct {
        const char* chosen;
        int16_t fileType;
        const char* folder;
    } cases[] = {{"/photos/*.BMP", 7, "/photos"},
                 {"C:\\PHOTOS\\*.BMP", 7, "C:\\PHOTOS"},
                 {"/photos/*.jpg", 11, "/photos"},
                 {"/photos/*.*", -2, "/photos"},
                 {"D:*.FPX", 28, "D"}};
    for (const auto& c : cases) {
        CollectionQuery query;
        ASSERT_TRUE(FillFolderCollectionQuery(&query, c.chosen)) << c.chosen;
        EXPECT_EQ(query.scope, 1);
        EXPECT_EQ(query.criterion, 2);
        EXPECT_EQ(query.comparison, 1);
        EXPECT_EQ(query.fileType, c.fileType) << c.chosen;
        EXPECT_EQ(query.drive, -1);
        EXPECT_STREQ(query.rootFolder.Text(), c.folder);
        EXPECT_EQ(query.subfolders, 0);
    }
    CollectionQuery untouched;
    // A name without a pattern is refused, and the query keeps the scope 0 it was made with.
    EXPECT_FALSE(FillFolderCollectionQuery(&untouched, "photos"));
    EXPECT_EQ(untouched.scope, 0);
}

TEST_F(CollectionsTest, NewCollectionFollowsTheFolderChoosersButtons)
{
    fs::create_directories(temp_.Folder() + "photos");
    // A folder with the BMP row chosen.
    script_.Add([this](HWND chooser) {
        SendDlgItemMessage(chooser, cmb1, CB_SETCURSEL, 2, 0);
        // Setting the selection by message sends no CBN_SELCHANGE, so the notice is sent by hand;
        // without it the chooser would not learn of the new file type.
        SendMessage(chooser, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(GetDlgItem(chooser, cmb1)));
        SetWindowText(GetDlgItem(chooser, edt1), (temp_.Folder() + "photos").c_str());
        // The first OK, with a folder's name in the box, moves the chooser into that folder; the
        // press after the pump then accepts it.
        SendMessage(chooser, WM_COMMAND, IDOK, 0);
        ui_.PumpUntilIdle();
        script_.Press(chooser, IDOK);
    });
    Command(kCommandNewCollection);
    ASSERT_EQ(g_collectionsOpened.size(), 1u);
    EXPECT_EQ(g_collectionsOpened[0].path, "");
    EXPECT_EQ(g_collectionsOpened[0].scope, 1);
    EXPECT_EQ(app_->GetCollectionQuery()->fileType, 7);
    EXPECT_STREQ(app_->GetCollectionQuery()->rootFolder.Text(), (temp_.Folder() + "photos").c_str());

    // The second button: an empty collection.
    script_.Add([this](HWND chooser) { ui_.Click(ui_.FindById(chooser, kFolderSecondButtonId), 3, 3); });
    Command(kCommandNewCollection);
    ASSERT_EQ(g_collectionsOpened.size(), 2u);
    EXPECT_EQ(g_collectionsOpened[1].scope, 0);

    // The first button: the new-collection dialog, cancelled then confirmed.
    for (int answer : {0, 1}) {
        g_newCollectionAnswer = answer;
        script_.Add([this](HWND chooser) { ui_.Click(ui_.FindById(chooser, kFolderFirstButtonId), 3, 3); });
        Command(kCommandNewCollection);
    }
    EXPECT_EQ(g_newCollectionRuns, 2);
    ASSERT_EQ(g_collectionsOpened.size(), 3u);
    EXPECT_EQ(g_collectionsOpened[2].scope, 2);

    // Cancel opens nothing.
    script_.Add([this](HWND chooser) { script_.Press(chooser, IDCANCEL); });
    Command(kCommandNewCollection);
    EXPECT_EQ(g_collectionsOpened.size(), 3u);
}

TEST_F(CollectionsTest, TheCatalogOpenDialogShowsTheSelectedCollection)
{
    // The smallest RIFF header: the size 4, low byte first, counts just the letters WAVE that
    // follow.
    const std::vector<uint8_t> wave{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    MakeCollection("books/summer.col", "Beach days", wave);
    MakeCollection("books/winter.col", "Snow and ice");
    Make("books/notes.txt");
    SetCurrentDirectory((temp_.Folder() + "books").c_str());
    // Must come after both calls of MakeCollection, the first of which removes the presenter when
    // its recording is done.
    vl::platform::SetPresenter(std::make_unique<CollectionsSoundPresenter>());

    struct Seen {
        std::string description;
        bool soundShown;
    };
    std::vector<Seen> seen;
    script_.Add([&](HWND dialog) {
        HWND sound = ui_.FindById(dialog, kCatalogSoundButton);
        ASSERT_NE(sound, nullptr);
        for (const char* name : {"summer.col", "winter.col"}) {
            ClickListItem(dialog, name);
            seen.push_back({ItemText(dialog, kCatalogDescriptionText), IsWindowVisible(sound) != FALSE});
        }
        // The loop ended on winter.col, which has no sound, so summer.col is selected again to
        // bring the button back before it is clicked.
        ClickListItem(dialog, "summer.col");
        ui_.Click(sound, 3, 3);
        ui_.PumpUntilIdle();
        script_.Press(dialog, IDOK);
    });
    Command(kCommandOpenCollection);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].description, "Beach days");
    EXPECT_TRUE(seen[0].soundShown);
    EXPECT_EQ(seen[1].description, "Snow and ice");
    EXPECT_FALSE(seen[1].soundShown);
    // The sound button plays the stored bytes.
    EXPECT_EQ(g_collectionsPlayed, std::vector<std::vector<uint8_t>>{wave});
    // The chosen collection opens on the contact-sheet template.
    ASSERT_EQ(g_collectionsOpened.size(), 1u);
    EXPECT_EQ(g_collectionsOpened[0].path, temp_.Folder() + "books/summer.col");

    // Without a sound output the button stays hidden.
    vl::platform::SetPresenter(nullptr);
    // Starts as true so that the check below fails if the turn never sets it.
    bool shown = true;
    script_.Add([&](HWND dialog) {
        ClickListItem(dialog, "summer.col");
        shown = IsWindowVisible(ui_.FindById(dialog, kCatalogSoundButton)) != FALSE;
        script_.Press(dialog, IDCANCEL);
    });
    Command(kCommandOpenCollection);
    EXPECT_FALSE(shown);
    EXPECT_EQ(g_collectionsOpened.size(), 1u);
}

TEST_F(CollectionsTest, ACollectionOpenAlreadyComesToTheFrontInsteadOfOpeningTwice)
{
    MakeCollection("books/summer.col", "Beach days");
    MakeCollection("books/winter.col", "Snow and ice");
    SetCurrentDirectory((temp_.Folder() + "books").c_str());
    auto openCollection = [this](const char* name) {
        // The name is captured by value because the turn runs later, from inside the command.
        script_.Add([this, name](HWND dialog) {
            ClickListItem(dialog, name);
            script_.Press(dialog, IDOK);
        });
        Command(kCommandOpenCollection);
    };
    auto activeDocument = [this]() -> CDocument* {
        CMDIChildWnd* child = main_->MDIGetActive();
        return child != nullptr ? child->GetActiveDocument() : nullptr;
    };
    openCollection("summer.col");
    ASSERT_EQ(g_collectionsOpened.size(), 1u);
    CDocument* summer = activeDocument();
    ASSERT_NE(summer, nullptr);
    openCollection("winter.col");
    ASSERT_EQ(g_collectionsOpened.size(), 2u);
    CDocument* winter = activeDocument();
    ASSERT_NE(winter, nullptr);
    EXPECT_NE(winter, summer);

    // Each collection again: its one window comes to the front and nothing
    // more is opened.
    for (auto [name, document] : {std::pair{"summer.col", summer}, std::pair{"winter.col", winter}}) {
        openCollection(name);
        EXPECT_EQ(activeDocument(), document) << name;
    }
    EXPECT_EQ(g_collectionsOpened.size(), 2u);
    int documents = 0;
    // GetNextDoc moves the position on and leaves it null after the last document. The count
    // covers the template's own list, so a second document for the same file would show even if it
    // had recorded no opening.
    for (POSITION at = sheets_->GetFirstDocPosition(); at != nullptr; sheets_->GetNextDoc(at))
        ++documents;
    EXPECT_EQ(documents, 2);
}

TEST_F(CollectionsTest, NewInTheCatalogOpenDialogRunsTheNewCollectionDialog)
{
    Make("books/summer.col");
    SetCurrentDirectory((temp_.Folder() + "books").c_str());
    for (int answer : {0, 1}) {
        g_newCollectionAnswer = answer;
        // The same click is scripted for both rounds; only the answer of the new-collection dialog
        // differs, and just the confirmed round opens a document.
        script_.Add([this](HWND dialog) { ui_.Click(ui_.FindById(dialog, kCatalogNewButton), 3, 3); });
        Command(kCommandOpenCollection);
    }
    EXPECT_EQ(g_newCollectionRuns, 2);
    ASSERT_EQ(g_collectionsOpened.size(), 1u);
    EXPECT_EQ(g_collectionsOpened[0].path, "");
    EXPECT_EQ(g_collectionsOpened[0].scope, 2);
}

TEST_F(CollectionsTest, AChosenFileThatIsNoCollectionOpensNothing)
{
    Make("books/picture.jpg");
    SetCurrentDirectory((temp_.Folder() + "books").c_str());
    int32_t newRequested = 0;
    script_.Add([this](HWND dialog) {
        SetWindowText(GetDlgItem(dialog, edt1), "picture.jpg");
        script_.Press(dialog, IDOK);
    });
    // Called directly because the command would not show the returned document. The one-byte file
    // exists, so the dialog can accept it, but it is no collection and the result is null.
    EXPECT_EQ(app_->RunCatalogOpenDialog(&newRequested), nullptr);
    EXPECT_EQ(newRequested, 0);
    EXPECT_TRUE(g_collectionsOpened.empty());
}

TEST_F(CollectionsTest, TheCollectionFolderDialogHidesTheFileName)
{
    fs::create_directories(temp_.Folder() + "photos");
    CollectionFolderDialog dialog("BMP", "Pictures (*.bmp)|*.bmp||");
    SetCurrentDirectory((temp_.Folder() + "photos").c_str());
    // Each flag starts as the opposite of what is expected, so a turn that never ran cannot pass
    // the checks.
    bool nameShown = true, labelShown = true, buttonShown = false;
    script_.Add([&](HWND chooser) {
        // The controls must exist and be hidden, not be missing: IsWindowVisible is also FALSE for
        // a window that is not there.
        EXPECT_NE(GetDlgItem(chooser, edt1), nullptr);
        EXPECT_NE(GetDlgItem(chooser, stc3), nullptr);
        nameShown = IsWindowVisible(GetDlgItem(chooser, edt1)) != FALSE;
        labelShown = IsWindowVisible(GetDlgItem(chooser, stc3)) != FALSE;
        buttonShown = IsWindowVisible(ui_.FindById(chooser, kFolderFirstButtonId)) != FALSE;
        script_.Press(chooser, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(nameShown);
    EXPECT_FALSE(labelShown);
    EXPECT_TRUE(buttonShown);
    // Masked to the three flags that matter here, so other flags may be set without failing the
    // test.
    EXPECT_EQ(dialog.m_ofn.Flags & (OFN_EXPLORER | OFN_ENABLETEMPLATE | OFN_FILEMUSTEXIST),
              OFN_EXPLORER | OFN_ENABLETEMPLATE | OFN_FILEMUSTEXIST);
}

} // namespace
