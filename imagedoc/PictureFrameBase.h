// The picture frames of templates and photo pages. A frame's picture can be
// opened in an image window for editing; the image document then shows the
// frame's image, and when that document closes the frame takes the edited
// image back.
#pragma once

class JournalDocument;

class PictureFrameBase {
public:
    PictureFrameBase() = default;
    // Releases an edited picture the frame was given back.
    virtual ~PictureFrameBase();
    PictureFrameBase(const PictureFrameBase&) = delete;
    PictureFrameBase& operator=(const PictureFrameBase&) = delete;

    // The image document that edited the frame's picture closes: the frame
    // takes over its journal document, with the edited image in it. A
    // picture given back earlier is released first.
    virtual void EndPictureEdit(JournalDocument* journal);

    JournalDocument* GetEditedPicture() const { return editedPicture_; }

private:
    JournalDocument* editedPicture_ = nullptr;
};
