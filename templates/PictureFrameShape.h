// Picture frames: the rectangle and ellipse items of a photo page that show
// a picture cropped to the frame, with the frame's outline around it. The
// user loads a picture by double-clicking a frame or dropping an image on
// it, pans the picture inside the frame, zooms it around a point and
// resizes the frame; the picture always covers the frame. The page's
// background picture is a fixed rectangle frame.
//
// Frame record, after the item record, 30 bytes:
//    0 0
//    2 x scale (double)
//   10 y scale (double)
//   18 placed left, top, right, bottom (points, relative to the frame)
//   26 picture present (1: the picture record follows)
//   28 locked
#pragma once

#include <cstdint>

#include "imagedoc/PictureFrameBase.h"
#include "templates/FrameOutlines.h"
#include "templates/TemplateShape.h"

class ITmplImage;
class JournalDocument;

constexpr int kFrameRecordBytes = 30;
// Message of a picture file that could not be loaded.
constexpr unsigned kPictureLoadFailedMessage = 10002;
// Zoom steps.
constexpr double kZoomInFactor = 1.1;
constexpr double kZoomOutFactor = 0.9090909090909091;
// Zooming in stops before the placed picture grows past this side.
constexpr int kLargestPlacedSide = 16383;

class PictureFrameShape : public TemplateShape, public PictureFrameBase {
public:
    // An empty frame (the page's background item).
    PictureFrameShape();
    // A copy for other resolutions: the picture copied for `xResolution`,
    // the placed rectangle scaled from the source page's resolutions.
    PictureFrameShape(const PictureFrameShape& source, int16_t xResolution, int16_t yResolution);
    // A frame being drawn from the point, in the default frame style.
    PictureFrameShape(ShortPoint point, const ShapeStyle& style);
    // Reads the item record with the tag, the frame record and the picture.
    PictureFrameShape(TemplateDatabase* database, const char* tag);
    ~PictureFrameShape() override;

    int Draw(const ShortRect* rect) override;
    void OnButtonDown(ShortPoint point) override;
    void OnButtonUp(ShortPoint point) override;
    void OnMouseMove(ShortPoint point) override;
    void OnDoubleClick(ShortPoint point) override;
    int CanTakePicture() override;
    void SetPicture(ITmplImage* image, int withUndo) override;
    void InvalidateItem() override;
    void GetDisplayBounds(ShortRect* out) override;
    // Opens the picture in an image document for editing; while it is
    // open the frame takes no other picture.
    void OpenPictureForEditing();
    // The image document that edited the picture closed.
    void EndPictureEdit(JournalDocument* journal) override;
    int32_t IsPictureEdited() const { return editing_; }

    // Scales the picture so that it covers the frame (or fits inside it)
    // and centres it.
    void Fit(int cover);
    // Takes the picture (the previous one is deleted) and fits it.
    void SetImage(ITmplImage* image, int cover);
    // Grows and moves the placed rectangle until it covers the frame.
    void CoverFrame();
    // After a read: a placed rectangle from the file that holds no picture
    // is fitted anew; on a screen page one larger than a zoom makes is
    // fitted too, and any other is made to cover the frame.
    void CoverFrameAfterRead();
    void SetPlacedRect(const ShortRect& rect) { placed_ = rect; }
    void SetScales(double value) { xScale_ = yScale_ = value; }
    // 1 when the placed picture is wider and taller than the frame.
    int IsPictureLargerThanFrame() const;
    // Zooms by one step around the page point, which moves to the frame's
    // centre.
    void Zoom(ShortPoint point, int in);
    void BeginPan(ShortPoint point);
    void Pan(ShortPoint point);
    int DrawPictureOnly();
    // The frame record (and the picture record unless written as a
    // template): 0, or -1 at the first failure.
    int16_t WriteFrameRecord(int32_t templateFlag);

    ITmplImage* Picture() const { return picture_; }
    double XScale() const { return xScale_; }
    double YScale() const { return yScale_; }
    const ShortRect& PlacedRect() const { return placed_; }
    int32_t IsPanning() const { return panning_; }
    int32_t IsZooming() const { return zooming_; }
    int32_t IsResizing() const { return resizing_; }

protected:
    virtual FrameShape Shape() const = 0;
    // The picture's place before a resize goes with the frame's rectangle.
    void AddToRectUndo(TemplateUndoRecord* record) override;
    void ClipToDecoratedArea();
    void ClipToInside();
    void EndClip();
    void DrawOutline();
    void DrawFeedback(const ShortRect& rect);
    // The frame's rectangle in window pixels, for the view's Update.
    ShortRect WindowRect() const;

    int32_t closing_ = 0;
    int32_t editing_ = 0;
    ITmplImage* picture_ = nullptr; // owned
    double xScale_ = 1.0;
    double yScale_ = 1.0;
    ShortRect placed_;
    ShortPoint panStart_;
    ShortPoint panStartPlaced_;
    ShortRect pictureFrameRect_;
    int32_t resizing_ = 0;
    int32_t panning_ = 0;
    int32_t zooming_ = 0;
    // The frame and placed rectangles at the button-down.
    ShortRect downFrame_;
    ShortRect downPlaced_;
};

class RectFilledShape : public PictureFrameShape {
public:
    RectFilledShape();
    RectFilledShape(const RectFilledShape& source, int16_t xResolution, int16_t yResolution);
    explicit RectFilledShape(ShortPoint point);
    explicit RectFilledShape(TemplateDatabase* database);

    TemplateShape* Clone(int16_t xResolution, int16_t yResolution) override;
    int16_t Write(int32_t templateFlag) override;

protected:
    FrameShape Shape() const override { return kFrameRectangle; }
};

class EllipseFilledShape : public PictureFrameShape {
public:
    EllipseFilledShape();
    EllipseFilledShape(const EllipseFilledShape& source, int16_t xResolution, int16_t yResolution);
    explicit EllipseFilledShape(ShortPoint point);
    explicit EllipseFilledShape(TemplateDatabase* database);

    TemplateShape* Clone(int16_t xResolution, int16_t yResolution) override;
    int16_t Write(int32_t templateFlag) override;

protected:
    FrameShape Shape() const override { return kFrameEllipse; }
};
