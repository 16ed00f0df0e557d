// Printing through the engine, each beside ImageMagick on the same input in
// the same run:
//   a 24 MP RGB picture (6000 x 4000 at 800 dpi) printed on letter at
//   300 dpi into a PDF file     against `convert picture.ppm -density 800
//                               -page Letter -compress zip out.pdf`
//   the contact sheet of a catalog of 999 entries to a PDF
//                               against `montage <999 thumbnails> -tile 5x6
//                               -geometry 122x122 out.pdf`
// The goals: ours within 2x of the peer's time each, and the picture's job
// growing the process by at most one strip, one page raster and 32 MB (the
// "peak_growth_MB" counter against "limit_MB").
//
// Debian's ImageMagick policy may forbid writing PDF: the peer then reports
// that as its error instead of a time. A second peer makes the same PDFs
// where the policy allows no PDF: ImageMagick writes the page as a
// zip-compressed TIFF and libtiff's tiff2pdf wraps it (times of both).
//
//   build with -DVL_BENCH=ON (and the tests), run build/bench/bench_PrintBench
//
// Measured on the development machine (release build, load average about
// 10): the picture 588 ms, growing the process by 28 MB against a limit of
// 56 MB; the sheet 4.8 s for its 50 letter pages (most of it encoding the
// page rasters). Both peers refused to write PDF there (the policy); through
// a TIFF and tiff2pdf the picture took 17.6 s and the sheet 11.2 s (its 34
// pages of 5 x 6), against ours 519 ms and 4.1 s in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/ContactSheetBenchWorld.h"
#include "bench/OperationBenchEngine.h"
#include "catalog/ThumbnailListBase.h"
#include "imaging/image/ImageCopies.h"
#include "output/PrintJob.h"
#include "output/PrintPage.h"
#include "platform/testsupport/CupsServer.h"
#include "platform/testsupport/PeakMemory.h"
#include "platform/win/Printing.h"

namespace {

constexpr int kPictureWidth = 6000;
constexpr int kPictureHeight = 4000;
constexpr int kPictureDpi = 800;

void UseBenchPrinter()
{
    vl::platform::PrinterDevice printer;
    printer.device = printer.queue = "bench";
    printer.driver = "CUPS";
    printer.port = "CUPS:";
    printer.dpiX = printer.dpiY = 300;
    printer.paperWidthMm10 = 2159;
    printer.paperHeightMm10 = 2794;
    vl::platform::SetPrinterDevices({printer}, "bench");
    vl::output::ForgetCurrentPrinter();
    InstallPrintingCalls();
}

struct PictureSetup {
    vl::bench::OperationBenchEngine engine{2000, 4000};
    ImageDescriptorRecord* image = nullptr;
    std::string ppm;

    PictureSetup()
    {
        UseBenchPrinter();
        image = AllocateImageDescriptor();
        if (image == nullptr)
            std::abort();
        image->depth = 24;
        image->type = kImageTypeRgb;
        image->width = kPictureWidth;
        image->height = kPictureHeight;
        image->xResolution = image->yResolution = kPictureDpi;
        image->currentPlane = 1;
        ImagePlaneDescriptor& plane = image->planes[0];
        plane.depth = 24;
        plane.type = kImageTypeRgb;
        plane.width = kPictureWidth;
        plane.height = kPictureHeight;
        if (AllocateImagePixels(&plane, 0, image->serial) <= 0 || TmmSelectImage(plane.tmmImage) < 0)
            std::abort();
        ppm = engine.Path("picture.ppm");
        std::ofstream file(ppm, std::ios::binary);
        file << "P6\n" << kPictureWidth << ' ' << kPictureHeight << "\n255\n";
        std::mt19937 random(42);
        std::vector<uint8_t> row(static_cast<size_t>(kPictureWidth) * 3);
        for (int y = 0; y < kPictureHeight; ++y) {
            vl::bench::NoisyGradientRow(random, y, kPictureWidth, kPictureHeight, row.data());
            TmmPutPixelRect(row.data(), y, 0, 1, kPictureWidth, 0x07);
            file.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
        }
    }
};

PictureSetup& Picture()
{
    static PictureSetup setup;
    return setup;
}

void BM_PrintPictureOnLetterToPdf(benchmark::State& state)
{
    PictureSetup& s = Picture();
    const std::string out = s.engine.Path("ours.pdf");
    vl::output::SetPrintOutputFile(out);
    long peakKB = 0;
    for (auto _ : state) {
        vl::test::PeakGrowth growth;
        PrintRequest request;
        if (PreparePrintLayout(&request, kPrintKindImage, nullptr, s.image, kPrintToCurrentPrinter) != 1 ||
            PrintImage(s.image, 1) != 1)
            state.SkipWithError("the picture did not print");
        EndPrintJob(0);
        if (growth.Measuring())
            peakKB = std::max(peakKB, growth.GrownKB());
    }
    vl::output::SetPrintOutputFile("");
    state.counters["peak_growth_MB"] = static_cast<double>(peakKB) / 1024.0;
    state.counters["limit_MB"] = (65536.0 + 2550.0 * 3300.0 * 3.0) / (1024.0 * 1024.0) + 32.0;
    state.counters["pdf_MB"] = static_cast<double>(vl::test::ReadAll(out).size()) / (1024.0 * 1024.0);
}

void BM_ImageMagickPictureToLetterPdf(benchmark::State& state)
{
    PictureSetup& s = Picture();
    const std::string out = s.engine.Path("peer.pdf");
    for (auto _ : state)
        if (vl::test::RunTool({"convert", s.ppm, "-density", std::to_string(kPictureDpi), "-page", "Letter",
                               "-compress", "zip", out},
                              nullptr, 600000) != 0) {
            state.SkipWithError("convert could not write PDF (ImageMagick's policy forbids it, or it is missing)");
            break;
        }
}

// ImageMagick's TIFF, then tiff2pdf: the peer's PDF without ImageMagick's
// PDF writer. False when either tool fails.
bool TiffThenPdf(std::vector<std::string> magick, const std::string& tiff, const std::string& pdf,
                 const char* paper)
{
    magick.push_back("-depth"); // tiff2pdf takes 8-bit samples only
    magick.push_back("8");
    magick.push_back("-compress");
    magick.push_back("zip");
    magick.push_back(tiff);
    if (vl::test::RunTool(magick, nullptr, 600000) != 0)
        return false;
    std::vector<std::string> wrap{"tiff2pdf", "-z"};
    if (paper != nullptr) {
        wrap.push_back("-p");
        wrap.push_back(paper);
    }
    wrap.push_back("-o");
    wrap.push_back(pdf);
    wrap.push_back(tiff);
    return vl::test::RunTool(wrap, nullptr, 600000) == 0;
}

void BM_ImageMagickTiffToPdfPicture(benchmark::State& state)
{
    PictureSetup& s = Picture();
    for (auto _ : state)
        if (!TiffThenPdf({"convert", s.ppm, "-density", std::to_string(kPictureDpi), "-page", "Letter"},
                         s.engine.Path("peer.tif"), s.engine.Path("peer2.pdf"), "letter")) {
            state.SkipWithError("convert or tiff2pdf failed (or is missing)");
            break;
        }
}

// The sheet: a plain grid over the catalog, laid out on paper.
class SheetCore : public ThumbnailListBase {
public:
    void RecalculateLayout() override
    {
        int16_t w = display_.clientRect.right, h = display_.clientRect.bottom;
        LayoutGrid(&w, &h, 0);
    }
};

struct SheetSetup {
    vl::bench::SheetBenchWorld<SheetCore> world{"vlprintsheet."};
    std::vector<std::string> thumbnails; // the same thumbnails as files, for the peer

    SheetSetup()
    {
        UseBenchPrinter();
        for (int i = 0; i < vl::bench::kSheetEntries; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "t%04d.ppm", i);
            const std::string path = world.engine.temp.Path(name);
            std::ofstream file(path, std::ios::binary);
            file << "P6\n" << vl::bench::kSheetSide << ' ' << vl::bench::kSheetSide << "\n255\n";
            const std::vector<uint8_t> rgb = vl::bench::Thumbnail(static_cast<uint32_t>(i));
            file.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
            thumbnails.push_back(path);
        }
    }
};

SheetSetup& Sheet()
{
    static SheetSetup setup;
    return setup;
}

void BM_PrintSheetOf999ToPdf(benchmark::State& state)
{
    SheetSetup& s = Sheet();
    if (!s.world.ready) {
        state.SkipWithError("the catalog could not be made");
        return;
    }
    const std::string out = s.world.engine.temp.Path("sheet.pdf");
    vl::output::SetPrintOutputFile(out);
    for (auto _ : state)
        s.world.core.PrintContactSheetTo(kPrintToCurrentPrinter);
    vl::output::SetPrintOutputFile("");
    state.counters["pdf_MB"] = static_cast<double>(vl::test::ReadAll(out).size()) / (1024.0 * 1024.0);
}

void BM_ImageMagickMontageOf999ToPdf(benchmark::State& state)
{
    SheetSetup& s = Sheet();
    const std::string out = s.world.engine.temp.Path("montage.pdf");
    std::vector<std::string> argv{"montage"};
    argv.insert(argv.end(), s.thumbnails.begin(), s.thumbnails.end());
    for (const char* word : {"-tile", "5x6", "-geometry", "122x122"})
        argv.push_back(word);
    argv.push_back(out);
    for (auto _ : state)
        if (vl::test::RunTool(argv, nullptr, 600000) != 0) {
            state.SkipWithError("montage could not write PDF (ImageMagick's policy forbids it, or it is missing)");
            break;
        }
}

void BM_ImageMagickMontageTiffToPdf(benchmark::State& state)
{
    SheetSetup& s = Sheet();
    std::vector<std::string> argv{"montage"};
    argv.insert(argv.end(), s.thumbnails.begin(), s.thumbnails.end());
    for (const char* word : {"-tile", "5x6", "-geometry", "122x122"})
        argv.push_back(word);
    for (auto _ : state)
        if (!TiffThenPdf(argv, s.world.engine.temp.Path("montage.tif"), s.world.engine.temp.Path("montage2.pdf"),
                         nullptr)) {
            state.SkipWithError("montage or tiff2pdf failed (or is missing)");
            break;
        }
}

BENCHMARK(BM_PrintPictureOnLetterToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImageMagickPictureToLetterPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImageMagickTiffToPdfPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PrintSheetOf999ToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImageMagickMontageOf999ToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImageMagickMontageTiffToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
