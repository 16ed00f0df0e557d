// The Direct Catalog dialog and the format chooser, driven through the
// dialog kit and the folder chooser as the user would.
#include "app/tests/OpeningTestSupport.h"

#include <filesystem>
#include <memory>

#include "app/DirectCatalogChoices.h"
#include "app/DirectCatalogDialog.h"
#include "app/MessageText.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "services/FilePath.h"

namespace {

// CB_SETCURSEL does not notify the parent window, so the CBN_SELCHANGE that a user's click would
// cause is sent by hand. Without it the dialog would not be told of the new selection.
void CatalogPickEntry(HWND dialog, int id, int index)
{
    HWND list = GetDlgItem(dialog, id);
    SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

std::vector<std::string> CatalogEntries(HWND dialog, int id)
{
    std::vector<std::string> entries;
    const LRESULT count = SendDlgItemMessage(dialog, id, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[128] = "";
        SendDlgItemMessage(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    return entries;
}

// Walks the ids from the text to the catalog folder button, which must stay consecutive for this
// loop. A mixed state fails the test here, so the single answer can stand for all the items.
bool CatalogItemsEnabled(HWND dialog)
{
    bool all = true, none = true;
    for (int id = kDirectCatalogText; id <= kDirectCatalogCatalogFolderButton; ++id) {
        const bool enabled = IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
        all = all && enabled;
        none = none && !enabled;
    }
    EXPECT_TRUE(all || none) << "items 517 to 521 follow the radio buttons together";
    return all;
}

// Takes ownership of the path it is given and deletes it on return. A null object and an object
// without a path both read as "(none)".
std::string CatalogFolder(FilePath* path)
{
    std::unique_ptr<FilePath> owned(path);
    return owned != nullptr && owned->GetPath() != nullptr ? owned->GetPath() : "(none)";
}

class DirectCatalogDialogTest : public opening_test::OpeningTest {
protected:
    void SetUp() override
    {
        OpeningTest::SetUp();
        // Known start values: Cancel must bring back exactly these, and OK must replace them.
        app_->SetSaveToCatalog(0);
        app_->SetFileFormat(6);
        app_->SetAutoThumbnail(1);
    }
};

TEST_F(DirectCatalogDialogTest, TheSaveAsUsualChoiceDisablesTheCatalogItems)
{
    // Each default is the opposite of what is expected or an impossible value, so the test fails
    // if the first turn never runs.
    struct Seen {
        bool usual = false, thumbnails = false, enabled = true;
        LRESULT format = -1;
        std::vector<std::string> formats;
    } opened;
    std::vector<bool> enabled;
    // Each added turn handles one stop of the modal loop, in the order added. The turns only
    // record what they see; the checks follow once the dialog has closed.
    script_.Add([&](HWND dialog) {
        opened.usual = IsDlgButtonChecked(dialog, kDirectCatalogSaveNormally) == BST_CHECKED;
        opened.thumbnails = IsDlgButtonChecked(dialog, kDirectCatalogAutoThumbnail) == BST_CHECKED;
        opened.enabled = CatalogItemsEnabled(dialog);
        opened.format = SendDlgItemMessage(dialog, kDirectCatalogFormatList, CB_GETCURSEL, 0, 0);
        opened.formats = CatalogEntries(dialog, kDirectCatalogFormatList);
        script_.Press(dialog, kDirectCatalogSaveToCatalog);
    });
    script_.Add([&](HWND dialog) {
        enabled.push_back(CatalogItemsEnabled(dialog));
        script_.Press(dialog, kDirectCatalogSaveNormally);
    });
    script_.Add([&](HWND dialog) {
        enabled.push_back(CatalogItemsEnabled(dialog));
        script_.Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(app_->RunDirectCatalogDialog(), IDCANCEL);
    EXPECT_TRUE(opened.usual);
    EXPECT_TRUE(opened.thumbnails);
    EXPECT_FALSE(opened.enabled);
    EXPECT_EQ(opened.format, CatalogFormatIndex(6));
    // Stops the test on a wrong count, because the loop below indexes eight entries.
    ASSERT_EQ(opened.formats.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(opened.formats[static_cast<size_t>(i)], LoadMessageText(kCatalogFormats[i].stringId));
    // True after the press on save to catalog, false again after the press on save normally.
    EXPECT_EQ(enabled, (std::vector<bool>{true, false}));
}

TEST_F(DirectCatalogDialogTest, FolderButtonsRunTheChooserWhileTheWindowsAreDisabled)
{
    const std::string images = temp_.Path("images");
    std::filesystem::create_directories(images);
    // Kept from the first turn, since the chooser's turns are handed the chooser's window and not
    // the dialog's.
    HWND kitDialog = nullptr;
    std::vector<std::string> states;
    auto note = [&](const char* when) {
        states.push_back(std::string(when) + (IsWindowEnabled(kitDialog) ? " dialog on" : " dialog off") +
                         (IsWindowEnabled(main_->m_hWnd) ? ", main on" : ", main off"));
    };
    script_.Add([&](HWND dialog) {
        kitDialog = dialog;
        script_.Press(dialog, kDirectCatalogSaveToCatalog);
        script_.Press(dialog, kDirectCatalogImageFolderButton);
    });
    // The note comes first, while the chooser is still up; choosing the folder ends it.
    script_.Add([&, chooseImages = ChooseFolderTurn(images)](HWND browser) {
        note("choosing");
        chooseImages(browser);
    });
    script_.Add([&](HWND dialog) {
        note("after");
        script_.Press(dialog, kDirectCatalogCatalogFolderButton);
    });
    // The second chooser is cancelled, so the catalog folder must stay unset even though the
    // dialog itself ends with OK.
    script_.Add([&](HWND browser) { script_.Press(browser, IDCANCEL); });
    script_.Add([&](HWND dialog) {
        CatalogPickEntry(dialog, kDirectCatalogFormatList, CatalogFormatIndex(24));
        script_.Press(dialog, kDirectCatalogAutoThumbnail);
        script_.Press(dialog, IDOK);
    });
    EXPECT_EQ(app_->RunDirectCatalogDialog(), IDOK);
    // The chooser disables the dialog only for as long as it runs. The main window stays off
    // afterwards because the dialog is still modal over it, and is on again only after the dialog
    // returns.
    EXPECT_EQ(states, (std::vector<std::string>{"choosing dialog off, main off", "after dialog on, main off"}));
    EXPECT_EQ(app_->GetSaveToCatalog(), 1);
    EXPECT_EQ(app_->GetFileFormat(), 24);
    EXPECT_EQ(app_->GetAutoThumbnail(), 0);
    // The chosen folder comes back with a slash added at its end.
    EXPECT_EQ(CatalogFolder(app_->GetImageFolder()), images + "/");
    // No catalog folder was chosen or held: none is stored.
    EXPECT_EQ(CatalogFolder(app_->GetCatalogFolder()), "(none)");
    EXPECT_TRUE(IsWindowEnabled(main_->m_hWnd));
}

TEST_F(DirectCatalogDialogTest, CancelStoresNothing)
{
    const std::string images = temp_.Path("images");
    std::filesystem::create_directories(images);
    // Gives the catalog folder a value beforehand, so the test shows that Cancel keeps a held
    // folder as well as an unset one.
    app_->SetCatalogFolder(FilePath(temp_.Folder().c_str()));
    // Changes the radio button, the image folder and the format before cancelling, so that there
    // is something to discard.
    script_.Add([&](HWND dialog) {
        script_.Press(dialog, kDirectCatalogSaveToCatalog);
        script_.Press(dialog, kDirectCatalogImageFolderButton);
    });
    script_.Add(ChooseFolderTurn(images));
    script_.Add([&](HWND dialog) {
        CatalogPickEntry(dialog, kDirectCatalogFormatList, 0);
        script_.Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(app_->RunDirectCatalogDialog(), IDCANCEL);
    EXPECT_EQ(app_->GetSaveToCatalog(), 0);
    EXPECT_EQ(app_->GetFileFormat(), 6);
    EXPECT_EQ(app_->GetAutoThumbnail(), 1);
    EXPECT_EQ(CatalogFolder(app_->GetImageFolder()), "(none)");
    EXPECT_EQ(CatalogFolder(app_->GetCatalogFolder()), temp_.Folder());
}

TEST_F(DirectCatalogDialogTest, TheFormatChooserSetsTheChosenFormat)
{
    app_->SetFileFormat(11);
    // Code 99 has no format string. It still takes up a blank entry, which keeps list positions
    // equal to positions in this array.
    const int16_t codes[] = {7, 11, 99};
    std::string current;
    std::vector<std::string> offered;
    LRESULT selected = -1;
    script_.Add([&](HWND dialog) {
        char text[128] = "";
        GetDlgItemText(dialog, kFormatChooserCurrentText, text, sizeof text);
        current = text;
        offered = CatalogEntries(dialog, kFormatChooserList);
        selected = SendDlgItemMessage(dialog, kFormatChooserList, CB_GETCURSEL, 0, 0);
        CatalogPickEntry(dialog, kFormatChooserList, 0);
        script_.Press(dialog, IDOK);
    });
    EXPECT_EQ(app_->FormatChooserDialog(codes, 3), 1);
    EXPECT_EQ(current, LoadMessageText(8604));
    EXPECT_EQ(offered, (std::vector<std::string>{LoadMessageText(8601), LoadMessageText(8604), ""}));
    // The current format 11 is at position 1 of the codes offered. Picking position 0 then stores
    // code 7.
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(app_->GetFileFormat(), 7);

    // Picks 11 and cancels: the answer is 0 and format 7 from the first run stays.
    script_.Add([&](HWND dialog) {
        CatalogPickEntry(dialog, kFormatChooserList, 1);
        script_.Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(app_->FormatChooserDialog(codes, 3), 0);
    EXPECT_EQ(app_->GetFileFormat(), 7);

    // Nothing to choose from: no dialog.
    EXPECT_EQ(app_->FormatChooserDialog(codes, 0), 0);
    // A null array is refused even with a count of 3.
    EXPECT_EQ(app_->FormatChooserDialog(nullptr, 3), 0);
}

} // namespace
