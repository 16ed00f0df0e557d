// Vector shapes drawn straight into image pixels: rectangles, rounded
// rectangles, ellipses, a cubic curve, polylines and polygons. The shape is
// turned into an outline in eighth pixels, its closed outline is filled
// (solid, one of three colour blends, or the pattern tile) and the outline is
// stroked with an anti-aliased pen tip stamped at every eighth-pixel step.
// One call at a time (module state); failures are silent. The stroke and
// fill masks are images in the tiled memory of the target's size, so the
// tiled memory must be running: without it nothing is drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "services/Geometry.h"

struct ImagePalette;

// Kinds of the shape record.
enum ShapeKind : int32_t {
    kShapeRectangle = 0,
    kShapeEllipse = 1,
    kShapeStyledEllipse = 2,
    kShapePolyline = 3,
    kShapeCurve = 4,
    kShapeRoundedRectangle = 5,
    kShapePolygon = 6,
};

// Fill styles of rectangles and styled ellipses.
enum ShapeFillStyle : int32_t {
    kShapeFillPlain = 0,
    kShapeFillVertical = 1,
    kShapeFillHorizontal = 2,
    kShapeFillFromEdges = 3,
};

// The caller's record, read only.
struct ShapeDescription {
    int32_t kind = kShapeRectangle;   // other values draw like the styled ellipse
    ShortRect bounds;                 // pixels; also the area the fill searches
    int32_t outlined = 0;             // stroke with the pen
    int32_t solidFill = 0;            // fill with the fill colour
    int32_t patternFill = 0;          // fill with the pattern tile
    int16_t penWidth = 0;             // tenths of a pixel, low 8 bits used, 0 counts as 1
    uint8_t penColour[4] = {0, 0, 0, 0}; // one byte per channel (four for four-channel images)
    int32_t penTip = 0;               // 0 disc, 1 square, 2 diamond, 3/4 bars, 5/6 diagonals
    int16_t unused = 0;
    uint8_t fillColour[4] = {0, 0, 0, 0};
    // Polylines, polygons and the curve: pixel points (the curve reads
    // exactly four: start, end, first control, second control).
    int16_t pointCount = 0;
    const ShortPoint* points = nullptr;
    // Rectangles and styled ellipses.
    int32_t fillStyle = kShapeFillPlain;
    uint8_t secondColour[4] = {0, 0, 0, 0};
    int16_t midpoint = 50; // percent
    // Rounded rectangles: unit 0 hundredths of an inch, otherwise percent.
    int32_t cornerUnit = 0;
    int16_t cornerSize = 0;
};

// Image type code of indexed images: their values are palette entries.
constexpr int16_t kShapeIndexedImageType = 2;
// Image type code of colour images.
constexpr int16_t kShapeColourImageType = 3;
// Image type code of four-channel images, drawn in all four channels.
constexpr int16_t kShapeFourChannelImageType = 4;
// Channel number that names the image's selection-mask plane.
constexpr int kShapeMaskChannel = 0x80;

// The image a shape is drawn into. Channels are read and written one at a
// time as rectangles (row, column, rows, columns), row after row without
// padding; a failed read or write is ignored by the rasteriser.
class ShapeTarget {
public:
    virtual ~ShapeTarget() = default;
    virtual int16_t Width() const = 0;
    virtual int16_t Height() const = 0;
    virtual int16_t ImageType() const = 0;
    virtual uint16_t XResolution() const = 0; // pixels per inch
    // channel 0 .. 2, or kShapeMaskChannel. 0 on success.
    virtual int16_t GetChannelRect(int channel, uint8_t* buffer, int row, int column, int rows, int columns) = 0;
    virtual int16_t PutChannelRect(int channel, const uint8_t* buffer, int row, int column, int rows,
                                   int columns) = 0;
    // The palette of an indexed image, whose values are its entries; null
    // when not known.
    virtual const ImagePalette* Palette() const { return nullptr; }
};

// An image held in plain memory: channels interleaved (three for colour
// images, one otherwise), plus a selection-mask plane. Writes replace the
// samples as they are, whatever the mask plane holds.
class PlainShapeTarget : public ShapeTarget {
public:
    PlainShapeTarget(int16_t width, int16_t height, int16_t imageType, uint8_t fill = 0,
                     uint16_t xResolution = 72);
    int16_t Width() const override { return width_; }
    int16_t Height() const override { return height_; }
    int16_t ImageType() const override { return type_; }
    uint16_t XResolution() const override { return xResolution_; }
    int16_t GetChannelRect(int channel, uint8_t* buffer, int row, int column, int rows, int columns) override;
    int16_t PutChannelRect(int channel, const uint8_t* buffer, int row, int column, int rows, int columns) override;

    int Channels() const { return channels_; }
    uint8_t& At(int x, int y, int channel = 0);
    uint8_t& MaskAt(int x, int y);

private:
    uint8_t* Sample(int channel, int x, int y);
    int16_t width_;
    int16_t height_;
    int16_t type_;
    uint16_t xResolution_;
    int channels_;
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t> mask_;
};

// Draws the shape into the target: into its selection-mask plane as one
// channel with `intoMask`, otherwise into its pixels (three channels for
// colour images, one for the others).
void RasterizeShape(ShapeTarget& target, const ShapeDescription& shape, bool intoMask);

// Appends a segment to the outline being built (eighth pixels, 32-bit: a
// picture may be 12288 pixels a side): the start point first when the
// outline is empty, then the end point. Points beyond 16000 are dropped.
void AppendOutlineSegment(EighthsPoint start, EighthsPoint end);

// Largest outline and the sub-pixel unit of outlines.
constexpr int kShapeMaxOutlinePoints = 16000;

// The pen tip: n x n pixels and the 64 coverage masks (phase py, then px,
// each row by row) for a width and tip shape; exposed for tests.
struct ShapePenTip {
    int size = 0;
    std::vector<uint8_t> masks; // 64 * size * size bytes
    const uint8_t* Mask(int px, int py) const { return masks.data() + (py * 8 + px) * size * size; }
};
ShapePenTip BuildShapePenTip(int penWidth, int tipShape);
