// What tests above the imaging layer need of it: the tiled memory running
// with a spill file in a folder of the test's own, the region buffers and
// the image registry, and registered images filled with one value.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmSpillFiles.h"

// Starts the tiled memory (`pages` resident pages, four times as many in
// the spill file), the region buffers and the image registry; stops them in
// the reverse order when it goes.
class ScopedEngineMemory {
public:
    ScopedEngineMemory(const std::string& spillFolder, uint32_t pages)
    {
        std::filesystem::create_directories(spillFolder);
        const uint32_t reserve = 0;
        spill_ = std::make_unique<TmmFolderSpillFiles>(&spillFolder, &reserve, 1, "spill.tmp");
        TiledMemorySettings settings;
        settings.maxMemoryKB = pages * kTmmPageKB;
        settings.spillFileKB[0] = 4 * pages * kTmmPageKB;
        settings.spillFiles = spill_.get();
        started_ = StartTiledMemory(settings) >= 0 && PrepareRegionWorkArea() >= 0;
        InitImageRegistry();
    }
    ~ScopedEngineMemory()
    {
        FreeImageRegistry();
        ReleaseRegionWorkArea();
        StopTiledMemory();
        TmmSetSpillFiles(nullptr);
    }
    ScopedEngineMemory(const ScopedEngineMemory&) = delete;
    ScopedEngineMemory& operator=(const ScopedEngineMemory&) = delete;

    bool Started() const { return started_; }

private:
    std::unique_ptr<TmmSpillFiles> spill_;
    bool started_ = false;
};

// A registered image of the depth and type, 72 dots per inch, with its base
// plane's pixels; every byte of every channel is `value`.
inline ImageDescriptorRecord* MakeFilledImage(int depth, int type, int width, int height, uint8_t value)
{
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    EXPECT_NE(image, nullptr);
    if (image == nullptr)
        return nullptr;
    image->depth = static_cast<int16_t>(depth);
    image->type = static_cast<int16_t>(type);
    image->width = static_cast<int16_t>(width);
    image->height = static_cast<int16_t>(height);
    image->xResolution = image->yResolution = 72;
    image->currentPlane = 1;
    ImagePlaneDescriptor& plane = image->planes[0];
    plane.depth = image->depth;
    plane.type = image->type;
    plane.width = image->width;
    plane.height = image->height;
    EXPECT_GT(AllocateImagePixels(&plane, 0, image->serial), 0);
    EXPECT_GE(TmmSelectImage(plane.tmmImage), 0);
    const uint8_t channels = depth == 24 ? 0x07 : (depth == 32 ? 0x0F : 0x01);
    EXPECT_EQ(TmmFillPixelRectForDepth(value * 0x01010101u, 0, 0, static_cast<int16_t>(height),
                                       static_cast<int16_t>(width), channels),
              kTmmOk);
    return image;
}

// The tiled-memory channel mask of a plane's colour channels: 0x07 at 24
// bits, 0x0F at 32, else 0x01.
inline uint8_t PlaneColourChannels(const ImagePlaneDescriptor& plane)
{
    return plane.depth == 24 ? 0x07 : (plane.depth == 32 ? 0x0F : 0x01);
}

// The plane's pixels in the channels (0: its colour channels), row after
// row from the top.
inline std::vector<uint8_t> ReadPlanePixels(const ImagePlaneDescriptor& plane, uint8_t channels = 0)
{
    if (channels == 0)
        channels = PlaneColourChannels(plane);
    std::vector<uint8_t> bytes(static_cast<size_t>(plane.width) * plane.height *
                               std::popcount(static_cast<unsigned>(channels)));
    EXPECT_GE(TmmSelectImage(plane.tmmImage), 0);
    EXPECT_EQ(TmmGetPixelRect(bytes.data(), 0, 0, plane.height, plane.width, channels), kTmmOk);
    return bytes;
}

// Writes the whole plane from such bytes.
inline void WritePlanePixels(const ImagePlaneDescriptor& plane, const std::vector<uint8_t>& bytes,
                             uint8_t channels = 0)
{
    if (channels == 0)
        channels = PlaneColourChannels(plane);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(plane.width) * plane.height *
                                std::popcount(static_cast<unsigned>(channels)));
    ASSERT_GE(TmmSelectImage(plane.tmmImage), 0);
    ASSERT_EQ(TmmPutPixelRect(bytes.data(), 0, 0, plane.height, plane.width, channels), kTmmOk);
}
