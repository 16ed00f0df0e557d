// The product's main window at work: repainting the whole backdrop behind
// the document windows on a 32-bit and on an 8-bit palette screen, and
// updating a status-bar pane as tools do on every mouse move. Target for
// each: under 16 ms (one frame).
#include "app/VellunaFrame.h"
#include "app/VellunaStatusBar.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageWindows.h"
#include "platform/framework/Module.h"
#include "platform/win/Folders.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "platform/win/gdi/Gdi.h"
#include "services/DibResources.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// The product's main frame on a screen of the given depth, full screen, its
// resources from the resource library built beside the benchmarks.
class ShownFrame {
public:
    explicit ShownFrame(int bits)
    {
        vl::platform::SetScreenFormat(1024, 768, bits);
        InitScreenPalettes();
        if (bits <= 8) {
            ImageWindowRecord blank{};
            blank.color = 0x00FFFFFF;
            SelectScreenPaletteForImage(&blank);
        }
        library_ = LoadLibrary((vl::platform::ProgramFolder() + "../bin/KESTROVA.DLL").c_str());
        if (library_ == nullptr) {
            std::fprintf(stderr, "FrameBench: the resource library is not built\n");
            return;
        }
        AfxSetResourceHandle(library_);
        SetBitmapResourceInstance(library_);
        frame_ = new CVellunaFrame();
        if (!frame_->LoadFrame(2, WS_OVERLAPPEDWINDOW)) {
            frame_ = nullptr;
            return;
        }
        vl::platform::SetMainWindow(frame_->m_hWnd);
        frame_->ShowWindow(SW_SHOWMAXIMIZED);
        frame_->UpdateWindow();
        ui_.PumpUntilIdle();
    }
    ~ShownFrame()
    {
        if (frame_ != nullptr)
            frame_->DestroyWindow();
        ui_.PumpUntilIdle();
        vl::platform::SetMainWindow(nullptr);
        SetBitmapResourceInstance(nullptr);
        AfxSetResourceHandle(nullptr);
        if (library_ != nullptr)
            FreeLibrary(library_);
        FreeScreenPalettes();
        vl::platform::SetScreenFormat(1024, 768, 32);
        InitScreenPalettes();
    }

    CVellunaFrame* frame() const { return frame_; }

private:
    vl::platform::test::UiDriver ui_;
    HINSTANCE library_ = nullptr;
    CVellunaFrame* frame_ = nullptr;
};

void BM_BackdropRepaint(benchmark::State& state)
{
    ShownFrame shown(static_cast<int>(state.range(0)));
    if (shown.frame() == nullptr) {
        state.SkipWithError("no frame");
        return;
    }
    HWND client = shown.frame()->m_hWndMDIClient;
    for (auto _ : state)
        RedrawWindow(client, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RECT area{};
    GetClientRect(client, &area);
    state.counters["pixels"] = static_cast<double>(area.right) * area.bottom;
}
BENCHMARK(BM_BackdropRepaint)->Arg(32)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_StatusPaneUpdate(benchmark::State& state)
{
    ShownFrame shown(32);
    if (shown.frame() == nullptr) {
        state.SkipWithError("no frame");
        return;
    }
    // The status bar starts hidden: its toggle brings it out.
    shown.frame()->SendMessage(WM_COMMAND, kToggleStatusBarCommand);
    int number = 0;
    for (auto _ : state) {
        shown.frame()->ShowToolStatus(number);
        number = (number + 1) % 8;
    }
}
BENCHMARK(BM_StatusPaneUpdate)->Unit(benchmark::kMillisecond);

} // namespace
