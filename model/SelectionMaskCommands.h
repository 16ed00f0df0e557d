// Commands on an image's selection mask (the mask plane of its base plane)
// that rewrite it as a whole and keep the selection rectangle in step with
// it, and the point test tools use to ask whether a pixel is selected.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct ImagePlaneDescriptor;
struct ShortPoint;
struct ShortRect;

constexpr int kInvertSelectionCommand = 8;
constexpr int kSelectAllCommand = 17;
constexpr int kSelectNoneCommand = 18;
constexpr int kRecomputeSelectionBoundsCommand = 513;

// Progress texts of the commands.
constexpr unsigned kSelectAllProgressText = 5250;
constexpr unsigned kSelectNoneProgressText = 5251;
constexpr unsigned kInvertSelectionProgressText = 5252;

// Works on the base plane. 17 fills the mask with 255 and makes the whole
// plane the selection rectangle; 18 fills it with 0 and leaves an empty
// selection rectangle; 8 inverts every mask byte, recomputes the rectangle
// from the mask over the whole plane and resets the outline; 513 only
// recomputes the rectangle and resets the outline. The second argument is
// not used. Any other command changes nothing.
// 0, or the tiled memory's negative status.
int16_t ApplySelectionMaskCommand(ImageDescriptorRecord* image, int layout, int command);

// Every mask byte b of the plane becomes 255 - b, row by row. Without
// memory for a row it stops silently where it got to.
void InvertSelectionMask(ImagePlaneDescriptor* plane);

// (0, 0, width, height) of the plane.
void GetPlaneExtent(ShortRect* rect, const ImagePlaneDescriptor* plane);

// 1 when the point (image coordinates) is selected on the current plane:
// inside its selection rectangle (right and bottom exclusive) moved by the
// plane's origin, and either the plane is a text layer (every point of the
// rectangle counts) or its mask byte there is not 0. Else 0.
int IsPointSelected(const ImageDescriptorRecord* image, ShortPoint point);

// The feather amount the user set for Feather (before it is scaled to the
// image); 50 until set.
int16_t GetFeatherAmount();
void SetFeatherAmount(int16_t amount);

// Before a colour selection on an image with a floating plane: the plane is
// merged into the image and dropped; `area` receives the part of the image
// it covered. Answers 1 when the whole image must be redrawn, else 0.
int SettleFloatForColorSelection(ImageDescriptorRecord* image, uint16_t viewCode, ShortRect* area);

// The border width the user set for Border (before it is scaled to the
// image); 50 until set.
int16_t GetBorderAmount();
void SetBorderAmount(int16_t amount);
