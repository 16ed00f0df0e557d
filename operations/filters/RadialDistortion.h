// Filters that move pixels: every destination pixel is fetched from a
// source position computed from its own. The source is the previous version
// of the picture (the undo copy the run's preparation saved, or the picture
// a preview clone was made from), so pixels already written are never read
// again. The radial distortions pull every pixel along the line through the
// rectangle's centre, its distance from the centre raised to a power:
// below 1 squishes the picture toward the rim, above 1 magnifies the centre.
// Points that fall outside the rectangle become white (255).
//
//   StretchDistortion stretch;
//   AmountWithPlaneBlock block{&image->planes[0], 50};   // exponent 2
//   stretch.SetParameters(&block);
//   stretch.destImage = image;                            // undo, and the source
//   stretch.RunOnPlane(&image->planes[0], nullptr);
#pragma once

#include <cstdint>
#include <memory>

#include "operations/ImageOperation.h"

// A point of a plane in 32 bits: mapped points may lie far outside it.
struct DistortionPoint {
    int32_t x = 0;
    int32_t y = 0;
};

class DistortionOperation : public ImageOperation {
public:
    // Remapped pixels (execute mode 4), colour pixels moved whole; no
    // options dialog.
    DistortionOperation();
    ~DistortionOperation() override;

    // The amount is the block's `amount` (an AmountWithPlaneBlock of
    // operations/panels/EffectPanelBlocks.h; the plane is not read); no
    // dialog at the next run. Null asks for the dialog.
    void SetParameters(const void* block) override;
    // The placeholder box "Distortion Dialog Goes Here"; 1.
    int16_t OptionsDialog() override;
    // The root's run; when a block of the source could not be read, the
    // picture is taken back to its undo version as after a cancel.
    int16_t Run() override;
    // Nothing: the pixels are fetched by ExecuteMode4.
    int16_t ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source) override;
    // The rectangle's halves, centre and radius, then the root's preparation.
    int16_t Prepare() override;
    // Closes the source's buffer, then the root's ending.
    void Finish() override;

    TmmRegionBuffer* cloneSourceBuffer = nullptr; // on the previous version of the destination
    int16_t halfWidth = 0, halfHeight = 0;        // (width + 1) / 2, (height + 1) / 2
    double radius = 0;                            // max(width / 2, height / 2)
    double amount = 0;
    double exponent = 1;
    ShortRect cachedBlock{};                      // the part of the source held in cloneSourceBuffer
    int16_t bytesPerPixel = 1;
    int16_t centreX = 0, centreY = 0;             // left + halfWidth, top + halfHeight

protected:
    bool sourceReadFailed_ = false;
};

class RadialDistortionOperation : public DistortionOperation {
public:
    // A destination buffer for half a row, the source opened on the
    // previous version of the destination (1 when it cannot be: nothing
    // changes), the quarter map when memory allows, and the exponent.
    int16_t Prepare() override;
    // Frees the quarter map, then the base ending.
    void Finish() override;
    // The four quarters of the rectangle, the last three mirroring the
    // first's map. 0; 2 after a cancel (Run takes the change back); the
    // read status when a source block could not be read.
    int16_t ExecuteMode4() override;

    // The source point of (x, y): its distance from the centre d becomes
    // radius x (d / radius) ^ exponent along the same ray, the offsets
    // truncated toward zero. The centre maps to itself.
    DistortionPoint MapRadialPoint(int x, int y) const;
    // The exponent of an amount; the amount itself here.
    virtual double ExponentForAmount(double value) const;

    bool mapValid = false;

private:
    // The source of (x, y) in quarter 1 .. 4, through the map when there is one.
    DistortionPoint SourcePoint(int x, int y, int quarter) const;
    // The source pixel's bytes into `pixel`: 255 outside the rectangle.
    int16_t Fetch(const DistortionPoint& point, int quarter, uint8_t* pixel);
    int16_t ProcessQuarter(int quarter, int left, int top, int right, int bottom);

    std::unique_ptr<int16_t[]> map_; // halfHeight x halfWidth pairs (source x, source y)
};

// Pixels pulled toward the rim: exponent 1 - amount / 100.
class SquishDistortion : public RadialDistortionOperation {
public:
    // The amount starts at 50.
    SquishDistortion();
    double ExponentForAmount(double value) const override;
};

// The centre magnified: exponent 1 + amount / 50 up to 50, amount / 10 - 3
// beyond.
class StretchDistortion : public RadialDistortionOperation {
public:
    // The amount starts at 50.
    StretchDistortion();
    double ExponentForAmount(double value) const override;
};
