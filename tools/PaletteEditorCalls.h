// The palette editors of the editing tools, as the image document calls
// them: the palette editor and the swatch palette editor (dialog 700), on
// 4-byte entries, non-zero when the user applied them. They come with the
// floating colour palette, which installs them here; until then they answer
// 0 (not applied).
#pragma once

#include <cstdint>

int EditPaletteDialog(uint8_t* entries, int count);
int RunSwatchPaletteEditor(uint8_t* entries, int count, int selected);

struct PaletteEditorCalls;
// The slots as they stand, so that an editor can fill its own and keep the others.
const PaletteEditorCalls& GetPaletteEditorCalls();

struct PaletteEditorCalls {
    int (*editPaletteDialog)(uint8_t* entries, int count) = nullptr;
    int (*runSwatchPaletteEditor)(uint8_t* entries, int count, int selected) = nullptr;
};
void SetPaletteEditorCalls(const PaletteEditorCalls* calls);
// The slots as they stand, so that an editor can fill its own and keep the others.
const PaletteEditorCalls& GetPaletteEditorCalls();
