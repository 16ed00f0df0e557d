#include "operations/EditDialogCalls.h"

namespace {
EditDialogCalls g_editDialogCalls;
} // namespace

void SetEditDialogCalls(const EditDialogCalls* calls) { g_editDialogCalls = calls ? *calls : EditDialogCalls{}; }

int16_t RunEditDialog(ImageDescriptorRecord* image, int mode, int flags)
{
    return g_editDialogCalls.runEditDialog ? g_editDialogCalls.runEditDialog(image, mode, flags) : 0;
}

int AdjustPaletteColors(uint8_t* entries, int count)
{
    return g_editDialogCalls.adjustPaletteColors ? g_editDialogCalls.adjustPaletteColors(entries, count) : 0;
}

int RunColorFieldPaletteEditor(uint8_t* entries, int count)
{
    return g_editDialogCalls.runColorFieldPaletteEditor ? g_editDialogCalls.runColorFieldPaletteEditor(entries, count)
                                                        : 0;
}

void SetRunEditDialogCall(int16_t (*runEditDialog)(ImageDescriptorRecord* image, int mode, int flags))
{
    g_editDialogCalls.runEditDialog = runEditDialog;
}
