// How code outside the photo pages reaches the page a photo-page view shows:
// the view hands out its core, the core the page's items.
#pragma once

class TemplateDatabase;

class PhotoPageViewCore {
public:
    // The items of the page the view shows; null while it shows none.
    virtual TemplateDatabase* GetTemplateDatabase() = 0;

protected:
    ~PhotoPageViewCore() = default;
};

// Implemented by the photo-page views.
class PhotoPageView {
public:
    virtual PhotoPageViewCore* GetPhotoPageViewCore() = 0;

protected:
    ~PhotoPageView() = default;
};
