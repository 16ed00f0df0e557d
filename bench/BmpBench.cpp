// The BMP codec beside netpbm on the same 25-megapixel 24-bit picture in
// the same run: decoding a BMP file into the tiled memory (opening,
// allocating, reading band by band) against bmptopnm turning it into a PPM,
// and encoding the picture from the tiled memory into a BMP file against
// ppmtobmp turning the PPM into a BMP. The goal is at most half netpbm's
// time each way.
//
//   build with -DVL_BENCH=ON (and the tests), run build/bench/bench_BmpBench
//
// Measured on the 8-core development machine (RelWithDebInfo, medians of 3
// and 5, other builds running: load average 11 to 17), ours against netpbm
// in the same run:
//   decode  250 to 690 ms against 1310 to 1600 ms   0.19x to 0.43x
//   encode  176 to 202 ms against 1560 to 4770 ms   0.04x to 0.11x
// Decoding spends most of its time in the tiled memory giving the picture
// fresh pages (filling them and the page faults of new memory), not in the
// codec, whose row conversion is about 1 % of the run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/FileTypeCodes.h"
#include "formats/codec/CodecFrame.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "imagedoc/ImageWindowSetup.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Files.h"
#include "services/EngineServices.h"

namespace {

constexpr int kWidth = 6144; // x 4096: 25 megapixels
constexpr int kHeight = 4096;

int NeverCancel() { return 0; }
void NoProgress(int) {}
void IgnoreReport(int16_t, int16_t) {}

// The tiled memory with room for two pictures, the frame, the picture in an
// image and the files the peers and we start from, made once.
struct BmpBenchSetup {
    vl::test::TempFolder temp{"vlbmpbench."};
    std::string spillFolder;
    std::unique_ptr<TmmFolderSpillFiles> spill;
    ImageDescriptorRecord* picture = nullptr;
    std::string ppm;
    std::string bmp;

    BmpBenchSetup()
    {
        spillFolder = temp.Path("spill");
        std::filesystem::create_directories(spillFolder);
        static const uint32_t reserve = 0;
        spill = std::make_unique<TmmFolderSpillFiles>(&spillFolder, &reserve, 1, "spill.tmp");
        TiledMemorySettings settings;
        settings.maxMemoryKB = 5000 * kTmmPageKB;
        settings.spillFileKB[0] = 10000 * kTmmPageKB;
        settings.spillFiles = spill.get();
        StartTiledMemory(settings);
        PrepareRegionWorkArea();
        InitImageRegistry();
        SetReportErrorCodeHandler(IgnoreReport);
        InstallCodecFrame();
        const CodecFrameProgress quiet{NeverCancel, NoProgress};
        SetCodecFrameProgress(&quiet);

        // A photograph-like picture: gradients with a little texture.
        picture = AllocateImageDescriptor();
        picture->type = kImageTypeRgb;
        picture->width = kWidth;
        picture->height = kHeight;
        picture->xResolution = picture->yResolution = 300;
        AllocateNewImagePlanes(picture);
        std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
        std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 3);
        ppm = temp.Path("picture.ppm");
        FILE* out = std::fopen(ppm.c_str(), "wb");
        std::fwrite(header.data(), 1, header.size(), out);
        uint32_t seed = 12345;
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* q = row.data();
            for (int x = 0; x < kWidth; ++x, q += 3) {
                seed = seed * 1103515245u + 12345u;
                const int texture = static_cast<int>((seed >> 16) & 15) - 8;
                const int r = x * 255 / (kWidth - 1) + texture;
                const int g = y * 255 / (kHeight - 1) + texture;
                q[0] = static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
                q[1] = static_cast<uint8_t>(g < 0 ? 0 : g > 255 ? 255 : g);
                q[2] = static_cast<uint8_t>(((x * 7 + y * 3) / 40) % 256);
            }
            TmmSelectImage(picture->planes[0].tmmImage);
            TmmPutPixelRect(row.data(), y, 0, 1, kWidth, 0x07);
            std::fwrite(row.data(), 1, row.size(), out);
        }
        std::fclose(out);
        bmp = temp.Path("picture.bmp");
        vl::test::RunCommand("{ ppmtobmp " + vl::test::Quote(ppm) + " > " + vl::test::Quote(bmp) + "; } 2>/dev/null");
    }
};

BmpBenchSetup& Setup()
{
    static BmpBenchSetup setup;
    return setup;
}

void BmpDecode(benchmark::State& state)
{
    BmpBenchSetup& s = Setup();
    for (auto _ : state) {
        ImageDescriptorRecord* image = AllocateImageDescriptor();
        const HFILE file = _lopen(s.bmp.c_str(), OF_READ);
        image->fileType = kFileTypeBmp;
        image->codecHandle = file;
        int16_t status = OpenImageAndAllocate(image);
        if (status >= 0)
            status = ReadOpenedImage(image);
        _lclose(file);
        if (status < 0)
            state.SkipWithError("the picture did not read");
        FreeImagePixels(&image->planes[0], 0, image->serial);
        FreeImageDescriptor(image);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

void BmpEncode(benchmark::State& state)
{
    BmpBenchSetup& s = Setup();
    const std::string out = s.temp.Path("ours.bmp");
    for (auto _ : state) {
        const HFILE file = _lcreat(out.c_str(), 0);
        s.picture->fileType = kFileTypeBmp;
        s.picture->formatOptions = 0;
        s.picture->codecHandle = file;
        const int16_t status = SaveImageByType(s.picture, nullptr, kSaveImageAsIs);
        _lclose(file);
        if (status < 0)
            state.SkipWithError("the picture was not written");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

void NetpbmDecode(benchmark::State& state)
{
    BmpBenchSetup& s = Setup();
    const std::string out = s.temp.Path("peer.ppm");
    for (auto _ : state)
        if (!vl::test::RunCommand("{ bmptopnm " + vl::test::Quote(s.bmp) + " > " + vl::test::Quote(out) + "; } 2>/dev/null"))
            state.SkipWithError("bmptopnm failed (netpbm installed?)");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

void NetpbmEncode(benchmark::State& state)
{
    BmpBenchSetup& s = Setup();
    const std::string out = s.temp.Path("peer.bmp");
    for (auto _ : state)
        if (!vl::test::RunCommand("{ ppmtobmp " + vl::test::Quote(s.ppm) + " > " + vl::test::Quote(out) + "; } 2>/dev/null"))
            state.SkipWithError("ppmtobmp failed (netpbm installed?)");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

BENCHMARK(BmpDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NetpbmDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BmpEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NetpbmEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
