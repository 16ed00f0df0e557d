// The core of an image view: the object a view window embeds and forwards
// its work to. It owns the engine's image-window record of the window and
// knows the document data whose image the window shows. This is its
// document-facing part: the window record, the document data and the
// drawing switch.
#pragma once

#include <cstdint>

class ImageDocumentData;
struct ImageWindowRecord;

class ImageViewCore {
public:
    ImageViewCore() = default;
    virtual ~ImageViewCore() = default;
    ImageViewCore(const ImageViewCore&) = delete;
    ImageViewCore& operator=(const ImageViewCore&) = delete;

    ImageWindowRecord* GetImageWindow() const { return imageWindow_; }
    ImageWindowRecord* SetImageWindow(ImageWindowRecord* window) { return imageWindow_ = window; }
    ImageDocumentData* GetDocumentData() const { return documentData_; }
    ImageDocumentData* SetDocumentData(ImageDocumentData* data) { return documentData_ = data; }
    // While drawing is off, neither painting nor idle time draws the image
    // (a save that changes the image's palette turns it off meanwhile).
    bool IsDrawingEnabled() const { return drawingEnabled_ != 0; }
    void SetDrawingEnabled(bool on) { drawingEnabled_ = on ? 1 : 0; }

private:
    ImageWindowRecord* imageWindow_ = nullptr;
    ImageDocumentData* documentData_ = nullptr;
    int32_t drawingEnabled_ = 1;
};

// The core that last acted for its document (the current view core); null
// when none.
ImageViewCore* GetCurrentViewCore();
void SetCurrentViewCore(ImageViewCore* core);

// Asks the document data that owns the window's image to redraw every view
// of its document; nothing when the image has no owner. Called after a
// change of the image's pixels, zoom or layout.
void UpdateAllImageViews(ImageWindowRecord* window);
// Told after the window's zoom, scroll origin or view mode changed; nothing
// needs it yet.
void ViewGeometryChangedHook(ImageWindowRecord* window);

// What an image view gives its document: the core it embeds.
class ImageViewCoreHost {
public:
    virtual ImageViewCore* GetViewCore() = 0;

protected:
    ~ImageViewCoreHost() = default;
};
