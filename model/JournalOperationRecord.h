// The journal of an image: the list of the operations applied to it, which
// a journal file stores so that the edits can be replayed on the source
// file. The list records from its construction until recording is stopped;
// once stopped it never records again.
//
// Each item is a 16-byte header and its payload. In files, little-endian:
//
//   0  8  reserved, 0 (links in memory)
//   8  2  target: the view code of the planes the operation applied to
//   10 2  category; bit 15 marks the item undone
//   12 2  operation code within the category
//   14 2  payload size
//   16 .. payload
//
// Coordinates in payloads are kept in journal units, relative to the size
// of the list's image (24576 is the whole width or height), so that a
// journal replays on the same picture read at another resolution.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

struct ImageDescriptorRecord;
struct ShortRect;

constexpr int kJournalItemHeaderBytes = 16;
constexpr uint16_t kJournalUndoneBit = 0x8000;
constexpr int32_t kJournalFullScale = 24576;

// Categories of journal items.
enum JournalCategory : uint16_t {
    kJournalAdjust = 1,
    kJournalFilter = 2,
    kJournalTransform = 3,
    kJournalSelection = 4,
    kJournalFloatImage = 5,
    kJournalBrush = 6,
    kJournalCleanup = 7,
    kJournalFill = 8,
    kJournalClipboard = 9,
    kJournalOrientation = 10,
};

// The full name of an item: "Journal::" with the category's name and, when
// the operation has one, "::" and the operation's name; empty for unknown
// categories. The undone bit is ignored.
std::string JournalItemName(uint16_t category, uint16_t operation);

// One item as callers see it; the payload stays owned by the list.
struct JournalItemInfo {
    uint16_t target = 0;
    uint16_t category = 0;
    uint16_t operation = 0;
    uint16_t size = 0;
    const uint8_t* payload = nullptr;
};

class JournalOperationRecord {
public:
    JournalOperationRecord() = default;
    // Leaves the image it is attached to without a journal.
    ~JournalOperationRecord();
    JournalOperationRecord(const JournalOperationRecord&) = delete;
    JournalOperationRecord& operator=(const JournalOperationRecord&) = delete;

    // 0 ready, -1 out of memory, -2 the file ended before every item was read.
    int16_t GetStatus() const { return status_; }
    uint16_t GetCount() const { return count_; }
    uint16_t GetOperationCount() const { return count_; }

    bool IsRecording() const { return recording_ != 0; }
    // Recording ends for good: nothing sets it again.
    void StopRecording() { recording_ = 0; }

    // Attaching the list to an image also makes it the image's journal.
    void AttachImage(ImageDescriptorRecord* image);
    void AttachJournalImage(ImageDescriptorRecord* image) { AttachImage(image); }
    ImageDescriptorRecord* GetImage() const { return image_; }

    // A new list holding copies of the same operations (undone marks
    // included), recording as this one does, attached to no image; null
    // when memory runs out.
    JournalOperationRecord* CopyOperations() const;
    // Replaces the items with copies of the other list's; -1 (status -1)
    // when memory runs out.
    int16_t CopyOperations(const JournalOperationRecord& other);
    void ClearOperations();

    // Only while recording: inserts a copy of the payload after the current
    // item, which it becomes. 0, or -1 when memory runs out (the list
    // unchanged); 0 with nothing appended when not recording.
    int16_t AddOperation(uint16_t target, uint16_t category, uint16_t operation, uint16_t size,
                         const void* payload);

    // The mark remembers the current item; deleting after it removes every
    // later item (every item without a mark).
    void MarkCurrentEntry();
    void DeleteAfterMark();

    // After undo and redo while recording: the newest item not yet undone is
    // marked undone; the oldest undone item is unmarked.
    void MarkNewestRecordUndone();
    void ClearOldestUndoneMark();

    // Builds the list from `count` items of an open file positioned at the
    // first one; the status tells how it went (0, -1 out of memory, -2 the
    // file ended early, keeping the items read).
    void ReadOperations(HFILE file, uint16_t count);
    // Every item from the first; 0, or -3 on the first short write.
    int16_t WriteOperations(HFILE file) const;

    void RewindOperations();
    // Replays every item from the first with recording suspended: 0 when all
    // replayed, 1 when an item failed or the user cancelled (the image keeps
    // what replayed before).
    int16_t ReplayOperations();
    // The current item through the replay dispatcher; 0 without an image or
    // item.
    int16_t ReplayCurrentOperation();

    // The items in order, the current one as an index (-1 none).
    JournalItemInfo GetItem(int index) const;
    int GetCurrentIndex() const;

    // Conversions to and from journal units, in place, by the list's image.
    void PointToJournalUnits(int16_t* point) const;
    void PointFromJournalUnits(int16_t* point) const;
    void RectToJournalUnits(ShortRect* rect) const;
    void RectFromJournalUnits(ShortRect* rect) const;
    void PointToJournalUnitsLong(int32_t* point) const;
    void PointFromJournalUnitsLong(int32_t* point) const;
    void RectToJournalUnitsLong(int32_t* rect) const;
    void RectFromJournalUnitsLong(int32_t* rect) const;

private:
    struct Item;
    Item* NewItem(uint16_t target, uint16_t category, uint16_t operation, uint16_t size, const void* payload);
    void InsertAfterCurrent(Item* item);
    void Unlink(Item* item);
    int32_t Width() const;
    int32_t Height() const;

    int16_t status_ = 0;
    uint16_t count_ = 0;
    Item* first_ = nullptr;
    Item* last_ = nullptr;
    Item* current_ = nullptr;
    Item* mark_ = nullptr;
    ImageDescriptorRecord* image_ = nullptr;
    int32_t recording_ = 1;
};

// One coordinate to and from journal units against a side of `size`
// pixels (signed 32-bit, truncating toward zero).
int32_t ToJournalUnits(int32_t value, int32_t size);
int32_t FromJournalUnits(int32_t value, int32_t size);

// A journaled amount scaled to the list's image: (scale x s x amount +
// 51200) / 102400 with s half the image's smaller side, held to 128..1024.
int32_t ScaleAmountByImageSize(const JournalOperationRecord* list, int32_t amount, int32_t scale);
// The same for an image that may have no journal (a live command scales its
// amount as its replay will).
int32_t ScaleAmountForImage(const ImageDescriptorRecord* image, int32_t amount, int32_t scale);
