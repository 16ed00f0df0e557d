// The display path: its state, the display session and the tile blit.
#include "imaging/display/DisplayPath.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "imaging/display/DisplayRowConverters.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageWindows.h"
#include "platform/win/User.h"
#include "services/Status.h"

namespace {

// ---- Tile target (made at start-up for the screen's depth) ------------------

struct TileHeader {
    BITMAPINFOHEADER header;
    RGBQUAD colors[16];
};

// The 16-colour screen's colour table (blue, green, red, 0).
constexpr RGBQUAD kSixteenColors[16] = {
    {0, 0, 0, 0},       {255, 255, 255, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},
    {255, 255, 255, 0}, {128, 128, 128, 0}, {192, 192, 192, 0}, {0, 0, 0, 0},
    {0, 0, 0, 0},       {0, 0, 0, 0},       {0, 0, 0, 0},       {0, 0, 0, 0},
};

// The buffer one tile is converted into and what it goes out through: on
// 32-bit and 16-colour screens a DIB header (SetDIBitsToDevice from a
// bottom-up buffer), on the others a memory DC holding a one-tile bitmap.
// Owns all of it; `ready` tells whether everything could be made.
struct TileTarget {
    explicit TileTarget(int depth);
    ~TileTarget();
    TileTarget(const TileTarget&) = delete;
    TileTarget& operator=(const TileTarget&) = delete;

    int screenDepth;
    bool dibTiles;
    bool ready = false;
    std::unique_ptr<uint8_t[]> tile;
    TileHeader dib{};
    HDC memoryDc = nullptr;
    HBITMAP tileBitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
};

TileTarget::TileTarget(int depth) : screenDepth(depth), dibTiles(depth == 32 || depth == 4)
{
    const int rowBytes = depth == 32 ? kDisplayTileSize * kTilePixelBytes : kDisplayTileSize * depth / 8;
    tile.reset(new (std::nothrow) uint8_t[static_cast<size_t>(rowBytes) * kDisplayTileSize]);
    if (!tile)
        return;
    if (dibTiles) {
        dib.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kDisplayTileSize, kDisplayTileSize, 1, 24, BI_RGB,
                                      0, 0, 0, 0, 0};
        std::memcpy(dib.colors, kSixteenColors, sizeof kSixteenColors);
    } else {
        HDC screen = GetDC(nullptr);
        memoryDc = CreateCompatibleDC(screen);
        tileBitmap = depth == 1 ? CreateBitmap(kDisplayTileSize, kDisplayTileSize, 1, 1, nullptr)
                                : CreateCompatibleBitmap(screen, kDisplayTileSize, kDisplayTileSize);
        ReleaseDC(nullptr, screen);
        if (!memoryDc || !tileBitmap)
            return;
        oldBitmap = SelectObject(memoryDc, tileBitmap);
    }
    ready = true;
}

TileTarget::~TileTarget()
{
    if (memoryDc) {
        if (oldBitmap)
            SelectObject(memoryDc, oldBitmap);
        DeleteDC(memoryDc);
    }
    if (tileBitmap)
        DeleteObject(tileBitmap);
}

// ---- Display context ----------------------------------------------------------

enum class DisplayPhase { Idle, Begun };

// Everything the display path keeps. One display at a time: the phase says
// whether one is begun, and `owner` which session began it.
struct DisplayContext {
    // Made at start-up, again when the screen's depth changed.
    std::optional<TileTarget> tiles;
    int32_t tileCount = 0; // kept across start-ups

    // What the converters read: the rows' palette and view, and tables that
    // are kept between displays.
    ConverterContext converters;

    // The display begun.
    DisplayPhase phase = DisplayPhase::Idle;
    const ImageDisplaySession* owner = nullptr;
    ImageWindowRecord* window = nullptr;
    bool releaseDc = false; // the window's DC was taken for this display
    BlitConverter blit = nullptr;
    int tileRowBytes = 0;
    // Rows the screen cannot take are converted a chunk at a time first.
    bool converting = false;
    RowConverter converter = nullptr;
    DisplayRows screen; // a converted chunk as the blit takes it
    std::unique_ptr<uint8_t[]> chunk;
    int32_t chunkBytes = 0;
    int sliceWidth = 0; // columns converted at a time (the whole row unless it overflows the chunk)
    std::unique_ptr<uint8_t[]> scratch;

    // The session BeginImageDisplay holds until EndImageDisplay.
    std::optional<ImageDisplaySession> held;
};

// Never destroyed: the GDI objects it owns are released by the shut-down in
// order, not after the platform layer has gone at exit.
DisplayContext& Context()
{
    static DisplayContext* const context = new DisplayContext();
    return *context;
}

int32_t ScreenRowBytes(int width, int depth)
{
    int32_t bytes = (static_cast<int32_t>(width) * depth + 7) / 8;
    return bytes + (bytes & 1);
}

// ---- Blit core ----------------------------------------------------------------

void BeginBlit(DisplayContext& c, ImageWindowRecord* window, const DisplayRows& rows, int screen, int erase)
{
    c.releaseDc = false;
    if (!window->dc) {
        window->dc = GetDC(window->window);
        c.releaseDc = true;
    }
    if (GetScreenDepth() == 8) {
        if (GetScreenPaletteKind() < 0)
            SelectScreenPaletteForImage(window);
        RealizeEnginePalette(window);
    }
    if (erase && window->dc) {
        RECT r{window->clientRect.left, window->clientRect.top, window->clientRect.right, window->clientRect.bottom};
        FillRect(window->dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    c.blit = ChooseBlitConverter(rows, screen, c.converting);
    // 1-bit rows on the 16-colour screen go out as a 1-bit DIB.
    c.tileRowBytes = screen == 32 ? kDisplayTileSize * kTilePixelBytes
                                  : kDisplayTileSize * (screen == 4 && rows.depth == 1 ? 1 : screen) / 8;
    if (c.tiles && screen == 4) {
        TileHeader& dib = c.tiles->dib;
        dib.colors[11] = RGBQUAD{0, 0, 0, 0};
        uint32_t colour = window->color;
        dib.colors[12] = RGBQUAD{static_cast<BYTE>((colour >> 16) & 0xFF ? 255 : 0),
                                 static_cast<BYTE>((colour >> 8) & 0xFF ? 255 : 0),
                                 static_cast<BYTE>(colour & 0xFF ? 255 : 0), 0};
    }
}

void BlitRows(DisplayContext& c, ImageWindowRecord* window, const DisplayRows& rows, int x, int y)
{
    HDC dc = window->dc;
    if (!c.tiles || !dc || !rows.pixels)
        return;
    TileTarget& t = *c.tiles;
    const int width = rows.width, height = rows.rows, depth = rows.depth;
    const int32_t rowBytes = rows.rowBytes;
    const int tileRowBytes = c.tileRowBytes;
    const BlitConverter convert = c.blit;
    const ConverterContext& converters = c.converters;
    uint8_t* const tile = t.tile.get();
    const bool dibTiles = t.dibTiles;
    if (dibTiles) {
        t.dib.header.biBitCount = static_cast<WORD>(t.screenDepth == 32 ? kTilePixelBytes * 8 : (depth == 1 ? 1 : 4));
        t.dib.header.biClrUsed = 0;
    }
    // On 32-bit and 8-bit screens rows wholly inside where the window may
    // draw are converted straight into the screen, tile by tile as they
    // would be sent: the pixels the tiles' blits would leave there.
    vl::platform::DirectRows direct;
    const bool toScreen = (t.screenDepth == 32 || t.screenDepth == 8) &&
                          vl::platform::GetDirectRows(dc, x, y, width, height, &direct) &&
                          direct.bitsPerPixel == t.screenDepth;
    for (int y0 = 0; y0 < height; y0 += kDisplayTileSize) {
        const int bandRows = height - y0 < kDisplayTileSize ? height - y0 : kDisplayTileSize;
        const uint8_t* bandSource = rows.pixels + static_cast<intptr_t>(y0) * rowBytes;
        for (int x0 = 0; x0 < width; x0 += kDisplayTileSize) {
            const int run = width - x0 < kDisplayTileSize ? width - x0 : kDisplayTileSize;
            const uint8_t* source = bandSource + static_cast<intptr_t>(x0) * depth / 8;
            const int runBytes = (run * depth + 7) / 8;
            // Where the tile's rows go: the screen itself, or the tile
            // buffer (bottom-up for a DIB).
            uint8_t* out = tile;
            intptr_t outStep = tileRowBytes;
            if (toScreen) {
                out = direct.first + static_cast<intptr_t>(y0) * direct.step +
                      static_cast<intptr_t>(x0) * (t.screenDepth / 8);
                outStep = direct.step;
            } else if (dibTiles) {
                out = tile + static_cast<intptr_t>(bandRows - 1) * tileRowBytes;
                outStep = -tileRowBytes;
            }
            for (int r = 0; r < bandRows; ++r, out += outStep) {
                const uint8_t* row = source + static_cast<intptr_t>(r) * rowBytes;
                // A tile's rows lie a whole image row apart, too far for the
                // hardware to guess: ask for the row after next in advance.
                if (r + 2 < bandRows)
                    for (int k = 0; k < runBytes; k += 64)
                        __builtin_prefetch(row + 2 * static_cast<intptr_t>(rowBytes) + k);
                convert(converters, row, out, run);
            }
            if (toScreen) {
                // Already there.
            } else if (dibTiles) {
                t.dib.header.biWidth = kDisplayTileSize;
                t.dib.header.biHeight = bandRows;
                SetDIBitsToDevice(dc, x + x0, y + y0, static_cast<DWORD>(run), static_cast<DWORD>(bandRows), 0, 0, 0,
                                  static_cast<UINT>(bandRows), tile, reinterpret_cast<const BITMAPINFO*>(&t.dib),
                                  DIB_RGB_COLORS);
            } else {
                SetBitmapBits(t.tileBitmap, static_cast<DWORD>(bandRows * tileRowBytes), tile);
                BitBlt(dc, x + x0, y + y0, run, bandRows, t.memoryDc, 0, 0, SRCCOPY);
            }
            ++c.tileCount;
        }
    }
}

bool IsDirect(const DisplayRows& rows, int screen)
{
    const int depth = rows.depth;
    if ((depth == 24 || depth == 32) && (screen == 32 || screen == 16))
        return true;
    if (depth == 16 && screen == 16)
        return true;
    if (depth == 8 && screen == 16)
        return true;
    // Plain grey rows go straight to the grey map's entries; indexed rows
    // are converted from their palette.
    if (depth == 8 && screen == 8 && rows.markedGrey == 0 && rows.palette == nullptr)
        return true;
    if (depth == 8 && screen == 32 && rows.markedGrey == 0 && rows.palette == nullptr)
        return true;
    return depth == 1;
}

// ---- Begin, draw, end -----------------------------------------------------------

// Frees what the display took: its buffers and the DC taken for it; the
// window record's DC is forgotten either way.
void EndDisplay(DisplayContext& c)
{
    ImageWindowRecord* window = c.window;
    c.chunk.reset();
    c.scratch.reset();
    c.converters.scratch = nullptr;
    c.converting = false;
    c.phase = DisplayPhase::Idle;
    c.owner = nullptr;
    c.window = nullptr;
    if (c.releaseDc && window->dc)
        ReleaseDC(window->window, window->dc);
    c.releaseDc = false;
    window->dc = nullptr;
}

int16_t BeginDisplay(DisplayContext& c, const ImageDisplaySession* session, ImageWindowRecord* window,
                     DisplayRows* rows, int erase)
{
    if (c.phase == DisplayPhase::Begun)
        EndDisplay(c);
    const int screen = GetScreenDepth();
    if (!c.tiles || c.tiles->screenDepth != screen)
        InitDisplayBlit();
    c.converting = false;
    c.converter = nullptr;
    c.converters.palette = rows->palette;
    c.converters.markerView = (window->viewMask & kViewMaskOverlay) != 0;
    const auto begun = [&] {
        c.phase = DisplayPhase::Begun;
        c.owner = session;
        c.window = window;
        return int16_t{0};
    };
    if (IsDirect(*rows, screen)) {
        BeginBlit(c, window, *rows, screen, erase);
        if (rows->depth == 8)
            rows->markedGrey = 0;
        return begun();
    }
    c.converter = ChooseRowConverter(*rows, screen);
    if (!c.converter) {
        // Rows of a depth the screen cannot take are drawn as they are.
        BeginBlit(c, window, *rows, screen, erase);
        return begun();
    }
    if (rows->depth == 8)
        rows->markedGrey = 0;
    int levels = GetScreenMaps().levels;
    BuildLevelTable(c.converters, levels);
    BuildSixteenColorTable(c.converters);

    c.chunkBytes = 0;
    for (int32_t size : {16384, 8192, 4096}) {
        c.chunk.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
        if (c.chunk) {
            c.chunkBytes = size;
            break;
        }
    }
    if (!c.chunk)
        return kStatusOutOfMemory;
    // A row wider than the chunk is converted in slices of whole tiles.
    const int width = rows->width;
    c.sliceWidth = width;
    if (ScreenRowBytes(width, screen) > c.chunkBytes / (IsSixteenColorScreen() ? 2 : 1)) {
        int fit = (c.chunkBytes / (IsSixteenColorScreen() ? 2 : 1)) * 8 / screen;
        c.sliceWidth = fit / kDisplayTileSize * kDisplayTileSize;
    }
    // Later blocks may be wider than the first: at least a tile at a time.
    if (c.sliceWidth < kDisplayTileSize)
        c.sliceWidth = kDisplayTileSize;
    c.scratch.reset(new (std::nothrow) uint8_t[static_cast<size_t>(c.sliceWidth) * 5 + 16]);
    if (!c.scratch) {
        c.chunk.reset();
        return kStatusOutOfMemory;
    }
    c.converters.scratch = c.scratch.get();
    c.screen = DisplayRows{};
    c.screen.width = static_cast<uint16_t>(c.sliceWidth);
    c.screen.depth = static_cast<int16_t>(screen);
    c.screen.rowBytes = ScreenRowBytes(c.sliceWidth, screen);
    c.converting = true;
    BeginBlit(c, window, c.screen, screen, erase);
    // After the blit realised the palette: the maps now hold device indices.
    levels = GetScreenMaps().levels;
    BuildLevelTable(c.converters, levels);
    BuildCubeRemap(c.converters, levels);
    return begun();
}

void DrawRows(DisplayContext& c, DisplayRows* rows, int x, int y)
{
    ImageWindowRecord* window = c.window;
    if (!rows || !rows->pixels)
        return;
    if (window->offsetByClient == 1) {
        x += window->clientRect.left;
        y += window->clientRect.top;
    }
    if (!c.converting) {
        BlitRows(c, window, *rows, x, y);
        return;
    }
    const int screen = GetScreenDepth();
    const int width = rows->width;
    const int sourceDepth = rows->depth;
    const int ditherColumn = static_cast<int>(window->visible.left) + x;
    int ditherRow = static_cast<int>(window->visible.top) + y;
    const RowConverter convert = c.converter;
    const ConverterContext& converters = c.converters;
    uint8_t* const chunk = c.chunk.get();
    for (int sx = 0; sx < width; sx += c.sliceWidth) {
        const int slice = width - sx < c.sliceWidth ? width - sx : c.sliceWidth;
        DisplayRows& out = c.screen;
        out.width = static_cast<uint16_t>(slice);
        out.rowBytes = ScreenRowBytes(slice, screen);
        int perChunk = c.chunkBytes / (IsSixteenColorScreen() ? 2 * out.rowBytes : out.rowBytes);
        if (sourceDepth == 8 && screen == 8)
            perChunk -= 3;
        if (perChunk < 1)
            perChunk = 1;
        const uint8_t* source = rows->pixels + static_cast<intptr_t>(sx) * sourceDepth / 8;
        int top = y, row = ditherRow;
        for (int done = 0; done < rows->rows; done += perChunk) {
            const int count = rows->rows - done < perChunk ? rows->rows - done : perChunk;
            uint8_t* d = chunk;
            for (int r = 0; r < count; ++r, source += rows->rowBytes, d += out.rowBytes)
                convert(converters, source, d, slice, row + r, ditherColumn + sx);
            out.rows = static_cast<uint16_t>(count);
            out.pixels = chunk;
            BlitRows(c, window, out, x + sx, top);
            top += count;
            row += count;
        }
    }
}

} // namespace

// ---- Start-up and shut-down -------------------------------------------------

void InitDisplayBlit()
{
    DisplayContext& c = Context();
    c.tiles.reset();
    c.tiles.emplace(GetScreenDepth());
    if (!c.tiles->ready)
        c.tiles.reset();
}

void EndDisplayBlit() { Context().tiles.reset(); }

int32_t GetDisplayTileCount() { return Context().tileCount; }
void ResetDisplayTileCount() { Context().tileCount = 0; }

// ---- Display session ------------------------------------------------------------

ImageDisplaySession::ImageDisplaySession(ImageWindowRecord* window, DisplayRows* rows, int erase)
{
    status_ = BeginDisplay(Context(), this, window, rows, erase);
}

ImageDisplaySession::~ImageDisplaySession()
{
    DisplayContext& c = Context();
    if (c.owner == this)
        EndDisplay(c);
}

void ImageDisplaySession::Draw(DisplayRows* rows, int x, int y)
{
    DisplayContext& c = Context();
    if (c.owner == this)
        DrawRows(c, rows, x, y);
}

// ---- Begin, display, end ------------------------------------------------------

int16_t BeginImageDisplay(ImageWindowRecord* window, DisplayRows* rows, int erase)
{
    DisplayContext& c = Context();
    c.held.emplace(window, rows, erase);
    const int16_t status = c.held->Status();
    if (status != 0)
        c.held.reset();
    return status;
}

void DisplayImageRows(ImageWindowRecord* window, DisplayRows* rows, int x, int y)
{
    DisplayContext& c = Context();
    if (window && c.held)
        c.held->Draw(rows, x, y);
}

void EndImageDisplay(ImageWindowRecord* window)
{
    DisplayContext& c = Context();
    if (c.held)
        c.held.reset();
    else if (window)
        window->dc = nullptr; // as after any display: the DC was only lent for it
}
