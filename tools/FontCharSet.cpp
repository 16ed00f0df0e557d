/*
 * Sets a font description's character set; outside Japan a font enumeration, stopped at its first
 * hit, passes the value back through a byte whose address travels as the callback parameter.
 */
#include "tools/FontCharSet.h"

#include "model/ImagingAppServices.h"

namespace {

int TakeFirstCharSet(const LOGFONT* font, const TEXTMETRIC*, DWORD, LPARAM data)
{
    *reinterpret_cast<BYTE*>(data) = font->lfCharSet;
    return 0; // the first is enough
}

} // namespace

void SetFontCharSet(LOGFONT* font, HDC dc)
{
    if (font == nullptr)
        return;
    ImagingAppServices* services = GetAppServices();
    if (services != nullptr && services->GetCountryCode() == kJapanCountryCode) {
        font->lfCharSet = kShiftJisCharSet;
        return;
    }
    // Stays 0 when the enumeration never calls back.
    BYTE charSet = 0;
    EnumFontFamilies(dc, font->lfFaceName, TakeFirstCharSet, reinterpret_cast<LPARAM>(&charSet));
    font->lfCharSet = charSet;
}
