// Device contexts: where drawing lands (a surface, an origin in it and the
// visible pixels) and the drawing state (objects, colours, modes, mapping,
// clipping). Window DCs are made by the window manager through
// CreateSurfaceDC; memory DCs draw on the bitmap selected into them.
#pragma once

#include "platform/win/Surface.h"
#include "platform/win/WinTypes.h"

// Mapping modes.
#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2

// Binary raster operations (pen and brush against the destination).
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// Stretch modes.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// Clip region combination of ExtSelectClipRgn (same values as CombineRgn).
// GetDeviceCaps indices.
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SCALINGFACTORX 114
#define SCALINGFACTORY 115
#define VREFRESH 116
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
#define BLTALIGNMENT 119

#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2

#define RC_BITBLT 0x0001
#define RC_BANDING 0x0002
#define RC_SCALING 0x0004
#define RC_BITMAP64 0x0008
#define RC_GDI20_OUTPUT 0x0010
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_BIGFONT 0x0400
#define RC_STRETCHBLT 0x0800
#define RC_FLOODFILL 0x1000
#define RC_STRETCHDIB 0x2000

#define CC_CIRCLES 1
#define CC_ELLIPSES 8
#define CC_ROUNDRECT 256
#define LC_POLYLINE 2
#define LC_STYLED 32
#define PC_POLYGON 1
#define PC_RECTANGLE 2
#define PC_WINDPOLYGON 4
#define CP_RECTANGLE 1
#define TC_RA_ABLE 0x2000

HDC CreateCompatibleDC(HDC dc);   // null dc: compatible with the screen
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
BOOL DeleteDC(HDC dc);
int SaveDC(HDC dc);               // the saved level, 0 on failure
BOOL RestoreDC(HDC dc, int level); // a negative level counts back from the latest
int GetDeviceCaps(HDC dc, int index);

int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* old);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* old);
BOOL GetWindowOrgEx(HDC dc, POINT* org);
BOOL GetViewportOrgEx(HDC dc, POINT* org);
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old);
BOOL GetWindowExtEx(HDC dc, SIZE* ext);
BOOL GetViewportExtEx(HDC dc, SIZE* ext);
BOOL LPtoDP(HDC dc, POINT* points, int count);
BOOL DPtoLP(HDC dc, POINT* points, int count);

int SelectClipRgn(HDC dc, HRGN rgn);              // null removes the clip region
int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode); // RGN_ modes
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC dc, int dx, int dy);
int GetClipBox(HDC dc, RECT* rect);              // in logical units
int GetClipRgn(HDC dc, HRGN rgn);                // 1 with a clip region copied, 0 without, -1 on error
BOOL PtVisible(HDC dc, int x, int y);
BOOL RectVisible(HDC dc, const RECT* rect);

int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
int GetPolyFillMode(HDC dc);
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old);
BOOL GetBrushOrgEx(HDC dc, POINT* org);
BOOL GetCurrentPositionEx(HDC dc, POINT* pos);
BOOL GetDCOrgEx(HDC dc, POINT* org); // where the DC's device origin lies on its surface

namespace vl::platform {

// The screen every top-level window is composited into. 1024 x 768 at 32
// bits unless a test asks for another format.
Surface& ScreenSurface();
// Re-makes the screen (cleared) as an emulated 1-, 4-, 8-, 16- or 32-bit
// device. An 8-bit screen has a system palette with the 20 static colours.
bool SetScreenFormat(int width, int height, int bits);
// The part of the screen drawn on since the last look: what a presenter must
// put on the display again. Every drawing call that reaches the screen
// surface adds its clipped bounds; a new format or a changed system palette
// adds the whole screen. TakeScreenDamage hands the area out (screen
// pixels) and starts a new one; false when nothing was drawn.
void NoteScreenDamage(const Surface* surface, const RECT& area);
bool TakeScreenDamage(RECT* area);

// DCs onto a surface for the window manager. The DC draws with its device
// origin at `origin` in the surface and only inside `visibleClip` (surface
// coordinates; null means the whole surface). The region is copied: the
// caller keeps and deletes its own.
HDC CreateSurfaceDC(Surface* target, POINT origin, HRGN visibleClip);
void ReleaseSurfaceDC(HDC dc);
void SetSurfaceDCVisibleRegion(HDC dc, HRGN visibleClip);
void SetSurfaceDCOrigin(HDC dc, POINT origin);
// The surface a DC draws on (the selected bitmap of a memory DC), or null.
Surface* SurfaceOfDC(HDC dc);
// Rows of a DC's surface for writing pixels straight into it: for a
// width x height rectangle whose top-left corner is at logical (x, y), the
// top row's first pixel, the bytes from one row to the next and the bits a
// pixel. On a 32-bit surface, writing B, G, R, 0 pixels there is what
// SetDIBitsToDevice of a 32-bit DIB at (x, y) does; on the 8-bit screen
// with a palette, writing device indices is what a BitBlt from a bitmap
// compatible with the screen does. False, with nothing set, on other
// surfaces or when any part of the rectangle lies outside where the DC may
// draw.
struct DirectRows {
    BYTE* first = nullptr;
    long step = 0;
    int bitsPerPixel = 0;
};
bool GetDirectRows(HDC dc, int x, int y, int width, int height, DirectRows* rows);
// Makes GetDeviceCaps answer `value` for `index` on this DC, for DCs that
// stand for other devices (a printer's band surface); memory DCs made
// compatible with it inherit the answers.
void SetSurfaceDCDeviceCap(HDC dc, int index, int value);

} // namespace vl::platform
