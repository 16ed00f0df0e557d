// Inside the drawing layer: font objects and the glyph cache behind them.
#pragma once

#include "platform/win/gdi/GdiInternal.h"
#include "platform/win/gdi/GdiText.h"

#include <memory>
#include <string>

namespace vl::platform::gdi {

struct FontFace; // a FreeType face at one pixel size, with its glyph cache

struct FontObject : GdiObject {
    LOGFONT lf{};
    std::shared_ptr<FontFace> face; // resolved on first use
    FontObject() : GdiObject(OBJ_FONT) {}
};

// A rendered glyph: one byte per pixel (0 or 255), `left`/`top` from the pen
// position on the baseline (top grows upwards), `advance` in 1/64 pixel.
struct Glyph {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    long advanceX = 0; // 26.6 fixed point, rotated with the font
    long advanceY = 0;
    std::vector<BYTE> coverage;
};

struct FontMetrics {
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
    bool fixedPitch = false;
    int underlinePos = 0;   // pixels below the baseline
    int underlineThick = 1;
};

FontFace* FaceOf(FontObject& font);
const FontMetrics& MetricsOf(FontFace& face);
const Glyph* GlyphOf(FontFace& face, char32_t ch);      // drawn with the font's rotation
int AdvanceOf(FontFace& face, char32_t ch);              // unrotated advance in pixels
FontObject* DcFont(DcObject& dc);
std::string MappedFamily(const LOGFONT& lf);
void InitFontconfig();

} // namespace vl::platform::gdi
