/*
 * Holds the label settings of all contact sheets as file-level values; the setter replaces all
 * four at once and notifies nobody, so a change shows only when a reader next calls the getter.
 */
#include "catalog/ContactSheetLabels.h"

namespace {

// Large thumbnails, names without numbers, selections in red.
int32_t g_sizeSwitch = 0;
int32_t g_number = 0;
int32_t g_fileName = 1;
COLORREF g_colour = RGB(255, 0, 0);

} // namespace

void GetContactSheetLabelSettings(int32_t* sizeSwitch, int32_t* number, int32_t* fileName, COLORREF* colour)
{
    if (sizeSwitch != nullptr)
        *sizeSwitch = g_sizeSwitch;
    if (number != nullptr)
        *number = g_number;
    if (fileName != nullptr)
        *fileName = g_fileName;
    if (colour != nullptr)
        *colour = g_colour;
}

void SetContactSheetLabelSettings(int32_t sizeSwitch, int32_t number, int32_t fileName, COLORREF colour)
{
    g_sizeSwitch = sizeSwitch != 0 ? 1 : 0;
    g_number = number != 0 ? 1 : 0;
    g_fileName = fileName != 0 ? 1 : 0;
    g_colour = colour;
}
