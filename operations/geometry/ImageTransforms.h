// Changing the geometry of an image's current plane: scaling and rotating a
// rectangle into a destination rectangle, mirrors, quarter turns and crops.
// Without a selection the whole image changes (and may change size); with
// one, the selection is lifted into the floating plane first and only that
// plane is transformed. Each change saves an undo version first and goes
// back to it when the pixel work fails. Flips and quarter turns at 1:1 move
// pixels through FlipRotateRegion; everything else goes through the general
// region transform.
//
// Conventions: angles in tenths of a degree, positive turns clockwise;
// scales 8.8 fixed point (256 = 1:1); a destination centre in eighths of a
// pixel is 8 x centre - 4 of the destination rectangle.
//
// When the whole picture is resized, given another canvas, turned or
// mirrored, its text objects go along (MoveTextObjectsWithImage); a change
// confined to a selection leaves them.
#pragma once

#include <cstdint>

#include "model/JournalReplay.h" // kTransformRecordBytes, the journal record of a transform
#include "services/Geometry.h"

struct ImageDescriptorRecord;
struct ImagePlaneDescriptor;
struct ImageWindowRecord;

// Orientation codes.
constexpr int16_t kOrientMirrorLeftRight = 23;
constexpr int16_t kOrientMirrorTopBottom = 24;
constexpr int16_t kOrientTurnClockwise = 25;
constexpr int16_t kOrientHalfTurn = 26;
constexpr int16_t kOrientTurnAnticlockwise = 27;

// One scale-and-rotate request.
struct TransformRequest {
    ShortRect source;        // in plane coordinates
    ShortPoint centre;       // where the result's centre lands, in image pixels
    ShortRect destination;   // normally at (0, 0): right and bottom are the new size
    EighthsPoint centreEighths; // destination centre, 8 x centre - 4
    int16_t xScale = 256;
    int16_t yScale = 256;
    int16_t angle = 0;
};

// The engine code of FlipRotateRegion for an orientation code, -1 for none.
int OrientationEngineCode(int16_t orientation);

// The rectangle after the orientation, in a plane of W x H (for the quarter
// turns, the size of the turned plane).
void RectForOrientation(ShortRect* result, const ShortRect& rect, const ImagePlaneDescriptor& plane,
                        int16_t orientation);

// Fills the plane's mask with 0 (transparent) or 255, then its channels
// with the packed colour.
int16_t FillPlaneAndMask(const ImagePlaneDescriptor& plane, uint32_t colour, int transparent);

// FlipRotateRegion from the source rectangle into the destination
// rectangle (its top-left is where the region lands) with progress; a
// failure other than a cancel is reported as -7043 with the engine's status.
int16_t CopyRegionOrthogonal(int16_t sourceHandle, uint8_t sourceCode, int16_t destinationHandle,
                             uint8_t destinationCode, const ShortRect& sourceRect, const ShortRect& destinationRect,
                             int engineCode, int progressBase, int progressScale);

// Scale and angle of a region between two tiled images: 1:1 at 0, 900,
// 1800 and 2700 (either sign) goes through FlipRotateRegion at the place
// the general transform measures; anything else through the general
// transform. Failures other than a cancel are reported as -7043.
int16_t TransformPlaneRegion(int16_t sourceHandle, uint8_t sourceCode, int16_t destinationHandle,
                             uint8_t destinationCode, const ShortRect& sourceRect, const ShortRect& destinationRect,
                             EighthsPoint centreEighths, int xScale, int yScale, int angle, int progressBase,
                             int progressScale);

// The transform proper on the image's current plane (see the top of the
// file); the status, with the image as before on failure.
int16_t TransformImagePlane(ImageDescriptorRecord* image, uint8_t code, const TransformRequest& request,
                            uint32_t background);
// The interactive entry: transforms, journals the request and refreshes
// the window (a new size also resizes its zoomed extent).
int16_t TransformImageArea(ImageWindowRecord* window, const TransformRequest& request);

// The 46-byte journal record of a request (coordinates in journal units of
// the image) and its replay.
void BuildTransformRecord(const ImageDescriptorRecord* image, const TransformRequest& request, uint32_t background,
                          uint8_t record[kTransformRecordBytes]);
int16_t ReplayTransformRecord(ImageDescriptorRecord* image, uint8_t code, const uint8_t* payload, uint16_t size);
// Appends the record while the image's journal records; 0 otherwise.
int16_t AddTransformRecord(ImageDescriptorRecord* image, uint8_t code, const uint8_t* payload);

// Crops the image to the rectangle (null: the current plane's selection),
// dropping a floating selection.
int16_t CropImageToSelection(ImageDescriptorRecord* image, uint8_t code, const ShortRect* rect);
// The same crop to the current plane's selection for a caller that has
// saved the whole image first (SaveUndoForNewSize with the base plane as it
// is): the crop goes into that version, and undo brings the whole image
// back. Refused, with nothing changed, when no such version was taken.
int16_t CropImageForTrim(ImageDescriptorRecord* image, uint8_t code);
// 900, -900 or 1800 of the window's current plane (or selection).
int16_t RotateImageQuarterTurns(ImageWindowRecord* window, int16_t angle);

// Mirrors the image (flip code 2 left-right, 1 top-bottom) or its
// selection, which is lifted into the floating plane first; the caller has
// saved the undo state.
int16_t FlipImageOrSelection(ImageDescriptorRecord* image, uint8_t code, int flip, uint32_t colour);

// Mirrors or turns the whole base plane by an orientation code (nothing
// while a floating plane is current).
int16_t OrientImage(ImageDescriptorRecord* image, uint8_t code, int refresh, int16_t orientation);
int16_t OrientPlaneRegion(const ImagePlaneDescriptor& destination, const ShortRect& destinationRect,
                          const ImagePlaneDescriptor& source, const ShortRect& sourceRect, uint8_t code,
                          int16_t orientation);
