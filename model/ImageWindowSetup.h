// Bringing an image record into use for image windows and out again:
// opening an image file into the record and reading its pixels, setting up
// the planes of a new image, attaching an image to a window at 1:1 and
// dropping a window's use of it.
//
//   OpenImageAndAllocate(image);   // the file's header; the pixels allocated
//   ReadOpenedImage(image);        // the pixels read into them
//   InitWindowZoom(window);        // shown in a window, use count 1
//   ...
//   ReleaseWindowImage(window);    // the last window frees the pixels
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct ImageWindowRecord;

// Opens the image's file by its file type (the record's file-type code and
// codec file handle are set), allocates the pixels of its plane (the base
// plane, the second one for a type-7 image) and fills the record: size,
// depth, resolution, size in twips, type, plane 1 current, no title number,
// no windows. 0, or the opening's or the allocation's status unchanged.
int16_t OpenImageAndAllocate(ImageDescriptorRecord* image);
// Reads the pixels of an image opened by OpenImageAndAllocate: 0 or a
// negative status.
int16_t ReadOpenedImage(ImageDescriptorRecord* image);

// Sets up and allocates the planes of a new image whose type, width, height
// and resolution the caller has set; it takes the next title number. Sides
// must stay below 32767 pixels at 1 bit per pixel and below 12288 at other
// depths: beyond that -7030 is reported and -1 answered. Otherwise the
// allocation's status (0 on success).
int16_t AllocateNewImagePlanes(ImageDescriptorRecord* image);

// Attaches the window's image: one more window uses it, the window shows it
// at 1:1 from its top-left corner and becomes the active image window. An
// image with a title number moves the title counter on.
void InitWindowZoom(ImageWindowRecord* window);
// Drops the window's use of its image; the last window frees the image's
// pixels (and, unless the window is the default image window, its
// selection outline). 1 when the pixels were freed, else 0.
int ReleaseWindowImage(ImageWindowRecord* window);

// The title counter of new images: the title number AllocateNewImagePlanes
// gives next. It starts at 1.
uint16_t GetImageTitleCounter();
void SetImageTitleCounter(uint16_t value);
