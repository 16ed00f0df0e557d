// A shape target over an image in tiled memory: its pixels (one or three
// interleaved 8-bit channels) and, when it has one, its selection-mask plane.
// Pixels are written through a region buffer that blends through the mask
// plane, so a shape changes only what is selected (and a soft selection
// blends it); a shape drawn into the mask plane is written there directly.
#pragma once

#include <cstdint>

#include "imaging/raster/ShapeRasterizer.h"

class TmmShapeTarget : public ShapeTarget {
public:
    // `handle`: the image's pixel handle (slot + 0); `imageType` 3 for
    // colour images with three channels, any other for one channel. The
    // image is held (never purged) while the target exists.
    TmmShapeTarget(int16_t handle, int16_t imageType, uint16_t xResolution = 72);
    ~TmmShapeTarget() override;
    TmmShapeTarget(const TmmShapeTarget&) = delete;
    TmmShapeTarget& operator=(const TmmShapeTarget&) = delete;

    int16_t Width() const override { return width_; }
    int16_t Height() const override { return height_; }
    int16_t ImageType() const override { return type_; }
    uint16_t XResolution() const override { return xResolution_; }
    int16_t GetChannelRect(int channel, uint8_t* buffer, int row, int column, int rows, int columns) override;
    int16_t PutChannelRect(int channel, const uint8_t* buffer, int row, int column, int rows, int columns) override;
    // The palette of an indexed image (kept by the caller while the target
    // lives), for fills that convert colours to its entries.
    void SetPalette(const ImagePalette* palette) { palette_ = palette; }
    const ImagePalette* Palette() const override { return palette_; }

private:
    // The plane handle of a channel (kShapeMaskChannel for the mask plane),
    // selected: 0, or a status when the image lacks it.
    int16_t Select(int channel);
    int16_t handle_;
    int16_t type_;
    uint16_t xResolution_;
    int16_t width_ = 0;
    int16_t height_ = 0;
    int channels_ = 1;
    const ImagePalette* palette_ = nullptr;
};
