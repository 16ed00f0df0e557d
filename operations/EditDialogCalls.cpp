/*
 * Forwards the dialog calls to installed function pointers and answers 0 where none is set. Two
 * file-wide tables hold copies of what the setters receive, and the palette calls look in the edit
 * table first, then in the palette table.
 */
#include "operations/EditDialogCalls.h"

namespace {
EditDialogCalls g_editDialogCalls;
PaletteDialogCalls g_paletteDialogCalls;
} // namespace

// The struct is copied, so the caller's may go away afterwards; all three members are replaced,
// including one set through SetRunEditDialogCall.
void SetEditDialogCalls(const EditDialogCalls* calls) { g_editDialogCalls = calls ? *calls : EditDialogCalls{}; }

void SetPaletteDialogCalls(const PaletteDialogCalls* calls)
{
    g_paletteDialogCalls = calls ? *calls : PaletteDialogCalls{};
}

int16_t RunEditDialog(ImageDescriptorRecord* image, int mode, int flags)
{
    return g_editDialogCalls.runEditDialog ? g_editDialogCalls.runEditDialog(image, mode, flags) : 0;
}

int AdjustPaletteColors(uint8_t* entries, int count)
{
    if (g_editDialogCalls.adjustPaletteColors)
        return g_editDialogCalls.adjustPaletteColors(entries, count);
    return g_paletteDialogCalls.adjustPaletteColors ? g_paletteDialogCalls.adjustPaletteColors(entries, count) : 0;
}

int RunColorFieldPaletteEditor(uint8_t* entries, int count)
{
    if (g_editDialogCalls.runColorFieldPaletteEditor)
        return g_editDialogCalls.runColorFieldPaletteEditor(entries, count);
    return g_paletteDialogCalls.runColorFieldPaletteEditor
               ? g_paletteDialogCalls.runColorFieldPaletteEditor(entries, count)
               : 0;
}

void SetRunEditDialogCall(int16_t (*runEditDialog)(ImageDescriptorRecord* image, int mode, int flags))
{
    g_editDialogCalls.runEditDialog = runEditDialog;
}
