/*
 * Draws a photo page off screen into a 24-bit work image held in tiled memory, with a mask plane
 * beside the colours. SetTemplateDatabase must succeed before anything can be drawn: it makes the
 * image at the page's size, and without it the drawing methods find no plane and return.
 * Invalidate gathers the area to redraw; Update then has the database render the background and,
 * over it, the items. Straight shapes come down to FillRectColour or DarkenRect, which walk the
 * tiles with a piece function, while ovals go through the shape rasterizer or arrive as spans from
 * PolyRenderer. The clip methods write the mask plane, so a clip has to be set before the masked
 * drawing that depends on it.
 */
#include "templates/TmplRenderView.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/raster/ShapeRasterizer.h"
#include "imaging/raster/TmmShapeTarget.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImageWindowSetup.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Dialogs.h"
#include "services/ProgressWindow.h"
#include "templates/TemplateDatabase.h"

namespace {

int16_t S16(int value) { return static_cast<int16_t>(value); }

// A negative `by` grows the rectangle. Nothing stops the sides from crossing: a rectangle 6 wide
// deflated by 4 has its right edge 2 pixels left of its left edge.
ShortRect Deflated(const ShortRect& rect, int by)
{
    return ShortRect(S16(rect.left + by), S16(rect.top + by), S16(rect.right - by), S16(rect.bottom - by));
}

// Restores the tiled memory's current image when a scope ends.
class CurrentTmmImageKeeper {
public:
    CurrentTmmImageKeeper() : saved_(TmmGetCurrentImage()) {}
    ~CurrentTmmImageKeeper()
    {
        // With no image current at the start there is nothing to restore, and the image selected
        // inside the scope stays current.
        if (saved_ > 0)
            TmmSelectImage(saved_);
    }
    // A copy would select the saved image a second time when it goes out of scope.
    CurrentTmmImageKeeper(const CurrentTmmImageKeeper&) = delete;
    CurrentTmmImageKeeper& operator=(const CurrentTmmImageKeeper&) = delete;

private:
    int16_t saved_;
};

// A fill of one colour, optionally through the mask byte in front of each
// pixel, optionally through a coverage row.
struct ColourFill {
    uint8_t colour[3];
    const uint8_t* coverage; // null, or one byte per pixel from coverageLeft
    int32_t coverageLeft;
};

// Weights run in 256ths, so a weight of 0 leaves the old value exactly, but 255 falls just short
// of the new one: value 200 over 100 gives (200 * 255 + 1 * 100) >> 8 = 199. The masked pieces
// therefore treat 255 as a case of its own.
inline uint8_t Blend(int value, int old, int weight)
{
    return static_cast<uint8_t>((value * weight + (256 - weight) * old) >> 8);
}

int FillPiece(uint8_t* piece, const ShortRect& rect, int rowBytes, void* user)
{
    const auto* fill = static_cast<const ColourFill*>(user);
    const int width = rect.right - rect.left;
    const uint8_t r = fill->colour[0], g = fill->colour[1], b = fill->colour[2];
    for (int y = rect.top; y < rect.bottom; ++y, piece += rowBytes) {
        uint8_t* p = piece;
        if (fill->coverage != nullptr) {
            // The tile walk may hand over a piece that begins right of the span's first pixel, so
            // the coverage index is taken from the piece's own left edge. The same coverage row
            // serves every row of the piece, which is why coverage goes with areas one pixel high.
            const uint8_t* m = fill->coverage + (rect.left - fill->coverageLeft);
            for (int x = 0; x < width; ++x, p += 3) {
                const int w = m[x];
                p[0] = Blend(r, p[0], w);
                p[1] = Blend(g, p[1], w);
                p[2] = Blend(b, p[2], w);
            }
        } else {
            for (int x = 0; x < width; ++x, p += 3) {
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
        }
    }
    return 0;
}

// Pieces of mask, red, green, blue.
int FillMaskedPiece(uint8_t* piece, const ShortRect& rect, int rowBytes, void* user)
{
    const auto* fill = static_cast<const ColourFill*>(user);
    const int width = rect.right - rect.left;
    for (int y = rect.top; y < rect.bottom; ++y, piece += rowBytes) {
        uint8_t* p = piece;
        for (int x = 0; x < width; ++x, p += 4) {
            // The mask byte is only read: 0 keeps the pixel, 255 stores the colour exactly, and
            // values between mix the two at the edge of a clip.
            const int m = p[0];
            if (m == 0)
                continue;
            for (int c = 0; c < 3; ++c)
                p[1 + c] = m == 255 ? fill->colour[c] : Blend(fill->colour[c], p[1 + c], m);
        }
    }
    return 0;
}

// Clamped so that dark values do not wrap round: 200 becomes 136, while 50 becomes 0.
inline uint8_t Darkened(int value) { return static_cast<uint8_t>(value > 64 ? value - 64 : 0); }

int DarkenPiece(uint8_t* piece, const ShortRect& rect, int rowBytes, void*)
{
    // All three channels are treated alike, so the row is handled as plain bytes.
    const int bytes = (rect.right - rect.left) * 3;
    for (int y = rect.top; y < rect.bottom; ++y, piece += rowBytes)
        for (int i = 0; i < bytes; ++i)
            piece[i] = Darkened(piece[i]);
    return 0;
}

int DarkenMaskedPiece(uint8_t* piece, const ShortRect& rect, int rowBytes, void*)
{
    const int width = rect.right - rect.left;
    for (int y = rect.top; y < rect.bottom; ++y, piece += rowBytes) {
        uint8_t* p = piece;
        for (int x = 0; x < width; ++x, p += 4) {
            const int m = p[0];
            if (m == 0)
                continue;
            // The blend is between the pixel and its own darkened value: 200 under mask 128 gives
            // (136 * 128 + 128 * 200) >> 8 = 168, about half the full step of 64.
            for (int c = 1; c <= 3; ++c)
                p[c] = m == 255 ? Darkened(p[c]) : Blend(Darkened(p[c]), p[c], m);
        }
    }
    return 0;
}

// The control point of an arc from `a` toward the corner `c`.
float ControlTowards(float a, float c) { return a + ((c - a) * 141.0f + 128.0f) / 256.0f; }

} // namespace

// Builds the oval from four cubic curves whose control points lie 141/256, about 0.55, of the way
// from each end point to the corner, the usual approximation of a quarter ellipse. The bounds are
// moved by half a pixel because pixel centres sit on whole coordinates: a rectangle from 0 to 10
// becomes -0.5 to 9.5, with its centre at 4.5.
EllipsePath MakeEllipsePath(const ShortRect& rect)
{
    const float l = rect.left - 0.5f, t = rect.top - 0.5f, r = rect.right - 0.5f, b = rect.bottom - 0.5f;
    const float cx = (l + r) / 2, cy = (t + b) / 2;
    // From the left through the top, right and bottom, each arc around its
    // corner of the bounding box.
    const EllipsePathPoint points[5] = {{l, cy}, {cx, t}, {r, cy}, {cx, b}, {l, cy}};
    const EllipsePathPoint corners[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    EllipsePath path;
    path.start = points[0];
    // Arc i runs from point i to point i + 1 and bends toward corner i. The fifth point repeats
    // the first, which closes the path.
    for (int i = 0; i < 4; ++i) {
        const EllipsePathPoint& p = points[i];
        const EllipsePathPoint& q = points[i + 1];
        const EllipsePathPoint& c = corners[i];
        path.arcs[i][0] = {ControlTowards(p.x, c.x), ControlTowards(p.y, c.y)};
        path.arcs[i][1] = {ControlTowards(q.x, c.x), ControlTowards(q.y, c.y)};
        path.arcs[i][2] = q;
    }
    return path;
}

ITmplRenderView::ITmplRenderView(int16_t xResolution, int16_t yResolution)
    : RenderViewBase(xResolution, yResolution)
{
}

ITmplRenderView::~ITmplRenderView() { FreeWorkImage(); }

// Can be called at any time and more than once, since each pointer is cleared after its release.
// The window record goes first because it refers to the image. SetTemplateDatabase also relies on
// this for its failure paths, where only part of the set exists.
void ITmplRenderView::FreeWorkImage()
{
    if (workWindow_ != nullptr) {
        ReleaseWindowImage(workWindow_);
        FreeImageWindowRecord(workWindow_);
        workWindow_ = nullptr;
    }
    if (workImage_ != nullptr) {
        // A work image whose window could not be made still holds pixels.
        if (workImage_->planes[0].tmmImage > 0)
            FreeImagePixels(&workImage_->planes[0], 0, workImage_->serial);
        FreeImageDescriptor(workImage_);
        workImage_ = nullptr;
    }
}

// Starts over with a new work image for the database's page. A null database, a page without size
// or a failed allocation leaves status_ at -1, no work image and nothing pending.
void ITmplRenderView::SetTemplateDatabase(TemplateDatabase* database)
{
    FreeWorkImage();
    RenderViewBase::SetTemplateDatabase(database);
    handlesShown_ = 1;
    clipKind_ = kClipNone;
    pending_ = 0;
    status_ = 0;

    const int16_t width = database != nullptr ? database->GetPageWidth() : 0;
    const int16_t height = database != nullptr ? database->GetPageHeight() : 0;
    ImageDescriptorRecord* image = width > 0 && height > 0 ? AllocateImageDescriptor() : nullptr;
    if (image == nullptr) {
        status_ = -1;
        return;
    }
    image->xResolution = static_cast<uint16_t>(xResolution_);
    image->yResolution = static_cast<uint16_t>(yResolution_);
    image->width = width;
    image->height = height;
    if (xResolution_ > 0)
        image->widthTwips = static_cast<int32_t>(width) * 1440 / xResolution_;
    if (yResolution_ > 0)
        image->heightTwips = static_cast<int32_t>(height) * 1440 / yResolution_;
    image->type = kImageTypeRgb;
    image->depth = 24;
    // Stored before the planes are allocated so that FreeWorkImage can clean up if that fails.
    workImage_ = image;
    if (AllocateNewImagePlanes(image) != 0) {
        FreeWorkImage();
        status_ = -1;
        return;
    }
    // A work image is no document: it takes no title number.
    image->untitledNumber = 0;
    ImageWindowRecord* window = AllocateImageWindowRecord();
    if (window == nullptr) {
        FreeWorkImage();
        status_ = -1;
        return;
    }
    window->image = image;
    window->viewMask = kViewAllColorChannels;
    workWindow_ = window;
    // The active window is noted before the zoom is set up and put back afterwards, so the
    // off-screen window does not take its place.
    ImageWindowRecord* active = GetActiveImageWindow();
    InitWindowZoom(window);
    SetActiveImageWindow(active);

    pending_ = 1;
    // Pending with an empty rectangle stands for the whole page: Update widens it to the full work
    // image.
    pendingRect_ = ShortRect();
    bandBufferSize_ = kBandBufferSize;
    openRegion_ = nullptr;
    pageWidth_ = image->width;
    pageHeight_ = image->height;
}

// Null means there is nothing to draw on; the drawing methods test for it and return quietly.
ImagePlaneDescriptor* ITmplRenderView::WorkPlane() const
{
    return workImage_ != nullptr && workImage_->planes[0].tmmImage > 0 ? &workImage_->planes[0] : nullptr;
}

// Cuts the caller's rectangle down in place, and returns false when nothing of it is left or there
// is no work image.
bool ITmplRenderView::ClipToWorkImage(ShortRect& rect) const
{
    if (workImage_ == nullptr)
        return false;
    return rect.IntersectWith(ShortRect(0, 0, workImage_->width, workImage_->height)) != 0;
}

// Chooses one scale for both directions so that the whole page fits, never enlarging it. For a
// page of 400 x 600 in a window of 200 x 150, rx is 128 and ry is 64, so the height decides and
// the scale is 150 / 600 = 0.25.
void ITmplRenderView::FitToWindow(int16_t width, int16_t height)
{
    if (database_ == nullptr || pageWidth_ <= 0 || pageHeight_ <= 0)
        return;
    uint16_t rx = static_cast<uint16_t>(static_cast<int32_t>(width) * 256 / pageWidth_);
    uint16_t ry = static_cast<uint16_t>(static_cast<int32_t>(height) * 256 / pageHeight_);
    // The ratios in 256ths only decide which side limits the page; the scale itself is computed
    // afresh as a double, so their rounding does not reach it. 256 means the page already fits in
    // that direction.
    rx = std::min<uint16_t>(rx, 256);
    ry = std::min<uint16_t>(ry, 256);
    double scale;
    if (ry < rx)
        scale = static_cast<double>(height) / pageHeight_;
    else if (rx == 256)
        scale = 1.0;
    else
        scale = static_cast<double>(width) / pageWidth_;
    xScale_ = yScale_ = scale;
    const ShortPoint size = ToDevice(ShortPoint(database_->GetPageWidth(), database_->GetPageHeight()));
    pageWindowWidth_ = size.x;
    pageWindowHeight_ = size.y;
    pageWindowRect_ = ShortRect(0, 0, size.x, size.y);
}

void ITmplRenderView::RedrawAll()
{
    // The background is rendered here at once because DrawBackground leaves out pages with a
    // background picture. The items wait for the next Update.
    if (database_ != nullptr)
        database_->RenderPageBackground(this, nullptr);
    Invalidate(ShortRect(0, 0, pageWidth_, pageHeight_));
}

// ---- Pending area --------------------------------------------------------------

void ITmplRenderView::Invalidate(const ShortRect& rect)
{
    // Areas waiting for the same update grow into one bounding rectangle: (0, 0, 10, 10) and (50,
    // 50, 60, 60) become (0, 0, 60, 60). Once Update has run, the old rectangle is stale and is
    // replaced instead.
    if (pending_ != 0)
        pendingRect_.UnionWith(rect);
    else
        pendingRect_ = rect;
    pending_ = 1;
}

// Returns 1 when nothing is pending, otherwise the result of DrawItems. The argument is ignored;
// the area comes from Invalidate alone.
int ITmplRenderView::Update(const ShortRect*)
{
    if (pending_ == 0)
        return 1;
    ShortRect area = pendingRect_;
    if (area.IsEmpty() && workImage_ != nullptr)
        area = ShortRect(0, 0, workImage_->width, workImage_->height);
    UpdateProgress(kProgressBegin, 0);
    // The background goes first, since the items are drawn over it.
    DrawBackground(area);
    const int result = database_ != nullptr ? database_->DrawItems(&area) : 1;
    // Cleared whatever DrawItems returned, and only after it, so an Invalidate made while the
    // items are drawn does not call for another pass.
    pending_ = 0;
    UpdateProgress(kProgressEnd, 0);
    return result;
}

void ITmplRenderView::DrawBackground(const ShortRect& rect)
{
    if (database_ == nullptr || database_->HasBackgroundPicture() != 0)
        return;
    ShortRect area = rect;
    if (!ClipToWorkImage(area))
        return;
    database_->RenderPageBackground(this, &area);
}

// ---- Fills ---------------------------------------------------------------------

void ITmplRenderView::FillRectColour(const ShortRect& rect, const uint8_t colour[3], int useMask)
{
    ImagePlaneDescriptor* plane = WorkPlane();
    ShortRect area = rect;
    if (plane == nullptr || !ClipToWorkImage(area))
        return;
    // Coverage is used by unmasked fills only. It is set just for the length of a PartialSpan
    // call, so other fills find null here and store the colour outright.
    ColourFill fill{{colour[0], colour[1], colour[2]}, useMask ? nullptr : coverage_, coverageLeft_};
    // The plane selection has to match the piece function: with the mask plane a pixel takes four
    // bytes, with 0x07 only the three colour bytes.
    if (useMask)
        ForEachImageTile(plane, area, 1, kRegionStoredLayout, kViewAllColorChannels & 0xFF, FillMaskedPiece, &fill);
    else
        ForEachImageTile(plane, area, 1, kRegionStoredLayout, 0x07, FillPiece, &fill);
}

void ITmplRenderView::FillRect(const ShortRect& rect, const uint8_t colour[3])
{
    ShortRect area = rect;
    if (area.IntersectWith(ShortRect(0, 0, pageWidth_, pageHeight_)))
        FillRectColour(area, colour, 0);
}

void ITmplRenderView::FillRectMasked(const ShortRect& rect, const uint8_t colour[3])
{
    ShortRect area = rect;
    if (area.IntersectWith(ShortRect(0, 0, pageWidth_, pageHeight_)))
        FillRectColour(area, colour, 1);
}

// Darkens what is already there instead of painting, so it belongs after the background and must
// touch each pixel only once: a second pass would take off another 64.
void ITmplRenderView::DarkenRect(const ShortRect& rect, int useMask)
{
    ImagePlaneDescriptor* plane = WorkPlane();
    ShortRect area = rect;
    if (plane == nullptr || !ClipToWorkImage(area))
        return;
    if (useMask)
        ForEachImageTile(plane, area, 1, kRegionStoredLayout, kViewAllColorChannels & 0xFF, DarkenMaskedPiece,
                         nullptr);
    else
        ForEachImageTile(plane, area, 1, kRegionStoredLayout, 0x07, DarkenPiece, nullptr);
}

// ---- Rectangles and frames ------------------------------------------------------

void ITmplRenderView::DrawLine(ShortPoint, ShortPoint, int32_t, const ShapeStyle*) {}

// Draws the frame inside the rectangle. One too small to keep a hole is filled whole: with w at 2,
// a width of 4 is filled, while 5 leaves one open column. The bars overlap at the corners, which
// does no harm as they store one solid colour.
void ITmplRenderView::DrawFrameBars(const ShortRect& rect, const uint8_t colour[3], int w)
{
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width > 2 * w && height > 2 * w) {
        FillRect(ShortRect(rect.left, rect.top, rect.right, S16(rect.top + w)), colour);
        FillRect(ShortRect(rect.left, S16(rect.bottom - w), rect.right, rect.bottom), colour);
        FillRect(ShortRect(rect.left, rect.top, S16(rect.left + w), rect.bottom), colour);
        FillRect(ShortRect(S16(rect.right - w), rect.top, rect.right, rect.bottom), colour);
    } else {
        FillRect(rect, colour);
    }
}

// Feedback drawing, line styles other than plain and double, and rectangles narrower than 10
// pixels are passed over, and then lastBounds_ keeps its old value too.
void ITmplRenderView::DrawRectangle(const ShortRect& rect, int32_t mode, const ShapeStyle* style)
{
    if (style == nullptr || (style->lineStyle != kLinePlain && style->lineStyle != kLineDouble) ||
        mode == kDrawFeedback || rect.right - rect.left < 10)
        return;
    lastBounds_ = rect;
    // The fill covers the full rectangle, so the line has to come after it.
    if (style->fillMode == kFillSolid)
        FillRect(rect, style->fillColour);
    const int w = StyleDrawingWidth(*style);
    DrawFrameBars(rect, style->lineColour, w);
    // The second line starts two pixels inside the first: with w at 3 the outer line takes pixels
    // 0 to 2 from the edge, 3 and 4 stay open, and the inner line takes 5 and 6.
    if (style->lineStyle == kLineDouble)
        DrawFrameBars(Deflated(rect, w + 2), style->lineColour, 2);
}

void ITmplRenderView::DrawPolygon(const ShortPoint*, int16_t, int32_t, const ShapeStyle*)
{
    AfxMessageBox("ITmplRenderView::DrawPolygon", MB_OK | MB_ICONWARNING);
}

// Draws a two-pixel edge around the outside of the rectangle. Type 0 has light top and left sides
// and looks raised; type 3 is the reverse and looks sunken; types 1 and 2 light the top and right
// or the left and bottom.
void ITmplRenderView::DrawBevel(const ShortRect& rect, int type)
{
    const uint8_t light[3] = {kBevelLight, kBevelLight, kBevelLight};
    const uint8_t dark[3] = {kBevelDark, kBevelDark, kBevelDark};
    const uint8_t* top = type == 0 || type == 1 ? light : dark;
    const uint8_t* left = type == 0 || type == 2 ? light : dark;
    const uint8_t* bottom = type == 2 || type == 3 ? light : dark;
    const uint8_t* right = type == 1 || type == 3 ? light : dark;
    const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    FillRect(ShortRect(S16(l - 2), S16(t - 2), S16(r + 2), S16(t)), top);
    FillRect(ShortRect(S16(l - 2), S16(t - 2), S16(l), S16(b + 2)), left);
    // The bottom and right sides are laid one pixel line at a time, the inner line starting one
    // pixel later than the outer, so that they meet the left and top sides in a slanted joint. The
    // right side comes last and owns the bottom right corner.
    FillRect(ShortRect(S16(l - 1), S16(b), S16(r + 2), S16(b + 1)), bottom);
    FillRect(ShortRect(S16(l - 2), S16(b + 1), S16(r + 2), S16(b + 2)), bottom);
    FillRect(ShortRect(S16(r), S16(t - 1), S16(r + 1), S16(b + 2)), right);
    FillRect(ShortRect(S16(r + 1), S16(t - 2), S16(r + 2), S16(b + 2)), right);
}

void ITmplRenderView::DrawMatFrame(const ShortRect& inner, const ShortRect& outer, int32_t, const ShapeStyle* style)
{
    if (style == nullptr)
        return;
    const uint8_t* c = style->lineColour;
    // The side pieces span only the inner height, while the top and bottom pieces take the full
    // width, so the four cover the mat without overlapping.
    FillRect(ShortRect(outer.left, inner.top, inner.left, inner.bottom), c);
    FillRect(ShortRect(inner.right, inner.top, outer.right, inner.bottom), c);
    FillRect(ShortRect(outer.left, inner.bottom, outer.right, outer.bottom), c);
    FillRect(ShortRect(outer.left, outer.top, outer.right, inner.top), c);
    // The inner bevel lies on the mat itself, just outside `inner`, and would be painted over if
    // it came before the mat. Sunken inside and raised outside makes the mat stand out.
    DrawBevel(inner, 3);
    DrawBevel(outer, 0);
}

void ITmplRenderView::DrawShadowFrame(const ShortRect& rect, int32_t withLine, const ShapeStyle* style)
{
    if (withLine != 0 && style != nullptr)
        DrawFrameBars(rect, style->lineColour, 2);
    // The shadow is 8/72 of an inch deep, rounded to the nearest pixel: at 96 to the inch, (768 +
    // 36) / 72 gives 11.
    const int s = (xResolution_ * 8 + 36) / 72;
    // The bottom strip stops at the rectangle's right edge and the right strip takes the corner,
    // because a corner in both would be darkened twice.
    DarkenRect(ShortRect(S16(rect.left + s), rect.bottom, rect.right, S16(rect.bottom + s)), 0);
    DarkenRect(ShortRect(rect.right, S16(rect.top + s), S16(rect.right + s), S16(rect.bottom + s)), 0);
}

void ITmplRenderView::DrawOvalShadowFrame(const ShortRect& rect, int32_t withLine, const ShapeStyle* style)
{
    const int s = (xResolution_ * 8 + 36) / 72;
    ShortRect shadow = rect;
    shadow.Offset(S16(s), S16(s));
    // The mask first holds the shifted oval, so that DarkenRect touches only the shadow. It is
    // then set again to the oval itself, and that is the clip the caller is left with.
    SetClipEllipse(shadow, 0);
    DarkenRect(shadow, 1);
    SetClipEllipse(rect, 0);
    if (withLine != 0 && style != nullptr) {
        // The width is changed on a copy, as the style belongs to the caller.
        ShapeStyle outline = *style;
        outline.lineWidth = 512;
        DrawEllipse(rect, 0, &outline);
    }
}

void ITmplRenderView::DrawCornerMarks(const ShortRect& rect, int32_t withLine, const ShapeStyle* style, int16_t t,
                                      int16_t n, int16_t g)
{
    static const uint8_t kNoStyleColour[3] = {1, 1, 1};
    const uint8_t* colour = style != nullptr ? style->lineColour : kNoStyleColour;
    if (withLine != 0 && style != nullptr)
        DrawFrameBars(rect, colour, 2);
    const int L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    // Two bars for each corner, outside the rectangle: `t` thick, `n` long and `g` away from the
    // edge. With left and top at 100, t 2, n 20 and g 5, the first bar covers x 93 to 95 and y 100
    // to 120.
    const ShortRect bars[8] = {
        {S16(L - g - t), S16(T), S16(L - g), S16(T + n)},
        {S16(L), S16(T - g - t), S16(L + n), S16(T - g)},
        {S16(R - n), S16(T - g - t), S16(R), S16(T - g)},
        {S16(R + g), S16(T), S16(R + g + t), S16(T + n)},
        {S16(R + g), S16(B - n), S16(R + g + t), S16(B)},
        {S16(R - n), S16(B + g), S16(R), S16(B + g + t)},
        {S16(L), S16(B + g), S16(L + n), S16(B + g + t)},
        {S16(L - g - t), S16(B - n), S16(L - g), S16(B)},
    };
    for (const ShortRect& bar : bars)
        FillRect(bar, colour);
}

// ---- Ellipses ---------------------------------------------------------------------

void ITmplRenderView::RasterizeEllipse(const ShortRect& bounds, int kind, int outlined, int filled, int penTenths,
                                       const uint8_t pen[3], const uint8_t fill[3], bool intoMask)
{
    ImagePlaneDescriptor* plane = WorkPlane();
    if (plane == nullptr)
        return;
    // Drawing through the target may change the current tiled image, so the caller's is put back
    // on return.
    CurrentTmmImageKeeper keep;
    ShapeDescription shape;
    shape.kind = kind;
    shape.bounds = bounds;
    shape.outlined = outlined;
    shape.solidFill = filled;
    shape.penWidth = static_cast<int16_t>(penTenths);
    std::memcpy(shape.penColour, pen, 3);
    std::memcpy(shape.fillColour, fill, 3);
    TmmShapeTarget target(plane->tmmImage, kImageTypeRgb, static_cast<uint16_t>(xResolution_));
    RasterizeShape(target, shape, intoMask);
}

void ITmplRenderView::DrawEllipse(const ShortRect& rect, int32_t mode, const ShapeStyle* style)
{
    if (mode == kDrawFeedback || style == nullptr)
        return;
    lastBounds_ = rect;
    const int w = StyleDrawingWidth(*style);
    // Moved in by half the line width so that a line centred on the bounds stays within `rect`: a
    // width of 4 moves them in by 2. The pen width is handed on in tenths of a pixel, hence w *
    // 10.
    ShortRect bounds = Deflated(rect, w / 2);
    RasterizeEllipse(bounds, kShapeEllipse, 1, style->fillMode == kFillSolid ? 1 : 0, w * 10, style->lineColour,
                     style->fillColour, false);
    if (style->lineStyle == kLineDouble) {
        bounds = Deflated(bounds, w + 2);
        // Drawn without fill, since a filled inner oval would paint over what the first one left
        // inside it.
        RasterizeEllipse(bounds, kShapeEllipse, 1, 0, 30, style->lineColour, style->fillColour, false);
    }
}

// Unlike DrawEllipse, this leaves the bounds where they are, so the line is centred on the
// rectangle's edge, and a double line style adds no second line.
void ITmplRenderView::DrawEllipseEdge(const ShortRect& rect, int32_t mode, const ShapeStyle* style)
{
    if (mode == kDrawFeedback || style == nullptr)
        return;
    lastBounds_ = rect;
    const int w = StyleDrawingWidth(*style);
    RasterizeEllipse(rect, kShapeStyledEllipse, 1, style->fillMode == kFillSolid ? 1 : 0, w * 10, style->lineColour,
                     style->fillColour, false);
}

void ITmplRenderView::DrawOvalMatFrame(const ShortRect& inner, const ShortRect& outer, int32_t,
                                       const ShapeStyle* style)
{
    if (style == nullptr)
        return;
    ShapeStyle edge = *style;
    edge.lineWidth = 1280;
    std::memset(edge.lineColour, 240, 3);
    std::memset(edge.fillColour, 16, 3);
    DrawEllipseEdge(outer, 0, &edge);
    std::memset(edge.lineColour, 16, 3);
    std::memset(edge.fillColour, 240, 3);
    DrawEllipseEdge(inner, 0, &edge);
    ShapeStyle band = *style;
    // The band has a single width, so the larger of the top and left gaps is taken, in 256ths of a
    // pixel: gaps of 10 and 14 give 14 * 256 = 3584.
    band.lineWidth = static_cast<int16_t>(std::max(inner.top - outer.top, inner.left - outer.left) * 256);
    // Comes last so that the band covers whatever part of the two edges falls inside it.
    DrawEllipseRing(outer, 0, &band);
}

void ITmplRenderView::DrawEllipseRing(const ShortRect& rect, int32_t mode, const ShapeStyle* style)
{
    if (mode == kDrawFeedback || style == nullptr)
        return;
    lastBounds_ = rect;
    const int w = StyleDrawingWidth(*style);
    if (ImagePlaneDescriptor* plane = WorkPlane())
        TmmSelectImage(plane->tmmImage);
    const ShortRect outer = rect;
    const ShortRect inner = Deflated(rect, w);
    SpanSink sink;
    // The span functions are static and reach the view only through this sink, which also carries
    // the colour; it is changed between the passes.
    sink.view = this;
    if (style->fillMode == kFillSolid) {
        std::memcpy(sink.colour, style->fillColour, 3);
        FillEllipse(outer, &sink);
    }
    std::memcpy(sink.colour, style->lineColour, 3);
    FillEllipseBand(outer, inner, &sink);
    if (style->lineStyle == kLineDouble)
        FillEllipseBand(Deflated(inner, 2), Deflated(inner, 4), &sink);
}

void ITmplRenderView::AddEllipseToPath(PolyRenderer& renderer, const ShortRect& rect)
{
    const EllipsePath path = MakeEllipsePath(rect);
    renderer.MoveTo(path.start.x, path.start.y);
    for (const auto& arc : path.arcs)
        renderer.CurveTo(arc[0].x, arc[0].y, arc[1].x, arc[1].y, arc[2].x, arc[2].y);
}

void ITmplRenderView::FillEllipse(const ShortRect& rect, SpanSink* sink)
{
    // Whole spans in one colour, without coverage, so a coarser flatness is enough than for the
    // band.
    PolyRenderer renderer(SolidSpan, nullptr, nullptr, 1, 1, sink);
    renderer.SetFlatness(0.4f);
    AddEllipseToPath(renderer, rect);
    renderer.FillOddEven();
}

void ITmplRenderView::FillEllipseBand(const ShortRect& outer, const ShortRect& inner, SpanSink* sink)
{
    PolyRenderer renderer(nullptr, PartialSpan, nullptr, 4, 4, sink);
    renderer.SetFlatness(0.1f);
    // Both ovals go into one path. A point inside the inner one lies within both, and the odd-even
    // rule leaves it empty, so only the ring between them is painted.
    AddEllipseToPath(renderer, outer);
    AddEllipseToPath(renderer, inner);
    renderer.FillOddEven();
}

int ITmplRenderView::SolidSpan(int32_t xStart, int32_t y, int32_t xEnd, void* data, const uint8_t*)
{
    auto* sink = static_cast<SpanSink*>(data);
    // xEnd is the last pixel of the span, while rectangles end one past it: a span from 5 to 9
    // becomes 5 to 10.
    sink->view->FillRectColour(ShortRect(S16(xStart), S16(y), S16(xEnd + 1), S16(y + 1)), sink->colour, 0);
    return 0;
}

int ITmplRenderView::PartialSpan(int32_t xStart, int32_t y, int32_t xEnd, void* data, const uint8_t* opacity)
{
    auto* sink = static_cast<SpanSink*>(data);
    ITmplRenderView* view = sink->view;
    // The coverage reaches FillPiece through the view. Its first byte belongs to xStart even when
    // the fill is clipped: a span from -3 cut at 0 starts reading at byte 3.
    view->coverage_ = opacity;
    view->coverageLeft_ = xStart;
    view->FillRectColour(ShortRect(S16(xStart), S16(y), S16(xEnd + 1), S16(y + 1)), sink->colour, 0);
    // The row belongs to the renderer; left in place, it would be used by every later unmasked
    // fill.
    view->coverage_ = nullptr;
    return 0;
}

// ---- Clip mask ------------------------------------------------------------------------

void ITmplRenderView::FillMaskPlane(const ShortRect& rect, uint8_t value)
{
    ShortRect area = rect;
    if (!ClipToWorkImage(area))
        return;
    // Fills the current tiled image, so the caller must select the mask plane first. The arguments
    // are top, left, height, width.
    TmmFillPlaneRect(value, area.top, area.left, area.bottom - area.top, area.right - area.left);
}

void ITmplRenderView::SetClipRect(const ShortRect& rect)
{
    ImagePlaneDescriptor* plane = WorkPlane();
    if (plane == nullptr)
        return;
    CurrentTmmImageKeeper keep;
    // If the mask cannot be selected, the earlier clip stays as it was.
    if (TmmSelectImage(MaskPlaneHandle(plane)) < 0)
        return;
    ShortRect inside = rect;
    const bool any = inside.IntersectWith(ShortRect(0, 0, pageWidth_, pageHeight_)) != 0;
    lastBounds_ = rect;
    // A rectangle wholly off the page clears the mask, so that masked drawing leaves no trace, and
    // clipRect_ becomes empty.
    if (!any) {
        FillMaskPlane(ShortRect(0, 0, pageWidth_, pageHeight_), 0);
        inside = ShortRect();
    } else {
        // Everything outside the rectangle cleared, the rectangle set: the
        // same as clearing the plane first, touching each byte once.
        FillMaskPlane(ShortRect(0, 0, pageWidth_, inside.top), 0);
        FillMaskPlane(ShortRect(0, inside.bottom, pageWidth_, pageHeight_), 0);
        // The side strips span only the rectangle's own height. Where it touches a page edge the
        // strip is empty and FillMaskPlane passes over it.
        FillMaskPlane(ShortRect(0, inside.top, inside.left, inside.bottom), 0);
        FillMaskPlane(ShortRect(inside.right, inside.top, pageWidth_, inside.bottom), 0);
        FillMaskPlane(inside, 255);
    }
    clipRect_ = inside;
    clipKind_ = kClipRect;
}

void ITmplRenderView::SetClipEllipse(const ShortRect& rect, int32_t)
{
    ImagePlaneDescriptor* plane = WorkPlane();
    if (plane == nullptr)
        return;
    {
        // The inner scope puts the former image back before RasterizeEllipse, which works from the
        // work image's own handle.
        CurrentTmmImageKeeper keep;
        if (TmmSelectImage(MaskPlaneHandle(plane)) < 0)
            return;
        FillMaskPlane(ShortRect(0, 0, pageWidth_, pageHeight_), 0);
    }
    lastBounds_ = rect;
    static const uint8_t kWhite[3] = {255, 255, 255};
    // The 4-pixel pen, 40 tenths, is centred on bounds moved in by 2, so the mask reaches the edge
    // of `rect`. Line and fill are both 255, which opens the whole oval.
    RasterizeEllipse(Deflated(rect, 2), kShapeEllipse, 1, 1, 40, kWhite, kWhite, true);
    // Kept as given, whereas SetClipRect stores the part on the page.
    clipRect_ = rect;
    clipKind_ = kClipEllipse;
}

// ---- Picture rows ------------------------------------------------------------------

void ITmplRenderView::DrawImageRows(const ImageRows& rows, ShortPoint origin)
{
    ImagePlaneDescriptor* plane = WorkPlane();
    if (plane == nullptr || rows.firstRow == nullptr || rows.width == 0 || rows.height <= 0 ||
        (rows.bitsPerPixel != 24 && rows.bitsPerPixel != 32))
        return;
    const int pixelBytes = rows.bitsPerPixel / 8;
    // Rows stored bottom-up with a negative step are turned away here as well.
    if (rows.rowBytes < static_cast<int32_t>(rows.width) * pixelBytes)
        return;
    // Only the part that lands on the work image is copied.
    const int left = std::max<int>(origin.x, 0);
    const int right = std::min<int>(origin.x + rows.width, workImage_->width);
    const int top = std::max<int>(origin.y, 0);
    const int bottom = std::min<int>(origin.y + rows.height, workImage_->height);
    if (right <= left || bottom <= top)
        return;
    const int width = right - left;
    const uint32_t rowSize = static_cast<uint32_t>(width) * 3;
    // The buffer must hold at least one row, however wide the picture. With 16384 bytes and 320
    // pixels, a row takes 960 bytes and a band has 17 rows.
    const uint32_t bytes = std::max<uint32_t>(bandBufferSize_ != 0 ? bandBufferSize_ : kBandBufferSize, rowSize);
    CurrentTmmImageKeeper keep;
    openRegion_ = OpenTmmRegionBuffer(plane->tmmImage, bytes, kRegionStoredLayout);
    if (openRegion_ == nullptr)
        return;
    TmmRegionBuffer* region = openRegion_;
    region->requestedPlanes = 0x07;
    // The rows are packed below as three colour bytes without looking at the mask; this flag
    // leaves the blending through it to the region write.
    region->layout |= kRegionMaskBlend;
    const int bandRows = std::max<int>(1, static_cast<int>(bytes / rowSize));
    for (int y = top; y < bottom; y += bandRows) {
        const int band = std::min(bandRows, bottom - y);
        uint8_t* out = region->data;
        for (int r = 0; r < band; ++r) {
            const uint8_t* in = rows.firstRow + static_cast<size_t>(y + r - origin.y) * rows.rowBytes +
                                static_cast<size_t>(left - origin.x) * pixelBytes;
            if (pixelBytes == 3) {
                std::memcpy(out, in, rowSize);
                out += rowSize;
            } else {
                // In 32-bit pixels the first byte is not colour: it is skipped and the next three
                // are copied in order.
                for (int x = 0; x < width; ++x, in += 4) {
                    *out++ = in[1];
                    *out++ = in[2];
                    *out++ = in[3];
                }
            }
        }
        // The last band may be shorter, so the rectangle is set for each write from the rows
        // actually filled.
        SetTmmRegionRect(region, left, y, right, y + band);
        // A failed write ends the copy; the bands already written stay, and the buffer is still
        // closed below.
        if (WriteTmmRegion(region) < 0)
            break;
    }
    CloseTmmRegionBuffer(region);
    openRegion_ = nullptr;
}

// ---- Nothing to do off screen --------------------------------------------------------

void ITmplRenderView::DrawHandle(ShortPoint) {}
void ITmplRenderView::EraseHandle(ShortPoint) {}
void ITmplRenderView::NotifyA(int32_t) {}
void ITmplRenderView::NotifyB(int32_t) {}
void ITmplRenderView::NotifyC(int32_t) {}
