// What the codec benchmarks share: the engine they read into and write from
// (tiled memory spilling into a temporary folder of its own, the image
// registry and the codec frame, errors unshown, nothing cancelled), the
// 25-megapixel photograph-like picture they all code, and one timed read of
// a file into the tiled memory.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/codec/CodecFrame.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"
#include "model/ImageWindowSetup.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Files.h"
#include "services/EngineServices.h"

namespace vl::bench {

constexpr int kPictureWidth = 6144; // x 4096: 25 megapixels
constexpr int kPictureHeight = 4096;

// Started once by a benchmark's set-up; `memoryPages` and `spillPages` in
// tiled-memory pages leave room for the pictures the benchmark keeps.
struct CodecBenchEngine {
    vl::test::TempFolder temp;
    std::string spillFolder;
    std::unique_ptr<TmmFolderSpillFiles> spill;

    explicit CodecBenchEngine(const char* prefix, uint32_t memoryPages = 5000, uint32_t spillPages = 10000)
        : temp(prefix)
    {
        spillFolder = temp.Path("spill");
        std::filesystem::create_directories(spillFolder);
        static const uint32_t reserve = 0;
        spill = std::make_unique<TmmFolderSpillFiles>(&spillFolder, &reserve, 1, "spill.tmp");
        TiledMemorySettings settings;
        settings.maxMemoryKB = memoryPages * kTmmPageKB;
        settings.spillFileKB[0] = spillPages * kTmmPageKB;
        settings.spillFiles = spill.get();
        StartTiledMemory(settings);
        PrepareRegionWorkArea();
        InitImageRegistry();
        SetReportErrorCodeHandler(IgnoreReport);
        InstallCodecFrame();
        static const CodecFrameProgress quiet{NeverCancel, NoProgress};
        SetCodecFrameProgress(&quiet);
    }

private:
    static void IgnoreReport(int16_t, int16_t) {}
    static int NeverCancel() { return 0; }
    static void NoProgress(int) {}
};

// The picture row by row from the top: gradients of red across and green
// down, a slow blue pattern and a little noise, so that coders meet both
// smooth areas and texture.
class BenchPicture {
public:
    void NextRow(int y, uint8_t* rgb)
    {
        for (int x = 0; x < kPictureWidth; ++x, rgb += 3) {
            seed_ = seed_ * 1103515245u + 12345u;
            const int texture = static_cast<int>((seed_ >> 16) & 15) - 8;
            const int r = x * 255 / (kPictureWidth - 1) + texture;
            const int g = y * 255 / (kPictureHeight - 1) + texture;
            rgb[0] = static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
            rgb[1] = static_cast<uint8_t>(g < 0 ? 0 : g > 255 ? 255 : g);
            rgb[2] = static_cast<uint8_t>(((x * 7 + y * 3) / 40) % 256);
        }
    }

private:
    uint32_t seed_ = 12345;
};

// An image of the picture's size and the type, its planes allocated.
inline ImageDescriptorRecord* NewBenchImage(int type)
{
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    image->type = static_cast<int16_t>(type);
    image->width = kPictureWidth;
    image->height = kPictureHeight;
    image->xResolution = image->yResolution = 300;
    AllocateNewImagePlanes(image);
    return image;
}

// The picture as an RGB image and, with the same pixels, as a PPM file at
// `ppmPath` for the peers to start from.
inline ImageDescriptorRecord* MakeBenchPictureAndPpm(const std::string& ppmPath)
{
    ImageDescriptorRecord* picture = NewBenchImage(kImageTypeRgb);
    FILE* out = std::fopen(ppmPath.c_str(), "wb");
    if (out == nullptr)
        return picture;
    std::fprintf(out, "P6\n%d %d\n255\n", kPictureWidth, kPictureHeight);
    std::vector<uint8_t> row(static_cast<size_t>(kPictureWidth) * 3);
    BenchPicture source;
    for (int y = 0; y < kPictureHeight; ++y) {
        source.NextRow(y, row.data());
        TmmSelectImage(picture->planes[0].tmmImage);
        TmmPutPixelRect(row.data(), y, 0, 1, kPictureWidth, 0x07);
        std::fwrite(row.data(), 1, row.size(), out);
    }
    std::fclose(out);
    return picture;
}

// Writes the image to `path` as the file type with the options word:
// whether the write succeeded.
inline bool WriteBenchFile(ImageDescriptorRecord* picture, int16_t fileType, int32_t options, const std::string& path)
{
    const HFILE file = _lcreat(path.c_str(), 0);
    picture->fileType = fileType;
    picture->formatOptions = options;
    picture->codecHandle = file;
    const int16_t status = SaveImageByType(picture, nullptr, kSaveImageAsIs);
    _lclose(file);
    return status >= 0;
}

// Opens the file as the file type, reads it into a new image and frees it
// again: whether the read succeeded.
inline bool ReadBenchFile(const std::string& path, int16_t fileType)
{
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    const HFILE file = _lopen(path.c_str(), OF_READ);
    image->fileType = fileType;
    image->codecHandle = file;
    int16_t status = OpenImageAndAllocate(image);
    if (status >= 0)
        status = ReadOpenedImage(image);
    _lclose(file);
    if (image->planes[0].tmmImage > 0)
        FreeImagePixels(&image->planes[0], 0, image->serial);
    FreeImageDescriptor(image);
    return status >= 0;
}

// Timed loops over the picture's pixels at `bytesPerPixel`: our read of a
// file, our write of an image, and a peer's shell command (with the hint
// shown when it fails).
inline void TimeBenchRead(benchmark::State& state, int16_t fileType, const std::string& path, int bytesPerPixel)
{
    for (auto _ : state)
        if (!ReadBenchFile(path, fileType))
            state.SkipWithError("the picture did not read");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPictureWidth * kPictureHeight * bytesPerPixel);
}

inline void TimeBenchWrite(benchmark::State& state, ImageDescriptorRecord* picture, int16_t fileType,
                           const std::string& path, int bytesPerPixel)
{
    for (auto _ : state)
        if (!WriteBenchFile(picture, fileType, 0, path))
            state.SkipWithError("the picture was not written");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPictureWidth * kPictureHeight * bytesPerPixel);
}

inline void TimePeerCommand(benchmark::State& state, const std::string& command, int bytesPerPixel,
                            const char* failure)
{
    for (auto _ : state)
        if (!vl::test::RunCommand("{ " + command + "; } 2>/dev/null"))
            state.SkipWithError(failure);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPictureWidth * kPictureHeight * bytesPerPixel);
}

} // namespace vl::bench
