#include "model/JournalReplay.h"

#include "model/JournalOperationRecord.h"

namespace {

constexpr int kCategoryCount = 10;
JournalReplayHandler g_handlers[kCategoryCount + 1] = {};

constexpr uint16_t kShapeHeadBytes = 22;
constexpr uint16_t kShapePointLimit = 8192;

uint16_t Word(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

bool SelectionPayloadFits(uint16_t operation, uint16_t size, const uint8_t* payload)
{
    if (operation >= 1 && operation <= 4)
        return size == 0;
    if (operation == 11 || operation == 12)
        return size == 2;
    if (operation >= 5 && operation <= 10) {
        if (size < kShapeHeadBytes || payload == nullptr)
            return false;
        const uint16_t points = Word(payload + 20);
        return points <= kShapePointLimit && size == kShapeHeadBytes + 4u * points;
    }
    return true;
}

bool FloatPayloadFits(uint16_t operation, uint16_t size)
{
    constexpr uint16_t kSizes[] = {8, 4, 4, 4, 0, 0, 0, 44};
    if (operation >= 1 && operation <= 8)
        return size == kSizes[operation - 1];
    return true;
}

} // namespace

bool JournalPayloadFits(uint16_t category, uint16_t operation, uint16_t size, const uint8_t* payload)
{
    if (size != 0 && payload == nullptr)
        return false;
    switch (category & ~kJournalUndoneBit) {
    case kJournalAdjust:
        return size == 258 || size == 770 || size == 1026 || size == 262;
    case kJournalTransform:
        return operation != 3 || size == kTransformRecordBytes;
    case kJournalSelection:
        return SelectionPayloadFits(operation, size, payload);
    case kJournalFloatImage:
        return FloatPayloadFits(operation, size);
    case kJournalClipboard:
        return size == 0;
    default:
        return true;
    }
}

void SetJournalReplayHandler(uint16_t category, JournalReplayHandler handler)
{
    if (category >= 1 && category <= kCategoryCount)
        g_handlers[category] = handler;
}

JournalReplayHandler GetJournalReplayHandler(uint16_t category)
{
    return category >= 1 && category <= kCategoryCount ? g_handlers[category] : nullptr;
}

int16_t ReplayJournalItem(ImageDescriptorRecord* image, uint16_t target, uint16_t category, uint16_t operation,
                          uint16_t size, const uint8_t* payload)
{
    if ((category & kJournalUndoneBit) != 0 || category < 1 || category > kCategoryCount)
        return 0;
    if (!JournalPayloadFits(category, operation, size, payload))
        return kJournalItemMalformed;
    if (g_handlers[category] != nullptr)
        return g_handlers[category](image, target, category, operation, size, payload);
    return 0;
}
