// Font objects: what CreateFont is given, and the stock fonts.
#include "platform/win/gdi/GdiFont.h"

#include <algorithm>
#include <cstring>

using namespace vl::platform::gdi;

// The LOGFONT is copied into a new object, so the caller may reuse its structure at once. A null
// pointer gives a null handle.
HFONT CreateFontIndirect(const LOGFONT* lf)
{
    if (!lf)
        return nullptr;
    auto* f = new FontObject();
    f->lf = *lf;
    // Ends the name even if the caller filled the whole array without a terminator.
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(Register(f));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCSTR face)
{
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // A null face leaves the name empty, as the structure was zeroed.
    if (face)
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

namespace vl::platform::gdi {

// Each stock font is built on first request and kept in a static table, so repeated calls return
// the same handle.
HGDIOBJ StockFont(int index)
{
    static FontObject* fonts[DEFAULT_GUI_FONT + 1] = {};
    // DEFAULT_PALETTE lies inside the range of font indices but is no font, so it is refused
    // separately.
    if (index < OEM_FIXED_FONT || index > DEFAULT_GUI_FONT || index == DEFAULT_PALETTE)
        return nullptr;
    if (!fonts[index]) {
        auto* f = new FontObject();
        // The flag makes DeleteObject leave the font alone and keeps it out of LiveObjectCount,
        // which matters because the table holds on to the pointer.
        f->stock = true;
        LOGFONT& lf = f->lf;
        bool fixed = index == OEM_FIXED_FONT || index == ANSI_FIXED_FONT || index == SYSTEM_FIXED_FONT;
        // By the LOGFONT convention a negative height is the character height and a positive one
        // the cell height.
        lf.lfHeight = index == DEFAULT_GUI_FONT || index == ANSI_VAR_FONT ? -11 : 16;
        lf.lfWeight = index == SYSTEM_FONT ? FW_BOLD : FW_NORMAL;
        lf.lfCharSet = index == OEM_FIXED_FONT ? OEM_CHARSET : ANSI_CHARSET;
        lf.lfPitchAndFamily = fixed ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_SWISS);
        const char* face = fixed ? "Courier" : index == SYSTEM_FONT ? "System" : "MS Sans Serif";
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        Register(f);
        fonts[index] = f;
    }
    return fonts[index];
}

// The caller must have checked that the object is a font and that size is not negative. A null
// buffer asks for the size needed; a short one receives the leading bytes that fit.
int GetFontObject(GdiObject* font, int size, LPVOID buffer)
{
    auto* f = static_cast<FontObject*>(font);
    if (!buffer)
        return sizeof(LOGFONT);
    int n = std::min<int>(size, sizeof(LOGFONT));
    std::memcpy(buffer, &f->lf, static_cast<size_t>(n));
    return n;
}

FontObject* DcFont(DcObject& dc)
{
    // Get returns null for an unset handle, a deleted font or an object of another type; the
    // system font then takes its place.
    auto* f = Get<FontObject>(dc.st.font, OBJ_FONT);
    return f ? f : Get<FontObject>(StockFont(SYSTEM_FONT), OBJ_FONT);
}

} // namespace vl::platform::gdi

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    // The product is formed in 64 bits, so two large ints cannot overflow before the division.
    long long p = static_cast<long long>(number) * numerator;
    long long d = denominator;
    // Moves the sign to the product, so the rounding below can rely on a positive divisor.
    if (d < 0) {
        p = -p;
        d = -d;
    }
    // Rounds to nearest, with halves away from zero: 7 / 2 gives (7 + 1) / 2 = 4, and -7 / 2 gives
    // -((7 + 1) / 2) = -4.
    long long q = p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d);
    // A quotient that does not fit an int gives -1, the same answer as a zero denominator. A
    // genuine result of -1 looks no different to the caller.
    if (q > INT32_MAX || q < INT32_MIN)
        return -1;
    return static_cast<int>(q);
}
