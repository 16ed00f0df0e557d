// What the screen can do, the display gamma applied to every colour sent to
// it, and the one engine palette through which image windows are drawn on
// 8-bit palette screens: a fixed palette per window (a 6 x 6 x 6 cube with
// greys, or a 5 x 5 x 5 cube with greys and a ramp of the window's tint),
// the tables that turn colours into the device indices the palette really
// received, palette animation for previews, and the windows to repaint when
// the system palette changes. All of it is process-wide.
#pragma once

#include <cstdint>

#include "platform/win/gdi/Gdi.h"
#include "platform/win/WinTypes.h"

struct ImageWindowRecord;

// ---- Screen capabilities --------------------------------------------------

// Stores the resource instance for the engine and reads the capabilities.
void InitDisplayDepth(HINSTANCE instance);
// Start-up: capabilities and, on screens of 8 bits or less, the logical
// palette and the explicit palette; no fixed palette is installed yet.
void InitScreenPalettes();
// Reads the screen's device capabilities (any out-parameter may be null),
// resets the display gamma to its default and prepares the lookup tables of
// the 16-colour, monochrome and deep screens.
void ReadDisplayCapabilities(int* width, int* height, int* bitsPerPixel, int* planes, int* hasPalette);

int GetScreenDepth();   // 1, 4, 8, 16 or 32
int GetScreenWidth();
int GetScreenHeight();
int ScreenHasPalette(); // 1 on palette screens
int GetScreenColorCount();
int GetScreenRasterCaps();
// True on 16-colour screens (depth 4), whose converters use two levels.
bool IsSixteenColorScreen();

// ---- Display gamma ----------------------------------------------------------

// 0 picks the default: 140 when the screen reports 16 or 32 bits per pixel
// or has depth 8, else none. 0 after the default gives the identity table;
// otherwise entry i = 255 x ((i + 1) / 256)^(100 / gamma), entry 0 = 0.
// The value in force is also stored in the preferences block.
void SetDisplayGamma(int16_t gamma);
int16_t GetDisplayGamma();
void CopyDisplayGammaTable(uint8_t* buffer); // 256 bytes
const uint8_t* DisplayGammaTable();
bool DisplayGammaIsIdentity();

// ---- Palette selection ------------------------------------------------------

constexpr int kPaletteKindTint = 1;    // 221 entries: 5 x 5 x 5 cube, 64 greys, 32 tint steps
constexpr int kPaletteKindPreview = 2; // 226 colours of an image's own palette
constexpr int kPaletteKindCube = 3;    // 226 entries: 6 x 6 x 6 cube, 10 more greys

// On 8-bit screens: chooses and installs the fixed palette for the window.
void SelectScreenPaletteForImage(ImageWindowRecord* window);
// Marks that a window palette was set up, then selects it.
void PrepareWindowPalette(ImageWindowRecord* window);
int WindowPaletteWasPrepared();
// Makes the engine palette from `count` logical entries (4 bytes each).
void InstallScreenPalette(const PALETTEENTRY* entries, int count, int kind);
// Version word 1, count word, then red, green, blue per entry.
void BuildFixedScreenPalette(uint8_t* buffer, int kind);
void RealizeEnginePalette(ImageWindowRecord* window);
void RealizeViewPalette(ImageWindowRecord* window); // 8-bit screens only
// 1 when realising changed entries (the tables are then probed again).
int SelectEnginePalette(HDC dc);
HPALETTE GetEnginePalette();
// The window told about new palettes; none by default.
void SetScreenPaletteOwnerWindow(HWND owner);
// 0 without a palette screen or engine palette; 1 for WM_PALETTECHANGED
// caused by the window itself; else realises, probes, and answers 17 after
// invalidating the window when entries changed (0 when none did).
LRESULT HandlePaletteChange(HWND window, UINT message, HWND changedBy);
// Rewrites the lookup tables with the device indices the engine palette's
// entries received on the DC. 1 when probed, 0 when it could not be.
int ProbeSystemPalette(HDC dc);

// ---- Animation and previews ----------------------------------------------

void SetPaletteAnimation(int on);
void BeginPaletteAnimation();
void EndPaletteAnimation();
void SetPaletteAnimationAllowed(int value);
void AnimateEnginePalette(const PALETTEENTRY* entries, int first, int count);
void BeginPalettePreview();
void EndPalettePreview();
// Kind 2 or 3: 226 or 216 colours (4 bytes each); other kinds 64 grey values.
void AnimatePreviewPalette(const uint8_t* colours, int kind);
int GetScreenPaletteKind(); // the preview kind while previewing, else the installed one (-1 none)
int GetScreenPaletteTag();
uint16_t NewPaletteTag();
void CopyScreenPalette(uint8_t* buffer); // 1024 bytes
void CopyGreyIndexMap(uint8_t* buffer);  // 256 bytes

void FreeScreenPalettes();

// ---- Palette windows --------------------------------------------------------

constexpr int kPaletteWindowSlots = 20;
void RegisterPaletteWindow(HWND window);
void UnregisterPaletteWindow(HWND window);
int CountPaletteWindows();
HWND GetPaletteWindowSlot(int slot); // null for a free slot

// ---- Tables for the display converters -----------------------------------

struct ScreenMaps {
    // Device index of each colour of the cube (r x L^2 + g x L + b), and on
    // kind 3 of every engine palette entry.
    uint8_t cubeMap[256];
    // 128 entries per 7-bit grey level, then 128 per 7-bit level of a marked
    // value, so that the pair translates any 8-bit marked-grey value.
    uint8_t greyMap[256];
    // Device index of each entry of an image palette laid out as the kind 3
    // palette (216 cube colours, then the ten extra greys).
    uint8_t greyIndexMap[256];
    // Colour-table index per level of the 16-colour grey converter.
    uint8_t sixteenColorMap[16];
    int levels; // per channel: 5, 6, or 2 on 16-colour screens
};
const ScreenMaps& GetScreenMaps();
