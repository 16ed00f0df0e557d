/*
 * Works out and draws the borders of rectangle and ellipse frames by line style. The bounds, mat
 * and drawing functions share the style's width in whole pixels, so a change to one outline's size
 * has to be carried through all of them. The two clip functions narrow the view's drawing area,
 * and EndFrameClip opens it to the whole page again. Nothing is kept here between calls; the clip
 * lives in the view.
 */
#include "templates/FrameOutlines.h"

#include <algorithm>

#include "templates/RenderViewBase.h"

namespace {

int16_t S16(int value) { return static_cast<int16_t>(value); }

ShortRect Grown(const ShortRect& rect, int by)
{
    return ShortRect(S16(rect.left - by), S16(rect.top - by), S16(rect.right + by), S16(rect.bottom + by));
}

// At least `by` beyond the rectangle on every side.
void Reach(ShortRect& area, const ShortRect& rect, int by)
{
    // Edges move outward only, so the larger of two margins wins and they are not added together.
    area.left = std::min<int16_t>(area.left, S16(rect.left - by));
    area.top = std::min<int16_t>(area.top, S16(rect.top - by));
    area.right = std::max<int16_t>(area.right, S16(rect.right + by));
    area.bottom = std::max<int16_t>(area.bottom, S16(rect.bottom + by));
}

} // namespace

ShortRect FrameDisplayBounds(FrameShape shape, const ShortRect& rect, const ShapeStyle& style, int selected)
{
    ShortRect area = selected != 0 ? Grown(rect, 3) : rect;
    switch (style.lineStyle) {
    case kLineDropShadow: {
        // Shadows fall to the right and bottom, so only those edges move. A selected rectangle
        // frame of 0, 0, 100, 80 first grows to -3, -3, 103, 83 and then reaches 110 and 90.
        const int shadow = shape == kFrameRectangle ? 10 : 8;
        area.right = std::max<int16_t>(area.right, S16(rect.right + shadow));
        area.bottom = std::max<int16_t>(area.bottom, S16(rect.bottom + shadow));
        break;
    }
    case kLineMat:
    case kLineDoubleMat:
        Reach(area, rect, 2);
        break;
    case kLineCornerMarks:
        Reach(area, rect, kCornerMarkLength + kCornerMarkGap);
        break;
    case kLinePlain:
    case kLineDouble:
        // An ellipse's line lies partly outside its rectangle. Half the width, rounded up, is
        // added: 5 pixels give (5 + 1) / 2 = 3.
        if (shape == kFrameEllipse)
            Reach(area, rect, (StyleDrawingWidth(style) + 1) / 2);
        break;
    default:
        break;
    }
    return area;
}

int FrameMatInset(FrameShape shape, const ShapeStyle& style)
{
    // A width of 2 gives 3 * (2 + 2) = 12 for a rectangle and 4 for an ellipse.
    const int w = StyleDrawingWidth(style);
    return shape == kFrameRectangle ? 3 * (w + 2) : w * 2;
}

ShortRect FrameMatInner(FrameShape shape, const ShortRect& rect, const ShapeStyle& style)
{
    const int inset = FrameMatInset(shape, style);
    ShortRect inner(S16(rect.left + inset), S16(rect.top + inset), S16(rect.right - inset), S16(rect.bottom - inset));
    if (inner.IsEmpty()) {
        // For a frame of 20 by 10 with an inset of 12, half the smaller side is 5, less 2 is 3,
        // and the inner rectangle becomes 3, 3, 17, 7. Taking off the 2 keeps an opening of at
        // least 4 pixels once the smaller side is 6 or more.
        int m = std::min(rect.right - rect.left, rect.bottom - rect.top) / 2;
        if (m >= 3)
            m -= 2;
        inner = ShortRect(S16(rect.left + m), S16(rect.top + m), S16(rect.right - m), S16(rect.bottom - m));
    }
    return inner;
}

void DrawFrameOutline(RenderViewBase* view, FrameShape shape, const ShortRect& rect, const ShapeStyle& style,
                      int holdsPicture, const ShortRect* placed)
{
    if (view == nullptr)
        return;
    const int empty = holdsPicture != 0 ? 0 : 1;
    switch (style.lineStyle) {
    case kLineDropShadow:
        if (shape == kFrameRectangle)
            view->DrawShadowFrame(rect, empty, &style);
        else
            view->DrawOvalShadowFrame(rect, empty, &style);
        return;
    case kLineMat:
    case kLineDoubleMat: {
        ShortRect inner = FrameMatInner(shape, rect, style);
        if (shape == kFrameRectangle) {
            // Narrows the opening to the part the picture fills, so the mat closes the gap beside
            // a smaller picture. An opening of 12, 12, 88, 68 and a picture at 20, 0, 80, 90 leave
            // 20, 12, 80, 68.
            if (holdsPicture != 0 && placed != nullptr)
                inner.IntersectWith(*placed);
            // The inset must exceed the 5-pixel band to leave room for the outer mat. Width 1
            // gives 9 and passes; width 0 gives 6 and falls back to a single mat.
            const bool doubleMat =
                style.lineStyle == kLineDoubleMat && FrameMatInset(shape, style) >= kDoubleMatMinimumInset;
            if (doubleMat) {
                ShapeStyle band = style;
                // The mat calls take their colour from the line colour, so the band uses a copy of
                // the style with the fill colour put there.
                std::copy(style.fillColour, style.fillColour + 3, band.lineColour);
                const ShortRect grown = Grown(inner, kDoubleMatBand);
                view->DrawMatFrame(inner, grown, 0, &band);
                view->DrawMatFrame(grown, rect, 0, &style);
            } else {
                view->DrawMatFrame(inner, rect, 0, &style);
            }
        } else {
            if (style.lineStyle == kLineDoubleMat) {
                ShapeStyle band = style;
                std::copy(style.fillColour, style.fillColour + 3, band.lineColour);
                // On an ellipse the band lies inside the opening, not in the mat as on a
                // rectangle. With an inset of 4 the mat covers 0..4 and the band 4..9 from the
                // edge.
                const ShortRect shrunk(S16(inner.left + kDoubleMatBand), S16(inner.top + kDoubleMatBand),
                                       S16(inner.right - kDoubleMatBand), S16(inner.bottom - kDoubleMatBand));
                view->DrawOvalMatFrame(shrunk, inner, 0, &band);
            }
            view->DrawOvalMatFrame(inner, rect, 0, &style);
        }
        return;
    }
    case kLineCornerMarks:
        view->DrawCornerMarks(rect, empty, &style, kCornerMarkLength, kCornerMarkThickness, kCornerMarkGap);
        return;
    default: {
        ShapeStyle plain = style;
        // The outline comes after the picture, so a solid fill would hide it; an empty frame is
        // filled. The style's own fill mode is ignored here.
        plain.fillMode = empty != 0 ? kFillSolid : kFillNone;
        if (shape == kFrameRectangle) {
            view->DrawRectangle(rect, kDrawNormal, &plain);
        } else {
            plain.lineWidth = S16((StyleDrawingWidth(style) + 1) * 256);
            view->DrawEllipse(rect, kDrawNormal, &plain);
        }
        return;
    }
    }
}

void ClipFrameToDecoratedArea(RenderViewBase* view, FrameShape shape, const ShortRect& rect,
                              const ShapeStyle& style)
{
    if (view == nullptr)
        return;
    ShortRect area = rect;
    if (style.lineStyle == kLineCornerMarks) {
        area = Grown(rect, kCornerMarkLength + kCornerMarkGap);
        // Corner marks reach 39 pixels out and are cut at the page edge: a frame at 20 would start
        // at -19 and starts at 0. The ellipse's 2 extra pixels are added after this cut.
        area.IntersectWith(ShortRect(0, 0, view->GetPageWidth(), view->GetPageHeight()));
    }
    if (shape == kFrameEllipse)
        area = Grown(area, 2);
    view->SetClipRect(area);
}

void ClipFrameToInside(RenderViewBase* view, FrameShape shape, const ShortRect& rect, const ShapeStyle& style)
{
    if (view == nullptr)
        return;
    const int w = StyleDrawingWidth(style);
    if (shape == kFrameRectangle) {
        // A double line takes its width plus 4 from each side, so width 2 keeps the picture 6
        // pixels in. Other styles let the picture reach the frame's edge, where the outline is
        // drawn over it.
        const int by = style.lineStyle == kLineDouble ? w + 4 : 0;
        view->SetClipRect(
            ShortRect(S16(rect.left + by), S16(rect.top + by), S16(rect.right - by), S16(rect.bottom - by)));
    } else {
        const int by = w / 2;
        view->SetClipEllipse(
            ShortRect(S16(rect.left + by), S16(rect.top + by), S16(rect.right - by), S16(rect.bottom - by)), 0);
    }
}

void EndFrameClip(RenderViewBase* view)
{
    // A view without a clip is left untouched, so calling this twice does no harm.
    if (view == nullptr || view->GetClipKind() == kClipNone)
        return;
    view->SetClipRect(ShortRect(0, 0, view->GetPageWidth(), view->GetPageHeight()));
    view->SetClipKind(kClipNone);
}

void DrawFrameFeedback(RenderViewBase* view, FrameShape shape, const ShortRect& rect, const ShapeStyle& style)
{
    if (view == nullptr)
        return;
    // The line style picks nothing here: a frame with a mat, shadow or marks is dragged as its
    // bare shape.
    if (shape == kFrameRectangle)
        view->DrawRectangle(rect, kDrawFeedback, &style);
    else
        view->DrawEllipse(rect, kDrawFeedback, &style);
}
