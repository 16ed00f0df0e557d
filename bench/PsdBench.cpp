// The PSD codec beside ImageMagick on the same 25-megapixel RGB picture in
// the same run, ImageMagick single-threaded (MAGICK_THREAD_LIMIT=1) and
// called by name: decoding ImageMagick's raw and PackBits files into the
// tiled memory against ImageMagick decoding the raw file to PPM, and
// encoding from the tiled memory against ImageMagick encoding the PPM. The
// goal: both at most half ImageMagick's time.
//
//   build with -DVL_BENCH=ON (and the tests), run build/bench/bench_PsdBench
//
// Measured on the 8-core development machine (RelWithDebInfo, other builds
// running: load average 13), medians of 3, ours against ImageMagick 6
// (Q16) in the same run:
//   PSD decode, raw     204 ms against 3157 ms   0.06x
//   PSD decode, packed  257 ms                   0.08x
//   PSD encode          184 ms against 1480 ms   0.12x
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

using vl::test::Quote;
using vl::test::RunCommand;

constexpr const char* kMagick = "MAGICK_THREAD_LIMIT=1 convert-im6.q16";

// The tiled memory with room for the picture and a read, the frame, the
// colour picture in an image and the files every side starts from.
struct PsdBenchSetup {
    vl::test::TempFolder temp{"vlpsdbench."};
    std::string spillFolder;
    std::unique_ptr<TmmFolderSpillFiles> spill;
    ImageDescriptorRecord* colour = nullptr;
    std::string ppm;
    std::string raw;
    std::string packed;

    ImageDescriptorRecord* NewPicture(int type)
    {
        ImageDescriptorRecord* image = AllocateImageDescriptor();
        image->type = static_cast<int16_t>(type);
        image->width = kWidth;
        image->height = kHeight;
        image->xResolution = image->yResolution = 300;
        AllocateNewImagePlanes(image);
        return image;
    }

    PsdBenchSetup()
    {
        spillFolder = temp.Path("spill");
        std::filesystem::create_directories(spillFolder);
        static const uint32_t reserve = 0;
        spill = std::make_unique<TmmFolderSpillFiles>(&spillFolder, &reserve, 1, "spill.tmp");
        TiledMemorySettings settings;
        settings.maxMemoryKB = 6000 * kTmmPageKB;
        settings.spillFileKB[0] = 12000 * kTmmPageKB;
        settings.spillFiles = spill.get();
        StartTiledMemory(settings);
        PrepareRegionWorkArea();
        InitImageRegistry();
        SetReportErrorCodeHandler(IgnoreReport);
        InstallCodecFrame();
        const CodecFrameProgress quiet{NeverCancel, NoProgress};
        SetCodecFrameProgress(&quiet);

        // A photograph-like picture: gradients with a little texture.
        colour = NewPicture(kImageTypeRgb);
        ppm = temp.Path("picture.ppm");
        FILE* colourOut = std::fopen(ppm.c_str(), "wb");
        const std::string size = std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
        std::fputs(("P6\n" + size).c_str(), colourOut);
        std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 3);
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
            TmmSelectImage(colour->planes[0].tmmImage);
            TmmPutPixelRect(row.data(), y, 0, 1, kWidth, 0x07);
            std::fwrite(row.data(), 1, row.size(), colourOut);
        }
        std::fclose(colourOut);
        raw = temp.Path("picture.psd");
        packed = temp.Path("packed.psd");
        RunCommand(std::string(kMagick) + " " + Quote(ppm) + " -depth 8 -compress None " + Quote(raw));
        RunCommand(std::string(kMagick) + " " + Quote(ppm) + " -depth 8 -compress RLE " + Quote(packed));
    }
};

PsdBenchSetup& Setup()
{
    static PsdBenchSetup setup;
    return setup;
}

void Decode(benchmark::State& state, int16_t fileType, const std::string& path, int bytesPerPixel)
{
    for (auto _ : state) {
        ImageDescriptorRecord* image = AllocateImageDescriptor();
        const HFILE file = _lopen(path.c_str(), OF_READ);
        image->fileType = fileType;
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * bytesPerPixel);
}

void Encode(benchmark::State& state, ImageDescriptorRecord* picture, int16_t fileType, const std::string& path,
            int bytesPerPixel)
{
    for (auto _ : state) {
        const HFILE file = _lcreat(path.c_str(), 0);
        picture->fileType = fileType;
        picture->formatOptions = 0;
        picture->codecHandle = file;
        const int16_t status = SaveImageByType(picture, nullptr, kSaveImageAsIs);
        _lclose(file);
        if (status < 0)
            state.SkipWithError("the picture was not written");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * bytesPerPixel);
}

void Peer(benchmark::State& state, const std::string& command, int bytesPerPixel)
{
    for (auto _ : state)
        if (!RunCommand("{ " + command + "; } 2>/dev/null"))
            state.SkipWithError("ImageMagick failed (convert-im6.q16 installed?)");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * bytesPerPixel);
}

void PsdDecodeRaw(benchmark::State& state) { Decode(state, kFileTypePsd, Setup().raw, 3); }
void PsdDecodePacked(benchmark::State& state) { Decode(state, kFileTypePsd, Setup().packed, 3); }
void MagickPsdDecode(benchmark::State& state)
{
    PsdBenchSetup& s = Setup();
    Peer(state, std::string(kMagick) + " " + Quote(s.raw) + " " + Quote(s.temp.Path("peer.ppm")), 3);
}
void PsdEncode(benchmark::State& state)
{
    PsdBenchSetup& s = Setup();
    Encode(state, s.colour, kFileTypePsd, s.temp.Path("ours.psd"), 3);
}
void MagickPsdEncode(benchmark::State& state)
{
    PsdBenchSetup& s = Setup();
    Peer(state,
         std::string(kMagick) + " " + Quote(s.ppm) + " -depth 8 -compress None " + Quote(s.temp.Path("peer.psd")), 3);
}

BENCHMARK(PsdDecodeRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PsdDecodePacked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MagickPsdDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PsdEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MagickPsdEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
