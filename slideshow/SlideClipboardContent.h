// The clipboard content of copied slides (kind 2): the number of slides and
// the show's four sizes, with a one-slot temporary slide-show file holding
// the copy, so that the slide can be pasted into any show of the same sizes
// while the original changes or goes away. The file is removed when the
// application releases the content and, should the content be deleted
// without that (a copy that failed half-way), by the destructor.
#pragma once

#include <cstdint>
#include <memory>

#include "imagedoc/ClipboardContent.h"
#include "slideshow/SlideShowContent.h"

class SlideClipboardContent : public ClipboardContent {
public:
    // Makes the temporary file; Valid() tells whether that worked.
    SlideClipboardContent(int16_t count, int16_t width, int16_t height, int16_t thumbWidth, int16_t thumbHeight);
    ~SlideClipboardContent() override;

    int Valid() const { return file_ != nullptr; }
    // Empties the system clipboard and removes the temporary file.
    void Release() override;
    // The slide file (null once released).
    SlideShowContent* GetSlideFile() const { return file_.get(); }
    int16_t GetCount() const { return count_; }
    int16_t GetSlideWidth() const { return width_; }
    int16_t GetSlideHeight() const { return height_; }
    int16_t GetThumbWidth() const { return thumbWidth_; }
    int16_t GetThumbHeight() const { return thumbHeight_; }

private:
    void RemoveFile();

    int16_t count_ = 0;
    int16_t width_ = 0;
    int16_t height_ = 0;
    int16_t thumbWidth_ = 0;
    int16_t thumbHeight_ = 0;
    std::unique_ptr<SlideShowContent> file_;
};
