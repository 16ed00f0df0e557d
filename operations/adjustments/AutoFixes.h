// The one-command fixes of a scanned or photographed picture, and the
// dialog that runs a chosen set of them in a fixed order with one progress
// display and one Cancel.
//
//   trim        the plain border around the picture comes off
//   straighten  a tilted picture is turned upright on a grown canvas
//   levels      the tones are centred on 127 and stretched over 0..255
//   colour      each sixth of the hue circle and the saturation are stretched
//   soften      the registered sharpen-and-soften filter, amount -20
//   sharpen     the same filter, amount 50
//
// Each takes the image window and its image and answers 1 when it changed
// the image, else 0 (the colour fix answers a status, 0 meaning done). Each
// saves its undo state through the change it makes, so that one undo step
// takes one fix back.
#pragma once

#include "resources/CommandIds.h"
#include <cstdint>

struct ImageDescriptorRecord;
struct ImageWindowRecord;

// Progress texts and messages.
constexpr unsigned kTrimProgressText = 5242;
constexpr unsigned kToneProgressText = 5220;
constexpr unsigned kSoftenProgressText = 5302;
constexpr unsigned kSharpenProgressText = 5229;
constexpr unsigned kNoTiltMessage = 16019;
constexpr unsigned kSoftenTooSmallMessage = 16021;

// Dialog 527.
constexpr int16_t kAutoFixDialog = 527;
constexpr int16_t kAutoFixApplyItem = 10;
constexpr int16_t kAutoFixFirstCheck = 1609; // 1609 to 1615, in the order of the choices below

// The choices of the fix-all dialog, in the order of its check boxes.
enum AutoFixChoice {
    kFixStraighten,
    kFixTrim,
    kFixBrightness,
    kFixContrast,
    kFixColour,
    kFixSoften,
    kFixSharpen,
    kAutoFixChoiceCount
};
struct AutoFixChoices {
    bool on[kAutoFixChoiceCount] = {};
};
const AutoFixChoices& GetAutoFixChoices();
// Forgets the choices (the next fix-all sets them anew) and every flag.
void ResetAutoFixState();
// True while the fix-all dialog runs its steps: the fixes stay silent and
// the levels follow the brightness and contrast choices.
bool IsAutoFixAllRunning();

// The fixes answer 1 when they changed the picture (marked changed, one
// undo step), 0 when not; a fix whose run leaves every pixel as it was takes
// no undo step and leaves the mark alone. The colour fix answers 0 when it
// changed the picture, kAutoFixChangedNothing when it found nothing to
// change, -1 when it could not run, or the status of a failed or cancelled
// pass.
constexpr int16_t kAutoFixChangedNothing = 3;
int AutoTrimImage(ImageWindowRecord* window, ImageDescriptorRecord* image);
int AutoStraightenImage(ImageWindowRecord* window, ImageDescriptorRecord* image);
int AutoLevelsImage(ImageWindowRecord* window, ImageDescriptorRecord* image);
int16_t AutoColorImage(ImageWindowRecord* window, ImageDescriptorRecord* image);
int AutoSoftenImage(ImageWindowRecord* window, ImageDescriptorRecord* image);
int AutoSharpenImage(ImageWindowRecord* window, ImageDescriptorRecord* image);
// Runs dialog 527; 0 at once while the image has a selection outline.
int RunAutoFixAll(ImageWindowRecord* window, ImageDescriptorRecord* image);

// ---- The tables the tone and colour fixes build ----

// The levels table of a 256-level histogram: every level moved by the
// shift that centres the used range on 127 (when `shift`), then the range
// stretched over 0..255 (when `stretch`, and the range is more than one
// level wide) or else held to 0..255. False, and nothing to do, for an
// empty histogram.
bool BuildLevelsTable(const uint32_t counts[256], bool shift, bool stretch, uint8_t table[256]);

// Hue, saturation and brightness of the selected pixels.
constexpr int kHueBins = 361;
constexpr int kPercentBins = 101;
struct ColorFixHistograms {
    uint32_t hue[kHueBins] = {};
    uint32_t saturation[kPercentBins] = {};
    uint32_t brightness[kPercentBins] = {};
};
// Counts the selected pixels of the base plane's selection rectangle (24-
// or 32-bit images). 0, -1 for other depths, or the pass's status.
int16_t CountColorFixHistograms(ImageDescriptorRecord* image, ColorFixHistograms* histograms);

// The first and last used bins of `count`; count - 1 and 0 when none is.
void FindUsedBinRange(const uint32_t* bins, int count, int* first, int* last);
// Each sixth of the hue circle stretched over its 60 hues; hue 360 stays.
void BuildHueMap(const uint32_t hue[kHueBins], int16_t map[kHueBins]);
// The used saturations stretched over 0..100.
void BuildSaturationMap(const uint32_t saturation[kPercentBins], int16_t map[kPercentBins]);
