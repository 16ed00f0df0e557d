// The collection document: the question when an untitled collection
// closes (a folder sheet only once the user changed it), the name Save As
// proposes, the save through a copy beside the
// target (over an old collection, over a leftover copy, into a folder that
// cannot be written, onto a target that cannot be replaced), and adding
// files.
#include <sys/stat.h>

#include "catalog/CatalogDocument.h"
#include "catalog/CollectionPropertyDialogs.h"
#include "catalog/EntryFileOperations.h"
#include "catalog/ThumbnailGrid.h"
#include "catalog/tests/ContactSheetTestSupport.h"
#include "platform/framework/DocTemplate.h"
#include "platform/testsupport/FileAccess.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Files.h"
#include "platform/win/TestDriver.h"

namespace contactsheet_test {
namespace {

// Entries of a kind a test names by the file's extension ".k<kind>";
// pictures as the file layer makes them.
class TestCatalogContent : public CatalogDocContent {
public:
    void Number(int16_t number) { untitledNumber_ = number; }
    MediaFile* MakeItemEntry(const FilePath& path) override
    {
        const std::string text = path.GetPath() != nullptr ? path.GetPath() : "";
        // Only the file's own name counts: a temporary folder may be
        // named ".k..." too.
        const size_t slash = text.rfind('/');
        const size_t dot = text.rfind(".k");
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash) && fs::exists(text)) {
            auto* entry = new MediaFile;
            entry->SetFileName(text.c_str());
            entry->SetKind(std::atoi(text.c_str() + dot + 2));
            return entry;
        }
        return CatalogDocContent::MakeItemEntry(path);
    }
};

class TestCollectionDoc : public OvMerrilarkContactSheetMFCDoc {
public:
    TestCollectionDoc() : OvMerrilarkContactSheetMFCDoc(new TestCatalogContent) {}
    TestCatalogContent* Content() { return static_cast<TestCatalogContent*>(GetCatalogContent()); }
};

// A grid showing a collection, so that its commands run as in a window.
class ShownGrid : public ThumbnailGrid {
public:
    void Show(ContactSheetContent* content)
    {
        SetContent(content);
        PrepareForDrawing();
        display_.clientRect = ShortRect(0, 0, 800, 600);
        OnSize(800, 600);
    }
    void SelectOnly(int16_t entry)
    {
        ClearSelection();
        AddToSelection(entry);
    }
};

class CatalogDocumentTest : public ContactSheetTest {
protected:
    void SetUp() override
    {
        ContactSheetTest::SetUp();
        StartDialogHost();
        char saved[4096] = {};
        GetCurrentDirectory(sizeof saved, saved);
        savedWorking_ = saved;
        working_ = temp_.Path("work/");
        fs::create_directories(working_);
        SetCurrentDirectory(working_.c_str());
    }
    void TearDown() override
    {
        SetCurrentDirectory(savedWorking_.c_str());
        StopDialogHost();
        ContactSheetTest::TearDown();
    }

    // A new untitled collection holding the pictures.
    TestCollectionDoc* NewCollection(const std::vector<std::string>& pictures = {})
    {
        auto* document = new TestCollectionDoc;
        EXPECT_TRUE(document->OnNewDocument());
        if (!pictures.empty())
            document->Content()->AddFiles(pictures);
        return document;
    }
    std::string CatalogPathOf(ContactSheetContent& content)
    {
        FilePath path;
        static_cast<CatalogContentBase&>(content).GetCatalogPath(path);
        return path.GetPath() != nullptr ? path.GetPath() : "";
    }
    // The entry paths of the collection file.
    static std::vector<std::string> EntriesOf(const std::string& path)
    {
        CatalogFile catalog;
        const FilePath where(path.c_str());
        std::vector<std::string> entries;
        if (!catalog.OpenCatalog(&where, 0) || !catalog.IsCatalogValid())
            return {"(not a collection)"};
        for (int k = 0; k < kCatalogMaxEntries; ++k)
            if (catalog.GetEntrySlot(k) != nullptr)
                entries.emplace_back(catalog.GetEntryPath(k).Text());
        catalog.CloseCatalog(0);
        return entries;
    }
    std::string Picture(const std::string& name)
    {
        return WritePicture(name, 6, 4, [](int x, int y, int c) { return static_cast<uint8_t>(x * 30 + y * 9 + c); });
    }
    // Asks the document whether it may close, answering Cancel to any
    // question: with `asks`, exactly one save question naming `named`
    // (the close is held back), else none (the close goes ahead).
    void ExpectCloseQuestion(TestCollectionDoc& document, bool asks, const std::string& named)
    {
        app_->boxes.clear();
        Answer({IDCANCEL});
        EXPECT_EQ(document.SaveModified(), asks ? FALSE : TRUE);
        if (!asks) {
            EXPECT_TRUE(app_->boxes.empty());
            return;
        }
        ASSERT_EQ(app_->boxes.size(), 1u);
        EXPECT_EQ(app_->boxes[0].helpId, kStringSaveChangesPrompt);
        EXPECT_NE(app_->boxes[0].text.find(named), std::string::npos) << app_->boxes[0].text;
    }
    // Answers the next Save As dialog: the name typed (empty: Cancel);
    // records the name the dialog proposed.
    void AnswerSaveAs(const std::string& name)
    {
        ui_.SetResponder([this, name](HWND dialog) {
            HWND edit = GetDlgItem(dialog, edt1);
            if (edit == nullptr)
                return false;
            char text[512] = {};
            GetWindowText(edit, text, sizeof text);
            proposed_.push_back(text);
            if (name.empty()) {
                ui_.Press(VK_ESCAPE);
            } else {
                SetWindowText(edit, name.c_str());
                ui_.Press(VK_RETURN);
            }
            return true;
        });
    }

    std::string savedWorking_, working_;
    std::vector<std::string> proposed_;
    vl::platform::test::UiDriver ui_;
};

TEST_F(CatalogDocumentTest, ClosingAnUntitledCollectionAsksAndFollowsTheAnswer)
{
    struct Case {
        const char* name;
        int answer;
        const char* saveAs; // typed into Save As; null: no dialog, "": cancelled
        BOOL closes;
    };
    const std::vector<Case> cases = {
        {"Cancel keeps it open", IDCANCEL, nullptr, FALSE},
        {"No closes it", IDNO, nullptr, TRUE},
        {"Yes, then Save As cancelled, keeps it", IDYES, "", FALSE},
        {"Yes, then saved under a name", IDYES, "kept.col", TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestCollectionDoc* document = NewCollection({Picture("a.bmp")});
        const std::string temporary = CatalogPathOf(*document->Content());
        ASSERT_TRUE(fs::exists(temporary));
        const int number = document->Content()->GetUntitledNumber();
        ASSERT_NE(number, 0);
        Answer({c.answer});
        proposed_.clear();
        if (c.saveAs != nullptr)
            AnswerSaveAs(c.saveAs);
        EXPECT_EQ(document->SaveModified(), c.closes);
        // The question names the untitled collection.
        ASSERT_EQ(app_->boxes.size(), 1u);
        EXPECT_EQ(app_->boxes[0].helpId, kStringSaveChangesPrompt);
        EXPECT_NE(app_->boxes[0].text.find(Formatted(ResourceString(kStringUntitledCollection), number)),
                  std::string::npos)
            << app_->boxes[0].text;
        app_->boxes.clear();
        EXPECT_EQ(proposed_.size(), c.saveAs != nullptr ? 1u : 0u);
        if (c.closes) {
            if (c.saveAs != nullptr && *c.saveAs != '\0') {
                EXPECT_EQ(EntriesOf(working_ + c.saveAs), std::vector<std::string>{folder_ + "a.bmp"});
                // A saved collection is not asked about again.
                EXPECT_EQ(document->SaveModified(), TRUE);
                EXPECT_TRUE(app_->boxes.empty());
            }
        } else {
            EXPECT_TRUE(fs::exists(temporary));
            EXPECT_EQ(document->Content()->GetListCount(), 1);
        }
        delete document;
        // An untitled collection's catalog goes with it.
        EXPECT_FALSE(fs::exists(temporary));
        fs::remove(working_ + "kept.col");
    }
    EXPECT_TRUE(ui_.Failures().empty());
}

// A folder shown as a sheet closes without a question until the user
// changes it: what the program does on its own (thumbnails, entries of
// files gone from the folder, the folder read again, OK on texts left as
// they were) is no change; entries added or removed and texts edited are,
// and closing then asks once, naming the sheet.
TEST_F(CatalogDocumentTest, AFolderSheetAsksOnCloseOnlyOnceTheUserChangedIt)
{
    using Step = std::function<void(TestCollectionDoc&)>;
    // Runs the properties dialog of the first entry (or of the sheet),
    // typing the first text given (none: OK on what it shows).
    const auto properties = [this](TestCollectionDoc& document, const char* first, bool ofSheet = false) {
        ui_.SetResponder([first](HWND dialog) {
            if (GetDlgItem(dialog, kPropertyFirstText) == nullptr)
                return false;
            if (first != nullptr)
                SetDlgItemText(dialog, kPropertyFirstText, first);
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
            return true;
        });
        if (ofSheet)
            document.Content()->ShowContentInfo();
        else
            document.Content()->ShowItemInfo(0);
        ui_.SetResponder(nullptr);
    };
    struct Case {
        const char* name;
        Step step;
        bool asks;
    };
    const std::vector<Case> cases = {
        {"nothing done", [](TestCollectionDoc&) {}, false},
        {"a file gone from the folder",
         [this](TestCollectionDoc& document) {
             fs::remove(folder_ + "b.bmp");
             for (int call = 0; call < 10 && document.Content()->GetListCount() == 2; ++call) {
                 document.Content()->CheckForOutsideChanges();
                 vl::platform::AdvanceClock(1000);
             }
             ASSERT_EQ(document.Content()->GetListCount(), 1);
         },
         false},
        {"the folder read again with a new picture",
         [this](TestCollectionDoc& document) {
             Picture("c.bmp");
             ASSERT_EQ(document.Content()->RereadFolderIntoCatalog(), 1);
             ASSERT_EQ(document.Content()->GetListCount(), 3);
         },
         false},
        {"a thumbnail made again", [](TestCollectionDoc& document) { document.Content()->RebuildItemThumbnail(0); },
         false},
        {"OK on the properties as they were",
         [properties](TestCollectionDoc& document) { properties(document, nullptr); }, false},
        {"OK on the sheet's description as it was",
         [properties](TestCollectionDoc& document) { properties(document, nullptr, true); }, false},
        {"a picture added",
         [this](TestCollectionDoc& document) {
             document.Content()->AddFiles({temp_.Path("elsewhere.bmp")});
             ASSERT_EQ(document.Content()->GetListCount(), 3);
         },
         true},
        {"an entry removed",
         [](TestCollectionDoc& document) { ASSERT_EQ(document.Content()->RemoveItem(1), 1); }, true},
        {"a caption typed in the properties",
         [properties](TestCollectionDoc& document) { properties(document, "Harbour"); }, true},
        {"a description typed for the sheet",
         [properties](TestCollectionDoc& document) { properties(document, "Summer 1997", true); }, true},
        {"entries pasted from a collection",
         [this](TestCollectionDoc& document) {
             TestCollectionDoc* other = NewCollection({temp_.Path("elsewhere.bmp")});
             ASSERT_EQ(document.Content()->PasteCatalogEntries(other->Content()->GetCatalogFile()), 1);
             delete other;
             ASSERT_EQ(document.Content()->GetListCount(), 3);
         },
         true},
    };
    const std::string elsewhere = temp_.Path("elsewhere.bmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        Picture("a.bmp");
        Picture("b.bmp");
        fs::copy_file(folder_ + "a.bmp", elsewhere, fs::copy_options::overwrite_existing);
        auto* document = new TestCollectionDoc;
        ASSERT_TRUE(document->OnOpenDocument(Pattern().c_str()));
        document->SetPathName(Pattern().c_str(), TRUE);
        ASSERT_EQ(document->Content()->GetListCount(), 2);
        const std::string temporary = CatalogPathOf(*document->Content());
        c.step(*document);
        ExpectCloseQuestion(*document, c.asks, Pattern());
        if (c.asks) {
            // No: closed, nothing kept.
            app_->boxes.clear();
            Answer({IDNO});
            EXPECT_EQ(document->SaveModified(), TRUE);
            EXPECT_EQ(app_->boxes.size(), 1u);
        }
        app_->boxes.clear();
        app_->answers.clear();
        delete document;
        EXPECT_FALSE(fs::exists(temporary));
    }
    EXPECT_TRUE(ui_.Failures().empty());
}

// A new collection, empty or made by a search, closes without a question
// until the user changes it: pictures added, entries removed or renamed, a
// text typed. Closing then asks once, naming the collection. Thumbnails
// made again, OK on texts left as they were and a sort (an order the
// collection does not keep) are no change.
TEST_F(CatalogDocumentTest, ANewCollectionAsksOnCloseOnlyOnceTheUserChangedIt)
{
    using Step = std::function<void(TestCollectionDoc&, ShownGrid&)>;
    const auto typeFirstLine = [this](TestCollectionDoc& document, const char* first) {
        ui_.SetResponder([first](HWND dialog) {
            if (GetDlgItem(dialog, kPropertyFirstText) == nullptr)
                return false;
            if (first != nullptr)
                SetDlgItemText(dialog, kPropertyFirstText, first);
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
            return true;
        });
        document.Content()->ShowItemInfo(0);
        ui_.SetResponder(nullptr);
    };
    struct Case {
        const char* name;
        bool bySearch; // else an empty collection with the pictures added first
        Step step;
        bool asks;
    };
    const Step nothing = [](TestCollectionDoc&, ShownGrid&) {};
    const std::vector<Case> cases = {
        {"an empty one, nothing done", false, nothing, false},
        {"a search's, nothing done", true, nothing, false},
        {"a search's, a thumbnail made again, OK on its texts",
         true,
         [typeFirstLine](TestCollectionDoc& document, ShownGrid&) {
             document.Content()->RebuildItemThumbnail(0);
             typeFirstLine(document, nullptr);
         },
         false},
        {"a search's, sorted by the order it has", true,
         [](TestCollectionDoc&, ShownGrid& grid) { grid.SortByName(); }, false},
        {"an empty one, a picture added", false,
         [this](TestCollectionDoc& document, ShownGrid&) { document.Content()->AddFiles({Picture("c.bmp")}); },
         true},
        {"a search's, a picture added", true,
         [this](TestCollectionDoc& document, ShownGrid&) { document.Content()->AddFiles({temp_.Path("c.bmp")}); },
         true},
        {"a search's, an entry removed", true,
         [this](TestCollectionDoc& document, ShownGrid& grid) {
             grid.SelectOnly(0);
             Answer({IDYES});
             grid.DeleteSelectedEntries();
             ASSERT_EQ(document.Content()->GetListCount(), 1);
         },
         true},
        {"a search's, an entry renamed", true,
         [this](TestCollectionDoc& document, ShownGrid& grid) {
             grid.SelectOnly(0);
             ui_.SetResponder([](HWND dialog) {
                 if (GetDlgItem(dialog, kRenameNameEdit) == nullptr)
                     return false;
                 SetDlgItemText(dialog, kRenameNameEdit, "harbour.bmp");
                 SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
                 return true;
             });
             grid.RenameSelectedEntry();
             ui_.SetResponder(nullptr);
             const std::vector<std::string> paths = ItemPaths(*document.Content());
             ASSERT_NE(std::find(paths.begin(), paths.end(), folder_ + "harbour.bmp"), paths.end());
         },
         true},
        {"a search's, sorted by date", true, [](TestCollectionDoc&, ShownGrid& grid) { grid.SortByDate(); }, false},
        {"a search's, sorted by its texts", true,
         [](TestCollectionDoc&, ShownGrid& grid) { grid.SortByCatalogText(); }, false},
        {"a search's, a caption typed", true,
         [typeFirstLine](TestCollectionDoc& document, ShownGrid&) { typeFirstLine(document, "Harbour"); }, true},
    };
    DynString anyText("");
    CollectionQuery query;
    query.scope = 1;
    query.criterion = 2;
    query.comparison = 1;
    query.fileType = -3;
    query.text = &anyText;
    query.drive = -1;
    query.rootFolder = DynString(folder_.c_str());
    query.subfolders = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        const std::vector<std::string> pictures = {Picture("a.bmp"), Picture("b.bmp")};
        fs::copy_file(folder_ + "a.bmp", temp_.Path("c.bmp"), fs::copy_options::overwrite_existing);
        TestCollectionDoc* document = nullptr;
        if (c.bySearch) {
            app_->collectionQuery = &query;
            document = NewCollection();
            app_->collectionQuery = nullptr;
            ASSERT_EQ(document->Content()->GetListCount(), 2);
        } else {
            document = NewCollection();
            ASSERT_EQ(document->Content()->GetListCount(), 0);
        }
        const int number = document->Content()->GetUntitledNumber();
        ASSERT_NE(number, 0);
        const std::string temporary = CatalogPathOf(*document->Content());
        ASSERT_TRUE(fs::exists(temporary));
        {
            ShownGrid grid;
            grid.Show(document->Content());
            c.step(*document, grid);
        }
        ExpectCloseQuestion(*document, c.asks, Formatted(ResourceString(kStringUntitledCollection), number));
        app_->boxes.clear();
        app_->answers.clear();
        delete document;
        EXPECT_FALSE(fs::exists(temporary));
    }
    EXPECT_TRUE(ui_.Failures().empty());
}

// A changed folder sheet saved from the close question, or an unchanged one
// through Save As, is a collection: it reopens with its entries and texts,
// and is not asked about again.
TEST_F(CatalogDocumentTest, AFolderSheetSavedAsACollectionReopensWithItsEntries)
{
    const std::string a = Picture("a.bmp");
    const std::string b = Picture("b.bmp");
    const std::string c = Picture("c.bmp");
    struct Case {
        const char* name;
        bool changed;
        std::vector<std::string> entries;
    };
    for (const Case& k : {Case{"changed, saved when closing", true, {a, c}}, Case{"unchanged, Save As", false, {a, b, c}}}) {
        SCOPED_TRACE(k.name);
        const std::string target = working_ + (k.changed ? "changed.col" : "plain.col");
        auto* document = new TestCollectionDoc;
        ASSERT_TRUE(document->OnOpenDocument(Pattern().c_str()));
        document->SetPathName(Pattern().c_str(), TRUE);
        ASSERT_EQ(ItemPaths(*document->Content()), (std::vector<std::string>{a, b, c}));
        proposed_.clear();
        AnswerSaveAs(fs::path(target).filename().string());
        if (k.changed) {
            ASSERT_EQ(document->Content()->RemoveItem(1), 1);
            document->Content()->SetFirstLine(1, DynString("Harbour"));
            Answer({IDYES});
            EXPECT_EQ(document->SaveModified(), TRUE);
            EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringSaveChangesPrompt});
        } else {
            EXPECT_EQ(document->Content()->SaveCatalog(), 1);
            EXPECT_TRUE(TakeBoxes().empty());
        }
        EXPECT_EQ(proposed_.size(), 1u);
        EXPECT_EQ(std::string(document->GetPathName()), target);
        EXPECT_EQ(document->SaveModified(), TRUE);
        EXPECT_TRUE(app_->boxes.empty());
        delete document;

        EXPECT_EQ(EntriesOf(target), k.entries);
        auto* reopened = new TestCollectionDoc;
        ASSERT_TRUE(reopened->OnOpenDocument(target.c_str()));
        EXPECT_EQ(ItemPaths(*reopened->Content()), k.entries);
        DynString first;
        reopened->Content()->GetFirstLine(1, first);
        EXPECT_STREQ(first.Text(), k.changed ? "Harbour" : "");
        EXPECT_EQ(reopened->SaveModified(), TRUE);
        EXPECT_TRUE(app_->boxes.empty());
        delete reopened;
        EXPECT_EQ(EntriesOf(target), k.entries);
    }
    EXPECT_TRUE(ui_.Failures().empty());
}

// A folder opened as it comes from the folder chooser, ending in its
// separator, is titled with the folder and the pattern that stands for it,
// as the same folder given with its pattern is: two sheets of different
// folders never share one title.
TEST_F(CatalogDocumentTest, ABareFolderIsTitledWithItsFolderAndPattern)
{
    Picture("a.bmp");
    Picture("b.bmp");
    for (const std::string& given : {folder_, folder_ + "*.*"}) {
        auto* document = new TestCollectionDoc;
        ASSERT_TRUE(document->OnOpenDocument(given.c_str())) << given;
        document->SetPathName(given.c_str(), FALSE);
        EXPECT_EQ(std::string(document->GetTitle()), folder_ + "*.*") << given;
        EXPECT_EQ(document->Content()->GetListCount(), 2) << given;
        delete document;
    }
}

TEST_F(CatalogDocumentTest, SaveAsProposesTheUntitledNumbersName)
{
    TestCatalogContent content;
    ASSERT_EQ(content.BuildCatalog(nullptr), 1);
    content.Number(3);
    FilePath path;
    AnswerSaveAs("");
    EXPECT_EQ(content.AskSaveCatalogPath(path), 0);
    EXPECT_EQ(proposed_, std::vector<std::string>{"col3.col"});
    EXPECT_TRUE(ui_.Failures().empty());
}

TEST_F(CatalogDocumentTest, SavingReplacesAnOldCollectionAndALeftoverCopy)
{
    const std::string a = Picture("a.bmp");
    const std::string b = Picture("b.bmp");
    const std::string target = working_ + "trip.col";
    {
        TestCollectionDoc* old = NewCollection({a});
        ASSERT_EQ(old->GetCatalogContent()->SaveCatalogToPath(target.c_str()), 1);
        delete old;
    }
    ASSERT_EQ(EntriesOf(target), std::vector<std::string>{a});
    // A copy left behind by an earlier save that did not finish.
    std::ofstream(working_ + kSafeSaveName) << "left over";

    TestCollectionDoc* document = NewCollection({a, b});
    const std::string temporary = CatalogPathOf(*document->Content());
    ASSERT_EQ(document->GetCatalogContent()->SaveCatalogToPath(target.c_str()), 1);
    EXPECT_TRUE(app_->boxes.empty());
    EXPECT_EQ(EntriesOf(target), (std::vector<std::string>{a, b}));
    EXPECT_FALSE(fs::exists(working_ + kSafeSaveName));
    EXPECT_FALSE(fs::exists(temporary));
    // The document is that file now: titled, in the recent files, its items
    // read back from it.
    EXPECT_EQ(document->Content()->GetUntitledNumber(), 0);
    EXPECT_EQ(std::string(document->GetPathName()), target);
    EXPECT_EQ(std::string(document->GetTitle()), "trip.col");
    EXPECT_EQ(CatalogPathOf(*document->Content()), target);
    EXPECT_EQ(ItemPaths(*document->Content()), (std::vector<std::string>{a, b}));
    ASSERT_FALSE(app_->recentFiles.empty());
    EXPECT_EQ(app_->recentFiles.back(), target);
    delete document;
    // A saved collection stays when its document closes.
    EXPECT_EQ(EntriesOf(target), (std::vector<std::string>{a, b}));
}

TEST_F(CatalogDocumentTest, SaveAsDoesNotReplaceACollectionAnotherWindowShows)
{
    const std::string a = Picture("a.bmp");
    const std::string b = Picture("b.bmp");
    const std::string shownPath = working_ + "trip.col";
    const std::string otherPath = working_ + "other.col";
    auto* documents = new CMultiDocTemplate(0, nullptr, nullptr, nullptr);
    app_->AddDocTemplate(documents);
    TestCollectionDoc* shown = NewCollection({a});
    documents->AddDocument(shown);
    ASSERT_EQ(shown->GetCatalogContent()->SaveCatalogToPath(shownPath.c_str()), 1);
    ASSERT_EQ(std::string(shown->GetPathName()), shownPath);
    const CodecBytes shownBytes = vl::test::ReadBytes(shownPath);
    TestCollectionDoc* document = NewCollection({a, b});
    documents->AddDocument(document);

    // Names typed into the Save As dialogs, one a turn; the question about
    // replacing an existing file is answered Yes.
    std::vector<std::string> names;
    ui_.SetResponder([this, &names](HWND dialog) {
        HWND edit = GetDlgItem(dialog, edt1);
        if (edit == nullptr) {
            HWND yes = ui_.FindById(dialog, IDYES);
            if (yes == nullptr)
                return false;
            ui_.Click(yes, 3, 3);
            return true;
        }
        char text[512] = {};
        GetWindowText(edit, text, sizeof text);
        proposed_.push_back(text);
        if (names.empty()) {
            ui_.Press(VK_ESCAPE);
            return true;
        }
        SetWindowText(edit, names.front().c_str());
        names.erase(names.begin());
        ui_.Press(VK_RETURN);
        return true;
    });

    // The file the other window shows is refused with a message, and the
    // dialog asks again from that name; the second name is saved.
    names = {"trip.col", "other.col"};
    Answer({IDOK});
    EXPECT_EQ(document->GetCatalogContent()->SaveCatalog(), 1);
    EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringFileOpenElsewhere});
    ASSERT_EQ(proposed_.size(), 2u);
    EXPECT_EQ(proposed_[1], "trip.col");
    EXPECT_EQ(vl::test::ReadBytes(shownPath), shownBytes);
    EXPECT_EQ(EntriesOf(shownPath), std::vector<std::string>{a});
    EXPECT_EQ(EntriesOf(otherPath), (std::vector<std::string>{a, b}));
    EXPECT_EQ(std::string(document->GetPathName()), otherPath);

    // Refused also when cancelled after the message: nothing is written.
    names = {"trip.col"};
    Answer({IDOK});
    FilePath chosen;
    EXPECT_EQ(document->Content()->AskSaveCatalogPath(chosen), 0);
    EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringFileOpenElsewhere});
    EXPECT_EQ(vl::test::ReadBytes(shownPath), shownBytes);

    // A collection's own file is its own to replace.
    names = {"trip.col"};
    EXPECT_EQ(shown->GetCatalogContent()->SaveCatalog(), 1);
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_EQ(EntriesOf(shownPath), std::vector<std::string>{a});
    EXPECT_TRUE(ui_.Failures().empty());
    delete document;
    delete shown;
}

TEST_F(CatalogDocumentTest, ASaveThatCannotBeCompletedSays12052AndLosesNothing)
{
    const std::string a = Picture("a.bmp");
    const std::string b = Picture("b.bmp");
    struct Case {
        const char* name;
        bool readOnlyFolder;
    };
    for (const Case& c : {Case{"folder made read-only", true}, Case{"target cannot be replaced", false}}) {
        SCOPED_TRACE(c.name);
        const std::string folder = temp_.Path(c.readOnlyFolder ? "locked/" : "busy/");
        fs::create_directories(folder);
        const std::string target = folder + "trip.col";
        if (c.readOnlyFolder) {
            TestCollectionDoc* old = NewCollection({a});
            ASSERT_EQ(old->GetCatalogContent()->SaveCatalogToPath(target.c_str()), 1);
            delete old;
        } else {
            // A folder of that name: nothing can be renamed over it.
            fs::create_directories(target + "/inside");
        }
        const auto oldBytes = c.readOnlyFolder ? vl::test::ReadBytes(target) : CodecBytes{};

        TestCollectionDoc* document = NewCollection({a, b});
        const int number = document->Content()->GetUntitledNumber();
        Answer({IDOK});
        {
            ::chmod(folder.c_str(), c.readOnlyFolder ? 0555 : 0755);
            vl::test::HeldToFilePermissions held;
            EXPECT_TRUE(held.Active());
            EXPECT_EQ(document->GetCatalogContent()->SaveCatalogToPath(target.c_str()), 0);
        }
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringCollectionNotSaved});
        if (c.readOnlyFolder)
            EXPECT_EQ(vl::test::ReadBytes(target), oldBytes);
        else
            EXPECT_TRUE(fs::is_directory(target + "/inside"));
        // Still the same untitled collection with its items.
        EXPECT_EQ(document->Content()->GetUntitledNumber(), number);
        EXPECT_EQ(std::string(document->GetPathName()), "");
        EXPECT_EQ(ItemPaths(*document->Content()), (std::vector<std::string>{a, b}));
        const std::string catalog = CatalogPathOf(*document->Content());
        EXPECT_EQ(EntriesOf(catalog), (std::vector<std::string>{a, b}));
        delete document;
        // Its catalog went with it, wherever the failed save left it.
        EXPECT_FALSE(fs::exists(catalog));
        EXPECT_FALSE(fs::exists(folder + kSafeSaveName));
    }
}

TEST_F(CatalogDocumentTest, AddFilesTakesPicturesPagesMoviesAndSoundsOnce)
{
    const std::string picture = Picture("a.bmp");
    std::vector<std::string> paths = {picture};
    for (int kind : {5, 6, 8, 12, 13, 0})
        paths.push_back(Touch("entry.k" + std::to_string(kind)));
    paths.push_back(picture); // the same picture again
    paths.push_back(Touch("notes.txt"));
    TestCollectionDoc* document = NewCollection();
    Answer({IDOK});
    document->Content()->AddFiles(paths);
    EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringCatalogDuplicate});
    EXPECT_EQ(ItemPaths(*document->Content()),
              (std::vector<std::string>{picture, folder_ + "entry.k5", folder_ + "entry.k12", folder_ + "entry.k13"}));
    EXPECT_EQ(document->Content()->GetCatalogFile()->GetEntryCount(), 4);
    EXPECT_EQ(document->Content()->GetListChangedFlag(), 1);
    delete document;
}

TEST_F(CatalogDocumentTest, AddFilesSaysOnceWhyAChosenPictureCannotJoin)
{
    const std::string picture = WritePicture("a.bmp", 40, 30, [](int x, int y, int c) { return uint8_t(x + y + c); });
    std::string whole;
    {
        std::ifstream in(picture, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(whole.size(), 200u);
    const std::string cut = Touch("cut.bmp", whole.substr(0, 200));
    const std::string other = Touch("short.bmp", whole.substr(0, 120));
    const std::string notes = Touch("notes.txt", "words");
    TestCollectionDoc* document = NewCollection();
    Answer({IDOK});
    document->Content()->AddFiles({cut, notes, picture, other});
    // The first picture that does not read is told, with its reason; a
    // file of another kind is left out without a word.
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0].text, "cut.bmp is damaged or incomplete, so Velluna cannot open it.");
    app_->boxes.clear();
    EXPECT_EQ(ItemPaths(*document->Content()), std::vector<std::string>{picture});
    EXPECT_EQ(document->Content()->GetCatalogFile()->GetEntryCount(), 1);
    delete document;
}

TEST_F(CatalogDocumentTest, TheAddFilesDialogChoosesSeveralFilesAtOnce)
{
    const std::string a = Picture("a.bmp");
    const std::string b = Picture("b.bmp");
    TestCollectionDoc* document = NewCollection();
    std::string title, okText;
    int step = 0;
    ui_.SetResponder([&](HWND dialog) {
        HWND edit = GetDlgItem(dialog, edt1);
        if (edit == nullptr)
            return false;
        if (step == 0) {
            char text[256] = {};
            GetWindowText(dialog, text, sizeof text);
            title = text;
            GetDlgItemText(dialog, IDOK, text, sizeof text);
            okText = text;
            // The dialog starts in the working folder: go to the pictures.
            SetWindowText(edit, folder_.c_str());
        } else if (step == 1) {
            SetWindowText(edit, "\"a.bmp\" \"b.bmp\"");
        } else {
            return false;
        }
        ++step;
        ui_.Press(VK_RETURN);
        return true;
    });
    document->OnCmdMsg(kCommandAddFilesToCollection, 0, nullptr, nullptr);
    EXPECT_TRUE(ui_.Failures().empty());
    EXPECT_EQ(title, ResourceString(kStringAddFilesTitle));
    EXPECT_EQ(okText, ResourceString(kStringAddFilesButton));
    EXPECT_EQ(ItemPaths(*document->Content()), (std::vector<std::string>{a, b}));
    delete document;
}

} // namespace
} // namespace contactsheet_test
