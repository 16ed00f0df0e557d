// What the automatic fixes measure of a picture: the luminance histogram of
// the selected pixels, the level of the background they lie on, and the
// pixels that stand out from that background, visited one by one.
//
//   TrimBox box;                                   // the caller's visitor state
//   MarkedPixelScan scan(GrowTrimBox, &box);       // the visitor, for this scope
//   int16_t status = AnalyseAutoFixImage(image, ScanMarkedPixels);
//
// The analysis counts the selected pixels of the base plane, finds the
// background level and hands the base plane and a threshold (the level less
// 32) to the pixel function; ScanMarkedPixels reads the plane in 16 x 16
// blocks through one region buffer and visits each selected pixel that
// differs from the background.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct ImagePlaneDescriptor;

// The routine the analysis ends with: the base plane and the threshold.
using AutoFixPixelFunction = int16_t (*)(const ImagePlaneDescriptor* plane, int16_t threshold);
using AutoFixAnalyser = int16_t (*)(ImageDescriptorRecord* image, AutoFixPixelFunction function);

// Counts the selected pixels of the image's base plane (the inks of a CMYK
// plane, and the values of an indexed plane, at the luminance of the
// colour they show), finds the background
// level and answers function(base plane, threshold), where the threshold is
// the level less 32 (32 for a level below 64). -7001 when the counting
// cannot run, or its status.
int16_t AnalyseAutoFixImage(ImageDescriptorRecord* image, AutoFixPixelFunction function);
// Puts another analysis in the place of the one above (tests); null
// restores it.
void SetAutoFixAnalyser(AutoFixAnalyser analyser);

// The luminance histogram of the selected base-plane pixels: (77 red + 150
// green + 29 blue) >> 8 for colour pixels (of the colour a CMYK pixel's inks
// print), the value for one-channel ones. 1 when the counts were made, 0
// otherwise.
int ComputeSelectionHistogram(ImageDescriptorRecord* image, uint32_t counts[256]);

// The background of a histogram: paper white (255) when more pixels are
// white than lie on the light levels 193..254, else the most used of those
// light levels (the highest of equal ones) when it is used at least as much
// as white, else white.
int16_t FindBackgroundLevel(const uint32_t counts[256]);

// A pixel stands out from the background when one of its channels differs
// from the background level by more than this. Scanner noise, the grain of
// the paper and the ringing of compression stay within a dozen levels of a
// white page, while the lightest parts of a printed photograph (pale sky,
// highlights on skin) lie some 30 levels below it; 24 keeps the first on the
// page and the second in the picture, and is tighter than the analysis's own
// threshold of 32 so that the faint edge of a photo still counts as photo.
constexpr int kBackgroundTolerance = 24;

// Told of each marked pixel, in plane coordinates.
using MarkedPixelVisitor = void (*)(void* context, int x, int y);

// The visitor ScanMarkedPixels calls while this object lives; the one
// before comes back when it goes.
class MarkedPixelScan {
public:
    MarkedPixelScan(MarkedPixelVisitor visitor, void* context);
    ~MarkedPixelScan();
    MarkedPixelScan(const MarkedPixelScan&) = delete;
    MarkedPixelScan& operator=(const MarkedPixelScan&) = delete;

private:
    MarkedPixelVisitor previousVisitor_;
    void* previousContext_;
};

// Reads the plane in 16 x 16 blocks through one region buffer of 4096
// bytes (the mask byte before the channels of each pixel) and visits every
// pixel whose mask byte is set and that stands out from the background
// (the threshold plus 32); a CMYK pixel is compared as the colour its inks
// print, and while the analysis above runs, an indexed value as the colour
// it stands for. 0, or -7001 when the region buffer cannot be had or a
// block cannot be read.
int16_t ScanMarkedPixels(const ImagePlaneDescriptor* plane, int16_t threshold);
