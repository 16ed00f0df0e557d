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
//
// The selection's display on the same picture: one step of the marching
// ants of a feathered (soft-edged) elliptic selection at the fitted zoom;
// a 1:1 paint of the view with a floating layer over the picture and the
// mask overlay tinting the unselected pixels; and one frame of a drag of
// the layer (the inverted outline erased, the layer moved, the outline
// drawn again). Each should stay under 16 ms. Measured the same way (load
// 30, medians of 3): the ants step 0.47 ms (157 tiles at 1020:6000); the
// 1:1 paint with the layer and the overlay 9.2 ms (17.2 ms before the
// layer compositing kept its settings in locals and the colour bands were
// finished in place); the drag frame 0.24 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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
#include "model/ImageToolCalls.h"
#include "model/SelectionOutline.h"
#include "prefs/PreferencesBlock.h"
#include "tools/FloatDrag.h"
#include "tools/FloatingLayer.h"
#include "tools/SelectionOutlineDisplay.h"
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

// A feathered ellipse selected in the picture's mask: fully selected
// inside, fading to nothing over a 64-pixel border. Made once.
void SelectFeatheredEllipse(ImageDescriptorRecord* image)
{
    static bool made = false;
    const ShortRect box(1000, 700, 5000, 3500);
    image->planes[0].selection = box;
    if (!made) {
        made = true;
        const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
        const double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
        std::vector<uint8_t> row(kPictureWidth);
        if (TmmSelectImage(MaskPlaneHandle(&image->planes[0])) < 0)
            std::abort();
        for (int y = 0; y < kPictureHeight; ++y) {
            for (int x = 0; x < kPictureWidth; ++x) {
                const double dx = (x - cx) / rx, dy = (y - cy) / ry;
                const double inside = (1.0 - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry) / 64.0;
                row[x] = static_cast<uint8_t>(std::clamp(inside, 0.0, 1.0) * 255.0);
            }
            if (TmmPutPlaneRect(row.data(), y, 0, 1, kPictureWidth) < 0)
                std::abort();
        }
    }
    AllocateSelectionOutline(image);
    if (!HasSelectionOutline(image))
        ActivateSelectionOutline(image);
    ResetSelectionOutline(image);
}

// One timer tick's ants of the feathered selection, fitted; the outline is
// built by the first paint.
void BM_AntsStepFeatheredFitted(benchmark::State& state)
{
    InstallSelectionDisplay();
    CVellunaMFCView* view = ViewBenchWorld::Get().view();
    ImageWindowRecord* window = view->Core()->GetImageWindow();
    window->viewMask |= kViewFitInWindow;
    RECT client{};
    view->GetClientRect(&client);
    ShortRect area = ShortRect::FromRect(client);
    view->Core()->FitLayout(&area);
    view->Core()->RefreshGeometry();
    SetActiveImageWindow(window);
    SetSelectionDisplayFlags(GetSelectionDisplayFlags() | 2);
    SelectFeatheredEllipse(window->image);
    PaintView(view);
    DrawSelectionOutlineInWindow(window);
    for (auto _ : state)
        DrawSelectionOutlineInWindow(window);
    const OutlineTileInfo tiles = GetOutlineTileInfo();
    if (!tiles.present || IsSelectionOutlineBuilt(window->image) == 0)
        state.SkipWithError("no outline was built");
    state.SetLabel(std::to_string(tiles.presentTiles) + " tiles at " + std::to_string(window->zoomNumerator) + ":" +
                   std::to_string(window->zoomDenominator) + ", target 16 ms");
}
BENCHMARK(BM_AntsStepFeatheredFitted)->Unit(benchmark::kMillisecond);

// The view at 1:1 with an 800 x 600 floating layer lifted from the middle
// of the picture and moved, the overlay tinting the rest red.
void LiftMovedLayer(ImageDescriptorRecord* image)
{
    if (image->currentPlane == 2)
        return;
    image->planes[0].selection = ShortRect(kPictureWidth / 2 - 400, kPictureHeight / 2 - 300,
                                           kPictureWidth / 2 + 400, kPictureHeight / 2 + 300);
    if (LiftFloatLayer(image, 0x87, kFloatSelectionCopy, 0) != 0)
        std::abort();
    image->planes[1].origin = ShortPoint(kPictureWidth / 2 - 300, kPictureHeight / 2 - 200);
}

void BM_PaintActualPixelsWithLayerAndOverlay(benchmark::State& state)
{
    InstallSelectionDisplay();
    CVellunaMFCView* view = ViewBenchWorld::Get().view();
    ImageWindowRecord* window = view->Core()->GetImageWindow();
    view->Core()->ActualPixels();
    view->ScrollViewTo(POINT{kPictureWidth / 2 - 500, kPictureHeight / 2 - 380});
    SetActiveImageWindow(window);
    SelectFeatheredEllipse(window->image);
    LiftMovedLayer(window->image);
    window->viewMask |= kViewMaskOverlay;
    window->color = 0x0000FF;
    PaintView(view);
    for (auto _ : state)
        PaintView(view);
    if (window->pendingRedraw != 0 || window->zoomNumerator != 1 || window->zoomDenominator != 1)
        state.SkipWithError("the view was not drawn at 1:1");
    window->viewMask &= static_cast<uint16_t>(~kViewMaskOverlay);
    state.SetLabel("1:1 with a floating layer and the overlay, target 16 ms");
}
BENCHMARK(BM_PaintActualPixelsWithLayerAndOverlay)->Unit(benchmark::kMillisecond);

// One frame of dragging the layer: the outline erased, the layer moved by
// a pixel, the outline drawn at its new place.
void BM_DragFrame(benchmark::State& state)
{
    InstallSelectionDisplay();
    CVellunaMFCView* view = ViewBenchWorld::Get().view();
    ImageWindowRecord* window = view->Core()->GetImageWindow();
    view->Core()->ActualPixels();
    view->ScrollViewTo(POINT{kPictureWidth / 2 - 500, kPictureHeight / 2 - 380});
    SetActiveImageWindow(window);
    SelectFeatheredEllipse(window->image);
    LiftMovedLayer(window->image);
    PaintView(view);
    const ImagePlaneDescriptor& layer = window->image->planes[1];
    const int16_t x = static_cast<int16_t>(layer.origin.x + 100 - window->visible.left);
    const int16_t y = static_cast<int16_t>(layer.origin.y + 100 - window->visible.top);
    if (TrackSelectionTool(window, 513, x, y) != 1)
        state.SkipWithError("the press did not start a drag");
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % 64;
        TrackSelectionTool(window, 512, static_cast<int16_t>(x + step), static_cast<int16_t>(y + step / 2));
    }
    CancelSelectionDrag();
    state.SetLabel("erase, move and draw of an 800 x 600 layer's outline, target 16 ms");
}
BENCHMARK(BM_DragFrame)->Unit(benchmark::kMillisecond);

} // namespace
