// One piece of text placed on an image: its font (a logical font whose
// negative height is in pixels of an image `referenceHeight` pixels high),
// style flags, colours, box in image pixels and up to 511 characters of
// text. The same record is the text tool's default style and each object of
// an image's text layer. The layer travels byte for byte in undo versions,
// journal files and templates, so the record is a fixed little-endian byte
// layout of 1104 bytes: every field below is made of bytes, never of a
// native struct, and the offsets are pinned by static_asserts.
//
//   TextStyle style;                    // "Times New Roman", 18 pixels, black
//   style.SetText("Hello");
//   style.SetRect(ShortRect(10, 10, 200, 60));
//   style.referenceHeight = image->height;
//   style.Draw(window, nullptr, 0, 0);
//
// Stored text bytes are Windows-1252 (Shift-JIS under the Japanese country
// code); drawing converts them and the stored bytes stay as they are.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win/CommonDialogs.h"
#include "platform/win/gdi/Gdi.h"
#include "services/Geometry.h"

struct ImageWindowRecord;
class DynString;

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

// Little-endian integers made of bytes: no alignment, no padding, the same
// bytes on every host.
struct Le16 {
    uint8_t b[2] = {};
    int16_t Get() const { return static_cast<int16_t>(b[0] | (b[1] << 8)); }
    void Set(int32_t v)
    {
        b[0] = static_cast<uint8_t>(v);
        b[1] = static_cast<uint8_t>(v >> 8);
    }
};
struct Le32 {
    uint8_t b[4] = {};
    int32_t Get() const
    {
        return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                    (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
    }
    void Set(int32_t v)
    {
        const auto u = static_cast<uint32_t>(v);
        b[0] = static_cast<uint8_t>(u);
        b[1] = static_cast<uint8_t>(u >> 8);
        b[2] = static_cast<uint8_t>(u >> 16);
        b[3] = static_cast<uint8_t>(u >> 24);
    }
};

// A logical font as stored: five 32-bit fields, eight bytes, the face.
struct StoredLogFont {
    Le32 height, width, escapement, orientation, weight;
    uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0;
    uint8_t outPrecision = 0, clipPrecision = 0, quality = 0, pitchAndFamily = 0;
    char faceName[LF_FACESIZE] = {};

    LOGFONT ToLogFont() const; // the face is always terminated
    void FromLogFont(const LOGFONT& font);
};
static_assert(sizeof(StoredLogFont) == 60);

// The Choose Font work area as stored. Its pointers and handles mean
// nothing outside the dialog run that filled them and are stored as 0; only
// the point size and the colour are read back.
struct StoredChooseFont {
    Le32 structSize, owner, dc, logFont, pointSize, flags, colors, custData, hook, templateName, instance, style;
    Le16 fontType, reserved;
    Le32 sizeMin, sizeMax;
};
static_assert(sizeof(StoredChooseFont) == 60);

// Text metrics as stored: eleven 32-bit fields and nine bytes, padded.
struct StoredTextMetric {
    Le32 height, ascent, descent, internalLeading, externalLeading, aveCharWidth, maxCharWidth, weight, overhang,
        digitizedAspectX, digitizedAspectY;
    uint8_t firstChar = 0, lastChar = 0, defaultChar = 0, breakChar = 0, italic = 0, underlined = 0, struckOut = 0,
            pitchAndFamily = 0, charSet = 0;
    uint8_t pad[3] = {};

    void FromTextMetric(const TEXTMETRIC& tm);
};
static_assert(sizeof(StoredTextMetric) == 56);

struct StoredShortRect {
    Le16 left, top, right, bottom;
    ShortRect Get() const { return ShortRect(left.Get(), top.Get(), right.Get(), bottom.Get()); }
    void Set(const ShortRect& r)
    {
        left.Set(r.left);
        top.Set(r.top);
        right.Set(r.right);
        bottom.Set(r.bottom);
    }
};

constexpr int kTextStyleBytes = 1104;
constexpr int kTextStyleFontPartBytes = 275; // length word to the end of the reserved 13
constexpr int kTextStyleMaxText = 511;
constexpr int kTextStyleDescriptionMax = 79;

// Resource strings: the default face, the description's format and words.
constexpr unsigned kDefaultFaceString = 7500;
constexpr unsigned kFontDescriptionString = 1529; // face, bold word, italic word, |height|
constexpr unsigned kBoldWordString = 1530;
constexpr unsigned kItalicWordString = 1531;
constexpr const char* kDefaultFace = "Times New Roman";

class TextStyle;

// A text object as templates store it (1104 bytes). Bytes the writer does
// not fill stay zero.
struct TextStyleFileRecord {
    uint8_t notWritten0[4] = {};
    Le32 bold, italic, underline, outline, shadow, strikeOut, extraOption, dialogOption;
    Le32 fixedPitch;
    Le32 locked;
    Le16 lineHeight, maxCharWidth, avgCharWidth, referenceHeight;
    Le32 lineCount;
    char text[512] = {};
    uint8_t fontPart[256] = {}; // bytes 0 to 255 of the style
    uint8_t notWritten824[256] = {};
    Le32 alignment;
    uint8_t textColor[4] = {};
    uint8_t notWritten1088[8] = {}; // the outline and shadow colours are not stored
    StoredShortRect box;
};
static_assert(sizeof(TextStyleFileRecord) == kTextStyleBytes);
static_assert(offsetof(TextStyleFileRecord, bold) == 4);
static_assert(offsetof(TextStyleFileRecord, fixedPitch) == 36);
static_assert(offsetof(TextStyleFileRecord, lineHeight) == 44);
static_assert(offsetof(TextStyleFileRecord, lineCount) == 52);
static_assert(offsetof(TextStyleFileRecord, text) == 56);
static_assert(offsetof(TextStyleFileRecord, fontPart) == 568);
static_assert(offsetof(TextStyleFileRecord, alignment) == 1080);
static_assert(offsetof(TextStyleFileRecord, textColor) == 1084);
static_assert(offsetof(TextStyleFileRecord, box) == 1096);

class TextStyle {
public:
    // The stored bytes, in order.
    Le16 styleLength;             // 0: 275 once the font defaults are set
    char description[80] = {};   // 2
    StoredLogFont logFont;        // 82
    StoredChooseFont chooseFont;  // 142
    Le32 fontHandle;              // 202: never used after its operation
    StoredTextMetric metrics;     // 206
    uint8_t reserved[250] = {};   // 262
    Le32 editing;                 // 512: 1 while the edit box edits the record
    Le32 bold, italic, underline, outline, shadow, strikeOut;
    Le32 extraOption;             // 540: mask smoothing when the text becomes pixels
    Le32 dialogOption;            // 544: reserved, 0 here
    Le32 fixedPitch;              // 548
    Le32 locked;                  // 552: the mouse neither moves nor sizes the object
    Le16 lineHeight, maxCharWidth, avgCharWidth;
    Le16 referenceHeight;         // 562: the image height lfHeight refers to
    Le32 lineCount;               // 564
    Le32 alignment;               // 568: 1 left, 2 centred, 3 right
    uint8_t textColor[4] = {};    // 572: red, green, blue, 0
    uint8_t outlineColor[4] = {}; // 576
    uint8_t shadowColor[4] = {};  // 580
    StoredShortRect box;          // 584: image pixels
    char text[512] = {};          // 592: lines end in CR LF; CR CR LF is a soft break

    TextStyle();
    ~TextStyle() = default;
    TextStyle(const TextStyle& other);
    TextStyle& operator=(const TextStyle& other);

    int SetDefaultFont();
    int ChooseFont();
    int SetFont(const DynString& face, int16_t points);
    int GetFont(DynString* face, int16_t* points) const;
    int Restyle(const TextStyle* source, ImageWindowRecord* window);
    int Rescale(int16_t numerator, int16_t denominator);
    // `mirror` is read only when both flags are set: the text is turned by
    // 180 degrees within that extent.
    int Draw(ImageWindowRecord* window, const ShortRect* mirror, int flagA, int flagB);
    void ToWindowRect(const ImageWindowRecord* window, ShortRect* out) const;
    int EditMargin(const ImageWindowRecord* window) const;
    void GetDisplayText(char* buffer) const; // 512 bytes
    void SetText(const char* value);
    const char* GetText() const { return text; }
    int GetTextLength() const;
    int IsEmpty() const { return text[0] == '\0' ? 1 : 0; }
    void SetRect(const ShortRect& rect) { box.Set(rect); }
    int WriteFileRecord(HFILE file) const;
    int ReadFileRecord(const TextStyleFileRecord* record);
    // The record as templates store it.
    void BuildFileRecord(TextStyleFileRecord* record) const;

    // The pixel height the font has at the window's zoom on an image of
    // `imageHeight` pixels (0: the reference height).
    int32_t DrawingHeight(int32_t imageHeight, int32_t zoomNumerator, int32_t zoomDenominator) const;
    void UpdateDescription();
    void UpdateMetrics(); // metrics bytes only
};
static_assert(sizeof(TextStyle) == kTextStyleBytes);
static_assert(offsetof(TextStyle, styleLength) == 0);
static_assert(offsetof(TextStyle, description) == 2);
static_assert(offsetof(TextStyle, logFont) == 82);
static_assert(offsetof(TextStyle, chooseFont) == 142);
static_assert(offsetof(TextStyle, fontHandle) == 202);
static_assert(offsetof(TextStyle, metrics) == 206);
static_assert(offsetof(TextStyle, editing) == 512);
static_assert(offsetof(TextStyle, bold) == 516);
static_assert(offsetof(TextStyle, italic) == 520);
static_assert(offsetof(TextStyle, underline) == 524);
static_assert(offsetof(TextStyle, outline) == 528);
static_assert(offsetof(TextStyle, shadow) == 532);
static_assert(offsetof(TextStyle, strikeOut) == 536);
static_assert(offsetof(TextStyle, extraOption) == 540);
static_assert(offsetof(TextStyle, dialogOption) == 544);
static_assert(offsetof(TextStyle, fixedPitch) == 548);
static_assert(offsetof(TextStyle, locked) == 552);
static_assert(offsetof(TextStyle, lineHeight) == 556);
static_assert(offsetof(TextStyle, maxCharWidth) == 558);
static_assert(offsetof(TextStyle, avgCharWidth) == 560);
static_assert(offsetof(TextStyle, referenceHeight) == 562);
static_assert(offsetof(TextStyle, lineCount) == 564);
static_assert(offsetof(TextStyle, alignment) == 568);
static_assert(offsetof(TextStyle, textColor) == 572);
static_assert(offsetof(TextStyle, outlineColor) == 576);
static_assert(offsetof(TextStyle, shadowColor) == 580);
static_assert(offsetof(TextStyle, box) == 584);
static_assert(offsetof(TextStyle, text) == 592);

// An image rectangle in the window's client pixels at its zoom and scroll:
// left and top truncating, right and bottom rounded outwards.
ShortRect ImageToWindowRect(const ImageWindowRecord* window, const ShortRect& image);
// The reverse: a window rectangle in image pixels, left and top truncating,
// right and bottom rounded up.
ShortRect WindowToImageRect(const ImageWindowRecord* window, const ShortRect& rect);
// Draws one block of text clipped to `rect`, the rectangle narrowed by half
// an average character on each side; the height the text call reports.
int DrawTextClipped(HDC dc, const char* text, int length, const RECT* rect, UINT format);
// The stored text bytes as the drawing layer reads them (UTF-8).
std::string TextForDrawing(const char* stored);
// Narrows the rectangle on both sides by half the selected font's average
// character width.
void InsetByHalfAverageChar(RECT* rect, HDC dc);

// The Choose Font dialog with the program's template: the two extra check
// boxes (the first option, then `locked`) come in and go out through the
// two values; non-zero when the user confirmed.
int RunChooseFontDialog(CHOOSEFONT* chooseFont, int32_t* firstOption, int32_t* secondOption);
// The dialog's template, its two check boxes, the colour swatch frame, its
// colour button, the hidden colour label and list, and its help context.
constexpr int kChooseFontTemplate = 1183;
constexpr int kChooseFontSwatch = 501;
constexpr int kChooseFontColorButton = 1160;
constexpr int kChooseFontFirstOption = 1161;
constexpr int kChooseFontLockedOption = 1178;
constexpr DWORD kChooseFontFlags = 0x50159;
// The shared state of the dialog: the first option also feeds every Draw.
int32_t ChooseFontFirstOption();
// Whether the last confirmed dialog left the size as it was shown.
bool ChooseFontSizeKept();
void SetChooseFontState(int32_t firstOption, int32_t secondOption, COLORREF color);
COLORREF ChooseFontColor();
