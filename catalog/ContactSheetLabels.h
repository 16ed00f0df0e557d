// How the contact sheets label their thumbnails: the size switch (small
// thumbnails when set), whether the number and the file name are shown, and
// the highlight colour of selected entries. Every contact-sheet view reads
// these values; the label options dialog changes them.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

// Any out pointer may be null.
void GetContactSheetLabelSettings(int32_t* sizeSwitch, int32_t* number, int32_t* fileName, COLORREF* colour);
// Flags are kept as 0 or 1.
void SetContactSheetLabelSettings(int32_t sizeSwitch, int32_t number, int32_t fileName, COLORREF colour);
