// An operation for panel tests that stands under a command id: it keeps each
// parameter block (of the size the command's block has) and the flags and
// image of each run, and, when asked, paints the destination rectangle with
// one grey value so a change can be seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/tmm/Tmm.h"
#include "operations/ImageOperation.h"

struct RecordedPanelRun {
    std::vector<uint8_t> block;
    uint16_t flags = 0;
    ImageDescriptorRecord* image = nullptr;
    ShortRect destRect;
};

class RecordingPanelOperation : public ImageOperation {
public:
    // `paint` < 0 leaves the pixels alone.
    RecordingPanelOperation(size_t bytes, int paint) : blockBytes(bytes), paintValue(paint) {}
    void SetParameters(const void* block) override
    {
        if (block == nullptr)
            pending.clear();
        else
            pending.assign(static_cast<const uint8_t*>(block), static_cast<const uint8_t*>(block) + blockBytes);
    }
    int16_t RunOnPlanes(const ImagePlaneDescriptor*, const ShortRect*, const ImagePlaneDescriptor* destination,
                        const ShortRect* destRect) override
    {
        RecordedPanelRun run;
        run.block = pending;
        if (onRun)
            onRun(pending);
        run.flags = flags;
        run.image = destImage;
        run.destRect = destRect != nullptr ? *destRect : destination->selection;
        runs.push_back(run);
        if (paintValue >= 0) {
            const ShortRect r = run.destRect;
            TmmSelectImage(destination->tmmImage);
            TmmFillPixelRectForDepth(static_cast<uint32_t>(paintValue) * 0x010101u, r.top, r.left,
                                     static_cast<int16_t>(r.bottom - r.top), static_cast<int16_t>(r.right - r.left),
                                     destination->depth == 24 ? 0x07 : 0x01);
        }
        return 0;
    }
    size_t blockBytes;
    int paintValue;
    std::vector<uint8_t> pending;
    std::vector<RecordedPanelRun> runs;
    std::function<void(const std::vector<uint8_t>&)> onRun; // called with each run's block
};
