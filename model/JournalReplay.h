// Replaying one journal item on an image: the item's payload is checked
// against what its category and operation carry, then the item goes to the
// replay its category installed (SetJournalReplayHandler). The operations
// install the replay of transform (3) and orientation (10) items, the image
// documents that of selection, floating-plane and clipboard items (4, 5 and
// 9); a category nobody installed answers 0 (nothing to do).
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;

// A journal item that cannot be what its header says.
constexpr int16_t kJournalItemMalformed = -7001;

// The payload of a transform item (category 3, operation 3).
constexpr uint16_t kTransformRecordBytes = 46;

// Whether a payload of `size` bytes fits the category and operation: the
// transform record is 46 bytes; selection operations 1 to 4 carry none, 11
// and 12 two bytes, shapes 5 to 10 a 22-byte head and 4 bytes for each of
// its at most 8192 points; floating-image operations 8, 4, 4, 4, 0, 0, 0 and
// 44 bytes; clipboard items none; adjustments one look-up-table block of
// 258, 770, 1026 or 262 bytes. Payloads of other items are not checked here.
bool JournalPayloadFits(uint16_t category, uint16_t operation, uint16_t size, const uint8_t* payload);

// The replay of one category's items: the status of the command run again.
using JournalReplayHandler = int16_t (*)(ImageDescriptorRecord* image, uint16_t target, uint16_t category,
                                         uint16_t operation, uint16_t size, const uint8_t* payload);
// Installs the replay of a category (1 .. 10); null takes it away.
void SetJournalReplayHandler(uint16_t category, JournalReplayHandler handler);
// The replay installed for the category; null when none is.
JournalReplayHandler GetJournalReplayHandler(uint16_t category);

// Runs the item again: 0 for undone items (bit 15 of the category) and
// categories without a replay, -7001 for a payload that does not fit, else
// the replayed command's status.
int16_t ReplayJournalItem(ImageDescriptorRecord* image, uint16_t target, uint16_t category, uint16_t operation,
                          uint16_t size, const uint8_t* payload);
