// Giving an image plane its tiled image, with its space reserved under the
// image's serial, freeing it again with its versions and group, scratch
// images, and turning plane masks into tiled-memory handles.
#pragma once

#include <cstdint>

#include "imaging/image/ImagePlaneDescriptor.h"
#include "services/Status.h"

// Region copy with plane masks that do not match the images.
constexpr int16_t kRegionCopyBadMasks = -19;

// The plane's tiled-memory handle, or -1 after the failure was reported.
int16_t AllocateImagePixels(ImagePlaneDescriptor* plane, int secondPlane, uint16_t owner);
// The same without the slot check and the reservation.
int16_t AllocateImagePixelsUnreserved(ImagePlaneDescriptor* plane, int ignored, uint16_t owner);
// Creates the plane's tiled image (fill 255, 0 for 32-bit planes, one
// attached page) and stores its handle in the plane; the handle or a status.
int16_t CreatePlaneImage(ImagePlaneDescriptor* plane);
// A scratch image whose space is checked but not kept reserved: the handle,
// -1 when the reservation was refused, or the creation status.
int16_t CreateScratchTmmImage(int16_t width, int16_t height, int depth, bool withMaskPlane);
// Frees the plane's pixels with their reservation and, for a first plane,
// every newer and older version and the rest of its group. 1 (0 when the
// tiled memory is not running).
int FreeImagePixels(ImagePlaneDescriptor* plane, int secondPlane, uint16_t owner);
int DiscardOlderVersions(ImagePlaneDescriptor* plane);
int DiscardNewerVersions(ImagePlaneDescriptor* plane);
// A new serial with a first-plane reservation for a plane of this size and
// depth, or 0 when the reservation failed.
uint16_t ReserveSpaceForNewOwner(const ImagePlaneDescriptor* plane);
// Reports a failed plane allocation: -7047 when every reservation entry
// belongs to the owner, else -7046, with the detail.
void ReportImageAllocationFailure(int16_t detail, uint16_t owner);

// The lowest channel bit (0 .. 3), else 4 + the lowest separate-plane bit.
int PlaneIndexFromMask(uint8_t mask);
int16_t PlaneHandleFromMask(const ImagePlaneDescriptor* plane, uint8_t mask);
int16_t MaskPlaneHandle(const ImagePlaneDescriptor* plane);
int GetMaskPlaneIndex();

// Fills the target plane with the fill byte, then copies the source plane's
// selection into it at the same place: the copy's status.
int16_t FillAndCopyPlane(ImagePlaneDescriptor* target, uint8_t targetMask, const ImagePlaneDescriptor* source,
                         uint8_t sourceMask, uint8_t fillByte);
// Copies the source rectangle (cut to the source image) of the planes named
// by the source mask into the target's planes at (x, y); both masks must
// cover their records' plane bits and name as many planes. 0, -19 or a
// tiled-memory status.
int16_t CopyTmmPlaneRegion(int16_t sourceHandle, uint8_t sourceMask, int16_t targetHandle, uint8_t targetMask,
                           const ShortRect& sourceRect, ShortPoint position);
