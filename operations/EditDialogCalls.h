// The edit dialog and the two palette dialogs of the image operations, as
// the image document calls them. The dialogs come with the operations'
// effect panels, which install their entry points here when they start;
// until then no dialog comes up: the edit dialog answers 0 with the image
// unchanged and the palette dialogs answer 0 (not applied).
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;

// The edit dialog on the image in mode 0, 1 or 2.
int16_t RunEditDialog(ImageDescriptorRecord* image, int mode, int flags);
// Palette dialog 703 (hue and tint of the entries) and palette editor 701
// (a colour field), on 4-byte entries; non-zero when the user applied them.
int AdjustPaletteColors(uint8_t* entries, int count);
int RunColorFieldPaletteEditor(uint8_t* entries, int count);

// The two palette dialogs alone, kept apart from the table below so that
// whoever installs the edit dialog leaves them in place (and the other way
// round). A member of the table that is set still comes first.
struct PaletteDialogCalls {
    int (*adjustPaletteColors)(uint8_t* entries, int count) = nullptr;
    int (*runColorFieldPaletteEditor)(uint8_t* entries, int count) = nullptr;
};
void SetPaletteDialogCalls(const PaletteDialogCalls* calls);

struct EditDialogCalls {
    int16_t (*runEditDialog)(ImageDescriptorRecord* image, int mode, int flags) = nullptr;
    int (*adjustPaletteColors)(uint8_t* entries, int count) = nullptr;
    int (*runColorFieldPaletteEditor)(uint8_t* entries, int count) = nullptr;
};
// Installs the dialogs' entry points; null (or a null member) leaves them
// doing nothing.
void SetEditDialogCalls(const EditDialogCalls* calls);
// Installs the edit dialog alone, leaving the palette dialogs as they are.
void SetRunEditDialogCall(int16_t (*runEditDialog)(ImageDescriptorRecord* image, int mode, int flags));
