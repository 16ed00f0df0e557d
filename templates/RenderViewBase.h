// What a template page draws through: one fixed set of drawing operations
// in page pixels (pixels of the page at the view's resolution), made once
// for an off-screen work image and once for a window. The base keeps the
// resolution, the scale from page to window pixels, the attached page and
// the clip of the latest clip operation.
#pragma once

#include <cstdint>

#include "services/Geometry.h"
#include "templates/ShapeStyle.h"

class TemplateDatabase;

// Pixel rows handed to DrawImageRows: the first (top) row and the step to
// the next; 24-bit rows hold red, green, blue, 32-bit rows a spare byte
// before them.
struct ImageRows {
    uint16_t width = 0;
    int16_t height = 0;
    int32_t rowBytes = 0;
    int16_t bitsPerPixel = 24;
    const uint8_t* firstRow = nullptr;
};

// Clip kinds.
constexpr int32_t kClipNone = 0;
constexpr int32_t kClipRect = 1;
constexpr int32_t kClipEllipse = 2;

class RenderViewBase {
public:
    RenderViewBase(int16_t xResolution, int16_t yResolution);
    virtual ~RenderViewBase();
    RenderViewBase(const RenderViewBase&) = delete;
    RenderViewBase& operator=(const RenderViewBase&) = delete;

    virtual void DrawLine(ShortPoint from, ShortPoint to, int32_t mode, const ShapeStyle* style) = 0;
    virtual void DrawRectangle(const ShortRect& rect, int32_t mode, const ShapeStyle* style) = 0;
    virtual void DrawPolygon(const ShortPoint* points, int16_t count, int32_t mode, const ShapeStyle* style) = 0;
    virtual void DrawEllipse(const ShortRect& rect, int32_t mode, const ShapeStyle* style) = 0;
    virtual void DrawEllipseEdge(const ShortRect& rect, int32_t mode, const ShapeStyle* style) = 0;
    virtual void DrawImageRows(const ImageRows& rows, ShortPoint origin) = 0;
    virtual void DrawMatFrame(const ShortRect& inner, const ShortRect& outer, int32_t ignored,
                              const ShapeStyle* style) = 0;
    virtual void DrawOvalMatFrame(const ShortRect& inner, const ShortRect& outer, int32_t ignored,
                                  const ShapeStyle* style) = 0;
    virtual void DrawShadowFrame(const ShortRect& rect, int32_t withLine, const ShapeStyle* style) = 0;
    virtual void DrawOvalShadowFrame(const ShortRect& rect, int32_t withLine, const ShapeStyle* style) = 0;
    // Eight bars around the corners: `thickness` reaching out from the
    // rectangle after `gap`, `length` along its edge.
    virtual void DrawCornerMarks(const ShortRect& rect, int32_t withLine, const ShapeStyle* style, int16_t thickness,
                                 int16_t length, int16_t gap) = 0;
    virtual void SetClipRect(const ShortRect& rect) = 0;
    virtual void SetClipEllipse(const ShortRect& rect, int32_t ignored) = 0;
    virtual void Invalidate(const ShortRect& rect) = 0;
    virtual int Update(const ShortRect* windowRect) = 0;
    virtual void DrawHandle(ShortPoint point) = 0;
    virtual void EraseHandle(ShortPoint point) = 0;
    virtual void NotifyA(int32_t value) = 0;
    virtual void NotifyB(int32_t value) = 0;
    virtual void NotifyC(int32_t value) = 0;
    virtual void FillRect(const ShortRect& rect, const uint8_t colour[3]) = 0;
    virtual void FillRectMasked(const ShortRect& rect, const uint8_t colour[3]) = 0;
    // Attaches a page; the page attached before is deleted.
    virtual void SetTemplateDatabase(TemplateDatabase* database);

    // Page to window pixels and back, each coordinate truncated toward 0.
    ShortPoint ToDevice(ShortPoint point) const;
    ShortRect RectToDevice(const ShortRect& rect) const;
    ShortPoint ToPage(ShortPoint point) const;
    ShortRect RectToPage(const ShortRect& rect) const;

    TemplateDatabase* GetTemplateDatabase() const { return database_; }
    int16_t GetXResolution() const { return xResolution_; }
    int16_t GetYResolution() const { return yResolution_; }
    int16_t GetPageWidth() const { return pageWidth_; }
    int16_t GetPageHeight() const { return pageHeight_; }
    int16_t GetPageWindowWidth() const { return pageWindowWidth_; }
    int16_t GetPageWindowHeight() const { return pageWindowHeight_; }
    const ShortRect& GetPageWindowRect() const { return pageWindowRect_; }
    int16_t GetWindowWidth() const { return windowWidth_; }
    int16_t GetWindowHeight() const { return windowHeight_; }
    void SetWindowSize(int16_t width, int16_t height)
    {
        windowWidth_ = width;
        windowHeight_ = height;
    }
    double GetXScale() const { return xScale_; }
    double GetYScale() const { return yScale_; }
    int32_t GetHandlesShown() const { return handlesShown_; }
    void SetHandlesShown(int32_t flag) { handlesShown_ = flag; }
    int16_t GetStatus() const { return status_; }
    int32_t GetClipKind() const { return clipKind_; }
    void SetClipKind(int32_t kind) { clipKind_ = kind; }
    const ShortRect& GetClipRect() const { return clipRect_; }
    int32_t GetOwnsDatabase() const { return ownsDatabase_; }
    void SetOwnsDatabase(int32_t flag) { ownsDatabase_ = flag; }

protected:
    int16_t xResolution_;
    int16_t yResolution_;
    int16_t windowWidth_ = 0;
    int16_t windowHeight_ = 0;
    int16_t pageWidth_ = 0;
    int16_t pageHeight_ = 0;
    int16_t pageWindowWidth_ = 0;
    int16_t pageWindowHeight_ = 0;
    ShortRect pageWindowRect_;
    double xScale_ = 1.0;
    double yScale_ = 1.0;
    ShortRect clipRect_;
    TemplateDatabase* database_ = nullptr;
    int32_t handlesShown_ = 0;
    int16_t status_ = 0;
    int32_t clipKind_ = kClipNone;
    int32_t ownsDatabase_ = 0;
};
