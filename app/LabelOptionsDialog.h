// The contact-sheet label options (dialog 336 of the resource library): the
// size of the labels, whether they show the number and the file name, and
// the highlight colour, picked by clicking its swatch or with its Colour
// button. OK stores them and
// has every contact-sheet view draw its labels again.
#pragma once

#include <cstdint>

constexpr int16_t kLabelOptionsTemplate = 336;
// Items of the dialog.
constexpr int16_t kLabelColourSwatch = 1651;
constexpr int16_t kLabelSmallButton = 1652;
constexpr int16_t kLabelLargeButton = 1653;
constexpr int16_t kLabelNumberBox = 1654;
constexpr int16_t kLabelFileNameBox = 1655;
constexpr int16_t kLabelColourButton = 1656;

// The dialog's result: 1 for OK, 2 for Cancel (0 when it could not be made).
int RunLabelOptionsDialog();

// Every view of every contact-sheet document draws its labels again with
// the size switch and the colour.
void RedrawContactSheetLabels(int32_t sizeSwitch, uint32_t colour);
