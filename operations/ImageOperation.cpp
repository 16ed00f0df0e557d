#include "operations/ImageOperation.h"

#include "imagedoc/ImageViewCore.h"
#include "imaging/image/ImageWindows.h"

namespace {

// The image the view's window shows; null when the view has no window or
// the window no image.
ImageDescriptorRecord* ViewImage(ImageViewCore* view)
{
    ImageWindowRecord* window = view != nullptr ? view->GetImageWindow() : nullptr;
    return window != nullptr ? window->image : nullptr;
}

} // namespace

void ImageOperation::SetParameters(const void*) {}

int16_t ImageOperation::RunOnView(ImageViewCore* view, const ShortRect*)
{
    if (ImageDescriptorRecord* image = ViewImage(view)) {
        destView = view;
        destImage = image;
    }
    return 1;
}

int16_t ImageOperation::RunOnPlanes(const ImagePlaneDescriptor*, const ShortRect*, const ImagePlaneDescriptor*,
                                    const ShortRect*)
{
    return 1;
}

bool ImageOperation::IsApplicable(ImageViewCore* view)
{
    const ImageDescriptorRecord* image = ViewImage(view);
    return image != nullptr && (image->depth >= 24 || image->type == kImageTypeGrey);
}

EffectController* CurrentEffectController = nullptr;
ImageDescriptorRecord* EffectPreviewImage = nullptr;
