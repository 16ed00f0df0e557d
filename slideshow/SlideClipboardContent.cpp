/*
 * Makes the temporary slide file together with the content object and removes it once, on release
 * or on destruction, whichever comes first.
 */
#include "slideshow/SlideClipboardContent.h"

#include <new>

SlideClipboardContent::SlideClipboardContent(int16_t count, int16_t width, int16_t height, int16_t thumbWidth,
                                             int16_t thumbHeight)
    : ClipboardContent(kClipboardSlides), count_(count), width_(width), height_(height), thumbWidth_(thumbWidth),
      thumbHeight_(thumbHeight)
{
    std::unique_ptr<SlideShowContent> file(new (std::nothrow) SlideShowContent);
    // file_ is set only after the file was made, so Valid() needs no flag of its own.
    if (file == nullptr || !file->CreateTemporary(1, width, height, thumbWidth, thumbHeight))
        return;
    file_ = std::move(file);
}

SlideClipboardContent::~SlideClipboardContent() { RemoveFile(); }

void SlideClipboardContent::Release()
{
    ClipboardContent::Release();
    RemoveFile();
}

void SlideClipboardContent::RemoveFile()
{
    if (file_ == nullptr)
        return;
    file_->Close(1);
    // The null left here makes a second call do nothing.
    file_.reset();
}
