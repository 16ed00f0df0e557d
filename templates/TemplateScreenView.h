// The render views of pages shown in a window. The work image stays the
// master copy of the page and is painted into the window zoomed to fit;
// rubber-band feedback, selection handles and small shapes go straight onto
// the window through the graphics device interface, bracketed by BeginGdi
// and EndGdi.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "templates/TmplRenderView.h"

class PhotoPageViewCore;

class TemplateScreenView : public ITmplRenderView {
public:
    TemplateScreenView(int16_t xResolution, int16_t yResolution);
    ~TemplateScreenView() override;

    void DrawLine(ShortPoint from, ShortPoint to, int32_t mode, const ShapeStyle* style) override;
    void DrawRectangle(const ShortRect& rect, int32_t mode, const ShapeStyle* style) override;
    void DrawPolygon(const ShortPoint* points, int16_t count, int32_t mode, const ShapeStyle* style) override;
    void DrawEllipse(const ShortRect& rect, int32_t mode, const ShapeStyle* style) override;
    void DrawImageRows(const ImageRows& rows, ShortPoint origin) override;
    void Invalidate(const ShortRect& rect) override;
    // Brings the work image up to date and paints the window rectangle
    // from it, zoomed so that the whole page shows and never enlarged.
    int Update(const ShortRect* windowRect) override;
    // A 6 x 6 hollow blue square around the point.
    void DrawHandle(ShortPoint point) override;
    void EraseHandle(ShortPoint point) override;

    void SetWindow(HWND window) { window_ = window; }
    HWND GetWindow() const { return window_; }

    // Takes the window's DC and selects the raster operation, pen, brush
    // and clip region for the mode and style; false without a window or
    // DC. Every object made here is deleted by EndGdi.
    bool BeginGdi(int32_t mode, const ShapeStyle* style);
    void EndGdi();

private:
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    int previousRop_ = 0;
    HGDIOBJ previousBrush_ = nullptr;
    HGDIOBJ previousPen_ = nullptr;
    int32_t penMade_ = 0;
    int32_t brushMade_ = 0;
    HPEN pen_ = nullptr;
    HBRUSH brush_ = nullptr;
    HRGN clipRegion_ = nullptr;
};

// The screen view of one panel of a photo page. It remembers the core of
// the view that shows it and passes its notifications to that view's frame.
class PhotoPageScreenView : public TemplateScreenView {
public:
    PhotoPageScreenView(int16_t xResolution, int16_t yResolution);
    ~PhotoPageScreenView() override;

    void NotifyA(int32_t value) override;
    void NotifyB(int32_t value) override;
    void NotifyC(int32_t value) override;
    void SetTemplateDatabase(TemplateDatabase* database) override;
    virtual void SpareOperationA() {}
    virtual void SpareOperationB() {}

    void SetViewCore(PhotoPageViewCore* core) { core_ = core; }
    PhotoPageViewCore* GetViewCore() const { return core_; }

private:
    void PassNotification(int which, int32_t value);

    PhotoPageViewCore* core_ = nullptr;
};

// Where the photo-page views route the screen views' notifications: the
// frame of the view showing the core. Installed by the photo-page view.
using ScreenViewNotifier = void (*)(PhotoPageViewCore* core, int which, int32_t value);
void SetScreenViewNotifier(ScreenViewNotifier notifier);

// Makes the photo-page content build its panels on screen views.
void InstallPhotoPageScreenViews();
