// The items of a photo page as a drag from another window meets them: what
// lies under a point of the page, and what a dropped picture or page item
// does there. Points are in the client coordinates of the page's view.
#pragma once

#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

class ITmplImage;
class ITmplRenderView;
class RenderViewBase;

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

    // ---- What a render view and the items ask of their page ----

    // The page size in page pixels of the attached render view. A page
    // that knows no size answers 0.
    virtual int16_t GetPageWidth() const;
    virtual int16_t GetPageHeight() const;
    // Paints the page's background fill into the view's work image over the
    // rectangle (null: the whole work image): 1 on success, 0 when it could
    // not be painted. The page without a background paints nothing.
    virtual int RenderPageBackground(ITmplRenderView* view, const ShortRect* rect);
    // 1 when the background is a picture that paints the whole page itself.
    virtual int HasBackgroundPicture();
    // Draws the page's items that meet the rectangle (null: all of them)
    // through the render view: 1, or 0 when an item failed to draw.
    virtual int DrawItems(const ShortRect* rect);
    // Has the render view repaint the rectangle (null: the whole page).
    virtual void Refresh(const ShortRect* rect);

    RenderViewBase* GetRenderView() const { return renderView_; }
    void SetRenderView(RenderViewBase* view) { renderView_ = view; }
    void SetModified(int32_t flag) { modified_ = flag; }
    int32_t IsModified() const { return modified_; }
    // The file the page's records are read from or written to while a read
    // or write runs.
    HFILE GetFileHandle() const { return fileHandle_; }
    void SetFileHandle(HFILE file) { fileHandle_ = file; }

private:
    RenderViewBase* renderView_ = nullptr;
    int32_t modified_ = 0;
    HFILE fileHandle_ = -1;
};
