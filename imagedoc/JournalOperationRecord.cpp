/*
 * Ties an operation list to its image by two pointers, list to image and image to list, which
 * AttachImage and the destructor keep in step.
 */
#include "imagedoc/JournalOperationRecord.h"

#include <new>

#include "imaging/image/ImageDescriptor.h"

JournalOperationRecord::~JournalOperationRecord()
{
    // Another list may have become the image's journal since; that link must stay.
    if (image_ != nullptr && image_->journal == this)
        image_->journal = nullptr;
}

JournalOperationRecord* JournalOperationRecord::CopyOperations() const
{
    auto* copy = new (std::nothrow) JournalOperationRecord;
    if (copy == nullptr)
        return nullptr;
    copy->status_ = status_;
    copy->count_ = count_;
    copy->recording_ = recording_;
    return copy;
}

void JournalOperationRecord::AttachImage(ImageDescriptorRecord* image)
{
    if (image_ != nullptr && image_->journal == this)
        image_->journal = nullptr;
    image_ = image;
    if (image_ != nullptr)
        image_->journal = this;
}
