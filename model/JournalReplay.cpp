/*
 * Tests whether a journal item's payload has the size its category and operation call for, then
 * dispatches the item to a handler. The handlers sit in one table shared by the setter, the getter
 * and the replay, so a category's handler has to be installed before its items are replayed. A
 * handler is called only once the payload check has passed. Several checks let operation codes
 * they do not know through, which leaves the verdict on those to the handler.
 */
#include "model/JournalReplay.h"

#include "model/JournalOperationRecord.h"
#include "services/EngineServices.h"
#include "services/Status.h"

namespace {

constexpr int kCategoryCount = 10;
// One slot more than there are categories, so that a category number from 1 to 10 is itself the
// index; slot 0 stays null.
JournalReplayHandler g_handlers[kCategoryCount + 1] = {};

constexpr uint16_t kShapeHeadBytes = 22;
constexpr uint16_t kShapePointLimit = 8192;

// Joins the bytes low byte first, so the payload needs no alignment; both bytes must be readable.
uint16_t Word(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

bool SelectionPayloadFits(uint16_t operation, uint16_t size, const uint8_t* payload)
{
    if (operation >= 1 && operation <= 4)
        return size == 0;
    if (operation == 11 || operation == 12)
        return size == 2;
    if (operation >= 13 && operation <= 15)
        return size == 0;
    if (operation >= 5 && operation <= 10) {
        // The size is tested before the point count is read, because the count sits in bytes 20
        // and 21 of the head.
        if (size < kShapeHeadBytes || payload == nullptr)
            return false;
        const uint16_t points = Word(payload + 20);
        // Three points need 22 + 4 x 3 = 34 bytes exactly; surplus bytes are refused just like
        // missing ones.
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

// Look-up-table blocks: a 16-bit kind, then its tables.
bool TablePayloadFits(uint16_t size, const uint8_t* payload)
{
    if (size < 2 || payload == nullptr)
        return false;
    // The sizes include the two bytes of the kind, so the default of 258 leaves 256 bytes of
    // tables.
    switch (static_cast<int16_t>(Word(payload))) {
    case 3:
    case 64: return size == 770;
    case 4: return size == 1026;
    case 32: return size == 262;
    default: return size == 258;
    }
}

// Filter items by operation code: the kernel (24 bytes for a 3 x 3 side,
// 56 for 5 x 5), the 14-byte records, the one-value amounts and the
// 6-byte records.
bool FilterPayloadFits(uint16_t operation, uint16_t size, const uint8_t* payload)
{
    switch (operation) {
    case 1:
        if (size < 2 || payload == nullptr)
            return false;
        return size == (Word(payload) == 5 ? 56 : 24);
    case 2:
    case 3: return size == 14;
    case 4:
    case 5:
    case 6:
    case 7:
    case 9: return size == 2;
    case 8: return size == 0;
    case 10:
    case 11: return size == 6;
    default: return true;
    }
}

// Tool strokes: 30 bytes of tool state, the point count at byte 30, then
// four bytes a point.
bool StrokePayloadFits(uint16_t size, const uint8_t* payload)
{
    if (size < kStrokeHeadBytes || payload == nullptr)
        return false;
    // The sum is wider than 16 bits, so a large count cannot wrap round to a small size: 16376
    // points give 65536, which no 16-bit size equals.
    return size == kStrokeHeadBytes + 4u * Word(payload + 30);
}

} // namespace

bool JournalPayloadFits(uint16_t category, uint16_t operation, uint16_t size, const uint8_t* payload)
{
    if (size != 0 && payload == nullptr)
        return false;
    // The undone bit is masked off, so an undone item is judged by the same sizes as an active
    // one.
    switch (category & ~kJournalUndoneBit) {
    case kJournalAdjust:
        return TablePayloadFits(size, payload);
    case kJournalFilter:
        return FilterPayloadFits(operation, size, payload);
    case kJournalTransform:
        if (operation == 1 || operation == 2)
            return size == 0 || size == 4;
        if (operation == 4)
            return size == 0;
        return operation != 3 || size == kTransformRecordBytes;
    case kJournalBrush:
        return StrokePayloadFits(size, payload);
    case kJournalCleanup:
        if (operation == 1 || operation == 3)
            return size == 10;
        return operation != 2 || size == 12;
    case kJournalFill:
        return size == (operation == 1 ? 10 : 20);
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

int16_t RefuseJournalItem(uint16_t, uint16_t)
{
    ReportErrorCode(kStatusNotSupported, 0);
    return kStatusNotSupported;
}

int16_t ReplayJournalItem(ImageDescriptorRecord* image, uint16_t target, uint16_t category, uint16_t operation,
                          uint16_t size, const uint8_t* payload)
{
    // Past this test the category carries no undone bit and lies within 1 to 10, so it can index
    // the handler table directly.
    if ((category & kJournalUndoneBit) != 0 || category < 1 || category > kCategoryCount)
        return 0;
    if (!JournalPayloadFits(category, operation, size, payload))
        return kJournalItemMalformed;
    if (g_handlers[category] != nullptr)
        return g_handlers[category](image, target, category, operation, size, payload);
    return RefuseJournalItem(category, operation);
}
