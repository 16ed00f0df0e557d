// What the engine start hands the editing tools: the resource library of the
// tool palette and the tool options, the palette's cell value, the actions
// the palette calls when tools are chosen or left, and the callbacks of the
// paint engine (area repaint, stroke journal, stroke point list, saved-image
// loader). Each slot is a plain function pointer, null until installed; the
// tool code asks for a slot and skips the step while it is empty.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

struct ImageDescriptorRecord;
struct ImageWindowRecord;

// Actions of the tool palette on the current image window.
using ToolWindowAction = void (*)(ImageWindowRecord* window);
// Finish callbacks of engine tools 30 and 31 (free resize and rotate):
// EndPendingToolAction calls them with the window and mode 0, the one call
// made of them.
using ToolFinishCallback = int (*)(ImageWindowRecord* window, int mode);
// The tool options dialog, the brush set-up and the tool-option dialogs.
using ToolDialogAction = int (*)();

// Paint engine: repaint an image rectangle in every window showing it;
// journal a stroke of the image (image, channel code, engine tool code, the
// stroke's 30-byte record as written, its point count and points in plane
// pixels; 0 or a status); the stroke point list;
// load the image's saved state into its auxiliary plane (1 loaded, 0 not).
// The spare journal slot is kept and never called.
using PaintRepaintCallback = void (*)(ImageDescriptorRecord* image, const ShortRect* area);
using PaintJournalCallback = int (*)(ImageDescriptorRecord* image, uint8_t channelCode, int16_t engineToolCode,
                                     const uint8_t* record, int32_t pointCount, const ShortPoint* points);
using PaintJournalSpare = int (*)(ImageDescriptorRecord* image, int operationType);
using PaintPointListLock = void* (*)();
using PaintPointListAction = void (*)();
using PaintPointAppend = int (*)(int32_t packedPoint);
using SavedImageLoader = int (*)(ImageDescriptorRecord* image);
// Paint engine: scale an amount for the image as the journal's replay
// scales it.
using PaintAmountScaler = int32_t (*)(const ImageDescriptorRecord* image, int32_t amount, int32_t scale);
// The option dialog of a tool for an image window (1 OK, 0 Cancel).
using ToolWindowDialog = int (*)(ImageWindowRecord* window);

struct EngineToolHooks {
    // Tool palette.
    HINSTANCE paletteInstance = nullptr;
    int16_t paletteCellValue = 0;
    ToolDialogAction toolOptionsAction = nullptr;
    ToolDialogAction brushSetUpAction = nullptr;
    HINSTANCE optionsInstance = nullptr;
    ToolDialogAction toolOptionDialogsAction = nullptr;
    ToolWindowAction fillWithForeground = nullptr;
    ToolWindowAction fillWithBackground = nullptr;
    ToolWindowAction tool16Action = nullptr;
    ToolWindowAction tool29Finish = nullptr;
    ToolFinishCallback tool30Finish = nullptr;
    ToolFinishCallback tool31Finish = nullptr;
    ToolWindowAction tool257Action = nullptr;
    ToolWindowAction zoomAction = nullptr;
    // Paint engine.
    PaintRepaintCallback repaint = nullptr;
    PaintJournalCallback journalRecord = nullptr;
    PaintJournalSpare journalSpare = nullptr;
    PaintPointListLock pointListCreate = nullptr;
    PaintPointListAction pointListDone = nullptr;
    PaintPointListAction pointListClear = nullptr;
    PaintPointAppend pointListAdd = nullptr;
    SavedImageLoader savedImageLoader = nullptr;
    PaintAmountScaler amountScaler = nullptr;
    // The option dialogs of the bucket and gradient fill tools.
    ToolWindowDialog fillOptionsDialog = nullptr;
    ToolWindowDialog gradientOptionsDialog = nullptr;
};

inline EngineToolHooks& EngineToolHookSlots()
{
    static EngineToolHooks hooks;
    return hooks;
}
inline const EngineToolHooks& GetEngineToolHooks() { return EngineToolHookSlots(); }
// Empties every slot (a new engine start, or a test).
inline void ResetEngineToolHooks() { EngineToolHookSlots() = EngineToolHooks{}; }

inline void SetToolPaletteInstance(HINSTANCE instance) { EngineToolHookSlots().paletteInstance = instance; }
inline void SetToolPaletteCellValue(int16_t value) { EngineToolHookSlots().paletteCellValue = value; }
// The options action is taken only while none is installed; the brush
// set-up action always.
inline void SetToolOptionsActions(ToolDialogAction options, ToolDialogAction brushSetUp)
{
    EngineToolHooks& hooks = EngineToolHookSlots();
    if (hooks.toolOptionsAction == nullptr)
        hooks.toolOptionsAction = options;
    hooks.brushSetUpAction = brushSetUp;
}
inline void SetToolOptionDialogsAction(HINSTANCE instance, ToolDialogAction action)
{
    EngineToolHookSlots().optionsInstance = instance;
    EngineToolHookSlots().toolOptionDialogsAction = action;
}
inline void SetFillActions(ToolWindowAction foreground, ToolWindowAction background)
{
    EngineToolHookSlots().fillWithForeground = foreground;
    EngineToolHookSlots().fillWithBackground = background;
}
inline void SetToolAction16(ToolWindowAction action) { EngineToolHookSlots().tool16Action = action; }
inline void SetToolFinishCallback29(ToolWindowAction action) { EngineToolHookSlots().tool29Finish = action; }
inline void SetToolFinishCallback30(ToolFinishCallback action) { EngineToolHookSlots().tool30Finish = action; }
inline void SetToolFinishCallback31(ToolFinishCallback action) { EngineToolHookSlots().tool31Finish = action; }
inline void SetToolAction257(ToolWindowAction action) { EngineToolHookSlots().tool257Action = action; }
inline void SetZoomAction(ToolWindowAction action) { EngineToolHookSlots().zoomAction = action; }

inline void SetPaintJournalCallbacks(PaintRepaintCallback repaint, PaintJournalCallback journalRecord,
                                     PaintJournalSpare spare)
{
    EngineToolHooks& hooks = EngineToolHookSlots();
    hooks.repaint = repaint;
    hooks.journalRecord = journalRecord;
    hooks.journalSpare = spare;
}
inline void SetPaintPointCallbacks(PaintPointListLock create, PaintPointListAction done, PaintPointListAction clear,
                                   PaintPointAppend add)
{
    EngineToolHooks& hooks = EngineToolHookSlots();
    hooks.pointListCreate = create;
    hooks.pointListDone = done;
    hooks.pointListClear = clear;
    hooks.pointListAdd = add;
}
// The stroke journal slot and the amount scaling.
inline void SetPaintStrokeJournalCalls(PaintJournalCallback recorder, PaintAmountScaler scaler)
{
    EngineToolHookSlots().journalRecord = recorder;
    EngineToolHookSlots().amountScaler = scaler;
}
inline void SetFillToolOptionDialogs(ToolWindowDialog fill, ToolWindowDialog gradient)
{
    EngineToolHookSlots().fillOptionsDialog = fill;
    EngineToolHookSlots().gradientOptionsDialog = gradient;
}
inline void SetSavedImageLoader(SavedImageLoader loader) { EngineToolHookSlots().savedImageLoader = loader; }
