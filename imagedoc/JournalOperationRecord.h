// The journal of an image: the list of the operations applied to it, which
// a journal file stores so that the edits can be replayed on the source
// file. The list records from its construction until recording is stopped;
// once stopped it never records again.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;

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

    bool IsRecording() const { return recording_ != 0; }
    // Recording ends for good: nothing sets it again.
    void StopRecording() { recording_ = 0; }

    // Attaching the list to an image also makes it the image's journal.
    void AttachImage(ImageDescriptorRecord* image);
    ImageDescriptorRecord* GetImage() const { return image_; }

    // A new list holding the same operations, recording as this one does,
    // attached to no image; null when memory runs out.
    JournalOperationRecord* CopyOperations() const;

private:
    int16_t status_ = 0;
    uint16_t count_ = 0;
    ImageDescriptorRecord* image_ = nullptr;
    int32_t recording_ = 1;
};
