/*
 * Forwards two palette editor calls through one shared set of function slots. An empty slot
 * answers 0, as before anything is installed, and passing null to the setter empties both.
 */
#include "tools/PaletteEditorCalls.h"

namespace {
PaletteEditorCalls g_paletteEditorCalls;
} // namespace

void SetPaletteEditorCalls(const PaletteEditorCalls* calls)
{
    g_paletteEditorCalls = calls ? *calls : PaletteEditorCalls{};
}

const PaletteEditorCalls& GetPaletteEditorCalls() { return g_paletteEditorCalls; }

int EditPaletteDialog(uint8_t* entries, int count)
{
    return g_paletteEditorCalls.editPaletteDialog ? g_paletteEditorCalls.editPaletteDialog(entries, count) : 0;
}

int RunSwatchPaletteEditor(uint8_t* entries, int count, int selected)
{
    return g_paletteEditorCalls.runSwatchPaletteEditor
               ? g_paletteEditorCalls.runSwatchPaletteEditor(entries, count, selected)
               : 0;
}
