// Screen display set-up, and the display path as the DIB drawing uses it.
#include "imaging/display/ScreenDisplay.h"

#include "imaging/display/DisplayPath.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/display/ScreenPalettes.h"
#include "services/DibResources.h"
#include "services/MaskedBitmap.h"

namespace {

// The record and colour table 8-bit DIB rows are drawn with.
ImageWindowRecord g_dibWindow;
// g_dibRows points here, so the table has to stay in place until the display ends.
ImagePalette g_dibPalette;
// The description of the current display; DrawDibRows copies it and fills in the band's own
// values.
DisplayRows g_dibRows;

void RealizeProgramPalette(HDC dc) { SelectEnginePalette(dc); }

// Starts from fresh records so nothing carries over from the last DIB, and answers
// BeginImageDisplay's status: 0 when begun, -7001 without a chunk buffer.
int BeginDibRows(HDC dc, int width, int bandRows, const RGBQUAD* colors, int colorCount)
{
    g_dibWindow = ImageWindowRecord();
    g_dibWindow.dc = dc;
    g_dibWindow.viewMask = kViewAllColorChannels;
    g_dibWindow.color = 0xFFFFFF;
    g_dibPalette = ImagePalette();
    // A tag no screen palette carries: the colours always go through the cube.
    g_dibPalette.tag = 0xFFFF;
    // Clamped to 0 to 256 to bound the copy below; a count of 0 or less reads no colours at all.
    g_dibPalette.count = static_cast<uint16_t>(colorCount < 0 ? 0 : colorCount > 256 ? 256 : colorCount);
    for (int i = 0; i < g_dibPalette.count; ++i) {
        g_dibPalette.entries[i][0] = colors[i].rgbRed;
        g_dibPalette.entries[i][1] = colors[i].rgbGreen;
        g_dibPalette.entries[i][2] = colors[i].rgbBlue;
    }
    g_dibRows = DisplayRows{};
    g_dibRows.width = static_cast<uint16_t>(width);
    g_dibRows.rows = static_cast<uint16_t>(bandRows);
    g_dibRows.rowBytes = width;
    g_dibRows.depth = 8;
    g_dibRows.palette = &g_dibPalette;
    return BeginImageDisplay(&g_dibWindow, &g_dibRows, 0);
}

// Works on a copy, so bands may differ in height and row length without disturbing the display's
// description. The cast is needed because DisplayRows holds a plain pointer.
void DrawDibRows(const uint8_t* pixels, int rows, int32_t rowBytes, int x, int y)
{
    DisplayRows band = g_dibRows;
    band.rows = static_cast<uint16_t>(rows);
    band.rowBytes = rowBytes;
    band.pixels = const_cast<uint8_t*>(pixels);
    DisplayImageRows(&g_dibWindow, &band, x, y);
}

void EndDibRows() { EndImageDisplay(&g_dibWindow); }

} // namespace

void InstallDibDisplayPath()
{
    // Static because only its address is handed over, and it must outlive this call.
    static const DibDisplayPath path{GetScreenDepth, RealizeProgramPalette, BeginDibRows, DrawDibRows, EndDibRows};
    SetDibDisplayPath(&path);
}

// The blitter is set up after the screen depth is known, and the path is installed last, so DIB
// drawing cannot reach it half ready.
void InitScreenDisplay(HINSTANCE instance)
{
    InitDisplayDepth(instance);
    InitScreenPalettes();
    InitDisplayBlit();
    InstallDibDisplayPath();
}

// Withdraws the path first, then frees in the reverse order of the set-up.
void FreeScreenDisplay()
{
    SetDibDisplayPath(nullptr);
    EndDisplayBlit();
    FreeScreenPalettes();
}

// ---- Masked bitmaps on engine window records ------------------------------------

void MaskedBitmap::DrawOnWindow(const ImageWindowRecord* window, int x, int y, DWORD rop)
{
    // A null window draws nothing; otherwise the record's dc must be valid at the time of the
    // call.
    if (window)
        Draw(window->dc, x, y, rop);
}

void MaskedBitmap::DrawTransparentOnWindow(const ImageWindowRecord* window, int x, int y, COLORREF colour)
{
    if (window)
        DrawTransparent(window->dc, x, y, colour);
}

void MaskedBitmap::DrawDisabledOnWindow(const ImageWindowRecord* window, int x, int y, COLORREF colour)
{
    if (window)
        DrawDisabled(window->dc, x, y, colour);
}
