/*
 * Wraps plain struct assignment; it neither allocates nor frees pixels.
 */
#include "imaging/image/ImagePlaneDescriptor.h"

ImagePlaneDescriptor& ImagePlaneDescriptor::Assign(const ImagePlaneDescriptor& other)
{
    *this = other;
    return *this;
}
