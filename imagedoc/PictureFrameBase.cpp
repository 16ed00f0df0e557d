/*
 * Owns at most one journal document, deleting it on replacement or destruction.
 */
#include "imagedoc/PictureFrameBase.h"

#include "imagedoc/JournalDocument.h"

PictureFrameBase::~PictureFrameBase() { delete editedPicture_; }

void PictureFrameBase::EndPictureEdit(JournalDocument* journal)
{
    // Given the same document again, it must not delete it.
    if (journal == editedPicture_)
        return;
    delete editedPicture_;
    editedPicture_ = journal;
}
