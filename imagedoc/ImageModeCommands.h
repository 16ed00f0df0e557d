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

class OvImageMFCDoc;
struct ImageDescriptorRecord;
struct ImageWindowRecord;

// Menu commands of the colour modes.
constexpr UINT kCommandModeRgb = 32891;
constexpr UINT kCommandModeRgbLevels = 32892;
constexpr UINT kCommandModeIndexedImagePalette = 32893;
constexpr UINT kCommandModeIndexedWebPalette = 32894;
constexpr UINT kCommandModeGrey = 32895;
constexpr UINT kCommandModeGreyLevels = 32896;
constexpr UINT kCommandModeBilevel = 32897;
constexpr UINT kCommandModeIndexedDialog = 32910;
constexpr UINT kCommandModeCmyk = 32912;
constexpr UINT kCommandBilevelThreshold = 33127;
constexpr UINT kCommandBilevelPattern = 33128;
constexpr UINT kCommandBilevelDiffusion = 33151;
// Turns and size.
constexpr UINT kCommandTurnHalf = 32888;
constexpr UINT kCommandTurnLeft = 32889;
constexpr UINT kCommandTurnRight = 32890;
constexpr UINT kCommandImageSize = 32887;
constexpr UINT kCommandImageSizeToo = 32958;
constexpr UINT kCommandCanvasSize = 32959;
constexpr UINT kCommandResolution = 32960;
constexpr UINT kCommandRotateByAngle = 32839;
constexpr UINT kCommandLayerA = 32837;
constexpr UINT kCommandLayerB = 32838;
constexpr UINT kCommandNoAction = 32840;
// Cleanup.
constexpr UINT kCommandRemoveMoire = 32835;
constexpr UINT kCommandRegionMode0 = 32834;
constexpr UINT kCommandRegionMode1 = 32865;
// The automatic fixes' menu commands (kCommandAuto...) come with the fixes.
// Edit dialog, palette editors, full screen, colour replace.
constexpr UINT kCommandEditDialog0 = 32877;
constexpr UINT kCommandEditDialog1 = 32878;
constexpr UINT kCommandEditDialog2 = 32879;
constexpr UINT kCommandEditDialogPlain = 32905;
constexpr UINT kCommandPaletteHue = 33111;
constexpr UINT kCommandPaletteField = 33112;
constexpr UINT kCommandPaletteEditor = 33113;
constexpr UINT kCommandPaletteSwatches = 33114;
constexpr UINT kCommandFullScreen = 33103;
constexpr UINT kCommandColorReplace = 1750;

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
