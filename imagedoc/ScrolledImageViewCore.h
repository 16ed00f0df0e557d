// The core of the scrolling image view (OvImageMFCView): the image core
// with the scrolling window's behaviour. It keeps the window record's
// geometry in step with the view (display area, scroll origin, visible
// part, scroll sizes), titles the document with its name and zoom, scrolls
// and shows context menus. TitledImageViewCore, the core of the product's
// view, titles the document with the modified mark and the zoom always.
#pragma once

#include <string>

#include "imagedoc/ImageViewCore.h"

class OvImageMFCView;

class ScrolledImageViewCore : public ImageViewCore {
public:
    ScrolledImageViewCore() = default;

    // The view that embeds the core; set once by the view.
    void AttachView(OvImageMFCView* view) { view_ = view; }
    OvImageMFCView* GetView() const { return view_; }

    void OnIdle(LONG count) override;
    // Invalidates the rectangle (client coordinates; null: the whole client
    // area) with the background erased.
    void Invalidate(const ShortRect* rect) override;
    void OnSize(int cx, int cy) override;

    // The window takes the document's current image (a changed type resets
    // the viewed planes to all channels); the title is made again and the
    // frame laid out; the scroll origin comes back inside the zoomed image;
    // the scroll sizes follow the zoomed size and the whole view repaints.
    void RefreshGeometry() override;
    // The sizes are not used: the geometry is taken from the window record.
    void ImageSizeChanged(int32_t width, int32_t height, int32_t flag) override;
    // The frame lays itself out, then RefreshGeometry, the title, a repaint.
    void Relayout() override;
    // "name" and, when the ratio is not 1:1, " (50%)".
    void UpdateTitle() override;
    // The title UpdateTitle gives the document, made for this view's own
    // ratio: a picture's windows each show theirs.
    virtual std::string TitleText() const;
    // Moves the visible part, kept inside the zoomed image, and repaints.
    void ScrollBy(int32_t dx, int32_t dy) override;
    // Tracks the first submenu of menu resource `menuId` at the point (x in
    // the low, y in the high 16 bits, client coordinates), owned by the
    // main window.
    void ShowContextMenu(uint32_t point, UINT menuId) override;

protected:
    // Sets the document's title (no document: nothing).
    void SetDocumentTitle(const char* title);

    OvImageMFCView* view_ = nullptr;
};

class TitledImageViewCore : public ScrolledImageViewCore {
public:
    TitledImageViewCore() = default;

    // The idle pass, then the title again when the document's modified
    // state changed since the view showed it.
    void OnIdle(LONG count) override;
    // "name", "*" while modified, then "  50%" (any ratio).
    std::string TitleText() const override;
};
