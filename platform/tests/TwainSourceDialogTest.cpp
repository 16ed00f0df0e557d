// The source manager's own windows, answered headless: the source dialog of
// a source enabled with its user interface (Scan reports a transfer ready
// with the settings applied, Close asks the host to close the source, keys
// reach it through the host's event hand-off) and the device list of
// MSG_USERSELECT.
#include "TwainTestSupport.h"

#include "platform/testsupport/ScriptedTwainSource.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"

using namespace vl::platform::twain;
using vl::platform::testing::TwainHost;
using vl::test::MakeScriptedImage;
using vl::test::ScriptedInfo;
using vl::test::ScriptedSourcePlan;
using vl::test::ScriptedTwainSource;

namespace {

// The image is 2 by 2 pixels of 8-bit grey, so "abcd" is two rows of two bytes. No capabilities
// are set here, so the dialog shows the scripted source's own defaults.
ScriptedSourcePlan Source(const char* name, const char* path)
{
    ScriptedSourcePlan s;
    s.entry = {name, "Velluna Tests", "Scripted", path};
    s.images = {MakeScriptedImage(ScriptedInfo(TWPT_GRAY, 2, 2, 1, 8), 2, "abcd", 2)};
    return s;
}

std::string Text(HWND hwnd)
{
    char text[256] = {};
    GetWindowText(hwnd, text, sizeof text);
    return text;
}

// The scripted source is declared before the host, so the host is destroyed first. Every test
// starts in state 3, with the manager open and no source.
class TwainDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted.Install();
        ASSERT_EQ(host.OpenManager(), TWRC_SUCCESS);
    }
    // Runs after a failed ASSERT too, so a test that stops with a source enabled doesn't leave its
    // state to the next one.
    void TearDown() override { host.Unwind(); }

    // The host's message loop for a while: every message goes to the
    // manager first; what it does not claim is dispatched. Answers the
    // source events claimed, in order.
    std::vector<TW_UINT16> RunHostLoop()
    {
        std::vector<TW_UINT16> events;
        MSG msg{};
        // PeekMessage returns at once on an empty queue, so the loop ends when nothing is left.
        // The guard stops it after 10000 messages if handling them keeps posting new ones.
        for (int guard = 0; guard < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
            TW_EVENT event{&msg, MSG_NULL};
            if (host.Source(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) == TWRC_DSEVENT) {
                // The source may claim a message without having anything to tell the host. Such a
                // message adds no event, but it still skips the dispatch below, or it would be
                // handled twice.
                if (event.TWMessage != MSG_NULL)
                    events.push_back(event.TWMessage);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        return events;
    }

    // The order counts: the device list test expects the names in this order, and opening without
    // a name gives the first one.
    ScriptedTwainSource scripted{{Source("Scripted Scanner", "script:0"), Source("Second Scanner", "script:1")}};
    TwainHost host;
};

TEST_F(TwainDialogTest, ScanAppliesTheDialogsSettingsAndReportsATransferReady)
{
    ASSERT_EQ(host.OpenSource(), TWRC_SUCCESS);
    ASSERT_EQ(host.Enable(true), TWRC_SUCCESS);
    HWND dialog = SourceDialogWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(Text(dialog), "Scripted Scanner");
    // With its user interface the source waits in state 5 for the user, unlike Enable(false),
    // which brings a transfer without being asked.
    EXPECT_TRUE(RunHostLoop().empty()); // nothing until the user asks

    HWND combo = GetDlgItem(dialog, kSourceModeCombo);
    ASSERT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 3);
    char current[64] = {};
    SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(SendMessage(combo, CB_GETCURSEL, 0, 0)),
                reinterpret_cast<LPARAM>(current));
    EXPECT_STREQ(current, "Color");
    // CB_SETCURSEL sends the parent no CBN_SELCHANGE, so the choice has to be read from the combo
    // box itself.
    SendMessage(combo, CB_SETCURSEL, 1, 0); // Gray
    SetDlgItemText(dialog, kSourceResolutionEdit, "75");
    SetDlgItemText(dialog, kSourceRightEdit, "2.00");
    // BM_CLICK is sent, not posted, so the button has been handled when this returns. The event
    // still reaches the host only through its message loop.
    SendMessage(GetDlgItem(dialog, kSourceScanButton), BM_CLICK, 0, 0);
    EXPECT_EQ(RunHostLoop(), std::vector<TW_UINT16>{MSG_XFERREADY});
    EXPECT_EQ(SourceManagerState(), 6);
    // One resolution field sets both axes. The whole list is compared, so another order or one
    // more capability set by the dialog would fail too.
    std::vector<std::pair<TW_UINT16, TW_UINT32>> wanted = {
        {ICAP_PIXELTYPE, TWPT_GRAY},
        {ICAP_XRESOLUTION, Fix32ToItem(FloatToFix32(75))},
        {ICAP_YRESOLUTION, Fix32ToItem(FloatToFix32(75))},
    };
    EXPECT_EQ(scripted.sets, wanted);
    ASSERT_EQ(scripted.frames.size(), 1u);
    EXPECT_DOUBLE_EQ(scripted.frames[0].right, 2.0);

    // While a transfer waits, Scan reports nothing more; the image comes.
    SendMessage(GetDlgItem(dialog, kSourceScanButton), BM_CLICK, 0, 0);
    EXPECT_TRUE(RunHostLoop().empty());
    std::vector<vl::platform::testing::TransferredBlock> blocks;
    ASSERT_EQ(host.ReadImage(&blocks), TWRC_XFERDONE);
    EXPECT_EQ(TwainHost::Joined(blocks), "abcd");
    // Starts at 9 so that the 0 below must have been written by the call. The plan holds one
    // image, so nothing is pending after it.
    TW_UINT16 count = 9;
    ASSERT_EQ(host.EndTransfer(&count), TWRC_SUCCESS);
    EXPECT_EQ(count, 0);
    // The dialog stays up for more scans until the user closes it.
    EXPECT_EQ(SourceDialogWindow(), dialog);
    SendMessage(GetDlgItem(dialog, kSourceCloseButton), BM_CLICK, 0, 0);
    // Close only asks. The dialog stays until the host answers with MSG_DISABLEDS, which is what
    // destroys the window.
    EXPECT_EQ(RunHostLoop(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    TW_USERINTERFACE ui{0, 0, host.window};
    ASSERT_EQ(host.Source(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_EQ(SourceDialogWindow(), nullptr);
    EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(TwainDialogTest, KeysReachTheDialogThroughTheHostsEventHandOff)
{
    struct Case {
        UINT key;
        TW_UINT16 event;
    } cases[] = {{VK_RETURN, MSG_XFERREADY}, {VK_ESCAPE, MSG_CLOSEDSREQ}};
    // Each key gets a newly opened source. The end of the loop body unwinds and reopens the
    // manager, because OpenSource needs the state that SetUp left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(host.OpenSource(), TWRC_SUCCESS);
        ASSERT_EQ(host.Enable(true), TWRC_SUCCESS);
        HWND dialog = SourceDialogWindow();
        ASSERT_NE(dialog, nullptr);
        // The focus is in an edit field, not on a button, so Return must act as Scan and Escape as
        // Close from inside a child control.
        SetFocus(GetDlgItem(dialog, kSourceResolutionEdit));
        // Clears what enabling and focusing have queued, so the next run reports just the events
        // that the key causes.
        RunHostLoop();
        host.ui.Press(c.key);
        EXPECT_EQ(RunHostLoop(), std::vector<TW_UINT16>{c.event});
        host.Unwind();
        ASSERT_EQ(host.OpenManager(), TWRC_SUCCESS);
    }
}

TEST_F(TwainDialogTest, TheDeviceListChoosesASourceOrIsCancelled)
{
    struct Case {
        const char* name;
        int pick; // -1: Cancel
        TW_UINT16 rc;
        const char* chosen;
    } cases[] = {
        {"second chosen", 1, TWRC_SUCCESS, "Second Scanner"},
        {"default kept", 0, TWRC_SUCCESS, "Scripted Scanner"},
        {"cancelled", -1, TWRC_CANCEL, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> listed;
        // MSG_USERSELECT doesn't return until its modal list is closed, so the answer has to be
        // given from inside the call. The responder notes the names shown, then presses OK or
        // Cancel.
        host.ui.SetResponder([&](HWND modal) {
            HWND list = GetDlgItem(modal, kSourceListBox);
            for (LRESULT i = 0; i < SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
                char text[64] = {};
                SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                listed.emplace_back(text);
            }
            if (c.pick < 0) {
                SendMessage(GetDlgItem(modal, IDCANCEL), BM_CLICK, 0, 0);
            } else {
                SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(c.pick), 0);
                SendMessage(GetDlgItem(modal, IDOK), BM_CLICK, 0, 0);
            }
            return true;
        });
        TW_IDENTITY chosen{};
        EXPECT_EQ(host.Manager(DAT_IDENTITY, MSG_USERSELECT, &chosen), c.rc);
        // The identity starts zeroed and a cancel leaves the name empty, which is the "" of the
        // last case.
        EXPECT_STREQ(chosen.ProductName, c.chosen);
        EXPECT_EQ(listed, (std::vector<std::string>{"Scripted Scanner", "Second Scanner"}));
        EXPECT_EQ(SourceManagerState(), 3);
        // Choosing opens nothing: the state is still 3. The chosen identity is passed on to
        // MSG_OPENDS to show that it names a source the manager can open.
        if (c.rc == TWRC_SUCCESS) {
            host.source = chosen;
            ASSERT_EQ(host.Manager(DAT_IDENTITY, MSG_OPENDS, &host.source), TWRC_SUCCESS);
            EXPECT_STREQ(host.source.ProductName, c.chosen);
            ASSERT_EQ(host.Manager(DAT_IDENTITY, MSG_CLOSEDS, &host.source), TWRC_SUCCESS);
        }
    }
    EXPECT_TRUE(host.ui.Failures().empty());
}

} // namespace
