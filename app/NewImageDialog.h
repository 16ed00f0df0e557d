// The New Image dialog (136 of the resource library): the size, resolution
// and colour mode of a new image, with the sizes shown in the units the
// user picks. The values chosen are kept for the whole run, so the dialog
// opens with the last image's settings.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

struct ImageDescriptorRecord;

constexpr int16_t kNewImageTemplate = 136;
// Items of the dialog.
constexpr int16_t kNewImageWidthItem = 339;
constexpr int16_t kNewImageHeightItem = 340;
constexpr int16_t kNewImageResolutionItem = 341;
constexpr int16_t kNewImageRgbButton = 343;
constexpr int16_t kNewImageGreyButton = 344;
constexpr int16_t kNewImageBitmapButton = 345;
constexpr int16_t kNewImageUnitsItem = 346;
constexpr int16_t kNewImageResolutionLabel = 347;
constexpr int16_t kNewImageWidthLabel = 348;
constexpr int16_t kNewImageHeightLabel = 349;

// Sizes in pixels, resolution in dots per inch.
constexpr int32_t kNewImageMinimumSize = 32;
constexpr int32_t kNewImageMaximumSize = 12287;
constexpr int32_t kNewImageMinimumResolution = 1;
constexpr int32_t kNewImageMaximumResolution = 2400;

// The message shown when the new image gets no memory.
constexpr UINT kNoMemoryString = 7001;

// The units the dialog offers, in the order of its units list.
constexpr int kNewImageUnitCount = 5;
int16_t NewImageUnitAt(int index);

struct NewImageValues {
    int16_t colourMode = kNewImageRgbButton; // the radio button chosen
    int32_t width = 640;
    int32_t height = 480;
    int32_t resolution = 72;
    // The units the sizes are shown in; 0 until the user has chosen, when
    // the program's current units are shown.
    int16_t units = 0;
};

// The values the dialog keeps, and a fresh start (for a new run or a test).
const NewImageValues& GetNewImageValues();
void ResetNewImageValues();

// Runs the dialog; `currentUnits` are the program's units, shown until the
// user has picked others here. OK keeps the values and, with a record
// given, fills it as a new image of those values with its pixels in the
// tiled memory. Answers 1 when accepted and the record was made; 0 when
// cancelled, or after telling the user (string 7001) that the record's
// pixels got no memory.
int RunNewImageDialog(ImageDescriptorRecord* image, int16_t currentUnits);

// Fills the record as a new image of the values: type and depth by the
// colour mode (RGB 3 / 24 bits, grey 1 / 8, black and white 0 / 1), size,
// resolution both ways, physical size in twips, one plane of that size.
// Then gives the plane its pixels: 1, or 0 when there was no memory.
int FillNewImageRecord(ImageDescriptorRecord* image, const NewImageValues& values);
