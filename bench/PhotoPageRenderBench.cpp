// Photo pages at print resolution and on screen.
//
// Print render: a 432 x 288-point panel at 85 dpi with four frames, each
// holding a 4000 x 3000 picture (12 MP, one BMP file), rendered at 256 dpi
// (1536 x 1024 pixels), the size a 300-dpi print asks for. Goals: under 1 s,
// and the process grows by less than one full picture (36 MB) plus 64 MB.
//
// Screen: a 512-pixel page shown in a window of its size, repainted whole
// from its work image, and one pan step of a frame's picture redrawn into
// the page and onto the window. Goal: each under 16 ms.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_PhotoPageRenderBench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/OperationBenchEngine.h"
#include "formats/ImageEntry.h"
#include "formats/codec/CodecFrame.h"
#include "imagedoc/JournalDocument.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/PeakMemory.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/User.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "templates/PictureFrameShape.h"
#include "templates/TemplateContent.h"
#include "templates/TemplateDatabase.h"
#include "templates/TemplateScreenView.h"
#include "templates/TmplImage.h"

namespace {

// The benchmark engine with the codecs and the template content.
struct PageEngine : vl::bench::OperationBenchEngine {
    static PageEngine& Get()
    {
        static PageEngine engine;
        return engine;
    }
    PageEngine() : OperationBenchEngine(141, 282)
    {
        SetReportErrorCodeHandler([](int16_t, int16_t) {});
        SetProgressWindowAllowed(0);
        InstallCodecFrame();
        InstallTemplateContent();
    }
};

// A 24-bit BMP of the size, bottom-up, in a gradient; empty on failure.
std::string MakeBmp(int width, int height)
{
    const std::string path = PageEngine::Get().Path("picture-" + std::to_string(width) + ".bmp");
    const uint32_t row = static_cast<uint32_t>((width * 3 + 3) & ~3);
    const uint32_t bytes = row * static_cast<uint32_t>(height);
    std::vector<uint8_t> header(54, 0);
    auto put32 = [&header](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, 54 + bytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    header[26] = 1;
    header[28] = 24;
    put32(34, bytes);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    std::vector<uint8_t> line(row, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            line[x * 3] = static_cast<uint8_t>(x);
            line[x * 3 + 1] = static_cast<uint8_t>(y);
            line[x * 3 + 2] = static_cast<uint8_t>(x + y);
        }
        out.write(reinterpret_cast<const char*>(line.data()), static_cast<std::streamsize>(row));
    }
    return out ? path : std::string();
}

std::unique_ptr<JournalDocument> LoadJournal(const std::string& path)
{
    ImageEntry entry(path.c_str());
    if (entry.IdentifyFile() == 0)
        return nullptr;
    std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromEntry(&entry));
    if (journal == nullptr || journal->LoadImageAndReplay(nullptr, 0, nullptr) != 0)
        return nullptr;
    return journal;
}

// A single-page content with four frames holding the picture.
std::unique_ptr<TemplateContent> PageWithFourPictures(JournalDocument* journal)
{
    SetNewPageLayoutIndex(0);
    SetNewPageSize(432, 288);
    auto content = std::make_unique<TemplateContent>();
    if (content->NewPage() != 1)
        return nullptr;
    TemplateDatabase* page = content->GetPanelDatabase(0);
    const ShortRect frames[] = {{10, 10, 250, 160}, {260, 10, 500, 160}, {10, 170, 250, 330}, {260, 170, 500, 330}};
    for (const ShortRect& rect : frames) {
        auto* frame = new RectFilledShape();
        frame->SetRect(rect);
        if (page->AddItem(frame) != 1)
            return nullptr;
        frame->SetPicture(new ITmplImage(journal, 72, 72), 0);
    }
    return content;
}

void BM_PrintRenderOfFourTwelveMegapixelPictures(benchmark::State& state)
{
    PageEngine::Get();
    static const std::string path = MakeBmp(4000, 3000);
    std::unique_ptr<JournalDocument> journal = path.empty() ? nullptr : LoadJournal(path);
    std::unique_ptr<TemplateContent> content = journal != nullptr ? PageWithFourPictures(journal.get()) : nullptr;
    journal.reset();
    if (content == nullptr) {
        state.SkipWithError("the page could not be made");
        return;
    }
    long grown = 0;
    for (auto _ : state) {
        vl::test::PeakGrowth growth;
        std::unique_ptr<ITmplRenderView> render(content->RenderPanelAtResolution(256));
        if (render == nullptr || render->GetWorkImage()->width != 1536) {
            state.SkipWithError("the render failed");
            return;
        }
        render.reset();
        grown = std::max(grown, growth.GrownKB());
    }
    state.counters["peak_growth_MB"] = static_cast<double>(grown) / 1024.0;
    state.counters["budget_MB"] = 36.0 + 64.0;
}
BENCHMARK(BM_PrintRenderOfFourTwelveMegapixelPictures)->Unit(benchmark::kMillisecond)->Iterations(3);

struct ShownPage {
    HWND window = nullptr;
    std::unique_ptr<TemplateContent> content;
    TemplateScreenView* view = nullptr;
    RectFilledShape* frame = nullptr;
};

ShownPage& Shown()
{
    static ShownPage shown = [] {
        ShownPage s;
        PageEngine::Get();
        InstallPhotoPageScreenViews();
        static const std::string path = MakeBmp(1200, 900);
        std::unique_ptr<JournalDocument> journal = LoadJournal(path);
        SetNewPageLayoutIndex(0);
        SetNewPageSize(512, 512);
        s.content = std::make_unique<TemplateContent>();
        if (journal == nullptr || s.content->NewPage() != 1)
            return s;
        s.view = dynamic_cast<TemplateScreenView*>(s.content->GetPanelView(0));
        TemplateDatabase* page = s.content->GetPanelDatabase(0);
        s.frame = new RectFilledShape();
        s.frame->SetRect(ShortRect(0, 0, 512, 512));
        page->AddItem(s.frame);
        s.frame->SetPicture(new ITmplImage(journal.get(), 72, 72), 0);
        s.window = CreateWindowEx(0, vl::test::TestWindowClass(), "", WS_POPUP | WS_VISIBLE, 0, 0, 512, 512, nullptr,
                                  nullptr, nullptr, nullptr);
        if (s.view != nullptr) {
            s.view->SetWindow(s.window);
            s.view->SetWindowSize(512, 512);
            s.view->RedrawAll();
            const ShortRect all(0, 0, 512, 512);
            s.view->Update(&all);
        }
        return s;
    }();
    return shown;
}

void BM_RepaintPageWindow(benchmark::State& state)
{
    ShownPage& s = Shown();
    if (s.view == nullptr) {
        state.SkipWithError("the page could not be shown");
        return;
    }
    const ShortRect all(0, 0, 512, 512);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.view->Update(&all));
}
BENCHMARK(BM_RepaintPageWindow)->Unit(benchmark::kMillisecond);

void BM_PanStepRedraw(benchmark::State& state)
{
    ShownPage& s = Shown();
    if (s.view == nullptr || s.frame == nullptr) {
        state.SkipWithError("the page could not be shown");
        return;
    }
    const ShortRect all(0, 0, 512, 512);
    for (auto _ : state) {
        // One step of a pan: the frame's picture drawn again into the page,
        // then the window brought up to date.
        s.view->Invalidate(s.frame->Rect());
        benchmark::DoNotOptimize(s.view->Update(&all));
    }
}
BENCHMARK(BM_PanStepRedraw)->Unit(benchmark::kMillisecond);

} // namespace
