// The items of a photo page as a drag from another window meets them: what
// lies under a point of the page, and what a dropped picture or page item
// does there. Points are in the client coordinates of the page's view.
#pragma once

#include "platform/win/WinTypes.h"

class ITmplImage;

class TemplateDatabase {
public:
    TemplateDatabase() = default;
    virtual ~TemplateDatabase() = default;
    TemplateDatabase(const TemplateDatabase&) = delete;
    TemplateDatabase& operator=(const TemplateDatabase&) = delete;

    // 1 when an item of the page lies at the point. A page without items
    // answers 0.
    virtual int HasItemAtPoint(POINT point);
    // 1 when a picture dropped at the point would be taken.
    virtual int CanDropPictureAt(POINT point);
    // The picture becomes the picture of the frame under the point. The
    // page takes the picture: one that nothing takes is released.
    virtual void DropPicture(ITmplImage* picture, POINT point);
    // A page item dragged from another page is placed at the point.
    virtual void DropItemOnItem(void* item, POINT point);
};
