// The framework's dialog classes over the layer's common dialogs: the file
// dialog's handlers called from the hook, the answer read back, several
// names; the font and print dialogs' answers.
#include "WindowTestSupport.h"

#include "platform/framework/FileDialog.h"
#include "platform/framework/FontDialog.h"
#include "platform/framework/PrintDialog.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace vl::platform::testing;
using vl::platform::test::UiDriver;

namespace {

// Records what its handlers saw; refuses the first name offered.
class RecordingFileDialog : public CFileDialog {
public:
    using CFileDialog::CFileDialog;
    std::vector<std::string> events;
    std::vector<std::string> selections;
    // Copied while the dialog is still running, because the folder is asked of the live dialog.
    std::string folderAtInitDone;
    // How many names OnFileNameOK still turns down. Starting from 1, the first call compares 1 > 0
    // and refuses, the second compares 0 > 0 and accepts.
    int refusals = 1;

protected:
    BOOL OnInitDialog() override
    {
        events.push_back("init");
        return TRUE;
    }
    void OnInitDone() override
    {
        events.push_back("initdone");
        folderAtInitDone = GetFolderPath().c_str();
    }
    void OnFileNameChange() override
    {
        events.push_back("selchange");
        selections.push_back(GetPathName().c_str());
    }
    void OnFolderChange() override { events.push_back("folder"); }
    BOOL OnFileNameOK() override
    {
        events.push_back("fileok");
        // A nonzero answer keeps the dialog open, the reverse of what the method's name suggests.
        return refusals-- > 0;
    }
};

// Gives each test a temporary folder with two pictures and a text file, an owner window and a
// driver for the modal loops. The font and print tests use it too, though they need only the
// window and the driver.
class FrameworkFileDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running without its folder.
        ASSERT_TRUE(temp_.Made());
        folder_ = temp_.Root();
        for (const char* name : {"a.jpg", "b.jpg", "notes.txt"})
            temp_.Write(name, "x");
        owner_ = MakeTopLevel("Owner", 0, 0, 800, 600);
    }
    void TearDown() override
    {
        vl::platform::test::ResetWindowSystem();
    }

    // Finds a row by its exact text, asks the list for the row's rectangle and clicks just inside
    // its corner. The row has to be scrolled into view for the click to hit it. A failed ASSERT
    // leaves only this helper, so the caller goes on and later checks may fail as well.
    void ClickItem(HWND list, const char* text)
    {
        // A start index of -1 searches the list from its beginning.
        LRESULT at = SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
        ASSERT_GE(at, 0) << text;
        RECT r{};
        SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&r));
        ui.Click(list, r.left + 3, r.top + 2);
    }

    vl::test::TempFolder temp_{"fwdlg"};
    std::string folder_;
    HWND owner_ = nullptr;
    UiDriver ui;
};

TEST_F(FrameworkFileDialog, HandlersSeeTheRunningDialogAndTheAnswerIsReadBack)
{
    RecordingFileDialog dialog(TRUE, "jpg", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                               "Pictures (*.jpg)|*.jpg|All Files (*.*)|*.*||");
    dialog.m_ofn.hwndOwner = owner_;
    dialog.m_ofn.lpstrInitialDir = folder_.c_str();
    std::vector<std::string> listed;
    int step = 0;
    ui.SetResponder([&](HWND modal) {
        HWND list = GetDlgItem(modal, lst1);
        // A window without the file list is not the file dialog; it is declined before the step
        // counter moves.
        if (list == nullptr)
            return false;
        switch (step++) {
        case 0: {
            // The first filter row shows the pictures only.
            LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < count; ++i) {
                char text[256] = {};
                SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                listed.emplace_back(text);
            }
            // Only selects the row; Enter follows in the next turn, so the selection is handled
            // before the name is confirmed.
            ClickItem(list, "b.jpg");
            return true;
        }
        case 1:
        case 2: ui.Press(VK_RETURN); return true; // refused once, then taken
        default: return false;
        }
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(ui.Failures().empty());
    // The text file is filtered out, while the row for the parent folder stays, ahead of the
    // files.
    EXPECT_EQ(listed, (std::vector<std::string>{"../", "a.jpg", "b.jpg"}));
    ASSERT_GE(dialog.events.size(), 2u);
    EXPECT_EQ(dialog.events[0], "init");
    EXPECT_EQ(dialog.folderAtInitDone, folder_);
    ASSERT_FALSE(dialog.selections.empty());
    // Only the last selection is compared, so earlier change notices do not matter.
    EXPECT_EQ(dialog.selections.back(), folder_ + "/b.jpg");
    // Two confirmations: the refused one and the accepted one.
    EXPECT_EQ(std::count(dialog.events.begin(), dialog.events.end(), "fileok"), 2);
    // The dialog has closed by now, so these getters have to work from the stored answer rather
    // than from its windows.
    EXPECT_EQ(std::string(dialog.GetPathName()), folder_ + "/b.jpg");
    EXPECT_EQ(std::string(dialog.GetFileName()), "b.jpg");
    EXPECT_EQ(std::string(dialog.GetFileExt()), "jpg");
    EXPECT_EQ(std::string(dialog.GetFileTitle()), "b");
    // The dialog's windows are gone and the object lets go of them.
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}

TEST_F(FrameworkFileDialog, CancelAnswersIdCancel)
{
    CFileDialog dialog(FALSE, "txt", "draft", OFN_HIDEREADONLY, "Text (*.txt)|*.txt||");
    dialog.m_ofn.hwndOwner = owner_;
    dialog.m_ofn.lpstrInitialDir = folder_.c_str();
    ui.SetResponder([&](HWND) {
        ui.Press(VK_ESCAPE);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(FrameworkFileDialog, SeveralChosenNamesAreWalkedOneByOne)
{
    // This dialog is never run; its answer buffer is filled by hand to test the walk alone.
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT);
    // The answer as the dialog leaves it: folder, names, closing zero.
    const char answer[] = "/pics\0a.jpg\0b c.jpg\0\0";
    // The text holds zeros in the middle, so a string copy would stop after the folder. The size
    // includes the literal's own final zero.
    std::memcpy(dialog.m_ofn.lpstrFile, answer, sizeof answer);
    // Index of the first name: "/pics" takes 0 to 4, its zero is at 5 and "a.jpg" begins at 6.
    dialog.m_ofn.nFileOffset = 6;
    std::vector<std::string> paths;
    // GetNextPathName moves the position on itself and sets it to null after the last name, so the
    // loop has no step of its own.
    for (POSITION pos = dialog.GetStartPosition(); pos != nullptr;)
        paths.emplace_back(dialog.GetNextPathName(pos));
    EXPECT_EQ(paths, (std::vector<std::string>{"/pics/a.jpg", "/pics/b c.jpg"}));
    EXPECT_EQ(std::string(dialog.GetPathName()), "/pics/a.jpg");

    // One name: the text is the path.
    std::strcpy(dialog.m_ofn.lpstrFile, "/pics/one.jpg");
    // The offset is 6 again, but the character before it is now a slash instead of a zero, which
    // marks a single full path.
    dialog.m_ofn.nFileOffset = 6;
    paths.clear();
    for (POSITION pos = dialog.GetStartPosition(); pos != nullptr;)
        paths.emplace_back(dialog.GetNextPathName(pos));
    EXPECT_EQ(paths, (std::vector<std::string>{"/pics/one.jpg"}));
}

TEST_F(FrameworkFileDialog, FontDialogStartsOnTheGivenFontAndAnswersTheChoice)
{
    LOGFONT initial{};
    initial.lfHeight = -16; // 12 points on the 96-dpi screen
    initial.lfWeight = FW_BOLD;
    initial.lfItalic = 1;
    std::strncpy(initial.lfFaceName, "Liberation Sans", LF_FACESIZE - 1);
    CFontDialog dialog(&initial);
    dialog.m_cf.hwndOwner = owner_;
    dialog.m_cf.rgbColors = RGB(0, 0, 255);
    ui.SetResponder([&](HWND modal) {
        ui.Click(GetDlgItem(modal, IDOK), 3, 3);
        return true;
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(ui.Failures().empty());
    // Tenths of a point: 16 pixels at 96 dpi are 16 * 72 / 96 = 12 points, so 120.
    EXPECT_EQ(dialog.GetSize(), 120);
    EXPECT_TRUE(dialog.IsBold());
    EXPECT_TRUE(dialog.IsItalic());
    EXPECT_FALSE(dialog.IsUnderline());
    EXPECT_EQ(dialog.GetColor(), RGB(0, 0, 255));
    LOGFONT chosen{};
    dialog.GetCurrentFont(&chosen);
    // Compared with the dialog's own answer instead of the name asked for, so the check holds even
    // if another face is substituted.
    EXPECT_STREQ(chosen.lfFaceName, dialog.GetFaceName().c_str());
    EXPECT_EQ(chosen.lfHeight, -16);
}

TEST_F(FrameworkFileDialog, PrintDialogFindsTheFilePrinterAndMakesItsDeviceContext)
{
    CPrintDialog dialog(FALSE);
    // Fills in the default printer's handles without showing a dialog; the getters below read from
    // them.
    ASSERT_TRUE(dialog.GetDefaults());
    EXPECT_STREQ(dialog.GetDeviceName().c_str(), vl::platform::kFilePrinterName);
    EXPECT_FALSE(dialog.GetDriverName().IsEmpty());
    EXPECT_FALSE(dialog.GetPortName().IsEmpty());
    DEVMODE mode{};
    ASSERT_TRUE(dialog.GetDevMode(&mode));
    EXPECT_STREQ(mode.dmDeviceName, vl::platform::kFilePrinterName);
    EXPECT_GE(dialog.GetCopies(), 1);
    EXPECT_TRUE(dialog.PrintAll());
    // The caller owns this device context and deletes it below.
    HDC dc = dialog.CreatePrinterDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
    DeleteDC(dc);

    // Print Setup keeps the printer when confirmed as it stands.
    CPrintDialog setup(TRUE);
    setup.m_pd.hwndOwner = owner_;
    // Both objects now refer to the same two global memory blocks, so they must not be freed
    // through each of them.
    setup.m_pd.hDevMode = dialog.m_pd.hDevMode;
    setup.m_pd.hDevNames = dialog.m_pd.hDevNames;
    ui.SetResponder([&](HWND modal) {
        ui.Click(GetDlgItem(modal, IDOK), 3, 3);
        return true;
    });
    ASSERT_EQ(setup.DoModal(), IDOK);
    EXPECT_TRUE(ui.Failures().empty());
    EXPECT_STREQ(setup.GetDeviceName().c_str(), vl::platform::kFilePrinterName);
    // Freed once, through the setup dialog's fields, and only after GetDeviceName has read the
    // device names for the last time.
    GlobalFree(setup.m_pd.hDevMode);
    GlobalFree(setup.m_pd.hDevNames);
}

} // namespace
