// The options dialogs of a save: TIFF compression (dialog 241), JPEG
// quality (272), EPS encoding and preview (264) and GIF interlacing and
// transparency (251). Each builds the image's file-type options word
// (SaveOptionBits.h); the TIFF and EPS choices are also remembered in the
// preferences' save-option word, the JPEG quality for the rest of the run.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;

constexpr int16_t kTiffOptionsDialog = 241;
constexpr int16_t kGifOptionsDialog = 251;
constexpr int16_t kEpsOptionsDialog = 264;
constexpr int16_t kJpegOptionsDialog = 272;

// Items.
constexpr int16_t kSaveOptionsCaption = 4369; // the static text of the TIFF, EPS and GIF dialogs
constexpr int16_t kTiffNoneButton = 21254;
constexpr int16_t kTiffPackBitsButton = 21255;
constexpr int16_t kTiffCcittButton = 21256;
constexpr int16_t kTiffLzwButton = 21257;
constexpr int16_t kTiffLzwPredictorButton = 21258;
constexpr int16_t kTiffJpegButton = 21259;
constexpr int16_t kGifInterlacedBox = 21258;
constexpr int16_t kGifTransparentBox = 21259;
constexpr int16_t kEpsAsciiButton = 16916;
constexpr int16_t kEpsBinaryButton = 16917;
constexpr int16_t kEpsPreviewBox = 16918;
constexpr int16_t kJpegQualityText = 21507;
constexpr int16_t kJpegQualitySlider = 21508;
constexpr int16_t kJpegQualityNumber = 21509;

constexpr int kJpegQualityMinimum = 50;
constexpr int kJpegQualityMaximum = 100;
constexpr int kJpegQualityInitial = 90;

// Asks for the options of a save of the image as `fileType` (the image is
// the header of what will be written: its depth is the target's). The word
// starts from the image's options when the command is Save (5004, which
// shows no dialog) or the type is the image's own, else from 0. 1 with the
// image's options word set, 0 when the user cancelled (the word untouched).
int ShowSaveOptions(ImageDescriptorRecord* image, int16_t fileType, int16_t command);

// The JPEG quality the next dialog starts at.
int16_t GetRememberedJpegQuality();
void SetRememberedJpegQuality(int16_t quality);
