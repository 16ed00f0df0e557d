// A small multiple-document program built on the framework, run headless:
// two document kinds with their own menus, commands routed from the active
// view up to the application, menu state set by update handlers, the save
// question when a changed document closes, the recent-file list across a
// restart and a file named on the command line.
#include "platform/framework/Archive.h"
#include "platform/framework/Dc.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/Mdi.h"
#include "platform/framework/Menu.h"
#include "platform/framework/Module.h"
#include "platform/framework/RecentFileList.h"
#include "platform/framework/View.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Files.h"
#include "platform/win/Folders.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Menu.h"
#include "platform/win/Registry.h"
#include "platform/win/Resources.h"
#include "platform/win/Surface.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/TestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr UINT kMdiMainResource = 7100;
constexpr UINT kPictureResource = 7101;
constexpr UINT kNoteResource = 7102;
constexpr UINT ID_MDI_GRID = 40001;
constexpr UINT ID_RULERS = 40002;
constexpr UINT ID_ORPHAN = 40003;
constexpr UINT ID_PROBE = 40004;
constexpr UINT ID_WRAP = 40101;
constexpr UINT ID_PASS = 40200; // every target sees it and lets it pass

// Answers the first menu pop-up that opens, and no later one, with `act`;
// the answer counts every menu pop-up that opens.
std::shared_ptr<int> OnFirstMenuPopup(vl::platform::test::UiDriver& ui, std::function<void(HWND)> act)
{
    auto popups = std::make_shared<int>(0);
    ui.SetResponder([popups, act = std::move(act)](HWND modal) {
        char cls[32] = {};
        GetClassName(modal, cls, sizeof cls);
        if (std::string(cls) != kMenuPopupClass || (*popups)++ > 0)
            return false;
        act(modal);
        return true;
    });
    return popups;
}

std::vector<std::string> g_route;

class PictureDoc : public CDocument {
    VL_RUNTIME_CLASS(PictureDoc, CDocument)
public:
    std::string content;
    bool rulers = false;
    // When set, reading stops after telling the user why.
    static inline const char* refuseWith = nullptr;

    void Serialize(CArchive& ar) override
    {
        if (!ar.IsStoring() && refuseWith != nullptr) {
            ::MessageBox(nullptr, refuseWith, "Sample", MB_OK);
            throw CArchiveException(CArchiveException::genericException);
        }
        if (ar.IsStoring()) {
            ar << CString(content);
        } else {
            CString text;
            ar >> text;
            content = text.str();
        }
    }

    const CommandMap* GetCommandMap() const override
    {
        static const CommandMap map = CommandMapBuilder<PictureDoc>(CDocument::GetCommandMap())
                                          .OnCommand(ID_RULERS, &PictureDoc::OnRulers)
                                          .OnUpdate(ID_RULERS, &PictureDoc::OnUpdateRulers)
                                          .OnCommandEx(ID_PASS, &PictureDoc::OnPass)
                                          .OnCommand(ID_FILE_PRINT_DIRECT, &PictureDoc::OnPrintDirect)
                                          .Build();
        return &map;
    }

    // What the last print at once found of the command line: its printer
    // name, "(none)" without one.
    static inline std::string printedTo;

private:
    void OnPrintDirect()
    {
        const CCommandLineInfo* info = AfxGetApp()->m_pCmdInfo;
        printedTo = info != nullptr ? info->m_strPrinterName.str() : "(none)";
    }
    void OnRulers() { rulers = !rulers; }
    void OnUpdateRulers(CCmdUI* ui) { ui->SetCheck(rulers ? 1 : 0); }
    BOOL OnPass(UINT) { g_route.push_back("document"); return FALSE; }
};

class PictureView : public CView {
    VL_RUNTIME_CLASS(PictureView, CView)
public:
    bool grid = false;
    int updates = 0;

    void OnDraw(CDC* dc) override
    {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, grid ? RGB(0, 0, 255) : RGB(255, 255, 255));
    }
    void OnUpdate(CView* sender, LPARAM hint, CObject* object) override
    {
        updates++;
        CView::OnUpdate(sender, hint, object);
    }

    const CommandMap* GetCommandMap() const override
    {
        static const CommandMap map = CommandMapBuilder<PictureView>(CView::GetCommandMap())
                                          .OnCommand(ID_MDI_GRID, &PictureView::OnGrid)
                                          .OnUpdate(ID_MDI_GRID, &PictureView::OnUpdateGrid)
                                          .OnCommandEx(ID_PASS, &PictureView::OnPass)
                                          .Build();
        return &map;
    }

private:
    void OnGrid() { grid = !grid; }
    void OnUpdateGrid(CCmdUI* ui) { ui->SetCheck(grid ? 1 : 0); }
    BOOL OnPass(UINT) { g_route.push_back("view"); return FALSE; }
};

class PictureFrame : public CMDIChildWnd {
    VL_RUNTIME_CLASS(PictureFrame, CMDIChildWnd)
public:
    // When set, making the frame fails after telling the user why.
    static inline const char* refuseWith = nullptr;
    // When set, the frame is never made lower than this (as a picture
    // frame keeps room for its picture).
    static inline int leastHeight = 0;
    void OnGetMinMaxInfo(MINMAXINFO* info) override
    {
        CMDIChildWnd::OnGetMinMaxInfo(info);
        info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, leastHeight);
    }
    int OnCreate(CREATESTRUCT* cs) override
    {
        if (refuseWith != nullptr) {
            ::MessageBox(nullptr, refuseWith, "Sample", MB_OK);
            return -1;
        }
        return CMDIChildWnd::OnCreate(cs);
    }

    const CommandMap* GetCommandMap() const override
    {
        static const CommandMap map = CommandMapBuilder<PictureFrame>(CMDIChildWnd::GetCommandMap())
                                          .OnCommandEx(ID_PASS, &PictureFrame::OnPass)
                                          .Build();
        return &map;
    }

private:
    BOOL OnPass(UINT) { g_route.push_back("child frame"); return FALSE; }
};

class NoteDoc : public CDocument {
    VL_RUNTIME_CLASS(NoteDoc, CDocument)
public:
    void Serialize(CArchive&) override {}
};

class NoteView : public CView {
    VL_RUNTIME_CLASS(NoteView, CView)
public:
    void OnDraw(CDC*) override {}
};

class MainFrame : public CMDIFrameWnd {
    VL_RUNTIME_CLASS(MainFrame, CMDIFrameWnd)
public:
    const CommandMap* GetCommandMap() const override
    {
        static const CommandMap map = CommandMapBuilder<MainFrame>(CMDIFrameWnd::GetCommandMap())
                                          .OnCommandEx(ID_PASS, &MainFrame::OnPass)
                                          .Build();
        return &map;
    }

private:
    BOOL OnPass(UINT) { g_route.push_back("main frame"); return FALSE; }
};

class SampleApp : public CWinApp {
public:
    SampleApp() : CWinApp("Sample") {}
    CMultiDocTemplate* pictures = nullptr;
    CMultiDocTemplate* notes = nullptr;
    std::function<void(LONG)> idleHook;

    BOOL OnIdle(LONG count) override
    {
        if (idleHook)
            idleHook(count);
        return CWinApp::OnIdle(count);
    }

    BOOL InitInstance() override
    {
        SetRegistryKey("Lumivane");
        LoadStdProfileSettings(4);
        pictures = new CMultiDocTemplate(kPictureResource, RUNTIME_CLASS(PictureDoc), RUNTIME_CLASS(PictureFrame),
                                         RUNTIME_CLASS(PictureView));
        AddDocTemplate(pictures);
        notes = new CMultiDocTemplate(kNoteResource, RUNTIME_CLASS(NoteDoc), RUNTIME_CLASS(CMDIChildWnd),
                                      RUNTIME_CLASS(NoteView));
        AddDocTemplate(notes);
        auto* main = new MainFrame;
        if (!main->LoadFrame(kMdiMainResource))
            return FALSE;
        m_pMainWnd = main;
        main->ShowWindow(SW_SHOW);
        return TRUE;
    }

    const CommandMap* GetCommandMap() const override
    {
        static const CommandMap map = CommandMapBuilder<SampleApp>(CWinApp::GetCommandMap())
                                          .OnCommandEx(ID_PASS, &SampleApp::OnPass)
                                          .OnCommand(ID_FILE_OPEN, &SampleApp::OnFileOpen)
                                          .Build();
        return &map;
    }

private:
    BOOL OnPass(UINT) { g_route.push_back("application"); return FALSE; }
};

class FrameworkMdiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_route.clear();
        module_ = LoadLibrary((vl::platform::ProgramFolder() + "vl_framework_test_resources.so").c_str());
        ASSERT_NE(module_, nullptr);
        AfxSetResourceHandle(module_);
    }
    void TearDown() override
    {
        app_.reset();
        vl::platform::test::ResetWindowSystem();
        AfxSetResourceHandle(nullptr);
        if (module_ != nullptr)
            FreeLibrary(module_);
    }

    SampleApp& Start(std::vector<const char*> args = {"sample"})
    {
        app_ = std::make_unique<SampleApp>();
        app_->SetCommandLine(static_cast<int>(args.size()), args.data());
        EXPECT_TRUE(app_->InitInstance());
        return *app_;
    }

    MainFrame* Main() { return static_cast<MainFrame*>(static_cast<CWnd*>(app_->m_pMainWnd)); }

    // The program's message loop (app.Run()) comes back once it is first
    // idle: keys queued before it pass through it as on a desktop.
    static void QuitAtFirstIdle(SampleApp& app)
    {
        app.idleHook = [](LONG count) {
            if (count == 1)
                PostQuitMessage(0);
        };
    }

    // Opens `count` new pictures; their frames, in the order made.
    // The view of a new document of `kind`.
    static HWND OpenView(CDocTemplate* kind)
    {
        CDocument* document = kind->OpenDocumentFile(nullptr);
        POSITION pos = document->GetFirstViewPosition();
        return document->GetNextView(pos)->m_hWnd;
    }
    std::vector<HWND> OpenPictureFrames(SampleApp& app, int count)
    {
        std::vector<HWND> frames;
        for (int i = 0; i < count; ++i)
            frames.push_back(::GetParent(OpenView(app.pictures)));
        return frames;
    }

    std::string WriteFile(const std::string& name, const std::string& content)
    {
        std::string path = home_.Folder() + name;
        std::ofstream out(path, std::ios::binary);
        // An archive string: one length byte, then the bytes.
        out << static_cast<char>(content.size()) << content;
        return path;
    }

    // A screen point on the frame where the hit test answers `hit`: the
    // rightmost on the caption's middle line (the icon's for an icon), for
    // the caption itself one near its left end.
    static POINT PointOn(HWND frame, int hit)
    {
        RECT outer{};
        ::GetWindowRect(frame, &outer);
        POINT top{0, 0};
        ::ClientToScreen(frame, &top);
        const int y = ::IsIconic(frame) ? (outer.top + outer.bottom) / 2 : (outer.top + top.y) / 2;
        for (int x = outer.right - 1; x >= outer.left; --x)
            if (::SendMessage(frame, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == hit &&
                (hit != HTCAPTION || x < outer.left + 60))
                return POINT{x, y};
        ADD_FAILURE() << "no point with hit " << hit;
        return POINT{outer.left, outer.top};
    }

    static std::vector<HWND> ChildFrames(HWND client)
    {
        std::vector<HWND> out;
        for (HWND h = GetWindow(client, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
            out.push_back(h);
        return out;
    }

    static std::string Text(HWND hwnd)
    {
        char buffer[256] = {};
        GetWindowText(hwnd, buffer, sizeof buffer);
        return buffer;
    }

    vl::test::SettingsHome home_;
    HMODULE module_ = nullptr;
    vl::platform::test::UiDriver ui;
    std::unique_ptr<SampleApp> app_;
};

TEST_F(FrameworkMdiTest, DocumentStringsSplitAtLineBreaks)
{
    SampleApp& app = Start();
    struct Case {
        CDocTemplate::DocStringIndex index;
        const char* expected;
    };
    const Case cases[] = {
        {CDocTemplate::windowTitle, ""},      {CDocTemplate::docName, "Picture"},
        {CDocTemplate::filterName, "Pictures (*.pic)"}, {CDocTemplate::filterExt, ".pic"},
        {CDocTemplate::regFileTypeName, "Sample Picture"},
    };
    for (const Case& c : cases) {
        CString text;
        app.pictures->GetDocString(text, c.index);
        EXPECT_STREQ(text, c.expected) << c.index;
    }
}

TEST_F(FrameworkMdiTest, TwoDocumentsOfEachKindMakeFourChildFramesWithTheirTemplatesMenus)
{
    SampleApp& app = Start();
    HWND main = Main()->m_hWnd;
    EXPECT_EQ(GetMenu(main), Main()->m_hMenuDefault);

    CDocument* p1 = app.pictures->OpenDocumentFile(nullptr);
    CDocument* p2 = app.pictures->OpenDocumentFile(nullptr);
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    EXPECT_STREQ(p1->GetTitle(), "Picture1");
    EXPECT_STREQ(p2->GetTitle(), "Picture2");
    EXPECT_EQ(GetMenu(main), app.pictures->m_hMenuShared);

    CDocument* n1 = app.notes->OpenDocumentFile(nullptr);
    CDocument* n2 = app.notes->OpenDocumentFile(nullptr);
    ASSERT_NE(n2, nullptr);
    EXPECT_STREQ(n1->GetTitle(), "Note1");
    EXPECT_EQ(GetMenu(main), app.notes->m_hMenuShared);
    EXPECT_EQ(ChildFrames(Main()->m_hWndMDIClient).size(), 4u);
    EXPECT_EQ(app.GetOpenDocumentCount(), 4);

    // The active child is the last one opened; its document names the
    // main window and the window list checks it.
    CMDIChildWnd* active = Main()->MDIGetActive();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->GetActiveDocument(), n2);
    EXPECT_EQ(Text(active->m_hWnd), "Note2");
    EXPECT_EQ(Text(main), "Note2 - Sample");
    HMENU windowMenu = GetSubMenu(app.notes->m_hMenuShared, 2);
    EXPECT_EQ(GetMenuItemCount(windowMenu), 1 + 1 + 4);
    EXPECT_EQ(GetMenuState(windowMenu, AFX_IDM_FIRST_MDICHILD + 3, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);

    // Activating a picture frame brings the picture menu back; choosing an
    // entry of the window list activates that frame.
    POSITION pos = p1->GetFirstViewPosition();
    CView* view = p1->GetNextView(pos);
    auto* frame = static_cast<CMDIChildWnd*>(view->GetParentFrame());
    frame->MDIActivate();
    EXPECT_EQ(Main()->MDIGetActive(), frame);
    EXPECT_EQ(GetMenu(main), app.pictures->m_hMenuShared);
    EXPECT_EQ(Text(main), "Picture1 - Sample");
    SendMessage(main, WM_COMMAND, AFX_IDM_FIRST_MDICHILD + 2, 0);
    EXPECT_EQ(Main()->MDIGetActive()->GetActiveDocument(), n1);

    // Maximise and restore carry over to the next active child.
    Main()->MDIGetActive()->MDIMaximize();
    BOOL maximized = FALSE;
    Main()->MDIGetActive(&maximized);
    EXPECT_TRUE(maximized);
    frame->MDIActivate();
    EXPECT_TRUE(IsZoomed(frame->m_hWnd));
    frame->MDIRestore();
    EXPECT_FALSE(IsZoomed(frame->m_hWnd));
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(FrameworkMdiTest, ADocumentFrameMadeWithoutATemplateHasNoView)
{
    Start();
    // Made directly, with no creation context: the MDI client's record is
    // not taken for one.
    auto* child = new CMDIChildWnd();
    ASSERT_TRUE(child->Create(nullptr, "Plain", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault,
                              Main()));
    EXPECT_EQ(child->GetActiveView(), nullptr);
    EXPECT_EQ(GetWindow(child->m_hWnd, GW_CHILD), nullptr);
    EXPECT_EQ(Main()->MDIGetActive(), child);
    child->MDIDestroy();
}

TEST_F(FrameworkMdiTest, CommandsGoFromTheActiveViewToTheApplication)
{
    SampleApp& app = Start();
    app.pictures->OpenDocumentFile(nullptr);
    SendMessage(Main()->m_hWnd, WM_COMMAND, ID_PASS, 0);
    std::vector<std::string> expected{"view", "document", "child frame", "main frame", "application"};
    EXPECT_EQ(g_route, expected);

    // A handled command stops where it is handled.
    auto* doc = static_cast<PictureDoc*>(Main()->MDIGetActive()->GetActiveDocument());
    auto* view = static_cast<PictureView*>(Main()->MDIGetActive()->GetActiveView());
    SendMessage(Main()->m_hWnd, WM_COMMAND, ID_MDI_GRID, 0);
    SendMessage(Main()->m_hWnd, WM_COMMAND, ID_RULERS, 0);
    EXPECT_TRUE(view->grid);
    EXPECT_TRUE(doc->rulers);
}

TEST_F(FrameworkMdiTest, ViewsGetTheirFirstUpdateAndLaterOnesExceptTheSender)
{
    SampleApp& app = Start();
    CDocument* doc = app.pictures->OpenDocumentFile(nullptr);
    auto* first = static_cast<PictureView*>(Main()->MDIGetActive()->GetActiveView());
    EXPECT_EQ(first->updates, 1);
    SendMessage(Main()->m_hWnd, WM_COMMAND, ID_WINDOW_NEW, 0);
    auto* second = static_cast<PictureView*>(Main()->MDIGetActive()->GetActiveView());
    ASSERT_NE(second, first);
    EXPECT_EQ(second->updates, 1);
    EXPECT_EQ(first->updates, 1);
    doc->UpdateAllViews(first);
    EXPECT_EQ(first->updates, 1);
    EXPECT_EQ(second->updates, 2);
    doc->UpdateAllViews(nullptr);
    EXPECT_EQ(first->updates, 2);
    EXPECT_EQ(second->updates, 3);
    // Closing one of two windows leaves the document open.
    SendMessage(Main()->MDIGetActive()->m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.GetOpenDocumentCount(), 1);
    EXPECT_EQ(doc->Views().size(), 1u);
    EXPECT_STREQ(doc->GetTitle(), "Picture1");
}

// A click in a document window under another, or on its caption, raises
// and activates it.
TEST_F(FrameworkMdiTest, AClickInAnInactiveDocumentWindowOrOnItsCaptionActivatesIt)
{
    SampleApp& app = Start();
    CDocument* first = app.pictures->OpenDocumentFile(nullptr);
    CDocument* second = app.notes->OpenDocumentFile(nullptr);
    POSITION pos = first->GetFirstViewPosition();
    CView* view = first->GetNextView(pos);
    pos = second->GetFirstViewPosition();
    HWND secondFrame = ::GetParent(second->GetNextView(pos)->m_hWnd);
    Main()->MDICascade();
    ui.PumpUntilIdle();
    ASSERT_NE(Main()->MDIGetActive()->GetActiveDocument(), first);
    // The first frame lies under the second: click where only it shows.
    ui.Click(view->m_hWnd, 2, 2);
    ui.PumpUntilIdle();
    EXPECT_EQ(Main()->MDIGetActive()->GetActiveDocument(), first);
    EXPECT_EQ(GetMenu(Main()->m_hWnd), app.pictures->m_hMenuShared);
    EXPECT_EQ(GetFocus(), view->m_hWnd);

    // Under the second again; its caption shows at its left end, past its
    // system menu.
    Main()->MDIActivate(CWnd::FromHandle(secondFrame));
    ui.PumpUntilIdle();
    ASSERT_EQ(Main()->MDIGetActive()->GetActiveDocument(), second);
    HWND frame = ::GetParent(view->m_hWnd);
    RECT outer{}, inner{};
    ::GetWindowRect(frame, &outer);
    ::GetWindowRect(view->m_hWnd, &inner);
    const POINT caption{outer.left + 40, (outer.top + inner.top) / 2};
    ASSERT_EQ(::SendMessage(frame, WM_NCHITTEST, 0, MAKELPARAM(caption.x, caption.y)), HTCAPTION);
    ui.MouseDownScreen(caption);
    ui.MouseUpScreen(caption);
    ui.PumpUntilIdle();
    EXPECT_EQ(Main()->MDIGetActive()->GetActiveDocument(), first);
    EXPECT_EQ(GetMenu(Main()->m_hWnd), app.pictures->m_hMenuShared);
}

// A press on a caption button or a double click on the caption of a
// document window under another brings it to the front and makes it active
// before the button acts: maximised, it covers the other and shows its
// own picture; minimised, it becomes an icon and the other window, the one
// still in sight, is the active one again.
TEST_F(FrameworkMdiTest, CaptionButtonsAndDoubleClicksOnAnInactiveWindowActOnItInFront)
{
    SampleApp& app = Start();
    Main()->SetWindowPos(nullptr, 0, 0, 700, 500, SWP_NOZORDER);
    const std::vector<HWND> frames = OpenPictureFrames(app, 2);
    const HWND under = frames[0];
    const HWND over = frames[1];
    const HWND client = ::GetParent(under);
    auto viewOf = [](HWND frame) { return static_cast<PictureView*>(CWnd::FromHandle(::GetWindow(frame, GW_CHILD))); };
    viewOf(under)->grid = true; // blue, the other white
    auto screenPixel = [](int x, int y) {
        const vl::platform::Surface& surface = vl::platform::ScreenSurface();
        const BYTE* p = surface.Row(y) + x * 4;
        return RGB(p[2], p[1], p[0]);
    };
    // Screen pixels of the active caption colour along a window's caption.
    auto activeCaptionPixels = [&](HWND frame) {
        RECT outer{};
        ::GetWindowRect(frame, &outer);
        const int y = ::IsIconic(frame) ? (outer.top + outer.bottom) / 2 : outer.top + ::GetSystemMetrics(SM_CYFRAME) + 2;
        int n = 0;
        for (int x = outer.left; x < outer.right; ++x)
            n += screenPixel(x, y) == ::GetSysColor(COLOR_ACTIVECAPTION) ? 1 : 0;
        return n;
    };

    enum class Result { Normal, Maximised, Minimised };
    struct Case {
        const char* name;
        bool startMinimised;
        int hit;
        bool doubleClick;
        Result result;
    };
    const Case cases[] = {
        {"maximise button", false, HTMAXBUTTON, false, Result::Maximised},
        {"minimise button", false, HTMINBUTTON, false, Result::Minimised},
        {"caption double click", false, HTCAPTION, true, Result::Maximised},
        {"icon double click", true, HTCAPTION, true, Result::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Side by side, neither hiding the other's caption; the first
        // inactive under the second.
        ::ShowWindow(under, SW_RESTORE);
        Main()->MDIRestore(CWnd::FromHandle(under));
        ::SetWindowPos(under, nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
        ::SetWindowPos(over, nullptr, 320, 150, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
        if (c.startMinimised)
            ::ShowWindow(under, SW_MINIMIZE);
        Main()->MDIActivate(CWnd::FromHandle(over));
        ui.PumpUntilIdle();
        ASSERT_EQ(Main()->MDIGetActive()->m_hWnd, over);
        ASSERT_EQ(::GetWindow(client, GW_CHILD), over);
        ASSERT_EQ(activeCaptionPixels(under), 0);
        RECT overRect{};
        ::GetWindowRect(over, &overRect);
        const POINT overCentre{(overRect.left + overRect.right) / 2, (overRect.top + overRect.bottom) / 2};
        ASSERT_EQ(screenPixel(overCentre.x, overCentre.y), RGB(255, 255, 255));

        const POINT at = PointOn(under, c.hit);
        ui.MouseDownScreen(at);
        ui.MouseUpScreen(at);
        if (c.doubleClick) {
            ui.MouseDownScreen(at);
            ui.MouseUpScreen(at);
        }
        ui.PumpUntilIdle();

        // The button acted on the window pressed, never on the other.
        EXPECT_EQ(::IsZoomed(under) != FALSE, c.result == Result::Maximised);
        EXPECT_EQ(::IsIconic(under) != FALSE, c.result == Result::Minimised);
        EXPECT_FALSE(::IsIconic(over));
        EXPECT_FALSE(::IsZoomed(over));
        EXPECT_EQ(GetMenu(Main()->m_hWnd), app.pictures->m_hMenuShared);
        if (c.result == Result::Minimised) {
            // Made an icon, it hands the activation back to the window in
            // sight, whose caption shows it.
            EXPECT_EQ(Main()->MDIGetActive()->m_hWnd, over);
            EXPECT_EQ(activeCaptionPixels(under), 0);
            EXPECT_GT(activeCaptionPixels(over), 10);
            continue;
        }
        EXPECT_EQ(Main()->MDIGetActive()->m_hWnd, under);
        EXPECT_EQ(::GetWindow(client, GW_CHILD), under);
        // The screen shows it: its caption in the active colour, the other's
        // not, and maximised it covers the other with its own picture.
        EXPECT_GT(activeCaptionPixels(under), 10);
        if (c.result == Result::Maximised)
            EXPECT_EQ(screenPixel(overCentre.x, overCentre.y), RGB(0, 0, 255));
        else
            EXPECT_EQ(activeCaptionPixels(over), 0);
    }
}

// The active document window made an icon, by its minimise button or by
// its system menu, passes the activation to the window that was active
// before it and is still in sight: its menus come up, the menu commands and
// the keys act on it, and the window list checks it. Only when every other
// window is an icon too does the icon stay the active one.
TEST_F(FrameworkMdiTest, MinimisingTheActiveWindowActivatesTheNextOneInSight)
{
    enum class How { Button, SystemMenu };
    for (How how : {How::Button, How::SystemMenu}) {
        SCOPED_TRACE(how == How::Button ? "minimise button" : "system menu");
        if (how != How::Button) {
            // A fresh program for each way.
            TearDown();
            SetUp();
        }
        SampleApp& app = Start();
        Main()->SetWindowPos(nullptr, 0, 0, 700, 500, SWP_NOZORDER);
        // A picture, a note over it and a second picture on top, cascaded.
        const HWND picture = OpenPictureFrames(app, 1)[0];
        const HWND noteView = OpenView(app.notes);
        const HWND noteFrame = ::GetParent(noteView);
        const HWND top = OpenPictureFrames(app, 1)[0];
        ui.PumpUntilIdle();
        ASSERT_EQ(Main()->MDIGetActive()->m_hWnd, top);
        QuitAtFirstIdle(app);
        ui.SetResponder([&](HWND) {
            ui.Press('N'); // "Mi&nimize"
            return true;
        });
        auto minimise = [&](HWND frame) {
            ASSERT_EQ(Main()->MDIGetActive()->m_hWnd, frame);
            if (how == How::SystemMenu) {
                ui.Press(VK_OEM_MINUS, {VK_MENU});
                app.Run();
            } else {
                const POINT button = PointOn(frame, HTMINBUTTON);
                ui.MouseDownScreen(button);
                ui.MouseUpScreen(button);
                ui.PumpUntilIdle();
            }
            ASSERT_TRUE(::IsIconic(frame));
        };
        auto viewOf = [](HWND frame) { return static_cast<PictureView*>(CWnd::FromHandle(::GetWindow(frame, GW_CHILD))); };
        auto listed = [&](UINT index) {
            HMENU windowMenu = GetSubMenu(GetMenu(Main()->m_hWnd), 2);
            return GetMenuState(windowMenu, AFX_IDM_FIRST_MDICHILD + index, MF_BYCOMMAND) & MF_CHECKED;
        };

        // The top picture goes: the note under it takes over, with its menus
        // and the keys.
        minimise(top);
        EXPECT_EQ(Main()->MDIGetActive()->m_hWnd, noteFrame);
        EXPECT_EQ(GetMenu(Main()->m_hWnd), app.notes->m_hMenuShared);
        EXPECT_EQ(GetFocus(), noteView);
        EXPECT_EQ(listed(1), static_cast<UINT>(MF_CHECKED));
        EXPECT_EQ(listed(2), 0u);

        // The note goes: the first picture, the only one in sight, takes over;
        // a menu command reaches its view and not the icon's.
        minimise(noteFrame);
        EXPECT_EQ(Main()->MDIGetActive()->m_hWnd, picture);
        EXPECT_EQ(GetMenu(Main()->m_hWnd), app.pictures->m_hMenuShared);
        EXPECT_EQ(GetFocus(), viewOf(picture)->m_hWnd);
        SendMessage(Main()->m_hWnd, WM_COMMAND, ID_MDI_GRID, 0);
        EXPECT_TRUE(viewOf(picture)->grid);
        EXPECT_FALSE(viewOf(top)->grid);

        // With nothing else in sight, the last one made an icon stays active.
        minimise(picture);
        EXPECT_EQ(Main()->MDIGetActive()->m_hWnd, picture);
        EXPECT_EQ(GetMenu(Main()->m_hWnd), app.pictures->m_hMenuShared);

        // Brought back from the window list, the top picture is the active
        // window, and Ctrl+F4 closes it, not an icon.
        SendMessage(Main()->m_hWnd, WM_COMMAND, AFX_IDM_FIRST_MDICHILD + 2, 0);
        ui.PumpUntilIdle();
        ASSERT_EQ(Main()->MDIGetActive()->m_hWnd, top);
        EXPECT_FALSE(::IsIconic(top));
        ui.Press(VK_F4, {VK_CONTROL});
        app.Run();
        EXPECT_FALSE(::IsWindow(top));
        EXPECT_TRUE(::IsWindow(picture));
        EXPECT_TRUE(::IsWindow(noteFrame));
        EXPECT_TRUE(ui.Failures().empty());
        ui.SetResponder(nullptr);
    }
}

// Closing the active document window, by Ctrl+F4, by File > Close, by its
// system menu or by its close button, hands the activation to the topmost window still in
// sight, not to the one made before it nor to an icon: its menus come up,
// its caption shows it active and the menu commands and the keys act on it.
// A maximised window closed maximises the one that takes over, never an
// icon; an icon takes over only when every window left is one, and stays
// an icon. The window list keeps the order the windows were made in.
TEST_F(FrameworkMdiTest, ClosingTheActiveWindowActivatesTheTopmostOneInSight)
{
    enum class How { Keys, FileMenu, SystemMenu, CloseButton };
    enum class Setup { RaisedEarlier, IconMadeBefore, MaximisedOverIcon, OnlyIconsLeft };
    struct Case {
        const char* name;
        Setup setup;
        int expected; // the picture, by the order made, that takes over
        bool maximised; // the state after the close
    };
    const Case cases[] = {
        {"the first raised before the last", Setup::RaisedEarlier, 0, false},
        {"the one made before is an icon", Setup::IconMadeBefore, 1, false},
        {"maximised, the one made before an icon", Setup::MaximisedOverIcon, 1, true},
        {"maximised, only icons left", Setup::OnlyIconsLeft, 2, false},
    };
    const std::pair<How, const char*> hows[] = {{How::Keys, "Ctrl+F4"},
                                                 {How::FileMenu, "File > Close"},
                                                 {How::SystemMenu, "system menu"},
                                                 {How::CloseButton, "close button"}};
    bool fresh = true;
    for (const auto& [how, way] : hows) {
        for (const Case& c : cases) {
            // A maximised window's caption, with its close button, lies past
            // the top of the client area.
            if (how == How::CloseButton && c.setup != Setup::RaisedEarlier && c.setup != Setup::IconMadeBefore)
                continue;
            SCOPED_TRACE(std::string(way) + ", " + c.name);
            if (!fresh) {
                // A fresh program for each case.
                TearDown();
                SetUp();
            }
            fresh = false;
            SampleApp& app = Start();
            Main()->SetWindowPos(nullptr, 0, 0, 700, 500, SWP_NOZORDER);
            const std::vector<HWND> frames = OpenPictureFrames(app, 4);
            const HWND closing = frames[3];
            const HWND client = ::GetParent(closing);
            auto viewOf = [](HWND frame) {
                return static_cast<PictureView*>(CWnd::FromHandle(::GetWindow(frame, GW_CHILD)));
            };
            auto activate = [&](HWND frame) {
                Main()->MDIActivate(CWnd::FromHandle(frame));
                ui.PumpUntilIdle();
            };
            auto minimise = [&](HWND frame) {
                activate(frame);
                ::SendMessage(frame, WM_SYSCOMMAND, SC_MINIMIZE, 0);
                ui.PumpUntilIdle();
                ASSERT_TRUE(::IsIconic(frame));
            };
            auto maximiseClosing = [&] {
                activate(closing);
                ::SendMessage(closing, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
                ui.PumpUntilIdle();
                ASSERT_TRUE(::IsZoomed(closing));
            };
            switch (c.setup) {
            case Setup::RaisedEarlier:
                // The first raised, then the last over it: the second and
                // third lie under both.
                activate(frames[0]);
                activate(closing);
                break;
            case Setup::IconMadeBefore:
                minimise(frames[2]);
                activate(closing);
                break;
            case Setup::MaximisedOverIcon:
                minimise(frames[2]);
                maximiseClosing();
                break;
            case Setup::OnlyIconsLeft:
                minimise(frames[0]);
                minimise(frames[1]);
                minimise(frames[2]);
                maximiseClosing();
                break;
            }
            ASSERT_EQ(Main()->MDIGetActive()->m_hWnd, closing);
            const HWND expected = frames[static_cast<size_t>(c.expected)];

            QuitAtFirstIdle(app);
            switch (how) {
            case How::Keys:
                ui.Press(VK_F4, {VK_CONTROL});
                app.Run();
                break;
            case How::FileMenu:
            case How::SystemMenu: {
                const auto opened = OnFirstMenuPopup(ui, [&](HWND) { ui.Press('C'); }); // "&Close" in both
                if (how == How::FileMenu)
                    ui.Press('F', {VK_MENU});
                else
                    ui.Press(VK_OEM_MINUS, {VK_MENU});
                app.Run();
                ui.PumpUntilIdle();
                ui.SetResponder(nullptr);
                EXPECT_EQ(*opened, 1);
                break;
            }
            case How::CloseButton: {
                const POINT button = PointOn(closing, HTCLOSE);
                ui.MouseDownScreen(button);
                ui.MouseUpScreen(button);
                ui.PumpUntilIdle();
                break;
            }
            }
            ASSERT_FALSE(::IsWindow(closing));
            EXPECT_EQ(app.GetOpenDocumentCount(), 3);

            // The window that takes over: active, with its menus, the keys
            // and the window list's check mark.
            CMDIChildWnd* active = Main()->MDIGetActive();
            ASSERT_NE(active, nullptr);
            EXPECT_EQ(active->m_hWnd, expected);
            EXPECT_EQ(GetMenu(Main()->m_hWnd), app.pictures->m_hMenuShared);
            EXPECT_EQ(GetFocus() == viewOf(expected)->m_hWnd || GetFocus() == expected, true);
            HMENU windowMenu = GetSubMenu(GetMenu(Main()->m_hWnd), 2);
            for (UINT i = 0; i < 3; ++i) {
                char text[64] = {};
                GetMenuString(windowMenu, AFX_IDM_FIRST_MDICHILD + i, text, sizeof text, MF_BYCOMMAND);
                EXPECT_EQ(std::string(text), "&" + std::to_string(i + 1) + " Picture" + std::to_string(i + 1));
                EXPECT_EQ(GetMenuState(windowMenu, AFX_IDM_FIRST_MDICHILD + i, MF_BYCOMMAND) & MF_CHECKED,
                          frames[i] == expected ? static_cast<UINT>(MF_CHECKED) : 0u);
            }
            // Icons stay icons, the windows in sight stay in sight.
            EXPECT_EQ(::IsIconic(frames[0]) != FALSE, c.setup == Setup::OnlyIconsLeft);
            EXPECT_EQ(::IsIconic(frames[1]) != FALSE, c.setup == Setup::OnlyIconsLeft);
            EXPECT_EQ(::IsIconic(frames[2]) != FALSE, c.setup != Setup::RaisedEarlier);
            BOOL maximized = !c.maximised;
            Main()->MDIGetActive(&maximized);
            EXPECT_EQ(maximized != FALSE, c.maximised);
            EXPECT_EQ(::IsZoomed(expected) != FALSE, c.maximised);

            // A menu command reaches the view of the window that took over,
            // and the screen shows it: maximised, its picture fills the
            // client area; otherwise its caption is in the active colour.
            SendMessage(Main()->m_hWnd, WM_COMMAND, ID_MDI_GRID, 0);
            for (HWND f : {frames[0], frames[1], frames[2]})
                EXPECT_EQ(viewOf(f)->grid, f == expected);
            ::RedrawWindow(Main()->m_hWnd, nullptr, nullptr,
                           RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            ui.PumpUntilIdle();
            const vl::platform::Surface& surface = vl::platform::ScreenSurface();
            auto screenPixel = [&](int x, int y) {
                const BYTE* p = surface.Row(y) + x * 4;
                return RGB(p[2], p[1], p[0]);
            };
            auto activeCaptionPixels = [&](HWND frame) {
                RECT outer{};
                ::GetWindowRect(frame, &outer);
                const int y = ::IsIconic(frame) ? (outer.top + outer.bottom) / 2
                                                : outer.top + ::GetSystemMetrics(SM_CYFRAME) + 2;
                int n = 0;
                for (int x = outer.left; x < outer.right; ++x)
                    n += screenPixel(x, y) == ::GetSysColor(COLOR_ACTIVECAPTION) ? 1 : 0;
                return n;
            };
            if (c.maximised) {
                RECT area{};
                ::GetWindowRect(client, &area);
                EXPECT_EQ(screenPixel((area.left + area.right) / 2, (area.top + area.bottom) / 2), RGB(0, 0, 255));
            } else {
                EXPECT_GT(activeCaptionPixels(expected), 10);
            }
            for (HWND f : {frames[0], frames[1], frames[2]}) {
                if (f != expected && !(c.maximised && !::IsIconic(f))) {
                    EXPECT_EQ(activeCaptionPixels(f), 0);
                }
            }
            EXPECT_TRUE(ui.Failures().empty());
        }
    }
}

// Cascade lays the windows out from the bottom of the stack: the active
// one ends last, and no window hides another's caption.
TEST_F(FrameworkMdiTest, CascadeLeavesEveryCaptionShowingWhicheverWindowIsActive)
{
    SampleApp& app = Start();
    const std::vector<HWND> frames = OpenPictureFrames(app, 3);
    // The first window made comes to the top.
    Main()->MDIActivate(CWnd::FromHandle(frames[0]));
    Main()->MDICascade();
    ui.PumpUntilIdle();
    ASSERT_EQ(Main()->MDIGetActive()->m_hWnd, frames[0]);
    RECT active{};
    ::GetWindowRect(frames[0], &active);
    for (HWND frame : frames) {
        RECT outer{};
        ::GetWindowRect(frame, &outer);
        if (frame != frames[0]) {
            EXPECT_LT(outer.left, active.left);
        }
        const POINT caption{outer.left + 40, outer.top + ::GetSystemMetrics(SM_CYFRAME) + 2};
        EXPECT_EQ(::WindowFromPoint(caption), frame);
    }
}

// Minimised windows never cover one another, and Arrange Icons closes the
// gaps that restored ones leave.
TEST_F(FrameworkMdiTest, MinimisedWindowsTakeFreePlacesAndArrangeIconsClosesTheGaps)
{
    SampleApp& app = Start();
    const std::vector<HWND> frames = OpenPictureFrames(app, 3);
    HWND client = ::GetParent(frames[0]);
    auto place = [&](HWND frame) {
        RECT r{};
        ::GetWindowRect(frame, &r);
        POINT p{r.left, r.top};
        ::ScreenToClient(client, &p);
        return CPoint(p.x, p.y);
    };
    RECT area{};
    ::GetClientRect(client, &area);
    const int cw = ::GetSystemMetrics(SM_CXMINIMIZED), ch = ::GetSystemMetrics(SM_CYMINIMIZED);
    const CPoint first(0, area.bottom - ch), second(cw, area.bottom - ch);

    ::ShowWindow(frames[0], SW_MINIMIZE);
    ::ShowWindow(frames[1], SW_MINIMIZE);
    EXPECT_EQ(place(frames[0]), first);
    EXPECT_EQ(place(frames[1]), second);
    // The first comes back: the third takes its place, not the second's.
    ::ShowWindow(frames[0], SW_RESTORE);
    ::ShowWindow(frames[2], SW_MINIMIZE);
    EXPECT_EQ(place(frames[2]), first);
    EXPECT_EQ(place(frames[1]), second);

    // With the third back, the second stands alone in the second place
    // until the icons are arranged.
    ::ShowWindow(frames[2], SW_RESTORE);
    Main()->SendMessage(WM_COMMAND, ID_WINDOW_ARRANGE);
    ui.PumpUntilIdle();
    EXPECT_EQ(place(frames[1]), first);
    EXPECT_TRUE(::IsIconic(frames[1]));
    EXPECT_FALSE(::IsIconic(frames[0]));
}

// Tile and Cascade line the minimised windows up along the bottom and lay
// the others out above them: no window lies under an icon.
TEST_F(FrameworkMdiTest, TileAndCascadeLeaveTheRowOfIconsFree)
{
    SampleApp& app = Start();
    const std::vector<HWND> frames = OpenPictureFrames(app, 4);
    HWND client = ::GetParent(frames[0]);
    RECT area{};
    ::GetClientRect(client, &area);
    const int ch = ::GetSystemMetrics(SM_CYMINIMIZED);
    ::ShowWindow(frames[1], SW_MINIMIZE);
    ::ShowWindow(frames[3], SW_MINIMIZE);
    for (UINT command : {static_cast<UINT>(ID_WINDOW_TILE_HORZ), static_cast<UINT>(ID_WINDOW_CASCADE)}) {
        SCOPED_TRACE(command);
        Main()->SendMessage(WM_COMMAND, command);
        ui.PumpUntilIdle();
        for (HWND frame : {frames[0], frames[2]}) {
            RECT r{};
            ::GetWindowRect(frame, &r);
            ::MapWindowPoints(nullptr, client, reinterpret_cast<POINT*>(&r), 2);
            EXPECT_FALSE(::IsIconic(frame));
            EXPECT_LE(r.bottom, area.bottom - ch);
        }
        // The icons closed up in the bottom row.
        for (int i : {1, 3}) {
            RECT r{};
            ::GetWindowRect(frames[static_cast<size_t>(i)], &r);
            ::MapWindowPoints(nullptr, client, reinterpret_cast<POINT*>(&r), 2);
            EXPECT_TRUE(::IsIconic(frames[static_cast<size_t>(i)]));
            EXPECT_EQ(r.top, area.bottom - ch);
            EXPECT_EQ(r.left, i == 1 ? 0 : ::GetSystemMetrics(SM_CXMINIMIZED));
        }
    }
    // Without icons the whole area is used again.
    ::ShowWindow(frames[1], SW_RESTORE);
    ::ShowWindow(frames[3], SW_RESTORE);
    Main()->SendMessage(WM_COMMAND, ID_WINDOW_TILE_HORZ);
    ui.PumpUntilIdle();
    RECT last{};
    ::GetWindowRect(frames[3], &last);
    RECT lowest = last;
    for (HWND frame : frames) {
        RECT r{};
        ::GetWindowRect(frame, &r);
        if (r.bottom > lowest.bottom)
            lowest = r;
    }
    ::MapWindowPoints(nullptr, client, reinterpret_cast<POINT*>(&lowest), 2);
    EXPECT_EQ(lowest.bottom, area.bottom);
}

// Tile gives many windows a grid of places, not a stack of thin strips:
// windows that cannot be made that low (a picture frame keeps room for its
// picture) would reach down over the captions of the ones below them.
// Tiled either way, no window covers another, each lies inside the client
// area and together they fill it; two or three windows still make one
// stack (horizontally) or one row (vertically).
TEST_F(FrameworkMdiTest, TileLaysManyWindowsOutInAGridWhereNoneCoversAnother)
{
    SampleApp& app = Start();
    Main()->SetWindowPos(nullptr, 0, 0, 700, 500, SWP_NOZORDER);
    ui.PumpUntilIdle();
    PictureFrame::leastHeight = 120;
    std::vector<HWND> frames;
    auto open = [&](int count) {
        for (int i = 0; i < count; ++i) {
            if (frames.size() % 2 == 0) {
                frames.push_back(OpenPictureFrames(app, 1)[0]);
            } else {
                frames.push_back(::GetParent(OpenView(app.notes)));
            }
        }
        ui.PumpUntilIdle();
    };
    const struct {
        int add;
        bool oneLine;
    } steps[] = {{2, true}, {1, true}, {3, false}};
    for (const auto& step : steps) {
        open(step.add);
        HWND client = ::GetParent(frames[0]);
        RECT area{};
        ::GetClientRect(client, &area);
        for (UINT command : {static_cast<UINT>(ID_WINDOW_TILE_HORZ), static_cast<UINT>(ID_WINDOW_TILE_VERT)}) {
            SCOPED_TRACE(testing::Message() << frames.size() << " windows, command " << command);
            Main()->SendMessage(WM_COMMAND, command);
            ui.PumpUntilIdle();
            std::vector<RECT> places;
            long covered = 0;
            for (HWND frame : frames) {
                RECT r{};
                ::GetWindowRect(frame, &r);
                ::MapWindowPoints(nullptr, client, reinterpret_cast<POINT*>(&r), 2);
                EXPECT_GE(r.left, area.left);
                EXPECT_GE(r.top, area.top);
                EXPECT_LE(r.right, area.right);
                EXPECT_LE(r.bottom, area.bottom);
                if (step.oneLine && command == ID_WINDOW_TILE_HORZ) {
                    EXPECT_EQ(r.right - r.left, area.right - area.left);
                }
                if (step.oneLine && command == ID_WINDOW_TILE_VERT) {
                    EXPECT_EQ(r.bottom - r.top, area.bottom - area.top);
                }
                covered += (r.right - r.left) * (r.bottom - r.top);
                places.push_back(r);
            }
            for (size_t i = 0; i < places.size(); ++i)
                for (size_t j = i + 1; j < places.size(); ++j) {
                    RECT both{};
                    EXPECT_FALSE(::IntersectRect(&both, &places[i], &places[j])) << i << " and " << j;
                }
            EXPECT_EQ(covered, (area.right - area.left) * (area.bottom - area.top));
        }
    }
    PictureFrame::leastHeight = 0;
}

TEST_F(FrameworkMdiTest, AMinimisedWindowChosenFromTheWindowListIsRestored)
{
    SampleApp& app = Start();
    const std::vector<HWND> frames = OpenPictureFrames(app, 2);
    RECT before{};
    ::GetWindowRect(frames[0], &before);
    ::ShowWindow(frames[0], SW_MINIMIZE);
    ui.PumpUntilIdle();
    ASSERT_TRUE(::IsIconic(frames[0]));
    SendMessage(Main()->m_hWnd, WM_COMMAND, AFX_IDM_FIRST_MDICHILD, 0);
    ui.PumpUntilIdle();
    EXPECT_EQ(Main()->MDIGetActive()->m_hWnd, frames[0]);
    EXPECT_FALSE(::IsIconic(frames[0]));
    RECT after{};
    ::GetWindowRect(frames[0], &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
}

// A maximised document window follows the main window when that is made
// smaller or larger: it keeps filling the client area, its buttons within.
TEST_F(FrameworkMdiTest, AMaximisedWindowFollowsTheMainWindowsSize)
{
    SampleApp& app = Start();
    HWND frame = OpenPictureFrames(app, 1)[0];
    HWND client = ::GetParent(frame);
    Main()->SetWindowPos(nullptr, 0, 0, 700, 500, SWP_NOZORDER);
    Main()->MDIMaximize(CWnd::FromHandle(frame));
    ui.PumpUntilIdle();
    ASSERT_TRUE(::IsZoomed(frame));
    auto margins = [&] {
        RECT c{}, f{};
        ::GetWindowRect(client, &c);
        ::GetWindowRect(frame, &f);
        return CRect(f.left - c.left, f.top - c.top, f.right - c.right, f.bottom - c.bottom);
    };
    const CRect maximised = margins();
    for (const CSize size : {CSize(500, 380), CSize(900, 650)}) {
        Main()->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER);
        ui.PumpUntilIdle();
        EXPECT_TRUE(::IsZoomed(frame));
        EXPECT_EQ(margins(), maximised) << size.cx;
    }
}

// A maximised document window minimised with its button ends the maximised
// state: the windows opened or activated after it come up at their own
// size, and a main window made larger or smaller leaves the icon an icon.
TEST_F(FrameworkMdiTest, MinimisingTheMaximisedWindowEndsTheMaximisedState)
{
    SampleApp& app = Start();
    const std::vector<HWND> frames = OpenPictureFrames(app, 2);
    SendMessage(frames[1], WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ui.PumpUntilIdle();
    ASSERT_TRUE(::IsZoomed(frames[1]));
    SendMessage(frames[1], WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ui.PumpUntilIdle();
    ASSERT_TRUE(::IsIconic(frames[1]));
    BOOL maximized = TRUE;
    Main()->MDIGetActive(&maximized);
    EXPECT_FALSE(maximized);

    Main()->SetWindowPos(nullptr, 0, 0, 720, 520, SWP_NOZORDER | SWP_NOMOVE);
    ui.PumpUntilIdle();
    EXPECT_TRUE(::IsIconic(frames[1]));
    EXPECT_FALSE(::IsZoomed(frames[1]));

    const HWND opened = OpenPictureFrames(app, 1)[0];
    EXPECT_FALSE(::IsZoomed(opened));
    Main()->MDIActivate(CWnd::FromHandle(frames[0]));
    ui.PumpUntilIdle();
    EXPECT_EQ(Main()->MDIGetActive()->m_hWnd, frames[0]);
    EXPECT_FALSE(::IsZoomed(frames[0]));
    EXPECT_TRUE(::IsIconic(frames[1]));

    // Restored, the icon comes back maximised, and so does the state.
    SendMessage(frames[1], WM_SYSCOMMAND, SC_RESTORE, 0);
    ui.PumpUntilIdle();
    EXPECT_TRUE(::IsZoomed(frames[1]));
    Main()->MDIActivate(CWnd::FromHandle(frames[1]));
    ui.PumpUntilIdle();
    maximized = FALSE;
    EXPECT_EQ(Main()->MDIGetActive(&maximized)->m_hWnd, frames[1]);
    EXPECT_TRUE(maximized);
}

// Chosen from the window list while another icon is the active window, an
// icon made from the maximised window comes back maximised and active; the
// other icon stays an icon.
TEST_F(FrameworkMdiTest, AMaximisedIconChosenFromTheListLeavesTheActiveIconAlone)
{
    SampleApp& app = Start();
    const std::vector<HWND> frames = OpenPictureFrames(app, 2);
    SendMessage(frames[1], WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    SendMessage(frames[1], WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Main()->MDIActivate(CWnd::FromHandle(frames[0]));
    ui.PumpUntilIdle();
    SendMessage(frames[0], WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ui.PumpUntilIdle();
    ASSERT_TRUE(::IsIconic(frames[0]));
    ASSERT_TRUE(::IsIconic(frames[1]));
    ASSERT_EQ(Main()->MDIGetActive()->m_hWnd, frames[0]);

    SendMessage(Main()->m_hWnd, WM_COMMAND, AFX_IDM_FIRST_MDICHILD + 1, 0);
    ui.PumpUntilIdle();
    EXPECT_EQ(Main()->MDIGetActive()->m_hWnd, frames[1]);
    EXPECT_TRUE(::IsZoomed(frames[1]));
    EXPECT_TRUE(::IsIconic(frames[0]));
}

// While a window is maximised, an icon of another kind chosen from the
// window list comes back maximised in its place, with its menus and the
// keys: the maximised window steps back to its own size instead of staying
// maximised under it with its caption and buttons out of reach, and the
// maximised state goes on to the windows reached after it.
TEST_F(FrameworkMdiTest, AnIconChosenFromTheListWhileAnotherIsMaximisedTakesOverTheMaximisedState)
{
    SampleApp& app = Start();
    Main()->SetWindowPos(nullptr, 0, 0, 700, 500, SWP_NOZORDER);
    const HWND picture = OpenPictureFrames(app, 1)[0];
    const HWND noteView = OpenView(app.notes);
    const HWND noteFrame = ::GetParent(noteView);
    ui.PumpUntilIdle();
    RECT noteNormal{};
    ::GetWindowRect(noteFrame, &noteNormal);
    SendMessage(noteFrame, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ui.PumpUntilIdle();
    ASSERT_TRUE(::IsIconic(noteFrame));
    ASSERT_EQ(Main()->MDIGetActive()->m_hWnd, picture);
    RECT pictureNormal{};
    ::GetWindowRect(picture, &pictureNormal);
    SendMessage(picture, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ui.PumpUntilIdle();
    ASSERT_TRUE(::IsZoomed(picture));

    // Window > 2 (the note), through the menu bar and the keyboard.
    const auto opened = OnFirstMenuPopup(ui, [&](HWND) { ui.Press('2'); });
    RECT item{};
    ASSERT_TRUE(GetMenuItemRect(Main()->m_hWnd, GetMenu(Main()->m_hWnd), 2, &item));
    const POINT centre{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ui.MouseDownScreen(centre);
    ui.MouseUpScreen(centre);
    ui.PumpUntilIdle();
    ui.SetResponder(nullptr);
    ASSERT_EQ(*opened, 1);

    BOOL maximized = FALSE;
    ASSERT_EQ(Main()->MDIGetActive(&maximized)->m_hWnd, noteFrame);
    EXPECT_TRUE(maximized);
    EXPECT_FALSE(::IsIconic(noteFrame));
    EXPECT_TRUE(::IsZoomed(noteFrame));
    EXPECT_EQ(GetMenu(Main()->m_hWnd), app.notes->m_hMenuShared);
    EXPECT_EQ(GetFocus(), noteView);
    // The note fills the client area; the picture, back at its own size
    // and place, lies under it.
    RECT client{}, noteNow{}, pictureNow{};
    ::GetClientRect(::GetParent(noteFrame), &client);
    ::GetClientRect(noteFrame, &noteNow);
    EXPECT_GE(noteNow.right - noteNow.left, client.right - client.left);
    EXPECT_FALSE(::IsZoomed(picture));
    ::GetWindowRect(picture, &pictureNow);
    EXPECT_TRUE(::EqualRect(&pictureNow, &pictureNormal));

    // Ctrl+F6 goes on to the picture, maximised; the note steps back to its
    // own size, not to an icon.
    QuitAtFirstIdle(app);
    ui.Press(VK_F6, {VK_CONTROL});
    app.Run();
    maximized = FALSE;
    ASSERT_EQ(Main()->MDIGetActive(&maximized)->m_hWnd, picture);
    EXPECT_TRUE(maximized);
    EXPECT_TRUE(::IsZoomed(picture));
    EXPECT_FALSE(::IsZoomed(noteFrame));
    EXPECT_FALSE(::IsIconic(noteFrame));
    RECT noteBack{};
    ::GetWindowRect(noteFrame, &noteBack);
    EXPECT_TRUE(::EqualRect(&noteBack, &noteNormal));
    EXPECT_TRUE(ui.Failures().empty());
}

// A minimised document window still shows its title.
TEST_F(FrameworkMdiTest, AMinimisedWindowShowsItsTitle)
{
    SampleApp& app = Start();
    HWND frame = OpenPictureFrames(app, 1)[0];
    app.pictures->OpenDocumentFile(nullptr);
    // On the screen whole, wherever earlier main windows stood.
    Main()->SetWindowPos(nullptr, 0, 0, 700, 500, SWP_NOZORDER);
    ::ShowWindow(frame, SW_MINIMIZE);
    ui.PumpUntilIdle();
    ASSERT_TRUE(::IsIconic(frame));
    ::RedrawWindow(frame, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    ui.PumpUntilIdle();
    RECT r{};
    ::GetWindowRect(frame, &r);
    HDC dc = ::GetWindowDC(frame);
    const COLORREF caption = ::GetPixel(dc, 4, 4);
    int lettered = 0;
    // Inside the bar's raised edge, whose light lines are no lettering.
    for (int y = 3; y < r.bottom - r.top - 3; ++y)
        for (int x = 3; x < r.right - r.left - 3; ++x) {
            const COLORREF c = ::GetPixel(dc, x, y);
            if (c == ::GetSysColor(COLOR_INACTIVECAPTIONTEXT) || c == ::GetSysColor(COLOR_CAPTIONTEXT))
                ++lettered;
        }
    EXPECT_TRUE(caption == ::GetSysColor(COLOR_INACTIVECAPTION) || caption == ::GetSysColor(COLOR_ACTIVECAPTION));
    ::ReleaseDC(frame, dc);
    EXPECT_GT(lettered, 20);
}

// Past nine windows the window list goes on: the tenth and eleventh are
// listed (without a digit mnemonic), checked when active and reachable.
TEST_F(FrameworkMdiTest, TheWindowListNamesEveryWindowPastTheNinth)
{
    SampleApp& app = Start();
    const std::vector<HWND> frames = OpenPictureFrames(app, 11);
    HMENU windowMenu = GetSubMenu(app.pictures->m_hMenuShared, 2);
    ASSERT_NE(windowMenu, nullptr);
    const int count = GetMenuItemCount(windowMenu);
    ASSERT_GE(count, 12);
    char text[64] = {};
    GetMenuString(windowMenu, AFX_IDM_FIRST_MDICHILD + 10, text, sizeof text, MF_BYCOMMAND);
    EXPECT_EQ(std::string(text), "11 Picture11");
    EXPECT_EQ(GetMenuState(windowMenu, AFX_IDM_FIRST_MDICHILD + 10, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    GetMenuString(windowMenu, AFX_IDM_FIRST_MDICHILD + 8, text, sizeof text, MF_BYCOMMAND);
    EXPECT_EQ(std::string(text), "&9 Picture9");
    // The tenth, chosen from the list, comes to the front.
    SendMessage(Main()->m_hWnd, WM_COMMAND, AFX_IDM_FIRST_MDICHILD + 9, 0);
    EXPECT_EQ(Main()->MDIGetActive()->m_hWnd, frames[9]);
}

// From the keyboard: Ctrl+F6 and Ctrl+Tab step through the document
// windows, Ctrl+F4 closes the active one (and a changed document asks).
TEST_F(FrameworkMdiTest, ControlF6StepsThroughTheWindowsAndControlF4ClosesTheActiveOne)
{
    SampleApp& app = Start();
    const std::vector<HWND> frames = OpenPictureFrames(app, 2);
    ui.PumpUntilIdle();
    ASSERT_EQ(Main()->MDIGetActive()->m_hWnd, frames[1]);
    // Through the program's message loop, as the keys come on a desktop.
    QuitAtFirstIdle(app);
    auto press = [&](UINT vk, std::initializer_list<UINT> modifiers) {
        ui.Press(vk, modifiers);
        app.Run();
    };
    press(VK_F6, {VK_CONTROL});
    EXPECT_EQ(Main()->MDIGetActive()->m_hWnd, frames[0]);
    press(VK_TAB, {VK_CONTROL});
    EXPECT_EQ(Main()->MDIGetActive()->m_hWnd, frames[1]);
    press(VK_TAB, {VK_CONTROL, VK_SHIFT});
    EXPECT_EQ(Main()->MDIGetActive()->m_hWnd, frames[0]);

    press(VK_F4, {VK_CONTROL});
    EXPECT_FALSE(::IsWindow(frames[0]));
    EXPECT_TRUE(::IsWindow(frames[1]));
    EXPECT_EQ(app.GetOpenDocumentCount(), 1);
}

// Ctrl+F6 onto an icon: the icon becomes the active window and stays an
// icon, unless the window it comes from is maximised; then it comes up
// maximised in its place, and the maximised one steps back to its size.
TEST_F(FrameworkMdiTest, ControlF6OntoAnIconLeavesItAnIconUnlessTheActiveWindowIsMaximised)
{
    SampleApp& app = Start();
    const std::vector<HWND> frames = OpenPictureFrames(app, 3);
    SendMessage(frames[1], WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ui.PumpUntilIdle();
    ASSERT_EQ(Main()->MDIGetActive()->m_hWnd, frames[2]);
    // For each window in turn: 'n' normal, 'i' an icon, 'z' maximised.
    auto shown = [&] {
        std::string text;
        for (HWND frame : frames)
            text += ::IsIconic(frame) ? 'i' : ::IsZoomed(frame) ? 'z' : 'n';
        return text;
    };
    const struct {
        bool maximiseFirst; // the active window, before the keys
        size_t active;
        const char* states;
    } steps[] = {{false, 0, "nin"}, {false, 1, "nin"}, {false, 2, "nin"}, {true, 0, "zin"}, {false, 1, "nzn"}};
    QuitAtFirstIdle(app);
    for (const auto& step : steps) {
        if (step.maximiseFirst)
            Main()->MDIGetActive()->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        ui.Press(VK_F6, {VK_CONTROL});
        app.Run();
        EXPECT_EQ(Main()->MDIGetActive()->m_hWnd, frames[step.active]) << step.states;
        EXPECT_EQ(shown(), step.states);
    }
}

// Alt and the hyphen open the active document window's own system menu,
// so that a picture window is maximised, restored or moved without the
// mouse; the frame's menu bar stays shut meanwhile.
TEST_F(FrameworkMdiTest, AltHyphenOpensTheActiveDocumentWindowsSystemMenu)
{
    SampleApp& app = Start();
    const std::vector<HWND> frames = OpenPictureFrames(app, 2);
    ui.PumpUntilIdle();
    ASSERT_EQ(Main()->MDIGetActive()->m_hWnd, frames[1]);
    QuitAtFirstIdle(app);
    HMENU childMenu = GetSystemMenu(frames[1], FALSE);
    ASSERT_NE(childMenu, nullptr);
    int menusShown = 0;
    bool childMenuOpen = false;
    ui.SetResponder([&](HWND) {
        if (menusShown++ > 0)
            return false;
        childMenuOpen = ::IsMenu(childMenu) && GetMenuState(childMenu, SC_MAXIMIZE, MF_BYCOMMAND) != static_cast<UINT>(-1) &&
                        (GetMenuState(childMenu, SC_MAXIMIZE, MF_BYCOMMAND) & MF_GRAYED) == 0;
        ui.Press('X'); // "Ma&ximize"
        return true;
    });
    ui.Press(VK_OEM_MINUS, {VK_MENU});
    app.Run();
    EXPECT_EQ(menusShown, 1);
    EXPECT_TRUE(childMenuOpen);
    EXPECT_TRUE(::IsZoomed(frames[1]));
    EXPECT_FALSE(::IsZoomed(frames[0]));
    EXPECT_EQ(Main()->MDIGetActive()->m_hWnd, frames[1]);
    EXPECT_TRUE(ui.Failures().empty());
}

// The close item of a document window's system menu names the key that
// closes that window (Ctrl+F4); Alt+F4 would close the whole program. The
// frame's own system menu keeps Alt+F4. Chosen by its letter, the item
// closes the document window alone.
TEST_F(FrameworkMdiTest, ADocumentWindowsSystemMenuNamesControlF4ForClose)
{
    SampleApp& app = Start();
    const std::vector<HWND> frames = OpenPictureFrames(app, 2);
    ui.PumpUntilIdle();
    auto closeText = [](HWND window) {
        char text[64] = {};
        GetMenuString(GetSystemMenu(window, FALSE), SC_CLOSE, text, sizeof text, MF_BYCOMMAND);
        return std::string(text);
    };
    EXPECT_EQ(closeText(frames[1]), "&Close\tCtrl+F4");
    EXPECT_EQ(closeText(Main()->m_hWnd), "&Close\tAlt+F4");
    QuitAtFirstIdle(app);
    int menusShown = 0;
    ui.SetResponder([&](HWND) {
        if (menusShown++ > 0)
            return false;
        ui.Press('C'); // "&Close"
        return true;
    });
    ui.Press(VK_OEM_MINUS, {VK_MENU});
    app.Run();
    EXPECT_EQ(menusShown, 1);
    EXPECT_FALSE(::IsWindow(frames[1]));
    EXPECT_TRUE(::IsWindow(frames[0]));
    EXPECT_TRUE(::IsWindow(Main()->m_hWnd));
    EXPECT_EQ(app.GetOpenDocumentCount(), 1);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(FrameworkMdiTest, UpdateHandlersSetCheckMarksWhenTheMenuOpens)
{
    SampleApp& app = Start();
    app.pictures->OpenDocumentFile(nullptr);
    auto* view = static_cast<PictureView*>(Main()->MDIGetActive()->GetActiveView());
    view->grid = true;
    HMENU popup = GetSubMenu(app.pictures->m_hMenuShared, 1);
    SendMessage(Main()->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(1, FALSE));
    EXPECT_EQ(GetMenuState(popup, ID_MDI_GRID, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(GetMenuState(popup, ID_RULERS, MF_BYCOMMAND) & MF_CHECKED, 0u);
    // Items no one handles are greyed; handled ones stay enabled.
    EXPECT_EQ(GetMenuState(popup, ID_ORPHAN, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(GetMenuState(popup, ID_MDI_GRID, MF_BYCOMMAND) & MF_GRAYED, 0u);

    view->grid = false;
    static_cast<PictureDoc*>(view->GetDocument())->rulers = true;
    SendMessage(Main()->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(1, FALSE));
    EXPECT_EQ(GetMenuState(popup, ID_MDI_GRID, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(GetMenuState(popup, ID_RULERS, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
}

TEST_F(FrameworkMdiTest, ClosingAModifiedDocumentAsksAndCancelKeepsItOpen)
{
    SampleApp& app = Start();
    CDocument* doc = app.pictures->OpenDocumentFile(nullptr);
    doc->SetModifiedFlag(TRUE);
    CMDIChildWnd* frame = Main()->MDIGetActive();
    std::string asked;
    const char* press = "Cancel";
    ui.SetResponder([&](HWND modal) {
        char buffer[256] = {};
        GetDlgItemText(modal, kMessageBoxTextId, buffer, sizeof buffer);
        asked = buffer;
        ui.Click(ui.FindByText(press, modal), 5, 5);
        return true;
    });
    SendMessage(frame->m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(asked, "Save changes to Picture1?");
    EXPECT_EQ(Main()->MDIGetActive(), frame);
    EXPECT_EQ(app.GetOpenDocumentCount(), 1);

    asked.clear();
    press = "&No";
    SendMessage(frame->m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(asked, "Save changes to Picture1?");
    EXPECT_EQ(Main()->MDIGetActive(), nullptr);
    EXPECT_EQ(app.GetOpenDocumentCount(), 0);
    // The last frame gone, the main frame's own menu is back.
    EXPECT_EQ(GetMenu(Main()->m_hWnd), Main()->m_hMenuDefault);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(FrameworkMdiTest, RecentFilesSurviveARestartAndFillTheFileMenu)
{
    std::string a = WriteFile("a.pic", "alpha");
    std::string b = WriteFile("b.pic", "beta");
    {
        SampleApp& app = Start();
        auto* doc = static_cast<PictureDoc*>(app.OpenDocumentFile(a.c_str()));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->content, "alpha");
        EXPECT_STREQ(doc->GetTitle(), "a.pic");
        ASSERT_NE(app.OpenDocumentFile(b.c_str()), nullptr);
        // Opening a file that is open already activates it.
        EXPECT_EQ(app.OpenDocumentFile(a.c_str()), doc);
        app.ExitInstance();
        app_.reset();
        vl::platform::test::ResetWindowSystem();
    }
    vl::platform::UnloadRegistry();
    SampleApp& app = Start();
    ASSERT_NE(app.m_pRecentFileList, nullptr);
    ASSERT_EQ(app.m_pRecentFileList->GetSize(), 2);
    EXPECT_STREQ((*app.m_pRecentFileList)[0], b.c_str());
    EXPECT_STREQ((*app.m_pRecentFileList)[1], a.c_str());

    // The File menu lists them in place of its placeholder.
    HMENU file = GetSubMenu(Main()->m_hMenuDefault, 0);
    SendMessage(Main()->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), MAKELPARAM(0, FALSE));
    char text[256] = {};
    GetMenuString(file, ID_FILE_MRU_FILE1, text, sizeof text, MF_BYCOMMAND);
    EXPECT_EQ(std::string(text), "&1 " + b);
    GetMenuString(file, ID_FILE_MRU_FILE1 + 1, text, sizeof text, MF_BYCOMMAND);
    EXPECT_EQ(std::string(text), "&2 " + a);
    EXPECT_EQ(GetMenuState(file, ID_FILE_MRU_FILE1 + 1, MF_BYCOMMAND) & MF_GRAYED, 0u);

    // Choosing the second entry opens it.
    SendMessage(Main()->m_hWnd, WM_COMMAND, ID_FILE_MRU_FILE1 + 1, 0);
    ASSERT_NE(Main()->MDIGetActive(), nullptr);
    EXPECT_STREQ(Main()->MDIGetActive()->GetActiveDocument()->GetPathName(), a.c_str());
}

// Long names would stretch the File menu past the screen: each entry shows
// in at most 30 characters, and a file in the working folder by its name.
TEST_F(FrameworkMdiTest, RecentFileMenuShortensLongPathsAndNamesWorkingFolderFilesAlone)
{
    SampleApp& app = Start();
    ASSERT_NE(app.m_pRecentFileList, nullptr);
    const std::string folder = home_.Folder();
    ASSERT_EQ(folder.front(), '/');
    const std::string top = folder.substr(0, folder.find('/', 1));
    struct Case {
        std::string path;
        std::string shown;
    } cases[] = {
        {folder + "holidays/by the sea/day one/beach.pic", top + "/.../beach.pic"},
        {"/x/" + std::string(40, 'n') + ".pic", std::string(40, 'n') + ".pic"},
        {folder + "here.pic", "here.pic"},
        {"/short/path/a.pic", "/short/path/a.pic"},
    };
    for (auto it = std::rbegin(cases); it != std::rend(cases); ++it)
        app.m_pRecentFileList->Add(it->path.c_str());
    ASSERT_EQ(app.m_pRecentFileList->GetSize(), 4);

    char before[4096] = {};
    ASSERT_GT(GetCurrentDirectory(sizeof before, before), 0u);
    ASSERT_TRUE(SetCurrentDirectory(folder.c_str()));
    HMENU file = GetSubMenu(Main()->m_hMenuDefault, 0);
    SendMessage(Main()->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), MAKELPARAM(0, FALSE));
    SetCurrentDirectory(before);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].path);
        char text[512] = {};
        GetMenuString(file, ID_FILE_MRU_FILE1 + i, text, sizeof text, MF_BYCOMMAND);
        EXPECT_EQ(std::string(text), "&" + std::to_string(i + 1) + " " + cases[i].shown);
    }
    // The list itself keeps the whole paths.
    EXPECT_STREQ((*app.m_pRecentFileList)[0], cases[0].path.c_str());
}

TEST_F(FrameworkMdiTest, ProcessShellCommandOpensTheFileNamedOnTheCommandLine)
{
    std::string path = WriteFile("shell.pic", "from the shell");
    SampleApp& app = Start({"sample", path.c_str()});
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileOpen);
    EXPECT_STREQ(info.m_strFileName, path.c_str());
    EXPECT_TRUE(app.ProcessShellCommand(info));
    ASSERT_NE(Main()->MDIGetActive(), nullptr);
    auto* doc = static_cast<PictureDoc*>(Main()->MDIGetActive()->GetActiveDocument());
    EXPECT_EQ(doc->content, "from the shell");
}

// "/p" and "/pt" open the file, print it at once and end the program; while
// the document prints, the command line (with the printer "/pt" names) is
// there for it to read.
TEST_F(FrameworkMdiTest, ProcessShellCommandPrintsWithTheCommandLineAtHand)
{
    std::string path = WriteFile("printed.pic", "to print");
    SampleApp& app = Start();
    struct Case {
        std::vector<const char*> args;
        const char* printer;
    } cases[] = {{{"sample", "/pt", path.c_str(), "Office", "drv", "port"}, "Office"},
                 {{"sample", "/p", path.c_str()}, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        CCommandLineInfo info;
        CWinApp::ParseCommandLine(info, std::vector<std::string>(c.args.begin() + 1, c.args.end()));
        PictureDoc::printedTo.clear();
        EXPECT_FALSE(app.ProcessShellCommand(info));
        EXPECT_EQ(PictureDoc::printedTo, c.printer);
        EXPECT_EQ(app.m_pCmdInfo, nullptr);
        EXPECT_EQ(app.GetOpenDocumentCount(), 1);
    }
}

TEST_F(FrameworkMdiTest, FilesDroppedOnTheMainFrameOpenAsDocuments)
{
    std::string a = WriteFile("first.pic", "dropped first");
    std::string b = WriteFile("second.pic", "dropped second");
    SampleApp& app = Start();
    Main()->DragAcceptFiles();
    EXPECT_TRUE(GetWindowLong(Main()->m_hWnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    ui.PumpUntilIdle();

    // Dropped on the workspace, over the frame's client area.
    RECT client{};
    GetWindowRect(Main()->m_hWndMDIClient, &client);
    ASSERT_TRUE(vl::platform::DropFilesAt(POINT{client.left + 40, client.top + 40}, {a, b}));
    ui.PumpUntilIdle();
    ASSERT_NE(Main()->MDIGetActive(), nullptr);
    auto* doc = static_cast<PictureDoc*>(Main()->MDIGetActive()->GetActiveDocument());
    EXPECT_EQ(doc->content, "dropped second");
    EXPECT_STREQ(doc->GetPathName(), b.c_str());
    EXPECT_EQ(ChildFrames(Main()->m_hWndMDIClient).size(), 2u);
    ASSERT_NE(app.m_pRecentFileList, nullptr);
    EXPECT_STREQ((*app.m_pRecentFileList)[1], a.c_str());

    // Without DragAcceptFiles the frame takes nothing.
    Main()->DragAcceptFiles(FALSE);
    EXPECT_FALSE(vl::platform::DropFilesAt(POINT{client.left + 40, client.top + 40}, {a}));
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(FrameworkMdiTest, FileOpenAsksWithTheTemplatesFiltersAndOpensTheChoice)
{
    std::string path = WriteFile("chosen.pic", "picked");
    WriteFile("other.note", "a note");
    SampleApp& app = Start();
    std::vector<std::string> filters;
    ui.SetResponder([&](HWND modal) {
        HWND types = GetDlgItem(modal, cmb1);
        HWND name = GetDlgItem(modal, edt1);
        if (types == nullptr || name == nullptr)
            return false;
        LRESULT count = SendMessage(types, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char text[128] = {};
            SendMessage(types, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            filters.emplace_back(text);
        }
        SetWindowText(name, path.c_str());
        ui.Press(VK_RETURN);
        return true;
    });
    SendMessage(Main()->m_hWnd, WM_COMMAND, ID_FILE_OPEN, 0);
    ui.SetResponder(nullptr);
    EXPECT_TRUE(ui.Failures().empty());
    EXPECT_EQ(filters, (std::vector<std::string>{"Pictures (*.pic)", "Notes (*.note)", "All Files (*.*)"}));
    ASSERT_NE(Main()->MDIGetActive(), nullptr);
    auto* doc = static_cast<PictureDoc*>(Main()->MDIGetActive()->GetActiveDocument());
    EXPECT_EQ(doc->content, "picked");
    EXPECT_STREQ(doc->GetPathName(), path.c_str());
    (void)app;
}

TEST_F(FrameworkMdiTest, CommandLineFlags)
{
    struct Case {
        std::vector<const char*> args;
        int command;
        BOOL embedded;
        BOOL automated;
        const char* file;
        const char* printer;
    };
    const Case cases[] = {
        {{"sample"}, CCommandLineInfo::FileNew, FALSE, FALSE, "", ""},
        {{"sample", "/p", "x.pic"}, CCommandLineInfo::FilePrint, FALSE, FALSE, "x.pic", ""},
        {{"sample", "/pt", "x.pic", "Queue", "drv", "port"}, CCommandLineInfo::FilePrintTo, FALSE, FALSE, "x.pic", "Queue"},
        {{"sample", "/dde"}, CCommandLineInfo::FileDDE, FALSE, FALSE, "", ""},
        {{"sample", "-Embedding"}, CCommandLineInfo::FileNew, TRUE, FALSE, "", ""},
        {{"sample", "/Automation"}, CCommandLineInfo::FileNew, FALSE, TRUE, "", ""},
        // A full path is a file name, not a flag.
        {{"sample", "/tmp/p"}, CCommandLineInfo::FileOpen, FALSE, FALSE, "/tmp/p", ""},
        // After "--" a name that starts with '-' is a file name too.
        {{"sample", "--", "-x.pic"}, CCommandLineInfo::FileOpen, FALSE, FALSE, "-x.pic", ""},
        {{"sample", "-Embedding", "--", "--"}, CCommandLineInfo::FileOpen, TRUE, FALSE, "--", ""},
        {{"sample", "x.pic", "--"}, CCommandLineInfo::FileOpen, FALSE, FALSE, "x.pic", ""},
    };
    for (const Case& c : cases) {
        CWinApp app("Sample");
        app.SetCommandLine(static_cast<int>(c.args.size()), c.args.data());
        CCommandLineInfo info;
        app.ParseCommandLine(info);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(info.m_nShellCommand, c.command);
        EXPECT_EQ(info.m_bRunEmbedded, c.embedded);
        EXPECT_EQ(info.m_bRunAutomated, c.automated);
        EXPECT_EQ(info.m_bShowSplash, !c.embedded && !c.automated);
        EXPECT_STREQ(info.m_strFileName, c.file);
        EXPECT_STREQ(info.m_strPrinterName, c.printer);
    }
}

TEST_F(FrameworkMdiTest, OpeningAMenuShowsTheUpdatedStateAndItsChoiceRunsTheCommand)
{
    SampleApp& app = Start();
    app.pictures->OpenDocumentFile(nullptr);
    auto* view = static_cast<PictureView*>(Main()->MDIGetActive()->GetActiveView());
    view->grid = true;
    HMENU popup = GetSubMenu(app.pictures->m_hMenuShared, 1);
    UINT gridState = 0;
    UINT orphanState = 0;
    const auto step = OnFirstMenuPopup(ui, [&](HWND) {
        gridState = GetMenuState(popup, ID_MDI_GRID, MF_BYCOMMAND);
        orphanState = GetMenuState(popup, ID_ORPHAN, MF_BYCOMMAND);
        ui.Press('G'); // "&Grid"
    });
    // A click on "&Picture" in the menu bar opens it.
    RECT item{};
    ASSERT_TRUE(GetMenuItemRect(Main()->m_hWnd, GetMenu(Main()->m_hWnd), 1, &item));
    POINT centre{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ui.MouseDownScreen(centre);
    ui.MouseUpScreen(centre);
    ui.PumpUntilIdle();
    EXPECT_EQ(*step, 1);
    EXPECT_EQ(gridState & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(orphanState & MF_GRAYED, MF_GRAYED);
    EXPECT_FALSE(view->grid); // the command toggled it
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(FrameworkMdiTest, MenuLettersTypedInADocumentWindowOpenTheFramesMenu)
{
    SampleApp& app = Start();
    app.pictures->OpenDocumentFile(nullptr);
    HWND child = Main()->MDIGetActive()->m_hWnd;
    HWND opened = nullptr;
    OnFirstMenuPopup(ui, [&](HWND modal) {
        opened = modal;
        ui.Press(VK_ESCAPE);
        ui.Press(VK_ESCAPE);
    });
    SendMessage(child, WM_SYSCHAR, 'p', 0x20000000);
    ui.PumpUntilIdle();
    EXPECT_NE(opened, nullptr);
    EXPECT_EQ(ui.OpenMenuPopup(), nullptr);
    EXPECT_TRUE(ui.Failures().empty());
}

// A quit request (a quit signal, the display's close button) or the main
// window's close while a message box is up waits: the code that showed the
// box still has its frame and its document when the box returns, and the
// outermost loop closes the main window afterwards.
TEST_F(FrameworkMdiTest, AQuitUnderAMessageBoxWaitsForTheOutermostLoop)
{
    SampleApp& app = Start();
    app.pictures->OpenDocumentFile(nullptr);
    const HWND main = Main()->m_hWnd;
    int turns = 0;
    ui.SetResponder([&](HWND) {
        if (turns++ == 0) {
            vl::platform::RequestQuit();
            SendMessage(main, WM_CLOSE, 0, 0);
            ui.PumpUntilIdle();
            EXPECT_TRUE(IsWindow(main));
            EXPECT_EQ(app.GetOpenDocumentCount(), 1);
            return true;
        }
        ui.Press(VK_RETURN);
        return true;
    });
    // As the engine's boxes do: the owner is disabled around the box.
    EnableWindow(main, FALSE);
    EXPECT_EQ(MessageBox(main, "The file could not be written completely.", "Sample", MB_OK), IDOK);
    EXPECT_TRUE(IsWindow(main));
    EXPECT_EQ(app.GetOpenDocumentCount(), 1);
    // A disabled main window does not close either.
    EXPECT_TRUE(vl::platform::QuitRequestHeld());
    EXPECT_FALSE(vl::platform::ActOnQuitRequest());
    SendMessage(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(main));
    EnableWindow(main, TRUE);

    EXPECT_EQ(app.Run(), 0);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(vl::platform::QuitRequestHeld());
    EXPECT_TRUE(ui.Failures().empty());
}

// A request to quit closes an open menu at once, choosing nothing; the
// outermost loop then closes the main window.
TEST_F(FrameworkMdiTest, AQuitRequestClosesAnOpenMenu)
{
    SampleApp& app = Start();
    const HWND main = Main()->m_hWnd;
    const auto seen = OnFirstMenuPopup(ui, [](HWND) { vl::platform::RequestQuit(); });
    HMENU menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, 7001, "&First");
    AppendMenu(menu, MF_STRING, 7002, "&Second");
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 40, 40, 0, main, nullptr), 0);
    DestroyMenu(menu);
    EXPECT_EQ(*seen, 1);
    EXPECT_EQ(ui.OpenMenuPopup(), nullptr);
    EXPECT_TRUE(vl::platform::QuitRequestHeld());
    EXPECT_EQ(app.Run(), 0);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_TRUE(ui.Failures().empty());
}

// A quit signal (the system shutting down) waits for nobody: the boxes up
// are cancelled from the innermost out (Cancel, else No, else OK), so the
// code that showed them runs to its end with that answer; the close then
// asks about the changed document as it always does, and that question is
// the user's to answer.
TEST_F(FrameworkMdiTest, AQuitSignalCancelsTheBoxesUpThenTheCloseAsks)
{
    SampleApp& app = Start();
    CDocument* picture = app.pictures->OpenDocumentFile(nullptr);
    ASSERT_NE(picture, nullptr);
    picture->SetModifiedFlag(TRUE);
    const HWND main = Main()->m_hWnd;

    std::vector<std::string> asked;
    int innerAnswer = 0;
    ui.SetResponder([&](HWND modal) {
        char text[256] = {};
        GetDlgItemText(modal, kMessageBoxTextId, text, sizeof text);
        asked.emplace_back(text);
        switch (asked.size()) {
        case 1: // the outer box: another one over it
            innerAnswer = MessageBox(modal, "Keep the inner one?", "Sample", MB_YESNO);
            return true;
        case 2: // the inner box: the signal comes
            vl::platform::RequestQuitCancellingModalWindows();
            return true;
        default: // the close's own question: the user answers it
            SendMessage(modal, WM_COMMAND, IDNO, 0);
            return true;
        }
    });
    EnableWindow(main, FALSE);
    EXPECT_EQ(MessageBox(main, "Replace the outer one?", "Sample", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(innerAnswer, IDNO);
    EnableWindow(main, TRUE);
    EXPECT_TRUE(IsWindow(main));
    EXPECT_EQ(asked.size(), 2u);

    EXPECT_EQ(app.Run(), 0);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_FALSE(vl::platform::QuitRequestHeld());
    EXPECT_FALSE(vl::platform::QuitCancelsModalWindows());
    EXPECT_TRUE(ui.Failures().empty());
}

// After a box or a dialog run over a main window that its caller disabled
// (the engine's boxes and dialogs), the main window is active again and
// takes the keyboard: its accelerators and its menu letters work without a
// click.
// A window that comes and goes while a box is up over the disabled main
// window (the engine's progress window, shown by work done at idle time)
// gives the activation back to the box: its keys still answer it.
TEST_F(FrameworkMdiTest, AWindowThatComesAndGoesOverABoxGivesItTheKeysBack)
{
    SampleApp& app = Start();
    app.pictures->OpenDocumentFile(nullptr);
    const HWND main = Main()->m_hWnd;
    HWND box = nullptr;
    HWND activeAfter = nullptr;
    int turns = 0;
    ui.SetResponder([&](HWND modal) {
        if (turns++ > 0)
            return false;
        box = modal;
        vl::platform::DialogTemplate t;
        t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
        t.caption = "Working";
        t.cx = 100;
        t.cy = 40;
        const DLGPROC proc = [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_INITDIALOG; };
        const HWND working = CreateDialogIndirectParam(nullptr, &t, main, proc, 0);
        EXPECT_NE(working, nullptr);
        ShowWindow(working, SW_SHOW);
        EXPECT_EQ(GetActiveWindow(), working);
        DestroyWindow(working);
        activeAfter = GetActiveWindow();
        ui.Press(VK_RETURN);
        return true;
    });
    EnableWindow(main, FALSE);
    EXPECT_EQ(MessageBox(main, "This file is already in the collection.", "Sample", MB_OK), IDOK);
    EnableWindow(main, TRUE);
    ui.SetResponder(nullptr);
    EXPECT_NE(box, nullptr);
    EXPECT_EQ(activeAfter, box);
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(FrameworkMdiTest, AfterABoxOverTheDisabledMainWindowItTakesTheKeys)
{
    SampleApp& app = Start();
    app.pictures->OpenDocumentFile(nullptr);
    auto* view = static_cast<PictureView*>(Main()->MDIGetActive()->GetActiveView());
    const HWND main = Main()->m_hWnd;
    for (const bool dialog : {false, true}) {
        SCOPED_TRACE(dialog ? "dialog" : "message box");
        bool answered = false;
        ui.SetResponder([&](HWND) {
            if (answered)
                return false;
            answered = true;
            ui.Press(VK_RETURN);
            return true;
        });
        EnableWindow(main, FALSE);
        if (dialog) {
            vl::platform::DialogTemplate t;
            t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE;
            t.caption = "Options";
            t.cx = 120;
            t.cy = 60;
            vl::platform::DialogItemTemplate ok;
            ok.className = "BUTTON";
            ok.id = IDOK;
            ok.text = vl::platform::ResourceName::Named("OK");
            ok.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
            ok.x = 30;
            ok.y = 30;
            ok.cx = 50;
            ok.cy = 14;
            t.items.push_back(ok);
            const DLGPROC proc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
                if (msg == WM_INITDIALOG)
                    return TRUE;
                if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
                    EndDialog(hwnd, IDOK);
                    return TRUE;
                }
                return FALSE;
            };
            EXPECT_EQ(DialogBoxIndirectParam(nullptr, &t, main, proc, 0), IDOK);
        } else {
            EXPECT_EQ(MessageBox(main, "Done.", "Sample", MB_OK), IDOK);
        }
        EnableWindow(main, TRUE);
        EXPECT_TRUE(answered);
        EXPECT_EQ(GetActiveWindow(), main);
        const HWND focus = GetFocus();
        EXPECT_TRUE(focus == main || IsChild(main, focus));

        // The picture template's accelerator reaches the view.
        const bool grid = view->grid;
        QuitAtFirstIdle(app);
        ui.Press('G', {VK_CONTROL});
        app.Run();
        EXPECT_NE(view->grid, grid);

        // Alt and a menu letter open the menu.
        HWND opened = nullptr;
        OnFirstMenuPopup(ui, [&](HWND modal) {
            opened = modal;
            ui.Press(VK_ESCAPE);
            ui.Press(VK_ESCAPE);
        });
        ui.Press('P', {VK_MENU});
        ui.PumpUntilIdle();
        EXPECT_NE(opened, nullptr);
    }
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(FrameworkMdiTest, TheMessageLoopTranslatesTheTemplatesAcceleratorsAndIdles)
{
    SampleApp& app = Start();
    app.pictures->OpenDocumentFile(nullptr);
    auto* view = static_cast<PictureView*>(Main()->MDIGetActive()->GetActiveView());
    std::vector<LONG> counts;
    app.idleHook = [&](LONG count) {
        counts.push_back(count);
        if (count == 1)
            PostQuitMessage(7);
    };
    ui.Press('G', {VK_CONTROL});
    EXPECT_EQ(app.Run(), 7);
    EXPECT_TRUE(view->grid);
    EXPECT_EQ(counts, (std::vector<LONG>{0, 1}));

    // A note document has no such accelerator.
    QuitAtFirstIdle(app);
    app.notes->OpenDocumentFile(nullptr);
    view->grid = false;
    ui.Press('G', {VK_CONTROL});
    app.Run();
    EXPECT_FALSE(view->grid);
}

TEST_F(FrameworkMdiTest, IdleTimeNamesTheMainWindowAfterTheActiveDocument)
{
    SampleApp& app = Start();
    CDocument* doc = app.pictures->OpenDocumentFile(nullptr);
    doc->m_strTitle = "Renamed"; // changed behind the framework's back
    app.OnIdle(0);
    EXPECT_EQ(Text(Main()->m_hWnd), "Renamed - Sample");
    doc->SetTitle("Again");
    EXPECT_EQ(Text(Main()->MDIGetActive()->m_hWnd), "Again");
    // A second window on the document numbers both.
    SendMessage(Main()->m_hWnd, WM_COMMAND, ID_WINDOW_NEW, 0);
    EXPECT_EQ(doc->Views().size(), 2u);
    EXPECT_EQ(Text(Main()->MDIGetActive()->m_hWnd), "Again:2");
    EXPECT_EQ(Text(Main()->m_hWnd), "Again - Sample");
}

TEST_F(FrameworkMdiTest, AFileThatCannotBeOpenedIsReportedAndLeavesNothingOpen)
{
    SampleApp& app = Start();
    std::string text;
    ui.SetResponder([&](HWND modal) {
        char buffer[512] = {};
        GetDlgItemText(modal, kMessageBoxTextId, buffer, sizeof buffer);
        text = buffer;
        ui.Press(VK_RETURN);
        return true;
    });
    std::string missing = home_.Folder() + "missing.pic";
    EXPECT_EQ(app.OpenDocumentFile(missing.c_str()), nullptr);
    EXPECT_EQ(text, missing + "\nFile not found.");
    EXPECT_EQ(app.GetOpenDocumentCount(), 0);
    EXPECT_EQ(Main()->MDIGetActive(), nullptr);

    // A string that claims more bytes than the file holds.
    std::string bad = home_.Folder() + "bad.pic";
    vl::test::SettingsHome::WriteFile(bad, std::string("\xff\xff\xff\xff\xff\x7f", 7));
    text.clear();
    EXPECT_EQ(app.OpenDocumentFile(bad.c_str()), nullptr);
    EXPECT_EQ(text, "Failed to open document.");
    EXPECT_EQ(app.GetOpenDocumentCount(), 0);

    // A window that could not be made and said why gets no second box.
    std::vector<std::string> texts;
    ui.SetResponder([&](HWND modal) {
        char buffer[512] = {};
        GetDlgItemText(modal, kMessageBoxTextId, buffer, sizeof buffer);
        texts.push_back(buffer);
        ui.Press(VK_RETURN);
        return true;
    });
    PictureFrame::refuseWith = "Too many images are open.";
    EXPECT_EQ(app.pictures->OpenDocumentFile(nullptr), nullptr);
    PictureFrame::refuseWith = nullptr;
    EXPECT_EQ(texts, std::vector<std::string>{"Too many images are open."});
    EXPECT_EQ(app.GetOpenDocumentCount(), 0);
    // Nor does a reading that stopped after saying why.
    texts.clear();
    std::string good = home_.Folder() + "good.pic";
    vl::test::SettingsHome::WriteFile(good, std::string("\x02\0\0\0ab", 6));
    PictureDoc::refuseWith = "The picture is damaged.";
    EXPECT_EQ(app.OpenDocumentFile(good.c_str()), nullptr);
    PictureDoc::refuseWith = nullptr;
    EXPECT_EQ(texts, std::vector<std::string>{"The picture is damaged."});
    EXPECT_EQ(app.GetOpenDocumentCount(), 0);
}

TEST_F(FrameworkMdiTest, ClosingTheMainWindowAsksForEveryChangedDocument)
{
    SampleApp& app = Start();
    app.pictures->OpenDocumentFile(nullptr)->SetModifiedFlag(TRUE);
    app.notes->OpenDocumentFile(nullptr);
    app.pictures->OpenDocumentFile(nullptr)->SetModifiedFlag(TRUE);
    std::vector<std::string> asked;
    const char* answer = "&No";
    ui.SetResponder([&](HWND modal) {
        char buffer[256] = {};
        GetDlgItemText(modal, kMessageBoxTextId, buffer, sizeof buffer);
        asked.push_back(buffer);
        ui.Click(ui.FindByText(answer, modal), 5, 5);
        return true;
    });
    // Cancel at the first question keeps everything.
    answer = "Cancel";
    SendMessage(Main()->m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"Save changes to Picture1?"}));
    EXPECT_EQ(app.GetOpenDocumentCount(), 3);
    ASSERT_TRUE(IsWindow(Main()->m_hWnd));

    asked.clear();
    answer = "&No";
    HWND main = Main()->m_hWnd;
    // File Exit closes the main window.
    SendMessage(main, WM_COMMAND, ID_APP_EXIT, 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"Save changes to Picture1?", "Save changes to Picture2?"}));
    EXPECT_EQ(app.GetOpenDocumentCount(), 0);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    MSG msg;
    EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(FrameworkMdiTest, HelpRequestsAndMessagesByStringId)
{
    SampleApp& app = Start();
    int before = LastHelpRequest().count;
    app.WinHelp(0x20000 + 7101);
    EXPECT_EQ(LastHelpRequest().count, before + 1);
    EXPECT_EQ(LastHelpRequest().data, 0x20000u + 7101);
    EXPECT_EQ(LastHelpRequest().command, HELP_CONTEXT);

    std::string text, caption;
    ui.SetResponder([&](HWND modal) {
        char buffer[256] = {};
        GetDlgItemText(modal, kMessageBoxTextId, buffer, sizeof buffer);
        text = buffer;
        GetWindowText(modal, buffer, sizeof buffer);
        caption = buffer;
        ui.Press(VK_RETURN);
        return true;
    });
    EXPECT_EQ(AfxMessageBox(7100, MB_OK), IDOK);
    EXPECT_EQ(text, "Sample");
    EXPECT_EQ(caption, "Sample");
}

TEST_F(FrameworkMdiTest, DocumentTypesAreRegisteredUnderTheClassesRoot)
{
    SampleApp& app = Start();
    // Another program holds ".note" already.
    RegSetValue(HKEY_CLASSES_ROOT, ".note", REG_SZ, "Other.Note", 10);
    app.RegisterShellFileTypes(TRUE);
    auto value = [](const char* key) {
        char buffer[520] = {};
        LONG size = sizeof buffer;
        if (RegQueryValue(HKEY_CLASSES_ROOT, key, buffer, &size) != ERROR_SUCCESS)
            return std::string("<none>");
        return std::string(buffer);
    };
    EXPECT_EQ(value(".pic"), "Sample.Picture");
    EXPECT_EQ(value("Sample.Picture"), "Sample Picture");
    EXPECT_NE(value("Sample.Picture\\shell\\open\\command").find("\"%1\""), std::string::npos);
    EXPECT_NE(value("Sample.Picture\\shell\\print\\command").find(" /p \"%1\""), std::string::npos);
    EXPECT_EQ(value(".note"), "Other.Note");
    EXPECT_EQ(value("Sample.Note"), "Sample Note");
    HKEY shellNew = nullptr;
    ASSERT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, ".pic\\ShellNew", &shellNew), ERROR_SUCCESS);
    char data[8] = {'x'};
    DWORD size = sizeof data;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueEx(shellNew, "NullFile", nullptr, &type, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_STREQ(data, "");
    RegCloseKey(shellNew);
}

TEST_F(FrameworkMdiTest, HelpCommandsNameTheActiveFramesResource)
{
    struct SampleHelpApp : SampleApp {
        const CommandMap* GetCommandMap() const override
        {
            static const CommandMap map = CommandMapBuilder<SampleHelpApp>(SampleApp::GetCommandMap())
                                              .OnCommand(ID_HELP, &SampleHelpApp::OnHelp)
                                              .OnCommand(ID_HELP_INDEX, &SampleHelpApp::OnHelpIndex)
                                              .OnCommand(ID_HELP_USING, &SampleHelpApp::OnHelpUsing)
                                              .Build();
            return &map;
        }
    };
    app_ = std::make_unique<SampleHelpApp>();
    ASSERT_TRUE(app_->InitInstance());
    struct Case {
        bool withDocument;
        UINT command;
        UINT helpCommand;
        DWORD data;
    };
    const Case cases[] = {
        {false, ID_HELP, HELP_CONTEXT, HID_BASE_RESOURCE + kMdiMainResource},
        {true, ID_HELP, HELP_CONTEXT, HID_BASE_RESOURCE + kPictureResource},
        {true, ID_HELP_INDEX, HELP_INDEX, 0},
        {true, ID_HELP_USING, HELP_HELPONHELP, 0},
    };
    for (const Case& c : cases) {
        if (c.withDocument && Main()->MDIGetActive() == nullptr)
            app_->pictures->OpenDocumentFile(nullptr);
        int before = LastHelpRequest().count;
        SendMessage(Main()->m_hWnd, WM_COMMAND, c.command, 0);
        EXPECT_EQ(LastHelpRequest().count, before + 1) << c.command;
        EXPECT_EQ(LastHelpRequest().command, c.helpCommand) << c.command;
        EXPECT_EQ(LastHelpRequest().data, c.data) << c.command;
    }
}

} // namespace
