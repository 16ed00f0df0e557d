// The command rows of the image document beyond the save rows of its own
// map: the mode, transform and adjustment commands (ImageModeCommands.cpp)
// and the file, print and mail commands (ImageFileCommands.cpp). The
// document's command map binds every row; a row's body runs on the
// document, its update body (when it has one) fills a CommandUiState.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/win/WinTypes.h"

class OvImageMFCDoc;
struct CommandUiState;

struct ImageDocumentCommandRow {
    UINT id;
    // The body; answers its status (0 when it ran through).
    int16_t (*run)(OvImageMFCDoc& document, UINT id);
    // The update body; null: the command has no update handler and is
    // always enabled.
    void (*update)(OvImageMFCDoc& document, UINT id, CommandUiState* state);
    // Whether the update body decides a check mark.
    bool check;
    // Whether the after-command notification follows the body.
    bool notifyAfter;
};

const ImageDocumentCommandRow* ImageModeCommandRows(size_t* count);
const ImageDocumentCommandRow* ImageFileCommandRows(size_t* count);

// The row of the id in either table, or null.
inline const ImageDocumentCommandRow* FindImageDocumentCommand(UINT id)
{
    for (auto table : {ImageModeCommandRows, ImageFileCommandRows}) {
        size_t count = 0;
        const ImageDocumentCommandRow* rows = table(&count);
        for (size_t i = 0; i < count; ++i)
            if (rows[i].id == id)
                return &rows[i];
    }
    return nullptr;
}
