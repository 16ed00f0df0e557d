// Inside the drawing layer: moving rows of pixels from a source (a surface or
// DIB bits) to a DC's surface, converting formats and applying a ternary
// raster operation.
#pragma once

#include "platform/win/gdi/GdiPaint.h"

#include <cstddef>

namespace vl::platform::gdi {

// What the source pixels mean.
struct SourceFormat {
    int bits = 32;
    std::vector<COLORREF> colors; // colour of each index (1-, 4- and 8-bit sources)
    bool mono = false;            // monochrome device bitmap: 0 = text colour, 1 = background
    bool deviceIndices = false;   // system palette indices of a palette screen
    bool bitfields565 = false;    // 16-bit 5-6-5 rows (BI_BITFIELDS)
    COLORREF bkColor = 0xFFFFFF;  // pixels of this colour turn white on a monochrome destination
    std::vector<uint32_t> devicePixels; // when set: the destination pixel of each index, as it stands
    bool sameAsDest = false;            // pixels already in the destination's format
    bool byNearest = false;             // DIB colours: a monochrome destination takes the nearer of black and white
};

// Converts source rows into pixel values of one destination DC.
class RowConverter {
public:
    RowConverter(const SourceFormat& src, DcObject& dst);
    void Convert(const BYTE* row, int x, int n, uint32_t* out);
    // True when source bytes equal destination bytes (same depth, same meaning).
    bool Raw() const { return raw_; }

private:
    uint32_t Nearest(uint32_t rgb24);
    int srcBits_;
    int dstBits_;
    bool raw_ = false;
    bool lutMode_ = false;
    bool toMono_ = false;
    bool src565_ = false;
    uint32_t monoKey_ = 0;
    uint32_t lut_[256] = {};
    const Surface* dst_;
    std::vector<int16_t> cache_; // 15-bit colour -> nearest index, filled as needed
};

struct RowSource {
    const BYTE* base = nullptr; // row 0
    std::ptrdiff_t step = 0;    // bytes from one row to the next (negative for bottom-up bits)
    int width = 0;
    int height = 0;
    const BYTE* Row(int y) const { return base + step * y; }
};

RowSource SourceOf(const Surface& s);
SourceFormat FormatOf(DcObject& dc);
bool IsMonoDc(DcObject& dc);
bool IsPaletteDevice(DcObject& dc);

inline int Rop3Code(DWORD rop) { return static_cast<int>((rop >> 16) & 0xFF); }
inline bool UsesSource(int code) { return ((code >> 2) ^ code) & 0x33; }
inline bool UsesPattern(int code) { return ((code >> 4) ^ code) & 0x0F; }
inline bool UsesDest(int code) { return ((code >> 1) ^ code) & 0x55; }
void ApplyRop3(int code, uint32_t* d, const uint32_t* s, const uint32_t* p, int n, uint32_t mask);

// Moves pixels into dstRect (surface coordinates, clipped here). Without
// maps, dest (x, y) takes source (srcX + x - left, srcY + y - top); with
// maps, source column xmap[x - left] and row ymap[y - top].
void BlitRows(DcObject& dst, RECT dstRect, const RowSource& src, RowConverter& conv, int srcX, int srcY,
              const int* xmap, const int* ymap, DWORD rop);

} // namespace vl::platform::gdi

namespace vl::platform::gdi {
std::vector<int> StretchMap(int srcStart, int srcExtent, int dstExtent);
void StretchRows(DcObject& dst, int x, int y, int w, int h, const RowSource& src, RowConverter& conv, int xs, int ys,
                 int sw, int sh, DWORD rop);
} // namespace vl::platform::gdi
