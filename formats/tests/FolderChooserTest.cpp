// The folder chooser, answered through the test driver: where it starts,
// what it hands back, and Cancel.
#include "formats/FolderChooser.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "services/EngineServices.h"

namespace {

// Every text of a window and its children, one per line.
std::string AllTexts(HWND window)
{
    // Depth first: the window's own text, then each child with everything below it. A window
    // without text adds an empty line.
    std::string texts;
    // Longer texts are cut at 511 characters. That has to hold the refusal message of the too-deep
    // folder, whose path alone has over 300.
    char text[512] = "";
    GetWindowText(window, text, sizeof text);
    texts += std::string(text) + "\n";
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        texts += AllTexts(child);
    return texts;
}

class FolderChooserTest : public ::testing::Test {
protected:
    // Leaves every test with an owner window known to the engine and the folders start and
    // start/inner in a temporary folder of its own.
    void SetUp() override
    {
        // No resource library: the chooser's type rows show their patterns
        // whatever an earlier test of the program left installed.
        InitEngineServices(nullptr, "Velluna", "");
        owner_ = vl::test::MakeOwnerWindow("Main", 20, 20, 400, 300);
        SetEngineOwnerWindow(owner_);
        std::filesystem::create_directories(temp_.Path("start/inner"));
    }
    void TearDown() override
    {
        // The engine lets go of the owner before the window system is reset, so it is not left
        // with the handle of a window from an earlier test.
        SetEngineOwnerWindow(nullptr);
        EXPECT_TRUE(ui_.Failures().empty());
        vl::platform::test::ResetWindowSystem();
    }

    // Answers the chooser: notes the folder it shows first, selects `pick`
    // (none: leaves it) and presses the button.
    void Answer(const std::string& pick, int button)
    {
        // The responder runs later, inside BrowseForFolder, when Answer has already returned.
        // `pick` and `button` are therefore captured by value; references to them would dangle.
        ui_.SetResponder([this, pick, button](HWND browser) {
            char shown[MAX_PATH] = "";
            HWND list = GetDlgItem(browser, lst1);
            // Without a selection the list answers a negative number; `shown` then stays empty and
            // the test's comparison fails plainly.
            const LRESULT selected = SendMessage(list, LB_GETCURSEL, 0, 0);
            if (selected >= 0)
                SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(shown));
            // The list indents each folder by its depth.
            firstShown_ = shown;
            // If the text is nothing but spaces, the search answers npos and everything is erased.
            firstShown_.erase(0, firstShown_.find_first_not_of(' '));
            // Noted while the chooser is open: a modal dialog disables its owner, and the tests
            // check afterwards that it is enabled again.
            ownerEnabled_ = IsWindowEnabled(owner_) != FALSE;
            // TRUE tells the chooser that the last parameter is a path and not an item list.
            if (!pick.empty())
                SendMessage(browser, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(pick.c_str()));
            ui_.Click(GetDlgItem(browser, button), 3, 3);
            return true;
        });
    }

    vl::platform::test::UiDriver ui_;
    // A fresh folder for each test, so the paths can be compared in full.
    vl::test::TempFolder temp_{"vl-chooser."};
    HWND owner_ = nullptr;
    // What the responder saw, kept here because the chooser's windows are gone once
    // BrowseForFolder returns.
    std::string firstShown_;
    // Starts true, the wrong answer for an open chooser, so a responder that never ran fails the
    // check.
    bool ownerEnabled_ = true;
};

// The buffer goes both ways: it brings in the start folder, here with a pattern, and takes the
// answer. The pattern *.col is dropped to find the start folder, and the answer ends in *.*
// whatever came in.
TEST_F(FolderChooserTest, MovingAndCopyingAnswerTheChosenFolderWithEveryFile)
{
    for (int16_t kind : {kFolderKindMove, kFolderKindCopy}) {
        char path[260] = "";
        const std::string start = temp_.Path("start/*.col");
        std::strcpy(path, start.c_str());
        Answer(temp_.Path("start/inner"), IDOK);
        EXPECT_EQ(BrowseForFolder(path, kind), kFolderChosen);
        EXPECT_EQ(firstShown_, "start");
        EXPECT_FALSE(ownerEnabled_);
        EXPECT_TRUE(IsWindowEnabled(owner_));
        EXPECT_EQ(std::string(path), temp_.Path("start/inner/*.*")) << kind;
    }
    // The root comes back as "/*.*".
    char root[260] = "";
    std::strcpy(root, temp_.Path("start").c_str());
    Answer("/", IDOK);
    EXPECT_EQ(BrowseForFolder(root, kFolderKindMove), kFolderChosen);
    // The root already ends in a slash, so joining the pattern must not add a second one.
    EXPECT_STREQ(root, "/*.*");
}

TEST_F(FolderChooserTest, ASourceFolderComesBackWithoutAPattern)
{
    char path[260] = "";
    std::strcpy(path, temp_.Path("start").c_str());
    Answer(temp_.Path("start/inner"), IDOK);
    EXPECT_EQ(BrowseForFolder(path, kFolderKindSource), kFolderChosen);
    EXPECT_EQ(firstShown_, "start");
    EXPECT_EQ(std::string(path), temp_.Path("start/inner"));
}

TEST_F(FolderChooserTest, MovingRefusesTheStartFolder)
{
    char path[260] = "";
    std::strcpy(path, temp_.Path("start").c_str());
    // Both start as the opposite of what is expected, so the test cannot pass if the responder
    // never runs.
    bool okOnStart = true, okElsewhere = false;
    // Capturing by reference is fine here, because BrowseForFolder runs the responder before it
    // returns and the variables outlive that call.
    ui_.SetResponder([&](HWND browser) {
        okOnStart = IsWindowEnabled(GetDlgItem(browser, IDOK)) != FALSE;
        // The selection is moved while the chooser stays open: OK has to follow the selected
        // folder, not just the state at opening.
        SendMessage(browser, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(temp_.Path("start/inner").c_str()));
        okElsewhere = IsWindowEnabled(GetDlgItem(browser, IDOK)) != FALSE;
        ui_.Click(GetDlgItem(browser, IDCANCEL), 3, 3);
        return true;
    });
    EXPECT_EQ(BrowseForFolder(path, kFolderKindMove), kFolderChooserCancelled);
    EXPECT_FALSE(okOnStart);
    EXPECT_TRUE(okElsewhere);
}

// Folder names differ by case here: moving from "Photos" into a sibling
// "photos" is a move. The start folder reached through a link is still the
// start folder.
TEST_F(FolderChooserTest, MovingRefusesOnlyTheStartFolderItself)
{
    // The two names differ only in case, so the test needs a file system that keeps them apart.
    std::filesystem::create_directories(temp_.Path("start/Photos"));
    std::filesystem::create_directories(temp_.Path("start/photos"));
    std::filesystem::create_directory_symlink(temp_.Path("start/Photos"), temp_.Path("start/link"));
    struct Case {
        const char* pick;
        bool okEnabled;
    };
    // All four start from start/Photos. The link leads to that same folder and is refused although
    // its path differs, so comparing path texts would not be enough; photos differs only in case
    // and is accepted.
    for (const Case& c : {Case{"start/photos", true}, Case{"start/link", false}, Case{"start/Photos", false},
                          Case{"start/inner", true}}) {
        char path[260] = "";
        std::strcpy(path, temp_.Path("start/Photos/*.*").c_str());
        // Set to the wrong value first, so that only the responder can make the check pass.
        bool okEnabled = !c.okEnabled;
        ui_.SetResponder([&](HWND browser) {
            SendMessage(browser, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(temp_.Path(c.pick).c_str()));
            okEnabled = IsWindowEnabled(GetDlgItem(browser, IDOK)) != FALSE;
            // Clicking a disabled OK would leave the chooser open, so Cancel ends it in the
            // refused cases.
            ui_.Click(GetDlgItem(browser, okEnabled ? IDOK : IDCANCEL), 3, 3);
            return true;
        });
        const int16_t answer = BrowseForFolder(path, kFolderKindMove);
        EXPECT_EQ(okEnabled, c.okEnabled) << c.pick;
        EXPECT_EQ(answer, c.okEnabled ? kFolderChosen : kFolderChooserCancelled) << c.pick;
        EXPECT_EQ(std::string(path), c.okEnabled ? temp_.Path(c.pick) + "/*.*" : temp_.Path("start/Photos")) << c.pick;
    }
}

TEST_F(FolderChooserTest, CancelLeavesTheStartFolderInTheBuffer)
{
    for (int16_t kind : {kFolderKindSearch, kFolderKindMove}) {
        char path[260] = "";
        std::strcpy(path, temp_.Path("start/*.*").c_str());
        Answer(temp_.Path("start/inner"), IDCANCEL);
        EXPECT_EQ(BrowseForFolder(path, kind), kFolderChooserCancelled);
        EXPECT_EQ(std::string(path), temp_.Path("start")) << kind;
    }
    // Without a buffer there is no place for an answer, and the call reports a cancel.
    EXPECT_EQ(BrowseForFolder(nullptr, 0), kFolderChooserCancelled);
}

// The choosers built on the Open dialog: the responder walks into a folder
// by its name, as a user types it, and ends the dialog with OK.
class FolderFileDialogTest : public FolderChooserTest {
protected:
    // Notes the name field and the preselected type, may choose another type row, then presses OK
    // twice: the first time to enter `folder`, the second to choose it. `row` counts from 1, and 0
    // keeps the preselected row.
    void OpenFolderAndChoose(const std::string& folder, int row = 0)
    {
        ui_.SetResponder([this, folder, row](HWND dialog) {
            HWND name = GetDlgItem(dialog, edt1);
            // The field must exist and be invisible; a field that is missing altogether does not
            // count as hidden.
            nameHidden_ = name != nullptr && !IsWindowVisible(name);
            char shown[260] = "";
            GetWindowText(name, shown, sizeof shown);
            nameText_ = shown;
            HWND types = GetDlgItem(dialog, cmb1);
            const LRESULT selected = SendMessage(types, CB_GETCURSEL, 0, 0);
            char type[260] = "";
            SendMessage(types, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(type));
            typeShown_ = type;
            if (row > 0) {
                SendMessage(types, CB_SETCURSEL, static_cast<WPARAM>(row - 1), 0);
                // Setting the selection by message does not make a combo box notify its parent, so
                // the change is sent by hand. Without it the dialog would not learn of the new
                // row.
                SendMessage(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
            }
            SetWindowText(name, folder.c_str());
            // With a folder's name in the field, OK goes into that folder and leaves the dialog
            // open. The pending messages are then worked off so that the folder change is finished
            // before the name is read again.
            SendMessage(dialog, WM_COMMAND, IDOK, 0);
            ui_.PumpUntilIdle();
            // Into the folder: the hook has put the hidden name back.
            GetWindowText(name, shown, sizeof shown);
            nameAfterFolder_ = shown;
            // The field now holds the hidden name instead of a folder, so this OK ends the dialog
            // with the folder it shows.
            SendMessage(dialog, WM_COMMAND, IDOK, 0);
            return true;
        });
    }
    // This and the three texts below are filled in by the responder and read by the test after the
    // dialog has closed.
    bool nameHidden_ = false;
    std::string nameText_;
    std::string nameAfterFolder_;
    std::string typeShown_;
};

TEST_F(FolderFileDialogTest, EachKindAnswersTheFolderWithThePatternOfItsChosenRow)
{
    struct Case {
        int16_t kind;
        const char* shownType; // the preselected row's pattern (no texts are loaded)
        int row;               // 0: keep the preselected row
        const char* pattern;
    };
    // The row decides the pattern handed back: a plug-in search keeps *.8B? but gives *.* when row
    // 1 is chosen. The long list of picture types is shown as one row yet answered as *.*, while
    // the single type in row 3 is answered as *.BMP.
    for (const Case& c : {Case{kFolderKindPlugIns, "*.8B?", 0, "*.8B?"}, Case{kFolderKindCatalogFiles, "*.COL", 0, "*.COL"},
                          Case{kFolderKindSearch, "*.AVI;*.BMP;*.EPS;*.FPX;*.GIF;*.JPG;*.PCT;*.PC?;*.PCD;*.PSD;*.TIF;*.WAV", 0, "*.*"},
                          Case{kFolderKindCatalogImages, "*.AVI;*.BMP;*.EPS;*.FPX;*.GIF;*.JPG;*.PCT;*.PC?;*.PCD;*.PSD;*.TIF;*.WAV", 0, "*.*"},
                          Case{kFolderKindPlugIns, "*.8B?", 1, "*.*"}, Case{kFolderKindCatalogFiles, "*.COL", 2, "*.*"},
                          Case{kFolderKindSearch, "", 3, "*.BMP"}}) {
        char path[260] = "";
        std::strcpy(path, temp_.Path("start/*.*").c_str());
        OpenFolderAndChoose("inner", c.row);
        EXPECT_EQ(BrowseForFolder(path, c.kind), kFolderChosen) << c.kind;
        EXPECT_TRUE(nameHidden_);
        // The hidden field holds "a" at the start and again after the folder change. It must not
        // be empty, or OK would have nothing to accept.
        EXPECT_EQ(nameText_, "a");
        EXPECT_EQ(nameAfterFolder_, "a");
        // An empty `shownType` means the preselected row is not checked in that case.
        if (*c.shownType != '\0') {
            EXPECT_EQ(typeShown_, c.shownType) << c.kind;
        }
        EXPECT_EQ(std::string(path), temp_.Path("start/inner/") + c.pattern) << c.kind << " row " << c.row;
        EXPECT_TRUE(IsWindowEnabled(owner_));
    }
}

TEST_F(FolderFileDialogTest, TheSearchChooserStartsInAndSetsTheWorkingFolder)
{
    // Static, so that the lambdas below can use it without capturing anything. The pointer handed
    // to the chooser stays valid as long as the string is not changed.
    static std::string s_folderWorking;
    s_folderWorking = temp_.Path("start");
    FolderChooserHost host;
    host.workingFolder = [] { return s_folderWorking.c_str(); };
    host.setWorkingFolder = [](const char* folder) { s_folderWorking = folder; };
    SetFolderChooserHost(host);
    // This folder plays no part: the search starts in the host's working folder. An answer below
    // start/inner proves it, since "inner" is entered relative to where the dialog began.
    char path[260] = "/nowhere/*.*";
    OpenFolderAndChoose("inner");
    EXPECT_EQ(BrowseForFolder(path, kFolderKindSearch), kFolderChosen);
    EXPECT_EQ(std::string(path), temp_.Path("start/inner/*.*"));
    EXPECT_EQ(s_folderWorking, temp_.Path("start/inner"));
    // Other kinds leave the working folder alone.
    std::strcpy(path, temp_.Path("start/*.*").c_str());
    OpenFolderAndChoose("inner");
    EXPECT_EQ(BrowseForFolder(path, kFolderKindCatalogImages), kFolderChosen);
    // The value is still the one the search left. This run starts in start and also ends in
    // start/inner, so the check shows the stored folder is intact.
    EXPECT_EQ(s_folderWorking, temp_.Path("start/inner"));
    // A cancelled search leaves the working folder it started in.
    std::strcpy(path, "/nowhere/*.*");
    ui_.SetResponder([&](HWND dialog) {
        ui_.Click(GetDlgItem(dialog, IDCANCEL), 3, 3);
        return true;
    });
    EXPECT_EQ(BrowseForFolder(path, kFolderKindSearch), kFolderChooserCancelled);
    // The buffer gets the folder the search started in, which is now the working folder set by the
    // first run, and not the path passed in.
    EXPECT_EQ(std::string(path), temp_.Path("start/inner"));
    // The host is kept outside the fixture, so it is cleared here; otherwise later tests would
    // start in this test's folder.
    SetFolderChooserHost({});
}

TEST_F(FolderFileDialogTest, AMissingTemplateRunsTheDialogWithoutOne)
{
    // No template of this name can be found, and the dialog must still open and answer as usual.
    // The name is cleared at the end because it too outlasts the test.
    SetFolderDialogTemplate("NoSuchTemplate");
    char path[260] = "";
    std::strcpy(path, temp_.Path("start/*.*").c_str());
    OpenFolderAndChoose("inner");
    EXPECT_EQ(BrowseForFolder(path, kFolderKindSearch), kFolderChosen);
    EXPECT_EQ(std::string(path), temp_.Path("start/inner/*.*"));
    SetFolderDialogTemplate(nullptr);
}

// With the program's resources: texts, the collection template's buttons
// and where they are laid out.
class FolderTemplateTest : public FolderFileDialogTest {
protected:
    void SetUp() override
    {
        // The base sets up the services without a library, so the library has to be installed
        // after it, not before.
        FolderFileDialogTest::SetUp();
        resources_ = vl::test::LoadProgramResources();
        ASSERT_NE(resources_, nullptr);
        InitEngineServices(resources_, "Velluna", "");
    }
    void TearDown() override
    {
        // The order matters: the template name and the library are taken from the engine before
        // the library is freed, so nothing still refers to it while the base closes the windows.
        SetFolderDialogTemplate(nullptr);
        InitEngineServices(nullptr, "Velluna", "");
        FreeLibrary(resources_);
        FolderFileDialogTest::TearDown();
    }
    HMODULE resources_ = nullptr;
};

// Gives the rectangle of `window` in the client coordinates of `child`, which is only the frame of
// reference here. Controls with different parents, such as Cancel in the dialog and the buttons in
// the template, can then be compared directly.
RECT FolderChildRect(HWND child, HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    // A rectangle is two points, its top left and bottom right corners, so both are mapped from
    // the screen in one call.
    MapWindowPoints(nullptr, child, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TEST_F(FolderTemplateTest, TheCollectionButtonsAnswerTwoAndThreeWithTheShownFolder)
{
    SetFolderDialogTemplate("CollectionNew");
    for (int button : {kFolderFirstButtonId, kFolderSecondButtonId}) {
        char path[260] = "";
        std::strcpy(path, temp_.Path("start/*.*").c_str());
        // Everything is measured and copied inside the responder, since the windows no longer
        // exist once BrowseForFolder has returned.
        RECT area{}, first{}, second{}, note{}, cancel{}, childClient{};
        std::string title, firstText, secondText, noteText;
        ui_.SetResponder([&, button](HWND dialog) {
            // The template's controls sit in a child window of the dialog. Its handle is found as
            // the parent of the first button, while Cancel and the name field belong to the dialog
            // itself.
            HWND child = GetParent(ui_.FindById(dialog, kFolderFirstButtonId));
            char text[260] = "";
            GetWindowText(dialog, text, sizeof text);
            title = text;
            GetWindowText(GetDlgItem(child, kFolderFirstButtonId), text, sizeof text);
            firstText = text;
            GetWindowText(GetDlgItem(child, kFolderSecondButtonId), text, sizeof text);
            secondText = text;
            GetWindowText(GetDlgItem(child, kFolderButtonsNoteId), text, sizeof text);
            noteText = text;
            // stc32 marks the place in a template that the standard controls take up, so its
            // bottom edge is where the added buttons may begin.
            area = FolderChildRect(child, GetDlgItem(child, stc32));
            first = FolderChildRect(child, GetDlgItem(child, kFolderFirstButtonId));
            second = FolderChildRect(child, GetDlgItem(child, kFolderSecondButtonId));
            note = FolderChildRect(child, GetDlgItem(child, kFolderButtonsNoteId));
            cancel = FolderChildRect(child, GetDlgItem(dialog, IDCANCEL));
            GetClientRect(child, &childClient);
            SetWindowText(GetDlgItem(dialog, edt1), "inner");
            // Enters start/inner first, so the button has to answer with the folder shown at the
            // click and not with the start folder.
            SendMessage(dialog, WM_COMMAND, IDOK, 0);
            ui_.PumpUntilIdle();
            ui_.Click(ui_.FindById(dialog, button), 3, 3);
            return true;
        });
        // Each button has its own answer, apart from the one for OK, so the caller can tell which
        // of the three was used. The buffer is filled in the same way for all.
        const int16_t expected = button == kFolderFirstButtonId ? kFolderChooserFirstButton : kFolderChooserSecondButton;
        EXPECT_EQ(BrowseForFolder(path, kFolderKindSearch), expected);
        EXPECT_EQ(std::string(path), temp_.Path("start/inner/*.*"));
        EXPECT_EQ(title, "Choose a folder");
        // The labels say what the buttons do: the first opens the search of
        // a new collection (Find Pictures), the second makes an empty one;
        // Open makes one of the shown folder.
        EXPECT_EQ(firstText, "&Find pictures...");
        EXPECT_EQ(secondText, "&Empty collection");
        EXPECT_EQ(noteText, "Open makes a collection of the pictures in this folder.");
        // Below the standard controls, ending where Cancel ends (inside the
        // dialog), at least as wide as Cancel; the note stops before them.
        EXPECT_EQ(first.top, area.bottom);
        EXPECT_EQ(first.right, cancel.right);
        EXPECT_LE(first.left, cancel.left);
        // The buttons stand one above the other, 5 pixels apart, and the same 5 pixels are left
        // below the second one at the end of the child window.
        EXPECT_EQ(second.top, first.bottom + 5);
        EXPECT_EQ(second.right, cancel.right);
        EXPECT_LE(second.left, cancel.left);
        EXPECT_EQ(note.top, first.top);
        // Measured against whichever button reaches further left, so the note cannot run under
        // either of them.
        EXPECT_LT(note.right, std::min(first.left, second.left));
        EXPECT_EQ(childClient.bottom, second.bottom + 5);
    }
}

TEST_F(FolderTemplateTest, MovingShowsWhyTheStartFolderIsRefused)
{
    char path[260] = "";
    std::strcpy(path, temp_.Path("start").c_str());
    std::string title, statusOnStart, statusElsewhere;
    ui_.SetResponder([&](HWND browser) {
        // All the texts of the window and its controls are gathered, because the wording may stand
        // in a caption or in a label. The search below only asks that it appears somewhere.
        title = AllTexts(browser);
        statusOnStart = AllTexts(browser);
        SendMessage(browser, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(temp_.Path("start/inner").c_str()));
        // Taken after the selection has moved to another folder: the explanation has to vanish
        // again, not merely be shown at the start.
        statusElsewhere = AllTexts(browser);
        ui_.Click(GetDlgItem(browser, IDOK), 3, 3);
        return true;
    });
    EXPECT_EQ(BrowseForFolder(path, kFolderKindMove), kFolderChosen);
    EXPECT_NE(title.find("Move the files to"), std::string::npos);
    EXPECT_NE(statusOnStart.find("The files are already in this folder."), std::string::npos);
    EXPECT_EQ(statusElsewhere.find("The files are already in this folder."), std::string::npos);
}

} // namespace

// A folder whose path is too long for the chooser's answer cannot be
// opened: the chooser says so, naming the folder, instead of closing as if
// cancelled, and never hands back a path cut short. The caller's buffer
// keeps the start folder and the working folder stays where it was.
TEST_F(FolderTemplateTest, AFolderTooDeepToAnswerIsRefusedWithAMessage)
{
    // Adds folders of about 43 characters until the path has at least 300, well over the 260 of
    // the caller's buffer. Each part stays far below the usual limit of 255 for one name, so the
    // folders can really be created.
    std::string deep = temp_.Path("start");
    std::string relative;
    while (deep.size() < 300) {
        const std::string part = std::string(40, 'd') + std::to_string(deep.size());
        deep += "/" + part;
        // The same folders counted from start, without a leading slash, as they are typed into the
        // Open dialog that begins there.
        relative += (relative.empty() ? "" : "/") + part;
    }
    std::filesystem::create_directories(deep);
    static std::string s_deepWorking;
    s_deepWorking = temp_.Path("start");
    FolderChooserHost host;
    host.workingFolder = [] { return s_deepWorking.c_str(); };
    host.setWorkingFolder = [](const char* folder) { s_deepWorking = folder; };
    SetFolderChooserHost(host);
    const std::string expected = LoadResourceText(1184);
    // The message must have a place for the folder's name; without it the replacement below would
    // fail.
    ASSERT_NE(expected.find("%s"), std::string::npos);
    for (int16_t kind : {kFolderKindSearch, kFolderKindMove}) {
        SCOPED_TRACE(kind);
        std::vector<std::string> boxes;
        ui_.SetResponder([&](HWND modal) {
            // The responder is called for the message box as well as for the chooser. A box has
            // neither a name field nor a folder list, which tells them apart; its text is noted
            // and OK closes it.
            if (GetDlgItem(modal, edt1) == nullptr && GetDlgItem(modal, lst1) == nullptr) {
                boxes.push_back(AllTexts(modal));
                ui_.Click(GetDlgItem(modal, IDOK), 3, 3);
                return true;
            }
            // Moving uses the folder tree, where the path can be selected directly. The search
            // uses the Open dialog, where it is typed, entered with the first OK and chosen with
            // the second.
            if (kind == kFolderKindMove) {
                SendMessage(modal, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(deep.c_str()));
                ui_.Click(GetDlgItem(modal, IDOK), 3, 3);
                return true;
            }
            HWND name = GetDlgItem(modal, edt1);
            SetWindowText(name, relative.c_str());
            SendMessage(modal, WM_COMMAND, IDOK, 0);
            ui_.PumpUntilIdle();
            SendMessage(modal, WM_COMMAND, IDOK, 0);
            return true;
        });
        char path[260] = "";
        std::strcpy(path, temp_.Path("start/*.*").c_str());
        EXPECT_EQ(BrowseForFolder(path, kind), kFolderChooserCancelled);
        // The responder refers to `boxes`, which ends with this pass of the loop. It is removed
        // before the ASSERT, which could leave the test early.
        ui_.SetResponder(nullptr);
        // Exactly one message: none would mean a silent refusal, and more would mean the user is
        // told again and again.
        ASSERT_EQ(boxes.size(), 1u);
        std::string message = expected;
        // The two characters %s give way to the full path, so the message must name the whole
        // folder and not a shortened one.
        message.replace(message.find("%s"), 2, deep);
        EXPECT_NE(boxes[0].find(message), std::string::npos) << boxes[0];
        EXPECT_EQ(std::string(path), temp_.Path("start"));
        EXPECT_EQ(s_deepWorking, temp_.Path("start"));
    }
    SetFolderChooserHost({});
}
