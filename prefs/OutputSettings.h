// The one record of print and separation options: output kind, scaling, page
// size, PostScript options, halftone screens, transfer curves, the print
// look's levels and the CMYK separation parameters. The printing code fills
// and changes it; it is stored beside the preferences block, below every
// subsystem that reads it, and everyone reaches it through GetOutputSettings.
// It is held in memory only: code that keeps a snapshot (the image codec
// context, for instance) copies the struct as a whole.
#pragma once

#include <cstdint>

// Sends one text record of a PostScript print output to the device: data and
// length, then two words that are always 0. Negative on failure.
using OutputRoutine = int (*)(const void* data, int32_t length, int32_t reserved1, int32_t reserved2);

struct OutputSettings {
    // Output kind: 1 EPS, 9 DCS, 2/7/8/12 device outputs, 128..133 PostScript
    // print outputs (bit 7 set for print outputs).
    int16_t outputKind = 0;
    // Further output option (32-bit), 0 after start-up.
    int32_t outputOption = 0;
    // Count word, 1 after start-up; the multi-cell preview sets it and the
    // PostScript set-up text prints it.
    int16_t copiesValue = 1;
    // Ink set of the separation, 0..4 (3 has its own impurity preset).
    int16_t inkSetIndex = 2;
    // Two further print options, 2 and 1 after start-up.
    int16_t outputModeA = 2;
    int16_t outputModeB = 1;
    int16_t outputScaleX = 100; // percent
    int16_t outputScaleY = 100;
    // Units per inch in which the page size is counted (device resolution).
    int16_t outputDpiX = 2540;
    int16_t outputDpiY = 2540;
    int16_t outputPageWidth = 612;
    int16_t outputPageHeight = 792;
    // Print look column: 0 none, 1 light, 2 strong sharpening.
    int16_t printSharpenLevel = 0;
    // Six print-mark switches.
    int32_t postScriptOptions[6] = {1, 1, 1, 1, 0, 0};
    // How EPS and PostScript outputs write pixel data: 1 as hexadecimal
    // text, 0 as binary bytes. Saving an EPS or DCS file sets it from the
    // image's format options.
    int16_t asciiData = 1;
    // Trailer-frame code, 0..3.
    int16_t postScriptChoice = 1;
    int32_t conventionalScreens = 0;
    int32_t printerScreens = 0;
    // Halftone dot shape (the screen dialog's radio choice).
    int16_t screenOption = 0;
    // Cyan, magenta, yellow, black, in hundredths of a degree (0..9000).
    int16_t screenAngles[4] = {1843, 7157, 0, 4500};
    // Cyan, magenta, yellow, black, in hundredths of a line per inch.
    int16_t screenFrequencies[4] = {13387, 13387, 12700, 11974};
    // Per ink, the output percentage at inputs 0 %, 10 %, ... 100 %.
    uint8_t transferCurves[4][11] = {{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100},
                                     {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100},
                                     {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100},
                                     {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}};
    int32_t transferCurvesOn = 0;
    // Set once the print look dialog has chosen a cell.
    int32_t printLookChosen = 0;
    // Print look row: 3 top, 1 middle, 0 bottom.
    int16_t printToneLevel = 0;
    // Separation parameters.
    int16_t midtoneAdjust = 0;        // -40..40
    int16_t blackGenerationLevel = 2; // 0..4
    int16_t maxBlackPercent = 100;    // 50..100
    int16_t totalInkPercent = 300;    // 200..300
    int16_t inkImpurity[6] = {10, 0, 33, 5, 45, 10};
    // Halftone type of PostScript output: for 1-bit output the way grey is
    // turned into bits (1..6), otherwise the spot function of the screens
    // (0 and above 3 round, 1 line, 2 ellipse, 3 square).
    int16_t halftoneType = 0;
    // Which of the two screen texts ends each screen of PostScript output:
    // 0 the plain one, 1 the one that asks for accurate screens.
    int16_t screenTextSwitch = 0;
    // Whether PostScript print output runs its grey, RGB and CMYK rows
    // through the tone curve, and the curve's strength.
    int16_t toneCurveOn = 0;
    int16_t toneCurveLevel = 0;
    // Where print outputs send their text records; none until a print job sets it.
    OutputRoutine outputRoutine = nullptr;
};
