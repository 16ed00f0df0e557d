// One printed photo page: a 300-dpi letter page (2550 x 3300) with a
// 2250 x 3000 photo drawn by StretchDIBits, encoded as a PDF page of one
// Flate image and written to a file, as a print job to the file printer
// does it. Beside it, in the same run, ImageMagick encodes the same page
// raster: `convert page.ppm -compress zip page.pdf`. The goal: ours within
// 1.0x of ImageMagick's time, and one job growing the process by at most one
// page raster plus 16 MB (the "peak_growth_MB" counter against
// "raster_MB").
//
// Debian's ImageMagick policy forbids writing PDF: the peer then reports
// that as its error instead of a time.
//
//   build with -DVL_BENCH=ON, run build/bench/bench_PrintPageBench
#include <benchmark/benchmark.h>

#include "platform/testsupport/CupsServer.h"
#include "platform/testsupport/PeakMemory.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Printing.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/print/PdfWriter.h"

#include <fstream>
#include <random>
#include <vector>

namespace {

constexpr int kPhotoWidth = 2250;
constexpr int kPhotoHeight = 3000;

struct PageSetup {
    vl::test::TempFolder temp{"vlprintbench."};
    std::vector<BYTE> photo; // bottom-up 24-bit DIB rows
    BITMAPINFO info{};
    std::string ppm;
    vl::platform::PrinterDevice printer;
    vl::platform::Surface page; // the page raster a job encodes

    PageSetup()
    {
        const int stride = kPhotoWidth * 3;
        photo.resize(static_cast<size_t>(stride) * kPhotoHeight);
        std::mt19937 random(7);
        for (int y = 0; y < kPhotoHeight; ++y)
            for (int x = 0; x < kPhotoWidth; ++x) {
                BYTE* p = photo.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
                int noise = static_cast<int>(random() % 24);
                p[0] = static_cast<BYTE>((x * 255 / kPhotoWidth + noise) & 255);
                p[1] = static_cast<BYTE>((y * 255 / kPhotoHeight + noise) & 255);
                p[2] = static_cast<BYTE>(((x + y) * 127 / kPhotoWidth + noise) & 255);
            }
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kPhotoWidth;
        info.bmiHeader.biHeight = kPhotoHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        printer.device = "bench";
        printer.queue = "bench";
        printer.dpiX = printer.dpiY = 300;
        printer.paperWidthMm10 = 2159;
        printer.paperHeightMm10 = 2794;
        vl::platform::SetPrinterDevices({printer}, "bench");
        ppm = temp.Path("page.ppm");
        WritePagePpm();
    }

    void Draw(HDC dc) const
    {
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, 150, 150, kPhotoWidth, kPhotoHeight, 0, 0, kPhotoWidth, kPhotoHeight, photo.data(), &info,
                      DIB_RGB_COLORS, SRCCOPY);
    }

    // One job of one page; false when a call failed.
    bool PrintPage(const std::string& out) const
    {
        DEVMODE mode = vl::platform::DefaultDevMode(printer);
        HDC dc = CreateDC("CUPS", "bench", nullptr, &mode);
        if (dc == nullptr)
            return false;
        DOCINFO doc{sizeof(DOCINFO), "Photo", out.c_str(), nullptr, 0};
        bool ok = StartDoc(dc, &doc) > 0 && StartPage(dc) > 0;
        if (ok)
            Draw(dc);
        ok = ok && EndPage(dc) > 0 && EndDoc(dc) > 0;
        DeleteDC(dc);
        return ok;
    }

    // The page raster the job encodes, for the peer.
    void WritePagePpm()
    {
        struct Keep : vl::platform::PrintRecorder {
            vl::platform::Surface page;
            void Page(const vl::platform::Surface& p, int, int) override { page = p; }
        } keep;
        vl::platform::SetPrintRecorder(&keep);
        PrintPage(temp.Path("first.pdf"));
        vl::platform::SetPrintRecorder(nullptr);
        page = keep.page;
        std::ofstream file(ppm, std::ios::binary);
        file << "P6\n" << keep.page.width << ' ' << keep.page.height << "\n255\n";
        std::vector<char> row(static_cast<size_t>(keep.page.width) * 3);
        for (int y = 0; y < keep.page.height; ++y) {
            const BYTE* src = keep.page.Row(y);
            for (int x = 0; x < keep.page.width; ++x) {
                row[static_cast<size_t>(x) * 3] = static_cast<char>(src[x * 3 + 2]);
                row[static_cast<size_t>(x) * 3 + 1] = static_cast<char>(src[x * 3 + 1]);
                row[static_cast<size_t>(x) * 3 + 2] = static_cast<char>(src[x * 3]);
            }
            file.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
    }
};

PageSetup& Setup()
{
    static PageSetup setup;
    return setup;
}

void BM_PrintLetterPhotoPageToPdf(benchmark::State& state)
{
    PageSetup& s = Setup();
    const std::string out = s.temp.Path("ours.pdf");
    long peakKB = 0;
    for (auto _ : state) {
        vl::test::PeakGrowth growth;
        if (!s.PrintPage(out))
            state.SkipWithError("the page did not print");
        if (growth.Measuring())
            peakKB = std::max(peakKB, growth.GrownKB());
    }
    state.counters["peak_growth_MB"] = static_cast<double>(peakKB) / 1024.0;
    state.counters["raster_MB"] = 2550.0 * 3300.0 * 3.0 / (1024.0 * 1024.0);
    state.counters["pdf_MB"] = static_cast<double>(vl::test::ReadAll(out).size()) / (1024.0 * 1024.0);
}

// The encoding alone: the page raster to a one-page PDF file.
void BM_EncodeLetterPageRaster(benchmark::State& state)
{
    PageSetup& s = Setup();
    const std::string out = s.temp.Path("encoded.pdf");
    for (auto _ : state) {
        vl::platform::print::PdfWriter writer;
        if (!writer.Open(out) || !writer.AddPage(s.page, 300, 300) || !writer.Finish())
            state.SkipWithError("the page was not encoded");
    }
}

void BM_ImageMagickPageToPdf(benchmark::State& state)
{
    PageSetup& s = Setup();
    const std::string out = s.temp.Path("peer.pdf");
    for (auto _ : state)
        if (vl::test::RunTool({"convert", s.ppm, "-compress", "zip", out}) != 0) {
            state.SkipWithError("convert could not write PDF (ImageMagick's policy forbids it, or it is missing)");
            break;
        }
    state.counters["pdf_MB"] = static_cast<double>(vl::test::ReadAll(out).size()) / (1024.0 * 1024.0);
}

BENCHMARK(BM_PrintLetterPhotoPageToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeLetterPageRaster)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageMagickPageToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
