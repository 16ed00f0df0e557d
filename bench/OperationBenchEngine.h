// The engine the image-operation benchmarks run on: the tiled memory with
// its region work area and the image registry, spilling into a temporary
// folder of its own, with progress suppressed (nothing to show it to).
// Started once per benchmark program; a failed start aborts the program.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"
#include "platform/testsupport/TempFolder.h"
#include "services/ProgressWindow.h"

namespace vl::bench {

class OperationBenchEngine {
public:
    // Memory and spill room in megabytes.
    OperationBenchEngine(uint32_t memoryMB, uint32_t spillMB)
    {
        const uint32_t reserve = 0;
        folderName_ = folder_.Path("");
        files_ = std::make_unique<TmmFolderSpillFiles>(&folderName_, &reserve, 1, "velluna.tmp");
        TiledMemorySettings settings;
        settings.maxMemoryKB = memoryMB * 1024;
        settings.spillFileKB[0] = spillMB * 1024;
        settings.spillFiles = files_.get();
        if (StartTiledMemory(settings) != 0 || PrepareRegionWorkArea() != 0)
            std::abort();
        InitImageRegistry();
        SetProgressSuppressed(1);
    }
    ~OperationBenchEngine()
    {
        FreeImageRegistry();
        ReleaseRegionWorkArea();
        StopTiledMemory();
    }
    OperationBenchEngine(const OperationBenchEngine&) = delete;
    OperationBenchEngine& operator=(const OperationBenchEngine&) = delete;

    // A path in the engine's temporary folder.
    std::string Path(const std::string& name) const { return folderName_ + name; }

private:
    vl::test::TempFolder folder_;
    std::string folderName_;
    std::unique_ptr<TmmSpillFiles> files_;
};

// Row y of the benchmarks' photo-like picture of width x height RGB pixels:
// smooth gradients with noise from `random` (seeded 42 for the same picture
// in every run).
inline void NoisyGradientRow(std::mt19937& random, int y, int width, int height, uint8_t* row)
{
    for (int x = 0; x < width; ++x) {
        const int noise = static_cast<int>(random() % 32);
        row[3 * x] = static_cast<uint8_t>((x * 255 / width + noise) & 0xFF);
        row[3 * x + 1] = static_cast<uint8_t>((y * 255 / height + noise) & 0xFF);
        row[3 * x + 2] = static_cast<uint8_t>(((x + y) * 127 / (width + height) + 2 * noise) & 0xFF);
    }
}

// The tiled image of a new 24-bit plane of that size; aborts when it
// cannot be had.
inline int16_t NewRgbBenchPlane(int width, int height)
{
    ImagePlaneDescriptor plane;
    plane.depth = 24;
    plane.type = kImageTypeRgb;
    plane.width = static_cast<int16_t>(width);
    plane.height = static_cast<int16_t>(height);
    if (AllocateImagePixels(&plane, 0, NextImageSerial()) <= 0)
        std::abort();
    return plane.tmmImage;
}

// A registered 24-bit RGB image of that size with its base plane's pixels
// (not cleared, no selection); aborts when it cannot be had.
inline ImageDescriptorRecord* NewRgbBenchImage(int width, int height)
{
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image == nullptr)
        std::abort();
    image->depth = 24;
    image->type = kImageTypeRgb;
    image->width = static_cast<int16_t>(width);
    image->height = static_cast<int16_t>(height);
    image->currentPlane = 1;
    ImagePlaneDescriptor& plane = image->planes[0];
    plane.depth = 24;
    plane.type = kImageTypeRgb;
    plane.width = image->width;
    plane.height = image->height;
    if (AllocateImagePixels(&plane, 0, image->serial) <= 0)
        std::abort();
    return image;
}

// A square RGB picture of noisy gradient rows, wholly selected.
inline ImageDescriptorRecord* NoisyRgbBenchPicture(int side, unsigned seed)
{
    std::vector<uint8_t> row(static_cast<size_t>(side) * 3);
    std::mt19937 random(seed);
    ImageDescriptorRecord* image = NewRgbBenchImage(side, side);
    ImagePlaneDescriptor& plane = image->planes[0];
    plane.selection = ShortRect(0, 0, static_cast<int16_t>(side), static_cast<int16_t>(side));
    TmmSelectImage(plane.tmmImage);
    for (int y = 0; y < side; ++y) {
        NoisyGradientRow(random, y, side, side, row.data());
        TmmPutPixelRect(row.data(), static_cast<int16_t>(y), 0, 1, static_cast<int16_t>(side), 0x07);
    }
    return image;
}

} // namespace vl::bench
