// The calls through which the image document's edit commands reach the
// editing tools: the engine command dispatcher, the crop frame, the paint
// engine's window notices and the text objects. Each has a small working
// body (DefaultEditToolCalls); the tools install their own as they grow,
// and tests install recording ones. The public functions
// (ImageCommandDispatch.h, CurrentEngineTool.h, PaintEngine.h) go through
// the table installed; its text-object members are handed on to the
// text-object layer beneath (model/TextObjectLayer.h), whose functions
// the file layer and the journal call too.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct ImageWindowRecord;

struct EditToolCalls {
    int16_t (*dispatchImageCommand)(ImageWindowRecord* window, int16_t code);
    void (*cancelCropFrame)(ImageWindowRecord* window);
    int16_t (*paintEngineHandleMessage)(ImageWindowRecord* window, uint16_t message, uint16_t keys, int16_t x,
                                        int16_t y);
    bool (*hasTextObjects)(const ImageDescriptorRecord* image);
    bool (*hasSelectedTextObject)(const ImageDescriptorRecord* image);
    void (*deleteSelectedTextObject)(ImageDescriptorRecord* image, int16_t code);
    int16_t (*renderSelectedTextObject)(ImageDescriptorRecord* image, int undo);
    int16_t (*renderTextObjectsIntoImage)(ImageDescriptorRecord* image, uint8_t planeMask, int undo);
    void (*deleteAllTextObjects)(ImageDescriptorRecord* image);
};

// Installs a table; null goes back to the working bodies. The table is kept
// by address: it must outlive its use.
void SetEditToolCalls(const EditToolCalls* calls);
const EditToolCalls& GetEditToolCalls();
const EditToolCalls& DefaultEditToolCalls();
