// What the tests of the row, cell, window and distortion filters share:
// pictures made from given bytes, seeded noise, and quiet runs.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/tests/EngineTestSupport.h"
#include "operations/ImageOperation.h"
#include "operations/tests/OperationRunTestSupport.h"

namespace operation_test {

using Bytes = std::vector<uint8_t>;

inline Bytes Noise(size_t count, unsigned seed, int levels = 256)
{
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random() % static_cast<unsigned>(levels));
    return bytes;
}

class PictureFilterTest : public OperationRunTest {
protected:
    // A picture of the bytes: 8 bits grey (or `type`), 24 RGB, 32 four channels.
    ImageDescriptorRecord* Picture(int depth, int width, int height, const Bytes& bytes, int type = -1)
    {
        if (type < 0)
            type = depth == 8 ? kImageTypeGrey : (depth == 24 ? kImageTypeRgb : kImageTypeFourChannel);
        ImageDescriptorRecord* image = MakeFilledImage(depth, type, width, height, 0);
        images_.push_back(image);
        image->planes[0].selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        WritePlanePixels(image->planes[0], bytes);
        return image;
    }
    // Runs without progress, repaint or undo on the rectangle (null: the
    // whole plane).
    static int16_t RunQuiet(ImageOperation& filter, ImageDescriptorRecord* image, const ShortRect* rect = nullptr)
    {
        filter.flags = static_cast<uint16_t>(filter.flags &
                                             ~(kOperationShowProgress | kOperationRefreshWhenDone | kOperationSaveUndo));
        filter.destImage = nullptr;
        return filter.RunOnPlanes(&image->planes[0], rect, &image->planes[0], rect);
    }
    // Runs with the undo state saved, as a command does (no progress).
    static int16_t RunWithUndo(ImageOperation& filter, ImageDescriptorRecord* image, const ShortRect* rect = nullptr)
    {
        filter.flags = static_cast<uint16_t>((filter.flags & ~(kOperationShowProgress | kOperationRefreshWhenDone)) |
                                             kOperationSaveUndo);
        filter.destImage = image;
        return filter.RunOnPlanes(&image->planes[0], rect, &image->planes[0], rect);
    }
    static Bytes Pixels(ImageDescriptorRecord* image) { return ReadPlanePixels(image->planes[0]); }
};

} // namespace operation_test
