#include "templates/TemplateUndo.h"

#include "templates/TemplateShape.h"
#include "templates/TmplImage.h"

namespace {
TemplateUndoSink g_sink = nullptr;
}

TemplateUndoRecord::~TemplateUndoRecord()
{
    if (pictureBefore != nullptr)
        pictureBefore->Release();
    if (pictureAfter != nullptr)
        pictureAfter->Release();
    if (ownsItem != 0)
        delete item;
    if (ownsSecondItem != 0)
        delete secondItem;
}

void RegisterUndoRecord(TemplateUndoRecord* record)
{
    if (record == nullptr)
        return;
    record->registered = 0;
    if (g_sink != nullptr)
        g_sink(record);
    else
        delete record;
}

void SetTemplateUndoSink(TemplateUndoSink sink) { g_sink = sink; }

void RegisterItemCreatedUndo(TemplateDatabase* page, TemplateShape* item)
{
    auto* record = new TemplateUndoRecord;
    record->kind = kUndoItemCreated;
    record->page = page;
    record->item = item;
    RegisterUndoRecord(record);
}
