// The properties of a collection entry and of a collection: what the
// dialogs show for each kind of entry, what OK and Cancel keep, the sound
// buttons, and adding an entry with a note to a collection the user picks.
#include <fstream>

#include "catalog/CollectionPropertyDialogs.h"
#include "catalog/tests/CatalogTestSupport.h"
#include "catalog/tests/ContactSheetTestSupport.h"
#include "formats/MediaEntryFactory.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "services/EngineServices.h"
#include "services/Status.h"

namespace contactsheet_test {
namespace {

// The buffer starts out empty, so an item that gives no text reads as an empty string. Text past
// 299 characters would be cut, which leaves room for the longest field tested here, the note with
// its 191.
std::string PropertiesItem(HWND dialog, int id)
{
    char text[300] = "";
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

std::string PropertiesString(UINT id)
{
    char text[256] = "";
    LoadResourceString(id, text, sizeof text);
    return text;
}

// SendMessage returns after the dialog has handled the click, so a responder can press a button
// and look at its effect in the next statement. The parameters are those a real button press
// carries: the id with BN_CLICKED, and the button's window.
void PropertiesClick(HWND dialog, int id)
{
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// PropertiesPlay notes the pointer and the size without copying the bytes. A check made after the
// dialog has closed should therefore compare sizes and not read through the pointer.
std::vector<std::pair<const uint8_t*, size_t>> g_played;
void PropertiesPlay(const uint8_t* bytes, size_t size) { g_played.emplace_back(bytes, size); }
std::string g_recording;
// Plays the part of a recorder whose user pressed OK: it hands back the file named in g_recording,
// which the test has to write before the dialog's record button is clicked.
int PropertiesRecord(std::string* path)
{
    *path = g_recording;
    return IDOK;
}

// Entries of the kind a name's extension ".k<kind>" gives; pictures as the
// file layer makes them.
class KindsCollection : public FolderCatalogContent {
public:
    // The kind is the number after the last ".k": "clip.k12" gives atoi("12"), kind 12. A ".k"
    // with a slash somewhere behind it belongs to a folder name and not to an extension, so such a
    // path goes to the file layer like other names.
    MediaFile* MakeItemEntry(const FilePath& path) override
    {
        const std::string text = path.GetPath() != nullptr ? path.GetPath() : "";
        const size_t dot = text.rfind(".k");
        if (dot != std::string::npos && text.find('/', dot) == std::string::npos) {
            auto* entry = new MediaFile;
            entry->SetFileName(text.c_str());
            entry->SetKind(std::atoi(text.c_str() + dot + 2));
            return entry;
        }
        return CreateMediaEntryForPath(text.c_str());
    }
};

class CollectionPropertiesTest : public ContactSheetTest {
protected:
    // The base class comes first because app_ is used right after it. g_played is a global that
    // outlives a test, so it is emptied here; otherwise the count of sounds played would depend on
    // which tests ran before.
    void SetUp() override
    {
        ContactSheetTest::SetUp();
        StartDialogHost();
        app_->SetAutoThumbnail(0);
        g_played.clear();
    }
    // The responder goes first, as the lambdas set by the tests hold references to locals that no
    // longer exist by now. The sound calls are taken back next, and the base class is torn down
    // last, the reverse of SetUp.
    void TearDown() override
    {
        ui_.SetResponder(nullptr);
        SetCatalogSoundCalls(nullptr);
        StopDialogHost();
        ContactSheetTest::TearDown();
    }
    // Looks an item up by its bare file name, so a test need not know the order in which the list
    // holds the files. Gives -1 when no item has the name, which the callers check before they use
    // the index.
    int IndexOf(ContactSheetContent& content, const std::string& name)
    {
        for (int i = 0; i < content.GetListCount(); ++i)
            if (fs::path(content.GetItemPath(i).Text()).filename() == name)
                return i;
        return -1;
    }
    vl::platform::test::UiDriver ui_;
};

TEST(CollectionProperties, SizesDatesColoursAndTemplatesAreShownByTheirRules)
{
    struct SizeCase {
        uint32_t size;
        const char* text;
    };
    // The unit is chosen from the exact size and the number is rounded afterwards: 1048575 is one
    // byte short of a megabyte, so it stays in KB and 1023.999 is shown as 1024.00. The largest
    // 32-bit size shows as 4096.00 MB, so there is no larger unit and the size must be handled as
    // unsigned. Numbers below 1000 with decimals are padded to six places, as in "  1.00".
    for (const SizeCase& c : {SizeCase{0, "0 bytes"}, SizeCase{1023, "1023 bytes"}, SizeCase{1024, "  1.00 KB"},
                              SizeCase{1048575, "1024.00 KB"}, SizeCase{1048576, "  1.00 MB"},
                              SizeCase{4294967295u, "4096.00 MB"}})
        EXPECT_EQ(EntrySizeText(c.size), c.text) << c.size;
    struct DateCase {
        const char* text;
        const char* date;
        const char* time;
    };
    // A text without a blank cannot be split and is given back whole as both date and time; an
    // empty text gives two empty ones.
    for (const DateCase& c : {DateCase{"12/24/97 10:15:00", "12/24/97", "10:15:00"},
                              DateCase{"12/24/97", "12/24/97", "12/24/97"}, DateCase{"", "", ""}}) {
        std::string date, time;
        SplitDateText(c.text, &date, &time);
        EXPECT_EQ(date, c.date) << c.text;
        EXPECT_EQ(time, c.time) << c.text;
    }
    // At 8 bits the second argument decides: 2 means a palette, 1 means grey. A depth of 1 falls
    // to the string for other kinds.
    EXPECT_EQ(ColourKindString(24, 0), kStringTrueColour);
    EXPECT_EQ(ColourKindString(8, 2), kStringPaletteColour);
    EXPECT_EQ(ColourKindString(8, 1), kStringGreyColour);
    EXPECT_EQ(ColourKindString(1, 0), kStringOtherColour);
    // The string is looked up and not computed from the type: type 0 gives 8600, but type 28 gives
    // 8623 where plain addition would give 8628.
    EXPECT_EQ(PropertyFileTypeString(28), 8623u);
    EXPECT_EQ(PropertyFileTypeString(0), 8600u);
    EXPECT_EQ(EntryPropertiesTemplate(kEntryKindPhotoPage), kPhotoPagePropertiesTemplate);
    EXPECT_EQ(EntryPropertiesTemplate(kEntryKindImage), kImagePropertiesTemplate);
    EXPECT_EQ(EntryPropertiesTemplate(12), kEntryPropertiesTemplate);
}

// The dialog runs inside ShowItemInfo, and the responder acts as its user: it notes what the
// dialog shows at first, types three new texts and presses the row's button. What the entry kept
// is read after the call has returned, so OK and Cancel are judged by the collection and not by
// the dialog.
TEST_F(CollectionPropertiesTest, EachKindOpensItsDialogAndOkKeepsTheThreeTexts)
{
    WritePicture("picture.bmp", 6, 4, [](int x, int y, int c) { return static_cast<uint8_t>(x * 30 + y * 9 + c); });
    // The two files are exactly 1024 and 1048576 bytes long, the first sizes shown in KB and MB,
    // so the expected texts are exact. The picture's size depends on how it was written and is
    // left unchecked by the null in its row.
    Touch("page.k5", std::string(1024, 'p'));
    Touch("clip.k12", std::string(1048576, 'm'));
    auto content = std::make_unique<KindsCollection>();
    ASSERT_EQ(content->OnOpenDocument(FilePath(Pattern().c_str())), 1);
    struct Case {
        const char* name;
        const char* caption;
        bool imageItems;
        const char* size;
        int button;
    };
    const std::vector<Case> cases = {
        {"picture.bmp", "Picture Properties", true, nullptr, IDOK},
        {"page.k5", "Photo Page Properties", false, "  1.00 KB", IDOK},
        {"clip.k12", "File Properties", false, "  1.00 MB", IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int index = IndexOf(*content, c.name);
        ASSERT_GE(index, 0);
        // A text is set beforehand so that the dialog has something to show and Cancel has
        // something to preserve. The second line and the note are left unset, which is why they
        // are expected to be empty after Cancel.
        content->SetFirstLine(index, DynString("old first"));
        struct Seen {
            std::string caption, path, size, date, time, first, width, colours;
            bool imageItems = false;
        } seen;
        ui_.SetResponder([&](HWND dialog) {
            char caption[128] = "";
            GetWindowText(dialog, caption, sizeof caption);
            seen.caption = caption;
            seen.path = PropertiesItem(dialog, kPropertyPath);
            seen.size = PropertiesItem(dialog, kPropertySize);
            seen.date = PropertiesItem(dialog, kPropertyDate);
            seen.time = PropertiesItem(dialog, kPropertyTime);
            seen.first = PropertiesItem(dialog, kPropertyFirstText);
            // The presence of the width item tells the picture template from the other two; its
            // absence is expected for the page and the clip.
            seen.imageItems = GetDlgItem(dialog, kPropertyWidth) != nullptr;
            seen.width = PropertiesItem(dialog, kPropertyWidth);
            seen.colours = PropertiesItem(dialog, kPropertyColourKind);
            SetDlgItemText(dialog, kPropertyFirstText, "Harbour");
            SetDlgItemText(dialog, kPropertySecondLine, "at dusk");
            SetDlgItemText(dialog, kPropertyNote, "taken from the old wall");
            PropertiesClick(dialog, c.button);
            return true;
        });
        content->ShowItemInfo(index);
        EXPECT_EQ(seen.caption, c.caption);
        EXPECT_EQ(seen.imageItems, c.imageItems);
        EXPECT_EQ(seen.path, folder_ + c.name);
        if (c.size != nullptr) {
            EXPECT_EQ(seen.size, c.size);
        }
        char date[128] = "";
        content->GetItemDateText(index, date, sizeof date);
        // The dialog shows the two halves in separate items; joined by a blank they must give the
        // entry's own date text again. This needs a text with both date and time, since a date
        // alone would be shown twice.
        EXPECT_EQ(seen.date + " " + seen.time, date);
        EXPECT_EQ(seen.first, "old first");
        if (c.imageItems) {
            EXPECT_EQ(seen.width, "6");
            EXPECT_EQ(seen.colours, PropertiesString(kStringTrueColour));
        }
        DynString first, second, note;
        content->GetFirstLine(index, first);
        content->GetSecondLine(index, second);
        content->GetNote(index, note);
        const bool ok = c.button == IDOK;
        EXPECT_STREQ(first.Text(), ok ? "Harbour" : "old first");
        EXPECT_STREQ(second.Text(), ok ? "at dusk" : "");
        EXPECT_STREQ(note.Text(), ok ? "taken from the old wall" : "");
    }
}

// Each text field takes no more characters than the entry keeps of it, and
// a text that fills the field is kept whole.
TEST_F(CollectionPropertiesTest, TheTextFieldsTakeWhatTheEntryKeeps)
{
    WritePicture("full.bmp", 6, 4, [](int x, int y, int c) { return static_cast<uint8_t>(x * 20 + y * 7 + c); });
    auto content = std::make_unique<KindsCollection>();
    ASSERT_EQ(content->OnOpenDocument(FilePath(Pattern().c_str())), 1);
    const int index = IndexOf(*content, "full.bmp");
    ASSERT_GE(index, 0);
    std::string first, second, note;
    LRESULT limits[3] = {};
    ui_.SetResponder([&](HWND dialog) {
        const int ids[3] = {kPropertyFirstText, kPropertySecondLine, kPropertyNote};
        std::string* texts[3] = {&first, &second, &note};
        for (int i = 0; i < 3; ++i) {
            // The length is asked of the field itself and a text of exactly that length is typed,
            // 31 times "a" for the first line. If a field allowed more than the entry stores, the
            // kept text would come back shorter and the comparison below would fail. A different
            // letter for each field shows up texts stored in the wrong place.
            limits[i] = SendDlgItemMessage(dialog, ids[i], EM_GETLIMITTEXT, 0, 0);
            *texts[i] = std::string(static_cast<size_t>(limits[i]), static_cast<char>('a' + i));
            SetDlgItemText(dialog, ids[i], texts[i]->c_str());
        }
        PropertiesClick(dialog, IDOK);
        return true;
    });
    content->ShowItemInfo(index);
    EXPECT_EQ(limits[0], 31);
    EXPECT_EQ(limits[1], 31);
    EXPECT_EQ(limits[2], 191);
    DynString kept[3];
    content->GetFirstLine(index, kept[0]);
    content->GetSecondLine(index, kept[1]);
    content->GetNote(index, kept[2]);
    EXPECT_STREQ(kept[0].Text(), first.c_str());
    EXPECT_STREQ(kept[1].Text(), second.c_str());
    EXPECT_STREQ(kept[2].Text(), note.c_str());
}

TEST_F(CollectionPropertiesTest, TheCollectionDialogKeepsItsDescriptionAndOffersItsSound)
{
    Touch("a.jpg");
    auto content = std::make_unique<FolderCatalogContent>();
    ASSERT_EQ(content->OnOpenDocument(FilePath(Pattern().c_str())), 1);
    content->GetCatalogFile()->SetDescription(DynString("Summer 1997"));
    // The table is static, so it stays valid for as long as the pointer may be held, until
    // TearDown replaces it with null.
    static const CatalogSoundCalls calls{PropertiesPlay, PropertiesRecord};
    SetCatalogSoundCalls(&calls);
    const vl::test::ScopedSoundOutput output;
    g_recording = temp_.Path("voice.wav");
    // The stream is a temporary and is closed at the end of this statement, so the 400 bytes are
    // in the file before the dialog's record button hands over its path. They are no real sound;
    // their number is what is checked at the end.
    std::ofstream(g_recording, std::ios::binary) << std::string(400, 'w');

    struct Turn {
        const char* typed;
        int button;
        bool record;
        bool playBefore, playAfter;
        const char* kept;
    };
    // The turns build on each other. The first types a new description and cancels, so the second
    // opens a collection that still has its old text and no sound, with the play button hidden.
    // Recording then makes that button appear within the same dialog.
    const std::vector<Turn> turns = {
        {"Autumn", IDCANCEL, false, false, false, "Summer 1997"},
        {"Summer 1998", IDOK, true, false, true, "Summer 1998"},
    };
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.typed);
        std::string shown;
        // playBefore and recordShown start with the opposite of what is expected, so the test
        // fails if the responder did not run.
        bool playBefore = true, playAfter = false, recordShown = false;
        ui_.SetResponder([&](HWND dialog) {
            shown = PropertiesItem(dialog, kPropertyFirstText);
            playBefore = IsWindowVisible(GetDlgItem(dialog, kPropertyPlaySound)) != FALSE;
            recordShown = IsWindowVisible(GetDlgItem(dialog, kPropertyRecordSound)) != FALSE;
            if (t.record) {
                PropertiesClick(dialog, kPropertyRecordSound);
                PropertiesClick(dialog, kPropertyPlaySound);
            }
            playAfter = IsWindowVisible(GetDlgItem(dialog, kPropertyPlaySound)) != FALSE;
            SetDlgItemText(dialog, kPropertyFirstText, t.typed);
            PropertiesClick(dialog, t.button);
            return true;
        });
        content->ShowContentInfo();
        EXPECT_TRUE(recordShown);
        EXPECT_EQ(playBefore, t.playBefore);
        EXPECT_EQ(playAfter, t.playAfter);
        DynString description;
        content->GetCatalogFile()->GetDescription(description);
        EXPECT_STREQ(description.Text(), t.kept);
    }
    // Play is clicked in the second turn alone, so a single call is expected over both turns, and
    // it must carry the whole recorded file of 400 bytes.
    ASSERT_EQ(g_played.size(), 1u);
    EXPECT_EQ(g_played[0].second, 400u);
}

TEST_F(CollectionPropertiesTest, AnEntryIsAddedWithItsNoteToTheCollectionChosen)
{
    const std::string picture = Touch("sea.jpg", "sea");
    const std::string path = temp_.Path("chosen.col");
    {
        // The empty collection is made and closed within this block, so that
        // AddEntryToChosenCatalog finds it as a file on disk that nobody holds open.
        CatalogFile catalog;
        ASSERT_TRUE(catalog.CreateCatalogAt(FilePath(path.c_str())));
        catalog.CloseCatalog(0);
    }
    std::unique_ptr<MediaFile> entry(new MediaFile);
    entry->SetFileName(picture.c_str());
    entry->SetKind(kEntryKindImage);
    // One dialog takes both the note and the file name, the latter in edt1, the name field of the
    // common file dialog. The responder then removes itself, so it answers a single dialog.
    ui_.SetResponder([&](HWND dialog) {
        SetDlgItemText(dialog, kAddToCollectionNote, "the north beach");
        SetDlgItemText(dialog, edt1, path.c_str());
        PropertiesClick(dialog, IDOK);
        ui_.SetResponder(nullptr);
        return true;
    });
    EXPECT_EQ(AddEntryToChosenCatalog(entry.get()), 1);
    // The result is read through a second catalog object that opens the file anew, so the entry
    // and its note must have reached the disk.
    CatalogFile catalog;
    const FilePath where(path.c_str());
    ASSERT_TRUE(catalog.OpenCatalog(&where, 0));
    ASSERT_EQ(catalog.GetEntryCount(), 1);
    EXPECT_STREQ(catalog.GetEntryPath(0).Text(), picture.c_str());
    // The text is handed out as an object the caller has to delete, hence the unique_ptr.
    std::unique_ptr<DynString> text(catalog.GetEntryText(0));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->Text(), "the north beach");
    catalog.CloseCatalog(0);
}

// A collection in folders deeper than a chosen name may be long cannot be
// handed back by the dialog: the user is told so, and nothing is added
// anywhere, instead of the choice passing for a cancel.
TEST_F(CollectionPropertiesTest, ACollectionNameTooLongToHandBackIsSaid)
{
    const std::string picture = Touch("sea.jpg", "sea");
    // Each step adds 26 characters, so the folder's path ends up at least 280 long while the name
    // of each folder stays short enough for the file system. With "/chosen.col" the collection's
    // name has at least 291 characters.
    std::string deep = temp_.Path("deep");
    while (deep.size() < 280)
        deep += "/a_folder_with_a_long_name";
    fs::create_directories(deep);
    const std::string path = deep + "/chosen.col";
    {
        CatalogFile catalog;
        ASSERT_TRUE(catalog.CreateCatalogAt(FilePath(path.c_str())));
        catalog.CloseCatalog(0);
    }
    std::unique_ptr<MediaFile> entry(new MediaFile);
    entry->SetFileName(picture.c_str());
    entry->SetKind(kEntryKindImage);
    // Statuses reported earlier are dropped, so the comparison below sees exactly what this one
    // choice reports.
    reported_.clear();
    ui_.SetResponder([&](HWND dialog) {
        SetDlgItemText(dialog, kAddToCollectionNote, "the north beach");
        SetDlgItemText(dialog, edt1, path.c_str());
        PropertiesClick(dialog, IDOK);
        ui_.SetResponder(nullptr);
        return true;
    });
    EXPECT_EQ(AddEntryToChosenCatalog(entry.get()), 0);
    EXPECT_EQ(reported_, std::vector<int16_t>{kStatusNameTooLong});
    CatalogFile catalog;
    const FilePath where(path.c_str());
    // The same long path opens without trouble here, as it did when the collection was created, so
    // the limit lies in handing the name back from the dialog. The count of 0 shows that the
    // refused entry did not reach the file.
    ASSERT_TRUE(catalog.OpenCatalog(&where, 0));
    EXPECT_EQ(catalog.GetEntryCount(), 0);
    catalog.CloseCatalog(0);
}

} // namespace
} // namespace contactsheet_test
