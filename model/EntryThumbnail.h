// Thumbnails of media entries made from an opened image: the catalogs make
// them for the pictures they list, and an entry asks for one when it has
// none of its own (MediaFile::BuildThumbnail).
#pragma once

#include "platform/win/WinTypes.h"

class MediaFile;
struct ImageDescriptorRecord;

// The longer side of a thumbnail made here.
constexpr int kEntryThumbnailSide = 96;

// Reduces the 24-bit image to at most 96 pixels on its longer side (a
// smaller one keeps its size) and hands the rows to the entry
// (SetThumbnailBits). 1 when the entry has its thumbnail, 0 otherwise.
int MakeEntryThumbnail(MediaFile* entry, ImageDescriptorRecord* image);

// The side lengths of a picture fitted into 96 x 96: both sides times the
// smaller of 96 / width and 96 / height, each at least 1 pixel.
void FittedThumbnailSize(int width, int height, int* fittedWidth, int* fittedHeight);
// Fits a thumbnail of width x rows into the box, which becomes the area it
// covers, centred: reduced with one 8.8 fixed-point step for both sides
// when it is larger, never enlarged. Answers the step (256: every pixel).
int FitThumbnailInBox(int width, int rows, RECT* box);
// A new registered 24-bit image of the 24-bit picture fitted into 96 x 96
// (FittedThumbnailSize), or null. A reduction averages the source area
// behind each thumbnail pixel; a side that would grow is left to the region
// transform, which does not enlarge.
ImageDescriptorRecord* FitImageInThumbnail(ImageDescriptorRecord* image);
