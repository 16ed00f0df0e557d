// Drawing a text object: 200 characters on three lines with outline and
// shadow, at 1:1 and 4:1, onto a 32-bit surface. The goal is under 2 ms a
// drawing at either zoom.
#include <benchmark/benchmark.h>

#include <string>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "services/DynString.h"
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
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP surface = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, surface);

    ImageDescriptorRecord image;
    image.width = kImageWidth;
    image.height = kImageHeight;
    ImageWindowRecord window;
    window.image = &image;
    window.dc = dc;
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
    SelectObject(dc, old);
    DeleteObject(surface);
    DeleteDC(dc);
}

void BM_TextDraw1to1(benchmark::State& state) { DrawText200(state, 1); }
void BM_TextDraw4to1(benchmark::State& state) { DrawText200(state, 4); }
BENCHMARK(BM_TextDraw1to1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextDraw4to1)->Unit(benchmark::kMillisecond);

} // namespace
