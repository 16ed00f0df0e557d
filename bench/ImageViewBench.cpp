// Paints of an image view that fills the 1024 x 768 screen, showing a 25 MP
// RGB picture (6000 x 4200) of an image document: fitted into the window
// (1024:6000), and at 1:1 after a scroll to the middle of the picture. Each
// iteration is a whole WM_PAINT of the view: the stored update rectangle,
// the draw through the band renderer, and the window record brought up to
// date. Each should stay under 16 ms.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_ImageViewBench
//
// Measured on the 8-core development machine, shared and loaded (load 9,
// medians of 5): fitted (1024:6000 in 1024 x 768) 6.5 ms; 1:1 after the
// scroll (1008 x 752 beside the scroll bars) 0.30 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "imagedoc/ImageDisplayRenderer.h"
#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/OvImageMFCDoc.h"
#include "imagedoc/OvImageMFCView.h"
#include "imaging/display/ScreenDisplay.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"
#include "platform/framework/Frame.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/MainWindow.h"
#include "prefs/PreferencesBlock.h"
#include "bench/ImageViewBenchWorld.h"

namespace {

using vl::bench::kPictureHeight;
using vl::bench::kPictureWidth;
using ViewBenchWorld = vl::bench::ImageViewBenchWorld;


// One WM_PAINT of the whole view.
void PaintView(CVellunaMFCView* view)
{
    view->InvalidateRect(nullptr, FALSE);
    view->UpdateWindow();
}

// The view fitted into its window, as the image frame lays it out.
void BM_PaintFitted(benchmark::State& state)
{
    CVellunaMFCView* view = ViewBenchWorld::Get().view();
    ImageWindowRecord* window = view->Core()->GetImageWindow();
    window->viewMask |= kViewFitInWindow;
    RECT client{};
    view->GetClientRect(&client);
    ShortRect area = ShortRect::FromRect(client);
    view->Core()->FitLayout(&area);
    view->Core()->RefreshGeometry();
    PaintView(view);
    for (auto _ : state)
        PaintView(view);
    if (window->pendingRedraw != 0 || window->zoomDenominator != kPictureWidth)
        state.SkipWithError("the view was not drawn fitted");
    state.SetLabel("fit " + std::to_string(window->zoomNumerator) + ":" + std::to_string(window->zoomDenominator) +
                   " in " + std::to_string(client.right) + " x " + std::to_string(client.bottom) +
                   ", target 16 ms");
}
BENCHMARK(BM_PaintFitted)->Unit(benchmark::kMillisecond);

// 1:1 after a scroll to the middle of the picture.
void BM_PaintActualPixelsAfterScroll(benchmark::State& state)
{
    CVellunaMFCView* view = ViewBenchWorld::Get().view();
    ImageWindowRecord* window = view->Core()->GetImageWindow();
    view->Core()->ActualPixels();
    view->ScrollViewTo(POINT{kPictureWidth / 2 - 400, kPictureHeight / 2 - 300});
    PaintView(view);
    RECT client{};
    view->GetClientRect(&client);
    for (auto _ : state)
        PaintView(view);
    if (window->pendingRedraw != 0 || window->zoomNumerator != 1 || window->zoomDenominator != 1)
        state.SkipWithError("the view was not drawn at 1:1");
    state.SetLabel("1:1 from (" + std::to_string(window->visible.left) + ", " + std::to_string(window->visible.top) +
                   ") in " + std::to_string(client.right) + " x " + std::to_string(client.bottom) +
                   ", target 16 ms");
}
BENCHMARK(BM_PaintActualPixelsAfterScroll)->Unit(benchmark::kMillisecond);

} // namespace
