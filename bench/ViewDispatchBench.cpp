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
#include "tools/CurrentEngineTool.h"
#include "tools/ViewDispatchCalls.h"
#include "tools/ViewMouseDispatch.h"

namespace {

constexpr int kPictureWidth = 6000;
constexpr int kPictureHeight = 4200;
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// The status bar's position text, formatted as the program shows it.
class ReadoutServices : public ImagingAppServices {
public:
    void ShowPointerPosition(const ImageWindowRecord* view, POINT point) override
    {
        text = FormatPointerPosition(view, point);
    }
    std::string text;
};

class DispatchBenchApp : public CWinApp {
public:
    DispatchBenchApp() : CWinApp("DispatchBench") {}
};

// The tiled memory with the picture in a document, and a frame filling the
// screen with the document's view; made once for every run.
class DispatchBenchWorld {
public:
    static DispatchBenchWorld& Get()
    {
        static DispatchBenchWorld world;
        return world;
    }
    CVellunaMFCView* view() const { return view_; }

private:
    DispatchBenchWorld() : spillFolder_("vl-bench-dispatch.")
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

    DispatchBenchApp app_;
    vl::test::TempFolder spillFolder_;
    std::unique_ptr<TmmSpillFiles> spill_;
    CVellunaMFCDoc* document_ = nullptr;
    CFrameWnd* frame_ = nullptr;
    CVellunaMFCView* view_ = nullptr;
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
