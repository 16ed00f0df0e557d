/*
 * Draws the drag's inverted outline from view coordinates and, on release, builds a shape record
 * from the image coordinates and the packed preferences and has it rasterized into the window.
 */
#include "tools/RoundRectHelper.h"

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "model/ImagingAppServices.h"
#include "prefs/PreferencesBlock.h"
#include "services/CursorShape.h"
#include "services/FeedbackDrawing.h"

int16_t RoundRectCornerSize(uint16_t resolution)
{
    const unsigned r = resolution != 0 ? resolution : 72;
    // 2016 is 28 * 72, so the corner keeps its physical size; 300 gives 6.72 + 0.5, truncated to
    // 7, and resolutions above 4032 give 0.
    return static_cast<int16_t>(2016.0 / r + 0.5);
}

void RoundRectHelper::DrawFeedback()
{
    const ShortRect r = NormalisedRect(last_.view, anchor_.view);
    DrawFeedbackRoundRect(window_, r.left, r.top, r.right, r.bottom, kRoundRectFeedbackCorner,
                          kRoundRectFeedbackCorner, kFeedbackInvert, pen_.x);
}

int RoundRectHelper::TrackUp(int constrain, int alternate, int16_t x, int16_t y)
{
    // A release with no drag held draws nothing and still answers 1.
    if (!held_)
        return 1;
    ToolHelperRoot::TrackUp(constrain, alternate, x, y);
    SetCursorShape(kShapeTrackerCursor);
    if (ImagingAppServices* services = GetAppServices())
        services->ClearStatusText();
    HideFeedback();
    MarkFeedbackHidden();
    // A Shift drag ends on the rounded square its feedback showed.
    if (constrain)
        ConstrainPoint();
    // Taken after the constraint, so the stored end and the bounds below agree.
    lastEnd_ = current_;
    const ShortRect bounds = NormalisedRect(anchor_.image, current_.image);
    // Low byte is the pen width, bit 8 the outline, bit 9 the fill: 0x0305 means width 5, outlined
    // and filled.
    const uint32_t word = GetPreferences()->toolOption4;
    const int width = static_cast<int>(word & 0xFF);
    ShapeDescription shape;
    shape.kind = kShapeRoundedRectangle;
    shape.bounds = bounds;
    shape.outlined = static_cast<int32_t>((word >> 8) & 1);
    shape.solidFill = static_cast<int32_t>((word >> 9) & 1);
    shape.penWidth = ShapePenTenths(width);
    ShapeColours(window_, shape.penColour, shape.fillColour);
    const ImageDescriptorRecord* image = window_ != nullptr ? window_->image : nullptr;
    shape.cornerUnit = 0;
    shape.cornerSize = RoundRectCornerSize(image != nullptr ? image->xResolution : 72);
    RasterizeShapeInWindow(window_, shape, static_cast<int16_t>(width));
    return 1;
}
