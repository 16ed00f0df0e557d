// The speech balloon of a template page: drawn as an ellipse in its
// rectangle; while it is dragged, its outline with the tail shows as
// feedback. The tail starts where a new balloon's drag starts and follows
// the corner it was drawn from.
#pragma once

#include <cstdint>

#include "templates/TemplateShape.h"

// Tail corners.
enum BalloonTailCorner : int32_t {
    kTailTopLeft = 0,
    kTailTopRight = 1,
    kTailBottomLeft = 2,
    kTailBottomRight = 3,
};

class BalloonShape : public TemplateShape {
public:
    static constexpr int kOutlinePoints = 65;
    // The outline's box: tail tip first and last, pointing to the bottom
    // left.
    static constexpr int kOutlineWidth = 3634;
    static constexpr int kOutlineHeight = 5117;

    BalloonShape();
    // A plain copy; tail and flips start afresh.
    BalloonShape(const BalloonShape& source);
    // A new balloon drawn from its tail at the point: a 2-pixel red line
    // without fill.
    explicit BalloonShape(ShortPoint point);
    // Reads a balloon record from the page's file.
    explicit BalloonShape(TemplateDatabase* database);

    int Draw(const ShortRect* rect) override;
    void OnButtonUp(ShortPoint point) override;
    void OnMouseMove(ShortPoint point) override;
    int TrackTo(ShortPoint point) override;
    TemplateShape* Clone(int16_t xResolution, int16_t yResolution) override;
    int16_t Write(int32_t templateFlag) override;
    void InvalidateItem() override;
    void GetDisplayBounds(ShortRect* out) override;

    int32_t TailCorner() const { return tailCorner_; }
    ShortPoint TailPoint() const { return tailPoint_; }
    int32_t HorizontalFlip() const { return horizontalFlip_; }
    int32_t VerticalFlip() const { return verticalFlip_; }

    // The outline mapped into the rectangle, flipped as asked.
    static void MapOutline(const ShortRect& rect, int horizontalFlip, int verticalFlip,
                           ShortPoint out[kOutlinePoints]);

private:
    void DrawOutlineFeedback(const ShortRect& rect, int horizontalFlip, int verticalFlip);

    int32_t tailCorner_ = kTailBottomLeft;
    ShortPoint tailPoint_;
    int32_t horizontalFlip_ = 0;
    int32_t verticalFlip_ = 0;
};
