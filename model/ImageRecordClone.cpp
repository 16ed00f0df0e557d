#include "model/ImageRecordClone.h"

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"

ImageDescriptorRecord* CloneImageRecord(const ImageDescriptorRecord* image)
{
    ImageDescriptorRecord* copy = DuplicateImage(image);
    if (copy == nullptr)
        return nullptr;
    // The copy belongs to nobody yet: no document, no journal, no window.
    copy->documentData = nullptr;
    copy->journal = nullptr;
    copy->documentRef = 0;
    copy->textWindowRef = 0;
    copy->outline = nullptr;
    return copy;
}
