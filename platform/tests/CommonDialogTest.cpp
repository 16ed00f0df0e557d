// The common dialogs driven as a user would: through the responder, with
// mouse clicks and keys, over a temporary folder made by each test.
#include "WindowTestSupport.h"

#include "platform/win/CommonDialogs.h"
#include "platform/win/Folders.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/Input.h"
#include "platform/win/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <strings.h>
#include <vector>

using namespace vl::platform::testing;
using vl::platform::test::UiDriver;

namespace {

// What the hooks of the tests saw.
struct HookLog {
    std::vector<UINT> codes;             // CDN_ codes in order
    std::vector<std::string> selections; // CDM_GETFILEPATH at each CDN_SELCHANGE
    // Taken from the dialog at CDN_INITDONE, so it shows the folder the dialog opened in, before a
    // click can change it.
    std::string folderAtInit;
    // Window handed to the hook, which is a child of the file dialog. A template's controls, such
    // as button 642, are looked up under this handle, while the standard controls are found under
    // its parent.
    HWND hookDialog = nullptr;
    LPARAM initParam = 0;
    // Set by a test before it opens the dialog; the hook reads it at WM_INITDIALOG, so a later
    // change has no effect.
    bool hideNameLabel = false;
    // Works once: the hook clears it as it refuses, so the next OK goes through.
    bool refuseFileOk = false;
    // Counts refused attempts as well; one refusal followed by an accepted OK gives 2.
    int fileOkCount = 0;
};
// A hook is a plain function pointer and can't capture a test's locals, so both sides meet in this
// global. SetUp replaces it with a fresh value, which means a test sets its wishes in its own
// body.
HookLog g_hook;

// Sends a CDM_ query to the file dialog, the parent of the hook's window. A result of zero or less
// becomes "<failed>", so a refused query can't pass for an empty path in a comparison.
std::string ParentText(HWND hook, UINT msg)
{
    char buffer[1024] = {};
    LRESULT n = SendMessage(GetParent(hook), msg, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
    return n > 0 ? std::string(buffer) : std::string("<failed>");
}

// Hook shared by several tests. At WM_INITDIALOG it stores its window and lParam in g_hook;
// afterwards it logs the code of each WM_NOTIFY and asks the dialog for its folder or selection
// while the notification is still being handled. It returns 0 for whatever it leaves to the
// dialog.
UINT_PTR OpenHook(HWND hook, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        g_hook.hookDialog = hook;
        g_hook.initParam = lParam;
        if (g_hook.hideNameLabel)
            SendMessage(GetParent(hook), CDM_HIDECONTROL, stc3, 0);
        return TRUE;
    }
    if (msg != WM_NOTIFY)
        return 0;
    const auto* n = reinterpret_cast<const OFNOTIFY*>(lParam);
    g_hook.codes.push_back(n->hdr.code);
    if (n->hdr.code == CDN_INITDONE)
        g_hook.folderAtInit = ParentText(hook, CDM_GETFOLDERPATH);
    if (n->hdr.code == CDN_SELCHANGE)
        g_hook.selections.push_back(ParentText(hook, CDM_GETFILEPATH));
    if (n->hdr.code == CDN_FILEOK) {
        ++g_hook.fileOkCount;
        if (g_hook.refuseFileOk) {
            // Cleared before returning, or the dialog would refuse each later OK too and could not
            // end with a file.
            g_hook.refuseFileOk = false;
            // A dialog procedure's return value just says that the message was handled. The answer
            // to the notification travels in DWLP_MSGRESULT, where a non-zero value keeps the
            // dialog open; both are needed for a refusal.
            SetWindowLong(hook, DWLP_MSGRESULT, 1);
            return TRUE;
        }
    }
    return 0;
}

// Reads the rows from top to bottom. LB_GETTEXT takes no buffer size, so a row must be shorter
// than 512 characters. A count of LB_ERR (-1) skips the loop and gives an empty vector.
std::vector<std::string> ListItems(HWND list)
{
    std::vector<std::string> out;
    LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[512] = {};
        SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        out.emplace_back(text);
    }
    return out;
}

// Works for captions and controls alike; text beyond 1023 characters is cut off.
std::string Text(HWND hwnd)
{
    char text[1024] = {};
    GetWindowText(hwnd, text, sizeof text);
    return text;
}

std::string Caption(HWND hwnd) { return Text(hwnd); }

// The file dialogs have a file list; their message boxes share their title.
bool IsFileDialog(HWND modal) { return GetDlgItem(modal, lst1) != nullptr; }

// Surroundings of a dialog test. The dialog calls are modal and don't return until the dialog
// ends, so a test first installs a responder in ui, which receives the modal window and plays one
// step per call. What it sees goes into locals that are checked after the dialog call returns.
class CommonDialogTest : public ::testing::Test {
protected:
    // Loads the templates, makes the owner and fills the folder, in that order. A failed ASSERT
    // leaves at once and skips the test body, but TearDown still runs and so must cope with a
    // half-made fixture.
    void SetUp() override
    {
        g_hook = HookLog{};
        module_ = LoadLibrary((vl::platform::ProgramFolder() + "vl_test_resources.so").c_str());
        ASSERT_NE(module_, nullptr);
        owner_ = MakeTopLevel("Owner", 0, 0, 800, 600);
        std::string pattern = vl::platform::TempFolder() + "commdlgXXXXXX";
        // mkdtemp writes the chosen name over the six X characters, so it needs a writable,
        // null-terminated copy of the pattern.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        ASSERT_NE(mkdtemp(buffer.data()), nullptr);
        // Holds no trailing slash, so tests add "/" themselves when they build an expected path.
        folder_ = buffer.data();
        // C.JPG tells whether filtering and sorting ignore case: a plain byte order would put it
        // before a.jpg, and a case-sensitive *.jpg would drop it. notes.txt is the file that the
        // JPEG filter must leave out.
        for (const char* name : {"b.jpg", "a.jpg", "notes.txt", "C.JPG"})
            Touch(name);
        // Must come before the next Touch, because opening a stream for writing doesn't create
        // missing folders.
        std::filesystem::create_directory(folder_ + "/sub");
        Touch("sub/inner.jpg");
    }
    void TearDown() override
    {
        // Windows go first, while the module that supplied their templates is still loaded.
        vl::platform::test::ResetWindowSystem();
        if (module_ != nullptr)
            FreeLibrary(module_);
        std::error_code ignored;
        // The error_code overload reports trouble instead of throwing. If SetUp stopped early,
        // folder_ is still empty and nothing is removed.
        std::filesystem::remove_all(folder_, ignored);
    }

    void Touch(const std::string& name)
    {
        std::ofstream(folder_ + "/" + name) << "x";
    }

    // Gives the settings common to the file-dialog tests; Flags stays 0 and is set by the test.
    // The structure only borrows its pointers: buffer receives the answer and must outlive the
    // dialog, and lpstrInitialDir points into folder_, which must not change meanwhile.
    OPENFILENAME MakeOfn(char* buffer, DWORD size)
    {
        OPENFILENAME ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = owner_;
        ofn.hInstance = module_;
        // Pairs of description and pattern, each ended by a null. The list ends with an extra
        // null, which the literal's own terminator supplies.
        ofn.lpstrFilter = "JPEG files\0*.jpg\0Text files\0*.txt\0All files\0*.*\0";
        // The index counts from 1, so this selects the JPEG pair.
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = buffer;
        ofn.nMaxFile = size;
        ofn.lpstrInitialDir = folder_.c_str();
        return ofn;
    }

    // Clicks an item of a list box by its text.
    void ClickItem(HWND list, const std::string& text, bool ctrl = false)
    {
        // A start of -1 searches from the first row. If the text is missing, the ASSERT below
        // leaves this helper but not the responder that called it, which carries on with its step.
        LRESULT at = SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
        ASSERT_GE(at, 0) << text;
        RECT r{};
        // The rectangle is in the list's client coordinates, so the row has to be scrolled into
        // view for the click to land on it. The offsets of 3 and 2 move the point off the row's
        // edge.
        SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&r));
        // Holding Ctrl around the click adds the row to a multiple selection instead of replacing
        // it.
        if (ctrl)
            ui.KeyDown(VK_CONTROL);
        ui.Click(list, r.left + 3, r.top + 2);
        if (ctrl)
            ui.KeyUp(VK_CONTROL);
    }

    // Finds the row as ClickItem does, but a double click also acts on it: "sub/" opens that
    // folder, and a file name is accepted as if OK had been pressed.
    void DoubleClickItem(HWND list, const std::string& text)
    {
        LRESULT at = SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
        ASSERT_GE(at, 0) << text;
        RECT r{};
        SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&r));
        ui.DoubleClick(list, r.left + 3, r.top + 2);
    }

    HMODULE module_ = nullptr;
    HWND owner_ = nullptr;
    std::string folder_;
    UiDriver ui;
};

// Walks through the dialog in five steps: look at the layout and pick b.jpg, switch to text files,
// switch back, pick a.jpg, press OK. The hook's log is then compared with those steps.
TEST_F(CommonDialogTest, OpenWithChildTemplateAndHookListsFiltersReportsSelectionAndAnswersThePath)
{
    char file[MAX_PATH] = {};
    char title[64] = {};
    OPENFILENAME ofn = MakeOfn(file, sizeof file);
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    ofn.lpfnHook = OpenHook;
    ofn.lpTemplateName = MAKEINTRESOURCE(640);
    // Read by OpenHook during WM_INITDIALOG, so it has to be set before GetOpenFileName.
    g_hook.hideNameLabel = true;

    std::vector<std::string> jpegs, texts;
    bool ownerDisabled = false, labelHidden = false, chxHidden = false, extraRightOfList = false;
    int step = 0;
    ui.SetResponder([&](HWND modal) {
        HWND list = GetDlgItem(modal, lst1);
        switch (step++) {
        case 0: {
            ownerDisabled = !IsWindowEnabled(owner_);
            labelHidden = !IsWindowVisible(GetDlgItem(modal, stc3));
            chxHidden = !IsWindowVisible(GetDlgItem(modal, chx1));
            // The template's button sits right of the standard controls.
            RECT listRect{}, extraRect{};
            // Both rectangles are in screen coordinates, so they can be compared although the list
            // and button 642 have different parent windows.
            GetWindowRect(list, &listRect);
            GetWindowRect(GetDlgItem(g_hook.hookDialog, 642), &extraRect);
            extraRightOfList = extraRect.left >= listRect.right;
            jpegs = ListItems(list);
            ClickItem(list, "b.jpg");
            return true;
        }
        case 1:
            // Another type through the keyboard: focus the type box, arrow down.
            SetFocus(GetDlgItem(modal, cmb1));
            // Down in the type box moves from JPEG files to Text files, and the Up in the next
            // step moves back. That makes the two CDN_TYPECHANGE codes expected below; filling the
            // list at the start isn't one of them.
            ui.Press(VK_DOWN);
            return true;
        case 2:
            texts = ListItems(list);
            SetFocus(GetDlgItem(modal, cmb1));
            ui.Press(VK_UP);
            return true;
        case 3:
            ClickItem(list, "a.jpg");
            return true;
        case 4:
            ui.Click(GetDlgItem(modal, IDOK), 5, 5);
            return true;
        default: return false;
        }
    });
    // Blocks until the responder has ended the dialog. ASSERT is used because the path checks
    // below mean nothing if the call failed.
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_TRUE(ownerDisabled);
    // The owner is disabled while the dialog runs and must be usable again once it has returned.
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_TRUE(labelHidden);
    EXPECT_TRUE(chxHidden);
    EXPECT_TRUE(extraRightOfList);
    EXPECT_EQ(g_hook.initParam, reinterpret_cast<LPARAM>(&ofn));
    EXPECT_EQ(g_hook.folderAtInit, folder_);
    // Folders come before files, with "../" first, and the files sort without regard to case.
    // Folders stay listed whatever the filter, as the text list shows too.
    EXPECT_EQ(jpegs, (std::vector<std::string>{"../", "sub/", "a.jpg", "b.jpg", "C.JPG"}));
    EXPECT_EQ(texts, (std::vector<std::string>{"../", "sub/", "notes.txt"}));
    // One entry per click. Refilling the list on the two type changes must not report a selection.
    EXPECT_EQ(g_hook.selections, (std::vector<std::string>{folder_ + "/b.jpg", folder_ + "/a.jpg"}));
    ASSERT_GE(g_hook.codes.size(), 2u);
    EXPECT_EQ(g_hook.codes[0], CDN_INITDONE);
    EXPECT_EQ(std::count(g_hook.codes.begin(), g_hook.codes.end(), CDN_TYPECHANGE), 2);
    EXPECT_EQ(g_hook.codes.back(), CDN_FILEOK);
    EXPECT_EQ(std::string(file), folder_ + "/a.jpg");
    // Both offsets count from the start of file. With a folder of "/tmp/x" the answer
    // "/tmp/x/a.jpg" gives nFileOffset 7, just past the slash, and nFileExtension 9, just past the
    // dot.
    EXPECT_EQ(std::string(file + ofn.nFileOffset), "a.jpg");
    EXPECT_EQ(std::string(file + ofn.nFileExtension), "jpg");
    EXPECT_STREQ(title, "a.jpg");
    EXPECT_EQ(ofn.nFilterIndex, 1u);
    EXPECT_TRUE(ui.Failures().empty());
}

// A hook that renames OK on help and notes each folder it is shown.
std::vector<std::string> g_folders;
// The dialog gives the hook a child window even without a template, so GetParent still leads to
// the dialog and the CDM_ messages work as they do in OpenHook.
UINT_PTR FolderHook(HWND hook, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg != WM_NOTIFY)
        return 0;
    const auto* n = reinterpret_cast<const OFNOTIFY*>(lParam);
    // The folder shown at the start is reported as well, which is why the test expects two entries
    // after a single change of folder.
    if (n->hdr.code == CDN_FOLDERCHANGE)
        g_folders.push_back(ParentText(hook, CDM_GETFOLDERPATH));
    // wParam names the control and lParam carries its new text. The ampersand makes A the button's
    // mnemonic, which the test then uses.
    if (n->hdr.code == CDN_HELP)
        SendMessage(GetParent(hook), CDM_SETCONTROLTEXT, IDOK, reinterpret_cast<LPARAM>("&Add"));
    return 0;
}

TEST_F(CommonDialogTest, FolderChangesAndHelpReachTheHookWhichMayRenameAControl)
{
    // SetUp resets g_hook but not this list, so the test clears it itself.
    g_folders.clear();
    char file[MAX_PATH] = {};
    OPENFILENAME ofn = MakeOfn(file, sizeof file);
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_SHOWHELP | OFN_HIDEREADONLY;
    ofn.lpfnHook = FolderHook;
    std::string okText;
    int step = 0;
    ui.SetResponder([&](HWND modal) {
        switch (step++) {
        case 0: DoubleClickItem(GetDlgItem(modal, lst1), "sub/"); return true;
        case 1: ui.Click(GetDlgItem(modal, pshHelp), 4, 4); return true;
        case 2:
            okText = Text(GetDlgItem(modal, IDOK));
            ui.Press('A', {VK_MENU}); // the renamed button by its new mnemonic
            return true;
        case 3:
            // Nothing typed yet: OK stays; choose a file by keyboard.
            SetFocus(GetDlgItem(modal, lst1));
            // In "sub" the list holds "../" and "inner.jpg", so End selects the file and Return
            // accepts it.
            ui.Press(VK_END);
            ui.Press(VK_RETURN);
            return true;
        default: return false;
        }
    });
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(g_folders, (std::vector<std::string>{folder_, folder_ + "/sub"}));
    EXPECT_EQ(okText, "&Add");
    EXPECT_EQ(std::string(file), folder_ + "/sub/inner.jpg");
    EXPECT_TRUE(ui.Failures().empty());
}

// A folder chooser built on the Open dialog: the name box is hidden and
// always holds "a", so that OK ends the dialog on the shown folder; the
// template's button ends it by posting OK to the dialog.
UINT_PTR FolderChooserHook(HWND hook, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND parent = GetParent(hook);
    // Captures the parent handle by value and writes "a" back into the name box. With a name in
    // the box, OK has something to accept.
    auto putBack = [parent] { SendMessage(parent, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>("a")); };
    if (msg == WM_INITDIALOG) {
        SendMessage(parent, CDM_HIDECONTROL, stc3, 0);
        SendMessage(parent, CDM_HIDECONTROL, edt1, 0);
        // Hiding stops the user from seeing the box; disabling also keeps the keyboard focus and
        // typed text out of it.
        EnableWindow(GetDlgItem(parent, edt1), FALSE);
        putBack();
        SendDlgItemMessage(parent, lst1, LB_SETCURSEL, 0, 0);
        return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == 642) {
        // Posted rather than sent, so the button finishes handling its click before the dialog,
        // and with it the button's own window, goes away.
        PostMessage(parent, WM_COMMAND, IDOK, 0);
        return TRUE;
    }
    if (msg == WM_NOTIFY) {
        UINT code = reinterpret_cast<const OFNOTIFY*>(lParam)->hdr.code;
        // Picking a file or opening a folder may put another name in the box. After a click on
        // inner.jpg, for instance, the answer would otherwise end in inner.jpg instead of a.
        if (code == CDN_SELCHANGE || code == CDN_FOLDERCHANGE)
            putBack();
    }
    return 0;
}

// Opens "sub", clicks a file there to disturb the name box, then presses the template's button.
// The answer "/sub/a" shows both that the folder was followed and that the hook restored the name.
TEST_F(CommonDialogTest, AHookMakesAFolderChooserOfTheOpenDialog)
{
    char file[MAX_PATH] = {};
    OPENFILENAME ofn = MakeOfn(file, sizeof file);
    // OFN_FILEMUSTEXIST is left out on purpose, because no file called "a" exists and the dialog
    // would refuse it.
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_HIDEREADONLY;
    ofn.lpfnHook = FolderChooserHook;
    ofn.lpTemplateName = "OpenExtras";
    bool nameHidden = false, onScreen = false;
    int step = 0;
    ui.SetResponder([&](HWND modal) {
        HWND list = GetDlgItem(modal, lst1);
        switch (step++) {
        case 0: {
            nameHidden = !IsWindowVisible(GetDlgItem(modal, edt1)) && !IsWindowVisible(GetDlgItem(modal, stc3));
            RECT r{};
            GetWindowRect(modal, &r);
            onScreen = r.left >= 0 && r.top >= 0 && r.right <= GetSystemMetrics(SM_CXSCREEN) &&
                       r.bottom <= GetSystemMetrics(SM_CYSCREEN);
            DoubleClickItem(list, "sub/");
            return true;
        }
        case 1: ClickItem(list, "inner.jpg"); return true;
        case 2: {
            // Button 642 belongs to the hook's child dialog, whereas GetDlgItem on the modal
            // window looks at its direct children.
            HWND extra = ui.FindById(modal, 642);
            ui.Click(extra, 4, 4);
            return true;
        }
        default: return false;
        }
    });
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_TRUE(nameHidden);
    EXPECT_TRUE(onScreen);
    EXPECT_EQ(std::string(file), folder_ + "/sub/a");
    // The first nFileOffset characters are the folder including its slash; this is the part a
    // caller of such a chooser would use.
    EXPECT_EQ(std::string(file, ofn.nFileOffset), folder_ + "/sub/");
    EXPECT_TRUE(ui.Failures().empty());
}

// Types a folder, a pattern, two names that are refused and one that is accepted. Message boxes
// are answered before the switch and don't advance step, so the case numbers count visits to the
// file dialog alone.
TEST_F(CommonDialogTest, TypedNamesOpenFoldersFilterByPatternAndMissingFilesAreRefused)
{
    char file[MAX_PATH] = {};
    OPENFILENAME ofn = MakeOfn(file, sizeof file);
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    std::vector<std::string> inSub, byPattern;
    std::string missingBox;
    int step = 0;
    ui.SetResponder([&](HWND modal) {
        HWND list = GetDlgItem(modal, lst1);
        if (!IsFileDialog(modal)) {
            // The "File not found" box.
            missingBox = Caption(modal) + "|" + Text(ui.FindById(modal, kMessageBoxTextId));
            ui.Press(VK_RETURN);
            return true;
        }
        switch (step++) {
        // Typed without setting the focus first, so the dialog must open with the focus in the
        // name box.
        case 0: ui.Type("sub\r"); return true;
        case 1:
            inSub = ListItems(list);
            SetFocus(list);
            ui.Press(VK_BACK); // up one folder
            return true;
        case 2:
            SetFocus(GetDlgItem(modal, edt1));
            // A name with a wildcard doesn't end the dialog but becomes the filter; folders stay
            // in the list.
            ui.Type("*.txt\r");
            return true;
        case 3:
            byPattern = ListItems(list);
            // Replaces the whole text, so what the box held after the pattern doesn't matter.
            SetDlgItemText(modal, edt1, "missing.jpg");
            ui.Press(VK_RETURN);
            return true;
        case 4:
            SetDlgItemText(modal, edt1, "notes");
            ui.Press(VK_RETURN);
            return true;
        case 5:
            // Without a default extension "notes" does not exist either:
            // the box came up again; now type the whole name.
            SetDlgItemText(modal, edt1, "notes.txt");
            ui.Press(VK_RETURN);
            return true;
        default: return false;
        }
    });
    // The streamed values appear on failure and tell how far the steps got, the last error and the
    // last message box.
    ASSERT_TRUE(GetOpenFileName(&ofn)) << step << " " << CommDlgExtendedError() << " " << missingBox << " "
                                       << (ui.Failures().empty() ? "" : ui.Failures()[0]);
    EXPECT_EQ(inSub, (std::vector<std::string>{"../", "inner.jpg"}));
    EXPECT_EQ(byPattern, (std::vector<std::string>{"../", "sub/", "notes.txt"}));
    // missingBox is overwritten by each box. Finding "notes" in it shows that the second refusal
    // took place, since the first was about missing.jpg.
    EXPECT_NE(missingBox.find("notes"), std::string::npos);
    EXPECT_EQ(std::string(file), folder_ + "/notes.txt");
    EXPECT_TRUE(ui.Failures().empty());
}

// The buffer starts with "notes", which fills the name box. The first OK is refused by OpenHook
// and the second accepted, hence a fileOkCount of 2. Since notes.txt is the file that exists,
// OFN_FILEMUSTEXIST has to be checked after the default extension is added.
TEST_F(CommonDialogTest, DefaultExtensionIsAppliedAndTheHookMayRefuseFileOk)
{
    char file[MAX_PATH] = "notes";
    OPENFILENAME ofn = MakeOfn(file, sizeof file);
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    ofn.lpfnHook = OpenHook;
    ofn.lpstrDefExt = "txt";
    g_hook.refuseFileOk = true;
    int presses = 0;
    ui.SetResponder([&](HWND modal) {
        // Calls with presses at 0 and 1 click OK; a third call would do nothing.
        if (presses++ >= 2)
            return false;
        // Checked on both rounds, so after the refusal the box must still hold the name without
        // the added extension.
        EXPECT_EQ(Text(GetDlgItem(modal, edt1)), "notes");
        ui.Click(GetDlgItem(modal, IDOK), 4, 4);
        return true;
    });
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(g_hook.fileOkCount, 2);
    EXPECT_EQ(std::string(file), folder_ + "/notes.txt");
    // The extension of the answer equals lpstrDefExt, so the flag must stay clear.
    EXPECT_EQ(ofn.Flags & OFN_EXTENSIONDIFFERENT, 0u);
}

TEST_F(CommonDialogTest, SaveAsAsksBeforeReplacingAFile)
{
    struct Case {
        UINT answer;
        const char* expected; // null: the dialog goes on and is cancelled
    };
    // Runs the whole dialog once per answer. No returns to the file dialog, which is then
    // cancelled; Yes ends it with the path of b.jpg.
    for (const Case& c : {Case{IDNO, nullptr}, Case{IDYES, "b.jpg"}}) {
        char file[MAX_PATH] = {};
        OPENFILENAME ofn = MakeOfn(file, sizeof file);
        ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
        ofn.lpstrDefExt = "jpg";
        std::string question;
        bool asked = false;
        ui.SetResponder([&](HWND modal) {
            if (IsFileDialog(modal)) {
                // Once the question has been asked, seeing the file dialog again means that the
                // answer was No, so Escape ends it.
                if (asked) {
                    ui.Press(VK_ESCAPE);
                    return true;
                }
                DoubleClickItem(GetDlgItem(modal, lst1), "b.jpg");
                return true;
            }
            asked = true;
            question = Text(ui.FindById(modal, kMessageBoxTextId));
            // The answer is also the identifier of the button to click in the message box.
            ui.Click(ui.FindById(modal, static_cast<int>(c.answer)), 4, 4);
            return true;
        });
        BOOL ok = GetSaveFileName(&ofn);
        EXPECT_TRUE(asked);
        EXPECT_NE(question.find("b.jpg already exists"), std::string::npos) << question;
        if (c.expected == nullptr) {
            EXPECT_FALSE(ok);
            // Zero tells a cancelled dialog from one that failed, as both return FALSE.
            EXPECT_EQ(CommDlgExtendedError(), 0u);
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(std::string(file), folder_ + "/" + c.expected);
        }
        // Starts the next round with no windows left over. The old owner goes with them, so a new
        // one is made before MakeOfn reads owner_ again.
        vl::platform::test::ResetWindowSystem();
        owner_ = MakeTopLevel("Owner", 0, 0, 800, 600);
    }
}

TEST_F(CommonDialogTest, SaveAsGivesANewNameTheDefaultExtensionWithoutAsking)
{
    char file[MAX_PATH] = {};
    OPENFILENAME ofn = MakeOfn(file, sizeof file);
    ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    ofn.lpstrDefExt = "COL";
    ui.SetResponder([&](HWND modal) {
        // Leaves any other window unanswered, so an unexpected question about replacing a file
        // isn't quietly accepted.
        if (!IsFileDialog(modal) || Caption(modal) != "Save As")
            return false;
        ui.Type("fresh\r");
        return true;
    });
    ASSERT_TRUE(GetSaveFileName(&ofn));
    // The extension is added just as given, in capitals, although the JPEG filter is active.
    EXPECT_EQ(std::string(file), folder_ + "/fresh.COL");
    EXPECT_TRUE(ui.Failures().empty());
}

// Selects two files, the second with Ctrl held. The answer then isn't one path but the folder and
// the names as separate strings in the same buffer, which is why the buffer is larger than
// MAX_PATH would need.
TEST_F(CommonDialogTest, MultiSelectAnswersTheFolderAndEveryChosenName)
{
    char file[1024] = {};
    OPENFILENAME ofn = MakeOfn(file, sizeof file);
    ofn.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    std::string boxText;
    int step = 0;
    ui.SetResponder([&](HWND modal) {
        HWND list = GetDlgItem(modal, lst1);
        switch (step++) {
        case 0: ClickItem(list, "a.jpg"); return true;
        case 1: ClickItem(list, "C.JPG", true); return true;
        case 2:
            boxText = Text(GetDlgItem(modal, edt1));
            ui.Click(GetDlgItem(modal, IDOK), 4, 4);
            return true;
        default: return false;
        }
    });
    ASSERT_TRUE(GetOpenFileName(&ofn));
    // The box quotes each name, so names that contain spaces can still be told apart.
    EXPECT_EQ(boxText, "\"a.jpg\" \"C.JPG\"");
    std::vector<std::string> parts;
    // Each step jumps over a string and its null. The list ends with an empty string, so the loop
    // stops when p points at a null straight away.
    for (const char* p = file; *p != '\0'; p += std::strlen(p) + 1)
        parts.emplace_back(p);
    EXPECT_EQ(parts, (std::vector<std::string>{folder_, "a.jpg", "C.JPG"}));
    // Points at the first name. The character after the folder is a null here, where a single path
    // has its slash, so the offset is the folder's length plus 1.
    EXPECT_EQ(ofn.nFileOffset, folder_.size() + 1);
}

// sub/inner.jpg exists, so the complaint can't be about a missing file: with several names, each
// has to lie in the folder shown.
TEST_F(CommonDialogTest, MultiSelectRefusesNamesOutsideTheShownFolder)
{
    char file[1024] = {};
    OPENFILENAME ofn = MakeOfn(file, sizeof file);
    ofn.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY;
    std::string complaint;
    ui.SetResponder([&](HWND modal) {
        if (!IsFileDialog(modal)) {
            complaint = Text(ui.FindById(modal, kMessageBoxTextId));
            ui.Press(VK_RETURN);
            return true;
        }
        // A filled complaint means that the message box has come and gone, so the dialog is
        // cancelled instead of typing the names again.
        if (!complaint.empty()) {
            ui.Press(VK_ESCAPE);
            return true;
        }
        ui.Type("\"a.jpg\" \"sub/inner.jpg\"\r");
        return true;
    });
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(complaint, "sub/inner.jpg\nThe file name is not valid.");
    // A refused and cancelled dialog leaves the caller's buffer as it was.
    EXPECT_EQ(file[0], '\0');
}

// Eight bytes can't hold the folder and "/a.jpg". The call must fail with FNERR_BUFFERTOOSMALL and
// put the size needed into the first two bytes of the buffer.
TEST_F(CommonDialogTest, TooSmallBufferFailsWithTheNeededSize)
{
    char file[8] = {};
    OPENFILENAME ofn = MakeOfn(file, sizeof file);
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
    ui.SetResponder([&](HWND) {
        ui.Type("a.jpg\r");
        return true;
    });
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    WORD needed = 0;
    // Copied out because file is a char array and needn't be aligned for a WORD.
    std::memcpy(&needed, file, 2);
    // Two more than the length of the path: a folder of 20 characters gives 20 + 6 + 2 = 28.
    EXPECT_EQ(needed, folder_.size() + std::strlen("/a.jpg") + 2);
}

TEST_F(CommonDialogTest, ChildTemplateWithoutStc32GoesBelowAndTabReachesItsButton)
{
    char file[MAX_PATH] = {};
    OPENFILENAME ofn = MakeOfn(file, sizeof file);
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_HIDEREADONLY;
    ofn.lpfnHook = OpenHook;
    ofn.lpTemplateName = "OpenExtras";
    bool below = false;
    HWND focused = nullptr;
    HWND extra = nullptr;
    int step = 0;
    ui.SetResponder([&](HWND modal) {
        switch (step++) {
        case 0: {
            extra = GetDlgItem(g_hook.hookDialog, 642);
            RECT help{}, button{};
            // Despite its name, help receives the rectangle of the Cancel button, below which the
            // template's button must start.
            GetWindowRect(GetDlgItem(modal, IDCANCEL), &help);
            GetWindowRect(extra, &button);
            below = button.top >= help.bottom;
            // Cancel is where the Tab starts; the next stop has to be button 642 in the child
            // dialog, so the tab order must run on from the standard controls into the template's.
            SetFocus(GetDlgItem(modal, IDCANCEL));
            ui.Press(VK_TAB);
            return true;
        }
        case 1:
            // Read on the following call, after the Tab pressed in the previous step has taken
            // effect.
            focused = GetFocus();
            ui.Press(VK_ESCAPE);
            return true;
        default: return false;
        }
    });
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_TRUE(below);
    EXPECT_EQ(focused, extra);
}

// Sets no responder, because both calls must fail before a dialog appears.
TEST_F(CommonDialogTest, WrongStructSizeAndMissingTemplateAreReported)
{
    char file[MAX_PATH] = {};
    OPENFILENAME ofn = MakeOfn(file, sizeof file);
    ofn.lStructSize = 12;
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    // Put right first, or the size error would hide the missing template.
    ofn.lStructSize = sizeof ofn;
    ofn.Flags = OFN_EXPLORER | OFN_ENABLETEMPLATE;
    ofn.lpTemplateName = "NoSuchTemplate";
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_FINDRESFAILURE);
}

// The hook of an older-style dialog: it sees the dialog's own messages and
// the registered ones.
struct OldHookLog {
    std::vector<std::string> events;
    std::string note;
    // Starts as true, so after a reset the first OK is refused and the second accepted.
    bool refuseOnce = true;
} g_oldHook;

// Unlike OpenHook, it receives the file dialog's own window, so controls are looked up directly
// under dialog and there is no WM_NOTIFY. Selection and OK arrive as registered messages instead.
UINT_PTR OldStyleHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The number of a registered message is known only at run time, so it can't be a case label;
    // static keeps it after the first call.
    static const UINT lbSelChanged = RegisterWindowMessage(LBSELCHSTRING);
    static const UINT fileOk = RegisterWindowMessage(FILEOKSTRING);
    if (msg == WM_INITDIALOG) {
        SetDlgItemText(dialog, 4096, "first note");
        g_oldHook.events.push_back("init");
        return TRUE;
    }
    // Reads the note while the control still exists, then falls through to return 0 so that the
    // dialog handles OK itself.
    if (msg == WM_COMMAND && LOWORD(wParam) == IDOK)
        g_oldHook.note = Text(GetDlgItem(dialog, 4096));
    // wParam is the list's identifier, the low word of lParam the row and the high word the kind
    // of change. Clicking b.jpg in a.jpg, b.jpg, C.JPG gives "sel 1120 1 0".
    if (msg == lbSelChanged)
        g_oldHook.events.push_back("sel " + std::to_string(wParam) + " " + std::to_string(LOWORD(lParam)) + " " +
                                   std::to_string(HIWORD(lParam)));
    if (msg == fileOk) {
        const auto* ofn = reinterpret_cast<const OPENFILENAME*>(lParam);
        g_oldHook.events.push_back(std::string("ok ") + (ofn->lpstrFile + ofn->nFileOffset));
        if (g_oldHook.refuseOnce) {
            g_oldHook.refuseOnce = false;
            // A non-zero answer to this message keeps the dialog open; DWLP_MSGRESULT isn't used
            // here as it is in OpenHook.
            return 1;
        }
    }
    return 0;
}

TEST_F(CommonDialogTest, OlderStyleTemplateReplacesTheDialogAndItsHookGetsTheRegisteredMessages)
{
    g_oldHook = OldHookLog{};
    char file[MAX_PATH] = "*.jpg";
    OPENFILENAME ofn = MakeOfn(file, sizeof file);
    ofn.lpstrFilter = "Collections (*.JPG)\0*.JPG\0";
    // OFN_EXPLORER is absent, and that is what selects the older style: the template replaces the
    // whole dialog instead of adding a child to it.
    ofn.Flags = 0x1064; // template, hook, read-only box hidden, file must exist
    ofn.lpfnHook = OldStyleHook;
    ofn.lpTemplateName = MAKEINTRESOURCE(650);
    std::vector<std::string> files, folders;
    int step = 0;
    ui.SetResponder([&](HWND modal) {
        switch (step++) {
        case 0:
            EXPECT_EQ(Caption(modal), "Add to catalog");
            files = ListItems(GetDlgItem(modal, lst1));
            folders = ListItems(GetDlgItem(modal, lst2));
            ClickItem(GetDlgItem(modal, lst1), "b.jpg");
            return true;
        // Both steps do the same, because the hook refuses the first OK. The log therefore holds
        // "ok b.jpg" twice.
        case 1:
        case 2:
            SetDlgItemText(modal, 4096, "second note");
            ui.Click(GetDlgItem(modal, IDOK), 4, 4);
            return true;
        default: return false;
        }
    });
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(files, (std::vector<std::string>{"a.jpg", "b.jpg", "C.JPG"}));
    EXPECT_EQ(folders, (std::vector<std::string>{"../", "sub/"}));
    EXPECT_EQ(g_oldHook.events,
              (std::vector<std::string>{"init", "sel 1120 1 0", "ok b.jpg", "ok b.jpg"}));
    EXPECT_EQ(g_oldHook.note, "second note");
    EXPECT_EQ(std::string(file), folder_ + "/b.jpg");
    EXPECT_TRUE(ui.Failures().empty());
}

// A folder-browser callback that starts in a folder and refuses it as the
// answer, the way the move and copy choosers do.
struct BrowseLog {
    std::string start;
    std::vector<std::string> changes;
};

// The log arrives through BROWSEINFO's lParam, so no global is needed, but the log must live until
// the browser returns. BFFM_INITIALIZED sets the first selection; that raises BFFM_SELCHANGED in
// turn, so the start folder is the first entry in changes.
int BrowseCallback(HWND dialog, UINT msg, LPARAM lParam, LPARAM data)
{
    auto* log = reinterpret_cast<BrowseLog*>(data);
    // TRUE in wParam says that lParam is a path string; FALSE would mean an item list.
    if (msg == BFFM_INITIALIZED)
        SendMessage(dialog, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(log->start.c_str()));
    if (msg == BFFM_SELCHANGED) {
        char path[MAX_PATH] = {};
        SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(lParam), path);
        log->changes.emplace_back(path);
        bool same = log->start == path;
        // The new state of the OK button goes in lParam, not wParam. It is set on each change, so
        // OK comes back as soon as another folder is selected.
        SendMessage(dialog, BFFM_ENABLEOK, 0, same ? 0 : 1);
        SendMessage(dialog, BFFM_SETSTATUSTEXT, 0, reinterpret_cast<LPARAM>(same ? "Choose another folder" : ""));
    }
    return 0;
}

// Goes by keyboard from folder_ to "sub", opens it and moves on to "deeper". OK must be disabled
// at the start, because the callback refuses the start folder, and Return must work at the end.
TEST_F(CommonDialogTest, FolderBrowserStartsWhereTheCallbackSaysAndAnswersTheChosenFolder)
{
    // Gives "sub" a folder to show when opened; zeta sorts after "sub", so the first Down still
    // reaches "sub".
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
    bool okAtStart = true;
    std::string status, titleShown;
    std::vector<std::string> shown;
    int step = 0;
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
    // The caller owns the returned item list. The path has already been copied out of it.
    ILFree(chosen);
    EXPECT_EQ(std::string(path), folder_ + "/sub/deeper");
    EXPECT_STREQ(name, "deeper");
    EXPECT_FALSE(okAtStart);
    EXPECT_EQ(status, "Choose another folder");
    EXPECT_EQ(titleShown, "Move to");
    ASSERT_GE(log.changes.size(), 3u);
    EXPECT_EQ(log.changes.front(), folder_);
    EXPECT_EQ(log.changes[1], folder_ + "/sub");
    ASSERT_GE(shown.size(), 2u);
    // Each level is indented by two spaces, so if "sub" starts at column 4, "deeper" starts at
    // column 6. The last row must be "deeper" although zeta lies in folder_ too.
    EXPECT_EQ(shown[shown.size() - 2].find_first_not_of(' '), shown.back().find_first_not_of(' ') - 2);
    EXPECT_EQ(shown.back().substr(shown.back().find_first_not_of(' ')), "deeper");
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(CommonDialogTest, FolderBrowserCancelledAnswersNothingAndADoubleClickOpensAFolder)
{
    BROWSEINFO bi{};
    bi.hwndOwner = owner_;
    // Makes the test's folder the top of the tree, so its full path is row 0 and "sub" follows
    // with two spaces. root must outlive the call, as bi keeps a pointer to it.
    ITEMIDLIST root{folder_};
    bi.pidlRoot = &root;
    std::vector<std::string> afterOpen;
    int step = 0;
    ui.SetResponder([&](HWND modal) {
        HWND list = GetDlgItem(modal, lst1);
        switch (step++) {
        case 0: DoubleClickItem(list, "  sub"); return true;
        case 1:
            afterOpen = ListItems(list);
            ui.Click(GetDlgItem(modal, IDCANCEL), 4, 4);
            return true;
        default: return false;
        }
    });
    EXPECT_EQ(SHBrowseForFolder(&bi), nullptr);
    // Opening "sub" adds no row, because it holds just a file and the browser lists folders.
    EXPECT_EQ(afterOpen, (std::vector<std::string>{folder_, "  sub"}));
}

// Gives the installed face that sorts first without regard to case, so the result doesn't depend
// on the order of enumeration. With no fonts it stays empty, which the caller checks.
std::string FirstFace()
{
    std::string face;
    HDC screen = GetDC(nullptr);
    EnumFontFamilies(
        screen, nullptr,
        [](const LOGFONT* lf, const TEXTMETRIC*, DWORD, LPARAM data) {
            auto* out = reinterpret_cast<std::string*>(data);
            if (out->empty() || strcasecmp(lf->lfFaceName, out->c_str()) < 0)
                *out = lf->lfFaceName;
            // Non-zero asks for the next face; 0 would stop at the first.
            return 1;
        },
        reinterpret_cast<LPARAM>(&face));
    ReleaseDC(nullptr, screen);
    return face;
}

struct FontHookLog {
    LPARAM initParam = 0;
    bool customChecked = false;
    int okSeen = 0;
};
FontHookLog g_fontHook;

// Ticks the template's own check box at the start and reads it back at OK, which shows that the
// added control stays alive in the dialog. It sees IDOK before the dialog checks the input and
// returns 0, so refused attempts count in okSeen too.
UINT_PTR FontHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        g_fontHook.initParam = lParam;
        CheckDlgButton(dialog, 646, BST_CHECKED);
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
        ++g_fontHook.okSeen;
        g_fontHook.customChecked = IsDlgButtonChecked(dialog, 646) == BST_CHECKED;
    }
    return 0;
}

TEST_F(CommonDialogTest, ChooseFontStartsFromTheLogFontAndAnswersTheChosenOne)
{
    std::string face = FirstFace();
    ASSERT_FALSE(face.empty());
    LOGFONT lf{};
    lf.lfHeight = -16; // 12 points on the 96-dpi screen
    lf.lfWeight = FW_NORMAL;
    // lf was zeroed and the last byte isn't written, so the name stays null-terminated even if it
    // is cut.
    std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    CHOOSEFONT cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = owner_;
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
    cf.rgbColors = RGB(255, 0, 0);
    std::string sizeShown, faceShown, colorShown;
    int step = 0;
    ui.SetResponder([&](HWND modal) {
        switch (step++) {
        case 0:
            sizeShown = Text(GetDlgItem(modal, cmb3));
            faceShown = Text(GetDlgItem(modal, cmb1));
            colorShown = Text(GetDlgItem(modal, cmb4));
            // Bold from the keyboard, 14 points typed, underline clicked.
            SetFocus(GetDlgItem(modal, cmb2));
            // Two Downs take the style from regular to bold; the checks below expect FW_BOLD with
            // lfItalic 0. The Tab then moves to the size box, where 14 replaces the old size.
            ui.Press(VK_DOWN);
            ui.Press(VK_DOWN);
            ui.Press(VK_TAB);
            ui.Type("14");
            return true;
        case 1: ui.Click(GetDlgItem(modal, chx2), 3, 3); return true;
        case 2:
            ui.Click(GetDlgItem(modal, IDOK), 3, 3); return true;
        default: return false;
        }
    });
    ASSERT_TRUE(ChooseFont(&cf));
    EXPECT_EQ(sizeShown, "12");
    EXPECT_EQ(faceShown, face);
    EXPECT_EQ(colorShown, "Red");
    // Counted in tenths of a point, so 14 points give 140.
    EXPECT_EQ(cf.iPointSize, 140);
    // 14 points at 96 dpi are 14 * 96 / 72 = 18.67 pixels, rounded to 19. The minus sign marks a
    // character height rather than a cell height.
    EXPECT_EQ(lf.lfHeight, -19);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfItalic, 0);
    EXPECT_NE(lf.lfUnderline, 0);
    EXPECT_EQ(lf.lfStrikeOut, 0);
    EXPECT_STREQ(lf.lfFaceName, face.c_str());
    EXPECT_EQ(cf.rgbColors, RGB(255, 0, 0));
    EXPECT_EQ(cf.nFontType, SCREEN_FONTTYPE | BOLD_FONTTYPE);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(CommonDialogTest, ChooseFontWithTemplateAndHookRefusesASizeThatIsNoNumber)
{
    LOGFONT lf{};
    lf.lfHeight = 20;
    CHOOSEFONT cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = owner_;
    cf.lpLogFont = &lf;
    cf.Flags = 0x50159; // screen fonts, hook, template, init, effects, must exist, TrueType only
    cf.lpfnHook = FontHook;
    cf.hInstance = module_;
    cf.lpTemplateName = MAKEINTRESOURCE(645);
    g_fontHook = FontHookLog{};
    std::string complaint;
    int step = 0;
    ui.SetResponder([&](HWND modal) {
        // The message box has no cmb1. It is answered without advancing step, so case 1 is the
        // return to the font dialog after the refusal.
        if (GetDlgItem(modal, cmb1) == nullptr) {
            complaint = Text(ui.FindById(modal, kMessageBoxTextId));
            ui.Press(VK_RETURN);
            return true;
        }
        switch (step++) {
        case 0:
            EXPECT_EQ(Caption(modal), "Text font");
            SetWindowText(GetDlgItem(modal, cmb3), "abc");
            ui.Press(VK_RETURN);
            return true;
        case 1:
            SetWindowText(GetDlgItem(modal, cmb3), "9");
            ui.Press(VK_RETURN);
            return true;
        default: return false;
        }
    });
    ASSERT_TRUE(ChooseFont(&cf));
    EXPECT_EQ(complaint, "Size must be a number.");
    EXPECT_EQ(g_fontHook.initParam, reinterpret_cast<LPARAM>(&cf));
    // One for the refused "abc" and one for the accepted "9".
    EXPECT_EQ(g_fontHook.okSeen, 2);
    EXPECT_TRUE(g_fontHook.customChecked);
    EXPECT_EQ(cf.iPointSize, 90);
    // 9 * 96 / 72 is exactly 12. The positive height the structure came with is replaced by a
    // negative one.
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(CommonDialogTest, ChooseFontCancelledLeavesTheLogFont)
{
    LOGFONT lf{};
    lf.lfHeight = -13;
    // A face that isn't expected to be installed: cancelling must leave the name alone rather than
    // put a substitute in its place.
    std::strcpy(lf.lfFaceName, "Unheard Of");
    CHOOSEFONT cf{};
    cf.lStructSize = sizeof cf;
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
    ui.SetResponder([&](HWND) {
        ui.Press(VK_ESCAPE);
        return true;
    });
    EXPECT_FALSE(ChooseFont(&cf));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(lf.lfHeight, -13);
    EXPECT_STREQ(lf.lfFaceName, "Unheard Of");
}

// The device name of a DEVNAMES block and of a DEVMODE block.
std::string DevNamesDevice(HGLOBAL names)
{
    const auto* bytes = static_cast<const char*>(GlobalLock(names));
    DEVNAMES header{};
    std::memcpy(&header, bytes, sizeof header);
    // The offset counts characters from the start of the block, and a character is one byte here.
    // The string is copied before the unlock, after which the pointer may no longer be used.
    std::string device = bytes + header.wDeviceOffset;
    GlobalUnlock(names);
    return device;
}

DEVMODE DevModeOf(HGLOBAL mode)
{
    DEVMODE out{};
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_EQ(GlobalSize(mode), sizeof(DEVMODE));
    std::memcpy(&out, GlobalLock(mode), sizeof out);
    GlobalUnlock(mode);
    return out;
}

// The caller of PrintDlg owns the two memory blocks and the device context. Null members are
// skipped, and all three are cleared afterwards so that pd doesn't keep stale handles.
void FreePrinterHandles(PRINTDLG& pd)
{
    if (pd.hDevMode != nullptr)
        GlobalFree(pd.hDevMode);
    if (pd.hDevNames != nullptr)
        GlobalFree(pd.hDevNames);
    if (pd.hDC != nullptr)
        DeleteDC(pd.hDC);
    pd.hDevMode = pd.hDevNames = nullptr;
    pd.hDC = nullptr;
}

class PrintDialogTest : public CommonDialogTest {
protected:
    // Focuses an edit with its text selected, then types over it.
    void TypeInto(HWND dialog, int id, const std::string& text)
    {
        HWND edit = GetDlgItem(dialog, id);
        SetFocus(edit);
        // Selects the whole text, so typing replaces it. A "\r" at the end of the text then also
        // presses the default button.
        SendMessage(edit, EM_SETSEL, 0, -1);
        ui.Type(text);
    }

    void TearDown() override
    {
        // The printer list is shared by the whole process; emptying it keeps one test's printers
        // out of the next. The base class's TearDown has to be called by hand because this one
        // overrides it.
        vl::platform::SetPrinterDevices({}, "");
        CommonDialogTest::TearDown();
    }
};

// PD_RETURNDEFAULT must answer without a dialog, so the responder merely records whether it was
// called.
TEST_F(PrintDialogTest, ReturnDefaultGivesTheFilePrinterWithoutADialog)
{
    PRINTDLG pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
    bool asked = false;
    ui.SetResponder([&](HWND) {
        asked = true;
        return false;
    });
    ASSERT_TRUE(PrintDlg(&pd));
    EXPECT_FALSE(asked);
    EXPECT_EQ(DevNamesDevice(pd.hDevNames), vl::platform::kFilePrinterName);
    DEVMODE mode = DevModeOf(pd.hDevMode);
    EXPECT_STREQ(mode.dmDeviceName, vl::platform::kFilePrinterName);
    EXPECT_EQ(mode.dmOrientation, DMORIENT_PORTRAIT);
    ASSERT_NE(pd.hDC, nullptr);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, LOGPIXELSX), 300);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZRES), 2550); // 8.5 inches at 300 dpi
    EXPECT_NE(GetDeviceCaps(pd.hDC, RASTERCAPS) & RC_DIBTODEV, 0);
    // Asking again with the handles still set is refused.
    HDC first = pd.hDC;
    // hDevMode and hDevNames are still set, and that is what makes the second call fail. The
    // device context is kept in first and put back below so that it is freed with the rest.
    pd.hDC = nullptr;
    EXPECT_FALSE(PrintDlg(&pd));
    EXPECT_EQ(CommDlgExtendedError(), PDERR_RETDEFFAILURE);
    pd.hDC = first;
    FreePrinterHandles(pd);
}

TEST_F(PrintDialogTest, ReturnDefaultFollowsTheDefaultOfThePrinterList)
{
    vl::platform::PrinterDevice office;
    office.device = "Office";
    office.driver = "cups";
    office.port = "ipp://office";
    office.dpiX = office.dpiY = 600;
    vl::platform::SetPrinterDevices({office}, "Office");
    PRINTDLG pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDEFAULT;
    ASSERT_TRUE(PrintDlg(&pd));
    EXPECT_EQ(DevNamesDevice(pd.hDevNames), "Office");
    // PD_RETURNDC wasn't asked for, so no device context is made.
    EXPECT_EQ(pd.hDC, nullptr);
    // The file printer heads the list although just Office was passed in.
    EXPECT_EQ(vl::platform::PrinterDevices().front().device, vl::platform::kFilePrinterName);
    FreePrinterHandles(pd);
}

struct SetupHookLog {
    LPARAM initParam = 0;
    int helpPresses = 0;
} g_setupHook;

UINT_PTR SetupHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
        g_setupHook.initParam = lParam;
    if (msg == WM_COMMAND && (LOWORD(wParam) == pshHelp || LOWORD(wParam) == IDHELP))
        ++g_setupHook.helpPresses;
    (void)dialog;
    return 0;
}

// Runs the setup dialog twice on the same PRINTDLG: first choosing landscape, then cancelling,
// which must leave the first choice in place.
TEST_F(PrintDialogTest, PrintSetupShowsTheFilePrinterAndAnswersTheChosenOrientation)
{
    vl::platform::PrinterDevice office;
    office.device = "Office";
    office.driver = "cups";
    office.port = "ipp://office";
    // With no default named, the file printer has to be the one preselected.
    vl::platform::SetPrinterDevices({office}, "");
    g_setupHook = SetupHookLog{};
    PRINTDLG pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = owner_;
    pd.Flags = PD_PRINTSETUP | PD_RETURNDC | PD_ENABLESETUPHOOK | PD_HIDEPRINTTOFILE;
    pd.lpfnSetupHook = SetupHook;
    std::string shown;
    std::vector<std::string> offered;
    int step = 0;
    ui.SetResponder([&](HWND modal) {
        switch (step++) {
        case 0: {
            shown = Text(GetDlgItem(modal, cmb1));
            HWND box = GetDlgItem(modal, cmb1);
            for (LRESULT i = 0; i < SendMessage(box, CB_GETCOUNT, 0, 0); ++i) {
                char text[64] = {};
                SendMessage(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                offered.emplace_back(text);
            }
            ui.Click(GetDlgItem(modal, rad2), 3, 3);
            return true;
        }
        case 1: ui.Press(VK_RETURN); return true;
        default: return false;
        }
    });
    ASSERT_TRUE(PrintDlg(&pd));
    EXPECT_EQ(shown, vl::platform::kFilePrinterName);
    EXPECT_EQ(offered, (std::vector<std::string>{vl::platform::kFilePrinterName, "Office"}));
    EXPECT_EQ(g_setupHook.initParam, reinterpret_cast<LPARAM>(&pd));
    EXPECT_EQ(DevNamesDevice(pd.hDevNames), vl::platform::kFilePrinterName);
    DEVMODE mode = DevModeOf(pd.hDevMode);
    EXPECT_EQ(mode.dmOrientation, DMORIENT_LANDSCAPE);
    ASSERT_NE(pd.hDC, nullptr);
    // Landscape turns the page, so the printable width must now exceed the height.
    EXPECT_GT(GetDeviceCaps(pd.hDC, HORZRES), GetDeviceCaps(pd.hDC, VERTRES));

    // Cancelled the next time: the chosen printer stays as it was.
    HGLOBAL modeBefore = pd.hDevMode;
    // The old device context belongs to the test. Clearing the member as well lets the later null
    // check show that a cancelled dialog makes no new one.
    DeleteDC(pd.hDC);
    pd.hDC = nullptr;
    ui.SetResponder([&](HWND) {
        ui.Press(VK_ESCAPE);
        return true;
    });
    EXPECT_FALSE(PrintDlg(&pd));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // Same handle and same contents: the block must be neither replaced nor changed.
    EXPECT_EQ(pd.hDevMode, modeBefore);
    EXPECT_EQ(DevModeOf(pd.hDevMode).dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(pd.hDC, nullptr);
    FreePrinterHandles(pd);
    EXPECT_TRUE(ui.Failures().empty());
}

// Types 3 copies and pages 2 to 9, which the limit of 5 refuses, then corrects the last page to 4.
// As in the font test, the message box is answered outside the numbered steps.
TEST_F(PrintDialogTest, PrintTakesPagesAndCopiesAndRefusesPagesOutOfRange)
{
    PRINTDLG pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = owner_;
    // PD_NOSELECTION should disable rad2 and PD_HIDEPRINTTOFILE hide chx1. PD_USEDEVMODECOPIES
    // sends the number of copies to dmCopies, so nCopies stays 1 although 3 was typed.
    pd.Flags = PD_NOSELECTION | PD_USEDEVMODECOPIES | PD_HIDEPRINTTOFILE;
    pd.nFromPage = 1;
    pd.nToPage = 1;
    pd.nMinPage = 1;
    pd.nMaxPage = 5;
    pd.nCopies = 1;
    bool selectionEnabled = true, toFileVisible = true;
    std::string complaint;
    int step = 0;
    ui.SetResponder([&](HWND modal) {
        if (GetDlgItem(modal, edt1) == nullptr) {
            complaint = Text(ui.FindById(modal, kMessageBoxTextId));
            ui.Press(VK_RETURN);
            return true;
        }
        switch (step++) {
        case 0:
            selectionEnabled = IsWindowEnabled(GetDlgItem(modal, rad2)) != FALSE;
            toFileVisible = IsWindowVisible(GetDlgItem(modal, chx1)) != FALSE;
            TypeInto(modal, edt3, "3");
            return true;
        case 1: TypeInto(modal, edt1, "2"); return true;
        case 2: TypeInto(modal, edt2, "9\r"); return true;
        case 3: TypeInto(modal, edt2, "4\r"); return true;
        default: return false;
        }
    });
    ASSERT_TRUE(PrintDlg(&pd));
    EXPECT_FALSE(selectionEnabled);
    EXPECT_FALSE(toFileVisible);
    EXPECT_NE(complaint.find("between 1 and 5"), std::string::npos) << complaint;
    // The flag wasn't set at the start and the page-range button isn't clicked, so typing page
    // numbers has to select the range by itself.
    EXPECT_EQ(pd.Flags & PD_PAGENUMS, PD_PAGENUMS);
    EXPECT_EQ(pd.nFromPage, 2);
    EXPECT_EQ(pd.nToPage, 4);
    EXPECT_EQ(pd.nCopies, 1);
    EXPECT_EQ(DevModeOf(pd.hDevMode).dmCopies, 3);
    FreePrinterHandles(pd);
    EXPECT_TRUE(ui.Failures().empty());
}

} // namespace
