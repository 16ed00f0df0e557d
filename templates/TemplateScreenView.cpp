/*
 * Shows template pages in a window by two routes. Update refreshes the work image through the base
 * class and paints it zoomed to fit, while the Draw methods either pass a shape to the base class
 * or draw it on the window's DC. Direct drawing runs between BeginGdi and EndGdi, which share the
 * DC, pen, brush and clip region through members, so brackets cannot nest: a second BeginGdi ends
 * the first. The photo-page view adds a notification route through one process-wide callback and a
 * factory that builds panels on it.
 */
#include "templates/TemplateScreenView.h"

#include <algorithm>

#include "imagedoc/ImageDisplayRenderer.h"
#include "imagedoc/ImageZoom.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "templates/TemplateContent.h"
#include "templates/TemplateDatabase.h"

namespace {

// One notifier serves all PhotoPageScreenView objects; each call hands it the view's own core so
// that it can tell them apart.
ScreenViewNotifier g_notifier = nullptr;

ITmplRenderView* MakePhotoPageScreenView(int16_t xResolution, int16_t yResolution)
{
    return new PhotoPageScreenView(xResolution, yResolution);
}

COLORREF ColourOf(const uint8_t rgb[3]) { return RGB(rgb[0], rgb[1], rgb[2]); }

} // namespace

TemplateScreenView::TemplateScreenView(int16_t xResolution, int16_t yResolution)
    : ITmplRenderView(xResolution, yResolution)
{
    handlesShown_ = 1;
    clipKind_ = kClipNone;
}

TemplateScreenView::~TemplateScreenView()
{
    // A drawing cut short must not leave the DC or its objects behind.
    if (dc_ != nullptr)
        EndGdi();
}

bool TemplateScreenView::BeginGdi(int32_t mode, const ShapeStyle* style)
{
    if (dc_ != nullptr)
        EndGdi();
    if (window_ == nullptr)
        return false;
    dc_ = GetDC(window_);
    if (dc_ == nullptr)
        return false;
    // Feedback inverts the pixels under the pen, so drawing the same shape a second time removes
    // it without a repaint.
    previousRop_ = SetROP2(dc_, mode == kDrawFeedback ? R2_NOT : R2_COPYPEN);
    penMade_ = 0;
    brushMade_ = 0;
    pen_ = nullptr;
    brush_ = nullptr;
    if (mode != kDrawFeedback && style != nullptr) {
        pen_ = CreatePen(PS_SOLID, std::max(1, StyleDrawingWidth(*style)), ColourOf(style->lineColour));
        if (pen_ != nullptr) {
            penMade_ = 1;
            previousPen_ = SelectObject(dc_, pen_);
        } else {
            previousPen_ = SelectObject(dc_, GetStockObject(BLACK_PEN));
        }
        // Any fill mode other than none and solid becomes a diagonal hatch. When no brush is made,
        // the stock null brush leaves the inside of closed shapes untouched.
        if (style->fillMode != kFillNone) {
            LOGBRUSH description{};
            description.lbStyle = style->fillMode == kFillSolid ? BS_SOLID : BS_HATCHED;
            description.lbColor = ColourOf(style->fillColour);
            description.lbHatch = style->fillMode == kFillSolid ? 0 : HS_FDIAGONAL;
            brush_ = CreateBrushIndirect(&description);
        }
        if (brush_ != nullptr) {
            brushMade_ = 1;
            previousBrush_ = SelectObject(dc_, brush_);
        } else {
            previousBrush_ = SelectObject(dc_, GetStockObject(NULL_BRUSH));
        }
    } else {
        previousBrush_ = SelectObject(dc_, GetStockObject(NULL_BRUSH));
        previousPen_ = SelectObject(dc_, GetStockObject(BLACK_PEN));
    }
    // The clip rectangle is used as it is, in page pixels: pages on screen
    // are drawn 1:1 whenever they are edited.
    if (clipKind_ == kClipRect)
        clipRegion_ = CreateRectRgn(clipRect_.left, clipRect_.top, clipRect_.right, clipRect_.bottom);
    else if (clipKind_ == kClipEllipse)
        clipRegion_ = CreateEllipticRgn(clipRect_.left, clipRect_.top, clipRect_.right, clipRect_.bottom);
    // SelectClipRgn copies the region, so clipRegion_ is still owned here and EndGdi has to delete
    // it.
    if (clipRegion_ != nullptr)
        SelectClipRgn(dc_, clipRegion_);
    return true;
}

void TemplateScreenView::EndGdi()
{
    if (dc_ == nullptr)
        return;
    SetROP2(dc_, previousRop_);
    // The earlier objects go back first because a pen or brush must not be deleted while it is
    // selected into a DC.
    SelectObject(dc_, previousBrush_);
    SelectObject(dc_, previousPen_);
    if (penMade_ != 0 && pen_ != nullptr)
        DeleteObject(pen_);
    if (brushMade_ != 0 && brush_ != nullptr)
        DeleteObject(brush_);
    // A window with its own DC keeps the clip from one GetDC to the next, so it is reset before
    // release.
    if (clipRegion_ != nullptr)
        SelectClipRgn(dc_, nullptr);
    ReleaseDC(window_, dc_);
    if (clipRegion_ != nullptr)
        DeleteObject(clipRegion_);
    dc_ = nullptr;
    pen_ = nullptr;
    brush_ = nullptr;
    clipRegion_ = nullptr;
    penMade_ = brushMade_ = 0;
    previousBrush_ = previousPen_ = nullptr;
}

void TemplateScreenView::DrawLine(ShortPoint from, ShortPoint to, int32_t mode, const ShapeStyle* style)
{
    // Lines go to the window in all modes and skip the work image, so painting from that image
    // later does not bring them back.
    if (!BeginGdi(mode, style))
        return;
    const ShortPoint a = ToDevice(from);
    const ShortPoint b = ToDevice(to);
    MoveToEx(dc_, a.x, a.y, nullptr);
    LineTo(dc_, b.x, b.y);
    EndGdi();
}

void TemplateScreenView::DrawPolygon(const ShortPoint* points, int16_t count, int32_t mode, const ShapeStyle* style)
{
    if (mode != kDrawFeedback && style != nullptr) {
        ITmplRenderView::DrawPolygon(points, count, mode, style);
        return;
    }
    if (points == nullptr || count <= 0 || !BeginGdi(mode, style))
        return;
    const ShortPoint first = ToDevice(points[0]);
    MoveToEx(dc_, first.x, first.y, nullptr);
    // The path stays open: no line joins the last point to the first, so a closed outline needs
    // its first point repeated at the end of the array.
    for (int16_t i = 1; i < count; ++i) {
        const ShortPoint p = ToDevice(points[i]);
        LineTo(dc_, p.x, p.y);
    }
    EndGdi();
}

void TemplateScreenView::DrawRectangle(const ShortRect& rect, int32_t mode, const ShapeStyle* style)
{
    // Width is measured before RectToDevice and height is not considered: a styled rectangle 9
    // wide is drawn on the window, one 10 wide goes to the base class.
    if (mode != kDrawFeedback && style != nullptr && rect.right - rect.left > 9) {
        ITmplRenderView::DrawRectangle(rect, mode, style);
        return;
    }
    if (!BeginGdi(mode, style))
        return;
    const ShortRect r = RectToDevice(rect);
    Rectangle(dc_, r.left, r.top, r.right, r.bottom);
    EndGdi();
}

void TemplateScreenView::DrawEllipse(const ShortRect& rect, int32_t mode, const ShapeStyle* style)
{
    if (mode != kDrawFeedback && style != nullptr) {
        ITmplRenderView::DrawEllipse(rect, mode, style);
        return;
    }
    if (!BeginGdi(mode, style))
        return;
    const ShortRect r = RectToDevice(rect);
    Ellipse(dc_, r.left, r.top, r.right, r.bottom);
    EndGdi();
}

void TemplateScreenView::DrawImageRows(const ImageRows& rows, ShortPoint origin)
{
    ITmplRenderView::DrawImageRows(rows, origin);
}

void TemplateScreenView::DrawHandle(ShortPoint point)
{
    ShapeStyle style;
    style.lineWidth = 256;
    style.lineColour[0] = 0;
    style.lineColour[1] = 0;
    style.lineColour[2] = 255;
    style.fillMode = kFillNone;
    if (!BeginGdi(kDrawNormal, &style))
        return;
    const ShortPoint p = ToDevice(point);
    // Rectangle leaves out its right and bottom edges, so with a one-pixel pen and p.x = 100 the
    // square covers 97 to 102.
    Rectangle(dc_, p.x - 3, p.y - 3, p.x + 3, p.y + 3);
    EndGdi();
}

void TemplateScreenView::EraseHandle(ShortPoint point)
{
    if (window_ == nullptr)
        return;
    // Nothing is drawn here: the square is marked for repainting and the handle disappears with
    // the next paint. The extent must match DrawHandle, or parts of the outline stay.
    const ShortPoint p = ToDevice(point);
    const RECT area{p.x - 3, p.y - 3, p.x + 3, p.y + 3};
    InvalidateRect(window_, &area, TRUE);
}

void TemplateScreenView::Invalidate(const ShortRect& rect)
{
    ITmplRenderView::Invalidate(rect);
    if (window_ == nullptr)
        return;
    const ShortRect r = RectToDevice(rect);
    const RECT area{r.left, r.top, r.right, r.bottom};
    InvalidateRect(window_, &area, TRUE);
}

int TemplateScreenView::Update(const ShortRect* windowRect)
{
    ITmplRenderView::Update(windowRect);
    ImageWindowRecord* work = GetWorkWindow();
    ImageDescriptorRecord* image = GetWorkImage();
    if (work == nullptr || image == nullptr || image->width <= 0 || image->height <= 0)
        return 1;

    // The zoom that shows the whole page, never above 1:1.
    const int32_t ww = windowWidth_;
    const int32_t wh = windowHeight_;
    const int32_t iw = image->width;
    const int32_t ih = image->height;
    int32_t numerator = ww;
    int32_t denominator = iw;
    // The smaller ratio limits the fit. For a 1000 x 1500 page in an 800 x 600 window, 800/1000 is
    // not below 600/1500, so the zoom is 600/1500 and the page shows at 400 x 600.
    if (!(static_cast<double>(ww) / iw < static_cast<double>(wh) / ih)) {
        numerator = wh;
        denominator = ih;
    }
    // A page that already fits stays at 1:1, and a window with no size yet also lands here instead
    // of giving a zero zoom.
    if (numerator <= 0 || numerator >= denominator)
        numerator = denominator = 1;
    work->window = window_;
    work->dc = nullptr;
    work->zoomNumerator = static_cast<int16_t>(numerator);
    work->zoomDenominator = static_cast<int16_t>(denominator);
    work->zoomCode = ZoomCodeFor(numerator, denominator);
    work->zoomedWidth = iw * numerator / denominator;
    work->zoomedHeight = ih * numerator / denominator;
    const int32_t shownWidth = std::min<int32_t>(ww, work->zoomedWidth);
    const int32_t shownHeight = std::min<int32_t>(wh, work->zoomedHeight);
    work->visible = LongRect(0, 0, shownWidth, shownHeight);
    work->clientRect = ShortRect(0, 0, static_cast<int16_t>(shownWidth), static_cast<int16_t>(shownHeight));
    work->offsetByClient = 0;

    // Without a window or a rectangle only the work window's geometry is set up; nothing is
    // painted.
    if (window_ != nullptr && windowRect != nullptr) {
        RealizeViewPalette(work);
        const int32_t previous = SetRedrawInterruptible(0);
        ShortRect area = *windowRect;
        ImageDisplayRenderer(work, &area);
        SetRedrawInterruptible(previous);
        // Handles are not part of the work image, so the paint above covers them and they have to
        // be drawn again.
        if (database_ != nullptr)
            database_->ShowSelectionHandles();
    }
    return 1;
}

// ---- PhotoPageScreenView --------------------------------------------------------

PhotoPageScreenView::PhotoPageScreenView(int16_t xResolution, int16_t yResolution)
    : TemplateScreenView(xResolution, yResolution)
{
}

PhotoPageScreenView::~PhotoPageScreenView() = default;

void PhotoPageScreenView::SetTemplateDatabase(TemplateDatabase* database)
{
    TemplateScreenView::SetTemplateDatabase(database);
}

void PhotoPageScreenView::PassNotification(int which, int32_t value)
{
    if (core_ != nullptr && g_notifier != nullptr)
        g_notifier(core_, which, value);
}

// The numbers 0, 1 and 2 tell the notifier which of the three methods was called.
void PhotoPageScreenView::NotifyA(int32_t value) { PassNotification(0, value); }
void PhotoPageScreenView::NotifyB(int32_t value) { PassNotification(1, value); }
void PhotoPageScreenView::NotifyC(int32_t value) { PassNotification(2, value); }

void SetScreenViewNotifier(ScreenViewNotifier notifier) { g_notifier = notifier; }

void InstallPhotoPageScreenViews() { SetPanelViewFactory(MakePhotoPageScreenView); }
