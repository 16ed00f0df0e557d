// The one path by which image pixels reach the screen. A display session
// (or BeginImageDisplay) chooses how rows of a given depth are turned into
// the screen's format, its Draw (DisplayImageRows) converts a block of rows
// (with a 4 x 4 ordered dither on palette, 16-colour and monochrome screens,
// fixed to the image so that scrolling does not move it) and blits it in
// 128 x 128 tiles, and its end (EndImageDisplay) releases what was taken. On
// top sit the band blitter, which draws rows straight into a window, and the
// mask blitter with its raster operations. One display at a time: the state
// is process-wide.
#pragma once

#include <cstdint>

#include "imaging/image/ImageDescriptor.h"
#include "platform/win/gdi/Gdi.h"

struct ImageWindowRecord;

// A block of rows handed to the display path.
//  1-bit rows: eight pixels a byte, most significant first, 1 = white.
//  8-bit rows: a grey value, a palette index (with `palette`), or a marked
//              grey value: bits 0-6 the level (level x 2 = grey), bit 7 the
//              marker of pixels that may be shown in the window's colour.
//  16-bit rows: screen pixels, 5 bits a channel.
//  24-bit rows: red, green, blue.
//  32-bit rows: a leading mask byte (0 = outside), then red, green, blue.
struct DisplayRows {
    uint16_t width = 0;
    uint16_t rows = 0;
    int32_t rowBytes = 0;
    int16_t depth = 0;
    uint8_t* pixels = nullptr;
    int16_t markedGrey = 0; // 1: 8-bit marked-grey rows; reset to 0 by BeginImageDisplay
    const ImagePalette* palette = nullptr; // 8-bit indexed rows; null for grey
};

// Marked-grey form of a grey value and its marker.
constexpr uint8_t MarkedGrey(uint8_t grey, bool marked) { return static_cast<uint8_t>((grey >> 1) | (marked ? 0x80 : 0)); }

constexpr int kDisplayTileSize = 128;

// Start-up (once the screen depth is known) and shut-down.
void InitDisplayBlit();
void EndDisplayBlit();

// One display of rows on a window: begun when made, ended when destroyed
// (the DC taken for it released, the record's DC forgotten). 8-bit rows are
// handed back as plain rows (markedGrey 0). Beginning another display ends
// this one first; it then draws and ends nothing.
class ImageDisplaySession {
public:
    ImageDisplaySession(ImageWindowRecord* window, DisplayRows* rows, int erase);
    ~ImageDisplaySession();
    ImageDisplaySession(const ImageDisplaySession&) = delete;
    ImageDisplaySession& operator=(const ImageDisplaySession&) = delete;

    // 0 when begun, else the failure BeginImageDisplay answers (below); a
    // failed session draws nothing.
    int16_t Status() const { return status_; }
    // Draws the block with its top-left pixel at window position (x, y).
    void Draw(DisplayRows* rows, int x, int y);

private:
    int16_t status_ = 0;
};

// The same for callers that begin and end in different places: Begin holds
// a session, DisplayImageRows draws with it and End ends it. `window` is the
// record the display was begun on.
// 0, or -7001 when no chunk buffer can be had.
int16_t BeginImageDisplay(ImageWindowRecord* window, DisplayRows* rows, int erase);
void DisplayImageRows(ImageWindowRecord* window, DisplayRows* rows, int x, int y);
void EndImageDisplay(ImageWindowRecord* window);

// Tiles blitted since the counter was last reset.
int32_t GetDisplayTileCount();
void ResetDisplayTileCount();

// ---- Band blitter -----------------------------------------------------------

// Kind 0: 1-bit rows, 1: 8-bit grey, 3: 24-bit. 1, or 0 for another kind or
// without a band buffer.
int BeginWindowImageDraw(HWND window, int width, int rows, int kind);
void DrawWindowImageRows(const uint8_t* pixels, int x, int y);
void EndWindowImageDraw();
void FillWindowRectWithColor(HWND window, const RECT* rect, COLORREF colour);

// ---- Mask blitter -------------------------------------------------------------

constexpr int kMaskBlitInvert = 17;  // SRCINVERT
constexpr int kMaskBlitPattern = 18; // the ternary operation 0x00E20746
// 1, or 0 when no device context or bitmap can be had.
int BeginMaskBlit(ImageWindowRecord* window, const DisplayRows* rows, int ropKind, int pattern);
void DrawMaskRows(ImageWindowRecord* window, const DisplayRows* rows, int x, int y);
void EndMaskBlit(ImageWindowRecord* window);

// ---- Outline blitter ----------------------------------------------------------
//
// The selection outline is drawn as 1-bit tiles of 32 x 8 pixels (4 bytes x
// 8 rows, most significant bit first, 1 = outline). Mode kMaskBlitInvert
// inverts the window where outline bits are set (drawing twice restores it);
// kMaskBlitPattern puts the marching ants' pattern there, stepped once when
// the blit begins. Tiles are clipped to the window's visible extent.
constexpr int kOutlineTileWidth = 32;
constexpr int kOutlineTileRows = 8;
constexpr int kOutlineTileBytes = kOutlineTileWidth / 8 * kOutlineTileRows;
// 1, or 0 when no device context, bitmap or brush can be had (nothing is
// then drawn).
int BeginOutlineBlit(ImageWindowRecord* window, int ropKind);
// One tile whose top-left pixel is at window position (x, y).
void BlitOutlineTile(const uint8_t* tile, int x, int y);
void EndOutlineBlit();
