#include "imagedoc/JournalOperationRecord.h"

#include "imaging/image/ImageDescriptor.h"

JournalOperationRecord::~JournalOperationRecord()
{
    if (image_ != nullptr && image_->journal == this)
        image_->journal = nullptr;
}

void JournalOperationRecord::AttachImage(ImageDescriptorRecord* image)
{
    if (image_ != nullptr && image_->journal == this)
        image_->journal = nullptr;
    image_ = image;
    if (image_ != nullptr)
        image_->journal = this;
}
