#include "tools/EditToolCalls.h"

#include "imaging/image/ImageDescriptor.h"
#include "platform/win/Memory.h"
#include "services/EngineServices.h"
#include "services/Status.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EngineCommandDispatch.h"
#include "tools/PaintEngine.h"
#include "tools/TextObjectLayer.h"

namespace {

// Nothing of the dispatcher, the crop frame or the brushes is built yet.
int16_t DispatchNothing(ImageWindowRecord*, int16_t) { return 0; }
void NoCropFrame(ImageWindowRecord*) {}
int16_t PaintEngineTakesNothing(ImageWindowRecord*, uint16_t, uint16_t, int16_t, int16_t) { return 0; }

// The text tool that places and selects text objects has not come yet: an
// image has none, none is ever selected, and deleting or rendering the
// selected one leaves the image as it is.
bool NoTextObjects(const ImageDescriptorRecord*) { return false; }
void DeleteNoTextObject(ImageDescriptorRecord*, int16_t) {}
int16_t RenderNoTextObject(ImageDescriptorRecord*, int) { return 0; }

// An image with no text-object block has nothing to draw (0); one that
// carries a block all the same is refused (-6015) rather than saved
// without its text.
int16_t RenderTextBlock(ImageDescriptorRecord* image, uint8_t, int)
{
    if (image == nullptr || image->textLayer == nullptr)
        return 0;
    ReportErrorCode(kStatusNotSupported, 0);
    return kStatusAlreadyReported;
}

void FreeTextBlock(ImageDescriptorRecord* image)
{
    if (image == nullptr || image->textLayer == nullptr)
        return;
    GlobalFree(image->textLayer);
    image->textLayer = nullptr;
    image->textLayerSize = 0;
}

constexpr EditToolCalls kDefaults{
    DispatchNothing,    NoCropFrame,        PaintEngineTakesNothing, NoTextObjects,  NoTextObjects,
    DeleteNoTextObject, RenderNoTextObject, RenderTextBlock,         FreeTextBlock,
};

const EditToolCalls* g_calls = &kDefaults;

} // namespace

void SetEditToolCalls(const EditToolCalls* calls) { g_calls = calls ? calls : &kDefaults; }

const EditToolCalls& GetEditToolCalls() { return *g_calls; }

const EditToolCalls& DefaultEditToolCalls() { return kDefaults; }

int16_t DispatchImageCommand(ImageWindowRecord* window, int16_t code)
{
    return g_calls->dispatchImageCommand(window, code);
}

void CancelCropFrame(ImageWindowRecord* window) { g_calls->cancelCropFrame(window); }

int16_t PaintEngineHandleMessage(ImageWindowRecord* window, uint16_t message, uint16_t keys, int16_t x, int16_t y)
{
    return g_calls->paintEngineHandleMessage(window, message, keys, x, y);
}

bool HasTextObjects(const ImageDescriptorRecord* image) { return g_calls->hasTextObjects(image); }

bool HasSelectedTextObject(const ImageDescriptorRecord* image) { return g_calls->hasSelectedTextObject(image); }

void DeleteSelectedTextObject(ImageDescriptorRecord* image, int16_t code)
{
    g_calls->deleteSelectedTextObject(image, code);
}

int16_t RenderSelectedTextObject(ImageDescriptorRecord* image, int undo)
{
    return g_calls->renderSelectedTextObject(image, undo);
}

int16_t RenderTextObjectsIntoImage(ImageDescriptorRecord* image, uint8_t planeMask, int undo)
{
    return g_calls->renderTextObjectsIntoImage(image, planeMask, undo);
}

void DeleteAllTextObjects(ImageDescriptorRecord* image) { g_calls->deleteAllTextObjects(image); }
