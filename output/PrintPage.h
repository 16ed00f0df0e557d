// Puts content on a page the job layer (output/PrintJob.h) has prepared: an
// image scaled to its print size and sent to the printer as DIB strips of
// at most 64,468 pixel bytes read one row at a time, an image in one cell of
// a multi-up layout, and the primitives contact sheets, slide shows and
// photo pages draw their pages with (filled boxes, one-line captions,
// thumbnails, bitmap resources). Positions given by callers are in points
// and become device pixels through the job's points-to-device factors.
#pragma once

#include <cstdint>

#include "model/PrintingCalls.h"
#include "output/PrintJob.h"
#include "platform/win/WinTypes.h"

struct ImageDescriptorRecord;

// One strip buffer: a BITMAPINFO with 256 colours, then the pixel rows.
constexpr uint32_t kPrintStripBlockBytes = 65536;
constexpr uint32_t kPrintStripHeaderBytes = 1068;
constexpr uint32_t kPrintStripPixelBytes = kPrintStripBlockBytes - kPrintStripHeaderBytes; // 64468

// The page's PrintImage: centred, or once in every copy cell. 1 when the
// image was printed and the job is not cancelled, else 0 (any error code
// reported once, the job marked failed).
int16_t PrintImageOnPage(ImageDescriptorRecord* image, int firstOnPage);
int16_t PrintImageInJobCell(ImageDescriptorRecord* image, const LayoutCell* cell, int endPage, int firstOnPage);

// The picture as it goes on paper while a selection floats: a copy with the
// selection merged in where it lies (the document keeps it floating). Null
// when no selection floats or no copy can be had; the caller frees it.
ImageDescriptorRecord* CopyWithFloatMerged(const ImageDescriptorRecord* image);

// The picture as a print shows it, for what shows a print beforehand: the
// copy of CopyWithFloatMerged, and with text objects not yet merged, a copy
// with their text in its pixels, as the print puts it over them (one image
// pixel a page pixel, they are the same pixels). The document keeps its
// text objects, its pixels and its changed mark. Null when there is nothing
// to merge or no copy can be had; the caller frees it.
ImageDescriptorRecord* CopyAsPrinted(const ImageDescriptorRecord* image);

// A rectangle in points filled with (240, 240, 240) and outlined in black.
void DrawPrintFilledBox(const RECT* points);
// One line of text in a rectangle in points; while it is wider than the
// rectangle its last two characters give way to an ellipsis.
void DrawPrintTextInBox(const char* text, const RECT* points, int ignored, int heightPoints);
// A thumbnail drawn into a rectangle in points and framed; -7001 when its
// pixel buffer cannot be had.
int16_t PrintThumbnailOnPage(const PrintThumbnailRecord* thumbnail, const RECT* points);
// A 64 x 64 bitmap resource stretched to 64 / divisor points square at
// (x, y) points, then framed.
void DrawPrintBitmapResource(int resourceId, int x, int y, int divisor);
// Null puts back the defaults, which do nothing.
void SetPrintStripHooks(const PrintStripHooks* hooks);

// The text DrawPrintTextInBox draws for a box `width` device pixels wide, with
// `measure` telling a text's width.
std::string FitCaption(const std::string& text, int width, int (*measure)(const std::string& text, void* user),
                       void* user);
