#include "tools/CurrentEngineTool.h"

#include "imaging/image/ImageWindows.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"
#include "tools/ImageMouseModes.h"

namespace {

CurrentToolRecord g_current;
int16_t g_mouseMode = 0;
int16_t g_lastPaletteToolCode = 18;
SIZE g_paletteCell{27, 25};

ToolOptionRecord g_toolOptionTable[kToolOptionRecords];
ToolOptionRecord g_brushPaletteOptionTable[kToolOptionRecords];
ToolOptionRecord g_toolPresetOptionTable[kToolOptionRecords];

ToolChangedCallback g_toolChanged = nullptr;
ToolFormatListener g_formatListener = nullptr;
ToolPaletteListener g_paletteListener = nullptr;
// Set around the option records' first fill at engine start, so that the
// brush palette is not called before it exists.
bool g_suppressToolChanged = false;

// Engine codes that paint with the current options: the format listener
// hears of them.
bool IsFormatCode(int16_t code)
{
    switch (code) {
    case 7: case 8: case 9: case 10: case 11: case 12: case 19: case 20: case 21: case 22:
    case 23: case 24: case 25: case 26: case 34: case 35: case 36: case 41: case 52:
        return true;
    default:
        return false;
    }
}

// The preferences in their byte form, read as little-endian words and
// unsigned bit fields.
class PreferenceBits {
public:
    explicit PreferenceBits(const PreferencesBlock& block) { PackPreferences(block, bytes_); }
    uint32_t Word(int offset) const
    {
        return static_cast<uint32_t>(bytes_[offset]) | static_cast<uint32_t>(bytes_[offset + 1]) << 8 |
               static_cast<uint32_t>(bytes_[offset + 2]) << 16 | static_cast<uint32_t>(bytes_[offset + 3]) << 24;
    }
    uint16_t Half(int offset) const
    {
        return static_cast<uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
    }
    int16_t Field(int offset, int first, int last) const
    {
        const uint32_t mask = (1u << (last - first + 1)) - 1u;
        return static_cast<int16_t>((Word(offset) >> first) & mask);
    }
    // A size field stored in 32nds of the brush extent the tools show.
    int16_t Scaled(int offset, int first, int last) const
    {
        return static_cast<int16_t>((Field(offset, first, last) * 100) >> 5);
    }

private:
    uint8_t bytes_[kPreferencesBlockSize]{};
};

// What every record filled from the preferences starts with.
void SetRecord(ToolOptionRecord& record, int16_t shape, int16_t size, int16_t amount)
{
    record.ShapeRecordId = shape;
    record.Width = size;
    record.Height = size;
    record.Strength = amount;
    record.Spacing = 0;
    record.TimerInterval = 0;
    record.Fade = 0;
    record.Opacity = 255;
    record.OptionFlags = 0;
    record.Color[0] = 0;
    record.Color[1] = 0;
    record.Color[2] = 0;
}

} // namespace

void SelectTool(int16_t code)
{
    if (code == g_current.toolCode)
        return;
    DeselectEngineTool();
    if (code == -1)
        return;
    // No tool palettes are built, so the code is never found in one: the
    // tool keeps the cursor and button it had, and only the codes with an
    // option record of their own notify.
    g_current.options = nullptr;
    g_current.toolCode = code;
    switch (code) {
    case 23: g_current.options = &g_toolOptionTable[22]; break;
    case 19: g_current.options = &g_toolOptionTable[14]; break;
    case 20: g_current.options = &g_toolOptionTable[16]; break;
    case 7: g_current.options = &g_toolOptionTable[13]; break;
    default: return;
    }
    NotifyToolFormat();
    RunToolChangedCallback();
}

// The old code's button would be redrawn in every palette; there are none.
void DeselectEngineTool() { g_current.toolCode = -1; }

int16_t GetEffectiveToolId()
{
    const int16_t code = g_current.toolCode;
    if (code == 11 && (g_toolOptionTable[21].OptionFlags & kOptionEffectiveCode25) != 0)
        return 25;
    if (code == 7 && (g_toolOptionTable[13].OptionFlags & kOptionEffectiveCode25) != 0)
        return 25;
    return code;
}

const CurrentToolRecord& GetCurrentToolRecord() { return g_current; }

int16_t GetCurrentToolCursor() { return g_current.cursorShape; }

ToolOptionRecord* GetCurrentToolOptions() { return g_current.options; }

ToolOptionRecord* ToolOptionTable() { return g_toolOptionTable; }

ToolOptionRecord* BrushPaletteOptionTable() { return g_brushPaletteOptionTable; }

ToolOptionRecord* ToolPresetOptionTable() { return g_toolPresetOptionTable; }

void InitToolPaletteState()
{
    g_suppressToolChanged = true;
    InitToolOptionRecords();
    g_suppressToolChanged = false;
    // The tool box's button cell.
    g_paletteCell = SIZE{27, 25};
    g_current.toolCode = -1;
    g_lastPaletteToolCode = 18;
}

void InitToolOptionRecords(const PreferencesBlock* prefs)
{
    if (prefs == nullptr)
        prefs = GetPreferences();
    const PreferenceBits p(*prefs);
    ToolOptionRecord* t = g_toolOptionTable;

    SetRecord(t[13], 4, p.Field(399, 3, 10), 100);
    t[13].Color[0] = 255;
    t[13].Color[1] = 255;
    t[13].Color[2] = 255;

    SetRecord(t[14], p.Field(399, 11, 13), p.Scaled(399, 14, 21), 100);

    SetRecord(t[15], 4, p.Scaled(407, 0, 7), 100);
    t[15].Spacing = p.Field(407, 8, 8);
    t[15].TimerInterval = static_cast<int16_t>(p.Half(411));

    SetRecord(t[16], 2, p.Scaled(403, 0, 7), p.Field(403, 8, 14));
    t[16].Fade = p.Field(403, 16, 23);
    t[16].OptionFlags = p.Field(403, 15, 15) != 0 ? 4 : 0;

    SetRecord(t[17], p.Field(417, 7, 9), p.Field(417, 10, 17), p.Field(417, 18, 24));
    SetRecord(t[18], p.Field(417, 25, 27), p.Field(421, 0, 7), p.Field(421, 8, 14));
    SetRecord(t[19], p.Field(413, 0, 2), p.Field(413, 3, 10), p.Field(413, 11, 17));

    // Record 20 has fields of its own in the block but takes record 19's
    // shape, size and strength: the two tools share their brush.
    SetRecord(t[20], p.Field(413, 18, 20), p.Field(413, 21, 28), p.Field(417, 0, 6));
    t[20].ShapeRecordId = t[19].ShapeRecordId;
    t[20].Width = t[19].Width;
    t[20].Height = t[19].Height;
    t[20].Strength = t[19].Strength;

    SetRecord(t[21], p.Field(425, 25, 27), p.Field(429, 0, 7), 50);
    t[21].Spacing = p.Field(429, 10, 15);
    t[21].OptionFlags = p.Field(429, 8, 9) == 1 ? 2 : 0;

    SetRecord(t[22], 2, p.Scaled(425, 10, 17), p.Field(425, 18, 24));

    SetRecord(t[24], 2, p.Scaled(437, 3, 10), 100);
    t[24].OptionFlags = 1;

    SetRecord(t[26], 1, 32, 100);

    NotifyToolFormat();
    if (!g_suppressToolChanged)
        RunToolChangedCallback();
}

int16_t GetLastPaletteToolCode() { return g_lastPaletteToolCode; }

SIZE GetToolPaletteCellSize() { return g_paletteCell; }

void SetToolChangedCallback(ToolChangedCallback callback) { g_toolChanged = callback; }

void SetToolFormatListener(ToolFormatListener listener, ToolPaletteListener paletteListener)
{
    if (g_formatListener != nullptr)
        return;
    g_formatListener = listener;
    g_paletteListener = paletteListener;
}

void NotifyToolFormat()
{
    int16_t depth = 24;
    int16_t type = 3;
    GetActiveImageFormat(&depth, &type);
    const int16_t code = GetEffectiveToolId();
    if (IsFormatCode(code) && g_formatListener != nullptr)
        g_formatListener(g_current.options, code, depth, type);
}

int RunToolChangedCallback() { return g_toolChanged != nullptr ? g_toolChanged() : 0; }

void NotifyToolOptionsChanged()
{
    NotifyToolFormat();
    RunToolChangedCallback();
}

// The tool palettes are not built; the listeners of the options hear of it.
void RefreshToolPalette() { NotifyToolOptionsChanged(); }

void ImageWindowChangedHook(ImageWindowRecord*) {}

void MoveToolPaletteWindow(HWND window, POINT point)
{
    if (window == nullptr)
        return;
    RECT rect{};
    if (!GetWindowRect(window, &rect))
        return;
    MoveWindow(window, point.x, point.y, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

void PaintToolBoxButtons(HWND, const RECT*) {}

int16_t HandleToolBoxMouse(HWND, uint16_t, int16_t, int16_t) { return 0; }

int16_t GetImageMouseMode() { return g_mouseMode; }

void SetImageMouseMode(int16_t mode)
{
    // Leaving the crop frame's mode takes a pending frame away (from the
    // window it was drawn on, when that window still exists).
    if (g_mouseMode == 29 && mode != 29)
        RemoveCropFrame(nullptr);
    g_mouseMode = mode;
}

void ResetEngineToolState()
{
    g_current = CurrentToolRecord{};
    g_mouseMode = 0;
    g_lastPaletteToolCode = 18;
    g_toolChanged = nullptr;
    g_formatListener = nullptr;
    g_paletteListener = nullptr;
    g_suppressToolChanged = false;
}
