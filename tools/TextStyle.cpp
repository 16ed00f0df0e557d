// The text style record: defaults, fonts by face and size, description and
// metrics, text, scaling and the templates' file record.
#include "tools/TextStyle.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/Files.h"
#include "services/DynString.h"
#include "services/EngineServices.h"
#include "tools/FontCharSet.h"

namespace {

constexpr LONG kDefaultHeight = -18;
constexpr BYTE kStrokePrecision = 3;     // output precision
constexpr BYTE kStrokeClipPrecision = 2; // clip precision
constexpr BYTE kProofQuality = 2;
constexpr BYTE kVariableRoman = 0x12;

void CopyTerminated(char* to, const char* from, size_t size)
{
    size_t n = 0;
    while (n + 1 < size && from[n] != '\0')
        ++n;
    std::memcpy(to, from, n);
    std::memset(to + n, 0, size - n);
}

// Logical pixels per inch of the screen.
int ScreenPixelsPerInch()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// The metrics of a font made from `font` on a screen context; false when
// no context or font can be made.
bool ScreenMetrics(const LOGFONT& font, TEXTMETRIC* tm)
{
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    if (screen == nullptr)
        return false;
    HFONT made = CreateFontIndirect(&font);
    if (made == nullptr) {
        DeleteDC(screen);
        return false;
    }
    HGDIOBJ old = SelectObject(screen, made);
    *tm = TEXTMETRIC{};
    const BOOL ok = GetTextMetrics(screen, tm);
    SelectObject(screen, old);
    DeleteObject(made);
    DeleteDC(screen);
    return ok != FALSE;
}

// The description's format understands %s (the next of the three words)
// and %d (the height); anything else is copied, so no text of the resource
// library can make it read past what it was given.
std::string FormatDescription(const char* format, const char* const words[3], int height)
{
    std::string out;
    int used = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        const char next = p[1];
        if (next == 's') {
            if (used < 3)
                out += words[used++];
            ++p;
        } else if (next == 'd' || next == 'i' || next == 'u') {
            out += std::to_string(height);
            ++p;
        } else if (next == '%') {
            out += '%';
            ++p;
        } else {
            out += '%';
        }
    }
    return out;
}

void ColorBytes(uint8_t* to, COLORREF color)
{
    to[0] = GetRValue(color);
    to[1] = GetGValue(color);
    to[2] = GetBValue(color);
    to[3] = 0;
}

} // namespace

// ---- Stored forms ---------------------------------------------------------------

LOGFONT StoredLogFont::ToLogFont() const
{
    LOGFONT font{};
    font.lfHeight = height.Get();
    font.lfWidth = width.Get();
    font.lfEscapement = escapement.Get();
    font.lfOrientation = orientation.Get();
    font.lfWeight = weight.Get();
    font.lfItalic = italic;
    font.lfUnderline = underline;
    font.lfStrikeOut = strikeOut;
    font.lfCharSet = charSet;
    font.lfOutPrecision = outPrecision;
    font.lfClipPrecision = clipPrecision;
    font.lfQuality = quality;
    font.lfPitchAndFamily = pitchAndFamily;
    CopyTerminated(font.lfFaceName, faceName, LF_FACESIZE);
    return font;
}

void StoredLogFont::FromLogFont(const LOGFONT& font)
{
    height.Set(font.lfHeight);
    width.Set(font.lfWidth);
    escapement.Set(font.lfEscapement);
    orientation.Set(font.lfOrientation);
    weight.Set(font.lfWeight);
    italic = font.lfItalic;
    underline = font.lfUnderline;
    strikeOut = font.lfStrikeOut;
    charSet = font.lfCharSet;
    outPrecision = font.lfOutPrecision;
    clipPrecision = font.lfClipPrecision;
    quality = font.lfQuality;
    pitchAndFamily = font.lfPitchAndFamily;
    CopyTerminated(faceName, font.lfFaceName, LF_FACESIZE);
}

void StoredTextMetric::FromTextMetric(const TEXTMETRIC& tm)
{
    height.Set(tm.tmHeight);
    ascent.Set(tm.tmAscent);
    descent.Set(tm.tmDescent);
    internalLeading.Set(tm.tmInternalLeading);
    externalLeading.Set(tm.tmExternalLeading);
    aveCharWidth.Set(tm.tmAveCharWidth);
    maxCharWidth.Set(tm.tmMaxCharWidth);
    weight.Set(tm.tmWeight);
    overhang.Set(tm.tmOverhang);
    digitizedAspectX.Set(tm.tmDigitizedAspectX);
    digitizedAspectY.Set(tm.tmDigitizedAspectY);
    firstChar = tm.tmFirstChar;
    lastChar = tm.tmLastChar;
    defaultChar = tm.tmDefaultChar;
    breakChar = tm.tmBreakChar;
    italic = tm.tmItalic;
    underlined = tm.tmUnderlined;
    struckOut = tm.tmStruckOut;
    pitchAndFamily = tm.tmPitchAndFamily;
    charSet = tm.tmCharSet;
}

// ---- The record --------------------------------------------------------------------

TextStyle::TextStyle()
{
    alignment.Set(1);
    SetDefaultFont();
}

TextStyle::TextStyle(const TextStyle& other) : TextStyle() { *this = other; }

TextStyle& TextStyle::operator=(const TextStyle& other)
{
    if (this == &other)
        return *this;
    // Bytes 0 to 255; `editing`, `locked` and bytes 256 to 511 stay ours.
    std::memcpy(reinterpret_cast<uint8_t*>(this), reinterpret_cast<const uint8_t*>(&other), 256);
    bold = other.bold;
    italic = other.italic;
    underline = other.underline;
    outline = other.outline;
    shadow = other.shadow;
    strikeOut = other.strikeOut;
    extraOption = other.extraOption;
    dialogOption = other.dialogOption;
    fixedPitch = other.fixedPitch;
    lineHeight = other.lineHeight;
    maxCharWidth = other.maxCharWidth;
    avgCharWidth = other.avgCharWidth;
    referenceHeight = other.referenceHeight;
    lineCount = other.lineCount;
    alignment = other.alignment;
    std::memcpy(textColor, other.textColor, 4);
    std::memcpy(outlineColor, other.outlineColor, 4);
    std::memcpy(shadowColor, other.shadowColor, 4);
    box = other.box;
    std::memcpy(text, other.text, sizeof text);
    return *this;
}

int TextStyle::SetDefaultFont()
{
    if (logFont.faceName[0] != '\0')
        return 0;
    std::memset(reinterpret_cast<uint8_t*>(this), 0, kTextStyleFontPartBytes);
    LOGFONT font{};
    font.lfHeight = kDefaultHeight;
    font.lfWeight = FW_NORMAL;
    font.lfOutPrecision = kStrokePrecision;
    font.lfClipPrecision = kStrokeClipPrecision;
    font.lfQuality = kProofQuality;
    font.lfPitchAndFamily = kVariableRoman;
    char face[LF_FACESIZE] = "";
    if (LoadResourceString(kDefaultFaceString, face, LF_FACESIZE) <= 0 || face[0] == '\0')
        CopyTerminated(face, kDefaultFace, LF_FACESIZE);
    CopyTerminated(font.lfFaceName, face, LF_FACESIZE);
    logFont.FromLogFont(font);
    styleLength.Set(kTextStyleFontPartBytes);
    UpdateDescription();
    UpdateMetrics();
    return 0;
}

void TextStyle::UpdateDescription()
{
    char boldWord[32] = "";
    char italicWord[32] = "";
    if (logFont.weight.Get() > 500)
        LoadResourceString(kBoldWordString, boldWord, sizeof boldWord);
    if (logFont.italic != 0)
        LoadResourceString(kItalicWordString, italicWord, sizeof italicWord);
    char format[64] = "";
    LoadResourceString(kFontDescriptionString, format, sizeof format);
    char face[LF_FACESIZE];
    CopyTerminated(face, logFont.faceName, LF_FACESIZE);
    const char* const words[3] = {face, boldWord, italicWord};
    const int32_t height = logFont.height.Get();
    // |height| of the smallest value is itself; taken as 64 bits it is not.
    const long long magnitude = height < 0 ? -static_cast<long long>(height) : height;
    std::string out = FormatDescription(format, words, static_cast<int>(std::min<long long>(magnitude, INT32_MAX)));
    std::memset(description, 0, sizeof description);
    CopyTerminated(description, out.c_str(), kTextStyleDescriptionMax + 1);
}

void TextStyle::UpdateMetrics()
{
    TEXTMETRIC tm{};
    if (ScreenMetrics(logFont.ToLogFont(), &tm))
        metrics.FromTextMetric(tm);
}

int TextStyle::SetFont(const DynString& face, int16_t points)
{
    LOGFONT font{};
    font.lfHeight = MulDiv(-points, ScreenPixelsPerInch(), 72);
    font.lfWeight = bold.Get() != 0 ? FW_BOLD : FW_NORMAL;
    font.lfItalic = static_cast<BYTE>(italic.Get());
    font.lfUnderline = static_cast<BYTE>(underline.Get());
    font.lfStrikeOut = static_cast<BYTE>(strikeOut.Get());
    font.lfOutPrecision = kStrokePrecision;
    font.lfClipPrecision = kStrokeClipPrecision;
    font.lfQuality = kProofQuality;
    font.lfPitchAndFamily = kVariableRoman;
    CopyTerminated(font.lfFaceName, face.Text() != nullptr ? face.Text() : "", LF_FACESIZE);
    HDC screen = GetDC(nullptr);
    SetFontCharSet(&font, screen);
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    logFont.FromLogFont(font);
    UpdateDescription();
    UpdateMetrics();
    return 1;
}

int TextStyle::GetFont(DynString* face, int16_t* points) const
{
    if (face != nullptr) {
        char name[LF_FACESIZE];
        CopyTerminated(name, logFont.faceName, LF_FACESIZE);
        *face = DynString(name);
    }
    if (points != nullptr) {
        // The height of a damaged record may be the one value without a
        // negative; it reads as the largest.
        const int32_t height = std::max(logFont.height.Get(), -INT32_MAX);
        *points = static_cast<int16_t>(MulDiv(-height, 72, ScreenPixelsPerInch()));
    }
    return 1;
}

int TextStyle::ChooseFont()
{
    // The dialog works on a copy of the font; only a confirmation brings
    // it back. The height goes in as the character height in pixels it is,
    // so the dialog shows the points GetFont answers, the size the photo
    // page's strip and the side panel show for the same text.
    const int dpi = ScreenPixelsPerInch();
    LOGFONT font = logFont.ToLogFont();
    const long long magnitude = font.lfHeight < 0 ? -static_cast<long long>(font.lfHeight) : font.lfHeight;
    font.lfHeight = static_cast<LONG>(-std::min<long long>(magnitude, INT32_MAX));
    CHOOSEFONT cf{};
    cf.lStructSize = static_cast<DWORD>(sizeof(CHOOSEFONT));
    cf.lpLogFont = &font;
    cf.iPointSize = chooseFont.pointSize.Get();
    cf.rgbColors = RGB(textColor[0], textColor[1], textColor[2]);
    int32_t first = extraOption.Get();
    int32_t second = locked.Get();
    const int confirmed = RunChooseFontDialog(&cf, &first, &second);
    if (confirmed != 0) {
        chooseFont.structSize.Set(static_cast<int32_t>(CHOOSEFONT_CLASSIC_SIZE));
        chooseFont.pointSize.Set(cf.iPointSize);
        chooseFont.flags.Set(static_cast<int32_t>(cf.Flags));
        chooseFont.colors.Set(static_cast<int32_t>(cf.rgbColors));
        chooseFont.fontType.Set(cf.nFontType);
        ColorBytes(textColor, cf.rgbColors);
        bold.Set(font.lfWeight > 500 ? 1 : 0);
        italic.Set(font.lfItalic != 0 ? 1 : 0);
        underline.Set(font.lfUnderline != 0 ? 1 : 0);
        strikeOut.Set(font.lfStrikeOut != 0 ? 1 : 0);
        // The chosen points become a pixel height at the screen's pixels
        // per inch, as SetFont makes it, so the text draws at the size
        // chosen. A size left as the dialog showed it keeps the text's own
        // height, so OK without a change of size does not resize the text
        // by the rounding of the shown points.
        if (!ChooseFontSizeKept())
            font.lfHeight = -MulDiv(cf.iPointSize, dpi, 720);
        else
            font.lfHeight = logFont.height.Get();
        logFont.FromLogFont(font);
        locked.Set(second);
        extraOption.Set(first != 0 ? 1 : 0);
    }
    UpdateDescription();
    UpdateMetrics();
    return confirmed;
}

int TextStyle::Rescale(int16_t numerator, int16_t denominator)
{
    // A zero divisor has no scale to give; the record stays as it is.
    if (denominator == 0)
        return 0;
    const double scaled = static_cast<double>(numerator) / denominator * logFont.height.Get();
    logFont.height.Set(static_cast<int32_t>(std::clamp(scaled, -2147483647.0, 2147483647.0)));
    TEXTMETRIC tm{};
    if (ScreenMetrics(logFont.ToLogFont(), &tm)) {
        // The stored metrics take the 53 bytes of the text metric proper.
        StoredTextMetric fresh;
        fresh.FromTextMetric(tm);
        std::memcpy(reinterpret_cast<uint8_t*>(&metrics), reinterpret_cast<const uint8_t*>(&fresh), 53);
        lineHeight.Set(tm.tmHeight + tm.tmExternalLeading);
        maxCharWidth.Set(tm.tmMaxCharWidth);
        avgCharWidth.Set(tm.tmAveCharWidth);
        UpdateDescription();
    }
    return 0;
}

void TextStyle::GetDisplayText(char* buffer) const
{
    size_t out = 0;
    for (size_t i = 0; i < sizeof text && text[i] != '\0';) {
        if (text[i] == '\r' && i + 1 < sizeof text && text[i + 1] == '\r') {
            // A soft break of the edit box: CR CR LF goes, the drawing wraps anew.
            i += 3;
            continue;
        }
        buffer[out++] = text[i++];
    }
    buffer[std::min<size_t>(out, sizeof text - 1)] = '\0';
}

void TextStyle::SetText(const char* value)
{
    CopyTerminated(text, value != nullptr ? value : "", sizeof text);
}

int TextStyle::GetTextLength() const { return static_cast<int>(strnlen(text, sizeof text)); }

void TextStyle::BuildFileRecord(TextStyleFileRecord* record) const
{
    *record = TextStyleFileRecord{};
    record->bold = bold;
    record->italic = italic;
    record->underline = underline;
    record->outline = outline;
    record->shadow = shadow;
    record->strikeOut = strikeOut;
    record->extraOption = extraOption;
    record->dialogOption = dialogOption;
    record->fixedPitch = fixedPitch;
    record->locked = locked;
    record->lineHeight = lineHeight;
    record->maxCharWidth = maxCharWidth;
    record->avgCharWidth = avgCharWidth;
    record->referenceHeight = referenceHeight;
    record->lineCount = lineCount;
    CopyTerminated(record->text, text, sizeof record->text);
    std::memcpy(record->fontPart, reinterpret_cast<const uint8_t*>(this), sizeof record->fontPart);
    record->alignment = alignment;
    std::memcpy(record->textColor, textColor, 4);
    record->box = box;
}

int TextStyle::WriteFileRecord(HFILE file) const
{
    if (file == 0 || file == HFILE_ERROR)
        return 0;
    TextStyleFileRecord record;
    BuildFileRecord(&record);
    const UINT written = _lwrite(file, reinterpret_cast<LPCSTR>(&record), kTextStyleBytes);
    return written == static_cast<UINT>(kTextStyleBytes) ? 1 : 0;
}

int TextStyle::ReadFileRecord(const TextStyleFileRecord* record)
{
    if (record == nullptr)
        return 0;
    std::memcpy(reinterpret_cast<uint8_t*>(this), record->fontPart, sizeof record->fontPart);
    // A record from a file may lack its terminators; the description and
    // the face are cut where the stored form ends them.
    description[kTextStyleDescriptionMax] = '\0';
    logFont.faceName[LF_FACESIZE - 1] = '\0';
    const auto flag = [](const Le32& v) { return v.Get() != 0 ? 1 : 0; };
    bold.Set(flag(record->bold));
    italic.Set(flag(record->italic));
    underline.Set(flag(record->underline));
    outline.Set(flag(record->outline));
    shadow.Set(flag(record->shadow));
    strikeOut.Set(flag(record->strikeOut));
    extraOption.Set(flag(record->extraOption));
    dialogOption.Set(flag(record->dialogOption));
    fixedPitch.Set(flag(record->fixedPitch));
    locked.Set(flag(record->locked));
    lineHeight = record->lineHeight;
    maxCharWidth = record->maxCharWidth;
    avgCharWidth = record->avgCharWidth;
    referenceHeight = record->referenceHeight;
    lineCount = record->lineCount;
    std::memcpy(text, record->text, sizeof text);
    text[kTextStyleMaxText] = '\0';
    alignment.Set(std::clamp(record->alignment.Get(), 1, 3));
    std::memcpy(textColor, record->textColor, 4);
    box = record->box;
    return 1;
}
