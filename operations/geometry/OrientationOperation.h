// The command objects behind the orientation codes (mirror left-right, mirror
// top-bottom, the quarter turns and the half turn). The edit dialog's
// rotation and mirror panels run them on planes: the source rectangle,
// mirrored or turned, is written into the destination rectangle, centred on
// it; destination pixels the turned source does not reach (a quarter turn
// of a rectangle that is not square into a rectangle of the same shape)
// take the background colour and are selected. The parameter block is the
// background colour as four bytes, red, green, blue and one unused.
#pragma once

#include <cstdint>

#include "operations/ImageOperation.h"

class OrientationOperation : public ImageOperation {
public:
    // `orientation` is one of the orientation codes of ImageTransforms.h.
    explicit OrientationOperation(int16_t orientation);

    void SetParameters(const void* block) override;
    // 0; 1 when a plane is missing or the code names no orientation;
    // -12345 when cancelled; otherwise the engine's status, reported as
    // -7043 with it. Shows progress when the operation's progress flag is set.
    int16_t RunOnPlanes(const ImagePlaneDescriptor* source, const ShortRect* sourceRect,
                        const ImagePlaneDescriptor* destination, const ShortRect* destRect) override;

    int16_t Orientation() const { return orientation_; }

private:
    int16_t orientation_;
    uint8_t background_[4] = {255, 255, 255, 0};
};
