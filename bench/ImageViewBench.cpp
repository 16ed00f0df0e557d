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

namespace {

constexpr int kPictureWidth = 6000;
constexpr int kPictureHeight = 4200;
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

class ViewBenchApp : public CWinApp {
public:
    ViewBenchApp() : CWinApp("ViewBench") {}
};

// The tiled memory with the picture in a document, and a frame filling the
// screen with the document's view; made once for every run.
class ViewBenchWorld {
public:
    static ViewBenchWorld& Get()
    {
        static ViewBenchWorld world;
        return world;
    }
    CVellunaMFCView* view() const { return view_; }

private:
    ViewBenchWorld() : spillFolder_("vl-bench-view.")
    {
        const std::string folder = spillFolder_.Root();
        const uint32_t reserve = 0;
        spill_ = std::make_unique<TmmFolderSpillFiles>(&folder, &reserve, 1, "spill.tmp");
        TiledMemorySettings settings;
        settings.maxMemoryKB = 2000 * kTmmPageKB; // the picture and its mask stay in memory
        settings.spillFileKB[0] = 4000 * kTmmPageKB;
        settings.spillFiles = spill_.get();
        if (StartTiledMemory(settings) < 0 || PrepareRegionWorkArea() < 0)
            std::abort();
        InitImageRegistry();
        ApplyLayoutDefaults();
        InitScreenDisplay(nullptr);
        SetDrawingInterruptCheck(nullptr);

        SetPendingJournalDocument(JournalDocument::ConstructFromImage(MakePicture(), false));
        document_ = new CVellunaMFCDoc;
        if (!document_->ImageDocumentData::OnOpenDocument(FilePath("")))
            std::abort();
        document_->m_bAutoDelete = FALSE;

        frame_ = new CFrameWnd;
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CVellunaMFCView);
        context.m_pCurrentDoc = document_;
        if (!frame_->Create(nullptr, "Picture", WS_POPUP | WS_VISIBLE, CRect(0, 0, kScreenWidth, kScreenHeight),
                            nullptr, nullptr, 0, &context))
            std::abort();
        app_.m_pMainWnd = frame_;
        frame_->InitialUpdateFrame(document_, TRUE);
        view_ = dynamic_cast<CVellunaMFCView*>(frame_->GetActiveView());
        if (view_ == nullptr)
            std::abort();
    }

    static ImageDescriptorRecord* MakePicture()
    {
        ImageDescriptorRecord* image = AllocateImageDescriptor();
        if (image == nullptr)
            std::abort();
        image->depth = 24;
        image->type = kImageTypeRgb;
        image->width = kPictureWidth;
        image->height = kPictureHeight;
        image->xResolution = image->yResolution = 72;
        image->currentPlane = 1;
        ImagePlaneDescriptor& plane = image->planes[0];
        plane.depth = 24;
        plane.type = kImageTypeRgb;
        plane.width = kPictureWidth;
        plane.height = kPictureHeight;
        if (AllocateImagePixels(&plane, 0, image->serial) <= 0 || TmmSelectImage(plane.tmmImage) < 0)
            std::abort();
        constexpr int kStrip = 128;
        std::vector<uint8_t> strip(static_cast<size_t>(kStrip) * kPictureWidth * 3);
        uint32_t seed = 4321;
        for (int top = 0; top < kPictureHeight; top += kStrip) {
            const int rows = std::min(kStrip, kPictureHeight - top);
            uint8_t* q = strip.data();
            for (int y = top; y < top + rows; ++y)
                for (int x = 0; x < kPictureWidth; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    *q++ = static_cast<uint8_t>(x * 255 / kPictureWidth + ((seed >> 16) & 7));
                    *q++ = static_cast<uint8_t>(y * 255 / kPictureHeight);
                    *q++ = static_cast<uint8_t>((x + y) & 255);
                }
            if (TmmPutPixelRect(strip.data(), top, 0, rows, kPictureWidth, 0x07) != 0)
                std::abort();
        }
        return image;
    }

    ViewBenchApp app_;
    vl::test::TempFolder spillFolder_;
    std::unique_ptr<TmmSpillFiles> spill_;
    CVellunaMFCDoc* document_ = nullptr;
    CFrameWnd* frame_ = nullptr;
    CVellunaMFCView* view_ = nullptr;
};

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
