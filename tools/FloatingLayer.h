// The floating layer of an image (plane 2 while currentPlane is 2): lifting
// the selection into it, compositing it over the pixels under it with the
// blend controls (model/ImageToolCalls.h), merging it into the base plane,
// placing and discarding it, and the three floating-layer commands.
//
// View codes of a layer (the low byte of layerFlags): 0x80 plus one channel
// bit for a one-channel layer (129 to 192), 135 RGB, 143 four channels; 128
// the mask alone. Layer pixels carry their mask byte first.
#pragma once

#include <cstdint>

#include "services/Geometry.h"

struct ImageDescriptorRecord;
struct ImagePalette;
struct ImagePlaneDescriptor;
struct ImageWindowRecord;

// Layer flags above the view code.
constexpr uint16_t kLayerLifted = 0x100;
constexpr uint16_t kLayerPasted = 0x200;
constexpr uint16_t kLayerPastedInverse = 0x400;
constexpr uint16_t kLayerTextPlaced = 0x800;

// The layer view of a channel code's low byte (1 or 129 -> 129, 2 -> 130,
// ..., 64 -> 192, 135, 143); 0 for a code no layer is made of.
uint8_t FloatLayerViewCode(uint8_t channelCode);

// ---- Compositing ------------------------------------------------------------------------

// Opens the layer's rows for compositing into destination rows of the
// requested view (a window's view code, or the layer's own when merging).
// 0, or -7001 when the layer's buffer cannot be had. Nothing is opened, and
// the answer is 0, while a layer is dragged, without a layer, or when the
// layer is not shown in that view (a one-channel layer in an all-channel
// view, a colour layer in a one-channel view).
int16_t BeginFloatLayerCompositing(const ImageDescriptorRecord* image, uint8_t requestedView);
// Composites the layer into `rows` destination rows: `rowLength` pixels a
// row, covering destRect in image pixels; 2 bytes a pixel (mask, value) for
// one-channel and indexed rows, 4 (mask, red, green, blue) for view 135, 5
// for 143. With the preview flag the layer pixels first pass through the
// tables of the operation being previewed (not for indexed images). 0, or a
// read failure; 0 without an open layer.
int16_t CompositeFloatLayerRows(uint8_t* rows, int rowLength, const ImageDescriptorRecord* image,
                                const ShortRect& destRect, int preview);
void EndFloatLayerCompositing();
// One run of n pixels: the layer's pixels (mask first) over the destination
// pixels, by the open compositing's layout and the blend controls. The layer
// row may be changed (ranges and modes work on it).
void CompositeFloatingSelection(uint8_t* destination, uint8_t* layer, int count);

// The two switches merging obeys: the layer's mask copied into the base mask
// (lifted layers), and the composited pixels written. Outside a placement
// mask transfer is off and pixel transfer on.
void SetFloatMaskTransfer(bool on);
void SetFloatPixelTransfer(bool on);

// ---- The layer itself -------------------------------------------------------------------

// Lifts the base plane's selection rectangle in the channel code's view
// into a new layer, which becomes current; mode 0x101 (cut) fills the
// vacated pixels with the colour through the mask, partly selected pixels
// partly. 0; -1 for a view code no layer is made of (plane 2 left empty,
// nothing lifted); -7001 when the layer's pixels cannot be had; or the
// copy's failure (the image unchanged).
int16_t LiftFloatLayer(ImageDescriptorRecord* image, uint16_t channelCode, int mode, uint32_t colour);
// Frees the layer's pixels, clears plane 2, makes plane 1 current and
// takes the selection outline off the screen; 1 when the layer was pasted
// and the mask overlay is off, else 0.
int DiscardFloatLayer(ImageDescriptorRecord* image);
// Composites the layer into the base plane where it lies (the part inside
// the image), with the blend controls; the layer stays. 0 or a status.
int16_t MergeFloatLayer(ImageDescriptorRecord* image);
// Puts the layer down: merged (with its mask, for a lifted layer), the
// selection rectangle moved to where it lay, the layer discarded. 0 or a
// status.
int16_t PlaceFloatLayer(ImageDescriptorRecord* image, uint16_t channelCode);
// Whether the image holds a moved selection: a lifted or pasted layer,
// which commands put down where it lies rather than merge and drop.
bool HoldsMovedSelection(const ImageDescriptorRecord* image);
// 5046 merges (the layer stays); 5047 deletes it (a layer pasted outside
// the selection gives the inverse of the base mask back, a pasted one
// resets the outline) and repaints; 5053 merges, then as 5047. Others do
// nothing.
void FloatLayerCommand(ImageWindowRecord* window, uint16_t channelCode, int16_t command);

// Converts the source plane's selection rectangle (pixels and mask) into
// the layer plane (allocated, of its own depth and type) at the layer's
// selection rectangle, in the view code's channels. `layerPalette` (256
// four-byte entries) is that of an indexed layer; `sourcePalette` that of
// an indexed source, for which an inverse map is made when none is
// prepared (and freed again after). 0; -12345 when cancelled; -7001 for
// any other failure (the progress window is ended then).
int16_t FillFloatLayerFromImage(ImagePlaneDescriptor* layer, const ImagePlaneDescriptor* source, uint8_t viewCode,
                                const uint8_t* layerPalette, const ImagePalette* sourcePalette);

// Makes the imaging layer's MergeFloatImage and DiscardFloatImage these.
void InstallFloatingLayer();
