// The view mouse dispatch on an image view that fills the 1024 x 768
// screen and shows a 25 MP RGB picture (6000 x 4200) of an image document:
//
// - a pointer move handed by the view core to the dispatch, which maps it
//   to the image point and formats the status bar's position readout
//   (target: under 50 us);
// - RefreshImageArea of a 64-pixel-wide area while a brush paints, drawn at
//   once into the view at 1:1 and at 1:4 (target: under 2 ms).
//
//   build with -DVL_BENCH=ON, run build/bench/bench_ViewDispatchBench
//
// Measured on the 8-core development machine, shared and loaded (load 30):
// the move 0.5 us; the refresh 3.7 us at 1:1 and 2.3 us at 1:4.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/StatusTexts.h"
#include "imagedoc/ImageDisplayRenderer.h"
#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/OvImageMFCDoc.h"
#include "imagedoc/OvImageMFCView.h"
#include "imagedoc/ScrolledImageViewCore.h"
#include "imaging/display/ScreenDisplay.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"
#include "model/ImagingAppServices.h"
#include "model/ToolRepaint.h"
#include "platform/framework/Frame.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/gdi/GdiDraw.h"
#include "platform/win/MainWindow.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"
#include "bench/ImageViewBenchWorld.h"
#include "tools/CurrentEngineTool.h"
#include "tools/ViewDispatchCalls.h"
#include "tools/ViewMouseDispatch.h"

namespace {

using vl::bench::kPictureHeight;
using vl::bench::kPictureWidth;
using vl::bench::kScreenHeight;
using vl::bench::kScreenWidth;
using DispatchBenchWorld = vl::bench::ImageViewBenchWorld;

// The status bar's position text, formatted as the program shows it.
class ReadoutServices : public ImagingAppServices {
public:
    void ShowPointerPosition(const ImageWindowRecord* view, POINT point) override
    {
        text = FormatPointerPosition(view, point);
    }
    std::string text;
};


// The dispatch and the renderer wired as the engine start wires them.
void InstallDispatch()
{
    static const ViewDispatchCalls calls = [] {
        ViewDispatchCalls c = DefaultViewDispatchCalls();
        c.imageDisplayRenderer = ImageDisplayRenderer;
        return c;
    }();
    SetViewDispatchCalls(&calls);
    InstallViewToolMouseDispatch();
}

void BM_MoveThroughTheViewCore(benchmark::State& state)
{
    CVellunaMFCView* view = DispatchBenchWorld::Get().view();
    InstallDispatch();
    static ReadoutServices services;
    SelectTool(-1);
    view->Core()->ActualPixels();
    ViewMouseMessage move;
    move.message = 0x200;
    int16_t x = 0;
    for (auto _ : state) {
        move.point = ShortPoint(static_cast<int16_t>(100 + (x++ & 255)), 200);
        benchmark::DoNotOptimize(view->Core()->OnMouseMove(move));
    }
    if (services.text.empty())
        state.SkipWithError("no readout");
    state.SetLabel("readout " + services.text + ", target 50 us");
}
BENCHMARK(BM_MoveThroughTheViewCore)->Unit(benchmark::kMicrosecond);

// Arguments: zoom image units (1 for 1:1, 4 for 1:4).
void BM_RefreshWhilePainting(benchmark::State& state)
{
    CVellunaMFCView* view = DispatchBenchWorld::Get().view();
    InstallDispatch();
    ImageWindowRecord* window = view->Core()->GetImageWindow();
    SetActiveImageWindow(window);
    view->Core()->ActualPixels();
    if (state.range(0) == 4) {
        window->zoomNumerator = 1;
        window->zoomDenominator = 4;
        window->zoomedWidth = kPictureWidth / 4;
        window->zoomedHeight = kPictureHeight / 4;
        window->visible = LongRect(0, 0, std::min(kScreenWidth, kPictureWidth / 4), kScreenHeight);
    }
    const ShortRect area(400, 300, 464, 364);
    // The area must really be drawn: blackened first, then refreshed once.
    const ShortRect shown(static_cast<int16_t>(400 * window->zoomNumerator / window->zoomDenominator -
                                               window->visible.left),
                          static_cast<int16_t>(300 * window->zoomNumerator / window->zoomDenominator -
                                               window->visible.top),
                          0, 0);
    HDC dc = GetDC(window->window);
    RECT black{shown.left, shown.top, shown.left + 8, shown.top + 8};
    FillRect(dc, &black, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetToolPaintingFlag(1);
    RefreshImageArea(&area);
    const COLORREF drawn = GetPixel(dc, shown.left + 2, shown.top + 2);
    ReleaseDC(window->window, dc);
    if (drawn == RGB(0, 0, 0))
        state.SkipWithError("the area was not drawn");
    for (auto _ : state)
        RefreshImageArea(&area);
    SetToolPaintingFlag(0);
    state.SetLabel("64 x 64 at 1:" + std::to_string(state.range(0)) + ", target 2 ms");
}
BENCHMARK(BM_RefreshWhilePainting)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace
