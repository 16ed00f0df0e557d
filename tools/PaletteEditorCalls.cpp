#include "tools/PaletteEditorCalls.h"

namespace {
PaletteEditorCalls g_paletteEditorCalls;
SwatchPaletteEditorCall g_swatchEditor = nullptr;
} // namespace

void SetPaletteEditorCalls(const PaletteEditorCalls* calls)
{
    g_paletteEditorCalls = calls ? *calls : PaletteEditorCalls{};
}

int EditPaletteDialog(uint8_t* entries, int count)
{
    return g_paletteEditorCalls.editPaletteDialog ? g_paletteEditorCalls.editPaletteDialog(entries, count) : 0;
}

void SetSwatchPaletteEditorCall(SwatchPaletteEditorCall call) { g_swatchEditor = call; }

int RunSwatchPaletteEditor(uint8_t* entries, int count, int selected)
{
    if (g_paletteEditorCalls.runSwatchPaletteEditor)
        return g_paletteEditorCalls.runSwatchPaletteEditor(entries, count, selected);
    return g_swatchEditor ? g_swatchEditor(entries, count, selected) : 0;
}
