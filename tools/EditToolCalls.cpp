/*
 * Routes the document's edit commands to the editing tools through one table of function pointers.
 * The public functions look the table up on each call and use the built-in one while none is
 * installed. Installing a table also passes its text-object members to the layer beneath.
 */
#include "tools/EditToolCalls.h"

#include "model/TextObjectLayer.h"
#include "tools/CurrentEngineTool.h"
#include "tools/ImageCommandDispatch.h"
#include "tools/PaintEngine.h"

namespace {

// Nothing of the crop frame is built yet.
void NoCropFrame(ImageWindowRecord*) {}

// The text-object members are the text-object layer's working bodies.
const EditToolCalls& Defaults()
{
    // Built on first use, so it does not depend on the order in which files are initialised. The
    // entries go by position and must follow the order of the struct.
    static const EditToolCalls defaults = [] {
        const TextObjectCalls& text = DefaultTextObjectCalls();
        return EditToolCalls{
            RunEngineImageCommand,        NoCropFrame,
            RunPaintEngineMessage,        text.hasTextObjects,
            text.hasSelectedTextObject,   text.deleteSelectedTextObject,
            text.renderSelectedTextObject, text.renderTextObjectsIntoImage,
            text.deleteAllTextObjects,
        };
    }();
    return defaults;
}

const EditToolCalls* g_calls = nullptr;

} // namespace

void SetEditToolCalls(const EditToolCalls* calls)
{
    g_calls = calls;
    // The text-object calls live with the text-object layer beneath the tools.
    const EditToolCalls& table = calls != nullptr ? *calls : Defaults();
    // These members are read at installation, so changing them in the table later needs another
    // SetEditToolCalls call to pass them on.
    const TextObjectCalls text{
        table.hasTextObjects,           table.hasSelectedTextObject,      table.deleteSelectedTextObject,
        table.renderSelectedTextObject, table.renderTextObjectsIntoImage, table.deleteAllTextObjects,
    };
    SetTextObjectCalls(&text);
}

const EditToolCalls& GetEditToolCalls() { return g_calls != nullptr ? *g_calls : Defaults(); }

const EditToolCalls& DefaultEditToolCalls() { return Defaults(); }

int16_t DispatchImageCommand(ImageWindowRecord* window, int16_t code)
{
    return GetEditToolCalls().dispatchImageCommand(window, code);
}

void CancelCropFrame(ImageWindowRecord* window) { GetEditToolCalls().cancelCropFrame(window); }

int16_t PaintEngineHandleMessage(ImageWindowRecord* window, uint16_t message, uint16_t keys, int16_t x, int16_t y)
{
    return GetEditToolCalls().paintEngineHandleMessage(window, message, keys, x, y);
}
