/*
 * Turns the current colours stored in the preferences into what the user sees, and keeps their
 * RGB, CMYK, grey index and picker forms in step. State shared by the functions is file-level: the
 * picker record, the palette mode, a copy of the image palette, the swatch table and the text
 * callbacks. For display, a colour goes through the palette mode, which may replace it by a grey
 * or by the nearest palette entry, and is then painted as two overlapping squares. After a pick,
 * CurrentColorsChanged runs the chain: RGB from CMYK where needed, swatch, picker record,
 * listeners.
 */
#include "tools/CurrentColors.h"

#include <cstring>
#include <vector>

#include "imaging/convert/RowKernels.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/image/ImageWindows.h"
#include "model/HsbColor.h"
#include "prefs/PreferencesBlock.h"
#include "tools/ColorPaletteWindow.h"

namespace {

PickerColorRecord g_picker;
int16_t g_paletteMode = kColorPaletteRgb;

// The setter caps count at 256, which keeps the nearest-colour search inside entries. Rows from
// count on may hold copied data but are not searched.
struct PaletteCopy {
    int16_t count = 0;
    uint8_t entries[256][3] = {};
};
PaletteCopy g_imagePalette;

// A null window marks a free slot; registration and redraw both rely on that.
struct SwatchSlot {
    HWND window = nullptr;
    ShortRect rect;
};
SwatchSlot g_swatches[kColorSwatchSlots];

CurrentColorTextCalls g_textCalls;

// Built on first use and never destroyed before the last link is gone: the
// links of static owners unregister themselves at exit too.
CursorPtrList& ListenerList()
{
    static CursorPtrList* const list = new CursorPtrList();
    return *list;
}

bool ActiveImageIsFourChannel()
{
    // The window count is tested first, so GetActiveImage is not asked when no image window is
    // open; that case counts as not four-channel.
    const ImageDescriptorRecord* image = CountImageWindows() > 0 ? GetActiveImage() : nullptr;
    return image != nullptr && image->depth == 32;
}

// The colour a current colour is shown in: its index as a grey in grey
// mode, snapped to the image palette in indexed mode.
void ShownColor(const uint8_t* colour, uint8_t index, uint8_t out[4])
{
    // All four bytes are copied, but the mode changes at most the first three, and the stored
    // colour itself stays untouched.
    std::memcpy(out, colour, 4);
    if (g_paletteMode == kColorPaletteGrey)
        out[0] = out[1] = out[2] = index;
    else if (g_paletteMode == kColorPaletteIndexed)
        SnapToImagePalette(out);
}

// One row of 32-bit display pixels: the leading byte (kept at 255, inside)
// and red, green, blue.
void PutPixel(uint8_t* row, int x, const uint8_t* colour)
{
    uint8_t* p = row + static_cast<size_t>(x) * 4;
    p[0] = 255;
    p[1] = colour[0];
    p[2] = colour[1];
    p[3] = colour[2];
}

} // namespace

PickerColorRecord& PickerColorState() { return g_picker; }

int16_t GetColorPaletteMode() { return g_paletteMode; }
void SetColorPaletteMode(int16_t mode) { g_paletteMode = mode; }

void SetImagePaletteCopy(const ImagePalette& palette)
{
    // A count of 300 is kept as 256. The copy below takes the whole 768-byte table whatever the
    // count is.
    g_imagePalette.count = static_cast<int16_t>(palette.count > 256 ? 256 : palette.count);
    std::memcpy(g_imagePalette.entries, palette.entries, sizeof g_imagePalette.entries);
}

int16_t GetImagePaletteCopyCount() { return g_imagePalette.count; }

int16_t FindNearestColor(const uint8_t* colour)
{
    // One more than any distance needs: the largest possible is 3 * 255 * 255 = 195075, so the
    // first entry examined is always taken. For example, (10, 20, 30) against (13, 16, 30) gives 9
    // + 16 + 0 = 25.
    int32_t best = 196608;
    int16_t bestIndex = 0;
    for (int i = 0; i < g_imagePalette.count; ++i) {
        const int dr = colour[0] - g_imagePalette.entries[i][0];
        const int dg = colour[1] - g_imagePalette.entries[i][1];
        const int db = colour[2] - g_imagePalette.entries[i][2];
        const int32_t distance = dr * dr + dg * dg + db * db;
        if (distance < best) {
            best = distance;
            bestIndex = static_cast<int16_t>(i);
            if (distance == 0)
                break;
        }
    }
    return bestIndex;
}

void SnapToImagePalette(uint8_t* colour)
{
    if (!ColorPaletteExists())
        return;
    // The index is valid even for an empty copy: it is then 0, and the colour takes whatever entry
    // 0 holds, black in the start state.
    const int16_t index = FindNearestColor(colour);
    colour[0] = g_imagePalette.entries[index][0];
    colour[1] = g_imagePalette.entries[index][1];
    colour[2] = g_imagePalette.entries[index][2];
}

// ---- Swatch ---------------------------------------------------------------------

void RegisterColorSwatchWindow(HWND window, ShortRect* rect)
{
    if (rect == nullptr)
        return;
    // Duplicates are not looked for: a window registered twice takes two slots and is drawn twice.
    for (SwatchSlot& slot : g_swatches) {
        if (slot.window != nullptr)
            continue;
        // The sides match what the drawing covers: 32 + 16 = 48 and 12 + 6 = 18. The test is
        // strict, so a width of 49 gives 48 but a width of 48 gives 18; an already adjusted
        // rectangle passed in again would shrink.
        const int16_t side = rect->right - rect->left > 48 ? 48 : 18;
        rect->right = static_cast<int16_t>(rect->left + side);
        rect->bottom = static_cast<int16_t>(rect->top + side);
        slot.window = window;
        slot.rect = *rect;
        return;
    }
}

void ResetColorSwatchWindows()
{
    for (SwatchSlot& slot : g_swatches)
        slot = SwatchSlot{};
}

void RedrawColorSwatches()
{
    uint8_t colour[4];
    // The foreground is converted once for all windows; the background is converted inside each
    // draw.
    ShownColor(GetForegroundColor(), GetForegroundIndex(), colour);
    for (const SwatchSlot& slot : g_swatches)
        if (slot.window != nullptr)
            DrawCurrentColorsSwatch(slot.window, slot.rect, colour);
}

// The foreground must arrive in its shown form, since only the background is put through the
// palette mode here.
void DrawCurrentColorsSwatch(HWND window, const ShortRect& rect, const uint8_t* foreground)
{
    if (window == nullptr || foreground == nullptr)
        return;
    const int s = rect.right - rect.left > 18 ? 32 : 12;
    const int h = s / 2;
    uint8_t background[4];
    ShownColor(GetBackgroundColor(), GetBackgroundIndex(), background);
    static const uint8_t black[3] = {0, 0, 0};
    // 4096 bytes is exactly 32 * 32 * 4, the larger square; the 12-pixel one uses the first 576.
    std::vector<uint8_t> block(4096, 255);
    const int32_t rowBytes = s * 4;

    // The background square, its lower-right quarter already the
    // foreground's, so the two draws leave no seam.
    for (int y = 0; y < s; ++y) {
        uint8_t* row = block.data() + static_cast<size_t>(y) * rowBytes;
        for (int x = 0; x < s; ++x) {
            const uint8_t* c;
            // Top and left edges are black along their full length, the right edge only in the
            // upper half, because the foreground square covers the rest.
            if (y == 0 || x == 0)
                c = black;
            else if (y < h)
                c = x == s - 1 ? black : background;
            else
                c = x < h ? background : foreground;
            PutPixel(row, x, c);
        }
    }
    // The left half of the bottom edge completes the frame, after the loop above has filled it
    // with background.
    for (int x = 0; x < h; ++x)
        PutPixel(block.data() + static_cast<size_t>(s - 1) * rowBytes, x, black);

    ImageWindowRecord record;
    record.window = window;
    record.viewMask = kViewAllColorChannels;
    DisplayRows rows;
    rows.width = static_cast<uint16_t>(s);
    rows.rows = static_cast<uint16_t>(s);
    rows.rowBytes = rowBytes;
    rows.depth = 32;
    rows.pixels = block.data();
    {
        // The inner scope ends this session before the shared pixel block is rewritten and a
        // second session opens on the same record.
        ImageDisplaySession session(&record, &rows, 0);
        if (session.Status() != 0)
            return;
        session.Draw(&rows, rect.left, rect.top);
    }
    // The foreground square over the quarter.
    for (int y = 0; y < s; ++y) {
        uint8_t* row = block.data() + static_cast<size_t>(y) * rowBytes;
        for (int x = 0; x < s; ++x)
            PutPixel(row, x, y == 0 || y == s - 1 || x == 0 || x == s - 1 ? black : foreground);
    }
    ImageDisplaySession session(&record, &rows, 0);
    // Shifted by half a side: with 32-pixel squares this one covers 16 to 47 in both directions.
    if (session.Status() == 0)
        session.Draw(&rows, rect.left + h, rect.top + h);
}

// ---- Listeners ------------------------------------------------------------------

ColorChangeLink::ColorChangeLink() : ObserverLink(&ListenerList()) {}
ColorChangeLink::~ColorChangeLink() = default;
void ColorChangeLink::OnColorsChanged(int32_t) {}
CursorPtrList* ColorChangeLink::GetColorListenerList() { return &ListenerList(); }
CursorPtrList* GetColorListenerList() { return &ListenerList(); }

void NotifyColorListeners(int32_t argument) { NotifyObservers(&ListenerList(), argument); }

// ---- Picks ------------------------------------------------------------------------

void SyncPickerColorFromForeground()
{
    const uint8_t* fg = GetForegroundColor();
    if (g_paletteMode == kColorPaletteGrey) {
        g_picker.red = g_picker.green = g_picker.blue = GetForegroundIndex();
    } else {
        g_picker.red = fg[0];
        g_picker.green = fg[1];
        g_picker.blue = fg[2];
    }
    HsbFromRgb(g_picker.red, g_picker.green, g_picker.blue, &g_picker.hue, &g_picker.saturation,
               &g_picker.brightness);
    CmykFromRgb(g_picker.red, g_picker.green, g_picker.blue, &g_picker.cyan, &g_picker.magenta, &g_picker.yellow,
                &g_picker.black);
    // Storing this makes the sync more than a read: the foreground's earlier CMYK form is replaced
    // by one derived from the picker's RGB.
    const uint8_t cmyk[4] = {g_picker.cyan, g_picker.magenta, g_picker.yellow, g_picker.black};
    SetForegroundCmyk(cmyk);
}

void SetCurrentGreyFromColor(int32_t isForeground)
{
    const uint8_t* colour = isForeground != 0 ? GetForegroundColor() : GetBackgroundColor();
    uint8_t grey = 0;
    // The image row kernel is run on a single pixel. Only the index is stored afterwards; RGB and
    // CMYK stay as they were.
    RgbToGreyRows(colour, &grey, 1, 1, 3, 1, 3, 1);
    if (isForeground != 0)
        SetForegroundIndex(grey);
    else
        SetBackgroundIndex(grey);
}

void SetCurrentGreyLevel(uint8_t level, int32_t isForeground)
{
    uint8_t colour[4];
    // Working on a copy carries the fourth byte over unchanged; a level of 128 makes the first
    // three 128 each.
    std::memcpy(colour, isForeground != 0 ? GetForegroundColor() : GetBackgroundColor(), 4);
    colour[0] = colour[1] = colour[2] = level;
    if (isForeground != 0) {
        SetForegroundIndex(level);
        SetForegroundColor(colour);
    } else {
        SetBackgroundIndex(level);
        SetBackgroundColor(colour);
    }
    // Must follow the colour setters, because it reads the stored RGB back.
    SetCurrentCmykFromColor(isForeground);
}

void SetCurrentCmykFromColor(int32_t isForeground)
{
    const uint8_t* colour = isForeground != 0 ? GetForegroundColor() : GetBackgroundColor();
    uint8_t cmyk[4];
    CmykFromRgb(colour[0], colour[1], colour[2], &cmyk[0], &cmyk[1], &cmyk[2], &cmyk[3]);
    if (isForeground != 0)
        SetForegroundCmyk(cmyk);
    else
        SetBackgroundCmyk(cmyk);
}

void CurrentColorsChanged()
{
    // This has to precede the picker sync, which overwrites the foreground CMYK from RGB; in the
    // other order the CMYK values just picked would be lost before being read.
    if (ActiveImageIsFourChannel()) {
        for (int which = 0; which < 2; ++which) {
            const uint8_t* cmyk = which == 0 ? GetForegroundCmyk() : GetBackgroundCmyk();
            uint8_t rgb[4];
            std::memcpy(rgb, which == 0 ? GetForegroundColor() : GetBackgroundColor(), 4);
            RgbFromCmyk(cmyk[0], cmyk[1], cmyk[2], cmyk[3], &rgb[0], &rgb[1], &rgb[2]);
            if (which == 0)
                SetForegroundColor(rgb);
            else
                SetBackgroundColor(rgb);
        }
    }
    RedrawColorPaletteSwatch();
    SyncPickerColorFromForeground();
    // Told last, so listeners find the RGB colours and the picker record already renewed.
    NotifyColorListeners(0);
}

// ---- Text calls -------------------------------------------------------------------

void SetCurrentColorTextCalls(const CurrentColorTextCalls& calls) { g_textCalls = calls; }

void ApplyCurrentColorsToText()
{
    // Each callback is tested by itself, so a partly filled set works.
    if (g_textCalls.setTextColorFromCurrent != nullptr)
        g_textCalls.setTextColorFromCurrent(1);
    if (g_textCalls.setTextSecondColorFromCurrent != nullptr)
        g_textCalls.setTextSecondColorFromCurrent(1);
    if (g_textCalls.setTextThirdColorFromCurrent != nullptr)
        g_textCalls.setTextThirdColorFromCurrent(1);
}

void ResetCurrentColorStateForTests()
{
    // The current colours themselves belong to the preferences and are not reset here.
    g_picker = PickerColorRecord{};
    g_paletteMode = kColorPaletteRgb;
    g_imagePalette = PaletteCopy{};
    ResetColorSwatchWindows();
    g_textCalls = CurrentColorTextCalls{};
}
