// Replaying one journal item on an image: the item's payload is checked
// against what its category and operation carry, then the item goes to the
// replay its category installed (SetJournalReplayHandler). The operations
// install the replay of transform (3), clean-up (7) and orientation (10)
// items, the image documents that of selection, floating-plane and
// clipboard items (4, 5 and 9). An item the program cannot apply (a
// category nobody installed, an operation its replay does not know) fails
// the replay after a message: a journal never replays as done with an
// operation left out.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;

// A journal item that cannot be what its header says.
constexpr int16_t kJournalItemMalformed = -7001;

// The payload of a transform item (category 3, operation 3).
constexpr uint16_t kTransformRecordBytes = 46;

// The payload of a tool stroke before its points.
constexpr uint16_t kStrokeHeadBytes = 32;

// Whether a payload of `size` bytes fits the category and operation: the
// transform record is 46 bytes, mirrors carry their 4-byte fill value (none
// in older journals), the crop nothing; selection operations 1 to 4 carry
// none, 11 and 12 two bytes, shapes 5 to 10 a 22-byte head and 4 bytes for
// each of its at most 8192 points; floating-image operations 8, 4, 4, 4, 0,
// 0, 0 and 44 bytes; clipboard items none; adjustments one look-up-table
// block of the size its kind gives (770 kinds 3 and 64, 1026 kind 4, 262
// kind 32, else 258); filters by code (kernel 24 or 56 by its side, 14, 14,
// 2, 2, 2, 2, 0, 2, 6, 6); tool strokes 32 bytes and 4 a point (the count at
// byte 30); clean-up items 10, 12 and 10; fills 10 (bucket, operation 1) or
// 20 (gradient). Payloads of other items are not checked here.
bool JournalPayloadFits(uint16_t category, uint16_t operation, uint16_t size, const uint8_t* payload);

// The replay of one category's items: the status of the command run again.
using JournalReplayHandler = int16_t (*)(ImageDescriptorRecord* image, uint16_t target, uint16_t category,
                                         uint16_t operation, uint16_t size, const uint8_t* payload);
// Installs the replay of a category (1 .. 10); null takes it away.
void SetJournalReplayHandler(uint16_t category, JournalReplayHandler handler);
// The replay installed for the category; null when none is.
JournalReplayHandler GetJournalReplayHandler(uint16_t category);

// Reports that the item cannot be replayed (-6015, the operation is not
// supported) and answers that status, for the replays to end with.
int16_t RefuseJournalItem(uint16_t category, uint16_t operation);

// Runs the item again: 0 for undone items (bit 15 of the category), -7001
// for a payload that does not fit, RefuseJournalItem's status for a
// category without a replay, else the replayed command's status.
int16_t ReplayJournalItem(ImageDescriptorRecord* image, uint16_t target, uint16_t category, uint16_t operation,
                          uint16_t size, const uint8_t* payload);
