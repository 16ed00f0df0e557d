// The folder browser: where its callback starts it, the folder it answers,
// cancelling, and folders opened by keys and double clicks.
#include "CommonDialogFixture.h"

#include "platform/win/Input.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace vl::platform::testing;

namespace {

// A folder-browser callback that starts in a folder and refuses it as the
// answer, the way the move and copy choosers do.
struct BrowseLog {
    std::string start;
    // Paths in the order they were reported, including the one caused by the callback's own
    // starting selection.
    std::vector<std::string> changes;
};

// data is the lParam of BROWSEINFO, through which the test hands in its log. Setting the selection
// on BFFM_INITIALIZED brings a BFFM_SELCHANGED for the starting folder, and that disables OK
// before the user does anything.
int BrowseCallback(HWND dialog, UINT msg, LPARAM lParam, LPARAM data)
{
    auto* log = reinterpret_cast<BrowseLog*>(data);
    if (msg == BFFM_INITIALIZED)
        SendMessage(dialog, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(log->start.c_str()));
    if (msg == BFFM_SELCHANGED) {
        char path[MAX_PATH] = {};
        SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(lParam), path);
        log->changes.emplace_back(path);
        bool same = log->start == path;
        SendMessage(dialog, BFFM_ENABLEOK, 0, same ? 0 : 1);
        SendMessage(dialog, BFFM_SETSTATUSTEXT, 0, reinterpret_cast<LPARAM>(same ? "Choose another folder" : ""));
    }
    return 0;
}

TEST_F(CommonDialogTest, FolderBrowserStartsWhereTheCallbackSaysAndAnswersTheChosenFolder)
{
    // create_directory makes a single level, so this relies on sub being there already.
    std::filesystem::create_directory(folder_ + "/sub/deeper");
    std::filesystem::create_directory(folder_ + "/zeta");
    BrowseLog log;
    log.start = folder_;
    char name[MAX_PATH] = {};
    BROWSEINFO bi{};
    bi.hwndOwner = owner_;
    bi.pszDisplayName = name;
    bi.lpszTitle = "Move to";
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
    bi.lpfn = BrowseCallback;
    bi.lParam = reinterpret_cast<LPARAM>(&log);
    // Starts as true, the opposite of the expected value, so a responder that never ran would fail
    // the check.
    bool okAtStart = true;
    std::string status, titleShown;
    std::vector<std::string> shown;
    int step = 0;
    // Called with the open dialog while SHBrowseForFolder is still waiting. Each call carries out
    // one step, so the effect of its key presses can be read in the next; false means a call the
    // script did not expect.
    ui.SetResponder([&](HWND modal) {
        HWND list = GetDlgItem(modal, lst1);
        switch (step++) {
        case 0:
            okAtStart = IsWindowEnabled(GetDlgItem(modal, IDOK)) != FALSE;
            status = Text(GetDlgItem(modal, stc2));
            titleShown = Text(GetDlgItem(modal, stc1));
            ui.Press(VK_DOWN);  // the first sub-folder
            ui.Press(VK_RIGHT); // opened
            return true;
        case 1:
            shown = ListItems(list);
            ui.Press(VK_DOWN);
            return true;
        case 2: ui.Press(VK_RETURN); return true;
        default: return false;
        }
    });
    LPITEMIDLIST chosen = SHBrowseForFolder(&bi);
    ASSERT_NE(chosen, nullptr);
    char path[MAX_PATH] = {};
    EXPECT_TRUE(SHGetPathFromIDList(chosen, path));
    // The caller owns the returned list and has to free it, after the path has been taken from it.
    ILFree(chosen);
    EXPECT_EQ(std::string(path), folder_ + "/sub/deeper");
    // The display name is only the last part of the path.
    EXPECT_STREQ(name, "deeper");
    EXPECT_FALSE(okAtStart);
    EXPECT_EQ(status, "Choose another folder");
    EXPECT_EQ(titleShown, "Move to");
    // At least the starting folder, sub and deeper, one for each selection.
    ASSERT_GE(log.changes.size(), 3u);
    EXPECT_EQ(log.changes.front(), folder_);
    EXPECT_EQ(log.changes[1], folder_ + "/sub");
    ASSERT_GE(shown.size(), 2u);
    // A sub-folder is indented two spaces further than its parent, so the last row must start two
    // columns after the one above it.
    EXPECT_EQ(shown[shown.size() - 2].find_first_not_of(' '), shown.back().find_first_not_of(' ') - 2);
    EXPECT_EQ(shown.back().substr(shown.back().find_first_not_of(' ')), "deeper");
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(CommonDialogTest, FolderBrowserCancelledAnswersNothingAndADoubleClickOpensAFolder)
{
    BROWSEINFO bi{};
    bi.hwndOwner = owner_;
    // The root lives on the stack and is passed by address, so it must last until the browser
    // returns.
    ITEMIDLIST root{folder_};
    bi.pidlRoot = &root;
    std::vector<std::string> afterOpen;
    int step = 0;
    ui.SetResponder([&](HWND modal) {
        HWND list = GetDlgItem(modal, lst1);
        switch (step++) {
        // The two leading spaces are the indent and belong to the item's text.
        case 0: DoubleClickItem(list, "  sub"); return true;
        case 1:
            afterOpen = ListItems(list);
            ui.Click(GetDlgItem(modal, IDCANCEL), 4, 4);
            return true;
        default: return false;
        }
    });
    // Cancelling answers null, so there is nothing to free.
    EXPECT_EQ(SHBrowseForFolder(&bi), nullptr);
    EXPECT_EQ(afterOpen, (std::vector<std::string>{folder_, "  sub"}));
}

} // namespace
