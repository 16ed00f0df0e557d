#include "operations/journal/JournalReplay.h"

#include "model/ImageToolCalls.h"
#include "model/JournalOperationRecord.h"
#include "model/JournalReplay.h"
#include "operations/geometry/ImageTransforms.h"

namespace {

int16_t ReplayTransformItem(ImageDescriptorRecord* image, uint16_t target, uint16_t, uint16_t operation,
                            uint16_t size, const uint8_t* payload)
{
    const uint8_t code = GetOperationChannelCode(image, target);
    switch (operation) {
    case 3:
        return ReplayTransformRecord(image, code, payload, size);
    case 4:
        return CropImageToSelection(image, code, nullptr);
    default:
        return 0;
    }
}

int16_t ReplayOrientationItem(ImageDescriptorRecord* image, uint16_t target, uint16_t, uint16_t operation, uint16_t,
                              const uint8_t*)
{
    int16_t orientation = kOrientTurnAnticlockwise;
    switch (operation) {
    case 1:
        orientation = kOrientMirrorLeftRight;
        break;
    case 2:
        orientation = kOrientMirrorTopBottom;
        break;
    case 3:
        orientation = kOrientTurnClockwise;
        break;
    case 4:
        orientation = kOrientHalfTurn;
        break;
    default:
        break;
    }
    return OrientImage(image, GetOperationChannelCode(image, target), 0, orientation);
}

} // namespace

void InstallOperationJournalReplays()
{
    SetJournalReplayHandler(kJournalTransform, ReplayTransformItem);
    SetJournalReplayHandler(kJournalOrientation, ReplayOrientationItem);
}
