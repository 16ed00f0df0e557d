// The image document's commands that change the whole image: colour-mode
// conversions with their check marks, quarter turns and the image size
// commands, the cleanup filters, the automatic fixes, the edit dialog, the
// palette editors, the full-screen view and colour replace. Each hands the
// work to the module that owns it and redraws; the rows are in
// ImageDocumentCommands.h.
#pragma once

#include <cstdint>

#include "operations/adjustments/AutoFixes.h"
#include "platform/win/WinTypes.h"
#include "resources/CommandIds.h"

class OvImageMFCDoc;
struct ImageDescriptorRecord;
struct ImageWindowRecord;

// The tolerance colour replace works with, also kept in the preferences.
constexpr int16_t kColorReplaceTolerance = 32;

// What the commands call in modules that connect themselves when the
// program starts: the automatic fixes and the fix-all dialog of the image
// operations, and the full-screen view. A call not connected does nothing
// and answers 0.
struct ImageModeCommandCalls {
    int16_t (*autoTrimImage)(ImageWindowRecord* window, ImageDescriptorRecord* image) = nullptr;
    int16_t (*autoStraightenImage)(ImageWindowRecord* window, ImageDescriptorRecord* image) = nullptr;
    int16_t (*autoSoftenImage)(ImageWindowRecord* window, ImageDescriptorRecord* image) = nullptr;
    int16_t (*autoLevelsImage)(ImageWindowRecord* window, ImageDescriptorRecord* image) = nullptr;
    int16_t (*autoColorImage)(ImageWindowRecord* window, ImageDescriptorRecord* image) = nullptr;
    int16_t (*autoSharpenImage)(ImageWindowRecord* window, ImageDescriptorRecord* image) = nullptr;
    int16_t (*runAutoFixAll)(ImageWindowRecord* window, ImageDescriptorRecord* image) = nullptr;
    void (*showFullScreen)(ImageDescriptorRecord* image) = nullptr;
};
void SetImageModeCommandCalls(const ImageModeCommandCalls* calls);
const ImageModeCommandCalls& GetImageModeCommandCalls();

// The edit dialog in mode 0, 1 or 2 on the document's image; a change of
// the image's size carries the window's zoom over to the new size.
int16_t EditDialogCommand(OvImageMFCDoc& document, int mode);
// Runs a palette editor on a copy of the floating colour palette's 256
// entries and takes the copy back when the editor applied it.
void EditPaletteCommand(int (*editor)(uint8_t* entries, int count));
