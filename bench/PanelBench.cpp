// The side panel's buttons: one redraw of a text button (its art loaded
// from the resource library, drawn, its caption drawn in the panel font;
// target under 0.2 ms) and of a kept-art page tab, and the hover slot: once
// the pointer has left, the counter `hover_after_leaving` must be 0 (no hover
// timer left running, so an idle program does not wake for the panel).
//
//   VL_BIN_DIR=build/bin build/bench/bench_PanelBench
//
// Measured on the shared 8-core development machine (release, other builds
// running): a text button's redraw 70 us (57 us CPU), a page tab's 4.5 us,
// one hover on and off 175 us, hover_after_leaving=0. Before the font engine
// kept its recently used faces, the text button's redraw took 3.9 ms: each
// drawing's font opened and read the font file again.
#include "panel/FiveStateButton.h"
#include "panel/PanelButtons.h"
#include "platform/framework/Frame.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/Controls.h"
#include "platform/win/TestDriver.h"

#include <benchmark/benchmark.h>

#include <memory>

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
        for (auto [id, caption, x] : {std::tuple{301, "Apply", 10}, std::tuple{1636, "tfix08", 100}})
            CreateWindow("BUTTON", caption, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, x, 10, 60, 24, frame.m_hWnd,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        ready = text.AutoLoad(301, &frame) && tab.AutoLoad(1636, &frame);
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

BENCHMARK(TextButtonRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(PageTabRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(HoverOnAndOff)->Unit(benchmark::kMicrosecond);

} // namespace
