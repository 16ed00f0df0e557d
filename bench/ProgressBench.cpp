// Progress reporting speed: the many updates of a long operation that change
// nothing visible (target: under 2 microseconds each), and an update whose
// status-bar text changed, so the pane is redrawn (target: under 16 ms, one
// frame).
#include "platform/framework/Frame.h"
#include "platform/framework/StatusBar.h"
#include "platform/win/User.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class BenchStatusBar : public CStatusBar {
protected:
    void OnSize(UINT type, int cx, int cy) override
    {
        CStatusBar::OnSize(type, cx, cy);
        SetStatusProgressArea(m_hWnd, ShortRect(0, 0, static_cast<int16_t>(cx), static_cast<int16_t>(cy)));
    }
};

class BenchFrame : public CFrameWnd {
public:
    BenchStatusBar statusBar;
    int OnCreate(CREATESTRUCT* cs) override
    {
        if (CFrameWnd::OnCreate(cs) == -1)
            return -1;
        static const UINT panes[] = {ID_SEPARATOR};
        return statusBar.Create(this) && statusBar.SetIndicators(panes, 1) ? 0 : -1;
    }
    void PostNcDestroy() override {}
};

// A main frame with its status bar shown, and an operation begun in it.
class ShownStatusBar {
public:
    ShownStatusBar()
    {
        InitEngineServices(nullptr, "Velluna", "/opt/velluna/");
        ResetProgress();
        frame_ = std::make_unique<BenchFrame>();
        frame_->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW, CRect(50, 50, 750, 550));
        frame_->ShowWindow(SW_SHOW);
        frame_->UpdateWindow();
        SetEngineOwnerWindow(frame_->m_hWnd);
        SetProgressText("Reading the picture");
        UpdateProgress(kProgressBegin, 0);
    }
    ~ShownStatusBar()
    {
        UpdateProgress(kProgressEnd, 0);
        ResetProgress();
        SetEngineOwnerWindow(nullptr);
        frame_->DestroyWindow();
    }

private:
    std::unique_ptr<BenchFrame> frame_;
};

void BM_UpdateWithNothingToRedraw(benchmark::State& state)
{
    ShownStatusBar bar;
    UpdateProgress(kProgressUpdate, 50);
    for (auto _ : state)
        benchmark::DoNotOptimize(UpdateProgress(kProgressUpdate, 50));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateWithNothingToRedraw);

void BM_UpdateWithAChangedPane(benchmark::State& state)
{
    ShownStatusBar bar;
    static const char* const texts[] = {"Reading page 1 of 2", "Reading page 2 of 2"};
    int16_t i = 0;
    for (auto _ : state) {
        SetProgressText(texts[i & 1]);
        benchmark::DoNotOptimize(UpdateProgress(kProgressUpdate, static_cast<int16_t>(i % 100)));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateWithAChangedPane)->Unit(benchmark::kMillisecond);

} // namespace
