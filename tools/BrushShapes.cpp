/*
 * Builds 8-bit brush masks from a shape kind, a size and a falloff profile, and keeps the writable
 * table of preset rows. GenerateBrushShape takes the tip from the engine's settings and passes on
 * to GenerateBrushShapeWithTip, which tries the custom brush for tip 0 and otherwise computes one
 * quadrant or half a line and copies it to the rest. The preset rows and the custom brush pointer
 * are shared state, so what one caller sets stays in force for the next.
 */
#include "tools/BrushShapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/image/TypedImage.h"
#include "services/Geometry.h"
#include "tools/BrushEngine.h"

namespace {

constexpr BrushPresetRecord kInitialRows[8] = {
    {1, 1, 0, 50, 0, 0, 0},    {5, 5, 0, 50, 0, 0, 0},    {11, 11, 0, 50, 0, 0, 0}, {13, 13, 0, 50, 0, 0, 0},
    {19, 19, 0, 50, 0, 0, 0},  {24, 24, 0, 50, 0, 0, 0},  {25, 25, 0, 100, 0, 0, 0}, {16, 16, 0, 70, 0, 0, 0},
};

// The working copy of the rows. GetBrushPresetRecord hands out pointers into it, so what a caller
// writes there lasts until ResetBrushPresetTable.
BrushPresetRecord g_presetRows[8] = {
    kInitialRows[0], kInitialRows[1], kInitialRows[2], kInitialRows[3],
    kInitialRows[4], kInitialRows[5], kInitialRows[6], kInitialRows[7],
};

// Distance 0/8 to 9/8 of the radius.
constexpr uint8_t kTipProfiles[10][10] = {
    {255, 191, 127, 63, 31, 15, 7, 3, 2, 0},
    {255, 223, 191, 159, 127, 95, 63, 31, 5, 0},
    {255, 245, 217, 176, 127, 78, 36, 9, 5, 0},
    {255, 255, 255, 213, 170, 127, 85, 43, 5, 0},
    {255, 255, 255, 255, 223, 176, 147, 84, 5, 0},
    {255, 255, 255, 255, 255, 255, 170, 85, 5, 0},
    {255, 255, 255, 255, 255, 255, 255, 255, 5, 0},
    {64, 64, 64, 64, 64, 120, 255, 222, 5, 0},
    {255, 127, 64, 127, 255, 127, 64, 127, 5, 0},
    {255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
};

// Borrowed, not owned: nothing here deletes it, so whoever destroys the object must clear this
// pointer first.
TypedImageAccessor* g_customBrush = nullptr;

// The mask under construction: every access goes through here, so that a
// size that does not make a square shape (journal strokes may carry any)
// stays inside the 64 x 64 buffer and inside its row.
struct MaskGrid {
    uint8_t* bytes;
    int stride;
    // Columns are bounded by the stride, not the shape's width: a write may land in a row's
    // padding but not in the next row. With a stride of at most 64 the last index is 63 * 64 + 63
    // = 4095.
    bool Inside(int r, int c) const { return r >= 0 && r < kBrushMaxSide && c >= 0 && c < stride; }
    uint8_t Get(int r, int c) const { return Inside(r, c) ? bytes[r * stride + c] : 0; }
    void Put(int r, int c, uint8_t v)
    {
        if (Inside(r, c))
            bytes[r * stride + c] = v;
    }
    void CopyRow(int to, int from)
    {
        if (to >= 0 && to < kBrushMaxSide && from >= 0 && from < kBrushMaxSide && to != from)
            std::memcpy(bytes + to * stride, bytes + from * stride, static_cast<size_t>(stride));
    }
};

// The profile value at distance d of radius R, interpolated between the
// eighths (double arithmetic, rounded half up by truncation).
uint8_t ValueAt(const uint8_t* p, double d, int radius)
{
    // Tip 5 with radius 5 and d = 3 gives t = 4.8, so k = 4 and f = 0.8: 0.2 * 223 + 0.8 * 176 +
    // 0.5 = 185.9, stored as 185.
    const double t = d / radius * 8.0;
    int k = static_cast<int>(t);
    // The cap at 8 keeps p[k + 1] inside the ten profile bytes.
    k = std::clamp(k, 0, 8);
    const double f = t - k;
    const double v = (1.0 - f) * p[k] + f * p[k + 1] + 0.5;
    return static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
}

void Mirror(MaskGrid& m, int w, int h)
{
    // Rounded up, so the centre column of an odd width counts as computed: for w = 5, half is 3
    // and columns 4 and 3 copy columns 0 and 1.
    const int half = (w + 1) / 2;
    for (int r = 0; r < half; ++r)
        for (int c = w - 1; c >= half; --c)
            m.Put(r, c, m.Get(r, w - 1 - c));
    // Runs after the columns are mirrored, because it copies whole rows.
    if (h - 1 >= half)
        for (int k = 0; k <= h - half - 1; ++k)
            m.CopyRow(h - 1 - k, k);
}

} // namespace

BrushPresetRecord* GetBrushPresetRecord(int16_t id, const BrushPresetRecord* source)
{
    // Ids 6 and 7 do not reach rows 6 and 7; they select row 0 like other unknown ids.
    int row = 0;
    if (id == 256)
        row = 6;
    else if (id == 257)
        row = 7;
    else if (id >= 0 && id <= 5)
        row = id;
    if (source != nullptr)
        g_presetRows[row] = *source;
    return &g_presetRows[row];
}

void ResetBrushPresetTable()
{
    for (int i = 0; i < 8; ++i)
        g_presetRows[i] = kInitialRows[i];
}

int16_t BrushSizeToPercent(int16_t side)
{
    if (side <= 1)
        return 1;
    if (side >= 32)
        return 100;
    // The division truncates: side 11 gives 1100 / 32 = 34.
    return static_cast<int16_t>(static_cast<int32_t>(side) * 100 / 32);
}

void SetPaintCustomBrush(TypedImageAccessor* brush) { g_customBrush = brush; }
TypedImageAccessor* GetPaintCustomBrush() { return g_customBrush; }

// Tip 0 gets the first profile, which is what a shape falls back to when the custom brush cannot
// be read.
const uint8_t* BrushTipProfile(int tip) { return kTipProfiles[std::clamp(tip, 1, 10) - 1]; }

int ReadCustomBrushShape(uint8_t* mask, int16_t width, int16_t height, int16_t stride)
{
    if (g_customBrush == nullptr || mask == nullptr)
        return 0;
    const int w = std::clamp<int>(width, 1, kBrushMaxSide);
    const int h = std::clamp<int>(height, 1, kBrushMaxSide);
    // The stride's lower bound is the clamped width, so w must be settled first.
    const int s = std::clamp<int>(stride, w, kBrushMaxSide);
    int32_t rowBytes = 0, size = 0;
    if (g_customBrush->PrepareConversion(nullptr, PixelGrey, nullptr, 0, 1, 1, static_cast<int16_t>(w),
                                         static_cast<int16_t>(h), &rowBytes, &size) != kTypedImageOk)
        return 0;
    // The object answers its own row length; a row longer than the mask's
    // stride cannot be taken.
    if (rowBytes <= 0 || rowBytes > s) {
        // Once PrepareConversion has succeeded, each way out has to call EndConversion.
        g_customBrush->EndConversion();
        return 0;
    }
    const ShortRect rect(0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h));
    const int status = g_customBrush->GetConvertedRect(mask, s * h, rect, s);
    g_customBrush->EndConversion();
    return status == kTypedImageOk ? 1 : 0;
}

void GenerateBrushShape(int16_t kind, int16_t width, int16_t height, uint8_t* mask, int16_t stride)
{
    GenerateBrushShapeWithTip(kind, width, height, mask, stride, GetPaintEngineState().settings.Tip);
}

void GenerateBrushShapeWithTip(int16_t kind, int16_t width, int16_t height, uint8_t* mask, int16_t stride, int tip)
{
    if (mask == nullptr)
        return;
    const int w = std::clamp<int>(width, 1, kBrushMaxSide);
    const int h = std::clamp<int>(height, 1, kBrushMaxSide);
    const int s = std::clamp<int>(stride, w, kBrushMaxSide);
    if (tip == 0 && ReadCustomBrushShape(mask, static_cast<int16_t>(w), static_cast<int16_t>(h),
                                         static_cast<int16_t>(s)) == 1)
        return;
    uint8_t p[10];
    std::memcpy(p, BrushTipProfile(tip), sizeof p);

    // An even size has no centre pixel: the profile moves half a step out.
    const int deciding = kind == kBrushShapeVertical ? h : w;
    // Going upward in place works because p[i + 1] still holds its original value. For tip 1 the
    // peak becomes (255 + 191) / 2 = 223.
    if (deciding % 2 == 0)
        for (int i = 0; i <= 8; ++i)
            p[i] = static_cast<uint8_t>((p[i] + p[i + 1]) / 2);

    // The shapes below write only the pixels they cover, so the rest rely on this clearing. It
    // also removes anything a failed custom brush read left behind.
    std::memset(mask, 0, static_cast<size_t>(s) * h);
    MaskGrid m{mask, s};
    int radius = (w + 1) / 2;
    switch (kind) {
    case kBrushShapeRound:
        for (int r = 0; r < radius; ++r)
            for (int c = 0; c < radius; ++c) {
                const int dy = radius - 1 - r, dx = radius - 1 - c;
                const int d2 = dy * dy + dx * dx;
                // Corners outside the circle stay 0: for w = 7 the radius is 4 and the corner has
                // d2 = 18, not below 16. For w = 5 the corner's 8 is below 9, so it is painted.
                if (d2 < radius * radius)
                    m.Put(r, c, ValueAt(p, std::sqrt(static_cast<double>(d2)), radius));
            }
        Mirror(m, w, h);
        break;
    case kBrushShapeSquare:
        for (int r = 0; r < radius; ++r)
            for (int c = 0; c < radius; ++c)
                m.Put(r, c, ValueAt(p, std::max(radius - 1 - r, radius - 1 - c), radius));
        Mirror(m, w, h);
        break;
    case kBrushShapeDiamond:
        for (int r = 0; r < radius; ++r)
            for (int c = 0; c < radius; ++c) {
                // Offsets add up here, so equal strengths lie on diagonals and the corners stay 0.
                const int sum = (radius - 1 - r) + (radius - 1 - c);
                if (sum < radius)
                    m.Put(r, c, ValueAt(p, sum, radius));
            }
        Mirror(m, w, h);
        break;
    case kBrushShapeHorizontal:
        // Only row 0 is painted, whatever the height.
        for (int c = 0; c < radius; ++c)
            m.Put(0, c, ValueAt(p, radius - 1 - c, radius));
        for (int c = w - 1; c >= radius; --c)
            m.Put(0, c, m.Get(0, w - 1 - c));
        break;
    case kBrushShapeVertical:
        // The line runs down column 0, so its radius comes from the height.
        radius = (h + 1) / 2;
        for (int r = 0; r < radius; ++r)
            m.Put(r, 0, ValueAt(p, radius - 1 - r, radius));
        for (int k = 0; k <= h - radius - 1; ++k)
            m.Put(h - 1 - k, 0, m.Get(k, 0));
        break;
    case kBrushShapeDiagonalUp:
        for (int r = 0; r < radius; ++r)
            m.Put(r, w - 1 - r, ValueAt(p, radius - 1 - r, radius));
        for (int k = 0; k <= h - radius - 1; ++k)
            m.Put(h - 1 - k, k, m.Get(k, w - 1 - k));
        // Thickens the line by repeating each pixel one column to the left, so that successive
        // rows share a column instead of touching only at corners. The last row is left out: in a
        // square shape its copy would fall at column -1.
        for (int r = 0; r <= h - 2; ++r)
            m.Put(r, w - 2 - r, m.Get(r, w - 1 - r));
        break;
    default: // kind 4 and any other value
        for (int k = 0; k < radius; ++k)
            m.Put(k, k, ValueAt(p, radius - 1 - k, radius));
        for (int k = 0; k <= h - radius - 1; ++k)
            m.Put(h - 1 - k, w - 1 - k, m.Get(k, k));
        // The same thickening, one column to the right.
        for (int r = 0; r <= h - 2; ++r)
            m.Put(r, r + 1, m.Get(r, r));
        break;
    }
}
