// Drawing a text object: 200 characters on three lines with outline and
// shadow, at 1:1 and 4:1, onto a 32-bit surface. The goal is under 2 ms a
// drawing at either zoom.
//
// Redrawing an image window's eight text objects, one selected with its
// handles: the goal is under 16 ms. Typing one character into the open
// edit box, the control repainted: under 5 ms.
//
// The text tool dragging a text box by its edge on a 25 MP RGB picture
// (6000 x 4200) shown at 1:4 in an image view filling the 1024 x 768
// screen, the events handed by the view core to the registered text tool:
// one step of the drag (the inverted frame taken off and drawn at the new
// place), and a whole move (press on the edge, one step, release with its
// undo step, and the repaint of the area the box left and entered). The
// goal is under 16 ms for each. Measured on the shared 8-core development
// machine (load 10): a step 24 us, a whole move with its repaint 0.43 ms.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_TextBench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "imagedoc/ImageDisplayRenderer.h"
// after the renderer, whose calls it uses
#include "bench/ImageViewBenchWorld.h"
#include "imagedoc/ImageViewCore.h"

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "platform/testsupport/DibSurface.h"
#include "services/DynString.h"
#include "platform/framework/Frame.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Controls.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "tools/ProductToolRegistry.h"
#include "tools/TextEditBox.h"
#include "tools/TextLayer.h"
#include "tools/TextLayerMouse.h"
#include "tools/TextStyle.h"
#include "tools/ViewDispatchCalls.h"
#include "tools/ViewMouseDispatch.h"

namespace {

std::string ThreeLines()
{
    std::string line = "The quick brown fox jumps over the lazy dog, 0123456789!";
    std::string text;
    while (text.size() < 200) {
        text += line;
        text += "\r\n";
    }
    return text.substr(0, 200);
}

void DrawText200(benchmark::State& state, int16_t zoom)
{
    constexpr int kImageWidth = 400, kImageHeight = 120;
    const int w = kImageWidth * zoom, h = kImageHeight * zoom;
    const vl::test::DibSurface surface(w, h);

    ImageDescriptorRecord image;
    image.width = kImageWidth;
    image.height = kImageHeight;
    ImageWindowRecord window;
    window.image = &image;
    window.dc = surface.Dc();
    window.zoomNumerator = zoom;
    window.zoomDenominator = 1;

    TextStyle style;
    style.SetFont(DynString("Liberation Serif"), 12);
    style.referenceHeight.Set(kImageHeight);
    style.outline.Set(1);
    style.shadow.Set(1);
    style.outlineColor[0] = 255;
    style.shadowColor[2] = 255;
    style.SetText(ThreeLines().c_str());
    style.SetRect(ShortRect(0, 0, kImageWidth, kImageHeight));
    for (auto _ : state)
        benchmark::DoNotOptimize(style.Draw(&window, nullptr, 0, 0));
}

void BM_TextDraw1to1(benchmark::State& state) { DrawText200(state, 1); }
void BM_TextDraw4to1(benchmark::State& state) { DrawText200(state, 4); }
BENCHMARK(BM_TextDraw1to1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextDraw4to1)->Unit(benchmark::kMillisecond);

void BM_TextLayerRedrawEightObjects(benchmark::State& state)
{
    constexpr int kWidth = 640, kHeight = 480;
    const vl::test::DibSurface surface(kWidth, kHeight);

    ImageDescriptorRecord image;
    image.width = kWidth;
    image.height = kHeight;
    ImageWindowRecord window;
    window.image = &image;
    window.dc = surface.Dc();
    window.zoomNumerator = 1;
    window.zoomDenominator = 1;
    {
        textlayer::LockedLayer layer(&image, true);
        for (int i = 0; i < kTextObjectMax; ++i) {
            TextStyle& object = layer->entries[i];
            object = TextStyle();
            object.SetFont(DynString("Liberation Serif"), 14);
            object.referenceHeight.Set(kHeight);
            object.outline.Set(i % 2);
            object.shadow.Set(i % 3 == 0 ? 1 : 0);
            object.SetText("Eight boxes of text\r\non one picture");
            const int16_t x = static_cast<int16_t>((i % 4) * 160), y = static_cast<int16_t>((i / 4) * 240);
            object.SetRect(ShortRect(x + 8, y + 8, x + 152, y + 120));
        }
        layer->count.Set(kTextObjectMax);
        layer->selected.Set(3);
    }
    const ShortRect whole(0, 0, kWidth, kHeight);
    for (auto _ : state)
        textlayer::DrawTextObjects(&window, &whole, 0, 0, 1);
    textlayer::FreeTextLayer(&image);
}
BENCHMARK(BM_TextLayerRedrawEightObjects)->Unit(benchmark::kMillisecond);

class BenchFrame : public CFrameWnd {
public:
    void PostNcDestroy() override {}
};

void BM_TextEditBoxTypeOneCharacter(benchmark::State& state)
{
    CWinApp app("TextBench");
    vl::platform::RegisterControlClasses();
    BenchFrame frame;
    frame.Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 800, 600));
    app.m_pMainWnd = &frame;
    CWnd view;
    view.CreateEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 780, 560), &frame, 100);
    ImageDescriptorRecord image;
    image.width = 400;
    image.height = 300;
    image.planes[0].width = 400;
    image.planes[0].height = 300;
    ImageWindowRecord window;
    window.image = &image;
    window.window = view.m_hWnd;
    window.zoomNumerator = 1;
    window.zoomDenominator = 1;
    textlayer::DefaultTextStyle().SetFont(DynString("Liberation Serif"), 14);
    textlayer::BeginTextEdit(&window, ShortRect(20, 20, 380, 280), ShortRect(20, 20, 380, 280), nullptr);
    HWND control = textlayer::ActiveEditControl();
    int typed = 0;
    for (auto _ : state) {
        if (++typed == 300) {
            state.PauseTiming();
            SetWindowText(control, "");
            typed = 0;
            state.ResumeTiming();
        }
        SendMessage(control, WM_CHAR, typed % 7 == 6 ? ' ' : 'a' + typed % 26, 0);
        UpdateWindow(control);
    }
    SendMessage(control, WM_CHAR, 27, 0); // Escape: nothing stored
    textlayer::DestroyEditBoxes();
    view.DestroyWindow();
    frame.DestroyWindow();
    app.m_pMainWnd = nullptr;
    vl::platform::test::ResetWindowSystem();
}
BENCHMARK(BM_TextEditBoxTypeOneCharacter)->Unit(benchmark::kMillisecond);

using vl::bench::kPictureHeight;
using vl::bench::kPictureWidth;
using vl::bench::kScreenHeight;
using vl::bench::kScreenWidth;

// The view at 1:4 with one selected text box at (800,800)-(2400,1600),
// which shows at (200,200)-(600,400); the text tool current.
struct TextBenchSetup {
    CVellunaMFCView* view = nullptr;
    ImageWindowRecord* window = nullptr;
    std::unique_ptr<ProductToolRegistry> registry;

    TextBenchSetup()
    {
        view = vl::bench::ImageViewBenchWorld::Get().view();
        static const ViewDispatchCalls calls = [] {
            ViewDispatchCalls c = DefaultViewDispatchCalls();
            c.imageDisplayRenderer = ImageDisplayRenderer;
            return c;
        }();
        SetViewDispatchCalls(&calls);
        InstallViewToolMouseDispatch();
        InstallTextLayerMouse();
        textlayer::InstallTextLayer();
        window = view->Core()->GetImageWindow();
        SetActiveImageWindow(window);
        view->Core()->ActualPixels();
        textlayer::DeleteAllTextObjects(window->image);
        TextStyle style;
        style.SetText("A text box dragged by its edge");
        style.SetRect(ShortRect(800, 800, 2400, 1600));
        style.referenceHeight.Set(kPictureHeight);
        style.logFont.height.Set(-200);
        {
            textlayer::LockedLayer layer(window->image, true);
            layer->entries[0] = style;
            layer->count.Set(1);
            layer->selected.Set(0);
        }
        registry = std::make_unique<ProductToolRegistry>();
        registry->PopulateToolRegistry();
        registry->SetTargetView(view->Core());
        registry->SetCurrentTool(registry->FindTool(0x3301));
        window->zoomNumerator = 1;
        window->zoomDenominator = 4;
        window->zoomedWidth = kPictureWidth / 4;
        window->zoomedHeight = kPictureHeight / 4;
        window->visible = LongRect(0, 0, std::min(kScreenWidth, kPictureWidth / 4), kScreenHeight);
        InvalidateRect(window->window, nullptr, FALSE);
        UpdateWindow(window->window);
    }
    // Made once: the view keeps its zoom and scroll from one run to the
    // next only when it is not laid out again.
    static TextBenchSetup& Get()
    {
        static TextBenchSetup setup;
        return setup;
    }
    // The box back at its place, selected.
    void PlaceBox()
    {
        textlayer::LockedLayer layer(window->image, true);
        layer->entries[0].SetRect(ShortRect(800, 800, 2400, 1600));
        layer->count.Set(1);
        layer->selected.Set(0);
    }
    static ViewMouseMessage Message(uint16_t word, int x, int y)
    {
        ViewMouseMessage m;
        m.point = ShortPoint(static_cast<int16_t>(x), static_cast<int16_t>(y));
        m.message = word;
        return m;
    }
};

void BM_TextDragStep(benchmark::State& state)
{
    TextBenchSetup& setup = TextBenchSetup::Get();
    setup.PlaceBox();
    ImageViewCore* core = setup.view->Core();
    core->OnLButtonDown(TextBenchSetup::Message(0x201, 400, 197));
    if (GetTextLayerDragState().moving == 0) {
        state.SkipWithError("the press did not start a move");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        ++step;
        core->OnMouseMove(TextBenchSetup::Message(0x200, 400 + (step & 63), 197 + (step & 31)));
    }
    core->OnLButtonUp(TextBenchSetup::Message(0x202, 400, 197));
    state.SetLabel("target 16 ms");
}
BENCHMARK(BM_TextDragStep)->Unit(benchmark::kMicrosecond);

void BM_TextMoveWithRepaint(benchmark::State& state)
{
    TextBenchSetup& setup = TextBenchSetup::Get();
    setup.PlaceBox();
    ImageViewCore* core = setup.view->Core();
    int direction = 1;
    for (auto _ : state) {
        // The box goes 40 window pixels right, then back.
        core->OnLButtonDown(TextBenchSetup::Message(0x201, 400, 197));
        core->OnMouseMove(TextBenchSetup::Message(0x200, 400 + 40 * direction, 197));
        core->OnLButtonUp(TextBenchSetup::Message(0x202, 400 + 40 * direction, 197));
        UpdateWindow(setup.window->window);
        direction = -direction;
    }
    // One more move, checked: the box goes 40 window pixels, 160 image pixels.
    const auto left = [&] {
        textlayer::LockedLayer layer(setup.window->image, false);
        return layer && layer->Count() == 1 ? layer->entries[0].box.Get().left : -1;
    };
    const int before = left();
    core->OnLButtonDown(TextBenchSetup::Message(0x201, 400, 197));
    core->OnMouseMove(TextBenchSetup::Message(0x200, 400 + 40 * direction, 197));
    core->OnLButtonUp(TextBenchSetup::Message(0x202, 400 + 40 * direction, 197));
    if (before < 0 || left() != before + 160 * direction)
        state.SkipWithError("the box did not move");
    state.SetLabel("target 16 ms");
}
BENCHMARK(BM_TextMoveWithRepaint)->Unit(benchmark::kMillisecond);

} // namespace
