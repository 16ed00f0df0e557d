/*
 * Holds the page's database for a view and converts points and rectangles between page and device
 * coordinates with one scale for each axis. Rectangles are converted corner by corner through the
 * point methods, so both kinds round alike.
 */
#include "templates/RenderViewBase.h"

#include "templates/TemplateDatabase.h"

RenderViewBase::RenderViewBase(int16_t xResolution, int16_t yResolution)
    : xResolution_(xResolution), yResolution_(yResolution)
{
}

RenderViewBase::~RenderViewBase()
{
    if (ownsDatabase_ != 0)
        delete database_;
    database_ = nullptr;
}

void RenderViewBase::SetTemplateDatabase(TemplateDatabase* database)
{
    if (database_ != nullptr && database_ != database)
        delete database_;
    database_ = database;
}

// The cast drops the fraction, so a round trip can lose a pixel: at a scale of 0.5, 101 becomes 50
// and ToPage gives 100.
ShortPoint RenderViewBase::ToDevice(ShortPoint point) const
{
    return ShortPoint(static_cast<int16_t>(static_cast<int32_t>(point.x * xScale_)),
                      static_cast<int16_t>(static_cast<int32_t>(point.y * yScale_)));
}

ShortRect RenderViewBase::RectToDevice(const ShortRect& rect) const
{
    const ShortPoint a = ToDevice(ShortPoint(rect.left, rect.top));
    const ShortPoint b = ToDevice(ShortPoint(rect.right, rect.bottom));
    return ShortRect(a.x, a.y, b.x, b.y);
}

ShortPoint RenderViewBase::ToPage(ShortPoint point) const
{
    // A scale of 0 gives coordinate 0 instead of a division by zero.
    const double x = xScale_ != 0 ? point.x / xScale_ : 0;
    const double y = yScale_ != 0 ? point.y / yScale_ : 0;
    return ShortPoint(static_cast<int16_t>(static_cast<int32_t>(x)), static_cast<int16_t>(static_cast<int32_t>(y)));
}

ShortRect RenderViewBase::RectToPage(const ShortRect& rect) const
{
    const ShortPoint a = ToPage(ShortPoint(rect.left, rect.top));
    const ShortPoint b = ToPage(ShortPoint(rect.right, rect.bottom));
    return ShortRect(a.x, a.y, b.x, b.y);
}
