// The render view of a template page that draws into an off-screen 24-bit
// work image of the page's size: thumbnails, previews and printing draw
// through it, and the window views keep one for everything but feedback.
// Fills go tile by tile straight in the tiled memory; the work image's
// selection-mask plane is the clip mask of the masked fills, of the picture
// rows and of the shapes drawn by the shape rasteriser.
#pragma once

#include <cstdint>

#include "imaging/raster/PolyRenderer.h"
#include "templates/RenderViewBase.h"

struct ImageDescriptorRecord;
struct ImagePlaneDescriptor;
struct ImageWindowRecord;
struct TmmRegionBuffer;

class ITmplRenderView;

// Where the polygon filler's spans go: rows of one colour in the view's
// work image.
struct SpanSink {
    ITmplRenderView* view = nullptr;
    uint8_t colour[3] = {0, 0, 0};
};

// One point of an ellipse path.
struct EllipsePathPoint {
    float x = 0;
    float y = 0;
};

// The closed path of the ellipse over (left, top, right, bottom): a start
// point and four cubic arcs of three points each (first control, second
// control, end), starting on the left and running through the top, right
// and bottom. Pixel centres lie on whole coordinates.
struct EllipsePath {
    EllipsePathPoint start;
    EllipsePathPoint arcs[4][3];
};
EllipsePath MakeEllipsePath(const ShortRect& rect);

class ITmplRenderView : public RenderViewBase {
public:
    static constexpr uint16_t kBandBufferSize = 16384;
    // Bevel colours of the mat frames.
    static constexpr uint8_t kBevelLight = 200;
    static constexpr uint8_t kBevelDark = 75;
    // Darkened shadows lose this much in every channel.
    static constexpr int kShadowDarkening = 64;

    ITmplRenderView(int16_t xResolution, int16_t yResolution);
    ~ITmplRenderView() override;

    void DrawLine(ShortPoint from, ShortPoint to, int32_t mode, const ShapeStyle* style) override;
    void DrawRectangle(const ShortRect& rect, int32_t mode, const ShapeStyle* style) override;
    void DrawPolygon(const ShortPoint* points, int16_t count, int32_t mode, const ShapeStyle* style) override;
    void DrawEllipse(const ShortRect& rect, int32_t mode, const ShapeStyle* style) override;
    void DrawEllipseEdge(const ShortRect& rect, int32_t mode, const ShapeStyle* style) override;
    void DrawImageRows(const ImageRows& rows, ShortPoint origin) override;
    void DrawMatFrame(const ShortRect& inner, const ShortRect& outer, int32_t ignored,
                      const ShapeStyle* style) override;
    void DrawOvalMatFrame(const ShortRect& inner, const ShortRect& outer, int32_t ignored,
                          const ShapeStyle* style) override;
    void DrawShadowFrame(const ShortRect& rect, int32_t withLine, const ShapeStyle* style) override;
    void DrawOvalShadowFrame(const ShortRect& rect, int32_t withLine, const ShapeStyle* style) override;
    void DrawCornerMarks(const ShortRect& rect, int32_t withLine, const ShapeStyle* style, int16_t thickness,
                         int16_t length, int16_t gap) override;
    void SetClipRect(const ShortRect& rect) override;
    void SetClipEllipse(const ShortRect& rect, int32_t ignored) override;
    void Invalidate(const ShortRect& rect) override;
    int Update(const ShortRect* windowRect) override;
    void DrawHandle(ShortPoint point) override;
    void EraseHandle(ShortPoint point) override;
    void NotifyA(int32_t value) override;
    void NotifyB(int32_t value) override;
    void NotifyC(int32_t value) override;
    void FillRect(const ShortRect& rect, const uint8_t colour[3]) override;
    void FillRectMasked(const ShortRect& rect, const uint8_t colour[3]) override;
    // Attaches the page and makes the work image of its size; status -1
    // and no work image when that fails.
    void SetTemplateDatabase(TemplateDatabase* database) override;

    ImageDescriptorRecord* GetWorkImage() const { return workImage_; }
    ImageWindowRecord* GetWorkWindow() const { return workWindow_; }
    // Scales the page to fit a window of the size, never enlarging it.
    void FitToWindow(int16_t width, int16_t height);
    // The whole work image painted with the page background, then pending.
    void RedrawAll();

    // Building blocks of the drawing operations.
    void DrawBackground(const ShortRect& rect);
    void FillRectColour(const ShortRect& rect, const uint8_t colour[3], int useMask);
    void DarkenRect(const ShortRect& rect, int useMask);
    void DrawFrameBars(const ShortRect& rect, const uint8_t colour[3], int width);
    // Types 0 (raised) to 3 (sunken): which sides are light.
    void DrawBevel(const ShortRect& rect, int type);
    void DrawEllipseRing(const ShortRect& rect, int32_t mode, const ShapeStyle* style);
    void FillEllipse(const ShortRect& rect, SpanSink* sink);
    void FillEllipseBand(const ShortRect& outer, const ShortRect& inner, SpanSink* sink);

    int32_t IsPending() const { return pending_; }
    const ShortRect& GetPendingRect() const { return pendingRect_; }
    const ShortRect& GetLastBounds() const { return lastBounds_; }

    // The span routines of the polygon filler (their data is a SpanSink).
    static int SolidSpan(int32_t xStart, int32_t y, int32_t xEnd, void* sink, const uint8_t* opacity);
    static int PartialSpan(int32_t xStart, int32_t y, int32_t xEnd, void* sink, const uint8_t* opacity);

private:
    void FreeWorkImage();
    ImagePlaneDescriptor* WorkPlane() const;
    // The rectangle cut to the work image; false when nothing is left.
    bool ClipToWorkImage(ShortRect& rect) const;
    void RasterizeEllipse(const ShortRect& bounds, int kind, int outlined, int filled, int penTenths,
                          const uint8_t pen[3], const uint8_t fill[3], bool intoMask);
    void FillMaskPlane(const ShortRect& rect, uint8_t value);
    static void AddEllipseToPath(PolyRenderer& renderer, const ShortRect& rect);

    ImageDescriptorRecord* workImage_ = nullptr;
    ImageWindowRecord* workWindow_ = nullptr;
    int32_t pending_ = 0;
    ShortRect pendingRect_;
    uint16_t bandBufferSize_ = 0;
    ShortRect lastBounds_;
    TmmRegionBuffer* openRegion_ = nullptr;
    // The coverage row in force while a partial span is filled: one byte
    // per pixel from coverageLeft_.
    const uint8_t* coverage_ = nullptr;
    int32_t coverageLeft_ = 0;
};
