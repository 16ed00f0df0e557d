// Scaling and free rotation of a rectangle of one tiled image into another.
//
// Two layers. The rotation engine (BeginRotation, RotateRectangle,
// EndRotation) fills one destination block from a source tile in fixed
// point: positions in eighths of a pixel, scales in 8.8 (256 = 1:1), angles
// in tenths of a degree (positive turns clockwise), bilinear weights from an
// 8 x 8 table of eighth-pixel fractions, and strong reductions pre-reduced
// so that the sampler never reads more than a 2 x 2 neighbourhood. The
// driver (TiledTransformRegion) walks the destination in square blocks,
// fetches source tiles for the engine through the rotation engine switch,
// and writes each finished block back.
//
// Outside the source image the driver's fetch gives white (255) for turned
// requests, so that the corners a turn uncovers stay as the destination had
// them; unturned requests replicate the image's edge pixels instead. At
// angle 0 both scales are taken one step up (256 becomes 257), so a 1:1
// request comes out w + w / 256 wide and h + h / 256 high before the clip:
// callers size their destination and clip.
#pragma once

#include <cstdint>

#include "imaging/image/RotationEngine.h"
#include "services/Geometry.h"

// Statuses of the driver.
constexpr int16_t kTransformBadRequest = -19;   // layouts, scales or an engine that cannot start
constexpr int16_t kTransformNoBuffers = -11;    // the block buffers cannot be had
constexpr int16_t kTransformBlockFailed = -1;   // a block cannot be read, transformed or written

// The interpolation weights: row v, column h (eighths), four weights for
// the top-left, top-right, bottom-left and bottom-right pixels.
extern const uint8_t TransformWeightTable[8][8][4];

// ---- The rotation engine (one transform at a time) ------------------------

// Sets the engine up for the source rectangle, 8.8 scales, angle, 1 to 5
// bytes per pixel and sampling 1 (nearest) or 2 (interpolated); the fetch
// fills rows of (rectangle width x channels) bytes with source pixels.
// Writes the destination size into destinationRect as (0, 0, width, height).
// 0, or -1 when the request cannot be served (no work memory, scales below
// 1, an empty source or a bad channel count).
int BeginRotation(ShortRect* destinationRect, const ShortRect& sourceRect, int xScale, int yScale, int angle,
                  int channels, int sampling, RotationSourceRows fetch);
// Fills the destination pixels of blockRect (engine coordinates), laid out
// as rows of (block width x channels) bytes. Pixels whose source point a
// turn takes outside the source rectangle are left as they are. 0, or -2
// when a source tile cannot be fetched.
int RotateRectangle(uint8_t* pixels, const ShortRect& blockRect);
// Frees the work memory.
void EndRotation();

// The whole number of source pixels per destination pixel the engine's
// current set-up pre-reduces by, across and down.
int RotationShrinkStep(int vertical);

// ---- The driver -------------------------------------------------------------

// 1 nearest (indexed images), 2 interpolated (the start value); answers the mode.
int SetTransformSampling(int mode);
int TransformSampling();
// Kept for the callers that hand them over; the transform does not call them.
using TransformCallback = int (*)(int);
void SetTransformCallbacks(int count, TransformCallback first, TransformCallback second);
int TransformCallbackCount();

// Maps sourceRect of the source image into the destination image. Layouts
// are plane masks (0x80 adds the mask byte); a one-channel layout reads and
// writes the plane its handle names. destinationRect receives the size of
// the transformed region as (0, 0, width, height); with angle 0 its right
// and bottom are limited to clipRect's. The region's centre lands at
// `centre` (eighths of a pixel) of the destination; nothing is written
// outside the destination image. With computeOnly only destinationRect is
// computed (handles and layouts may then be 0).
// 0; -19 for layouts that do not cover their images or differ in channel
// count, scales below 1 or an engine that cannot start; -11 without block
// buffers; -1 when a block cannot be read, transformed or written; -12345
// when the user cancelled (the blocks written so far are kept).
int16_t TiledTransformRegion(int16_t sourceHandle, uint8_t sourceLayout, int16_t destinationHandle,
                             uint8_t destinationLayout, const ShortRect& sourceRect, ShortRect* destinationRect,
                             const ShortRect* clipRect, EighthsPoint centre, int xScale, int yScale, int angle,
                             int computeOnly);

// Installs the engine behind the rotation engine switch and the driver
// behind the image operation services' transform (their measuring mode
// stays as it is).
void InstallTiledTransform();
