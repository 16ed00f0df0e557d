// The print settings in the started product: the application commands of
// the screens, transfer curves, black generation and ink set open their
// dialogs; an image window's Print shows the product's Print dialog with its
// copies line, its Print Look command the print look, and Print Setup lists
// the printers of a private CUPS server.
#include "app/ProductApp.h"
#include "app/tests/ProgramFolderApp.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/tmm/SpillFolders.h"
#include "output/PrintDialogs.h"
#include "output/PrintJob.h"
#include "platform/framework/FrameworkCommandIds.h"
#include "platform/testsupport/CupsServer.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Printing.h"
#include "platform/win/TestDriver.h"
#include "resources/CommandIds.h"
#include "services/EngineServices.h"

namespace {

namespace fs = std::filesystem;

using PrintCommandsApp = vl::test::ProgramFolderApp;

// Reports 4,000,000,000 free bytes for whatever folder is asked about, so the program's start does
// not depend on the space left on the machine running the test.
bool PrintCommandsSpillSpace(const char*, uint64_t* freeBytes)
{
    *freeBytes = 4'000'000'000ull;
    return true;
}

// Id 0 reads the window's own title, any other id the text of that control in it. Text beyond 255
// characters is cut off.
std::string PrintCommandsText(HWND window, int id = 0)
{
    char text[256] = "";
    if (id == 0)
        GetWindowText(window, text, sizeof text);
    else
        GetDlgItemText(window, id, text, sizeof text);
    return text;
}

class PrintSettingsCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(vl::test::BinFolder().empty());
        vl::test::UsePrivateRuntimeFolder(home_.Folder(), runtimeEnv_);
        SetSpillFreeSpaceQuery(PrintCommandsSpillSpace);
        // A modal dialog holds up the command that opened it, so it has to be answered from in
        // here. The title is noted first, then the test's answer_ runs, or Escape closes the
        // dialog if there is none.
        ui_.SetResponder([this](HWND modal) {
            seen_.push_back(PrintCommandsText(modal));
            if (answer_)
                answer_(modal);
            else
                ui_.Press(VK_ESCAPE);
            return true;
        });
    }
    void TearDown() override
    {
        // A test may skip or fail before the program has started, and then there is nothing to
        // exit.
        if (started_)
            app_.ExitInstance();
        SetSpillFreeSpaceQuery(nullptr);
        SetEngineStarted(0);
        SetResourceInstance(nullptr);
        SetEngineOwnerWindow(nullptr);
        InitEngineServices(nullptr, "", "");
        // The printer list may still hold queues of the private server, which was a local of the
        // test body and is gone by now.
        vl::platform::ReloadPrinterDevices();
        EXPECT_TRUE(ui_.Failures().empty());
    }
    // Kept out of SetUp because some tests must first make a picture or set up printers.
    void Start()
    {
        const char* arguments[] = {"velluna"};
        app_.SetCommandLine(1, arguments);
        ASSERT_TRUE(app_.InitInstance());
        started_ = true;
        app_.RemoveSplash(1);
        ASSERT_NE(app_.m_pMainWnd, nullptr);
        main_ = app_.m_pMainWnd->GetSafeHwnd();
    }
    void Command(UINT id)
    {
        // SendMessage returns only when the command is done, its dialog included, so seen_ is
        // complete when the caller looks at it.
        SendMessage(main_, WM_COMMAND, id, 0);
        ui_.PumpUntilIdle();
    }

    vl::test::SettingsHome home_;
    vl::platform::test::UiDriver ui_;
    vl::test::ScopedEnv runtimeEnv_;
    PrintCommandsApp app_;
    bool started_ = false;
    HWND main_ = nullptr;
    std::vector<std::string> seen_;
    // Must close the dialog itself, since the responder presses Escape only when this is empty.
    std::function<void(HWND)> answer_;
};

TEST_F(PrintSettingsCommandsTest, TheFourPrintOptionCommandsOpenTheirDialogs)
{
    Start();
    for (UINT id : {kCommandPrintScreens, kCommandPrintTransferCurve, kCommandPrintOptions3, kCommandPrintOptions4})
        Command(id);
    // Comparing the whole list also catches a command that opens nothing, opens a second box or
    // comes out of order.
    EXPECT_EQ(seen_, (std::vector<std::string>{"Halftone Screens", "Transfer Curves", "Black Generation",
                                               "Printing Inks"}));
}

TEST_F(PrintSettingsCommandsTest, AnImageWindowPrintsThroughTheProductDialogAndOpensThePrintLook)
{
    const std::string picture = home_.Folder() + "look.bmp";
    ASSERT_EQ(vl::test::RunTool({"convert", "-size", "160x120", "gradient:red-blue", "-type", "TrueColor", picture}),
              0);
    Start();
    ASSERT_NE(app_.OpenDocumentFile(picture.c_str()), nullptr);
    ui_.PumpUntilIdle();

    std::string copies;
    // Both start as false, so the checks fail if the dialog never appears.
    bool rangeHidden = false, switchHidden = false;
    // The controls exist only while the dialog is open, so everything is read before Escape.
    answer_ = [&](HWND modal) {
        copies = PrintCommandsText(modal, kCopiesPerPageText);
        rangeHidden = !IsWindowVisible(GetDlgItem(modal, 1056)) && !IsWindowVisible(GetDlgItem(modal, 1040));
        switchHidden = !IsWindowVisible(GetDlgItem(modal, kOwnResolutionBox));
        ui_.Press(VK_ESCAPE);
    };
    Command(ID_FILE_PRINT);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0], "Print");
    EXPECT_EQ(copies, "Copies that fit on each page: 1.");
    EXPECT_TRUE(rangeHidden);
    EXPECT_TRUE(switchHidden);

    // Print Look goes back to the plain Escape, as the answer above reads controls of the Print
    // dialog. seen_ keeps growing, so the new title is the second entry.
    answer_ = nullptr;
    Command(kCommandPrintLook);
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[1], "Print Look");
}

TEST_F(PrintSettingsCommandsTest, PrintSetupListsTheQueuesOfThePrintServer)
{
    vl::test::CupsServer cups;
    if (!cups.Running())
        GTEST_SKIP() << cups.Why();
    ASSERT_TRUE(cups.AddQueue({"office", true}));
    ASSERT_TRUE(cups.AddQueue({"studio", false}));
    // The queues must exist before the devices are read again, and both come before the program
    // starts.
    vl::platform::ReloadPrinterDevices();
    Start();
    std::vector<std::string> listed;
    answer_ = [&](HWND modal) {
        HWND list = GetDlgItem(modal, cmb1);
        const int count = static_cast<int>(SendMessage(list, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            // CB_GETLBTEXT is given no buffer size, so the buffer must have room for the longest
            // name and its terminating zero.
            char name[128] = "";
            SendMessage(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name));
            listed.push_back(name);
        }
        ui_.Press(VK_ESCAPE);
    };
    Command(ID_FILE_PRINT_SETUP);
    ASSERT_EQ(seen_.size(), 1u);
    // Looks for each name instead of comparing the list, so the order and any further entries do
    // not matter.
    EXPECT_NE(std::find(listed.begin(), listed.end(), "office"), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "studio"), listed.end());
}

} // namespace
