// The mail hand-off's wait: while xdg-email (here a short sleep) runs, the
// owner is disabled and the windows' messages, painting included, go on.
#include "platform/win/Mail.h"
#include "platform/win/Presenter.h"
#include "platform/win/gdi/GdiDc.h"
#include "platform/win/System.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"

#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Lies in the range from WM_USER up that a window class may use for itself, so it can't be
// mistaken for a system message.
constexpr UINT kMailProbeMessage = WM_USER + 7;

// What the owner window saw. enabledAtProbe starts as TRUE, the wrong answer for the test, so a
// probe that doesn't arrive can't pass for a disabled owner.
struct MailWaitSeen {
    int paints = 0;
    int probes = 0;
    BOOL enabledAtProbe = TRUE;
};
// Global because a window procedure is a plain function with no way to reach the test's locals.
MailWaitSeen g_mailWaitSeen;

// Counts paints and notes, at the moment the probe is handled, whether the window is enabled.
// BeginPaint and EndPaint are needed although nothing is drawn: they validate the window, and
// without them WM_PAINT would keep coming.
LRESULT MailOwnerProc(HWND h, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_PAINT) {
        ++g_mailWaitSeen.paints;
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        return 0;
    }
    if (m == kMailProbeMessage) {
        ++g_mailWaitSeen.probes;
        g_mailWaitSeen.enabledAtProbe = IsWindowEnabled(h);
        return 0;
    }
    return DefWindowProc(h, m, wp, lp);
}

TEST(MailHandOff, TheWaitKeepsWindowsPaintedWithTheOwnerDisabled)
{
    vl::platform::test::UiDriver ui;
    WNDCLASS wc{};
    wc.lpfnWndProc = MailOwnerProc;
    wc.lpszClassName = "TestMailOwner";
    RegisterClass(&wc);
    HWND owner = CreateWindowEx(0, "TestMailOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 150,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    // Delivers the messages of creating and showing the window, so the counts reset below start
    // with nothing left over.
    ui.PumpUntilIdle();
    g_mailWaitSeen = MailWaitSeen{};
    // The repaint and the probe are both left pending here. No pump runs between this point and
    // the wait, so the wait itself has to deliver them.
    InvalidateRect(owner, nullptr, TRUE);
    PostMessage(owner, kMailProbeMessage, 0, 0);

    // The short sleep leaves time for the messages to be handled while the process still runs. The
    // exit code 5 differs from an ordinary 0, so the check shows that the wait passes on the
    // process's own code.
    const int pid = vl::platform::LaunchProcess({"sh", "-c", "sleep 0.3; exit 5"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(vl::platform::WaitForProcessWhilePainting(pid, owner), 5);
    EXPECT_EQ(g_mailWaitSeen.probes, 1);
    EXPECT_FALSE(g_mailWaitSeen.enabledAtProbe);
    // At least one rather than exactly one, since the wait may paint the window more than once.
    EXPECT_GE(g_mailWaitSeen.paints, 1);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
    EXPECT_TRUE(ui.Failures().empty());
}

// The input that got through: key and mouse messages at the child, system commands at the owner.
// Both lists must stay empty during the wait.
struct MailWaitInput {
    std::vector<UINT> childMessages;
    std::vector<WPARAM> ownerCommands;
};
MailWaitInput g_mailWaitInput;

LRESULT MailInputChildProc(HWND h, UINT m, WPARAM wp, LPARAM lp)
{
    // The two ranges take in key presses, characters, mouse moves and buttons, so input of another
    // kind than the test sends would be noticed too.
    if ((m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST))
        g_mailWaitInput.childMessages.push_back(m);
    return DefWindowProc(h, m, wp, lp);
}

LRESULT MailInputOwnerProc(HWND h, UINT m, WPARAM wp, LPARAM lp)
{
    // The low four bits of a WM_SYSCOMMAND wParam are used by the system, so they are masked off
    // before the command is kept. Returning 0 without DefWindowProc keeps a menu key from opening
    // a menu loop in the test.
    if (m == WM_SYSCOMMAND) {
        g_mailWaitInput.ownerCommands.push_back(wp & 0xFFF0);
        return 0;
    }
    return DefWindowProc(h, m, wp, lp);
}

TEST(MailHandOff, KeysAndClicksDuringTheWaitReachNoWindow)
{
    vl::platform::test::UiDriver ui;
    WNDCLASS owner{};
    owner.lpfnWndProc = MailInputOwnerProc;
    owner.lpszClassName = "TestMailInputOwner";
    RegisterClass(&owner);
    WNDCLASS child{};
    child.lpfnWndProc = MailInputChildProc;
    child.lpszClassName = "TestMailInputChild";
    RegisterClass(&child);
    HWND frame = CreateWindowEx(0, "TestMailInputOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    HWND view = CreateWindowEx(0, "TestMailInputChild", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, frame, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(view, nullptr);
    ui.PumpUntilIdle();
    SetFocus(view);
    ui.PumpUntilIdle();
    // Reset after the focus change, so nothing from the set-up counts as input during the wait.
    g_mailWaitInput = MailWaitInput{};

    // What the user types and clicks while the mail program has the message:
    // a letter, the menu key with a mnemonic, a click in the view.
    ui.Press('A');
    ui.Press('F', {VK_MENU});
    ui.Click(view, 20, 20);
    // The input above is already queued when the process starts, so the wait has to deal with it.
    const int pid = vl::platform::LaunchProcess({"sh", "-c", "sleep 0.3"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(vl::platform::WaitForProcessWhilePainting(pid, frame), 0);
    // Pumping once more after the wait tells dropped input from input merely held back: a key kept
    // in the queue would reach the view here.
    ui.PumpUntilIdle();
    EXPECT_TRUE(g_mailWaitInput.childMessages.empty());
    EXPECT_TRUE(g_mailWaitInput.ownerCommands.empty());

    // Afterwards the view has the keyboard again.
    EXPECT_EQ(GetFocus(), view);
    // The counterpart to the empty lists: one key now gives exactly its three messages, so the
    // recording works and input flows again.
    ui.Press('B');
    ui.PumpUntilIdle();
    EXPECT_EQ(g_mailWaitInput.childMessages, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
    DestroyWindow(frame);
    EXPECT_TRUE(ui.Failures().empty());
}

// A display that counts the frames it shows and whether they held anything.
class MailWaitPresenter final : public vl::platform::Presenter {
public:
    void WaitEvents(int) override {}
    // A frame counts as drawn if there was screen damage to take, which separates showing new
    // content from presenting an unchanged screen.
    void Present() override
    {
        ++presents;
        drawnFrames += vl::platform::TakeScreenDamage(nullptr) ? 1 : 0;
    }
    bool IsInteractive() const override { return true; }
    // The counters are static because SetPresenter takes ownership of the object, and the test
    // reads them without holding a pointer to it.
    static inline int presents = 0;
    static inline int drawnFrames = 0;
};

TEST(MailHandOff, WhatIsPaintedDuringTheWaitIsShown)
{
    vl::platform::test::UiDriver ui;
    WNDCLASS wc{};
    wc.lpfnWndProc = MailOwnerProc;
    wc.lpszClassName = "TestMailShownOwner";
    RegisterClass(&wc);
    HWND owner = CreateWindowEx(0, "TestMailShownOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 150,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    // A window that closes as the wait begins, as the menu that chose the
    // command does: what lay beneath it is painted and must be shown.
    HWND menu = CreateWindowEx(0, "TestMailShownOwner", "menu", WS_POPUP | WS_VISIBLE, 20, 20, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(menu, nullptr);
    ui.PumpUntilIdle();
    // Installed after the pump, so the first paints of the two windows aren't counted.
    vl::platform::SetPresenter(std::make_unique<MailWaitPresenter>());
    MailWaitPresenter::presents = 0;
    MailWaitPresenter::drawnFrames = 0;
    // Discards the damage left from the set-up. What is counted from here on stems from the menu's
    // closing and from the wait.
    vl::platform::TakeScreenDamage(nullptr);
    DestroyWindow(menu);

    const int pid = vl::platform::LaunchProcess({"sh", "-c", "sleep 0.3"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(vl::platform::WaitForProcessWhilePainting(pid, owner), 0);
    EXPECT_GE(MailWaitPresenter::presents, 1);
    // Presents alone would also count frames without any change; this one asks that something new
    // was shown.
    EXPECT_GE(MailWaitPresenter::drawnFrames, 1);
    vl::platform::SetPresenter(nullptr);
    DestroyWindow(owner);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST(MailHandOff, TheMailSystemIsTheHandOffProgramOnPath)
{
    vl::test::TempFolder folder("vlmail.");
    ASSERT_TRUE(folder.Made());
    // PATH holds nothing but the empty folder, so an xdg-email installed on the machine can't be
    // found.
    vl::test::ScopedEnv path("PATH", folder.Root().c_str());
    EXPECT_FALSE(vl::platform::LoadMailSystem());
    EXPECT_EQ(vl::platform::MAPISendDocuments(nullptr, {"/a.jpg"}), MAPI_E_NO_MAIL_SYSTEM);
    const std::string program = folder.Path("xdg-email");
    // The temporary stream closes at the end of the statement, so the script is complete before it
    // is run. It names its shell by full path and so works with the reduced PATH.
    std::ofstream(program) << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(vl::platform::LoadMailSystem()); // not executable
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    EXPECT_TRUE(vl::platform::LoadMailSystem());
    // The script's exit code 0 is what becomes success here.
    EXPECT_EQ(vl::platform::MAPISendDocuments(nullptr, {"/a.jpg"}), SUCCESS_SUCCESS);
}

} // namespace
