// The engine's status boxes with the resource library's texts, answered
// through the test driver, and the modeless-window table they disable.
#include "services/EngineServices.h"

#include "platform/testsupport/ProgramResources.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Dialogs.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using vl::platform::test::UiDriver;

namespace {

// What one box showed and how the engine windows stood while it was up.
struct SeenBox {
    std::string text;
    std::string caption;
    bool hasCancel = false;
    HWND owner = nullptr;
    bool ownerEnabled = true;
    bool anyModelessEnabled = true;
    int modalUiActive = 0;
};

class EngineServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        library_ = vl::test::LoadProgramResources();
        ASSERT_NE(library_, nullptr);
        InitEngineServices(library_, "Velluna", "/opt/velluna/");
        SetMessageBoxLimit(0, 0);

        owner_ = MakeWindow("Owner");
        SetEngineOwnerWindow(owner_);
        ui_.SetResponder([this](HWND modal) { return Answer(modal); });
    }

    void TearDown() override
    {
        SetEngineOwnerWindow(nullptr);
        InitEngineServices(nullptr, "", "");
        SetMessageBoxLimit(0, 0);
        EXPECT_TRUE(ui_.Failures().empty());
        if (library_ != nullptr)
            FreeLibrary(library_);
    }

    static HWND MakeWindow(const char* title) { return vl::test::MakeOwnerWindow(title, 10, 10, 200, 150); }

    bool Answer(HWND modal)
    {
        SeenBox box;
        char buffer[600];
        GetDlgItemText(modal, kMessageBoxTextId, buffer, sizeof buffer);
        box.text = buffer;
        GetWindowText(modal, buffer, sizeof buffer);
        box.caption = buffer;
        box.hasCancel = ui_.FindByText("Cancel", modal) != nullptr;
        box.owner = GetWindow(modal, GW_OWNER);
        box.ownerEnabled = IsWindowEnabled(owner_) != FALSE;
        box.anyModelessEnabled = false;
        for (int i = 0; i < CountModelessWindows(); ++i)
            box.anyModelessEnabled = box.anyModelessEnabled || IsWindowEnabled(GetModelessWindow(i)) != FALSE;
        box.modalUiActive = IsModalUiActive();
        boxes_.push_back(box);
        HWND button = ui_.FindByText(pressCancel_ ? "Cancel" : "OK", modal);
        if (button == nullptr)
            return false; // the loop gives up and the driver records the stall
        ui_.Click(button, 5, 5);
        return true;
    }

    std::string String(UINT id) const
    {
        char text[256] = "";
        LoadString(library_, id, text, sizeof text);
        return text;
    }

    UiDriver ui_;
    HMODULE library_ = nullptr;
    HWND owner_ = nullptr;
    std::vector<SeenBox> boxes_;
    bool pressCancel_ = false;
};

TEST_F(EngineServicesTest, ReportErrorCodeChoosesItsText)
{
    struct Case {
        int16_t code;
        int16_t detail;
        int lastError;
        UINT stringId; // 0: no box
    };
    const Case cases[] = {
        {-12345, 0, 0, 0},
        {-7001, -12345, 0, 0},
        {-7001, -7001, 0, 7001},
        {-7001, -7003, 0, 266},
        {-7003, -7003, 0, 266},
        {-7003, -7003, ENOENT, 266},
        {-7003, 5, ENOSPC, 266},
        {-7003, 5, EBADF, 266},
        {-7003, 5, ENOENT, 7003},
        {-7003, 5, 0, 7003},
        {-6015, 0, ENOSPC, 6015},
        {-6001, -6001, 0, 6001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " / " + std::to_string(c.detail));
        boxes_.clear();
        errno = c.lastError;
        ReportErrorCode(c.code, c.detail);
        if (c.stringId == 0) {
            EXPECT_TRUE(boxes_.empty());
            continue;
        }
        ASSERT_EQ(boxes_.size(), 1u);
        ASSERT_FALSE(String(c.stringId).empty());
        // A detail of 0 says nothing and is not shown.
        const std::string detail = c.detail != 0 ? " (" + std::to_string(c.detail) + ")" : "";
        EXPECT_EQ(boxes_[0].text, String(c.stringId) + detail);
        EXPECT_EQ(boxes_[0].caption, "Velluna");
        EXPECT_FALSE(boxes_[0].hasCancel);
    }
}

// The readers answer -6015 for a file cut short or damaged in its pixel data
// as well as for a kind of file they do not take, and the reading shows it
// once with -6015 as its detail. Its text must not put the blame on the file
// type alone when the file is one the program reads but is broken.
TEST_F(EngineServicesTest, NotSupportedTextAlsoNamesADamagedFile)
{
    errno = 0;
    ReportErrorCode(-6015, -6015);
    ASSERT_EQ(boxes_.size(), 1u);
    const std::string& text = boxes_[0].text;
    EXPECT_NE(text.find("not supported"), std::string::npos) << text;
    EXPECT_NE(text.find("damaged or incomplete"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 8), " (-6015)") << text;
}

// A status without a text of its own is never shown as a bare number: the
// general text, with the detail, or the status itself when the detail is 0.
TEST_F(EngineServicesTest, CodeWithoutTextShowsTheGeneralText)
{
    ASSERT_TRUE(String(1234).empty());
    ASSERT_FALSE(String(kGeneralFailureString).empty());
    ReportErrorCode(-1234, -3);
    ReportErrorCode(-1234, 0);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].text, String(kGeneralFailureString) + " (-3)");
    EXPECT_EQ(boxes_[1].text, String(kGeneralFailureString) + " (-1234)");
}

// Every status of the table has a text of its own, shown without a " (0)"
// when it is reported with no detail. The small statuses of the lower layers
// read from 7000 up, never the library's own small strings (2 is the title).
TEST_F(EngineServicesTest, EveryStatusOfTheTableHasItsText)
{
    for (const int16_t status : kStatusTable) {
        SCOPED_TRACE(status);
        const UINT id = StatusStringId(status);
        const std::string text = String(id);
        EXPECT_FALSE(text.empty());
        if (status == kStatusSpillSpaceInfo || status == kStatusSpillSpaceQuestion)
            continue; // their texts take two numbers (ReportErrorWithArgs)
        boxes_.clear();
        errno = 0;
        ReportErrorCode(status, 0);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].text, text);
    }
    EXPECT_EQ(StatusStringId(kStatusFileEnded), 7002u);
    EXPECT_EQ(StatusStringId(-1), kGeneralFailureString);
    EXPECT_EQ(StatusStringId(kStatusCannotOpenTarget), 7069u);
    EXPECT_EQ(StatusStringId(kStatusNoPatternTile), 20107u);
}

TEST_F(EngineServicesTest, BoxDisablesTheEngineWindowsAndEnablesThemAfter)
{
    HWND palette = MakeWindow("Palette");
    HWND readout = MakeWindow("Readout");
    ASSERT_EQ(RegisterModelessWindow(palette), palette);
    ASSERT_EQ(RegisterModelessWindow(readout), readout);
    EnableWindow(readout, FALSE); // enabled afterwards all the same

    EXPECT_EQ(IsModalUiActive(), 0);
    ReportErrorCode(-7001, 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_FALSE(boxes_[0].ownerEnabled);
    EXPECT_FALSE(boxes_[0].anyModelessEnabled);
    EXPECT_EQ(boxes_[0].modalUiActive, 1);

    EXPECT_EQ(IsModalUiActive(), 0);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_TRUE(IsWindowEnabled(palette));
    EXPECT_TRUE(IsWindowEnabled(readout));
}

// A box raised from inside a modal dialog (a refused value in a size
// dialog) must not hand the windows back while that dialog is still up.
TEST_F(EngineServicesTest, BoxInsideAModalDialogLeavesTheWindowsHeld)
{
    HWND palette = MakeWindow("Palette");
    ASSERT_EQ(RegisterModelessWindow(palette), palette);
    // What a running modal dialog leaves: the windows held, modal state on.
    DisableEngineWindows();
    BeginModalUi();
    ReportErrorCode(-7030, -7030);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_FALSE(IsWindowEnabled(owner_));
    EXPECT_FALSE(IsWindowEnabled(palette));
    EXPECT_EQ(IsModalUiActive(), 1);
    // The dialog's own end gives them back.
    EndModalUi();
    EnableEngineWindows();
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_TRUE(IsWindowEnabled(palette));
    UnregisterModelessWindow(palette);
}

// A hold taken from wherever the program stands puts back what it found:
// free windows come back free, a modal dialog's hold stays in place.
TEST_F(EngineServicesTest, AHoldPutsBackWhatItFound)
{
    HWND palette = MakeWindow("Palette");
    ASSERT_EQ(RegisterModelessWindow(palette), palette);
    for (const bool insideDialog : {false, true}) {
        if (insideDialog) {
            DisableEngineWindows();
            BeginModalUi();
        }
        const EngineWindowsHold outer = HoldEngineWindows();
        EXPECT_FALSE(IsWindowEnabled(owner_));
        EXPECT_EQ(IsModalUiActive(), 1);
        // A second window nested in the first (a box over a print dialog).
        const EngineWindowsHold inner = HoldEngineWindows();
        ReleaseEngineWindows(inner);
        EXPECT_FALSE(IsWindowEnabled(owner_)) << insideDialog;
        EXPECT_EQ(IsModalUiActive(), 1) << insideDialog;
        ReleaseEngineWindows(outer);
        EXPECT_EQ(IsWindowEnabled(owner_) != FALSE, !insideDialog);
        EXPECT_EQ(IsWindowEnabled(palette) != FALSE, !insideDialog);
        EXPECT_EQ(IsModalUiActive(), insideDialog ? 1 : 0);
        EndModalUi();
        EnableEngineWindows();
    }
    UnregisterModelessWindow(palette);
}

TEST_F(EngineServicesTest, BoxLimitCountsBoxes)
{
    SetMessageBoxLimit(1, 2);
    ReportErrorCode(-7001, 1);
    ReportErrorCode(-7001, 2);
    ReportErrorCode(-7001, 3);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[1].text, String(7001) + " (2)");

    pressCancel_ = true;
    EXPECT_EQ(ReportErrorWithArgs(-7050, 0, 100, 50), 0); // suppressed: as if OK
    EXPECT_EQ(boxes_.size(), 2u);

    // A new limit starts a new count; a report of -12345 takes none of it.
    SetMessageBoxLimit(1, 1);
    ReportErrorCode(-12345, 0);
    EXPECT_EQ(ReportErrorWithArgs(-7050, 0, 100, 50), -1);
    EXPECT_EQ(boxes_.size(), 3u);
    ReportErrorCode(-7001, 4);
    EXPECT_EQ(boxes_.size(), 3u);

    SetMessageBoxLimit(0, 0);
    pressCancel_ = false;
    ReportErrorCode(-7001, 5);
    EXPECT_EQ(boxes_.size(), 4u);
}

TEST_F(EngineServicesTest, SpillSpaceBoxesFormatBothNumbers)
{
    struct Case {
        int16_t code;
        bool cancel;
        int expected;
        bool hasCancel;
    };
    const Case cases[] = {
        {-7049, false, 0, false},
        {-7050, false, 0, true},
        {-7050, true, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        boxes_.clear();
        pressCancel_ = c.cancel;
        EXPECT_EQ(ReportErrorWithArgs(c.code, -7036, 123456, -7), c.expected);
        ASSERT_EQ(boxes_.size(), 1u);
        char text[600];
        const std::string format = String(static_cast<UINT>(-c.code));
        ASSERT_NE(format.find('%'), std::string::npos);
        std::snprintf(text, sizeof text, format.c_str(), 123456L, -7L);
        EXPECT_EQ(boxes_[0].text, std::string(text) + " (-7036)");
        EXPECT_EQ(boxes_[0].hasCancel, c.hasCancel);
        EXPECT_EQ(boxes_[0].caption, "Velluna");
    }
}

TEST_F(EngineServicesTest, ReportErrorWithArgsRefusesOtherCodes)
{
    EXPECT_EQ(ReportErrorWithArgs(-7001, 0, 1, 2), -1);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(EngineServicesTest, ModelessTableHasThirtySlots)
{
    std::vector<HWND> windows;
    for (int i = 0; i < 31; ++i)
        windows.push_back(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000 + i)));
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(RegisterModelessWindow(windows[i]), windows[i]);
    EXPECT_EQ(RegisterModelessWindow(windows[30]), reinterpret_cast<HWND>(static_cast<uintptr_t>(30)));
    EXPECT_EQ(CountModelessWindows(), 30);
    EXPECT_EQ(GetModelessWindow(29), windows[29]);
    EXPECT_EQ(GetModelessWindow(30), nullptr);

    InitEngineServices(library_, "Velluna", "/opt/velluna/");
    EXPECT_EQ(CountModelessWindows(), 0);
}

TEST_F(EngineServicesTest, ModelessSlotsKeepTheirOrder)
{
    HWND a = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x2001));
    HWND b = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x2002));
    // The same window twice takes two slots; one unregistration clears the first.
    RegisterModelessWindow(a);
    RegisterModelessWindow(b);
    RegisterModelessWindow(a);
    EXPECT_EQ(UnregisterModelessWindow(a), 0);
    EXPECT_EQ(CountModelessWindows(), 2);
    EXPECT_EQ(GetModelessWindow(0), b);
    EXPECT_EQ(GetModelessWindow(1), a);
    EXPECT_EQ(UnregisterModelessWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x2003))), -1);
    EXPECT_EQ(CountModelessWindows(), 2);

    // Slots 3 and 7 occupied: the first in slot order comes first.
    InitEngineServices(library_, "Velluna", "/opt/velluna/");
    std::vector<HWND> windows;
    for (int i = 0; i < 8; ++i) {
        windows.push_back(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x3000 + i)));
        RegisterModelessWindow(windows.back());
    }
    for (int i : {0, 1, 2, 4, 5, 6})
        EXPECT_EQ(UnregisterModelessWindow(windows[i]), i);
    EXPECT_EQ(GetModelessWindow(0), windows[3]);
    EXPECT_EQ(GetModelessWindow(1), windows[7]);
    EXPECT_EQ(GetModelessWindow(2), nullptr);
    // A freed slot is the next one taken.
    HWND c = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x2004));
    RegisterModelessWindow(c);
    EXPECT_EQ(GetModelessWindow(0), c);
}

TEST_F(EngineServicesTest, EngineMessageLeavesTheWindowsAlone)
{
    HWND palette = MakeWindow("Palette");
    RegisterModelessWindow(palette);
    SetMessageBoxLimit(1, 0);
    SetFocus(palette);
    EXPECT_EQ(ShowEngineMessage("Tile page table damaged"), IDOK);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Tile page table damaged");
    EXPECT_EQ(boxes_[0].caption, "Velluna");
    EXPECT_TRUE(boxes_[0].ownerEnabled);
    EXPECT_EQ(boxes_[0].modalUiActive, 0);
}

TEST_F(EngineServicesTest, StateFromStartUp)
{
    EXPECT_STREQ(GetApplicationName(), "Velluna");
    EXPECT_STREQ(GetProgramFolder(), "/opt/velluna/");
    EXPECT_EQ(GetEngineResourceInstance(), library_);
    EXPECT_EQ(GetEngineOwnerWindow(), owner_);
    char title[4];
    EXPECT_EQ(LoadResourceString(2, title, sizeof title), 3); // cut to the buffer
    EXPECT_STREQ(title, "Vel");
    EXPECT_EQ(LoadResourceString(1234, title, sizeof title), 0);
    EXPECT_EQ(Add808(-808), 0);

    const std::string longName(400, 'n');
    InitEngineServices(library_, longName.c_str(), "/");
    EXPECT_EQ(std::string(GetApplicationName()), longName.substr(0, 259));
}

TEST_F(EngineServicesTest, TheOwnerIsTheMainWindowUnlessAnotherIsSet)
{
    // A window set as the owner holds whatever the main window is.
    HWND main = MakeWindow("Main");
    vl::platform::SetMainWindow(main);
    EXPECT_EQ(GetEngineOwnerWindow(), owner_);
    ReportErrorCode(-7001, -7001);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].owner, owner_);

    // Without one, the main window owns the boxes and is disabled while
    // they are up.
    SetEngineOwnerWindow(nullptr);
    vl::platform::SetMainWindow(owner_);
    EXPECT_EQ(GetEngineOwnerWindow(), owner_);
    ReportErrorCode(-7001, -7001);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[1].owner, owner_);
    EXPECT_FALSE(boxes_[1].ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner_));

    vl::platform::SetMainWindow(nullptr);
    EXPECT_EQ(GetEngineOwnerWindow(), nullptr);
}

// The seam through which the imaging tests watch reports: it sees what would
// have been shown, under the same rules.
std::vector<std::pair<int16_t, int16_t>> g_reported;

TEST_F(EngineServicesTest, HandlerTakesReportsInsteadOfBoxes)
{
    g_reported.clear();
    SetReportErrorCodeHandler([](int16_t code, int16_t detail) { g_reported.emplace_back(code, detail); });
    ReportErrorCode(-7001, 3);
    ReportErrorCode(-12345, 3);
    SetMessageBoxLimit(1, 0);
    ReportErrorCode(-7030, 3);
    SetReportErrorCodeHandler(nullptr);
    EXPECT_TRUE(boxes_.empty());
    ASSERT_EQ(g_reported.size(), 1u);
    EXPECT_EQ(g_reported[0], std::make_pair(int16_t(-7001), int16_t(3)));
}

} // namespace
