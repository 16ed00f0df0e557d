#include "operations/journal/JournalReplay.h"

#include "imaging/image/ImageDescriptor.h"
#include "model/ImageToolCalls.h"
#include "model/JournalOperationRecord.h"
#include "model/JournalReplay.h"
#include "model/UndoStore.h"
#include "operations/filters/MoireRemoval.h"
#include "operations/geometry/ImageTransforms.h"
#include "operations/geometry/LayerOperations.h"
#include "services/EngineServices.h"
#include "services/Status.h"

namespace {

// The mirrors of the transform items: FlipHorz (1) left to right, FlipVert
// (2) top to bottom, each as one undo step of its planes.
int16_t ReplayFlip(ImageDescriptorRecord* image, uint16_t target, int flip)
{
    const uint8_t code = GetOperationChannelCode(image, target);
    const int16_t saved = SaveUndoRegion(image, 0, static_cast<uint8_t>(code | 0x80), 1);
    if (saved < 0)
        return saved;
    const int16_t status = FlipImageOrSelection(image, code, flip, GetPaintColorForImage(image, target, 0));
    // A mirror cancelled or failed part way leaves no redo step: Redo would
    // bring back the half-mirrored picture.
    if (status != 0 && saved == 0)
        RollBackToSavedVersion(image);
    return status;
}

int16_t Word(const uint8_t* at) { return static_cast<int16_t>(at[0] | (at[1] << 8)); }

// Clean-up items: moire removal (3) with its amount and rectangle in
// journal units; red eye and dust (1, 2) are not part of the program yet.
int16_t ReplayCleanupItem(ImageDescriptorRecord* image, uint16_t, uint16_t category, uint16_t operation,
                          uint16_t size, const uint8_t* payload)
{
    if (operation != kCleanupMoireOperation)
        return RefuseJournalItem(category, operation);
    if (size != 10 || payload == nullptr)
        return kJournalItemMalformed;
    ShortRect rect(Word(payload + 2), Word(payload + 4), Word(payload + 6), Word(payload + 8));
    if (const auto* journal = static_cast<const JournalOperationRecord*>(image->journal))
        journal->RectFromJournalUnits(&rect);
    if (RemoveMoire(image, Word(payload), &rect) == 0)
        return 0;
    // The removal keeps its failures to itself: the replay says it stopped.
    ReportErrorCode(kStatusOutOfMemory, 0);
    return kStatusOutOfMemory;
}

int16_t ReplayTransformItem(ImageDescriptorRecord* image, uint16_t target, uint16_t, uint16_t operation,
                            uint16_t size, const uint8_t* payload)
{
    const uint8_t code = GetOperationChannelCode(image, target);
    switch (operation) {
    case 1:
    case 2:
        // Mirrors journaled with the value for the uncovered pixels go
        // through the operation types; older ones fill with the background.
        if (size == 4)
            return ReplayJournalOperation(image, target, kJournalTransform, operation, size, payload);
        return ReplayFlip(image, target, operation == 1 ? 2 : 1);
    case 3:
        return ReplayTransformRecord(image, code, payload, size);
    case 4:
        return CropImageToSelection(image, code, nullptr);
    default:
        return RefuseJournalItem(kJournalTransform, operation);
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
    SetJournalReplayHandler(kJournalAdjust, ReplayJournalOperation);
    SetJournalReplayHandler(kJournalFilter, ReplayJournalOperation);
    SetJournalReplayHandler(kJournalTransform, ReplayTransformItem);
    SetJournalReplayHandler(kJournalCleanup, ReplayCleanupItem);
    SetJournalReplayHandler(kJournalOrientation, ReplayOrientationItem);
}
