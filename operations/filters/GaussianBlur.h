// Gaussian blur with integer weights, and the two commands built on it:
// blurring the current plane's selection and feathering the selection mask.
// The weights of radius n are w(j) = trunc(64 x 2^(-j^2 / s(n))) for j = 1
// to n, beside a centre weight of 64, and every sum is divided by
// T = 64 + 2 x (w(1) + ... + w(n)), so a uniform area stays exactly as it
// is. The tables hold one radius at a time and are rebuilt by every run.
#pragma once

#include <cstdint>

#include "imaging/image/ImagePlaneDescriptor.h"
#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

struct ImageDescriptorRecord;

constexpr int kGaussianMinRadius = 2;
constexpr int kGaussianMaxRadius = 64;

// Progress texts of the resource library.
constexpr unsigned kBlurProgressText = 5228;
constexpr unsigned kUnsharpProgressText = 5229;
constexpr unsigned kFeatherProgressText = 5260;

// The spread s(n) = floor(n x (n + 2) / 6) for radius 2 to 64 (1 below).
int16_t GaussianSpread(int radius);
// trunc(64 x 2^(-(j x j) / spread)).
uint8_t GaussianWeight(int j, int spread);
// A radius held to 2 .. 64.
int ClampGaussianRadius(int radius);

struct GaussianTables {
    int16_t radius = 0;
    uint8_t weights[kGaussianMaxRadius + 1] = {}; // w(1) .. w(radius); entry 0 unused
    uint16_t normaliser = 0;                      // T
    // n rows of 256 signed 16-bit products: row j - 1, entry k = k x w(j).
    HGLOBAL products = nullptr;
};

// Builds the tables of a radius (held to 2 .. 64): 0, or -7001 when the
// product table cannot be had.
int16_t BuildGaussianTables(int radius);
const GaussianTables& GetGaussianTables();
// Releases the product table; the weights stay until the next build.
void FreeGaussianTables();

// The row functions of 1 to 4 interleaved channels, for RunSeparableFilter.
void GaussianRow1(uint8_t* destination, const uint8_t* sourceCentre, int count);
void GaussianRow2(uint8_t* destination, const uint8_t* sourceCentre, int count);
void GaussianRow3(uint8_t* destination, const uint8_t* sourceCentre, int count);
void GaussianRow4(uint8_t* destination, const uint8_t* sourceCentre, int count);
// The column pass's counterpart for a strip of columns (any channel count:
// each byte is weighed with the bytes above and below it).
void GaussianColumns(uint8_t* destination, const uint8_t* const* rows, int bytes);

// Blurs the rectangle of the plane in place (layout as RunSeparableFilter
// takes it): 0, -7001, or the status of the run.
int16_t GaussianBlurArea(const ImagePlaneDescriptor* plane, uint16_t layout, const ShortRect& rect, int radius);
// Blurs the current plane's selection (progress text 5228).
int16_t BlurCurrentPlane(ImageDescriptorRecord* image, uint16_t layout, int radius);
// Feathers the selection mask (layout 128; progress text 5260).
int16_t FeatherSelectionMask(ImageDescriptorRecord* image, uint16_t layout, int radius);
// The body of both: the selection rectangle, for the mask grown by the
// radius within the plane; after a blur of the mask, the selection rectangle
// shrinks to its set pixels and the outline is rebuilt.
int16_t BlurPlaneSelection(ImageDescriptorRecord* image, uint16_t layout, int radius);

// The current plane of an image: the base plane, or the floating plane while
// the image's current-plane number is 2.
ImagePlaneDescriptor* CurrentFilterPlane(ImageDescriptorRecord* image);
// The selection rectangle of the plane, for the mask layout grown by the
// radius on every side and kept within the plane.
ShortRect FilterRectangle(const ImagePlaneDescriptor& plane, uint16_t layout, int radius);
