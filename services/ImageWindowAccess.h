// The engine services draw on image windows (rubber bands, marching ants)
// but sit below the imaging layer that defines the image-window records. The
// imaging layer installs these two readers when the engine starts; until
// then a record gives no window and no drawing context, so nothing is drawn.
#pragma once

#include "platform/win/WinTypes.h"

struct ImageWindowRecord;

struct ImageWindowAccess {
    HWND (*window)(const ImageWindowRecord* record);
    // The record's own drawing context, null when it holds none.
    HDC (*dc)(const ImageWindowRecord* record);
};
// Null takes the readers away again.
void SetImageWindowAccess(const ImageWindowAccess* access);

// Null for a null record or without the readers.
HWND GetImageWindowHandle(const ImageWindowRecord* record);
HDC GetImageWindowDc(const ImageWindowRecord* record);
