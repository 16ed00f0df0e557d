#include "tools/TextObjectLayer.h"

#include "imaging/image/ImageDescriptor.h"
#include "platform/win/Memory.h"
#include "services/EngineServices.h"
#include "services/Status.h"

#include "tools/DisplayToolCalls.h"
#include "tools/ViewToolCalls.h"

void DrawTextObjects(ImageWindowRecord* window, const ShortRect* area, int first, int second, int third)
{
    GetDisplayToolCalls().drawTextObjects(window, area, first, second, third);
}

int IsTextEditOpen(const ImageWindowRecord* window) { return GetDisplayToolCalls().isTextEditOpen(window); }

void CommitTextEdit(ImageWindowRecord* window) { GetViewToolCalls().commitTextEdit(window); }

int16_t RenderTextObjectsIntoImage(ImageDescriptorRecord* image, uint8_t /*planeMask*/, int /*undo*/)
{
    if (image == nullptr || image->textLayer == nullptr)
        return 0;
    ReportErrorCode(kStatusNotSupported, 0);
    return kStatusAlreadyReported;
}

void DeleteAllTextObjects(ImageDescriptorRecord* image)
{
    if (image == nullptr || image->textLayer == nullptr)
        return;
    GlobalFree(image->textLayer);
    image->textLayer = nullptr;
    image->textLayerSize = 0;
}

bool HasFloatImage(const ImageDescriptorRecord* image)
{
    return image != nullptr && image->type != kImageTypeRgbPlane2 && image->currentPlane > 1;
}

bool HasSelectedTextObject(const ImageDescriptorRecord*) { return false; }

void DeleteSelectedTextObject(ImageDescriptorRecord*) {}
