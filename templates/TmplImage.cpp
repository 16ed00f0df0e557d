#include "templates/TmplImage.h"

#include "imaging/image/ImageDescriptor.h"

ITmplImage::ITmplImage(ImageDescriptorRecord* image, int16_t xResolution, int16_t yResolution, int32_t)
    : image_(image), xResolution_(xResolution), yResolution_(yResolution)
{
    if (image == nullptr || image->width <= 0 || image->height <= 0 || xResolution <= 0 || yResolution <= 0)
        error = 1;
}

void ITmplImage::Release() { delete this; }
