// The product's catalog window: the catalog frame with its strip, the
// catalog view with its keys, scrolling, commands and plug-in batches, the
// contact-sheet display settings, and the pixels of a collection on screen.
#include "app/tests/OpeningTestSupport.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/CatalogFrame.h"
#include "catalog/CatalogDocument.h"
#include "catalog/CollectionQuery.h"
#include "model/ImagingAppServices.h"
#include "catalog/ContactSheetFrame.h"
#include "catalog/ContactSheetContent.h"
#include "catalog/ContactSheetLabels.h"
#include "catalog/ContactSheetViews.h"
#include "formats/codec/CodecFrame.h"
#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/OvImageFrameWnd.h"
#include "imagedoc/OvImageMFCDoc.h"
#include "imagedoc/OvImageMFCView.h"
#include "model/DocumentTemplates.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/CommandUiState.h"
#include "model/PluginHostCalls.h"
#include "platform/framework/CmdTarget.h"
#include "platform/framework/FrameworkCommandIds.h"
#include "platform/framework/RecentFileList.h"
#include "platform/win/Surface.h"
#include "platform/win/SurfacePng.h"
#include "platform/win/Display.h"
#include "platform/win/Clock.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Menu.h"
#include "platform/win/Profile.h"
#include "platform/win/UserConstants.h"
#include "model/PrintingCalls.h"
#include "output/PrintJob.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "platform/tests/PrintTestSupport.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"

namespace {

namespace fs = std::filesystem;

// A recording plug-in host: command 28700 is a plug-in's.
struct RecordedRun {
    bool withImage;
    int entryNumber;
    int selectedCount;
    int batchFlags;
    int width;
};
std::vector<RecordedRun> g_runs;
constexpr UINT kPluginCommand = 28700;
// Command 28701 is an acquire module's.
constexpr UINT kAcquireCommand = 28701;
// The entry number whose run presses Escape, as a user would while the
// batch runs; 0 for none.
int g_escapeAtEntry = 0;

int RecordingKind(UINT id, int* kind)
{
    if (id != kPluginCommand && id != kAcquireCommand)
        return 0;
    *kind = id == kAcquireCommand ? kPluginKindAcquire : kPluginKindFilter;
    return 1;
}

int RecordingRun(UINT id, const PluginCommandContext* context)
{
    if (id != kPluginCommand && id != kAcquireCommand)
        return 0;
    if (g_escapeAtEntry != 0 && context->entryNumber == g_escapeAtEntry) {
        HWND focus = GetFocus();
        PostMessage(focus, WM_KEYDOWN, VK_ESCAPE, 0);
        vl::platform::AdvanceClock(kProgressEscapePollMs);
    }
    g_runs.push_back({context->image != nullptr, context->entryNumber, context->selectedCount, context->batchFlags,
                      context->image != nullptr ? static_cast<int>(context->image->width) : 0});
    return 1;
}
int RecordingUpdate(UINT id, CCmdUI* ui, const PluginCommandContext*)
{
    if (id != kPluginCommand && id != kAcquireCommand)
        return 0;
    ui->Enable(TRUE);
    return 1;
}

class CatalogWindowTest : public opening_test::OpeningTest {
protected:
    void SetUp() override
    {
        OpeningTest::SetUp();
        // The pictures are read through the codecs into engine images.
        InstallCodecFrame();
        memory_ = std::make_unique<ScopedEngineMemory>(temp_.Path("spill/"), 64);
        ASSERT_TRUE(memory_->Started());
        catalogs_ = new CMultiDocTemplate(3, RUNTIME_CLASS(OvMerrilarkContactSheetMFCDoc), RUNTIME_CLASS(VLCatalogFrame),
                                          RUNTIME_CLASS(VLContactSheetMFCView));
        app_->AddDocTemplate(catalogs_);
        GetDocumentTemplates().contactSheet = catalogs_;
        SetCatalogTempFolder(temp_.Path("catalogs/"));
        fs::create_directories(temp_.Path("catalogs/"));
        g_runs.clear();
    }
    void TearDown() override
    {
        catalogs_->CloseAllDocuments(FALSE);
        ui_.PumpUntilIdle();
        SetPluginHostCalls(nullptr);
        SetCatalogTempFolder("");
        SetContactSheetLabelSettings(0, 0, 1, RGB(255, 0, 0));
        memory_.reset();
        // The other tests of the program run without codecs.
        for (int16_t type = 0; type < 64; ++type) {
            SetCodecReader(type, nullptr);
            SetCodecWriter(type, nullptr);
        }
        OpeningTest::TearDown();
    }

    // The plug-in host records each run and offers every command enabled;
    // with `kinds`, each command also tells its kind (acquire or export).
    void UseRecordingPluginHost(bool kinds)
    {
        pluginHost_ = PluginHostCalls{};
        if (kinds)
            pluginHost_.getCommandKind = RecordingKind;
        pluginHost_.run = RecordingRun;
        pluginHost_.updateUi = RecordingUpdate;
        SetPluginHostCalls(&pluginHost_);
    }

    // A catalog window on a folder of `count` small BMP pictures.
    OvMerrilarkContactSheetMFCDoc* OpenFolder(const std::string& name, int count)
    {
        const std::string folder = temp_.Path(name) + "/";
        fs::create_directories(folder);
        for (int i = 0; i < count; ++i) {
            char file[32];
            std::snprintf(file, sizeof file, "p%02d.bmp", i);
            WriteBmp(folder + file, 16, 8, i);
        }
        auto* document =
            dynamic_cast<OvMerrilarkContactSheetMFCDoc*>(catalogs_->OpenDocumentFile((folder + "*.*").c_str()));
        ui_.PumpUntilIdle();
        return document;
    }
    // Two catalogs one above the other, "first" of three pictures and
    // "second" of two, and an image template whose documents are real image
    // documents, so that a picture dragged out is opened as one. The test
    // puts `earlier` back as the program's image template at its end.
    void OpenTwoSheetsToDragBetween(CMultiDocTemplate** images, CDocTemplate** earlier,
                                    OvMerrilarkContactSheetMFCDoc** source, OvMerrilarkContactSheetMFCDoc** target)
    {
        *images = new CMultiDocTemplate(3, RUNTIME_CLASS(OvImageMFCDoc), RUNTIME_CLASS(OvImageFrameWnd),
                                        RUNTIME_CLASS(OvImageMFCView));
        app_->AddDocTemplate(*images);
        *earlier = GetDocumentTemplates().image;
        GetDocumentTemplates().image = *images;
        *source = OpenFolder("first", 3);
        *target = OpenFolder("second", 2);
        ASSERT_NE(*source, nullptr);
        ASSERT_NE(*target, nullptr);
        FrameOf(*source)->SetWindowPos(nullptr, 0, 0, 420, 300, SWP_NOZORDER);
        FrameOf(*target)->SetWindowPos(nullptr, 0, 320, 420, 300, SWP_NOZORDER);
    }
    static void WriteBmp(const std::string& path, int width, int height, int seed)
    {
        const int rowBytes = (width * 3 + 3) & ~3;
        std::vector<uint8_t> bytes(54 + rowBytes * height, 0);
        auto put32 = [&](int at, uint32_t v) {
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
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &bytes[54 + y * rowBytes + x * 3];
                p[0] = static_cast<uint8_t>(40 * seed);
                p[1] = static_cast<uint8_t>(200);
                p[2] = static_cast<uint8_t>(255 - 20 * seed);
            }
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    // A catalog window on a folder of three pictures whose second does not
    // read: a JPEG cut off in the middle of its data (listed, since its
    // header reads), or a TIFF that held a picture when the folder was
    // listed and holds a line of text now. The thumbnails are drawn.
    enum class DamagedPicture { TruncatedJpeg, TextAsTiff };
    OvMerrilarkContactSheetMFCDoc* OpenFolderWithDamagedPicture(const std::string& folder, DamagedPicture damage)
    {
        fs::create_directories(folder);
        WriteBmp(folder + "/p00.bmp", 16, 8, 0);
        WriteBmp(folder + "/p02.bmp", 16, 8, 2);
        const bool jpeg = damage == DamagedPicture::TruncatedJpeg;
        const std::string damaged = folder + (jpeg ? "/p01.jpg" : "/p01.tif");
        const std::string made = jpeg ? "-size 96x64 plasma:fractal -quality 90"
                                      : "-size 16x8 xc:'rgb(200,30,40)' -alpha off -type TrueColor -depth 8";
        if (!vl::test::RunCommand("convert " + made + " " + vl::test::Quote(damaged)))
            return nullptr;
        if (jpeg) {
            std::error_code error;
            fs::resize_file(damaged, fs::file_size(damaged, error) / 2, error);
        }
        auto* document =
            dynamic_cast<OvMerrilarkContactSheetMFCDoc*>(catalogs_->OpenDocumentFile((folder + "/*.*").c_str()));
        ui_.PumpUntilIdle();
        if (document != nullptr)
            DrawAll(Frame(document));
        if (!jpeg)
            std::ofstream(damaged, std::ios::binary | std::ios::trunc) << "A line of text, not a picture.\n";
        return document;
    }
    static VLCatalogFrame* Frame(CDocument* document) { return dynamic_cast<VLCatalogFrame*>(FrameOf(document)); }
    static VLContactSheetMFCView* View(CDocument* document)
    {
        POSITION pos = document->GetFirstViewPosition();
        return dynamic_cast<VLContactSheetMFCView*>(document->GetNextView(pos));
    }
    // Idles the frame until every cell is drawn.
    void DrawAll(VLCatalogFrame* frame)
    {
        ui_.PumpUntilIdle();
        for (int i = 0; i < 2000 && frame->GetViewCore()->HasDirtyCells(); ++i)
            frame->FrameIdle(0);
        ui_.PumpUntilIdle();
    }
    static std::vector<int16_t> Selection(ContactSheetViewCore* core)
    {
        return std::vector<int16_t>(core->GetSelection(), core->GetSelection() + core->GetSelectedCount());
    }
    // The program's own loop while nobody touches the keyboard or mouse:
    // idle rounds while the queue is empty until the idle work says it is
    // done; only a message that restarts the idle work brings it back
    // (timer ticks and paints do not). Time runs on in small steps.
    void RunWithoutInput(uint64_t ms)
    {
        const uint64_t end = vl::platform::ClockNow() + ms;
        bool idle = true;
        LONG count = 0;
        for (int guard = 0; vl::platform::ClockNow() < end && guard < 200000; ++guard) {
            MSG msg;
            while (idle && !PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE))
                if (!app_->OnIdle(count++))
                    idle = false;
            if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
                if (app_->IsIdleMessage(&msg)) {
                    idle = true;
                    count = 0;
                }
                continue;
            }
            vl::platform::AdvanceClock(50);
        }
    }
    static COLORREF ScreenPixel(HWND window, int x, int y)
    {
        POINT p{x, y};
        ClientToScreen(window, &p);
        const vl::platform::Surface& screen = vl::platform::ScreenSurface();
        const BYTE* px = screen.Row(p.y) + static_cast<size_t>(p.x) * 4;
        return RGB(px[2], px[1], px[0]);
    }

    CMultiDocTemplate* catalogs_ = nullptr;
    PluginHostCalls pluginHost_;
    std::unique_ptr<ScopedEngineMemory> memory_;
};

TEST_F(CatalogWindowTest, TheStripIsLaidOutAndTheFrameKeepsItsLeastSizeAndEdge)
{
    auto* document = OpenFolder("strip", 3);
    ASSERT_NE(document, nullptr);
    VLCatalogFrame* frame = Frame(document);
    ASSERT_NE(frame, nullptr);
    const int strip = CatalogStripHeight();
    EXPECT_EQ(strip, 30);
    struct Place {
        UINT id;
        int left;
    };
    for (const Place& p : std::vector<Place>{{kCatalogAddButton, 2}, {kCatalogRemoveButton, 27},
                                             {kCatalogInfoButton, 52}, {kCollectionInfoButton, 77},
                                             {kCatalogPrintButton, 102}, {kCatalogShowButton, 127},
                                             {kCatalogFindButton, 152}, {kCatalogBigButton, 183},
                                             {kCatalogSmallButton, 208}, {kCatalogListButton, 233}}) {
        SCOPED_TRACE(p.id);
        ASSERT_NE(frame->Button(p.id)->GetSafeHwnd(), nullptr);
        RECT r{};
        frame->Button(p.id)->GetWindowRect(&r);
        frame->ScreenToClient(&r);
        EXPECT_EQ(r.left, p.left);
        EXPECT_EQ(r.top, 2);
        EXPECT_EQ(r.right - r.left, 24);
    }
    RECT label{}, sort{};
    frame->Label().GetWindowRect(&label);
    frame->ScreenToClient(&label);
    EXPECT_EQ(label.left, 264);
    EXPECT_EQ(label.bottom - label.top, strip - 1);
    frame->SortList().GetWindowRect(&sort);
    frame->ScreenToClient(&sort);
    EXPECT_EQ(sort.left, label.right);
    EXPECT_EQ(sort.top, 5);
    // The view takes the client area below the strip.
    RECT view{};
    View(document)->GetWindowRect(&view);
    frame->ScreenToClient(&view);
    EXPECT_EQ(view.top, strip);

    MINMAXINFO info{};
    frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 400 + 2 * 4 + 16);
    EXPECT_EQ(info.ptMinTrackSize.y, 138 + 2 * 4 + 18 + 16);

    // Moving past the MDI client's right edge keeps the edge there.
    RECT client{};
    ::GetClientRect(main_->m_hWndMDIClient, &client);
    ::MapWindowPoints(main_->m_hWndMDIClient, nullptr, reinterpret_cast<POINT*>(&client), 2);
    RECT moving{client.right - 100, 50, client.right + 200, 350};
    frame->SendMessage(WM_MOVING, 0, reinterpret_cast<LPARAM>(&moving));
    EXPECT_EQ(moving.right, client.right);
    EXPECT_EQ(moving.left, client.right - 300);
    RECT inside{client.left + 10, 50, client.left + 310, 350};
    const RECT before = inside;
    frame->SendMessage(WM_MOVING, 0, reinterpret_cast<LPARAM>(&inside));
    EXPECT_EQ(inside.left, before.left);
}

TEST_F(CatalogWindowTest, TheSortListFollowsTheOrderAndSortsOnANewChoiceOnly)
{
    auto* document = OpenFolder("sort", 4);
    ASSERT_NE(document, nullptr);
    VLCatalogFrame* frame = Frame(document);
    ContactSheetViewCore* core = frame->GetViewCore();
    VLSortDropDownList& list = frame->SortList();
    EXPECT_EQ(list.SelectedItem(), 0);
    EXPECT_EQ(list.Items().size(), 5u);

    struct Case {
        WPARAM order;
        int16_t shown;
    };
    for (const Case& c : std::vector<Case>{{1, 4}, {6, 4}, {3, 1}, {0, 1}, {5, 3}}) {
        SCOPED_TRACE(c.order);
        frame->SendMessage(kSortOrderChangedMessage, c.order, 0);
        EXPECT_EQ(list.SelectedItem(), c.shown);
    }
    // Choosing the current item does nothing; another sets the order
    // without writing it.
    app_->WriteProfileInt("Contact Sheet", "SortOrder", 2);
    core->SetSortOrder(2);
    list.SelectItem(3);
    EXPECT_EQ(core->GetSortOrder(), 2);
    list.SelectItem(4);
    EXPECT_EQ(core->GetSortOrder(), 1);
    EXPECT_EQ(list.SelectedItem(), 4);
    EXPECT_EQ(app_->GetProfileInt("Contact Sheet", "SortOrder", 0), 2u);
    // A menu sort writes the order and the list follows.
    View(document)->SendMessage(WM_COMMAND, kCommandSortByDate, 0);
    EXPECT_EQ(core->GetSortOrder(), 4);
    EXPECT_EQ(app_->GetProfileInt("Contact Sheet", "SortOrder", 0), 4u);
    EXPECT_EQ(list.SelectedItem(), 2);
}

TEST_F(CatalogWindowTest, FormatButtonsSwitchTheViewAndTheFormatSurvivesANewWindow)
{
    auto* document = OpenFolder("formats", 6);
    ASSERT_NE(document, nullptr);
    VLCatalogFrame* frame = Frame(document);
    ContactSheetViewCore* core = frame->GetViewCore();
    struct Case {
        UINT button;
        int32_t format;
        int cell;
    };
    for (const Case& c : std::vector<Case>{{kCatalogListButton, 2, 36}, {kCatalogSmallButton, 1, 68},
                                           {kCatalogBigButton, 0, 153}, {kCatalogListButton, 2, 36}}) {
        SCOPED_TRACE(c.button);
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), 0);
        EXPECT_EQ(core->GetViewFormat(), c.format);
        EXPECT_EQ(core->GetCellWidth(), c.cell);
        EXPECT_EQ(static_cast<CCustomCheckButton*>(frame->Button(c.button))->State(), ButtonState::Selected);
        if (c.format == kGridFormatList) {
            EXPECT_EQ(core->GetColumnCount(), 1);
        }
    }
    auto* second = OpenFolder("formats2", 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Frame(second)->GetViewCore()->GetViewFormat(), kGridFormatList);
    EXPECT_EQ(static_cast<CCustomCheckButton*>(Frame(second)->Button(kCatalogListButton))->State(),
              ButtonState::Selected);
}

TEST_F(CatalogWindowTest, ArrowKeysAndScrollingFollowTheirRules)
{
    auto* document = OpenFolder("keys", 10);
    ASSERT_NE(document, nullptr);
    VLContactSheetMFCView* view = View(document);
    ContactSheetViewCore* core = view->GetCore();
    core->SetSmallFormat();
    // Four columns, two visible rows of three.
    Frame(document)->MoveWindow(0, 0, 400 + 2 * 4 + 16 + 2, 30 + 18 + 8 + 2 * 4 + 2 * 76 + 8, TRUE);
    ui_.PumpUntilIdle();
    RECT client{};
    view->GetClientRect(&client);
    core->OnSize(client.right, client.bottom);
    const int columns = core->GetColumnCount();
    ASSERT_GE(columns, 4);
    const int rows = (10 + columns - 1) / columns;
    ASSERT_EQ(core->GetTotalRowCount(), rows);

    struct Key {
        UINT vk;
        bool shift;
        std::vector<int16_t> selection;
        int focus;
    };
    const int c = columns;
    const std::vector<Key> keys = {
        {VK_RIGHT, false, {0}, 0}, // the first arrow takes entry 0
        {VK_RIGHT, false, {0, 1}, 1},
        {VK_RIGHT, true, {0, 1, 2}, 2},
        {VK_LEFT, true, {0, 1}, 1}, // back over the range shrinks it
        {VK_DOWN, false, {0, 1, static_cast<int16_t>(1 + c)}, 1 + c},
    };
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        view->SetFocus();
        if (keys[i].shift)
            ui_.Press(keys[i].vk, {VK_SHIFT});
        else
            ui_.Press(keys[i].vk);
        ui_.PumpUntilIdle();
        EXPECT_EQ(Selection(core), keys[i].selection);
        EXPECT_EQ(core->GetFocusEntry(), keys[i].focus);
    }
    // In the last row a further Down changes nothing.
    core->ClearSelection();
    core->AddToSelection(9);
    core->SetFocusEntry(9);
    ui_.Press(VK_DOWN);
    ui_.PumpUntilIdle();
    EXPECT_EQ(Selection(core), std::vector<int16_t>{9});
    EXPECT_EQ(core->GetFocusEntry(), 9);

    // The bar keeps the position within 0 .. total - visible rows, and each
    // scroll moves on from what it keeps.
    struct Scroll {
        UINT code;
        int position;
        int shown;
    };
    // (Here every row may be in view; the window of the next test has more.)
    const int bottom = std::max(0, rows - core->GetVisibleRowCount());
    const std::vector<Scroll> scrolls = {
        {SB_TOP, 0, 0},
        {SB_LINEDOWN, 0, std::min(1, bottom)},
        {SB_BOTTOM, 0, bottom},
        {SB_LINEDOWN, 0, bottom},
        {SB_LINEUP, 0, std::max(0, bottom - 1)},
        {SB_THUMBPOSITION, 99, bottom},
        {SB_THUMBTRACK, 0, bottom},
        {SB_PAGEUP, 0, std::max(0, bottom - core->GetVisibleRowCount())},
        {SB_TOP, 0, 0},
    };
    for (const Scroll& s : scrolls) {
        SCOPED_TRACE(s.code);
        view->SendMessage(WM_VSCROLL, MAKEWPARAM(s.code, s.position), 0);
        EXPECT_EQ(view->GetScrollPosition(), s.shown);
        EXPECT_EQ(core->GetFirstVisibleRow(), s.shown);
    }
}

// End puts the last rows in view; the keys and the bar then move on from the
// rows shown, a page or a line at a time, and the screen shows those rows.
TEST_F(CatalogWindowTest, AfterEndTheKeysAndTheBarMoveFromTheRowsShown)
{
    auto* document = OpenFolder("end", 30);
    ASSERT_NE(document, nullptr);
    VLCatalogFrame* frame = Frame(document);
    VLContactSheetMFCView* view = View(document);
    ContactSheetViewCore* core = view->GetCore();
    core->SetSmallFormat();
    // Two visible rows of six or more.
    frame->MoveWindow(0, 0, 400 + 2 * 4 + 16 + 2, 30 + 18 + 8 + 2 * 4 + 2 * 76 + 8, TRUE);
    ui_.PumpUntilIdle();
    const int columns = core->GetColumnCount();
    const int visible = core->GetVisibleRowCount();
    const int rows = core->GetTotalRowCount();
    ASSERT_GE(columns, 4);
    ASSERT_EQ(visible, 2);
    ASSERT_EQ(rows, (30 + columns - 1) / columns);
    const int bottom = rows - visible;
    ASSERT_GT(bottom - visible, 0);

    struct Step {
        const char* what;
        UINT key;      // a key pressed in the view, or 0
        UINT barCode;  // else a scroll-bar code
        int position;  // with its position
        int firstRow;  // the first row shown after it
    };
    const std::vector<Step> steps = {
        {"End", VK_END, 0, 0, bottom},
        {"Page Up", VK_PRIOR, 0, 0, bottom - visible},
        {"End again", VK_END, 0, 0, bottom},
        {"the bar's up arrow", 0, SB_LINEUP, 0, bottom - 1},
        {"Page Down", VK_NEXT, 0, 0, bottom},
        {"Page Down at the bottom", VK_NEXT, 0, 0, bottom},
        {"Page Up from there", VK_PRIOR, 0, 0, bottom - visible},
        {"Home", VK_HOME, 0, 0, 0},
        {"the bar's bottom", 0, SB_BOTTOM, 0, bottom},
        {"the bar's down arrow at the bottom", 0, SB_LINEDOWN, 0, bottom},
        {"the bar's up arrow from there", 0, SB_LINEUP, 0, bottom - 1},
        {"the thumb dropped beyond the end", 0, SB_THUMBPOSITION, 99, bottom},
        {"the thumb dragged", 0, SB_THUMBTRACK, 0, bottom},
        {"the bar's page up", 0, SB_PAGEUP, 0, bottom - visible},
        {"the bar's top", 0, SB_TOP, 0, 0},
    };
    const HWND window = view->GetSafeHwnd();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.key != 0) {
            view->SetFocus();
            ui_.Press(step.key);
        } else {
            view->SendMessage(WM_VSCROLL, MAKEWPARAM(step.barCode, step.position), 0);
        }
        DrawAll(frame);
        EXPECT_EQ(core->GetFirstVisibleRow(), step.firstRow);
        EXPECT_EQ(view->GetScrollPosition(), step.firstRow);
        EXPECT_EQ(::GetScrollPos(window, SB_VERT), step.firstRow);
        // The top left cell shows the picture of the first shown row.
        const int entry = core->GetEntryAtPosition(step.firstRow * columns);
        ShortRect cell;
        ASSERT_EQ(core->GetCellRect(entry, &cell), 1);
        const std::string path = document->GetCatalogContent()->GetItemPath(entry).Text();
        const int seed = std::stoi(path.substr(path.size() - 6, 2));
        const COLORREF middle = ScreenPixel(window, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        EXPECT_NEAR(GetRValue(middle), (255 - 20 * seed) & 0xFF, 6) << path;
        EXPECT_NEAR(GetBValue(middle), (40 * seed) & 0xFF, 6) << path;
    }
    EXPECT_TRUE(script_.Boxes().empty());
}

TEST_F(CatalogWindowTest, DisplaySettingsAreReadAndWrittenAsTheRegistryKeepsThem)
{
    struct Case {
        const char* text;
        COLORREF colour;
    };
    for (const Case& c : std::vector<Case>{{"255 0 0", RGB(255, 0, 0)},
                                           {"0 128 255", RGB(0, 128, 255)},
                                           {"10 20", RGB(255, 0, 0)},
                                           {"300 20 10", RGB(255, 20, 10)},
                                           {"-1 5 5", RGB(255, 0, 0)},
                                           {"0x10 0 0", RGB(16, 0, 0)},
                                           {"", RGB(255, 0, 0)}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseHighlightColour(c.text), c.colour);
    }
    // Nothing stored: large thumbnails, names, no numbers, red.
    ReadContactSheetDisplaySettings();
    int32_t small = -1, number = -1, name = -1;
    COLORREF colour = 0;
    GetContactSheetLabelSettings(&small, &number, &name, &colour);
    EXPECT_EQ(small, 0);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(name, 1);
    EXPECT_EQ(colour, RGB(255, 0, 0));

    SetContactSheetLabelSettings(1, 1, 0, RGB(1, 2, 3));
    WriteContactSheetDisplaySettings();
    EXPECT_EQ(std::string(app_->GetProfileString("Contact Sheet", "Highlight", "").c_str()), "1 2 3");
    EXPECT_EQ(app_->GetProfileInt("Contact Sheet", "Size", 9), 0u);
    SetContactSheetLabelSettings(0, 0, 1, RGB(255, 0, 0));
    app_->WriteProfileString("Contact Sheet", "Number", "7");
    ReadContactSheetDisplaySettings();
    GetContactSheetLabelSettings(&small, &number, &name, &colour);
    EXPECT_EQ(small, 1);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(name, 0);
    EXPECT_EQ(colour, RGB(1, 2, 3));
}

TEST_F(CatalogWindowTest, ALabelTooWideEndsInAnEllipsis)
{
    // Each character is 5 pixels wide.
    auto measure = [](const std::string& s) { return static_cast<int>(s.size()) * 5; };
    struct Case {
        const char* text;
        int width;
        const char* shown;
    };
    for (const Case& c : std::vector<Case>{{"short.jpg", 100, "short.jpg"},
                                           {"a-rather-long-name.jpg", 60, "a-rather-..."},
                                           {"abcdefgh", 10, "abcd..."},
                                           {"abc", 5, "abc"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FitLabelText(c.text, c.width, measure), c.shown);
    }
}

TEST_F(CatalogWindowTest, APluginCommandGetsEachSelectedPictureWithTheBatchRecord)
{
    UseRecordingPluginHost(false);
    auto* document = OpenFolder("plugin", 4);
    ASSERT_NE(document, nullptr);
    VLContactSheetMFCView* view = View(document);
    ContactSheetViewCore* core = view->GetCore();

    // Without a selection the host only hears of the command.
    view->SendMessage(WM_COMMAND, kPluginCommand, 0);
    ASSERT_EQ(g_runs.size(), 1u);
    EXPECT_FALSE(g_runs[0].withImage);

    g_runs.clear();
    core->AddToSelection(2);
    core->AddToSelection(0);
    view->SendMessage(WM_COMMAND, kPluginCommand, 0);
    ASSERT_EQ(g_runs.size(), 3u);
    EXPECT_FALSE(g_runs[0].withImage);
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(g_runs[i].withImage);
        EXPECT_EQ(g_runs[i].entryNumber, i);
        EXPECT_EQ(g_runs[i].selectedCount, 2);
        EXPECT_EQ(g_runs[i].batchFlags, 1);
        EXPECT_EQ(g_runs[i].width, 16);
    }
}

// An acquire module brings in pictures of its own: from a contact sheet with
// entries selected it runs once and no entry is loaded for it.
TEST_F(CatalogWindowTest, AnAcquireCommandRunsOnceWhateverIsSelected)
{
    UseRecordingPluginHost(true);
    auto* document = OpenFolder("acquire", 3);
    ASSERT_NE(document, nullptr);
    VLContactSheetMFCView* view = View(document);
    view->GetCore()->AddToSelection(0);
    view->GetCore()->AddToSelection(2);
    view->SendMessage(WM_COMMAND, kAcquireCommand, 0);
    ASSERT_EQ(g_runs.size(), 1u);
    EXPECT_FALSE(g_runs[0].withImage);
    EXPECT_EQ(g_runs[0].entryNumber, 0);
    EXPECT_TRUE(script_.Boxes().empty());
    // A filter's command still goes through the selection.
    g_runs.clear();
    view->SendMessage(WM_COMMAND, kPluginCommand, 0);
    EXPECT_EQ(g_runs.size(), 3u);
}

// The batch stops at an entry whose file is gone (with the content's
// question for the missing file) and at Escape in the middle; the entries
// before ran, the ones after did not, and the next batch starts afresh.
TEST_F(CatalogWindowTest, APluginBatchStopsAtAMissingFileAndAtACancel)
{
    UseRecordingPluginHost(true);
    struct Case {
        const char* what;
        bool removeSecond;
        int escapeAt;
        size_t imageRuns;
        size_t boxes;
    };
    for (const Case& c : {Case{"a file that is gone", true, 0, 1, 1}, Case{"Escape after the first", false, 1, 1, 0},
                          Case{"Escape after the second", false, 2, 2, 0}, Case{"all there", false, 0, 4, 0}}) {
        SCOPED_TRACE(c.what);
        g_runs.clear();
        script_.ClearBoxes();
        vl::platform::UseManualClock(1000);
        const std::string name = std::string("batch") + std::to_string(c.escapeAt) + (c.removeSecond ? "r" : "");
        auto* document = OpenFolder(name, 4);
        ASSERT_NE(document, nullptr);
        VLContactSheetMFCView* view = View(document);
        ContactSheetViewCore* core = view->GetCore();
        for (int16_t i = 0; i < 4; ++i)
            core->AddToSelection(i);
        if (c.removeSecond)
            fs::remove(temp_.Path(name) + "/p01.bmp");
        g_escapeAtEntry = c.escapeAt;
        view->SetFocus();
        view->SendMessage(WM_COMMAND, kPluginCommand, 0);
        g_escapeAtEntry = 0;
        ui_.PumpUntilIdle();
        vl::platform::UseRealClock();
        ASSERT_GE(g_runs.size(), 1u);
        EXPECT_FALSE(g_runs[0].withImage);
        EXPECT_EQ(g_runs.size() - 1, c.imageRuns);
        for (size_t i = 1; i < g_runs.size(); ++i) {
            EXPECT_TRUE(g_runs[i].withImage);
            EXPECT_EQ(g_runs[i].entryNumber, static_cast<int>(i));
            EXPECT_EQ(g_runs[i].selectedCount, 4);
        }
        ASSERT_EQ(script_.Boxes().size(), c.boxes);
        if (c.boxes != 0) {
            // The content asks about the missing file, and that is all the
            // user is told of it: the batch adds no word of its own.
            EXPECT_NE(script_.Boxes()[0].find("p01.bmp cannot be found"), std::string::npos) << script_.Boxes()[0];
        }
        EXPECT_EQ(IsProgressCancelled(), 0);
        EXPECT_EQ(GetProgressWindow(), nullptr);
        document->OnCloseDocument();
        ui_.PumpUntilIdle();
    }
}

// A selected picture whose file is there but does not read stops the batch
// with one message for it: the load's own (the picture cannot be read, or
// the reader's word on a damaged file), never that and the batch's again.
// The entry before it ran, the one after did not.
TEST_F(CatalogWindowTest, APluginBatchSaysOnceThatADamagedPictureStopsIt)
{
    if (!vl::test::RunCommand("command -v convert >/dev/null"))
        GTEST_SKIP() << "ImageMagick's convert is missing (scripts/deps.sh installs it)";
    UseRecordingPluginHost(true);
    struct Case {
        const char* what;
        DamagedPicture damage;
        bool toldItCannotBeRead; // else the reader's report
    };
    for (const Case& c : {Case{"a truncated JPEG", DamagedPicture::TruncatedJpeg, false},
                          Case{"a text file named .tif", DamagedPicture::TextAsTiff, true}}) {
        SCOPED_TRACE(c.what);
        g_runs.clear();
        script_.ClearBoxes();
        const std::string folder = temp_.Path(std::string("damaged") + std::to_string(static_cast<int>(c.damage)));
        OvMerrilarkContactSheetMFCDoc* document = OpenFolderWithDamagedPicture(folder, c.damage);
        ASSERT_NE(document, nullptr);
        VLContactSheetMFCView* view = View(document);
        ContactSheetViewCore* core = view->GetCore();
        ASSERT_EQ(core->GetEntryCount(), 3);
        EXPECT_TRUE(script_.Boxes().empty());
        for (int16_t i = 0; i < 3; ++i)
            core->AddToSelection(i);

        const unsigned told = vl::platform::UserToldCount();
        view->SendMessage(WM_COMMAND, kPluginCommand, 0);
        ui_.PumpUntilIdle();
        ASSERT_EQ(g_runs.size(), 2u);
        EXPECT_FALSE(g_runs[0].withImage);
        EXPECT_TRUE(g_runs[1].withImage);
        EXPECT_EQ(g_runs[1].entryNumber, 1);
        const std::vector<std::string> boxes = script_.Boxes();
        EXPECT_EQ(boxes.size(), 1u);
        if (c.toldItCannotBeRead) {
            EXPECT_EQ(boxes, std::vector<std::string>{LoadResourceText(kStringPictureNotLoaded)});
            EXPECT_EQ(vl::platform::UserToldCount() - told, 1u);
        } else if (!boxes.empty()) {
            EXPECT_NE(boxes[0].find("damaged or incomplete"), std::string::npos) << boxes[0];
        }
        EXPECT_EQ(GetProgressWindow(), nullptr);
        document->OnCloseDocument();
        ui_.PumpUntilIdle();
    }
}

TEST_F(CatalogWindowTest, EditCopyAndPasteCarryEntriesAndSaveWritesACollectionThatReopens)
{
    auto* source = OpenFolder("first", 3);
    auto* target = OpenFolder("second", 2);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    VLContactSheetMFCView* from = View(source);
    VLContactSheetMFCView* to = View(target);
    from->GetCore()->AddToSelection(2);
    from->GetCore()->AddToSelection(0);
    from->SendMessage(WM_COMMAND, kCommandCopyEntries, 0);
    to->SendMessage(WM_COMMAND, kCommandPasteEntries, 0);
    ui_.PumpUntilIdle();
    ASSERT_EQ(target->GetCatalogContent()->GetListCount(), 4);
    EXPECT_EQ(to->GetCore()->GetEntryCount(), 4);
    EXPECT_TRUE(script_.Boxes().empty());
    // A second paste brings nothing new and says so.
    to->SendMessage(WM_COMMAND, kCommandPasteEntries, 0);
    EXPECT_EQ(script_.Boxes().size(), 1u);
    EXPECT_EQ(target->GetCatalogContent()->GetListCount(), 4);

    // Save names the collection; it reopens with the same entries.
    const std::string saved = temp_.Path("together.col");
    script_.Add([&](HWND dialog) {
        SetWindowText(GetDlgItem(dialog, edt1), saved.c_str());
        script_.Press(dialog, IDOK);
    });
    to->SendMessage(WM_COMMAND, kCommandSaveEntries, 0);
    ui_.PumpUntilIdle();
    ASSERT_TRUE(fs::exists(saved));
    std::vector<std::string> before;
    for (int i = 0; i < 4; ++i) {
        const DynString path = target->GetCatalogContent()->GetItemPath(i);
        before.push_back(path.Text() != nullptr ? path.Text() : "");
    }
    target->OnCloseDocument();
    ui_.PumpUntilIdle();
    auto* reopened = dynamic_cast<OvMerrilarkContactSheetMFCDoc*>(catalogs_->OpenDocumentFile(saved.c_str()));
    ASSERT_NE(reopened, nullptr);
    ASSERT_EQ(reopened->GetCatalogContent()->GetListCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const DynString path = reopened->GetCatalogContent()->GetItemPath(i);
        EXPECT_EQ(std::string(path.Text() != nullptr ? path.Text() : ""), before[static_cast<size_t>(i)]);
    }
}

TEST_F(CatalogWindowTest, TheCompanionCommandNeedsTheCompanionsInstallPath)
{
    struct Case {
        const char* name;
        const char* path; // null: no VELLUNA.INI
        int enabled;
    };
    for (const Case& c : std::vector<Case>{{"no file", nullptr, 0}, {"empty path", "", 0}, {"installed", "/opt/companion/run", 1}}) {
        SCOPED_TRACE(c.name);
        if (c.path != nullptr)
            WritePrivateProfileString("Install", "Path", c.path, "VELLUNA.INI");
        auto* document = OpenFolder(std::string("companion ") + c.name, 2);
        ASSERT_NE(document, nullptr);
        VLContactSheetMFCView* view = View(document);
        view->GetCore()->AddToSelection(1);
        EXPECT_EQ(view->GetCore()->IsCompanionAvailable(), c.enabled);
        auto* core = dynamic_cast<CatalogViewCore*>(view->GetCore());
        ASSERT_NE(core, nullptr);
        EXPECT_EQ(core->HasVellunaInstallPath(), c.enabled);
        CommandUiState state;
        view->GetCore()->UpdateSendToCompanion(&state);
        EXPECT_EQ(state.enabled, c.enabled);
        document->OnCloseDocument();
        ui_.PumpUntilIdle();
    }
}

// The imaging layer's contact-sheet frame takes whole cells: whatever size
// it is given, its view shows a whole number of columns and rows.
TEST_F(CatalogWindowTest, TheContactSheetFrameSnapsToWholeCells)
{
    auto* sheets = new CMultiDocTemplate(3, RUNTIME_CLASS(OvContactSheetMFCDoc), RUNTIME_CLASS(OvContactSheetFrameWnd),
                                         RUNTIME_CLASS(OvContactSheetMFCView));
    app_->AddDocTemplate(sheets);
    const std::string folder = temp_.Path("sheet") + "/";
    fs::create_directories(folder);
    for (int i = 0; i < 12; ++i)
        WriteBmp(folder + "s" + std::to_string(10 + i) + ".bmp", 16, 8, i);
    CDocument* document = sheets->OpenDocumentFile((folder + "*.*").c_str());
    ASSERT_NE(document, nullptr);
    ui_.PumpUntilIdle();
    auto* frame = dynamic_cast<OvContactSheetFrameWnd*>(FrameOf(document));
    ASSERT_NE(frame, nullptr);
    ContactSheetViewCore* core = frame->GetViewCore();
    ASSERT_NE(core, nullptr);
    const int pitchX = core->GetCellWidth() + core->GetColumnGap();
    const int pitchY = core->GetCellHeight() + core->GetRowGap();
    // The window: the grid, the scroll bar, the edge, the frame, the caption.
    const int extraX = core->GetColumnGap() + 16 + 2 * 2 + 2 * 4 + 2;
    const int extraY = core->GetRowGap() + 2 * 2 + 2 * 4 + 18 + 2;
    for (const SIZE& size : std::vector<SIZE>{{500, 400}, {611, 333}, {420, 520}}) {
        SCOPED_TRACE(size.cx);
        frame->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        ui_.PumpUntilIdle();
        RECT window{};
        frame->GetWindowRect(&window);
        const int width = window.right - window.left, height = window.bottom - window.top;
        EXPECT_EQ((width - extraX) % pitchX, 0) << width;
        EXPECT_EQ((height - extraY) % pitchY, 0) << height;
        EXPECT_LE(width, size.cx);
        EXPECT_EQ(core->GetColumnCount(), (width - extraX) / pitchX);
    }
    sheets->CloseAllDocuments(FALSE);
    ui_.PumpUntilIdle();
}

TEST_F(CatalogWindowTest, TheCollectionShowsOnTheDarkBackdropWithTheSelectionInGreen)
{
    auto* document = OpenFolder("pixels", 3);
    ASSERT_NE(document, nullptr);
    VLCatalogFrame* frame = Frame(document);
    VLContactSheetMFCView* view = View(document);
    ContactSheetViewCore* core = view->GetCore();
    core->SetSmallFormat();
    core->AddToSelection(1);
    view->Invalidate(TRUE);
    DrawAll(frame);
    const HWND window = view->GetSafeHwnd();
    ShortRect first, second;
    ASSERT_EQ(core->GetCellRect(0, &first), 1);
    ASSERT_EQ(core->GetCellRect(1, &second), 1);
    // The backdrop between the cells, the selection frame around cell 1, the
    // plain backdrop-coloured frame around cell 0.
    EXPECT_EQ(ScreenPixel(window, 2, 2), RGB(34, 42, 55));
    EXPECT_EQ(ScreenPixel(window, second.left - 3, (second.top + second.bottom) / 2), RGB(0, 255, 0));
    EXPECT_EQ(ScreenPixel(window, first.left - 3, (first.top + first.bottom) / 2), RGB(34, 42, 55));
    // The thumbnail: the picture's colour in the middle of the cell.
    const COLORREF middle = ScreenPixel(window, (first.left + first.right) / 2, (first.top + first.bottom) / 2);
    EXPECT_TRUE(script_.Boxes().empty());
    EXPECT_GE(GetRValue(middle), 250);
    EXPECT_NEAR(GetGValue(middle), 200, 6);
    EXPECT_LE(GetBValue(middle), 6);
    if (const char* shot = std::getenv("VL_CATALOG_SCREENSHOT"))
        vl::platform::WriteSurfacePng(vl::platform::ScreenSurface(), shot);
    // The strip: its picture at the top left, the white line under it.
    EXPECT_EQ(ScreenPixel(frame->GetSafeHwnd(), 300, CatalogStripHeight() - 1), RGB(255, 255, 255));
}

TEST_F(CatalogWindowTest, APictureChangedOnDiskShowsItsNewThumbnailWhileNobodyTouchesTheProgram)
{
    auto* document = OpenFolder("changed", 3);
    ASSERT_NE(document, nullptr);
    VLContactSheetMFCView* view = View(document);
    ContactSheetViewCore* core = view->GetCore();
    core->SetSmallFormat();
    view->Invalidate(TRUE);
    RunWithoutInput(1000);
    const HWND window = view->GetSafeHwnd();
    ShortRect first;
    ASSERT_EQ(core->GetCellRect(0, &first), 1);
    const int x = (first.left + first.right) / 2, y = (first.top + first.bottom) / 2;
    EXPECT_GE(GetRValue(ScreenPixel(window, x, y)), 250);
    // Another program writes a new picture over the first file.
    ContactSheetContent* content = document->GetCatalogContent();
    const std::string path = content->GetItemPath(0).Text();
    WriteBmp(path, 20, 10, 5);
    RunWithoutInput(15000);
    EXPECT_EQ(content->GetItemFileSize(0), fs::file_size(path));
    const COLORREF middle = ScreenPixel(window, x, y);
    EXPECT_NEAR(GetRValue(middle), 155, 6);
    EXPECT_NEAR(GetBValue(middle), 200, 6);
    EXPECT_TRUE(script_.Boxes().empty());
}

// Another program cuts a listed JPEG short: the next checks find the
// change and rebuild its thumbnail, which does not read. The reader says so
// once, and while its message waits for OK the checks that idle time and
// paints bring do not start on the same picture again underneath it; after
// OK the sheet goes on with its three entries.
TEST_F(CatalogWindowTest, APictureDamagedOnDiskIsToldOnceWhileTheSheetKeepsChecking)
{
    if (!vl::test::RunCommand("command -v convert >/dev/null"))
        GTEST_SKIP() << "ImageMagick's convert is missing (scripts/deps.sh installs it)";
    const std::string folder = temp_.Path("cut");
    fs::create_directories(folder);
    WriteBmp(folder + "/p00.bmp", 16, 8, 0);
    WriteBmp(folder + "/p02.bmp", 16, 8, 2);
    const std::string jpeg = folder + "/p01.jpg";
    ASSERT_TRUE(vl::test::RunCommand("convert -size 96x64 plasma:fractal -quality 90 " + vl::test::Quote(jpeg)));
    auto* document =
        dynamic_cast<OvMerrilarkContactSheetMFCDoc*>(catalogs_->OpenDocumentFile((folder + "/*.*").c_str()));
    ASSERT_NE(document, nullptr);
    VLContactSheetMFCView* view = View(document);
    RunWithoutInput(1000);
    ContactSheetContent* content = document->GetCatalogContent();
    ASSERT_EQ(content->GetListCount(), 3);
    ASSERT_TRUE(script_.Boxes().empty());

    std::error_code error;
    fs::resize_file(jpeg, fs::file_size(jpeg) / 2, error);
    ASSERT_FALSE(error);
    // The checks run from the sheet's paints as from idle time; while the
    // message is up the program idles and paints again.
    script_.WhileBoxUp([&](HWND) {
        for (LONG round = 0; round < 3; ++round) {
            app_->OnIdle(round);
            view->Invalidate(TRUE);
            view->UpdateWindow();
        }
    });
    for (int call = 0; call < 20 && script_.Boxes().empty(); ++call) {
        content->CheckForOutsideChanges();
        vl::platform::AdvanceClock(1000);
    }
    script_.WhileBoxUp(nullptr);
    RunWithoutInput(15000);
    ASSERT_EQ(script_.Boxes().size(), 1u);
    EXPECT_NE(script_.Boxes()[0].find("damaged or incomplete"), std::string::npos) << script_.Boxes()[0];
    EXPECT_EQ(content->GetListCount(), 3);
    EXPECT_EQ(content->GetItemFileSize(1), fs::file_size(jpeg));
    EXPECT_EQ(view->GetCore()->GetEntryCount(), 3);
}

// Opening a picture whose file went away outside the program: the question
// whether to read the list again is the only window in front of the
// catalog; the opening's titled progress window, up from the first moment,
// does not stand empty behind it, and it is gone once the answer stops the
// opening.
TEST_F(CatalogWindowTest, NoEmptyProgressWindowStandsBehindTheQuestionForAMissingPicture)
{
    auto* document = OpenFolder("missing", 3);
    ASSERT_NE(document, nullptr);
    VLContactSheetMFCView* view = View(document);
    ContactSheetContent* content = document->GetCatalogContent();
    const std::string path = content->GetItemPath(1).Text();
    ASSERT_TRUE(fs::remove(path));
    view->GetCore()->ClearSelection();
    view->GetCore()->AddToSelection(1);
    const HWND mainWindow = main_->GetSafeHwnd();
    struct Seen {
        std::vector<HWND> visible;
        HWND owner = nullptr;
        HWND progress = nullptr;
        bool mainEnabled = true;
    };
    std::vector<Seen> seen;
    std::vector<HWND> expected;
    script_.WhileBoxUp([&](HWND box) {
        Seen s;
        for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT))
            if (IsWindowVisible(w))
                s.visible.push_back(w);
        std::sort(s.visible.begin(), s.visible.end());
        s.owner = GetWindow(box, GW_OWNER);
        s.progress = GetProgressWindow();
        s.mainEnabled = IsWindowEnabled(mainWindow) != FALSE;
        seen.push_back(s);
        expected = {mainWindow, box};
        std::sort(expected.begin(), expected.end());
    });
    view->SendMessage(WM_COMMAND, kCommandOpenEntries, 0);
    ui_.PumpUntilIdle();
    script_.WhileBoxUp(nullptr);

    ASSERT_EQ(script_.Boxes().size(), 1u);
    EXPECT_NE(script_.Boxes()[0].find("cannot be found"), std::string::npos);
    ASSERT_EQ(seen.size(), 1u);
    // The opening was under way with its window made ...
    EXPECT_NE(seen[0].progress, nullptr);
    // ... but only the main window and the question are on the screen, and
    // the question holds the main window.
    EXPECT_EQ(seen[0].visible, expected);
    EXPECT_EQ(seen[0].owner, mainWindow);
    EXPECT_FALSE(seen[0].mainEnabled);
    // No (the default) stopped the opening: its window is gone with it.
    EXPECT_EQ(GetProgressWindow(), nullptr);
    EXPECT_FALSE(IsWindow(seen[0].progress));
    EXPECT_TRUE(IsWindowEnabled(mainWindow));
}

TEST_F(CatalogWindowTest, APressInTheViewBringsTheKeysBackFromAStripButton)
{
    auto* document = OpenFolder("focus", 12);
    ASSERT_NE(document, nullptr);
    VLCatalogFrame* frame = Frame(document);
    VLContactSheetMFCView* view = View(document);
    ContactSheetViewCore* core = view->GetCore();
    core->SetSmallFormat();
    frame->MoveWindow(0, 0, 420, 260, TRUE);
    ui_.PumpUntilIdle();
    ASSERT_LT(core->GetVisibleRowCount(), core->GetTotalRowCount());
    RECT client{};
    view->GetClientRect(&client);
    struct Case {
        const char* where;
        POINT press; // in the view, client coordinates
    };
    ShortRect cell;
    ASSERT_EQ(core->GetCellRect(0, &cell), 1);
    for (const Case& c : {Case{"on empty ground", {client.right - 8, client.bottom - 4}},
                          Case{"on a picture", {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2}}}) {
        SCOPED_TRACE(c.where);
        view->ScrollWithCode(SB_TOP, 0);
        ui_.PumpUntilIdle();
        // A strip button takes the keyboard when it is pressed.
        HWND button = frame->Button(kCatalogSmallButton)->GetSafeHwnd();
        ui_.AdvanceClock(2000); // no double click
        ui_.Click(button, 5, 5);
        ui_.PumpUntilIdle();
        ASSERT_NE(::GetFocus(), view->GetSafeHwnd());
        ui_.AdvanceClock(2000);
        ui_.Click(view->GetSafeHwnd(), c.press.x, c.press.y);
        ui_.PumpUntilIdle();
        EXPECT_EQ(::GetFocus(), view->GetSafeHwnd());
        ui_.Press(VK_END);
        ui_.PumpUntilIdle();
        EXPECT_EQ(view->GetScrollPosition(), core->GetTotalRowCount() - core->GetVisibleRowCount());
    }
    EXPECT_TRUE(script_.Boxes().empty());
}

// The remove button does nothing while nothing is selected: no question, no
// entry gone, nothing marked changed. A folder shown as a contact sheet is
// an untitled collection, and that alone is why closing it asks to save.
TEST_F(CatalogWindowTest, RemoveWithNothingSelectedLeavesTheFolderSheetAsItWas)
{
    auto* document = OpenFolder("remove", 3);
    ASSERT_NE(document, nullptr);
    VLCatalogFrame* frame = Frame(document);
    ContactSheetViewCore* core = View(document)->GetCore();
    CatalogDocContent* content = document->GetCatalogContent();
    ASSERT_EQ(core->GetSelectedCount(), 0);
    EXPECT_TRUE(content->HasUntitledNumber());
    ui_.AdvanceClock(2000);
    ui_.Click(frame->Button(kCatalogRemoveButton)->GetSafeHwnd(), 5, 5);
    ui_.PumpUntilIdle();
    EXPECT_TRUE(script_.Boxes().empty());
    EXPECT_EQ(content->GetListCount(), 3);
    EXPECT_EQ(content->GetCatalogFile()->GetEntryCount(), 3);
    EXPECT_EQ(content->GetChangedFlag(), 0);
    EXPECT_EQ(core->GetEntryCount(), 3);
}

// Two folders shown as contact sheets, chosen as the user chooses them, are
// told apart: each window and its entry in the Window menu name the folder
// with the pattern that stands for its files.
TEST_F(CatalogWindowTest, EachFolderSheetIsTitledWithItsOwnFolder)
{
    std::vector<std::string> folders;
    for (const char* name : {"holiday", "garden"}) {
        const std::string folder = temp_.Path(name);
        fs::create_directories(folder);
        WriteBmp(folder + "/a.bmp", 16, 8, 1);
        folders.push_back(folder);
        script_.Add(ChooseFolderTurn(folder));
        Command(kCommandOpenFolderAsSheet);
        ui_.PumpUntilIdle();
    }
    const std::vector<CDocument*> documents = Documents(catalogs_);
    ASSERT_EQ(documents.size(), 2u);
    HMENU bar = ::GetMenu(main_->GetSafeHwnd());
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> listed;
    for (UINT id = AFX_IDM_FIRST_MDICHILD; id < AFX_IDM_FIRST_MDICHILD + 4; ++id) {
        char text[512] = "";
        if (GetMenuString(bar, id, text, sizeof text, MF_BYCOMMAND) > 0)
            listed.push_back(text);
    }
    std::vector<std::string> expected;
    for (size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(folders[i]);
        const std::string title = folders[i] + "/*.*";
        EXPECT_EQ(std::string(documents[i]->GetTitle()), title);
        char caption[512] = "";
        ::GetWindowText(FrameOf(documents[i])->GetSafeHwnd(), caption, sizeof caption);
        EXPECT_EQ(std::string(caption), title);
        expected.push_back("&" + std::to_string(i + 1) + " " + title);
    }
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(script_.Boxes().empty());
}

// A picture deleted by another program leaves the folder's sheet while
// nobody touches the program: its cell goes, the next picture moves up, and
// no question about a missing file is ever asked.
TEST_F(CatalogWindowTest, APictureDeletedOnDiskLeavesItsFolderSheetWhileNobodyTouchesTheProgram)
{
    auto* document = OpenFolder("deleted", 3);
    ASSERT_NE(document, nullptr);
    VLContactSheetMFCView* view = View(document);
    ContactSheetViewCore* core = view->GetCore();
    core->SetSmallFormat();
    view->Invalidate(TRUE);
    RunWithoutInput(1000);
    const HWND window = view->GetSafeHwnd();
    ShortRect second, third;
    ASSERT_EQ(core->GetCellRect(1, &second), 1);
    ASSERT_EQ(core->GetCellRect(2, &third), 1);
    auto middle = [&](const ShortRect& cell) {
        return ScreenPixel(window, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    };
    // The pictures' blue is 40 times their number.
    EXPECT_NEAR(GetBValue(middle(second)), 40, 6);
    EXPECT_NEAR(GetBValue(middle(third)), 80, 6);

    CatalogDocContent* content = document->GetCatalogContent();
    auto paths = [content] {
        std::vector<std::string> listed;
        for (int i = 0; i < content->GetListCount(); ++i)
            listed.push_back(content->GetItemPath(i).Text());
        return listed;
    };
    const std::vector<std::string> before = paths();
    ASSERT_EQ(before.size(), 3u);
    fs::remove(before[1]);
    RunWithoutInput(15000);
    EXPECT_EQ(paths(), (std::vector<std::string>{before[0], before[2]}));
    EXPECT_EQ(content->GetCatalogFile()->GetEntryCount(), 2);
    EXPECT_EQ(core->GetEntryCount(), 2);
    // On the screen: the last picture in the second cell, the backdrop where
    // the third was.
    EXPECT_NEAR(GetBValue(middle(second)), 80, 6);
    EXPECT_EQ(middle(third), RGB(34, 42, 55));
    EXPECT_TRUE(script_.Boxes().empty());
}

// The sheet describes its pictures in the status bar while it is the active
// window; once it is closed the description goes with it, instead of
// standing under whatever window is active next.
TEST_F(CatalogWindowTest, TheSheetsStatusTextGoesWhenTheSheetCloses)
{
    auto* document = OpenFolder("described", 2);
    ASSERT_NE(document, nullptr);
    DrawAll(Frame(document));
    CStatusBar* bar = main_->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    const std::string shown = bar->GetPaneText(0).c_str();
    EXPECT_NE(shown.find("in 2 files"), std::string::npos) << shown;

    document->OnCloseDocument();
    ui_.PumpUntilIdle();
    EXPECT_TRUE(Documents(catalogs_).empty());
    const std::string after = bar->GetPaneText(0).c_str();
    EXPECT_EQ(after.find("files"), std::string::npos) << after;
    EXPECT_TRUE(script_.Boxes().empty());
}

TEST_F(CatalogWindowTest, AFolderShownAsAContactSheetStaysOutOfTheRecentFiles)
{
    app_->m_pRecentFileList = std::make_unique<CRecentFileList>(ID_FILE_MRU_FILE1, "Recent File List", "File%d", 4);
    const std::string folder = temp_.Path("recent") + "/";
    fs::create_directories(folder);
    WriteBmp(folder + "a.bmp", 16, 8, 1);
    WriteBmp(folder + "b.bmp", 16, 8, 2);
    // The folder as the folder chooser gives it, and as a pattern: the
    // recent files could not open either again.
    for (const std::string& path : {folder, folder + "*.*"}) {
        SCOPED_TRACE(path);
        auto* document = dynamic_cast<OvMerrilarkContactSheetMFCDoc*>(catalogs_->OpenDocumentFile(path.c_str()));
        ui_.PumpUntilIdle();
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->GetCatalogContent()->GetListCount(), 2);
        EXPECT_EQ(app_->m_pRecentFileList->GetSize(), 0);
        catalogs_->CloseAllDocuments(FALSE);
        ui_.PumpUntilIdle();
    }
    // A collection saved from it and opened again is a recent file.
    auto* document = dynamic_cast<OvMerrilarkContactSheetMFCDoc*>(catalogs_->OpenDocumentFile(folder.c_str()));
    ASSERT_NE(document, nullptr);
    const std::string collection = temp_.Path("recent.col");
    document->SaveUnderPath(collection.c_str());
    ui_.PumpUntilIdle();
    catalogs_->CloseAllDocuments(FALSE);
    ui_.PumpUntilIdle();
    ASSERT_NE(catalogs_->OpenDocumentFile(collection.c_str()), nullptr);
    ui_.PumpUntilIdle();
    ASSERT_EQ(app_->m_pRecentFileList->GetSize(), 1);
    EXPECT_EQ(std::string((*app_->m_pRecentFileList)[0]), collection);
    EXPECT_TRUE(script_.Boxes().empty());
}

} // namespace

namespace {

TEST_F(CatalogWindowTest, APressOnOnePictureDragsItAsAnImageItemThatAnotherCatalogCopies)
{
    CMultiDocTemplate* images = nullptr;
    CDocTemplate* earlier = nullptr;
    OvMerrilarkContactSheetMFCDoc *source = nullptr, *target = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTwoSheetsToDragBetween(&images, &earlier, &source, &target));
    ui_.PumpUntilIdle();
    VLContactSheetMFCView* from = View(source);
    VLContactSheetMFCView* to = View(target);
    ShortRect cell;
    ASSERT_TRUE(from->GetCore()->GetCellRect(1, &cell));
    const int x = (cell.left + cell.right) / 2, y = (cell.top + cell.bottom) / 2;
    const int16_t documents = GetImageDocumentCount();

    struct Case {
        const char* what;
        bool ontoOther;
        int targetCount;
    };
    for (const Case& c : {Case{"dropped on its own view", false, 2}, Case{"dropped on the other catalog", true, 3}}) {
        SCOPED_TRACE(c.what);
        ui_.AdvanceClock(2000); // no double click
        ui_.MouseDown(from->GetSafeHwnd(), x, y);
        if (c.ontoOther) {
            ui_.MoveMouse(to->GetSafeHwnd(), 30, 30);
            ui_.MoveMouse(to->GetSafeHwnd(), 34, 32);
            ui_.MouseUp(to->GetSafeHwnd(), 34, 32);
        } else {
            ui_.MoveMouse(from->GetSafeHwnd(), x + 40, y);
            ui_.MouseUp(from->GetSafeHwnd(), x + 40, y);
        }
        ui_.PumpUntilIdle();
        EXPECT_EQ(Selection(from->GetCore()), (std::vector<int16_t>{1}));
        EXPECT_EQ(target->GetCatalogContent()->GetListCount(), c.targetCount);
        EXPECT_EQ(source->GetCatalogContent()->GetListCount(), 3);
        EXPECT_EQ(GetImageDocumentCount(), documents) << "the picture's document is closed after the drag";
        EXPECT_EQ(images->GetFirstDocPosition(), nullptr);
        EXPECT_FALSE(from->GetCore()->IsDeliveryPending());
    }
    const DynString copied = target->GetCatalogContent()->GetItemPath(2);
    EXPECT_NE(std::string(copied.Text()).find("first/p01.bmp"), std::string::npos) << copied.Text();
    EXPECT_TRUE(script_.Boxes().empty());
    GetDocumentTemplates().image = earlier;
}

// Opening the dragged picture's hidden document switches the active window,
// which has every window painted again while the drag runs; the drag's own
// loop gives no idle time, so the source's thumbnails must not wait for it.
TEST_F(CatalogWindowTest, TheThumbnailsStayOnTheScreenWhileOnePictureIsDragged)
{
    CMultiDocTemplate* images = nullptr;
    CDocTemplate* earlier = nullptr;
    OvMerrilarkContactSheetMFCDoc *source = nullptr, *target = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenTwoSheetsToDragBetween(&images, &earlier, &source, &target));
    VLContactSheetMFCView* from = View(source);
    VLContactSheetMFCView* to = View(target);
    from->Invalidate(TRUE);
    DrawAll(Frame(source));
    const HWND window = from->GetSafeHwnd();
    std::vector<POINT> middles;
    std::vector<COLORREF> shown;
    for (int entry = 0; entry < 3; ++entry) {
        ShortRect cell;
        if (!from->GetCore()->GetCellRect(entry, &cell))
            continue; // scrolled out of the small window
        middles.push_back(POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2});
        shown.push_back(ScreenPixel(window, middles.back().x, middles.back().y));
        ASSERT_NE(shown.back(), RGB(34, 42, 55)) << entry;
    }
    ASSERT_GE(middles.size(), 2u);

    // Halfway, with the pointer over the other catalog, the screen is read
    // and the button let go.
    std::vector<COLORREF> during;
    ui_.SetResponder([&](HWND) {
        if (!during.empty())
            return false;
        for (const POINT& p : middles)
            during.push_back(ScreenPixel(window, p.x, p.y));
        ui_.MouseUp(to->GetSafeHwnd(), 34, 32);
        return true;
    });
    ui_.AdvanceClock(2000); // no double click
    ui_.MouseDown(window, middles[1].x, middles[1].y);
    ui_.MoveMouse(to->GetSafeHwnd(), 30, 30);
    ui_.MoveMouse(to->GetSafeHwnd(), 34, 32);
    ui_.PumpUntilIdle();
    ui_.SetResponder(nullptr);
    EXPECT_EQ(during, shown);
    EXPECT_EQ(target->GetCatalogContent()->GetListCount(), 3) << "the drop still lands";
    EXPECT_TRUE(script_.Boxes().empty());
    GetDocumentTemplates().image = earlier;
}

// The screen pixels of a window with its frame (the view's scroll bar too).
std::vector<uint32_t> WindowPixels(HWND window)
{
    RECT r{};
    ::GetWindowRect(window, &r);
    const vl::platform::Surface& screen = vl::platform::ScreenSurface();
    std::vector<uint32_t> pixels;
    for (int y = std::max<int>(0, r.top); y < std::min<int>(r.bottom, screen.height); ++y)
        for (int x = std::max<int>(0, r.left); x < std::min<int>(r.right, screen.width); ++x) {
            const BYTE* p = screen.Row(y) + static_cast<size_t>(x) * 4;
            pixels.push_back(static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16));
        }
    return pixels;
}

// While it lives, printing goes into a PDF file on a recording printer of
// 300 dpi and letter paper; the printers and printing calls come back after.
class PrintingIntoFile {
public:
    explicit PrintingIntoFile(const std::string& path)
    {
        vl::platform::SetPrinterDevices({printtest::Printer("rec", 300, 2159, 2794)}, "rec");
        vl::output::ForgetCurrentPrinter();
        InstallPrintingCalls();
        vl::output::SetPrintOutputFile(path);
    }
    ~PrintingIntoFile()
    {
        vl::output::SetPrintOutputFile("");
        SetPrintingCalls(nullptr);
        vl::output::ForgetCurrentPrinter();
        vl::platform::ReloadPrinterDevices();
    }
    PrintingIntoFile(const PrintingIntoFile&) = delete;
    PrintingIntoFile& operator=(const PrintingIntoFile&) = delete;
};

// The sheet is laid out for the paper while it prints and the window's own
// layout comes back afterwards: the rows shown, the scroll bar's range,
// position and arrows, and so every pixel of the view, are as before. The
// list format lays out its bar with its grid, so a page that holds every row
// (or more rows than the window) must not leave its bar behind.
TEST_F(CatalogWindowTest, PrintingTheSheetLeavesTheWindowAndItsScrollBarAsTheyWere)
{
    const std::string printed = temp_.Path("sheet.pdf");
    const PrintingIntoFile printing(printed);
    struct Case {
        const char* name;
        int entries;
        int32_t format;
        UINT scroll;
        int pages; // 19 list rows or 3 x 4 big cells on a letter page
    };
    const Case cases[] = {
        {"list, every row on one page", 14, kGridFormatList, SB_LINEDOWN, 1},
        {"list, scrolled to the end", 40, kGridFormatList, SB_BOTTOM, 3},
        {"big, scrolled to the end", 20, kGridFormatBig, SB_BOTTOM, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* document = OpenFolder(std::string("printed") + std::to_string(c.entries) + std::to_string(c.format),
                                    c.entries);
        ASSERT_NE(document, nullptr);
        VLCatalogFrame* frame = Frame(document);
        VLContactSheetMFCView* view = View(document);
        ContactSheetViewCore* core = frame->GetViewCore();
        frame->SendMessage(WM_COMMAND,
                           MAKEWPARAM(c.format == kGridFormatList ? kCatalogListButton : kCatalogBigButton, BN_CLICKED),
                           0);
        frame->SetWindowPos(nullptr, 0, 0, 440, 330, SWP_NOZORDER);
        ui_.PumpUntilIdle();
        view->SendMessage(WM_VSCROLL, MAKEWPARAM(c.scroll, 0), 0);
        DrawAll(frame);
        ASSERT_LT(core->GetVisibleRowCount(), core->GetTotalRowCount()) << "the window shows only some rows";
        ASSERT_GT(view->GetScrollPosition(), 0);

        const int first = core->GetFirstVisibleRow(), visible = core->GetVisibleRowCount();
        const int total = core->GetTotalRowCount(), columns = core->GetColumnCount();
        const int position = ::GetScrollPos(view->GetSafeHwnd(), SB_VERT);
        int low = -1, high = -1;
        ::GetScrollRange(view->GetSafeHwnd(), SB_VERT, &low, &high);
        EXPECT_EQ(high, total - visible);
        const std::vector<uint32_t> before = WindowPixels(view->GetSafeHwnd());

        std::filesystem::remove(printed);
        ui_.SetResponder([&](HWND) {
            ui_.Press(VK_RETURN);
            return true;
        });
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(kCatalogPrintButton, BN_CLICKED), 0);
        ui_.SetResponder(nullptr);
        ASSERT_TRUE(std::filesystem::exists(printed)) << "the sheet went to the file";
        EXPECT_EQ(printtest::PdfInfo(printed).pages, c.pages);

        EXPECT_EQ(core->GetFirstVisibleRow(), first);
        EXPECT_EQ(core->GetVisibleRowCount(), visible);
        EXPECT_EQ(core->GetTotalRowCount(), total);
        EXPECT_EQ(core->GetColumnCount(), columns);
        EXPECT_EQ(::GetScrollPos(view->GetSafeHwnd(), SB_VERT), position);
        int lowAfter = -1, highAfter = -1;
        ::GetScrollRange(view->GetSafeHwnd(), SB_VERT, &lowAfter, &highAfter);
        EXPECT_EQ(lowAfter, low);
        EXPECT_EQ(highAfter, high);
        view->Invalidate(TRUE);
        DrawAll(frame);
        EXPECT_TRUE(WindowPixels(view->GetSafeHwnd()) == before) << "the view looks as it did before printing";
        catalogs_->CloseAllDocuments(FALSE);
        ui_.PumpUntilIdle();
    }
}

// The sheet of a folder printed into a file, as Ghostscript renders it at
// 72 dpi (a pixel a point): twelve cells of 3 x 4 on the letter page, each a
// light grey box whose middle shows its own picture, page after page in the
// sheet's order, whatever rows the window shows and paints meanwhile.
TEST_F(CatalogWindowTest, OnPaperEachCellShowsItsOwnPicturePageAfterPage)
{
    const std::string printed = temp_.Path("sheet.pdf");
    const PrintingIntoFile printing(printed);
    const int count = 20;
    auto* document = OpenFolder("paper", count);
    ASSERT_NE(document, nullptr);
    VLCatalogFrame* frame = Frame(document);
    ContactSheetViewCore* core = frame->GetViewCore();
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(kCatalogBigButton, BN_CLICKED), 0);
    frame->SetWindowPos(nullptr, 0, 0, 440, 330, SWP_NOZORDER);
    ui_.PumpUntilIdle();
    View(document)->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
    DrawAll(frame);
    ASSERT_GT(core->GetFirstVisibleRow(), 0);
    ui_.SetResponder([&](HWND) {
        ui_.Press(VK_RETURN);
        return true;
    });
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(kCatalogPrintButton, BN_CLICKED), 0);
    ui_.SetResponder(nullptr);
    ASSERT_TRUE(std::filesystem::exists(printed));
    ASSERT_EQ(printtest::PdfInfo(printed).pages, 2);

    const int gap = core->GetColumnGap(), rowGap = core->GetRowGap();
    const int width = core->GetCellWidth(), height = core->GetCellHeight();
    std::array<printtest::Rgb, 2> pages = {printtest::Render(printed, 1, 72, temp_.Path("")),
                                           printtest::Render(printed, 2, 72, temp_.Path(""))};
    for (const printtest::Rgb& page : pages) {
        ASSERT_EQ(page.width, 612);
        ASSERT_EQ(page.height, 792);
    }
    auto at = [](const printtest::Rgb& page, int x, int y) {
        const unsigned char* p = page.bytes.data() + (static_cast<size_t>(y) * page.width + x) * 3;
        return RGB(p[0], p[1], p[2]);
    };
    auto near = [](COLORREF a, COLORREF b) {
        return std::abs(GetRValue(a) - GetRValue(b)) <= 2 && std::abs(GetGValue(a) - GetGValue(b)) <= 2 &&
               std::abs(GetBValue(a) - GetBValue(b)) <= 2;
    };
    for (int entry = 0; entry < 24; ++entry) {
        SCOPED_TRACE(entry);
        const printtest::Rgb& page = pages[entry / 12];
        const int left = gap + (width + gap) * (entry % 12 % 3), top = rowGap + (height + rowGap) * (entry % 12 / 3);
        const COLORREF corner = at(page, left + 6, top + 6), middle = at(page, left + 76, top + 77);
        if (entry >= count) {
            EXPECT_EQ(corner, RGB(255, 255, 255)) << "no cell after the last entry";
            EXPECT_EQ(middle, RGB(255, 255, 255));
            continue;
        }
        EXPECT_EQ(corner, RGB(240, 240, 240)) << "the cell's box";
        // The folder's pictures are named in order and coloured by number.
        const COLORREF colour = RGB(255 - 20 * entry, 200, 40 * entry);
        EXPECT_TRUE(near(middle, colour)) << std::hex << middle << " for " << colour;
    }
    catalogs_->CloseAllDocuments(FALSE);
    ui_.PumpUntilIdle();
}

// A new collection that nobody touched holds nothing of the user's: the
// program quits past it without a question, and its temporary catalog goes.
// Once a picture is added, quitting asks (the catalog tests follow the
// answers).
TEST_F(CatalogWindowTest, QuittingPastAnUntouchedNewCollectionAsksNothing)
{
    // What the folder chooser's empty-collection button opens.
    if (CollectionQuery* query = GetAppServices()->GetCollectionQuery())
        query->scope = 0;
    catalogs_->OpenDocumentFile(nullptr, TRUE);
    ui_.PumpUntilIdle();
    const std::vector<CDocument*> made = Documents(catalogs_);
    ASSERT_EQ(made.size(), 1u);
    auto* collection = dynamic_cast<OvMerrilarkContactSheetMFCDoc*>(made[0]);
    ASSERT_NE(collection, nullptr);
    FilePath temporary;
    collection->GetCatalogContent()->GetCatalogPath(temporary);
    ASSERT_NE(temporary.GetPath(), nullptr);
    const std::string catalog = temporary.GetPath();
    ASSERT_TRUE(fs::exists(catalog));

    EXPECT_TRUE(app_->SaveAllModified());
    EXPECT_TRUE(script_.Boxes().empty());

    const std::string picture = temp_.Path("added.bmp");
    WriteBmp(picture, 16, 8, 1);
    collection->GetCatalogContent()->AddFiles({picture});
    ASSERT_EQ(collection->GetCatalogContent()->GetListCount(), 1);
    std::vector<std::string> asked;
    ui_.SetResponder([&](HWND box) {
        if (!opening_test::ModalScript::IsMessageBox(box))
            return false;
        char text[1024] = "";
        GetDlgItemText(box, kMessageBoxTextId, text, sizeof text);
        asked.push_back(text);
        script_.Press(box, IDCANCEL);
        return true;
    });
    EXPECT_FALSE(app_->SaveAllModified());
    ui_.SetResponder(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("Collection"), std::string::npos) << asked[0];
    EXPECT_TRUE(script_.Boxes().empty());

    // Cancel kept it; closed without saving, its temporary catalog goes.
    catalogs_->CloseAllDocuments(FALSE);
    ui_.PumpUntilIdle();
    EXPECT_FALSE(fs::exists(catalog));
}

} // namespace
