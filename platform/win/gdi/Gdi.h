// The drawing layer: device contexts on in-memory surfaces, with pens,
// brushes, fonts, bitmaps, palettes and regions. Every view, dialog, control
// and preview draws through these calls. One thread draws at a time.
//
// By topic: GdiRegion (regions), GdiDc (DCs, mapping, clipping, device caps,
// the screen and the window manager's surface DCs), GdiObjects (pens and
// brushes), GdiDraw (lines, shapes, fills), GdiBlit (BitBlt, StretchBlt,
// PatBlt), GdiBitmap (bitmaps and DIBs), GdiPalette (logical and system
// palettes), GdiText (fonts and text); SurfacePng.h saves surfaces as PNG.
#pragma once

#include "platform/win/Rect.h"
#include "platform/win/WinTypes.h"
#include "platform/win/gdi/GdiRegion.h"
#include "platform/win/gdi/GdiBitmap.h"
#include "platform/win/gdi/GdiBlit.h"
#include "platform/win/gdi/GdiDc.h"
#include "platform/win/gdi/GdiDraw.h"
#include "platform/win/gdi/GdiObjects.h"
#include "platform/win/gdi/GdiPalette.h"
#include "platform/win/gdi/GdiText.h"

// Object kinds answered by GetObjectType.
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

#define CLR_INVALID 0xFFFFFFFF
#define GDI_ERROR 0xFFFFFFFFL
#define HGDI_ERROR ((HGDIOBJ)(intptr_t)-1)

HGDIOBJ GetStockObject(int index);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object); // the previous object; a region answers its kind
BOOL DeleteObject(HGDIOBJ object); // objects still selected go when their DC lets go; stock objects stay
int GetObject(HGDIOBJ object, int size, LPVOID buffer);
DWORD GetObjectType(HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
BOOL UnrealizeObject(HGDIOBJ object);

// The program's live drawing objects (pens, brushes, fonts, bitmaps,
// palettes, regions and DCs; stock objects not counted), so that a test can
// see that a window gave back everything it made. Other flags answer 0.
#define GR_GDIOBJECTS 0
DWORD GetGuiResources(HANDLE process, DWORD flags);
