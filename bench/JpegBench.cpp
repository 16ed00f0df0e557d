// The JPEG codec beside libjpeg-turbo's own tools on the same 25-megapixel
// picture at quality 75 in the same run: decoding a JPEG file into the tiled
// memory (opening, allocating, decoding band by band, converting YCbCr to
// RGB ourselves) against djpeg turning it into a PPM, and encoding the
// picture from the tiled memory into a JPEG file against cjpeg turning the
// PPM into one. Both sides use the same library for the coding itself, so
// the difference is our glue: the goal is at most 1.2 times the tool's time
// each way. bench/jpeg_peers.sh times the tools alone.
//
//   build with -DVL_BENCH=ON (and the tests), run build/bench/bench_JpegBench
//
// Measured on the 8-core development machine (RelWithDebInfo, medians of 5,
// other builds running: load average 19 to 21), ours against the tool in
// the same run:
//   decode  339 to 401 ms against 260 to 450 ms   0.75x to 1.55x
//   encode   95 to 109 ms against 195 to 210 ms   about 0.5x
// Decoding spends about 40 % of its time in the tiled memory giving the
// picture fresh pages (clearing them, and the page faults of new memory),
// as the BMP decode does; the library's decoding and our YCbCr to RGB
// conversion share most of the rest. djpeg pays none of that: it writes
// into the page cache. cjpeg reads a 75 MB PPM first, which is why our
// encode from memory comes out ahead.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/FileTypeCodes.h"
#include "formats/codec/CodecFrame.h"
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

bool Run(const std::string& command) { return std::system(("{ " + command + "; } 2>/dev/null").c_str()) == 0; }

constexpr int kWidth = 6144; // x 4096: 25 megapixels
constexpr int kHeight = 4096;

int NeverCancel() { return 0; }
void NoProgress(int) {}
void IgnoreReport(int16_t, int16_t) {}

// The tiled memory with room for two pictures, the frame, the picture in an
// image and the files the peers and we start from, made once.
struct JpegBenchSetup {
    vl::test::TempFolder temp{"vljpegbench."};
    std::string spillFolder;
    std::unique_ptr<TmmFolderSpillFiles> spill;
    ImageDescriptorRecord* picture = nullptr;
    std::string ppm;
    std::string jpeg;

    JpegBenchSetup()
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
        jpeg = temp.Path("picture.jpg");
        Run("cjpeg -quality 75 '" + ppm + "' > '" + jpeg + "'");
    }
};

JpegBenchSetup& Setup()
{
    static JpegBenchSetup setup;
    return setup;
}

void JpegDecode(benchmark::State& state)
{
    JpegBenchSetup& s = Setup();
    for (auto _ : state) {
        ImageDescriptorRecord* image = AllocateImageDescriptor();
        const HFILE file = _lopen(s.jpeg.c_str(), OF_READ);
        image->fileType = kFileTypeJpeg;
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

void JpegEncode(benchmark::State& state)
{
    JpegBenchSetup& s = Setup();
    const std::string out = s.temp.Path("ours.jpg");
    for (auto _ : state) {
        const HFILE file = _lcreat(out.c_str(), 0);
        s.picture->fileType = kFileTypeJpeg;
        s.picture->formatOptions = 75 << 16;
        s.picture->codecHandle = file;
        const int16_t status = SaveImageByType(s.picture, nullptr, kSaveImageAsIs);
        _lclose(file);
        if (status < 0)
            state.SkipWithError("the picture was not written");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

void DjpegDecode(benchmark::State& state)
{
    JpegBenchSetup& s = Setup();
    const std::string out = s.temp.Path("peer.ppm");
    for (auto _ : state)
        if (!Run("djpeg -rgb -ppm '" + s.jpeg + "' > '" + out + "'"))
            state.SkipWithError("djpeg failed (libjpeg-turbo-progs installed?)");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

void CjpegEncode(benchmark::State& state)
{
    JpegBenchSetup& s = Setup();
    const std::string out = s.temp.Path("peer.jpg");
    for (auto _ : state)
        if (!Run("cjpeg -baseline -quality 75 '" + s.ppm + "' > '" + out + "'"))
            state.SkipWithError("cjpeg failed (libjpeg-turbo-progs installed?)");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

BENCHMARK(JpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DjpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JpegEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CjpegEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
