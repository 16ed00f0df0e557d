// The print and print setup dialogs over the printer list: the default
// printer without a dialog, the orientation chosen, pages and copies.
#include "CommonDialogFixture.h"

#include "platform/win/gdi/Gdi.h"
#include "platform/win/Input.h"
#include "platform/win/Memory.h"

#include <cstring>
#include <string>

using namespace vl::platform::testing;

namespace {

// The device name of a DEVNAMES block and of a DEVMODE block.
std::string DevNamesDevice(HGLOBAL names)
{
    // The block starts with a DEVNAMES header whose wDeviceOffset counts characters from the start
    // of the block. With char text that equals a byte offset, so it is added straight to the base
    // pointer. The name is copied into a std::string before the unlock, so the result doesn't
    // depend on the handle.
    const auto* bytes = static_cast<const char*>(GlobalLock(names));
    DEVNAMES header{};
    std::memcpy(&header, bytes, sizeof header);
    std::string device = bytes + header.wDeviceOffset;
    GlobalUnlock(names);
    return device;
}

// Returns a copy, so callers can go on reading the mode after the handle is unlocked or freed. The
// size check expects exactly one DEVMODE, with no private driver data behind it.
DEVMODE DevModeOf(HGLOBAL mode)
{
    DEVMODE out{};
    EXPECT_EQ(GlobalSize(mode), sizeof(DEVMODE));
    std::memcpy(&out, GlobalLock(mode), sizeof out);
    GlobalUnlock(mode);
    return out;
}

// Releases whatever a PrintDlg call left in the structure. Each handle is tested on its own
// because hDC stays null when PD_RETURNDC isn't asked for. Nulling the fields afterwards keeps a
// second call from freeing anything twice.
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
        // Selecting from 0 to -1 covers the whole text, so the typed characters replace the old
        // value instead of adding to it: "3" over "1" gives "3", not "13". A trailing "\r" in the
        // text acts as the Enter key.
        HWND edit = GetDlgItem(dialog, id);
        SetFocus(edit);
        SendMessage(edit, EM_SETSEL, 0, -1);
        ui.Type(text);
    }

    void TearDown() override
    {
        // The printer list outlives a single test, so it is emptied here to keep one test's
        // printers from showing up in the next.
        vl::platform::SetPrinterDevices({}, "");
        CommonDialogTest::TearDown();
    }
};

TEST_F(PrintDialogTest, ReturnDefaultGivesTheFilePrinterWithoutADialog)
{
    PRINTDLG pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
    bool asked = false;
    // The responder serves only as a detector: it records that a dialog asked for input and
    // declines to handle it.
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
    // Only hDC is cleared, so hDevMode and hDevNames are what cause the refusal. The DC is kept in
    // a local and put back below so that it still gets deleted.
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
    // Without PD_RETURNDC no device context is made.
    EXPECT_EQ(pd.hDC, nullptr);
    // The list was set with Office alone, yet the file printer still comes first in it.
    EXPECT_EQ(vl::platform::PrinterDevices().front().device, vl::platform::kFilePrinterName);
    FreePrinterHandles(pd);
}

// The hook is a plain function pointer and can't capture a test's locals, so what it sees goes
// into this global. A test that reads it must reset it first.
struct SetupHookLog {
    LPARAM initParam = 0;
    int helpPresses = 0;
} g_setupHook;

// Returning 0 leaves each message to the dialog's own handling. For WM_INITDIALOG, lParam carries
// the address of the caller's PRINTDLG, which the test compares with its own.
UINT_PTR SetupHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
        g_setupHook.initParam = lParam;
    if (msg == WM_COMMAND && (LOWORD(wParam) == pshHelp || LOWORD(wParam) == IDHELP))
        ++g_setupHook.helpPresses;
    (void)dialog;
    return 0;
}

TEST_F(PrintDialogTest, PrintSetupShowsTheFilePrinterAndAnswersTheChosenOrientation)
{
    vl::platform::PrinterDevice office;
    office.device = "Office";
    office.driver = "cups";
    office.port = "ipp://office";
    // With an empty default name the file printer is the current one, even though Office is
    // listed.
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
    // The responder runs again each time the dialog waits for input, and step picks the action.
    // The click on landscape and the Return that accepts it are therefore handled in separate
    // turns.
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
            // In Print Setup rad2 is the landscape button; in the Print dialog the same id is the
            // Selection button.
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
    // Landscape must reach the DC as well as the DEVMODE, so the page is now wider than it is
    // high.
    EXPECT_GT(GetDeviceCaps(pd.hDC, HORZRES), GetDeviceCaps(pd.hDC, VERTRES));

    // Cancelled the next time: the chosen printer stays as it was.
    HGLOBAL modeBefore = pd.hDevMode;
    DeleteDC(pd.hDC);
    pd.hDC = nullptr;
    ui.SetResponder([&](HWND) {
        ui.Press(VK_ESCAPE);
        return true;
    });
    EXPECT_FALSE(PrintDlg(&pd));
    // PrintDlg returns FALSE both on cancel and on failure; an extended error of 0 marks this as a
    // cancel.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(pd.hDevMode, modeBefore);
    EXPECT_EQ(DevModeOf(pd.hDevMode).dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(pd.hDC, nullptr);
    FreePrinterHandles(pd);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(PrintDialogTest, ChoosingAnotherPrinterTakesItsPaper)
{
    // A letter printer is current; the user picks an A4 printer in Print,
    // then the letter printer again in Print Setup: each job goes on the
    // paper of the printer it goes to, not the one chosen before.
    vl::platform::PrinterDevice office;
    office.device = "Office";
    office.driver = "cups";
    office.port = "ipp://office";
    vl::platform::PrinterDevice europe = office;
    europe.device = "Europe";
    europe.port = "ipp://europe";
    europe.paperSize = DMPAPER_A4;
    // Paper sizes are in tenths of a millimetre: 2100 by 2970 is 210 by 297 mm, the values
    // HORZSIZE and VERTSIZE give below.
    europe.paperWidthMm10 = 2100;
    europe.paperHeightMm10 = 2970;
    vl::platform::SetPrinterDevices({office, europe}, "Office");
    PRINTDLG pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDEFAULT;
    ASSERT_TRUE(PrintDlg(&pd));
    ASSERT_EQ(DevModeOf(pd.hDevMode).dmPaperSize, DMPAPER_LETTER);

    // CB_SETCURSEL doesn't notify the parent, so CBN_SELCHANGE is sent by hand; without it the
    // dialog wouldn't learn of the new printer. The search starts at -1 to cover the list from its
    // first entry.
    auto choose = [&](HWND modal, int list, const char* device) {
        HWND box = GetDlgItem(modal, list);
        const LRESULT at = SendMessage(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(device));
        SendMessage(box, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        SendMessage(modal, WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    };
    pd.hwndOwner = owner_;
    // The handles from the first call stay in pd, so the Print dialog opens with Office and its
    // letter paper as input.
    pd.Flags = PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIES | PD_RETURNDC;
    pd.nCopies = 1;
    ui.SetResponder([&](HWND modal) {
        choose(modal, cmb4, "Europe");
        ui.Press(VK_RETURN);
        return true;
    });
    ASSERT_TRUE(PrintDlg(&pd));
    EXPECT_EQ(DevNamesDevice(pd.hDevNames), "Europe");
    EXPECT_EQ(DevModeOf(pd.hDevMode).dmPaperSize, DMPAPER_A4);
    ASSERT_NE(pd.hDC, nullptr);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZSIZE), 210);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, VERTSIZE), 297);
    DeleteDC(pd.hDC);
    pd.hDC = nullptr;

    std::string paperShown;
    // Print Setup now starts from the Europe handles with A4. Its printer list is cmb1, where
    // Print uses cmb4, and the paper is read from cmb2 before Return closes the dialog.
    pd.Flags = PD_PRINTSETUP;
    ui.SetResponder([&](HWND modal) {
        choose(modal, cmb1, "Office");
        paperShown = Text(GetDlgItem(modal, cmb2));
        ui.Press(VK_RETURN);
        return true;
    });
    ASSERT_TRUE(PrintDlg(&pd));
    EXPECT_EQ(paperShown, "Letter");
    EXPECT_EQ(DevNamesDevice(pd.hDevNames), "Office");
    EXPECT_EQ(DevModeOf(pd.hDevMode).dmPaperSize, DMPAPER_LETTER);
    ui.SetResponder(nullptr);
    FreePrinterHandles(pd);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(PrintDialogTest, PrintTakesPagesAndCopiesAndRefusesPagesOutOfRange)
{
    PRINTDLG pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = owner_;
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
        // The complaint about the page range is a message box, told apart by having no edt1. It is
        // answered before step is advanced, so it doesn't use up a step of the script.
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
        // 9 lies above nMaxPage of 5, so Enter brings up the complaint and the dialog stays open.
        // The next step types 4 over it and gives the accepted range 2 to 4.
        case 2: TypeInto(modal, edt2, "9\r"); return true;
        case 3: TypeInto(modal, edt2, "4\r"); return true;
        default: return false;
        }
    });
    ASSERT_TRUE(PrintDlg(&pd));
    EXPECT_FALSE(selectionEnabled);
    EXPECT_FALSE(toFileVisible);
    EXPECT_NE(complaint.find("between 1 and 5"), std::string::npos) << complaint;
    // No step clicks the Pages button; typing into the page edits is enough to set PD_PAGENUMS.
    EXPECT_EQ(pd.Flags & PD_PAGENUMS, PD_PAGENUMS);
    EXPECT_EQ(pd.nFromPage, 2);
    EXPECT_EQ(pd.nToPage, 4);
    // With PD_USEDEVMODECOPIES the count typed into edt3 comes back in dmCopies, and nCopies stays
    // 1.
    EXPECT_EQ(pd.nCopies, 1);
    EXPECT_EQ(DevModeOf(pd.hDevMode).dmCopies, 3);
    FreePrinterHandles(pd);
    EXPECT_TRUE(ui.Failures().empty());
}

} // namespace
