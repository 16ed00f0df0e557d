// The paper texture dialog (template 392): the user picks one of the 21
// paper grains of the papers folder, a strength, the orientation and an
// inversion, with a live swatch of the grain, for the brushes and the
// embossed-texture panel. The choices are kept for the whole run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int16_t kPaperTextureDialog = 392;
constexpr int16_t kPaperListItem = 1795;
constexpr int16_t kPaperSwatchItem = 1796;
constexpr int16_t kPaperNormalItem = 1797;
constexpr int16_t kPaperTransposedItem = 1798;
constexpr int16_t kPaperInvertItem = 1799;
constexpr int16_t kPaperStrength15Item = 1800;
constexpr int16_t kPaperStrength25Item = 1801;
constexpr int16_t kPaperStrength50Item = 1802;
constexpr int16_t kPaperStrengthOtherItem = 1803;
constexpr int16_t kPaperStrengthEdit = 1804;
constexpr int16_t kPaperStrengthSpin = 1805;

constexpr int kPaperCount = 21;
// Paper i is shown as string kPaperFirstName + i and read from the file
// named by string kPaperFirstFile + i (at most 8 characters) with ".bmp".
constexpr uint16_t kPaperFirstName = 7321;
constexpr uint16_t kPaperFirstFile = 7251;
// "The file %s cannot be opened."
constexpr uint16_t kPaperUnreadableString = 1184;

struct PaperSettings {
    int16_t paper = 18;
    int16_t strength = 25;  // percent
    int16_t transposed = 0;
    int16_t inverted = 0;
    int16_t lastLoaded = 18; // the paper last read without fault
};

// The settings kept for the run.
PaperSettings& CurrentPaperSettings();

// Makes sure the texture exists and runs the dialog: 1 after OK, 2 after
// Cancel, 0 when the texture or the dialog could not be made.
int16_t RunPaperTextureDialog();

// The path of paper index (0..20) in the papers folder; the file's own
// spelling when one matches the name without regard to case.
std::string PaperFilePath(int index);
// Reads the paper into the texture; on success it becomes the paper last
// loaded. On failure the message with the path is shown (and, while the
// dialog is up, its list goes back to the paper last loaded). 1 or 0.
int16_t LoadPaper(int index, int strength, bool invert, bool transpose);
// The swatch block for an edit strength: width x height grey bytes, pixel
// (x, y) = t[texture at row y mod height, column x mod width] with t[v] =
// v x (s + (100 - s) / 3) / 100.
std::vector<uint8_t> PaperSwatchPixels(int strength, int width, int height);
