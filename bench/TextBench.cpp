// Drawing a text object: 200 characters on three lines with outline and
// shadow, at 1:1 and 4:1, onto a 32-bit surface. The goal is under 2 ms a
// drawing at either zoom.
//
// Redrawing an image window's eight text objects, one selected with its
// handles: the goal is under 16 ms. Typing one character into the open
// edit box, the control repainted: under 5 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "platform/testsupport/DibSurface.h"
#include "services/DynString.h"
#include "platform/framework/Frame.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Controls.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "tools/TextEditBox.h"
#include "tools/TextLayer.h"
#include "tools/TextStyle.h"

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

} // namespace
