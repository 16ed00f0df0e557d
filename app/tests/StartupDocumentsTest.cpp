// Start-up with documents, in-process: the order of the steps from the
// folder settings to the splash's removal, the image template with the
// menus the other templates share, files named on the command line, the
// recent-file list across two starts, Close All, and the print settings
// kept from one run to the next.
#include "app/ProductApp.h"
#include "app/tests/ProgramFolderApp.h"

#include "app/EngineStart.h"
#include "app/OvVellunaImageFrameWnd.h"
#include "imagedoc/OvImageMFCDoc.h"
#include "imagedoc/OvImageMFCView.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/DocumentTemplates.h"
#include "operations/editdialog/EditDialog.h"
#include "output/OutputServices.h"
#include "output/PrintJob.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/RecentFileList.h"
#include "platform/framework/View.h"
#include "platform/tests/PrintTestSupport.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/Dialogs.h"
#include "platform/win/DropFiles.h"
#include "platform/win/Files.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Menu.h"
#include "platform/win/ReplacingFile.h"
#include "platform/win/TestDriver.h"
#include "prefs/PreferencesBlock.h"
#include "resources/CommandIds.h"
#include "services/EngineServices.h"
#include "services/Status.h"
#include "tools/CurveHelper.h"
#include "tools/ShapeHelperDispatch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vl::platform::test::UiDriver;

// A 24-bit bottom-up BMP of one colour.
void StartupWriteBmp(const std::string& path, int width, int height, BYTE red, BYTE green, BYTE blue)
{
    const int stride = (width * 3 + 3) & ~3;
    const uint32_t dataSize = static_cast<uint32_t>(stride * height);
    std::vector<uint8_t> bytes(54 + dataSize, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<uint32_t>(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = 24;
    put32(34, dataSize);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &bytes[54 + static_cast<size_t>(y * stride + x * 3)];
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

// Keeps what an update handler said.
class StartupCmdState : public CCmdUI {
public:
    explicit StartupCmdState(UINT id) { m_nID = id; }
    void Enable(BOOL on) override
    {
        enabled = on;
        CCmdUI::Enable(on);
    }
    BOOL enabled = -1;
};

class StartupProductApp : public vl::test::ProgramFolderApp {
public:
    using ProgramFolderApp::ProgramFolderApp;
};

class StartupDocTemplateDoc : public CDocument {
    VL_RUNTIME_CLASS(StartupDocTemplateDoc, CDocument)
};

class StartupDocTemplateView : public CView {
    VL_RUNTIME_CLASS(StartupDocTemplateView, CView)
public:
    void OnDraw(CDC*) override {}
};

// Traces the start-up steps through the operations it calls, and makes
// the three templates whose documents do not exist yet from stand-in
// classes (all on resource 3, so each loads a menu of its own).
class StartupTracingApp : public StartupProductApp {
public:
    using StartupProductApp::StartupProductApp;

    void ReadFolderSettings() override
    {
        steps.push_back("folder settings");
        StartupProductApp::ReadFolderSettings();
    }
    CFrameWnd* CreateMainFrame() override
    {
        steps.push_back(GetEngineStarted() == 1 ? "main frame, engine started" : "main frame");
        return StartupProductApp::CreateMainFrame();
    }
    int CreateImageTemplate() override
    {
        steps.push_back("image template");
        return StartupProductApp::CreateImageTemplate();
    }
    int CreateMovieTemplate() override
    {
        steps.push_back("movie template");
        return Make(&GetDocumentTemplates().movie, withMovie);
    }
    int CreateContactSheetTemplate() override
    {
        steps.push_back("contact-sheet template");
        return Make(&GetDocumentTemplates().contactSheet, true);
    }
    int CreatePhotoPageTemplate() override
    {
        steps.push_back("photo-page template");
        return Make(&GetDocumentTemplates().photoPage, true);
    }
    void ResetToolState() override
    {
        const bool owner = GetEngineOwnerWindow() != nullptr && GetEngineOwnerWindow() == vl::platform::GetMainWindow();
        steps.push_back(owner ? "tool state, main window owns the engine" : "tool state");
        StartupProductApp::ResetToolState();
    }
    void AfterMainWindow() override { steps.push_back("after-window hook"); }
    CDocument* OpenDocumentFile(LPCSTR path) override
    {
        steps.push_back("open " + fs::path(path != nullptr ? path : "").filename().string());
        return StartupProductApp::OpenDocumentFile(path);
    }
    void PositionOverlayWindow() override
    {
        const HWND main = vl::platform::GetMainWindow();
        steps.push_back(main != nullptr && IsWindowVisible(main) ? "tool box, main window shown" : "tool box");
    }
    void RemoveSplash(int force) override
    {
        steps.push_back("remove splash " + std::to_string(force));
        StartupProductApp::RemoveSplash(force);
    }

    bool withMovie = true;
    std::vector<std::string> steps;

private:
    int Make(CDocTemplate** slot, bool make)
    {
        *slot = make ? new CMultiDocTemplate(kDocumentTemplateResource, RUNTIME_CLASS(StartupDocTemplateDoc),
                                             RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(StartupDocTemplateView))
                     : nullptr;
        return make ? 1 : 0;
    }
};

class StartupDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vl::test::UsePrivateRuntimeFolder(home_.Folder(), runtimeEnv_);
        pictures_ = home_.Folder() + "pictures/";
        fs::create_directory(pictures_);
        char folder[MAX_PATH] = "";
        GetCurrentDirectory(sizeof folder, folder);
        savedFolder_ = folder;
        SetCurrentDirectory(pictures_.c_str());
        ui_.SetResponder([this](HWND modal) {
            char text[512] = "";
            GetDlgItemText(modal, kMessageBoxTextId, text, sizeof text);
            boxes_.push_back(text);
            HWND button = ui_.FindByText(answer_.c_str(), modal);
            if (button == nullptr)
                button = ui_.FindByText("OK", modal);
            if (button == nullptr)
                return false;
            ui_.Click(button, 5, 5);
            return true;
        });
    }
    void TearDown() override
    {
        SetEngineStarted(0);
        SetResourceInstance(nullptr);
        SetEngineOwnerWindow(nullptr);
        InitEngineServices(nullptr, "", "");
        SetCurrentDirectory(savedFolder_.c_str());
    }

    static bool Start(CProductApp& app, std::vector<const char*> arguments)
    {
        arguments.insert(arguments.begin(), "velluna");
        app.SetCommandLine(static_cast<int>(arguments.size()), arguments.data());
        return app.InitInstance() != FALSE;
    }

    static std::vector<std::string> OpenPaths()
    {
        std::vector<std::string> paths;
        CDocTemplate* images = GetDocumentTemplates().image;
        for (POSITION pos = images != nullptr ? images->GetFirstDocPosition() : nullptr; pos != nullptr;)
            paths.push_back(images->GetNextDoc(pos)->GetPathName().str());
        return paths;
    }

    static std::vector<std::string> RecentFiles(CWinApp& app)
    {
        std::vector<std::string> names;
        for (int i = 0; app.m_pRecentFileList != nullptr && i < app.m_pRecentFileList->GetSize(); ++i)
            names.push_back((*app.m_pRecentFileList)[i].str());
        return names;
    }

    vl::test::SettingsHome home_;
    UiDriver ui_;
    std::string pictures_;
    vl::test::ScopedEnv runtimeEnv_;
    std::vector<std::string> boxes_;
    std::string answer_ = "OK";
    std::string savedFolder_;
};

TEST_F(StartupDocumentsTest, StepsRunInOrderAndTheTemplatesShareTheirMenus)
{
    ASSERT_FALSE(vl::test::BinFolder().empty());
    StartupWriteBmp(pictures_ + "a.bmp", 8, 6, 200, 30, 40);
    for (bool withMovie : {true, false}) {
        SCOPED_TRACE(withMovie ? "with a movie template" : "without one");
        vl::test::SettingsHome::Reload();
        StartupTracingApp app(vl::test::BinFolder());
        app.withMovie = withMovie;
        ASSERT_TRUE(Start(app, {"a.bmp"}));
        const std::vector<std::string> expected {
            "folder settings",
            "main frame, engine started",
            "image template",
            "movie template",
            "contact-sheet template",
            "photo-page template",
            "tool state, main window owns the engine",
            "after-window hook",
            "open a.bmp",
            "remove splash 1", // opening a file takes the splash down at once
            "remove splash 1",
            "tool box, main window shown",
            "remove splash 0",
        };
        EXPECT_EQ(app.steps, expected);

        // Registered in the fixed order, the image template with its
        // embedding resource.
        const DocumentTemplates& templates = GetDocumentTemplates();
        std::vector<CDocTemplate*> order {templates.image};
        if (withMovie)
            order.push_back(templates.movie);
        order.push_back(templates.contactSheet);
        order.push_back(templates.photoPage);
        // The slide shows' template comes last.
        ASSERT_NE(templates.fifth, nullptr);
        order.push_back(templates.fifth);
        EXPECT_EQ(app.DocTemplates(), order);
        EXPECT_EQ(templates.image->m_nIDServerResource, kImageEmbeddingResource);
        // The contact sheet and the photo page take the movie's menu and
        // accelerators, or the photo page the contact sheet's.
        auto* sheet = DynamicDowncast<CMultiDocTemplate>(templates.contactSheet);
        auto* page = DynamicDowncast<CMultiDocTemplate>(templates.photoPage);
        ASSERT_NE(sheet, nullptr);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(sheet->m_hMenuShared, nullptr);
        // The slide shows take the same menu.
        if (auto* shows = DynamicDowncast<CMultiDocTemplate>(templates.fifth)) {
            EXPECT_EQ(shows->m_hMenuShared, page->m_hMenuShared);
            shows->m_hMenuShared = nullptr;
            shows->m_hAccelTable = nullptr;
        }
        if (auto* movie = DynamicDowncast<CMultiDocTemplate>(templates.movie)) {
            EXPECT_EQ(sheet->m_hMenuShared, movie->m_hMenuShared);
            EXPECT_EQ(page->m_hMenuShared, movie->m_hMenuShared);
            EXPECT_EQ(page->m_hAccelTable, movie->m_hAccelTable);
            // One menu, destroyed once by the template that made it.
            sheet->m_hMenuShared = nullptr;
            page->m_hMenuShared = nullptr;
            sheet->m_hAccelTable = page->m_hAccelTable = nullptr;
        } else {
            EXPECT_EQ(page->m_hMenuShared, sheet->m_hMenuShared);
            page->m_hMenuShared = nullptr;
            page->m_hAccelTable = nullptr;
        }
        // The image document, frame and view are the product's.
        ASSERT_EQ(OpenPaths(), std::vector<std::string>{pictures_ + "a.bmp"});
        POSITION pos = templates.image->GetFirstDocPosition();
        CDocument* doc = templates.image->GetNextDoc(pos);
        EXPECT_NE(DynamicDowncast<CVellunaMFCDoc>(doc), nullptr);
        POSITION views = doc->GetFirstViewPosition();
        CView* view = doc->GetNextView(views);
        EXPECT_NE(DynamicDowncast<CVellunaMFCView>(view), nullptr);
        EXPECT_NE(DynamicDowncast<OvVellunaImageFrameWnd>(view->GetParentFrame()), nullptr);
        app.ExitInstance();
    }
}

TEST_F(StartupDocumentsTest, NamedFilesOpenAndTheRecentFilesReopenThem)
{
    ASSERT_FALSE(vl::test::BinFolder().empty());
    fs::create_directory(pictures_ + "sub");
    StartupWriteBmp(pictures_ + "sub/a.bmp", 8, 6, 200, 30, 40);
    StartupWriteBmp(pictures_ + "b.bmp", 6, 4, 20, 180, 60);
    StartupWriteBmp(home_.Folder() + "c.bmp", 5, 5, 30, 60, 220);
    const std::string a = pictures_ + "sub/a.bmp", b = pictures_ + "b.bmp", c = home_.Folder() + "c.bmp";
    {
        StartupProductApp app(vl::test::BinFolder());
        // Relative names are taken in the folder the program started in,
        // even after the first file moved the working folder; a missing file
        // is reported and the rest still open.
        ASSERT_TRUE(Start(app, {"sub/a.bmp", "gone.bmp", "b.bmp", c.c_str()}));
        EXPECT_EQ(OpenPaths(), (std::vector<std::string>{a, b, c}));
        EXPECT_EQ(boxes_, std::vector<std::string>{"The file " + pictures_ + "gone.bmp cannot be opened."});
        EXPECT_EQ(RecentFiles(app), (std::vector<std::string>{c, b, a}));

        // Close All, then nothing is left for it to do.
        CWnd* main = app.m_pMainWnd;
        ASSERT_NE(main, nullptr);
        StartupCmdState open(kCommandCloseAllDocuments);
        EXPECT_TRUE(open.DoUpdate(&app, FALSE));
        EXPECT_EQ(open.enabled, TRUE);
        main->SendMessage(WM_COMMAND, kCommandCloseAllDocuments, 0);
        ui_.PumpUntilIdle();
        EXPECT_TRUE(OpenPaths().empty());
        StartupCmdState none(kCommandCloseAllDocuments);
        EXPECT_TRUE(none.DoUpdate(&app, FALSE));
        EXPECT_EQ(none.enabled, FALSE);

        // The main window takes pictures dropped on it.
        RECT client {};
        main->GetClientRect(&client);
        POINT centre {client.right / 2, client.bottom / 2};
        main->ClientToScreen(&centre);
        ASSERT_TRUE(vl::platform::DropFilesAt(centre, {b}));
        ui_.PumpUntilIdle();
        EXPECT_EQ(OpenPaths(), std::vector<std::string>{b});
        app.ExitInstance();
    }
    const std::string settings = vl::test::SettingsHome::ReadFile(home_.Folder() + "registry.ini");
    EXPECT_NE(settings.find("File1=sz:" + b + "\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("File2=sz:" + c + "\n"), std::string::npos);
    EXPECT_NE(settings.find("File3=sz:" + a + "\n"), std::string::npos);

    vl::test::SettingsHome::Reload();
    boxes_.clear();
    StartupProductApp app(vl::test::BinFolder());
    ASSERT_TRUE(Start(app, {}));
    EXPECT_TRUE(OpenPaths().empty());
    // The newest recent file gives the working folder.
    EXPECT_EQ(app.GetWorkingFolder() + "/", pictures_);
    ASSERT_EQ(RecentFiles(app), (std::vector<std::string>{b, c, a}));
    // The File menu lists them.
    CWnd* main = app.m_pMainWnd;
    HMENU file = GetSubMenu(GetMenu(main->m_hWnd), 0);
    main->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), MAKELPARAM(0, FALSE));
    char text[MAX_PATH + 8] = "";
    GetMenuString(file, ID_FILE_MRU_FILE1 + 2, text, sizeof text, MF_BYCOMMAND);
    // A path longer than 30 characters shows shortened, its file name kept.
    ASSERT_GT(a.size(), 30u);
    EXPECT_EQ(std::string(text), "&3 " + a.substr(0, a.find('/', 1)) + "/.../a.bmp");

    // Choosing one reopens it; one deleted since is refused and dropped.
    main->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1 + 1, 0);
    ui_.PumpUntilIdle();
    EXPECT_EQ(OpenPaths(), std::vector<std::string>{c});
    EXPECT_EQ(RecentFiles(app), (std::vector<std::string>{c, b, a}));
    fs::remove(a);
    main->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1 + 2, 0);
    ui_.PumpUntilIdle();
    EXPECT_EQ(boxes_, std::vector<std::string>{"The file " + a + " cannot be opened."});
    EXPECT_EQ(RecentFiles(app), (std::vector<std::string>{c, b}));
    EXPECT_EQ(OpenPaths(), std::vector<std::string>{c});
    app.ExitInstance();
}

TEST_F(StartupDocumentsTest, APictureNamedOnTheCommandLineIsTheActiveImageView)
{
    ASSERT_FALSE(vl::test::BinFolder().empty());
    StartupWriteBmp(pictures_ + "b.bmp", 6, 4, 20, 180, 60);
    StartupProductApp app(vl::test::BinFolder());
    ASSERT_TRUE(Start(app, {"b.bmp"}));
    ui_.PumpUntilIdle();
    // The panel's tools serve it as soon as the program is up.
    EXPECT_EQ(app.ActiveViewKind(), 1);
    app.ExitInstance();
}

// "/p picture" and "/pt picture printer" print and end the program: with
// status 0 when the printer took the picture, 1 when the file could not be
// opened or the printer named is not there (both reported).
TEST_F(StartupDocumentsTest, ACommandLinePrintEndsTheProgramWithItsOutcome)
{
    ASSERT_FALSE(vl::test::BinFolder().empty());
    StartupWriteBmp(pictures_ + "b.bmp", 6, 4, 20, 180, 60);
    vl::platform::SetPrinterDevices({printtest::Printer("office", 300, 2159, 2794)}, "office");
    const std::string printed = home_.Folder() + "printed.pdf";
    vl::output::SetPrintOutputFile(printed);
    struct Case {
        std::vector<const char*> arguments;
        bool printed;
        int exitCode;
        std::string box;
    } cases[] = {
        {{"/p", "b.bmp"}, true, 0, ""},
        {{"/pt", "b.bmp", "office"}, true, 0, ""},
        {{"/p", "gone.bmp"}, false, 1, "The file " + pictures_ + "gone.bmp cannot be opened."},
        {{"/pt", "b.bmp", "nowhere"}, false, 1, "Printing could not be started."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arguments[0]) + " " + c.arguments.back());
        fs::remove(printed);
        boxes_.clear();
        {
            StartupProductApp app(vl::test::BinFolder());
            EXPECT_FALSE(Start(app, c.arguments));
            EXPECT_EQ(app.StartupExitCode(), c.exitCode);
            app.ExitInstance();
        }
        EXPECT_EQ(fs::exists(printed) && fs::file_size(printed) > 0, c.printed);
        EXPECT_EQ(boxes_, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    }
    vl::output::SetPrintOutputFile("");
    vl::platform::ReloadPrinterDevices();
}

TEST_F(StartupDocumentsTest, CloseAllStopsAtACancelledImageOnly)
{
    ASSERT_FALSE(vl::test::BinFolder().empty());
    StartupWriteBmp(pictures_ + "a.bmp", 8, 6, 200, 30, 40);
    StartupWriteBmp(pictures_ + "b.bmp", 6, 4, 20, 180, 60);
    StartupTracingApp app(vl::test::BinFolder());
    ASSERT_TRUE(Start(app, {"a.bmp", "b.bmp"}));
    const DocumentTemplates& templates = GetDocumentTemplates();
    auto* sheet = DynamicDowncast<CMultiDocTemplate>(templates.contactSheet);
    ASSERT_NE(sheet->OpenDocumentFile(nullptr), nullptr);
    ASSERT_EQ(OpenPaths().size(), 2u);

    // The first picture has changes, and its save question is cancelled.
    POSITION pos = templates.image->GetFirstDocPosition();
    auto* first = DynamicDowncast<OvImageMFCDoc>(templates.image->GetNextDoc(pos));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->GetImage(), nullptr);
    first->GetImage()->changed = 1;
    answer_ = "Cancel";
    app.CloseAllDocuments();
    ui_.PumpUntilIdle();
    ASSERT_EQ(boxes_.size(), 1u);
    // Both pictures stay; the contact sheet went all the same.
    EXPECT_EQ(OpenPaths().size(), 2u);
    EXPECT_EQ(sheet->GetFirstDocPosition(), nullptr);

    first->GetImage()->changed = 0;
    app.CloseAllDocuments();
    ui_.PumpUntilIdle();
    EXPECT_TRUE(OpenPaths().empty());
    app.ExitInstance();
}

// Dispatches what waits as the program's message loop does: accelerators
// are translated before the window gets the key.
void PumpAsTheProgram(CWinApp& app)
{
    MSG msg;
    for (int i = 0; i < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (!app.PreTranslateMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
}

// A 24-bit BMP's pixels as 0xRRGGBB, row by row from the top; empty when
// the file is not one.
std::vector<long> StartupBmpPixels(const std::string& path, int* width, int* height)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto get = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
        return v;
    };
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || get(28, 2) != 24)
        return {};
    *width = static_cast<int>(get(18, 4));
    *height = static_cast<int>(get(22, 4));
    const size_t offset = get(10, 4);
    const size_t stride = (static_cast<size_t>(*width) * 3 + 3) & ~size_t{3};
    if (*width <= 0 || *height <= 0 || *width > 4096 || *height > 4096 ||
        offset + stride * static_cast<size_t>(*height) > bytes.size())
        return {};
    std::vector<long> pixels;
    for (int y = 0; y < *height; ++y)
        for (int x = 0; x < *width; ++x) {
            const uint8_t* p = &bytes[offset + stride * static_cast<size_t>(*height - 1 - y) + x * 3];
            pixels.push_back(static_cast<long>(p[2]) << 16 | p[1] << 8 | p[0]);
        }
    return pixels;
}

// A curve of Image > Draw Curve still waiting with its handles when its
// picture is closed goes into the picture before the close question: the
// question comes although nothing else changed, Yes writes the curve into
// the file, and Cancel leaves it in the picture as one undoable change.
TEST_F(StartupDocumentsTest, ACurveStillShowingItsHandlesIsInThePictureBeforeTheCloseQuestion)
{
    ASSERT_FALSE(vl::test::BinFolder().empty());
    constexpr long kGreen = 0x14B43C;
    for (const char* answer : {"&Yes", "Cancel"}) {
        SCOPED_TRACE(answer);
        StartupWriteBmp(pictures_ + "c.bmp", 120, 80, 0x14, 0xB4, 0x3C);
        boxes_.clear();
        answer_ = answer;
        StartupProductApp app(vl::test::BinFolder());
        ASSERT_TRUE(Start(app, {"c.bmp"}));
        PumpAsTheProgram(app);
        POSITION pos = GetDocumentTemplates().image->GetFirstDocPosition();
        auto* doc = DynamicDowncast<OvImageMFCDoc>(GetDocumentTemplates().image->GetNextDoc(pos));
        ASSERT_NE(doc, nullptr);
        ImageDescriptorRecord* image = doc->GetImage();
        ASSERT_NE(image, nullptr);
        const std::vector<uint8_t> original = ReadPlanePixels(image->planes[0]);
        POSITION views = doc->GetFirstViewPosition();
        CView* view = doc->GetNextView(views);
        ASSERT_NE(view, nullptr);
        CFrameWnd* frame = view->GetParentFrame();
        ASSERT_NE(frame, nullptr);

        // Image > Draw Curve; a line from (10, 20) to (100, 20), then its
        // handle at a third along, (40, 20), dragged down to (40, 60).
        SendMessage(vl::platform::GetMainWindow(), WM_COMMAND, kCommandDrawCurve, 0);
        PumpAsTheProgram(app);
        ui_.Drag(view->m_hWnd, POINT{10, 20}, POINT{100, 20});
        PumpAsTheProgram(app);
        ui_.Drag(view->m_hWnd, POINT{40, 20}, POINT{40, 60});
        PumpAsTheProgram(app);
        // The curve waits with its handles shown; so far it is only the
        // outline over the picture.
        auto* curve = dynamic_cast<CurveHelper*>(GetToolHelper());
        ASSERT_NE(curve, nullptr);
        ASSERT_EQ(curve->GetState(), CurveHelper::kHandlesShown);
        ASSERT_EQ(ReadPlanePixels(image->planes[0]), original);
        ASSERT_EQ(image->changed, 0);

        PostMessage(frame->m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        PumpAsTheProgram(app);
        ui_.PumpUntilIdle();
        ASSERT_EQ(boxes_.size(), 1u) << "no question about the picture";
        EXPECT_NE(boxes_[0].find("c.bmp"), std::string::npos) << boxes_[0];

        // The curve's pixels: the picture as the file or the image holds it.
        std::vector<long> pixels;
        int width = 0, height = 0;
        if (std::string(answer) == "&Yes") {
            EXPECT_TRUE(OpenPaths().empty());
            pixels = StartupBmpPixels(pictures_ + "c.bmp", &width, &height);
        } else {
            ASSERT_EQ(OpenPaths().size(), 1u);
            EXPECT_NE(image->changed, 0);
            const std::vector<uint8_t> now = ReadPlanePixels(image->planes[0]);
            width = 120;
            height = 80;
            for (size_t i = 0; i + 2 < now.size() && pixels.size() < 120u * 80u; i += 3)
                pixels.push_back(static_cast<long>(now[i]) << 16 | now[i + 1] << 8 | now[i + 2]);
        }
        ASSERT_EQ(width, 120);
        ASSERT_EQ(height, 80);
        ASSERT_EQ(pixels.size(), 120u * 80u);
        auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 120 + x]; };
        // The curve's stroke within one pixel of a point.
        auto strokeNear = [&](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (at(x + dx, y + dy) != kGreen)
                        return true;
            return false;
        };
        // Both ends, the middle of the bend (the Bezier curve's point at
        // one half: (55, 35)), and nothing where the straight line ran.
        EXPECT_TRUE(strokeNear(10, 20));
        EXPECT_TRUE(strokeNear(100, 20));
        EXPECT_TRUE(strokeNear(55, 35));
        EXPECT_EQ(at(55, 20), kGreen);
        EXPECT_EQ(at(5, 70), kGreen);

        if (std::string(answer) == "Cancel") {
            // One undo takes the curve out again.
            ui_.Press('Z', {VK_CONTROL});
            PumpAsTheProgram(app);
            EXPECT_EQ(ReadPlanePixels(image->planes[0]), original);
            image->changed = 0;
        }
        EXPECT_TRUE(ui_.Failures().empty());
        app.ExitInstance();
    }
}

// After an engine box or a dialog answered with Return, the picture's
// window takes the keys again without a click: Ctrl+Z undoes the last
// change, Alt+F opens the File menu.
TEST_F(StartupDocumentsTest, AfterABoxOrADialogTheKeysReachThePictureAgain)
{
    ASSERT_FALSE(vl::test::BinFolder().empty());
    StartupWriteBmp(pictures_ + "a.bmp", 8, 6, 200, 30, 40);
    StartupProductApp app(vl::test::BinFolder());
    ASSERT_TRUE(Start(app, {"a.bmp"}));
    POSITION pos = GetDocumentTemplates().image->GetFirstDocPosition();
    auto* doc = DynamicDowncast<OvImageMFCDoc>(GetDocumentTemplates().image->GetNextDoc(pos));
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->GetImage(), nullptr);
    const HWND main = vl::platform::GetMainWindow();
    // One pixel of another colour, so that a half turn shows.
    std::vector<uint8_t> original = ReadPlanePixels(doc->GetImage()->planes[0]);
    original[0] = 255;
    WritePlanePixels(doc->GetImage()->planes[0], original);

    enum Modal { EngineBox, ZoomDialog };
    for (const Modal modal : {EngineBox, ZoomDialog}) {
        SCOPED_TRACE(modal == EngineBox ? "engine box" : "zoom dialog");
        SendMessage(main, WM_COMMAND, 32888, 0); // Image, Rotate, Half Turn
        PumpAsTheProgram(app);
        ASSERT_NE(ReadPlanePixels(doc->GetImage()->planes[0]), original);

        int answered = 0;
        ui_.SetResponder([&](HWND) {
            if (answered++ > 0)
                return false;
            ui_.Press(VK_RETURN);
            return true;
        });
        if (modal == EngineBox) {
            ReportErrorCode(kStatusWriteFailed, 0);
        } else {
            SendMessage(main, WM_COMMAND, 32934, 0); // View, Zoom...
        }
        PumpAsTheProgram(app);
        EXPECT_EQ(answered, 1);

        ui_.Press('Z', {VK_CONTROL});
        PumpAsTheProgram(app);
        EXPECT_EQ(ReadPlanePixels(doc->GetImage()->planes[0]), original);

        HWND menu = nullptr;
        ui_.SetResponder([&](HWND window) {
            char cls[32] = {};
            GetClassName(window, cls, sizeof cls);
            if (std::string(cls) != kMenuPopupClass || menu != nullptr)
                return false;
            menu = window;
            ui_.Press(VK_ESCAPE);
            ui_.Press(VK_ESCAPE);
            return true;
        });
        ui_.Press('F', {VK_MENU});
        PumpAsTheProgram(app);
        EXPECT_NE(menu, nullptr);
    }
    EXPECT_TRUE(ui_.Failures().empty());
    app.ExitInstance();
}

// Edit, Edit Turn and Flip and Edit Special Effects run with the focused
// picture view as their owner; the large dialog still opens centred over
// the main window, not in the screen's corner over the menu bar.
TEST_F(StartupDocumentsTest, TheEditDialogsOpenCentredOverTheMainWindow)
{
    ASSERT_FALSE(vl::test::BinFolder().empty());
    StartupWriteBmp(pictures_ + "a.bmp", 8, 6, 200, 30, 40);
    StartupProductApp app(vl::test::BinFolder());
    ASSERT_TRUE(Start(app, {"a.bmp"}));
    PumpAsTheProgram(app);
    POSITION pos = GetDocumentTemplates().image->GetFirstDocPosition();
    auto* doc = DynamicDowncast<OvImageMFCDoc>(GetDocumentTemplates().image->GetNextDoc(pos));
    ASSERT_NE(doc, nullptr);
    POSITION viewPos = doc->GetFirstViewPosition();
    CView* view = doc->GetNextView(viewPos);
    ASSERT_NE(view, nullptr);
    const HWND main = vl::platform::GetMainWindow();
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // The main window over the whole screen, with room for the dialog.
    MoveWindow(main, 0, 0, screenWidth, screenHeight, TRUE);
    PumpAsTheProgram(app);
    RECT frame{};
    GetWindowRect(main, &frame);

    for (UINT command : {kCommandEditDialog0, kCommandEditDialog1, kCommandEditDialog2}) {
        SCOPED_TRACE(command);
        SetFocus(view->m_hWnd);
        ASSERT_EQ(GetFocus(), view->m_hWnd);
        RECT small{};
        GetWindowRect(view->m_hWnd, &small);
        RECT placed{};
        int seen = 0;
        ui_.SetResponder([&](HWND modal) {
            if (GetDlgItem(modal, kEditListItem) == nullptr || seen++ > 0)
                return false;
            GetWindowRect(modal, &placed);
            HWND cancel = ui_.FindByText("Cancel", modal);
            if (cancel == nullptr)
                return false;
            ui_.Click(cancel, 5, 5);
            return true;
        });
        SendMessage(main, WM_COMMAND, command, 0);
        PumpAsTheProgram(app);
        ASSERT_EQ(seen, 1);
        const int width = placed.right - placed.left, height = placed.bottom - placed.top;
        // The view is far smaller than the dialog: centring over it would
        // have pushed the dialog against the screen's top-left corner.
        ASSERT_LT(small.right - small.left, width);
        int left = (frame.left + frame.right) / 2 - width / 2;
        int top = (frame.top + frame.bottom) / 2 - height / 2;
        left = std::min(std::max(left, 0), screenWidth - width);
        top = std::min(std::max(top, 0), screenHeight - height);
        EXPECT_EQ(placed.left, left);
        EXPECT_EQ(placed.top, top);
        EXPECT_GT(placed.top, 0);
        // The owner is given back afterwards.
        EXPECT_EQ(GetEngineOwnerWindow(), main);
    }
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
    EXPECT_TRUE(ui_.Failures().empty());
    app.ExitInstance();
}

// A save that a crash ended leaves its temporary file beside the picture;
// the next start removes it (and the picture is as it was).
TEST_F(StartupDocumentsTest, TheNextStartRemovesWhatAKilledSaveLeft)
{
    ASSERT_FALSE(vl::test::BinFolder().empty());
    StartupWriteBmp(pictures_ + "a.bmp", 8, 6, 200, 30, 40);
    const pid_t child = fork();
    if (child == 0) {
        vl::platform::ReplacingFile file;
        const bool begun = file.Begin(pictures_ + "a.bmp") && write(file.Descriptor(), "cut", 3) == 3;
        _exit(begun ? 0 : 1); // ended without any clean-up
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(pictures_))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    ASSERT_EQ(names().size(), 2u); // the picture and the temporary file

    StartupProductApp app(vl::test::BinFolder());
    ASSERT_TRUE(Start(app, {}));
    EXPECT_EQ(names(), std::vector<std::string>{"a.bmp"});
    app.ExitInstance();
}

TEST_F(StartupDocumentsTest, PrintSettingsSurviveARestartByteForByte)
{
    ASSERT_FALSE(vl::test::BinFolder().empty());
    uint8_t edited[kPrintPreferencesSize];
    {
        vl::output::ForgetPrintDefaults();
        StartupProductApp app(vl::test::BinFolder());
        ASSERT_TRUE(Start(app, {}));
        // Edited as the separation and screen dialogs do: the ink set, its
        // black generation, an angle and a transfer point.
        OutputSettings* output = GetOutputSettings();
        SetInkSet(output, 3, 7);
        PreferencesBlock* prefs = GetPreferences();
        prefs->inkImpurity[2] = 55;
        prefs->screenAngles[1] = 1234;
        prefs->transferCurves[0][5] = 47;
        PackPrintPreferences(*prefs, edited);
        app.ExitInstance();
    }
    // The next run starts from the defaults in memory.
    ApplyLayoutDefaults();
    vl::output::ForgetPrintDefaults();
    vl::test::SettingsHome::Reload();
    StartupProductApp app(vl::test::BinFolder());
    ASSERT_TRUE(Start(app, {}));
    uint8_t restored[kPrintPreferencesSize];
    PackPrintPreferences(*GetPreferences(), restored);
    EXPECT_EQ(std::memcmp(restored, edited, sizeof edited), 0);
    EXPECT_EQ(GetOutputSettings()->inkImpurity[2], 55);
    app.ExitInstance();
}

} // namespace
