// The side panel's controls: one redraw of a text button (its art loaded
// from the resource library, drawn, its caption drawn in the panel font;
// target under 0.2 ms) and of a kept-art page tab; the hover slot: once the
// pointer has left, the counter `hover_after_leaving` must be 0 (no hover
// timer left running, so an idle program does not wake for the panel);
// opening a 20-item drop-down (target under 16 ms) and a pointer move over
// its list (under 1 ms). The panel bar: a full repaint with its page on the
// 32-bit and the emulated 8-bit screen, and a tab switch (each under 16 ms).
//
//   VL_BIN_DIR=build/bin build/bench/bench_PanelBench
//
// Measured on the shared 8-core development machine (release, other builds
// running): a text button's redraw 70 us (57 us CPU), a page tab's 4.5 us,
// one hover on and off 175 us, hover_after_leaving=0. On the quiet machine:
// text button 38 us, page tab 2.3 us, hover on and off 77 us, a 20-item
// drop-down opened 0.14 ms, a move over its list 15 us. The bar (loaded
// machine): a full repaint 62 us on 32 bits, 99 us on 8 bits, a tab switch
// 29 us. The fix tab's tools (target: a hover change in the grid under
// 1 ms, switching to the tools under 16 ms, and with the tools shown and
// no input under 1% of a core, reported as `idle_cpu_percent` over 10 s of
// the timers' ticks): on the loaded machine a hover change 23 us, a switch
// to the tools 1.3 ms, idle_cpu_percent 0.009 (0.9 ms of CPU for the 1000
// ticks of 10 s).
// Before the font engine
// kept its recently used faces, the text button's redraw took 3.9 ms: each
// drawing's font opened and read the font file again.
#include "panel/FiveStateButton.h"
#include "panel/PanelButtons.h"
#include "panel/EnhancePageController.h"
#include "panel/PanelDropDown.h"
#include "panel/ToolGridPane.h"
#include "tools/ProductToolRegistry.h"
#include "panel/PanelShellCalls.h"
#include "panel/VellunaRemoteControl.h"
#include "imaging/display/ScreenPalettes.h"
#include "platform/win/gdi/GdiDc.h"
#include "services/DibResources.h"
#include "platform/framework/Frame.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/Controls.h"
#include "platform/win/TestDriver.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

class BenchFrame : public CFrameWnd {
public:
    void PostNcDestroy() override {}
};

// The program's resource library, a frame and two buttons on it.
struct PanelSetup {
    vl::test::SettingsHome home;
    HMODULE library = vl::test::LoadProgramResources();
    std::unique_ptr<CWinApp> app;
    BenchFrame frame;
    CRemoteControlTextButton text;
    CRemoteStateButton tab;
    CRemoteControlDropDownList drop;
    vl::platform::test::UiDriver ui;
    bool ready = false;

    PanelSetup()
    {
        if (library == nullptr)
            return;
        AfxSetResourceHandle(library);
        app = std::make_unique<CWinApp>("PanelBench");
        vl::platform::RegisterControlClasses();
        if (!frame.Create(nullptr, "Panel", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300)))
            return;
        app->m_pMainWnd = &frame;
        for (auto [id, caption, x] : {std::tuple{301, "Apply", 10}, std::tuple{1636, "tfix08", 100},
                                      std::tuple{302, "drop", 200}})
            CreateWindow("BUTTON", caption, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, x, 10, 60, 24, frame.m_hWnd,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        ready = text.AutoLoad(301, &frame) && tab.AutoLoad(1636, &frame) && drop.AutoLoad(302, &frame);
        std::vector<std::string> items;
        for (int i = 0; i < 20; ++i)
            items.push_back("Choice " + std::to_string(i));
        drop.SetItems(items);
        ui.PumpUntilIdle();
    }
};

PanelSetup& Setup()
{
    static PanelSetup setup;
    return setup;
}

void Redraw(benchmark::State& state, CFiveStateButton& button)
{
    for (auto _ : state) {
        button.Invalidate(FALSE);
        button.UpdateWindow();
    }
}

void TextButtonRedraw(benchmark::State& state)
{
    if (!Setup().ready) {
        state.SkipWithError("the resource library was not found (VL_BIN_DIR)");
        return;
    }
    Redraw(state, Setup().text);
}

void PageTabRedraw(benchmark::State& state)
{
    if (!Setup().ready) {
        state.SkipWithError("the resource library was not found (VL_BIN_DIR)");
        return;
    }
    Redraw(state, Setup().tab);
}

// Onto the button, then away: the hover ends at the next 10 ms tick and the
// slot is free again.
void HoverOnAndOff(benchmark::State& state)
{
    PanelSetup& s = Setup();
    if (!s.ready) {
        state.SkipWithError("the resource library was not found (VL_BIN_DIR)");
        return;
    }
    for (auto _ : state) {
        s.ui.MoveMouse(s.text.m_hWnd, 5, 5);
        s.ui.PumpUntilIdle();
        s.ui.MoveMouse(s.frame.m_hWnd, 300, 200);
        s.ui.AdvanceClock(10);
    }
    state.counters["hover_after_leaving"] = PanelControls().hoverSlotBusy;
}

// Pressing a drop-down of 20 items: the list made, measured, laid out and
// drawn, then closed (target under 16 ms).
void DropDownOpen(benchmark::State& state)
{
    PanelSetup& s = Setup();
    if (!s.ready) {
        state.SkipWithError("the resource library was not found (VL_BIN_DIR)");
        return;
    }
    for (auto _ : state) {
        s.ui.MouseDown(s.drop.m_hWnd, 5, 5);
        s.ui.PumpUntilIdle();
        s.drop.OpenList()->UpdateWindow();
        state.PauseTiming();
        s.drop.OpenList()->CloseList();
        s.ui.MouseUp(s.frame.m_hWnd, 300, 200);
        s.ui.AdvanceClock(600);
        s.ui.PumpUntilIdle();
        state.ResumeTiming();
    }
}

// One pointer move over an open list, from item to item (target under 1 ms).
void ListHoverMove(benchmark::State& state)
{
    PanelSetup& s = Setup();
    if (!s.ready) {
        state.SkipWithError("the resource library was not found (VL_BIN_DIR)");
        return;
    }
    s.ui.MouseDown(s.drop.m_hWnd, 5, 5);
    s.ui.MouseUp(s.drop.m_hWnd, 5, 5);
    s.ui.PumpUntilIdle();
    CRemoteControlDropDownListBox* list = s.drop.OpenList();
    const int h = list->ItemHeight();
    int row = 0;
    for (auto _ : state) {
        s.ui.MoveMouse(list->m_hWnd, 20, row * h + h / 2);
        s.ui.PumpUntilIdle();
        list->UpdateWindow();
        row = (row + 1) % 6;
    }
    list->CloseList();
}

// The panel bar docked in a frame of its own, after its first paint.
struct BarSetup {
    BenchFrame frame;
    CVellunaRemoteControl bar;
    bool ready = false;

    BarSetup()
    {
        if (!Setup().ready)
            return;
        SetBitmapResourceInstance(Setup().library);
        if (!frame.Create(nullptr, "Bar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 800, 600)))
            return;
        Ctl3dSuspendScope plainControls;
        ready = bar.Create(&frame, kSidePanelTemplate, WS_VISIBLE | CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT,
                           kSidePanelId) != FALSE;
        Setup().ui.PumpUntilIdle();
    }
};

BarSetup& Bar()
{
    static BarSetup setup;
    return setup;
}

// The whole bar erased and painted again with its controls (the art, the
// backdrop below it, four tabs and the plate).
void RepaintBar(benchmark::State& state)
{
    BarSetup& b = Bar();
    for (auto _ : state) {
        RedrawWindow(b.bar.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
}

void BarRepaint32(benchmark::State& state)
{
    if (!Bar().ready) {
        state.SkipWithError("the resource library was not found (VL_BIN_DIR)");
        return;
    }
    RepaintBar(state);
}

void BarRepaint8(benchmark::State& state)
{
    if (!Bar().ready) {
        state.SkipWithError("the resource library was not found (VL_BIN_DIR)");
        return;
    }
    if (!vl::platform::SetScreenFormat(1024, 768, 8)) {
        state.SkipWithError("no 8-bit screen");
        return;
    }
    InitScreenPalettes();
    SelectScreenPaletteForImage(nullptr);
    RepaintBar(state);
    FreeScreenPalettes();
    vl::platform::SetScreenFormat(1024, 768, 32);
    InitScreenPalettes();
}

// From one tab's page to another's and the tabs and plate drawn again.
void TabSwitch(benchmark::State& state)
{
    BarSetup& b = Bar();
    if (!b.ready) {
        state.SkipWithError("the resource library was not found (VL_BIN_DIR)");
        return;
    }
    int next = 0;
    for (auto _ : state) {
        b.bar.SelectPage(kPanelTabIds[next]);
        RedrawWindow(b.bar.m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        next = (next + 1) % 4;
    }
}

// The fix tab shown over an active image view, with the product's tools.
EnhancePageController* ShowTools()
{
    static ProductToolRegistry* registry = [] {
        auto* made = new ProductToolRegistry();
        made->PopulateToolRegistry();
        return made;
    }();
    (void)registry;
    PanelShellCalls calls = GetPanelShellCalls();
    calls.activeViewKind = [] { return 1; };
    SetPanelShellCalls(calls);
    BarSetup& b = Bar();
    b.bar.SelectPage(kEnhanceTab);
    Setup().ui.PumpUntilIdle();
    return dynamic_cast<EnhancePageController*>(b.bar.PageOf(kEnhanceTab));
}

// The pointer from one cell of the tools grid to the next: the old cell put
// back, the new one lit and both drawn (target under 1 ms).
void ToolsGridHover(benchmark::State& state)
{
    if (!Bar().ready) {
        state.SkipWithError("the resource library was not found (VL_BIN_DIR)");
        return;
    }
    EnhancePageController* page = ShowTools();
    MainToolGrid* grid = page != nullptr && page->Host() != nullptr ? page->Host()->Grid() : nullptr;
    if (grid == nullptr) {
        state.SkipWithError("no tools grid");
        return;
    }
    int16_t cell = 0;
    for (auto _ : state) {
        const RECT rect = grid->GetCellRect(cell);
        Setup().ui.MoveMouse(grid->m_hWnd, (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        Setup().ui.PumpUntilIdle();
        grid->UpdateWindow();
        cell = static_cast<int16_t>(cell == 3 ? 0 : cell + 1);
    }
    Setup().ui.MoveMouse(Bar().frame.m_hWnd, 10, 10);
    Setup().ui.AdvanceClock(20);
    Setup().ui.PumpUntilIdle();
}

// From another tab to the tools: the grid and the paint brush's option page
// made and the whole page drawn (target under 16 ms).
void SwitchToTools(benchmark::State& state)
{
    if (!Bar().ready) {
        state.SkipWithError("the resource library was not found (VL_BIN_DIR)");
        return;
    }
    ShowTools();
    BarSetup& b = Bar();
    for (auto _ : state) {
        state.PauseTiming();
        b.bar.SelectPage(kShareTab);
        RedrawWindow(b.bar.m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        state.ResumeTiming();
        b.bar.SelectPage(kEnhanceTab);
        RedrawWindow(b.bar.m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
}

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The tools shown and no input: 10 s of the grid's and the option page's
// 10 ms timers, as CPU time in percent of those 10 s (target under 1).
void ToolsIdle(benchmark::State& state)
{
    if (!Bar().ready) {
        state.SkipWithError("the resource library was not found (VL_BIN_DIR)");
        return;
    }
    ShowTools();
    double percent = 0;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        for (int tick = 0; tick < 1000; ++tick) {
            Setup().ui.AdvanceClock(10);
            Setup().ui.PumpUntilIdle();
        }
        percent = (ProcessCpuSeconds() - before) / 10.0 * 100.0;
    }
    state.counters["idle_cpu_percent"] = percent;
}

BENCHMARK(ToolsGridHover)->Unit(benchmark::kMicrosecond);
BENCHMARK(SwitchToTools)->Unit(benchmark::kMicrosecond);
BENCHMARK(ToolsIdle)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BarRepaint32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BarRepaint8)->Unit(benchmark::kMicrosecond);
BENCHMARK(TabSwitch)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextButtonRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(PageTabRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(HoverOnAndOff)->Unit(benchmark::kMicrosecond);
BENCHMARK(DropDownOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListHoverMove)->Unit(benchmark::kMicrosecond);

} // namespace
