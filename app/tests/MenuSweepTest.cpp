// Every item of the menus, chosen once as a user chooses it, with each kind
// of window in front: none, a picture in RGB, grey, CMYK and indexed colour,
// a picture with a selection and with a pasted piece floating over it, a
// folder's contact sheet, a slide show, a photo page and a journal. Each
// window the item opens is cancelled (or, without a Cancel, answered No or
// OK), a change to the picture is undone in one step or more, and what the
// item opened beside it is closed again. No item may bring the program down,
// close the window in front or leave a window nobody can answer; and the
// shortcut key of an item the menu shows greyed reaches nothing.
#include "app/ProductApp.h"
#include "app/tests/ProgramFolderApp.h"

#include "app/EngineStart.h"
#include "formats/ImageEntry.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/OvImageMFCDoc.h"
#include "imaging/image/ImagePlanes.h"
#include "model/JournalOperationRecord.h"
#include "model/MediaFile.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/FrameworkCommandIds.h"
#include "platform/framework/Mdi.h"
#include "platform/framework/Module.h"
#include "platform/framework/View.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/Files.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Menu.h"
#include "platform/win/TestDriver.h"
#include "resources/CommandIds.h"
#include "services/EngineServices.h"
#include "templates/TemplateLibrary.h"
#include "tools/SelectionOutlineDisplay.h"
#include "tools/SelectionToolObjects.h"
#include "tools/ToolRegistry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vl::platform::test::UiDriver;

struct SweptItem {
    UINT id;
    std::string text;
    bool enabled;
};

// The items of a menu and its pop-ups, each pop-up brought up to date as the
// main window does when it opens.
void CollectSweptItems(HWND main, HMENU menu, std::vector<SweptItem>* items)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            SendMessage(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(i, FALSE));
            CollectSweptItems(main, sub, items);
            continue;
        }
        const UINT id = GetMenuItemID(menu, i);
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;
        char text[256] = {};
        GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        items->push_back({id, text, (state & (MF_GRAYED | MF_DISABLED)) == 0});
    }
}

// The commands that reach the main window, recorded on their way.
std::vector<UINT> g_sweptCommands;
WNDPROC g_mainWindowProc = nullptr;

LRESULT RecordSweptCommands(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND)
        g_sweptCommands.push_back(LOWORD(wParam));
    return CallWindowProc(g_mainWindowProc, hwnd, msg, wParam, lParam);
}

std::set<CDocument*> SweptOpenDocuments(CWinApp& app)
{
    std::set<CDocument*> documents;
    for (POSITION t = app.GetFirstDocTemplatePosition(); t != nullptr;) {
        CDocTemplate* tmpl = app.GetNextDocTemplate(t);
        for (POSITION d = tmpl->GetFirstDocPosition(); d != nullptr;)
            documents.insert(tmpl->GetNextDoc(d));
    }
    return documents;
}

// Items not chosen here, and why: they end the program or close the window
// under test (their own tests close them), wait on devices and programs
// outside (scanners, printers, the mail program), or only switch the main
// window's shape.
const std::set<UINT> kSweepNotChosen = {
    ID_APP_EXIT,
    ID_FILE_CLOSE,
    kCommandCloseAllDocuments,
    ID_FILE_MRU_FILE1,
    kCommandAcquire,
    kCommandTwainAcquire,
    ID_FILE_PRINT_DIRECT,
    kCommandSendByMail,
    kFullScreenCommand,
    kToggleStatusBarCommand,
    ID_WINDOW_NEW,
    32965, // plays the slide show full screen until a key
};

class MenuSweep : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(vl::test::BinFolder().empty());
        vl::test::UsePrivateRuntimeFolder(home_.Folder(), runtimeEnv_);
        folder_ = home_.Folder() + "pictures/";
        fs::create_directories(folder_);
        picture_ = folder_ + "colours.bmp";
        if (!vl::test::WriteSweepPicture(picture_))
            GTEST_SKIP() << "ImageMagick's convert is missing (scripts/deps.sh installs it)";
    }
    void TearDown() override
    {
        SetEngineStarted(0);
        SetResourceInstance(nullptr);
        SetEngineOwnerWindow(nullptr);
        InitEngineServices(nullptr, "", "");
    }

    void Command(UINT id) { SendMessage(vl::platform::GetMainWindow(), WM_COMMAND, id, 0); }

    // Opens the picture as a picture of the mode chosen, unchanged.
    OvImageMFCDoc* OpenPicture(CWinApp& app, UINT mode)
    {
        auto* doc = DynamicDowncast<OvImageMFCDoc>(app.OpenDocumentFile(picture_.c_str()));
        if (doc == nullptr)
            return nullptr;
        vl::test::PumpAsTheProgramLoop(app, ui_);
        if (mode != kCommandModeRgb) {
            Command(mode);
            vl::test::PumpAsTheProgramLoop(app, ui_);
            DiscardOlderVersions(&doc->GetImage()->planes[0]);
            doc->GetImage()->changed = 0;
            vl::test::PumpAsTheProgramLoop(app, ui_);
        }
        return doc;
    }

    void Select(CWinApp& app, OvImageMFCDoc* doc)
    {
        POSITION views = doc->GetFirstViewPosition();
        CView* view = doc->GetNextView(views);
        ToolRegistry* tools = GetToolRegistry();
        ASSERT_NE(tools, nullptr);
        tools->SetCurrentTool(tools->FindTool(kRectangleSelectionTool));
        ui_.Drag(view->m_hWnd, POINT{5, 4}, POINT{25, 20});
        vl::test::PumpAsTheProgramLoop(app, ui_);
        tools->ClearCurrentTool();
        ASSERT_EQ(BuildSelectionOutline(doc->GetImage()), 1);
    }

    // Chooses every enabled item of the main window's menu once, with the
    // window of `front` in front (none: no document).
    void SweepMenus(CWinApp& app, const std::string& kind, CDocument* front)
    {
        const std::set<CDocument*> before = SweptOpenDocuments(app);
        CFrameWnd* frontFrame = nullptr;
        if (front != nullptr) {
            POSITION views = front->GetFirstViewPosition();
            frontFrame = front->GetNextView(views)->GetParentFrame();
        }
        auto bringToFront = [&] {
            if (frontFrame != nullptr) {
                static_cast<CMDIFrameWnd*>(static_cast<CWnd*>(app.m_pMainWnd))->MDIActivate(frontFrame);
                vl::test::PumpAsTheProgramLoop(app, ui_);
            }
        };
        bringToFront();
        HWND main = vl::platform::GetMainWindow();
        std::vector<SweptItem> items;
        SendMessage(main, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(main)), 0);
        CollectSweptItems(main, GetMenu(main), &items);
        ASSERT_GT(items.size(), 20u) << kind;
        // A greyed item's shortcut key does not reach its command either
        // (before any item has changed what is greyed).
        HACCEL table = LoadAccelerators(AfxGetResourceHandle(), MAKEINTRESOURCE(front != nullptr ? 3 : 2));
        ASSERT_NE(table, nullptr);
        ACCEL keys[128] = {};
        const int keyCount = CopyAcceleratorTable(table, keys, 128);
        DestroyAcceleratorTable(table);
        int pressed = 0;
        for (const SweptItem& item : items) {
            if (item.enabled)
                continue;
            for (int k = 0; k < keyCount; ++k) {
                if (keys[k].cmd != item.id || (keys[k].fVirt & FVIRTKEY) == 0)
                    continue;
                SCOPED_TRACE(kind + ": the key of greyed \"" + item.text + "\"");
                bringToFront();
                std::vector<UINT> modifiers;
                if (keys[k].fVirt & FCONTROL)
                    modifiers.push_back(VK_CONTROL);
                if (keys[k].fVirt & FSHIFT)
                    modifiers.push_back(VK_SHIFT);
                if (keys[k].fVirt & FALT)
                    modifiers.push_back(VK_MENU);
                g_sweptCommands.clear();
                g_mainWindowProc = reinterpret_cast<WNDPROC>(
                    SetWindowLongPtr(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordSweptCommands)));
                int modals = 0;
                ui_.SetResponder([&](HWND modal) {
                    ++modals;
                    PostMessage(modal, WM_CLOSE, 0, 0);
                    return true;
                });
                for (UINT modifier : modifiers)
                    ui_.KeyDown(modifier);
                ui_.Press(keys[k].key);
                for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
                    ui_.KeyUp(*m);
                vl::test::PumpAsTheProgramLoop(app, ui_);
                ui_.SetResponder(nullptr);
                SetWindowLongPtr(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_mainWindowProc));
                ++pressed;
                EXPECT_EQ(std::count(g_sweptCommands.begin(), g_sweptCommands.end(), item.id), 0);
                EXPECT_EQ(modals, 0);
            }
        }
        if (front != nullptr) {
            EXPECT_GT(pressed, 0) << kind;
        }

        int chosen = 0;
        for (const SweptItem& item : items) {
            if (!item.enabled || kSweepNotChosen.count(item.id) != 0 || item.id >= AFX_IDM_FIRST_MDICHILD)
                continue;
            SCOPED_TRACE(kind + ": \"" + item.text + "\" (" + std::to_string(item.id) + ")");
            bringToFront();
            int modals = 0;
            ui_.SetResponder([&](HWND modal) {
                if (++modals > 12) {
                    ADD_FAILURE() << "a window keeps coming back";
                    return false;
                }
                for (const char* answer : {"Cancel", "&Cancel", "&No", "No", "OK", "&OK", "Close", "&Close"}) {
                    if (HWND button = ui_.FindByText(answer, modal)) {
                        ui_.Click(button, 3, 3);
                        return true;
                    }
                }
                PostMessage(modal, WM_CLOSE, 0, 0);
                return true;
            });
            Command(item.id);
            vl::test::PumpAsTheProgramLoop(app, ui_);
            // A tool the item chose lets go of the mouse.
            ui_.Press(VK_ESCAPE);
            vl::test::PumpAsTheProgramLoop(app, ui_);
            ui_.SetResponder(nullptr);
            ++chosen;
            ASSERT_TRUE(IsWindow(main)) << "the main window is gone";
            ASSERT_TRUE(ui_.Failures().empty()) << ui_.Failures().front();
            // The window under test is still there; what the item opened
            // beside it is closed again.
            const std::set<CDocument*> now = SweptOpenDocuments(app);
            if (front != nullptr) {
                ASSERT_EQ(now.count(front), 1u) << "the window closed";
            }
            for (CDocument* document : now) {
                if (before.count(document) == 0) {
                    document->SetModifiedFlag(FALSE);
                    if (auto* picture = DynamicDowncast<OvImageMFCDoc>(document); picture != nullptr && picture->GetImage())
                        picture->GetImage()->changed = 0;
                    document->OnCloseDocument();
                    vl::test::PumpAsTheProgramLoop(app, ui_);
                }
            }
            // A change to the picture is undone.
            if (auto* picture = DynamicDowncast<OvImageMFCDoc>(front); picture != nullptr) {
                for (int i = 0; i < 4 && picture->GetImage() != nullptr && picture->GetImage()->changed != 0; ++i) {
                    bringToFront();
                    Command(ID_EDIT_UNDO);
                    vl::test::PumpAsTheProgramLoop(app, ui_);
                }
                if (picture->GetImage() != nullptr) {
                    EXPECT_EQ(picture->GetImage()->changed, 0) << "Undo did not take the change back";
                    picture->GetImage()->changed = 0;
                }
            }
        }
        EXPECT_GT(chosen, 10) << kind;
    }

    vl::test::SettingsHome home_;
    UiDriver ui_;
    std::string folder_;
    std::string picture_;
    vl::test::ScopedEnv runtimeEnv_;
};

TEST_F(MenuSweep, EveryEnabledItemOfEveryKindOfWindowCanBeChosenAndCancelled)
{
    vl::test::ProgramFolderApp app(vl::test::BinFolder());
    const char* argv[] = {"velluna"};
    app.SetCommandLine(1, argv);
    ASSERT_TRUE(app.InitInstance());
    vl::test::PumpAsTheProgramLoop(app, ui_);

    SweepMenus(app, "no window", nullptr);

    struct PictureKind {
        const char* name;
        UINT mode;
        int extra; // 0 nothing, 1 a selection, 2 a floating piece
    };
    for (const PictureKind& k : {PictureKind{"RGB picture", kCommandModeRgb, 0}, PictureKind{"grey picture", kCommandModeGrey, 0},
                                 PictureKind{"CMYK picture", kCommandModeCmyk, 0},
                                 PictureKind{"indexed picture", kCommandModeIndexedWebPalette, 0},
                                 PictureKind{"picture with a selection", kCommandModeRgb, 1},
                                 PictureKind{"picture with a floating piece", kCommandModeRgb, 2}}) {
        OvImageMFCDoc* doc = OpenPicture(app, k.mode);
        ASSERT_NE(doc, nullptr) << k.name;
        if (k.extra != 0)
            Select(app, doc);
        if (k.extra == 2) {
            Command(ID_EDIT_COPY);
            vl::test::PumpAsTheProgramLoop(app, ui_);
            Command(ID_EDIT_PASTE);
            vl::test::PumpAsTheProgramLoop(app, ui_);
            doc->GetImage()->changed = 0;
        }
        SweepMenus(app, k.name, doc);
        doc->GetImage()->changed = 0;
        doc->SetModifiedFlag(FALSE);
        doc->OnCloseDocument();
        vl::test::PumpAsTheProgramLoop(app, ui_);
    }

    fs::copy_file(picture_, folder_ + "second.bmp");
    CDocument* sheet = app.OpenFileByKind((folder_ + "*.*").c_str(), kEntryKindCatalog);
    ASSERT_NE(sheet, nullptr);
    vl::test::PumpAsTheProgramLoop(app, ui_);
    // Its entries selected, for the items that act on them.
    Command(kCommandEditSelectAll);
    vl::test::PumpAsTheProgramLoop(app, ui_);
    SweepMenus(app, "folder sheet", sheet);
    sheet->OnCloseDocument();
    vl::test::PumpAsTheProgramLoop(app, ui_);

    std::set<CDocument*> before = SweptOpenDocuments(app);
    Command(kCommandNewSlideShow);
    vl::test::PumpAsTheProgramLoop(app, ui_);
    CDocument* show = nullptr;
    for (CDocument* document : SweptOpenDocuments(app))
        if (before.count(document) == 0)
            show = document;
    ASSERT_NE(show, nullptr);
    SweepMenus(app, "slide show", show);
    show->SetModifiedFlag(FALSE);
    show->OnCloseDocument();
    vl::test::PumpAsTheProgramLoop(app, ui_);

    std::string page;
    for (const auto& entry : fs::recursive_directory_iterator(GetTemplateFolder()))
        if (page.empty() && entry.path().extension() == ".SST")
            page = entry.path().string();
    ASSERT_FALSE(page.empty()) << "no template in " << GetTemplateFolder();
    CDocument* photoPage = app.OpenFileByKind(page.c_str(), kEntryKindPhotoPage);
    ASSERT_NE(photoPage, nullptr);
    vl::test::PumpAsTheProgramLoop(app, ui_);
    SweepMenus(app, "photo page", photoPage);
    photoPage->SetModifiedFlag(FALSE);
    photoPage->OnCloseDocument();
    vl::test::PumpAsTheProgramLoop(app, ui_);

    // A journal: the picture mirrored, opened from its journal file.
    {
        ImageEntry entry(picture_.c_str());
        ASSERT_EQ(entry.IdentifyFile(), 1);
        std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromEntry(&entry));
        ASSERT_EQ(journal->GetStatus(), 0);
        ASSERT_EQ(journal->GetOperationList()->AddOperation(0x87, kJournalOrientation, 1, 0, nullptr), 0);
        const std::string path = home_.Folder() + "mirrored.jnl";
        const HFILE file = _lcreat(path.c_str(), 0);
        ASSERT_NE(file, HFILE_ERROR);
        ASSERT_EQ(journal->WriteJournalFile(file, 0), 0);
        _lclose(file);
        auto* doc = DynamicDowncast<OvImageMFCDoc>(app.OpenDocumentFile(path.c_str()));
        ASSERT_NE(doc, nullptr);
        vl::test::PumpAsTheProgramLoop(app, ui_);
        SweepMenus(app, "journal", doc);
        doc->GetImage()->changed = 0;
        doc->SetModifiedFlag(FALSE);
        doc->OnCloseDocument();
        vl::test::PumpAsTheProgramLoop(app, ui_);
    }

    EXPECT_TRUE(ui_.Failures().empty());
    app.ExitInstance();
}

} // namespace
