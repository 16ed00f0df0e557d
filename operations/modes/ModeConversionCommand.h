// The image menu's colour-mode commands: each shows the options dialog that
// belongs to it, turns the choice into the precise conversion and runs it
// on the window's image through ConvertImageMode.
#pragma once

#include <cstdint>

struct ImageWindowRecord;

// Menu commands taken.
constexpr int16_t kModeCommandBilevel = 5250;
constexpr int16_t kModeCommandGrey = 5251;
constexpr int16_t kModeCommandIndexed = 5257;

// Conversions chosen besides the menu commands themselves.
constexpr int16_t kConvertBilevelPattern = 5254;
constexpr int16_t kConvertBilevelDiffusion = 5253;
constexpr int16_t kConvertGreyByPalette = 5255;
constexpr int16_t kConvertIndexedNearest = 5258;
constexpr int16_t kConvertIndexedOrdered = 5259;
constexpr int16_t kConvertIndexedDiffusion = 5260;

// Templates.
constexpr int16_t kBilevelDialog = 236;
constexpr int16_t kGreyMethodDialog = 237;
constexpr int16_t kGreyConfirmDialog = 284;
constexpr int16_t kIndexedDialog = 285;

// Items of the bilevel and grey dialogs.
constexpr int16_t kBilevelThreshold = 22787;
constexpr int16_t kBilevelPattern = 22788;
constexpr int16_t kBilevelDiffusion = 22789;
constexpr int16_t kGreyByBrightness = 22790;
constexpr int16_t kGreyByPalette = 22791;

// Items of the indexed-colour dialog.
constexpr int16_t kIndexedHiddenFirst = 659;
constexpr int16_t kIndexedHiddenSecond = 660;
constexpr int16_t kIndexedCountLabel = 661;
constexpr int16_t kIndexedPreset8 = 662; // 662..667: 8, 16, 32, 64, 128, 256 colours
constexpr int16_t kIndexedPreset256 = 667;
constexpr int16_t kIndexedCount = 668;
constexpr int16_t kIndexedKindNearest = 669; // 669..671: nearest, ordered, diffusion
constexpr int16_t kIndexedKindOrdered = 670;
constexpr int16_t kIndexedKindDiffusion = 671;
constexpr int16_t kIndexedMethodStandard = 673; // a fixed palette
constexpr int16_t kIndexedMethodImage = 674;    // a palette chosen for the image

// The choices the dialogs open with: the last ones accepted while the
// program runs (they are not stored anywhere).
struct ModeConversionChoices {
    int16_t bilevelMethod = kBilevelThreshold;
    int16_t greyMethod = kGreyByBrightness;
    int16_t countPreset = kIndexedPreset256;
    int16_t paletteMethod = kIndexedMethodStandard;
    int16_t paletteKind = kIndexedKindNearest;
    int16_t colourCount = 256;
};
const ModeConversionChoices& GetModeConversionChoices();
void ResetModeConversionChoices();

// Runs the menu command 5250, 5251 or 5257 on the window's image. Answers
// the conversion's status, 0 when the dialog was cancelled, the negative
// status of the dialog kit when the dialog could not be shown (nothing is
// converted then), and -6015 for another command.
int16_t RunModeConversionCommand(ImageWindowRecord* window, int16_t command);
