// The framework's building blocks on their own: run-time classes, command
// tables, window objects and their handle map, strings, archives and the
// scroll view's mapping.
#include "platform/framework/Archive.h"
#include "platform/framework/Collections.h"
#include "platform/framework/Dc.h"
#include "platform/framework/File.h"
#include "platform/framework/Frame.h"
#include "platform/framework/View.h"
#include "platform/framework/WinApp.h"
#include "platform/framework/Wnd.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Menu.h"
#include "platform/win/TestDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// ---- Run-time classes ---------------------------------------------------------------

class Shape : public CObject {
    // Shape has a pure virtual, so its run-time class serves kind tests and lookups only; asking
    // it for an object gives null.
    VL_RUNTIME_CLASS(Shape, CObject)
public:
    virtual int Corners() const = 0;
};

class Square : public Shape {
    VL_RUNTIME_CLASS(Square, Shape)
public:
    int Corners() const override { return 4; }
};

class Labelled : public CObject {
    VL_RUNTIME_CLASS(Labelled, CObject)
public:
    // Declaring a constructor with a parameter takes away the implicit default one, which is what
    // makes this class impossible to create by name.
    explicit Labelled(int) {}
};

TEST(FrameworkRuntimeClass, DynamicCreationAndKinds)
{
    // CreateObject gives a plain CObject pointer owned by the caller, here released by the delete
    // further down.
    CObject* made = RUNTIME_CLASS(Square)->CreateObject();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(Square)));
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(Shape)));
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(made->IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_EQ(DynamicDowncast<Shape>(made)->Corners(), 4);
    // A downcast to an unrelated class answers null instead of throwing, so callers have to test
    // the result before they use it.
    EXPECT_EQ(DynamicDowncast<CWnd>(made), nullptr);
    delete made;
    // Abstract classes and classes without a default constructor cannot
    // be made by name.
    EXPECT_EQ(RUNTIME_CLASS(Shape)->CreateObject(), nullptr);
    EXPECT_EQ(RUNTIME_CLASS(Labelled)->CreateObject(), nullptr);
    EXPECT_STREQ(RUNTIME_CLASS(Square)->m_lpszClassName, "Square");
    // The lookup by name finds classes declared in this test just as it finds the framework's own;
    // an unknown name gives null.
    EXPECT_EQ(CRuntimeClass::FromName("Square"), RUNTIME_CLASS(Square));
    EXPECT_EQ(CRuntimeClass::FromName("CFrameWnd"), RUNTIME_CLASS(CFrameWnd));
    EXPECT_EQ(CRuntimeClass::FromName("NoSuchClass"), nullptr);
}

// ---- Command tables -------------------------------------------------------------------

std::vector<std::string> g_calls;

// Handlers here and in DerivedTarget only append to g_calls, so a test can see which table entry
// was chosen and in what order.
class BaseTarget : public CCmdTarget {
    VL_RUNTIME_CLASS(BaseTarget, CCmdTarget)
public:
    const CommandMap* GetCommandMap() const override
    {
        // The table is a function-local static: built on the first call, shared by all objects of
        // the class and valid for the rest of the program, so handing out its address is fine.
        // Passing the base class's table to the builder forms the chain that a lookup follows when
        // this table has no match.
        static const CommandMap map = CommandMapBuilder<BaseTarget>(CCmdTarget::GetCommandMap())
                                          .OnCommand(100, &BaseTarget::OnBase)
                                          .OnCommand(101, &BaseTarget::OnBaseShadowed)
                                          .Build();
        return &map;
    }
    void OnBase() { g_calls.push_back("base 100"); }
    // Must not run for a DerivedTarget. "base 101" in the log would mean that the base table was
    // searched before the derived one.
    void OnBaseShadowed() { g_calls.push_back("base 101"); }
};

class DerivedTarget : public BaseTarget {
    VL_RUNTIME_CLASS(DerivedTarget, BaseTarget)
public:
    const CommandMap* GetCommandMap() const override
    {
        // The search starts here and falls back to BaseTarget: 101 is found in this table, while
        // 100 has only an update entry here, so its command still comes from the base. 206 lies in
        // the command range and also has an update entry; 600 has an update entry but no command.
        static const CommandMap map = CommandMapBuilder<DerivedTarget>(BaseTarget::GetCommandMap())
                                          .OnCommand(101, &DerivedTarget::OnShadow)
                                          .OnCommandRange(200, 209, &DerivedTarget::OnRange)
                                          .OnCommandEx(300, &DerivedTarget::OnPassing)
                                          .OnUpdate(100, &DerivedTarget::OnUpdate100)
                                          .OnUpdate(206, &DerivedTarget::OnUpdateCheckOnly)
                                          .OnUpdate(600, &DerivedTarget::OnUpdateCheckOnly)
                                          .OnControl(EN_CHANGE, 400, &DerivedTarget::OnEditChange)
                                          .OnNotify(-2, 500, &DerivedTarget::OnClickNotify)
                                          .Build();
        return &map;
    }
    void OnShadow() { g_calls.push_back("derived 101"); }
    void OnRange(UINT id) { g_calls.push_back("range " + std::to_string(id)); }
    // Returning FALSE from this kind of handler lets the command count as unhandled, so OnCmdMsg
    // reports FALSE although the handler has run.
    BOOL OnPassing(UINT) { g_calls.push_back("passing 300"); return FALSE; }
    void OnUpdate100(CCmdUI* ui) { ui->Enable(FALSE); }
    // Sets the check mark and leaves the enabled state to the framework.
    void OnUpdateCheckOnly(CCmdUI* ui) { ui->SetCheck(1); }
    void OnEditChange() { g_calls.push_back("edit change"); }
    void OnClickNotify(NMHDR* header, LRESULT* result)
    {
        g_calls.push_back("notify from " + std::to_string(header->idFrom));
        *result = 42;
    }
};

TEST(FrameworkCommandMap, TablesChainToTheBaseAndTheMostDerivedEntryWins)
{
    // g_calls is shared by the whole program, so each check empties it first; otherwise calls from
    // earlier steps would show up in the comparison.
    g_calls.clear();
    DerivedTarget t;
    // A null call means that nothing may be logged. It is kept apart from handled because 300 logs
    // a call and is still reported as unhandled.
    struct Case {
        UINT id;
        int code;
        BOOL handled;
        const char* call;
    };
    // Both ends of the range belong to it, so 200 and 209 are handled and 210 is not. The code is
    // part of the key as well: 400 answers EN_CHANGE but not CN_COMMAND, and 401 with the right
    // code finds nothing.
    const Case cases[] = {
        {100, CN_COMMAND, TRUE, "base 100"},
        {101, CN_COMMAND, TRUE, "derived 101"},
        {200, CN_COMMAND, TRUE, "range 200"},
        {209, CN_COMMAND, TRUE, "range 209"},
        {210, CN_COMMAND, FALSE, nullptr},
        {300, CN_COMMAND, FALSE, "passing 300"},
        {400, EN_CHANGE, TRUE, "edit change"},
        {400, CN_COMMAND, FALSE, nullptr},
        {401, EN_CHANGE, FALSE, nullptr},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        EXPECT_EQ(t.OnCmdMsg(c.id, c.code, nullptr, nullptr), c.handled) << c.id;
        if (c.call != nullptr)
            EXPECT_EQ(g_calls, std::vector<std::string>{c.call}) << c.id;
        else
            EXPECT_TRUE(g_calls.empty()) << c.id;
    }

    // Asking whether a handler exists runs nothing.
    g_calls.clear();
    // With a handler-info object, OnCmdMsg fills in who would handle the command and does not call
    // it. 205 appears in no entry by itself; it matches through the range 200 to 209.
    AFX_CMDHANDLERINFO info;
    EXPECT_TRUE(t.OnCmdMsg(205, CN_COMMAND, nullptr, &info));
    EXPECT_EQ(info.pTarget, &t);
    EXPECT_TRUE(g_calls.empty());

    // Update handlers get the command-update object.
    struct Recorder : CCmdUI {
        // Starts at -1 so that an Enable that was not called can be told from one called with 0 or
        // 1.
        int enabled = -1;
        // Overriding Enable takes the place of a real menu item or control, so the tests can see
        // the decision without any window.
        void Enable(BOOL on) override { enabled = on; }
    } ui;
    ui.m_nID = 100;
    // The update entry for 100 is in the derived table although its command entry is in the base;
    // the handler calls Enable(FALSE), which leaves 0 in the recorder.
    EXPECT_TRUE(t.OnCmdMsg(100, CN_UPDATE_COMMAND_UI, &ui, nullptr));
    EXPECT_EQ(ui.enabled, 0);
    // No update handler: with auto-disable, the command's own handler
    // decides.
    Recorder other;
    other.m_nID = 205;
    // FALSE says that no update handler was found. Enable is called all the same, with TRUE,
    // because 205 has a command handler through the range.
    EXPECT_FALSE(other.DoUpdate(&t, TRUE));
    EXPECT_EQ(other.enabled, 1);
    Recorder orphan;
    // No table lists 999, neither for a command nor for an update, so auto-disable turns the item
    // off and the recorder holds 0.
    orphan.m_nID = 999;
    orphan.DoUpdate(&t, TRUE);
    EXPECT_EQ(orphan.enabled, 0);
}

// A menu item whose update handler only sets its check mark is enabled by
// whether someone carries the command out, as an item without an update
// handler is; a grey it took while another window was active does not stay.
TEST(FrameworkCommandMap, AnUpdateThatOnlyChecksLeavesTheEnablingToTheCommandsHandler)
{
    DerivedTarget t;
    HMENU menu = CreatePopupMenu();
    ASSERT_NE(menu, nullptr);
    // The first item starts grey and its command has a handler, so the update has to take the grey
    // away. The second starts enabled and has no command handler, so the update has to grey it.
    // Both begin in the opposite state to the expected one, and an update that left the enabling
    // alone would fail on both.
    AppendMenu(menu, MF_STRING | MF_GRAYED, 206, "handled");
    AppendMenu(menu, MF_STRING, 600, "not handled");
    for (UINT index : {0u, 1u}) {
        CCmdUI ui;
        // The item is addressed by menu and zero-based position, and the id is read from the menu
        // itself so that the update handler is looked up for the item actually shown there.
        ui.m_pMenu = menu;
        ui.m_nIndex = index;
        ui.m_nIndexMax = 2;
        ui.m_nID = GetMenuItemID(menu, static_cast<int>(index));
        EXPECT_TRUE(ui.DoUpdate(&t, TRUE)) << index;
    }
    // Masking with both flags checks two things at once: the check mark is set and the grey is
    // gone.
    EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION) & (MF_GRAYED | MF_CHECKED), static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION) & (MF_GRAYED | MF_CHECKED),
              static_cast<UINT>(MF_GRAYED | MF_CHECKED));
    DestroyMenu(menu);
}

// ---- Window objects -------------------------------------------------------------------

class PanelWnd : public CWnd {
    VL_RUNTIME_CLASS(PanelWnd, CWnd)
public:
    // Log of the messages in the order they arrived. Tests clear it before a step so that the
    // comparison covers that step alone.
    std::vector<std::string> seen;
    // Points at a flag outside the object, so the test can learn of the end of the window; null
    // when a test does not care.
    bool* destroyed = nullptr;
    // The title goes into a std::string, so windows of this class must be created with a non-null
    // name.
    int OnCreate(CREATESTRUCT* cs) override
    {
        seen.push_back("create " + std::string(cs->lpszName));
        return CWnd::OnCreate(cs);
    }
    // The width and height reported here are those of the client area, not of the whole window;
    // the test compares them with GetClientRect.
    void OnSize(UINT, int cx, int cy) override { seen.push_back("size " + std::to_string(cx) + "x" + std::to_string(cy)); }
    const CommandMap* GetCommandMap() const override
    {
        static const CommandMap map = CommandMapBuilder<PanelWnd>(CWnd::GetCommandMap())
                                          .OnCommand(IDOK, &PanelWnd::OnOk)
                                          .OnNotify(-2, 500, &PanelWnd::OnClick)
                                          .Build();
        return &map;
    }
    void OnOk() { seen.push_back("ok clicked"); }
    // The value stored through result is what the sender of WM_NOTIFY gets back from SendMessage,
    // here 7.
    void OnClick(NMHDR* header, LRESULT* result)
    {
        seen.push_back("notify " + std::to_string(header->code));
        *result = 7;
    }
    // Only sets the flag and does not delete the object: the tests keep their PanelWnd objects on
    // the stack, so a delete here would free memory that was not allocated.
    void PostNcDestroy() override
    {
        if (destroyed != nullptr)
            *destroyed = true;
    }
};

class FrameworkWnd : public ::testing::Test {
protected:
    // Runs even after a failed ASSERT has left a test early, so windows still open then do not
    // leak into the next test.
    void TearDown() override { vl::platform::test::ResetWindowSystem(); }
    vl::platform::test::UiDriver ui;
};

TEST_F(FrameworkWnd, MessagesReachTheObjectAndTheHandleMapFollowsTheWindow)
{
    // Declared before the panel, so the flag outlives the object that holds a pointer to it.
    bool destroyed = false;
    PanelWnd panel;
    panel.destroyed = &destroyed;
    ASSERT_TRUE(panel.CreateEx(0, nullptr, "Panel", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                               nullptr));
    // Only the first entry is compared, since a visible window may log sizes after its creation.
    EXPECT_EQ(panel.seen.front(), "create Panel");
    EXPECT_EQ(CWnd::FromHandlePermanent(panel.m_hWnd), &panel);
    EXPECT_EQ(CWnd::FromHandle(panel.m_hWnd), &panel);
    panel.seen.clear();
    // The new size differs from the 300 by 200 of the creation, so a size message is due. The last
    // entry is checked, as more than one may come.
    panel.MoveWindow(10, 10, 250, 150);
    ASSERT_FALSE(panel.seen.empty());
    CRect client;
    panel.GetClientRect(&client);
    EXPECT_EQ(panel.seen.back(), "size " + std::to_string(client.Width()) + "x" + std::to_string(client.Height()));

    // A button of the layer's own class: clicks come as commands.
    vl::platform::RegisterControlClasses();
    // A plain CWnd is enough for the button; its id is IDOK, so the click reaches the panel's
    // table as that command.
    CWnd button;
    ASSERT_TRUE(button.Create("BUTTON", "OK", WS_VISIBLE | BS_PUSHBUTTON, CRect(5, 5, 80, 30), &panel, IDOK));
    EXPECT_EQ(CWnd::FromHandlePermanent(button.m_hWnd), &button);
    EXPECT_EQ(button.GetDlgCtrlID(), IDOK);
    panel.seen.clear();
    // The click is only input until the queue is pumped; PumpUntilIdle delivers it and the command
    // that follows. The exact comparison below also shows that the command came once and not
    // twice.
    ui.Click(button.m_hWnd, 10, 10);
    ui.PumpUntilIdle();
    EXPECT_EQ(panel.seen, std::vector<std::string>{"ok clicked"});

    // WM_NOTIFY goes to the notification table with its result.
    NMHDR header{button.m_hWnd, 500, static_cast<UINT>(-2)};
    panel.seen.clear();
    // The log shows the code as an unsigned number: -2 in 32 bits is 4294967296 - 2 = 4294967294.
    // The table entry written as -2 still matches it.
    EXPECT_EQ(panel.SendMessage(WM_NOTIFY, 500, reinterpret_cast<LPARAM>(&header)), 7);
    EXPECT_EQ(panel.seen, std::vector<std::string>{"notify 4294967294"});

    // Windows the framework did not make get temporary objects.
    HWND foreign = CreateWindow("STATIC", "x", WS_CHILD, 0, 0, 10, 10, panel.m_hWnd, nullptr, nullptr, nullptr);
    // FromHandle makes an object on demand, but that object does not enter the permanent map, so
    // the permanent lookup below still finds nothing. Its parent does have a permanent object, and
    // GetParent returns exactly that one.
    CWnd* temp = CWnd::FromHandle(foreign);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(foreign), nullptr);
    EXPECT_EQ(temp->GetParent(), &panel);
    // Deletes the temporary objects, so temp must not be used from here on.
    CWnd::DeleteTempMap();
    EXPECT_TRUE(IsWindow(foreign)); // the temporary object never owned it

    // The handle is copied first because DestroyWindow clears m_hWnd, and the map still has to be
    // asked about the old value.
    HWND h = panel.m_hWnd;
    panel.DestroyWindow();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(panel.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
}

// A frame that counts its deletions and can refuse WM_CREATE.
int g_framesDeleted = 0;
class CountedFrame : public CFrameWnd {
public:
    explicit CountedFrame(bool refuse) : refuse_(refuse) {}
    ~CountedFrame() override { ++g_framesDeleted; }
    // -1 from OnCreate makes the window system give up the creation, after the window has already
    // come into being.
    int OnCreate(CREATESTRUCT* cs) override { return refuse_ ? -1 : CFrameWnd::OnCreate(cs); }

private:
    bool refuse_;
};

TEST_F(FrameworkWnd, AFrameWhoseCreationFailsIsDeletedOnce)
{
    struct Case {
        const char* name;
        bool refuse;
        const char* className;
        const char* menu;
    };
    // The failures differ in kind: one is refused by the frame's own handler, one names a window
    // class that is not registered, one a menu that cannot be found. The cleanup has to be the
    // same for each.
    const Case cases[] = {
        {"refused in WM_CREATE", true, nullptr, nullptr},
        {"no such window class", false, "NoSuchClass", nullptr},
        {"no such menu", false, nullptr, "NoSuchMenu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_framesDeleted = 0;
        // The frame is on the heap and a failed Create deletes it. The pointer dangles after the
        // call, so the test reads only the global counter: 0 would be a leak, 2 a double delete.
        auto* frame = new CountedFrame(c.refuse);
        EXPECT_FALSE(frame->Create(c.className, "Failing", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 100), nullptr, c.menu));
        EXPECT_EQ(g_framesDeleted, 1);
    }
}

TEST_F(FrameworkWnd, AnObjectThatGoesFirstTakesItsWindowWithIt)
{
    HWND h = nullptr;
    {
        // The inner block ends the object while its window still exists; the handle lives outside
        // so that it can be checked afterwards.
        PanelWnd panel;
        ASSERT_TRUE(panel.CreateEx(0, nullptr, "Short", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr));
        h = panel.m_hWnd;
    }
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
}

TEST_F(FrameworkWnd, CentringKeepsTheWindowOnTheScreen)
{
    // A dialog centred over a small window near a screen edge (the main
    // window restored small at the top left) stays whole on the screen.
    RECT screen{};
    // The work area supplies the right and bottom edges for the table below, so the test does not
    // depend on one screen size.
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &screen, 0));
    struct Case {
        const char* what;
        RECT owner;
        SIZE size;
        POINT expected;
    };
    // Worked through for the first row: the owner's centre is (400, 300), and taking off half of
    // 200 by 100 gives (300, 250). In the second, the centre (150, 100) less (250, 200) would be
    // (-100, -100), which is moved to (0, 0). In the third, the box would reach 100 pixels past
    // both edges and is pushed back until its right and bottom edges meet them.
    const Case cases[] = {
        {"room around", {200, 150, 600, 450}, {200, 100}, {300, 250}},
        {"off the left and the top", {0, 0, 300, 200}, {500, 400}, {0, 0}},
        {"off the right and the bottom", {screen.right - 300, screen.bottom - 200, screen.right, screen.bottom},
         {500, 400}, {screen.right - 500, screen.bottom - 400}},
        // Larger than the screen: its top-left corner stays in reach.
        {"larger than the screen", {0, 0, 300, 200}, {screen.right + 100, screen.bottom + 50}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelWnd owner;
        // CreateEx wants width and height where the table holds edges, hence the subtractions.
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_OVERLAPPED, c.owner.left, c.owner.top,
                                   c.owner.right - c.owner.left, c.owner.bottom - c.owner.top, nullptr, nullptr));
        PanelWnd box;
        // For a popup the parent argument names the owner, and that is the window the box is
        // centred over.
        ASSERT_TRUE(box.CreateEx(0, nullptr, "Box", WS_POPUP, 0, 0, c.size.cx, c.size.cy, owner.m_hWnd, nullptr));
        box.CenterWindow();
        RECT r{};
        box.GetWindowRect(&r);
        EXPECT_EQ(r.left, c.expected.x);
        EXPECT_EQ(r.top, c.expected.y);
    }
    // A child stays within its parent's client area.
    PanelWnd parent;
    // A popup without border or caption has a client area equal to its window, here x 100 to 400
    // and y 100 to 300 on the screen.
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "Parent", WS_POPUP, 100, 100, 300, 200, nullptr, nullptr));
    PanelWnd child;
    ASSERT_TRUE(child.CreateEx(0, nullptr, "Child", WS_CHILD, 0, 0, 400, 100, parent.m_hWnd, nullptr));
    // Vertically (200 - 100) / 2 = 50, which is 150 on the screen. Horizontally (300 - 400) / 2 =
    // -50 would start left of the parent, so the child is held at 0, which is 100 on the screen.
    child.CenterWindow();
    RECT r{};
    child.GetWindowRect(&r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 150);
}

TEST_F(FrameworkWnd, TheMainWindowIsTheWindowSystemsRecord)
{
    CWinApp app("Main window");
    PanelWnd first;
    PanelWnd second;
    ASSERT_TRUE(first.CreateEx(0, nullptr, "First", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr));
    ASSERT_TRUE(second.CreateEx(0, nullptr, "Second", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr));
    // Creating windows does not appoint a main window; that takes an explicit assignment.
    EXPECT_EQ(app.m_pMainWnd, nullptr);

    // Naming it through the framework names it for the window system...
    app.m_pMainWnd = &first;
    EXPECT_EQ(vl::platform::GetMainWindow(), first.m_hWnd);
    EXPECT_EQ(AfxGetMainWnd(), &first);
    // ...and the other way round.
    vl::platform::SetMainWindow(second.m_hWnd);
    // The member follows a change made outside the framework, so it must not be treated as an
    // ordinary stored pointer: each read gives the current state of the window system's record.
    EXPECT_EQ(app.m_pMainWnd, &second);
    EXPECT_EQ(AfxGetMainWnd(), &second);

    // A window without a framework object, or one that is gone, is no
    // object for the framework.
    vl::platform::RegisterControlClasses();
    HWND plain = CreateWindow("STATIC", "x", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    vl::platform::SetMainWindow(plain);
    // The record keeps the bare handle while the framework's side reads as null, so the two can
    // differ without either being wrong.
    EXPECT_EQ(vl::platform::GetMainWindow(), plain);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    app.m_pMainWnd = &second;
    // The C++ object second is still alive here; only its window is gone, and that alone makes the
    // main window read as null.
    second.DestroyWindow();
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    app.m_pMainWnd = nullptr;
    EXPECT_EQ(vl::platform::GetMainWindow(), nullptr);
}

// ---- Strings -----------------------------------------------------------------------------

TEST(FrameworkString, PiecesSearchAndFormatting)
{
    // Positions for the checks below: V is 0, the two l are 2 and 3, the dot is 7, and the length
    // is 11.
    CString s("Velluna.pic");
    EXPECT_STREQ(s.Left(3), "Vel");
    // Counts past the end are cut to the length, and a start past the end gives an empty string. A
    // negative start counts as 0 with the count kept, so Mid(-3, 2) is "Ve".
    EXPECT_STREQ(s.Left(99), "Velluna.pic");
    EXPECT_STREQ(s.Right(4), ".pic");
    EXPECT_STREQ(s.Mid(2, 3), "llu");
    EXPECT_STREQ(s.Mid(20), "");
    EXPECT_STREQ(s.Mid(-3, 2), "Ve");
    EXPECT_EQ(s.Find('.'), 7);
    EXPECT_EQ(s.Find("lu"), 3);
    EXPECT_EQ(s.Find('z'), -1);
    // A start position beyond the text finds nothing and does not read past the end.
    EXPECT_EQ(s.Find('l', 99), -1);
    EXPECT_EQ(s.ReverseFind('l'), 3);
    EXPECT_EQ(s.CompareNoCase("VELLUNA.PIC"), 0);
    CString t = "  a&b&c  ";
    t.Trim();
    // Returns the number of replacements. The inserted text is not searched again; otherwise
    // replacing "&" with "&&" would never end.
    EXPECT_EQ(t.Replace("&", "&&"), 2);
    EXPECT_STREQ(t, "a&&b&&c");
    CString f;
    f.Format("%s%d:%03d", "Image", 3, 7);
    EXPECT_STREQ(f, "Image3:007");
    // The buffer is written directly, so the string learns its new length only in ReleaseBuffer,
    // which takes it from the terminating zero: the length drops from 10 to 2.
    char* buffer = f.GetBuffer(40);
    std::snprintf(buffer, 40, "%s", "ab");
    f.ReleaseBuffer();
    EXPECT_EQ(f.GetLength(), 2);
}

// ---- Archives ------------------------------------------------------------------------------

class FrameworkArchive : public ::testing::Test {
protected:
    std::string Path() const { return home_.Folder() + "archive.bin"; }
    vl::test::SettingsHome home_;
};

TEST_F(FrameworkArchive, ValuesComeBackAsStoredInLittleEndianOrder)
{
    // Together with "hi", the lengths 2, 300 and 70000 bring out the three forms in which a
    // string's length is stored.
    std::string longText(300, 'x');
    std::string hugeText(70000, 'y');
    {
        // The inner block ends the writing file before the same path is read back below.
        CFile file;
        ASSERT_TRUE(file.Open(Path().c_str(), CFile::modeCreate | CFile::modeWrite));
        CArchive ar(&file, CArchive::store);
        // The casts choose the operator and with it the number of bytes written, so changing a
        // type here moves everything behind it in the file.
        ar << static_cast<BYTE>(0xAB) << static_cast<WORD>(0x1234) << static_cast<LONG>(-2)
           << static_cast<DWORD>(0xA1B2C3D4) << 1.5f << -0.25 << CString("hi") << CString(longText)
           << CString(hugeText);
        // Closing the archive hands its remaining data to the file, so it has to come before the
        // file goes.
        ar.Close();
    }
    std::string bytes = vl::test::SettingsHome::ReadFile(Path());
    // byte, word, long, dword as they lie in the file
    EXPECT_EQ(bytes.substr(0, 11), std::string("\xAB\x34\x12\xFE\xFF\xFF\xFF\xD4\xC3\xB2\xA1", 11));
    // "hi": one length byte; 300 characters: 0xFF and a word; 70000: 0xFF, 0xFFFF and a dword
    EXPECT_EQ(bytes.substr(23, 3), std::string("\x02hi", 3));
    // The numbers take 11 bytes, the float 4 and the double 8, so "hi" starts at 23 and this
    // string at 26. 300 is 0x012C, stored low byte first as 2C 01.
    EXPECT_EQ(bytes.substr(26, 3), std::string("\xFF\x2C\x01", 3));
    // 26 + 3 length bytes + 300 characters = 329. 70000 is 0x00011170, stored as 70 11 01 00. The
    // explicit length 7 is needed because the expected bytes end in a zero.
    EXPECT_EQ(bytes.substr(329, 7), std::string("\xFF\xFF\xFF\x70\x11\x01\x00", 7));

    CFile file;
    ASSERT_TRUE(file.Open(Path().c_str(), CFile::modeRead));
    CArchive ar(&file, CArchive::load);
    BYTE b;
    WORD w;
    LONG l;
    DWORD d;
    float fl;
    double db;
    CString s1, s2, s3;
    // The file holds no type marks, so the reads have to repeat the order and the types of the
    // writes.
    ar >> b >> w >> l >> d >> fl >> db >> s1 >> s2 >> s3;
    EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(l, -2);
    EXPECT_EQ(d, 0xA1B2C3D4u);
    // 1.5 and -0.25 have exact binary forms, so plain equality is right here.
    EXPECT_EQ(fl, 1.5f);
    EXPECT_EQ(db, -0.25);
    EXPECT_STREQ(s1, "hi");
    EXPECT_EQ(s2.str(), longText);
    EXPECT_EQ(s3.str(), hugeText);
    // All bytes are used up by now; one more read has to throw instead of leaving b with a made-up
    // value.
    EXPECT_THROW(ar >> b, CArchiveException);
}

TEST_F(FrameworkArchive, DamagedFilesThrowInsteadOfReadingPastTheEnd)
{
    // The lengths are given explicitly because the bytes are not plain text. The first literal is
    // split in two since a, b and c are hex digits and would otherwise be taken into the \x05
    // escape. In the third, FF and FFFF announce a four-byte length, which is 0x7FFFFFFF.
    const std::string cases[] = {
        std::string("\x05" "abc", 4),                          // string shorter than its length
        std::string("\xFF\x10", 2),                            // length word cut off
        std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 7),        // claims 2 GB
        std::string(),                                         // nothing at all
    };
    for (const std::string& bytes : cases) {
        vl::test::SettingsHome::WriteFile(Path(), bytes);
        CFile file;
        ASSERT_TRUE(file.Open(Path().c_str(), CFile::modeRead));
        CArchive ar(&file, CArchive::load);
        CString s;
        // The exception type matters: trying to allocate the claimed 2 GB first could fail with a
        // different exception, or not at all.
        EXPECT_THROW(ar >> s, CArchiveException) << bytes.size();
    }
}

// ---- Scroll views --------------------------------------------------------------------------

class PlaneView : public CScrollView {
    // The frame creates the view from its run-time class, so this line and a default constructor
    // are both needed.
    VL_RUNTIME_CLASS(PlaneView, CScrollView)
public:
    void OnDraw(CDC* dc) override
    {
        // A red square at document position (500, 400).
        dc->FillSolidRect(500, 400, 10, 10, RGB(255, 0, 0));
    }
    void OnInitialUpdate() override
    {
        SetScrollSizes(MM_TEXT, CSize(2000, 1500), CSize(200, 100), CSize(20, 10));
        CScrollView::OnInitialUpdate();
    }
};

// A 400 x 300 frame showing a PlaneView; null when it cannot be made.
CFrameWnd* OpenPlaneFrame()
{
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(PlaneView);
    auto* frame = new CFrameWnd;
    // A failed Create has already deleted the frame, so returning null leaks nothing, and deleting
    // it here would be a second delete.
    if (!frame->Create(nullptr, "Plane", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, nullptr, 0,
                       &context))
        return nullptr;
    // This is what makes the view's OnInitialUpdate run; before it the view has no scroll sizes.
    frame->InitialUpdateFrame(nullptr, TRUE);
    return frame;
}

TEST_F(FrameworkWnd, AScrollViewDrawsInDocumentCoordinates)
{
    CFrameWnd* frame = OpenPlaneFrame();
    ASSERT_NE(frame, nullptr);
    // The cast is unchecked and relies on OpenPlaneFrame naming PlaneView as the view class.
    auto* view = static_cast<PlaneView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    CRect client;
    view->GetClientRect(&client);
    EXPECT_EQ(view->GetScrollLimit(SB_HORZ), 2000 - client.Width());

    struct Case {
        UINT bar;
        UINT code;
        CPoint expected;
    };
    // The rows build on each other, so their order matters: 0 + 10, then + 100 gives 110 down; 0 +
    // 200, then - 20 gives 180 across; then up to 0 while 180 stays. The last row goes to the far
    // limit, which is the plane's width less the visible width.
    const Case cases[] = {
        {WM_VSCROLL, SB_LINEDOWN, CPoint(0, 10)},
        {WM_VSCROLL, SB_PAGEDOWN, CPoint(0, 110)},
        {WM_HSCROLL, SB_PAGERIGHT, CPoint(200, 110)},
        {WM_HSCROLL, SB_LINELEFT, CPoint(180, 110)},
        {WM_VSCROLL, SB_TOP, CPoint(180, 0)},
        {WM_VSCROLL, SB_LINEUP, CPoint(180, 0)}, // stops at the edge
        {WM_HSCROLL, SB_RIGHT, CPoint(2000 - client.Width(), 0)},
    };
    for (const Case& c : cases) {
        view->SendMessage(c.bar, MAKEWPARAM(static_cast<WORD>(c.code), 0), 0);
        EXPECT_EQ(view->GetScrollPosition(), c.expected) << c.code;
    }
    view->ScrollToPosition(CPoint(450, 350));
    EXPECT_EQ(view->GetScrollPosition(), CPoint(450, 350));
    // Invalidate only marks the area; UpdateWindow paints it at once, so the pixels read below are
    // current.
    view->Invalidate();
    view->UpdateWindow();
    CClientDC dc(view);
    // This device context is used in client pixels. With the view at (450, 350) the square at
    // (500, 400) appears at (50, 50) and is 10 wide, so (55, 55) is inside it and (45, 45) is
    // outside.
    EXPECT_EQ(dc.GetPixel(55, 55), RGB(255, 0, 0));
    EXPECT_NE(dc.GetPixel(45, 45), RGB(255, 0, 0));
    frame->DestroyWindow();
}

TEST_F(FrameworkWnd, AScrollViewShowsBarsWhileThePlaneIsLargerThanTheWindow)
{
    CFrameWnd* frame = OpenPlaneFrame();
    ASSERT_NE(frame, nullptr);
    auto* view = static_cast<PlaneView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    // Reads the style afresh on each call, since the view switches the bars on and off through it.
    auto bars = [&] { return static_cast<DWORD>(view->GetStyle()) & (WS_HSCROLL | WS_VSCROLL); };
    EXPECT_EQ(bars(), static_cast<DWORD>(WS_HSCROLL | WS_VSCROLL));
    // The bars measure the plane in device units, a page the client area.
    CRect client;
    view->GetClientRect(&client);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    ASSERT_TRUE(::GetScrollInfo(view->GetSafeHwnd(), SB_VERT, &info));
    // The range starts at 0 and includes its end, so 1500 pixels give a maximum of 1499.
    EXPECT_EQ(info.nMax, 1499);
    EXPECT_EQ(info.nPage, static_cast<UINT>(client.Height()));
    // The thumb follows the position, whichever way it moves.
    view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
    EXPECT_EQ(::GetScrollPos(view->GetSafeHwnd(), SB_VERT), 100);
    view->ScrollToPosition(CPoint(30, 40));
    EXPECT_EQ(::GetScrollPos(view->GetSafeHwnd(), SB_HORZ), 30);
    EXPECT_EQ(::GetScrollPos(view->GetSafeHwnd(), SB_VERT), 40);
    // A plane that fits needs no bars, and the position goes back to 0.
    view->SetScrollSizes(MM_TEXT, CSize(100, 80));
    EXPECT_EQ(bars(), 0u);
    EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 0));
    // Only the wide plane gets a horizontal bar.
    view->SetScrollSizes(MM_TEXT, CSize(1000, 80));
    EXPECT_EQ(bars(), static_cast<DWORD>(WS_HSCROLL));
    frame->DestroyWindow();
}

TEST_F(FrameworkWnd, AScrollViewDropsBarsWhenThePlaneFitsTheWindowWithoutThem)
{
    CFrameWnd* frame = OpenPlaneFrame();
    ASSERT_NE(frame, nullptr);
    auto* view = static_cast<PlaneView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    auto bars = [&] { return static_cast<DWORD>(view->GetStyle()) & (WS_HSCROLL | WS_VSCROLL); };
    ASSERT_EQ(bars(), static_cast<DWORD>(WS_HSCROLL | WS_VSCROLL));
    CRect client;
    view->GetClientRect(&client);
    // The client area was measured with both bars present, so adding their thickness gives the
    // area without them. The vertical bar takes away width and the horizontal one height.
    const int wholeWidth = client.Width() + ::GetSystemMetrics(SM_CXVSCROLL);
    const int wholeHeight = client.Height() + ::GetSystemMetrics(SM_CYHSCROLL);
    // Exactly the size of the window without bars: everything shows, no bar.
    view->SetScrollSizes(MM_TEXT, CSize(wholeWidth, wholeHeight));
    // Both bars are still on when the new size arrives, and the plane is larger than the client
    // area they leave. Judging the fit by that area would keep them for good; it has to be judged
    // by the window without bars.
    EXPECT_EQ(bars(), 0u);
    view->GetClientRect(&client);
    EXPECT_EQ(client.Width(), wholeWidth);
    EXPECT_EQ(client.Height(), wholeHeight);
    // One pixel taller: the vertical bar takes width, so both are needed.
    view->SetScrollSizes(MM_TEXT, CSize(wholeWidth, wholeHeight + 1));
    EXPECT_EQ(bars(), static_cast<DWORD>(WS_HSCROLL | WS_VSCROLL));
    // And back: the bars go again.
    view->SetScrollSizes(MM_TEXT, CSize(wholeWidth, wholeHeight));
    EXPECT_EQ(bars(), 0u);
    frame->DestroyWindow();
}

} // namespace

namespace {

// ---- Pointer lists --------------------------------------------------------------------------

TEST(FrameworkPtrList, PositionsWalkInsertAndRemove)
{
    // The list holds plain pointers and owns nothing, so these locals must outlive it. The values
    // only serve to make the order readable.
    int a = 1, b = 2, c = 3, d = 4;
    CPtrList list;
    list.AddTail(&b);
    list.AddHead(&a);
    // The position stays usable while other elements are added, which InsertBefore relies on.
    POSITION pc = list.AddTail(&c);
    list.InsertBefore(pc, &d); // a b d c
    // GetNext returns the element at pos and moves pos on, to null after the last one, so the loop
    // needs no step of its own.
    auto order = [&list]() {
        std::vector<int> out;
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
            out.push_back(*static_cast<int*>(list.GetNext(pos)));
        return out;
    };
    EXPECT_EQ(order(), (std::vector<int>{1, 2, 4, 3}));
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetAt(list.FindIndex(2)), &d);
    // Indexes run from 0 to 3 for four elements; the count itself and negative values give null.
    EXPECT_EQ(list.FindIndex(4), nullptr);
    EXPECT_EQ(list.FindIndex(-1), nullptr);
    EXPECT_EQ(list.Find(&d), list.FindIndex(2));
    list.RemoveAt(list.Find(&d));
    list.RemoveAt(list.GetHeadPosition());
    EXPECT_EQ(order(), (std::vector<int>{2, 3}));
    // Removing returns the stored pointer and leaves the object it points to alone.
    EXPECT_EQ(list.RemoveTail(), &c);
    EXPECT_EQ(list.RemoveHead(), &b);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    // On an empty list the head position is null, but removing throws, so callers check IsEmpty
    // first.
    EXPECT_THROW(list.RemoveHead(), std::out_of_range);
    list.AddTail(&a);
    // Inserting after the tail makes the new element the tail, in a list that had been emptied and
    // is used again.
    list.InsertAfter(list.GetTailPosition(), &b);
    EXPECT_EQ(order(), (std::vector<int>{1, 2}));
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
}

} // namespace
