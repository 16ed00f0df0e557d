// The Open and Save As dialogs driven as a user would: through the
// responder, with mouse clicks and keys, over the test's folder; their hooks
// and templates, old and new style.
#include "CommonDialogFixture.h"

#include "platform/win/Input.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace vl::platform::testing;

namespace {

// Asks the dialog that owns the hook's window. With OFN_EXPLORER a hook gets a child window of the
// dialog, so CDM_ messages must go to its parent. The reply is a length, and zero or a negative
// value means failure. That becomes the text "<failed>", so a query that fails shows up in a
// comparison instead of passing for an empty path.
std::string ParentText(HWND hook, UINT msg)
{
    char buffer[1024] = {};
    LRESULT n = SendMessage(GetParent(hook), msg, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
    return n > 0 ? std::string(buffer) : std::string("<failed>");
}

// Hook for the Explorer-style tests. It works as a recorder: whatever it sees goes into g_hook,
// which the test bodies read while the dialog runs or after it returns. Two fields work the other
// way and steer it: hideNameLabel and refuseFileOk must be set before the dialog is opened.
UINT_PTR OpenHook(HWND hook, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND && LOWORD(wParam) == 642) {
        ++g_hook.extraPresses;
        return TRUE;
    }
    if (msg == WM_INITDIALOG) {
        g_hook.hookDialog = hook;
        // For a file dialog's hook, lParam of WM_INITDIALOG is the address of the caller's
        // OPENFILENAME. It is kept as a plain number so that a test can compare it with its own
        // structure.
        g_hook.initParam = lParam;
        if (g_hook.hideNameLabel)
            SendMessage(GetParent(hook), CDM_HIDECONTROL, stc3, 0);
        return TRUE;
    }
    if (msg != WM_NOTIFY)
        return 0;
    const auto* n = reinterpret_cast<const OFNOTIFY*>(lParam);
    g_hook.codes.push_back(n->hdr.code);
    // The folder is asked for while CDN_INITDONE is being handled, which shows that
    // CDM_GETFOLDERPATH already answers at that moment and not just later on.
    if (n->hdr.code == CDN_INITDONE)
        g_hook.folderAtInit = ParentText(hook, CDM_GETFOLDERPATH);
    if (n->hdr.code == CDN_SELCHANGE)
        g_hook.selections.push_back(ParentText(hook, CDM_GETFILEPATH));
    if (n->hdr.code == CDN_FILEOK) {
        ++g_hook.fileOkCount;
        // A refusal takes both halves: the non-zero value in DWLP_MSGRESULT and the TRUE returned,
        // since a dialog procedure's own return value says merely that the message was handled.
        // The flag is cleared first, so the next OK goes through and the dialog can end.
        if (g_hook.refuseFileOk) {
            g_hook.refuseFileOk = false;
            SetWindowLong(hook, DWLP_MSGRESULT, 1);
            return TRUE;
        }
    }
    return 0;
}

// The file dialogs have a file list; their message boxes share their title.
bool IsFileDialog(HWND modal) { return GetDlgItem(modal, lst1) != nullptr; }

TEST_F(CommonDialogTest, OpenWithChildTemplateAndHookListsFiltersReportsSelectionAndAnswersThePath)
{
    char file[MAX_PATH] = {};
    char title[64] = {};
    OPENFILENAME ofn = MakeOfn(file, sizeof file);
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    // ENABLEHOOK and ENABLETEMPLATE make lpfnHook and lpTemplateName count; without the flags both
    // fields are ignored. FILEMUSTEXIST is harmless to this run because the name it ends on is one
    // picked from the list.
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    ofn.lpfnHook = OpenHook;
    ofn.lpTemplateName = MAKEINTRESOURCE(640);
    g_hook.hideNameLabel = true;

    std::vector<std::string> jpegs, texts;
    bool ownerDisabled = false, labelHidden = false, chxHidden = false, extraRightOfList = false;
    int step = 0;
    // The responder plays the user one action at a time. Each call advances step, so what an
    // action caused is looked at in a following call: the list changed by the arrow key in step 1
    // is read in step 2. GetOpenFileName does not return until the dialog ends, which is why
    // everything in between has to happen here.
    ui.SetResponder([&](HWND modal) {
        HWND list = GetDlgItem(modal, lst1);
        switch (step++) {
        case 0: {
            ownerDisabled = !IsWindowEnabled(owner_);
            labelHidden = !IsWindowVisible(GetDlgItem(modal, stc3));
            chxHidden = !IsWindowVisible(GetDlgItem(modal, chx1));
            // The template's button sits right of the standard controls.
            RECT listRect{}, extraRect{};
            GetWindowRect(list, &listRect);
            // The button belongs to the hook's child dialog, not to the outer one, so it is looked
            // up through the window the hook saved at WM_INITDIALOG. Both rectangles are in screen
            // coordinates and can be compared directly.
            GetWindowRect(GetDlgItem(g_hook.hookDialog, 642), &extraRect);
            extraRightOfList = extraRect.left >= listRect.right;
            jpegs = ListItems(list);
            ClickItem(list, "b.jpg");
            return true;
        }
        case 1:
            // Another type through the keyboard: focus the type box, arrow down.
            SetFocus(GetDlgItem(modal, cmb1));
            ui.Press(VK_DOWN);
            return true;
        case 2:
            texts = ListItems(list);
            SetFocus(GetDlgItem(modal, cmb1));
            // Going back to the first type brings a.jpg into the list again for step 3. It also
            // makes the second of the two CDN_TYPECHANGE notifications counted below and leaves
            // nFilterIndex at 1.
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
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_TRUE(labelHidden);
    EXPECT_TRUE(chxHidden);
    EXPECT_TRUE(extraRightOfList);
    EXPECT_EQ(g_hook.initParam, reinterpret_cast<LPARAM>(&ofn));
    EXPECT_EQ(g_hook.folderAtInit, folder_);
    // Folders come before files, and the files are ordered without regard to case: in plain byte
    // order C.JPG would stand ahead of a.jpg. It is also matched by the JPEG filter despite its
    // capitals.
    EXPECT_EQ(jpegs, (std::vector<std::string>{"../", "sub/", "a.jpg", "b.jpg", "C.JPG"}));
    EXPECT_EQ(texts, (std::vector<std::string>{"../", "sub/", "notes.txt"}));
    // Just the two clicks are reported, in the order they were made. Refilling the list for
    // another file type must not add a selection of its own.
    EXPECT_EQ(g_hook.selections, (std::vector<std::string>{folder_ + "/b.jpg", folder_ + "/a.jpg"}));
    // An assertion that stops the test, because codes[0] and codes.back() below may not be used on
    // an empty vector.
    ASSERT_GE(g_hook.codes.size(), 2u);
    EXPECT_EQ(g_hook.codes[0], CDN_INITDONE);
    EXPECT_EQ(std::count(g_hook.codes.begin(), g_hook.codes.end(), CDN_TYPECHANGE), 2);
    EXPECT_EQ(g_hook.codes.back(), CDN_FILEOK);
    EXPECT_EQ(std::string(file), folder_ + "/a.jpg");
    // Both offsets count characters from the start of the whole path. For a folder "/x" the answer
    // "/x/a.jpg" has nFileOffset 3, the "a", and nFileExtension 5, the "j" after the dot.
    EXPECT_EQ(std::string(file + ofn.nFileOffset), "a.jpg");
    EXPECT_EQ(std::string(file + ofn.nFileExtension), "jpg");
    EXPECT_STREQ(title, "a.jpg");
    EXPECT_EQ(ofn.nFilterIndex, 1u);
    EXPECT_TRUE(ui.Failures().empty());
}

// A hook that renames OK on help and notes each folder it is shown.
std::vector<std::string> g_folders;
UINT_PTR FolderHook(HWND hook, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg != WM_NOTIFY)
        return 0;
    const auto* n = reinterpret_cast<const OFNOTIFY*>(lParam);
    if (n->hdr.code == CDN_FOLDERCHANGE)
        g_folders.push_back(ParentText(hook, CDM_GETFOLDERPATH));
    // CDN_HELP comes from the Help button, which OFN_SHOWHELP puts in the dialog.
    // CDM_SETCONTROLTEXT takes the control's identifier in wParam, and the ampersand in the new
    // text marks A as the letter that works with Alt.
    if (n->hdr.code == CDN_HELP)
        SendMessage(GetParent(hook), CDM_SETCONTROLTEXT, IDOK, reinterpret_cast<LPARAM>("&Add"));
    return 0;
}

TEST_F(CommonDialogTest, FolderChangesAndHelpReachTheHookWhichMayRenameAControl)
{
    // The vector is a global that outlives a test, so folders noted by an earlier run in the same
    // process would spoil the exact comparison below.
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
            // In "sub" the list holds "../" and then inner.jpg, so End lands on the file and
            // Return accepts it. Starting from the list matters: in the name box End would just
            // move the caret.
            ui.Press(VK_END);
            ui.Press(VK_RETURN);
            return true;
        default: return false;
        }
    });
    ASSERT_TRUE(GetOpenFileName(&ofn));
    // The starting folder is in the list too: the hook gets a CDN_FOLDERCHANGE for the folder the
    // dialog opens on, before the user has gone anywhere.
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
    // Choosing a file or changing folder lets the dialog write to the name box, so "a" has to be
    // restored after either one. Otherwise OK would answer with the clicked file, such as
    // inner.jpg, instead of the placeholder.
    auto putBack = [parent] { SendMessage(parent, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>("a")); };
    if (msg == WM_INITDIALOG) {
        SendMessage(parent, CDM_HIDECONTROL, stc3, 0);
        SendMessage(parent, CDM_HIDECONTROL, edt1, 0);
        EnableWindow(GetDlgItem(parent, edt1), FALSE);
        putBack();
        SendDlgItemMessage(parent, lst1, LB_SETCURSEL, 0, 0);
        return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == 642) {
        // Posted, not sent: the dialog handles OK from its message queue after this hook has
        // returned, so it is not closed while the button's own command is still being processed.
        PostMessage(parent, WM_COMMAND, IDOK, 0);
        return TRUE;
    }
    if (msg == WM_NOTIFY) {
        UINT code = reinterpret_cast<const OFNOTIFY*>(lParam)->hdr.code;
        if (code == CDN_SELCHANGE || code == CDN_FOLDERCHANGE)
            putBack();
    }
    return 0;
}

TEST_F(CommonDialogTest, AHookMakesAFolderChooserOfTheOpenDialog)
{
    char file[MAX_PATH] = {};
    OPENFILENAME ofn = MakeOfn(file, sizeof file);
    // OFN_FILEMUSTEXIST is left out on purpose of the scheme: "a" is a placeholder and need not
    // exist in the chosen folder, and with that flag the dialog would turn it down.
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
        // Clicking a real file is the test of the hook's restoring step: the final path must still
        // end in "a" and not in inner.jpg.
        case 1: ClickItem(list, "inner.jpg"); return true;
        case 2: {
            // The button is a grandchild of the dialog, inside the hook's child window. GetDlgItem
            // looks at direct children and would not find it from here.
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
    // This constructor takes the first nFileOffset characters, which is how a caller gets the
    // chosen folder from the answer: the placeholder name is cut off and the trailing slash stays.
    EXPECT_EQ(std::string(file, ofn.nFileOffset), folder_ + "/sub/");
    EXPECT_TRUE(ui.Failures().empty());
}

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
        // Message boxes are answered before step is advanced, so they use up no step. The order
        // is: missing.jpg, box, "notes", box, notes.txt. Each box overwrites missingBox, so the
        // text checked at the end is that of the second one.
        if (!IsFileDialog(modal)) {
            // The "File not found" box.
            missingBox = Caption(modal) + "|" + Text(ui.FindById(modal, kMessageBoxTextId));
            ui.Press(VK_RETURN);
            return true;
        }
        switch (step++) {
        // Typed without setting the focus first, so this also relies on the dialog opening with
        // the focus in the name box. The name of a folder opens it and does not end the dialog.
        case 0: ui.Type("sub\r"); return true;
        case 1:
            inSub = ListItems(list);
            // The focus decides what Backspace does: in the list it goes to the parent folder,
            // while in the name box it would delete a character.
            SetFocus(list);
            ui.Press(VK_BACK); // up one folder
            return true;
        case 2:
            SetFocus(GetDlgItem(modal, edt1));
            ui.Type("*.txt\r");
            return true;
        case 3:
            byPattern = ListItems(list);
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
    ASSERT_TRUE(GetOpenFileName(&ofn)) << step << " " << CommDlgExtendedError() << " " << missingBox << " "
                                       << (ui.Failures().empty() ? "" : ui.Failures()[0]);
    EXPECT_EQ(inSub, (std::vector<std::string>{"../", "inner.jpg"}));
    // A typed pattern takes the place of the file type's filter for files, but folders stay listed
    // so that the user can still move about.
    EXPECT_EQ(byPattern, (std::vector<std::string>{"../", "sub/", "notes.txt"}));
    EXPECT_NE(missingBox.find("notes"), std::string::npos);
    EXPECT_EQ(std::string(file), folder_ + "/notes.txt");
    EXPECT_TRUE(ui.Failures().empty());
}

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
        // Two presses are expected, one refused by the hook and one accepted. The limit keeps a
        // dialog that never accepts from being clicked for ever.
        if (presses++ >= 2)
            return false;
        // Checked on both rounds: the name given in the buffer appears at the start, and a refused
        // OK leaves it as it was, without the extension added.
        EXPECT_EQ(Text(GetDlgItem(modal, edt1)), "notes");
        ui.Click(GetDlgItem(modal, IDOK), 4, 4);
        return true;
    });
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(g_hook.fileOkCount, 2);
    EXPECT_EQ(std::string(file), folder_ + "/notes.txt");
    // The flag reports an extension that differs from lpstrDefExt. Here the extension was added
    // from lpstrDefExt itself, so it must stay clear.
    EXPECT_EQ(ofn.Flags & OFN_EXTENSIONDIFFERENT, 0u);
}

TEST_F(CommonDialogTest, ANameTypedWithoutItsExtensionOpensTheListedFileWhateverTheExtensionsCase)
{
    struct Case {
        const char* typed;
        const char* defExt;
        const char* expected;
    };
    const Case cases[] = {
        {"C", "jpg", "C.JPG"},        // listed as a JPEG file, its extension in capitals
        {"notes", "TXT", "notes.txt"}, // the default extension in capitals
        {"b", "jpg", "b.jpg"},         // the exact case still comes first
        {"d", "txt", "d.TXT"},         // of two, the first in byte order
    };
    // Two files whose names differ just in case, with no exact "d.txt" beside them, force a
    // choice. In byte order "d.TXT" comes before "d.Txt", because "X" is 0x58 and "x" is 0x78. The
    // test folder must be on a file system that keeps such names apart.
    Touch("d.Txt");
    Touch("d.TXT");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        char file[MAX_PATH] = {};
        OPENFILENAME ofn = MakeOfn(file, sizeof file);
        ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
        ofn.lpstrDefExt = c.defExt;
        bool refused = false;
        ui.SetResponder([&](HWND modal) {
            if (!IsFileDialog(modal)) {
                // "not found": the file the user saw in the list was missed
                refused = true;
                ui.Press(VK_RETURN);
                return true;
            }
            // After a refusal the dialog is cancelled. Typing the same name again would bring up
            // the same box without end; this way the case fails and the loop moves on.
            if (refused) {
                ui.Press(VK_ESCAPE);
                return true;
            }
            SetWindowText(GetDlgItem(modal, edt1), c.typed);
            ui.Click(GetDlgItem(modal, IDOK), 4, 4);
            return true;
        });
        EXPECT_TRUE(GetOpenFileName(&ofn));
        EXPECT_FALSE(refused);
        EXPECT_EQ(std::string(file), folder_ + "/" + c.expected);
        // Each round starts with a fresh window system. The reset is followed by a new owner_,
        // since the next round's dialog needs a live window as its owner.
        vl::platform::test::ResetWindowSystem();
        owner_ = MakeTopLevel("Owner", 0, 0, 800, 600);
    }
}

TEST_F(CommonDialogTest, SaveAsAsksBeforeReplacingAFile)
{
    struct Case {
        UINT answer;
        const char* expected; // null: the dialog goes on and is cancelled
    };
    for (const Case& c : {Case{IDNO, nullptr}, Case{IDYES, "b.jpg"}}) {
        char file[MAX_PATH] = {};
        OPENFILENAME ofn = MakeOfn(file, sizeof file);
        ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
        ofn.lpstrDefExt = "jpg";
        std::string question;
        bool asked = false;
        ui.SetResponder([&](HWND modal) {
            // The two windows take turns here. With IDNO the order is double-click, question, file
            // dialog again, Escape; asked tells the second visit from the first. With IDYES the
            // dialog ends after the question and Escape is not pressed.
            if (IsFileDialog(modal)) {
                if (asked) {
                    ui.Press(VK_ESCAPE);
                    return true;
                }
                DoubleClickItem(GetDlgItem(modal, lst1), "b.jpg");
                return true;
            }
            asked = true;
            question = Text(ui.FindById(modal, kMessageBoxTextId));
            ui.Click(ui.FindById(modal, static_cast<int>(c.answer)), 4, 4);
            return true;
        });
        BOOL ok = GetSaveFileName(&ofn);
        EXPECT_TRUE(asked);
        EXPECT_NE(question.find("b.jpg already exists"), std::string::npos) << question;
        if (c.expected == nullptr) {
            EXPECT_FALSE(ok);
            // FALSE together with an error of zero means that the user cancelled. A dialog that
            // failed would leave a non-zero code.
            EXPECT_EQ(CommDlgExtendedError(), 0u);
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(std::string(file), folder_ + "/" + c.expected);
        }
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
        // A question box does not have the file list, so if one came up the responder would
        // decline it instead of answering. That is how "without asking" is tested.
        if (!IsFileDialog(modal) || Caption(modal) != "Save As")
            return false;
        ui.Type("fresh\r");
        return true;
    });
    ASSERT_TRUE(GetSaveFileName(&ofn));
    // The extension is added as given in lpstrDefExt, capitals included.
    EXPECT_EQ(std::string(file), folder_ + "/fresh.COL");
    EXPECT_TRUE(ui.Failures().empty());
}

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
        // The third argument makes this click add to the selection. A plain click would replace
        // a.jpg, and the name box would not show both names.
        case 1: ClickItem(list, "C.JPG", true); return true;
        case 2:
            boxText = Text(GetDlgItem(modal, edt1));
            ui.Click(GetDlgItem(modal, IDOK), 4, 4);
            return true;
        default: return false;
        }
    });
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(boxText, "\"a.jpg\" \"C.JPG\"");
    std::vector<std::string> parts;
    // With several files the buffer holds the folder and then the names, each ended by a null,
    // with an empty string as the end mark. For a folder "/x" that is "/x", "a.jpg", "C.JPG" and a
    // final null; the loop steps over each null and stops at the empty string.
    for (const char* p = file; *p != '\0'; p += std::strlen(p) + 1)
        parts.emplace_back(p);
    EXPECT_EQ(parts, (std::vector<std::string>{folder_, "a.jpg", "C.JPG"}));
    // The offset points past the null after the folder, to the first name: 3 for a folder "/x". In
    // a single answer the same place follows a slash.
    EXPECT_EQ(ofn.nFileOffset, folder_.size() + 1);
}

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
        // The stored complaint also serves as the flag that the box has been seen. Once it is set
        // the dialog is cancelled, so the names are typed just once.
        if (!complaint.empty()) {
            ui.Press(VK_ESCAPE);
            return true;
        }
        ui.Type("\"a.jpg\" \"sub/inner.jpg\"\r");
        return true;
    });
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(complaint, "sub/inner.jpg\nThe file name is not valid.");
    // A cancelled dialog leaves the caller's buffer alone, even though one of the two names typed
    // was acceptable.
    EXPECT_EQ(file[0], '\0');
}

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
    // On this error the first two bytes of the buffer hold the size needed, as a WORD and not as
    // text. They are copied out because a char array need not be aligned for a WORD. For a folder
    // of 6 characters the size is 6 + 6 for "/a.jpg" + 2 for the closing nulls = 14.
    std::memcpy(&needed, file, 2);
    EXPECT_EQ(needed, folder_.size() + std::strlen("/a.jpg") + 2);
}

TEST_F(CommonDialogTest, ChildTemplateWithoutStc32GoesBelowAndTabAndItsLetterReachItsButton)
{
    char file[MAX_PATH] = {};
    OPENFILENAME ofn = MakeOfn(file, sizeof file);
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_HIDEREADONLY;
    ofn.lpfnHook = OpenHook;
    ofn.lpTemplateName = "OpenExtras";
    bool below = false;
    HWND focused = nullptr;
    HWND extra = nullptr;
    // Starts at -1, so that a run that never gets to step 2 differs from one in which the button
    // was not pressed, which would give 0.
    int presses = -1;
    int step = 0;
    ui.SetResponder([&](HWND modal) {
        switch (step++) {
        case 0: {
            extra = GetDlgItem(g_hook.hookDialog, 642);
            RECT help{}, button{};
            GetWindowRect(GetDlgItem(modal, IDCANCEL), &help);
            GetWindowRect(extra, &button);
            // Cancel's bottom edge is the measure: the template's button must begin at or below
            // it. Cancel is also where Tab starts, so the next stop has to cross from the standard
            // controls into the hook's child dialog.
            below = button.top >= help.bottom;
            SetFocus(GetDlgItem(modal, IDCANCEL));
            ui.Press(VK_TAB);
            return true;
        }
        case 1:
            focused = GetFocus();
            // Alt and the letter its text marks press it from the name field.
            SetFocus(GetDlgItem(modal, edt1));
            ui.Press('E', {VK_MENU});
            return true;
        case 2:
            // Read before Escape, so the count covers what Alt+E did and nothing that happens
            // while the dialog closes.
            presses = g_hook.extraPresses;
            ui.Press(VK_ESCAPE);
            return true;
        default: return false;
        }
    });
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_TRUE(below);
    EXPECT_EQ(focused, extra);
    EXPECT_EQ(presses, 1);
}

TEST_F(CommonDialogTest, WrongStructSizeAndMissingTemplateAreReported)
{
    char file[MAX_PATH] = {};
    OPENFILENAME ofn = MakeOfn(file, sizeof file);
    ofn.lStructSize = 12;
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    // The right size is put back first, or the size check would fail again and hide the missing
    // template. No responder is set for either call, as neither gets as far as showing a dialog.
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
    bool refuseOnce = true;
} g_oldHook;

UINT_PTR OldStyleHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Registered messages get their numbers at run time, the same number for the same string
    // wherever it is registered. So they cannot be case labels, and are looked up once and
    // compared with if.
    static const UINT lbSelChanged = RegisterWindowMessage(LBSELCHSTRING);
    static const UINT fileOk = RegisterWindowMessage(FILEOKSTRING);
    if (msg == WM_INITDIALOG) {
        SetDlgItemText(dialog, 4096, "first note");
        g_oldHook.events.push_back("init");
        return TRUE;
    }
    // This hook is given the dialog itself, so its controls are reached without GetParent. The
    // note is read as OK arrives, while the control still exists, and the hook then falls through
    // to return 0 so that the dialog goes on to handle OK.
    if (msg == WM_COMMAND && LOWORD(wParam) == IDOK)
        g_oldHook.note = Text(GetDlgItem(dialog, 4096));
    // wParam is the identifier of the list or combo box, the low word of lParam the item's index
    // and the high word the kind of change. Choosing b.jpg, the second of three files, gives "sel
    // 1120 1 0".
    if (msg == lbSelChanged)
        g_oldHook.events.push_back("sel " + std::to_string(wParam) + " " + std::to_string(LOWORD(lParam)) + " " +
                                   std::to_string(HIWORD(lParam)));
    if (msg == fileOk) {
        const auto* ofn = reinterpret_cast<const OPENFILENAME*>(lParam);
        g_oldHook.events.push_back(std::string("ok ") + (ofn->lpstrFile + ofn->nFileOffset));
        // Here the returned value itself is the refusal, unlike the Explorer-style hook with its
        // DWLP_MSGRESULT. By this time lpstrFile and nFileOffset are already filled in, so the
        // hook can judge the name.
        if (g_oldHook.refuseOnce) {
            g_oldHook.refuseOnce = false;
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
    // The value is 0x1000 + 0x40 + 0x20 + 0x4. OFN_EXPLORER is not among them, and with a hook or
    // template that is what selects the older style.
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
        // The same action twice: the hook refuses the first OK and lets the second through, which
        // accounts for the two "ok b.jpg" events.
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

// An older-style hook hears of another folder as a selection of the Look-in
// box, as it heard of another drive from the drives box: a hook that shows
// something of the folder (the free space of its disk) follows it there.
TEST_F(CommonDialogTest, OlderStyleHookHearsTheLookInBoxSelectAnotherFolder)
{
    g_oldHook = OldHookLog{};
    char file[MAX_PATH] = "*.jpg";
    OPENFILENAME ofn = MakeOfn(file, sizeof file);
    ofn.lpstrFilter = "Collections (*.JPG)\0*.JPG\0";
    ofn.Flags = 0x1064;
    ofn.lpfnHook = OldStyleHook;
    ofn.lpTemplateName = MAKEINTRESOURCE(650);
    std::vector<std::string> lookIn;
    int step = 0;
    ui.SetResponder([&](HWND modal) {
        switch (step++) {
        case 0: DoubleClickItem(GetDlgItem(modal, lst2), "sub/"); return true;
        case 1: DoubleClickItem(GetDlgItem(modal, lst2), "../"); return true;
        case 2: {
            HWND box = GetDlgItem(modal, cmb2);
            const LRESULT count = SendMessage(box, CB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < count; ++i) {
                char item[MAX_PATH] = {};
                SendMessage(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
                lookIn.push_back(item);
            }
            ui.Click(GetDlgItem(modal, IDCANCEL), 4, 4);
            return true;
        }
        default: return false;
        }
    });
    EXPECT_FALSE(GetOpenFileName(&ofn));
    // The Look-in box lists the root and every folder down to the shown one.
    const auto depth = static_cast<int>(std::count(folder_.begin(), folder_.end(), '/'));
    ASSERT_EQ(static_cast<int>(lookIn.size()), depth + 1);
    EXPECT_EQ(lookIn.back(), folder_);
    const std::string intoSub = "sel 1137 " + std::to_string(depth + 1) + " 0";
    const std::string backUp = "sel 1137 " + std::to_string(depth) + " 0";
    std::vector<std::string> fromLookIn;
    // Other events, such as "init", are in the log as well. Just those of control 1137, the
    // Look-in box, are kept, and in order, so that an extra or missing selection would show.
    for (const std::string& event : g_oldHook.events)
        if (event.rfind("sel 1137 ", 0) == 0)
            fromLookIn.push_back(event);
    EXPECT_EQ(fromLookIn, (std::vector<std::string>{intoSub, backUp}));
    EXPECT_TRUE(ui.Failures().empty());
}

} // namespace
