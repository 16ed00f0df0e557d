// How code outside the photo pages reaches the page a photo-page view shows:
// the view hands out its core, the core the page's items; and how the view
// finds its document's content.
#pragma once

#include <cstdint>

#include "templates/PhotoPageViewCore.h"

class TemplateContent;

// Implemented by the photo-page views.
class PhotoPageView {
public:
    virtual PhotoPageViewCore* GetPhotoPageViewCore() = 0;

protected:
    ~PhotoPageView() = default;
};

// Implemented by the photo-page documents: the content the view shows.
class PhotoPageDocument {
public:
    virtual TemplateContent* GetTemplateContent() = 0;

protected:
    ~PhotoPageDocument() = default;
};

// Implemented by the photo-page frames: the three notifications of the
// screen views of the page their view shows (which: 0, 1, 2).
class PhotoPageFrameNotifications {
public:
    virtual void OnScreenViewNotification(int which, int32_t value) = 0;

protected:
    ~PhotoPageFrameNotifications() = default;
};
