#include "formats/codec/EpsCodec.h"

#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "formats/PostScriptStrings.h"
#include "formats/codec/CodecFrame.h"
#include "formats/save/SaveNaming.h"
#include "formats/save/SaveTargets.h"
#include "imaging/convert/ColorModelRows.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/ToneCurveTable.h"
#include "platform/win/Files.h"
#include "services/ByteOrder.h"
#include "services/EngineServices.h"
#include "services/Limits.h"
#include "services/Status.h"

namespace {

// ---- The PostScript texts ----------------------------------------------------

// The texts of the table by what they do (resources/PostScriptTexts.rc).
enum PostScriptText : int {
    kTextMarkProcedures = 0,
    kTextLineEnd = 1,
    kTextShowPage = 2,
    kTextSave = 3, // gsave
    kTextRestore = 4, // grestore
    kTextVersion = 9,
    kTextBoundingBox = 10,
    kTextCreator = 11,
    kTextTitle = 12,
    kTextDate = 13,
    kTextEndComments = 14,
    kTextEndOfFile = 15,
    kTextHeight = 16,
    kTextWidth = 17,
    kTextPixelCount = 18,
    kTextResolution = 19,
    kTextBits = 20,
    kTextPrintImage = 21,
    kTextPrintHexRows = 22,
    kTextPrintBinaryRows = 23,
    kTextImageScale = 24,
    kTextRowBuffer = 25,
    kTextPrintImageEnd = 26,
    kTextMirror = 27,
    kTextSpotRound = 29,
    kTextSpotLine = 30,
    kTextSpotEllipse = 31,
    kTextPageMiddle = 32,
    kTextImageCorner = 33,
    kTextFramePen = 35,
    kTextFrame = 36,
    kTextDictionaryBegin = 40,
    kTextDictionaryEnd = 41,
    kTextMarkHelpers = 42,
    kTextSpotSquare = 46,
    kTextCropMarks = 56,
    kTextRegistrationMark = 57,
    kTextGreyWedge = 58,
    kTextInkMark = 59,
    kTextInkBar = 60,
    kTextCornerStars = 61,
    kTextLabelFont = 62,
    kTextLabel = 63,
    kTextLabelTop = 64,
    kTextLabelAt = 66,
    kTextStrokeAdjust = 67,
    kTextMarkCounter = 69,
    kTextGraphicsDefaults = 70,
    kTextChannelBuffer = 71,
    kTextRowReader = 72,
    kTextDataProcedure = 73,
    kTextCmykSources = 74,
    kTextCmykImage = 75,
    kTextRgbSources = 76,
    kTextRgbImage = 77,
    kTextOneSourceBits = 78,
    kTextOneSourceImage = 79,
    kTextImageData = 80,
    kTextDataProcedureEnd = 81,
    kTextLanguageLevel = 82,
    kTextProcessColors = 83,
    kTextPlate = 84,
    kTextWidthInPoints = 85,
    kTextHeightInPoints = 86,
    kTextLevelCheck = 87,
    kTextSetScreen = 88,
    kTextSpotEnd = 89,
    kTextAccurateScreen = 90,
    kTextPlainScreen = 91,
    kTextScreenValues = 93,
    kTextSetColorScreen = 94,
    kTextLineDefaults = 95,
    kTextColourInkMark = 96,
    kTextColourBars = 97,
    kTextCopies = 98,
    kTextTransferValues = 99,
    kTextSetTransfer = 100,
    kTextDropTransfer = 101,
    kTextSetColorTransfer = 102,
    kTextDropColorTransfers = 103,
    kTextNegative = 104,
};

constexpr const char kBeginDataWord[] = "\"beginimage\"";
constexpr FixedExtension kPlateExtensions[4] = {FixedExtension::Cyan, FixedExtension::Magenta,
                                                FixedExtension::Yellow, FixedExtension::Black};

// The extension the save gives a file of this title (SaveTargets names the
// files so): the same rule, so the labels name the files that were made.
std::string ExtensionFor(const std::string& title, FixedExtension kind)
{
    char name[kSaveNameBufferSize] = "";
    std::snprintf(name, sizeof name, "%s", title.c_str());
    SetFixedExtension(name, kind);
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr ? std::string(dot + 1) : std::string();
}
constexpr const char* kInkNames[4] = {"Cyan", "Magenta", "Yellow", "Black"};
// The grey steps of the ink bars of cyan, magenta and yellow pages.
constexpr const char* kInkBarValues[3] = {"0 1 1 1 1", "0 1 0 0 1 1 1", "0 1 1 0 0 0 1 1"};
// Where the ink names stand over a separation page, from the image's middle.
constexpr int kInkLabelOffsets[4] = {-72, -24, 24, 72};

// A print job's records carry a 16-bit length.
constexpr size_t kPrintRecordLimit = 32767;
// Hexadecimal rows break after this many bytes (80 digits).
constexpr size_t kHexBytesPerLine = 40;

// Mark switches in the order the settings keep them.
enum MarkSwitch { kMarkLabels = 0, kMarkCropMarks, kMarkColourBars, kMarkRegistration, kMarkNegative, kMarkStrokeAdjust };

EpsClock g_clock = nullptr;

struct EpsWriter {
    int16_t kind = 0;
    bool ascii = true;
    bool print = false;
    bool toneCurve = false;
    bool textsLoaded = false;
    OutputRoutine routine = nullptr;
    // 0 the main file, 1 to 4 the cyan, magenta, yellow and black plates.
    HFILE files[5] = {HFILE_ERROR, HFILE_ERROR, HFILE_ERROR, HFILE_ERROR, HFILE_ERROR};
    int plate = 0;
    char baseName[257] = "";
    std::string title; // the output file's name, as labels show it
    std::string line;
    std::vector<uint8_t> channel; // one channel row
    std::vector<uint8_t> rgb;     // one row of a CMYK page as RGB
    std::vector<char> out;        // encoded rows not yet sent
    size_t pendingBytes = 0;
    int pendingPlate = 0;
    OutputSettings settings;
};

bool IsPrintKind(int16_t kind) { return kind >= kEpsKindPrintBitmap; }

// Sends bytes to the file of `plate`, or to the print job's output routine.
bool SendBytes(EpsWriter& w, int plate, const char* data, size_t length)
{
    if (length == 0)
        return true;
    if (w.print) {
        if (w.routine == nullptr)
            return false;
        while (length > 0) {
            const size_t piece = length < kPrintRecordLimit ? length : kPrintRecordLimit;
            if (w.routine(data, static_cast<int32_t>(piece), 0, 0) < 0)
                return false;
            data += piece;
            length -= piece;
        }
        return true;
    }
    return length <= UINT32_MAX && WriteExact(w.files[plate], data, static_cast<uint32_t>(length));
}

// Pixel rows are gathered and sent in pieces of about this size.
constexpr size_t kPendingLimit = 256 * 1024;

bool FlushPending(EpsWriter& w)
{
    if (w.pendingBytes == 0)
        return true;
    const bool sent = SendBytes(w, w.pendingPlate, w.out.data(), w.pendingBytes);
    w.pendingBytes = 0;
    return sent;
}

// One text record, after the rows gathered before it.
bool WriteRecord(EpsWriter& w, const char* data, size_t length)
{
    return FlushPending(w) && SendBytes(w, w.plate, data, length);
}

bool WriteFormatted(EpsWriter& w, const char* format, va_list arguments)
{
    va_list sizing;
    va_copy(sizing, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (length < 0)
        return false;
    try {
        w.line.resize(static_cast<size_t>(length) + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::vsnprintf(w.line.data(), w.line.size(), format, arguments);
    return WriteRecord(w, w.line.data(), static_cast<size_t>(length));
}

// One fixed line through the format routine.
bool Line(EpsWriter& w, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const bool ok = WriteFormatted(w, format, arguments);
    va_end(arguments);
    return ok;
}

// PostScript text n filled with the arguments.
bool Text(EpsWriter& w, int n, ...)
{
    const char* format = GetPostScriptString(n);
    if (format == nullptr)
        return false;
    va_list arguments;
    va_start(arguments, n);
    const bool ok = WriteFormatted(w, format, arguments);
    va_end(arguments);
    return ok;
}

// A page side in points: pixels scaled by the percentage at the resolution,
// in 32-bit arithmetic (16 bits overflow from 328 pixels at 100 %).
int32_t SideInPoints(int32_t pixels, int32_t percent, int32_t resolution)
{
    if (resolution <= 0)
        resolution = 72;
    return pixels * percent / 100 * 72 / resolution;
}

int32_t PagePoints(int32_t size, int32_t unitsPerInch)
{
    return unitsPerInch > 0 ? size * 72 / unitsPerInch : size;
}

// A label's text inside a PostScript string: parentheses and backslashes
// escaped, so any file name makes a well-formed job.
std::string PostScriptStringText(const std::string& text)
{
    std::string out;
    for (const char ch : text) {
        if (ch == '(' || ch == ')' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out;
}

std::string DateText()
{
    const time_t now = g_clock != nullptr ? g_clock() : std::time(nullptr);
    struct tm local {};
    char text[32] = "";
    if (localtime_r(&now, &local) == nullptr || asctime_r(&local, text) == nullptr)
        return std::string();
    return text;
}

EpsWriter* WriterOf(const ImageCodecContext* c) { return CodecStateOf<EpsWriter>(c); }

void DropWriter(ImageCodecContext* c)
{
    EpsWriter* w = WriterOf(c);
    if (w != nullptr && w->toneCurve)
        FreeToneCurveTable();
    if (w != nullptr && w->textsLoaded)
        FreePostScriptStrings();
    delete w;
    SetCodecState<EpsWriter>(c, nullptr);
}

int32_t ScaleX(const EpsWriter& w) { return w.settings.outputScaleX; }
int32_t ScaleY(const EpsWriter& w) { return w.settings.outputScaleY; }
bool Mark(const EpsWriter& w, MarkSwitch which) { return w.settings.postScriptOptions[which] != 0; }

int PageHeightPoints(const EpsWriter& w) { return PagePoints(w.settings.outputPageHeight, w.settings.outputDpiY); }

// The spot function of the halftone type.
int SpotText(int16_t halftoneType)
{
    switch (halftoneType) {
    case 1: return kTextSpotLine;
    case 2: return kTextSpotEllipse;
    case 3: return kTextSpotSquare;
    default: return kTextSpotRound;
    }
}

// One ink's screen: its values, spot function and the chosen ending.
bool ScreenOfInk(EpsWriter& w, int ink)
{
    return Text(w, kTextScreenValues, static_cast<int>(w.settings.screenAngles[ink]),
                static_cast<int>(w.settings.screenFrequencies[ink])) &&
           Text(w, SpotText(w.settings.halftoneType)) && Text(w, kTextSpotEnd) &&
           Text(w, w.settings.screenTextSwitch == 0 ? kTextPlainScreen : kTextAccurateScreen);
}

// One ink's transfer values: as stored when both the transfer switch and
// the negative mark are on, else their complements.
bool TransferOfInk(EpsWriter& w, int ink)
{
    const bool stored = w.settings.transferCurvesOn != 0 && Mark(w, kMarkNegative);
    int v[11];
    for (int i = 0; i < 11; ++i)
        v[i] = stored ? w.settings.transferCurves[ink][i] : 100 - w.settings.transferCurves[ink][i];
    return Text(w, kTextTransferValues, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]);
}

bool NegativeAndStrokeMarks(EpsWriter& w)
{
    if (Mark(w, kMarkNegative) && !(Text(w, kTextMirror) && Text(w, kTextNegative)))
        return false;
    return !Mark(w, kMarkStrokeAdjust) || Text(w, kTextStrokeAdjust);
}

// A print page wider than tall in the settings turns a quarter and moves
// down by the page's height.
bool Rotation(EpsWriter& w)
{
    if (w.settings.outputPageHeight >= w.settings.outputPageWidth)
        return true;
    return Line(w, "90 rotate\n0 %d neg translate\n", PageHeightPoints(w));
}

bool ImageCorner(EpsWriter& w) { return Text(w, kTextImageCorner, ScaleX(w), ScaleY(w)); }

int ChannelsOfKind(int16_t kind)
{
    switch (kind) {
    case kEpsKindRgb:
    case kEpsKindPrintRgb: return 4; // R, G, B and grey
    case kEpsKindCmyk:
    case kEpsKindDcsCmykComposite:
    case kEpsKindPrintCmyk: return 5; // C, M, Y, K and grey
    default: return 1;
    }
}

bool WriteFileHeader(EpsWriter& w, const ImageCodecContext* c)
{
    const ImagePlaneDescriptor& page = c->pages[0];
    const int16_t kind = w.kind;
    const bool dcsMain = kind == kEpsKindDcsPlates && w.plate == 0;
    if (kind != kEpsKindDcsGreyComposite && kind != kEpsKindDcsCmykComposite) {
        const int32_t boxWidth = SideInPoints(page.width, ScaleX(w), page.xResolution);
        const int32_t boxHeight = SideInPoints(page.height, ScaleY(w), page.yResolution);
        const std::string suffix = ExtensionFor(
            w.title, kind != kEpsKindDcsPlates ? FixedExtension::Eps
                                               : (w.plate == 0 ? FixedExtension::Dcs : kPlateExtensions[w.plate - 1]));
        const std::string date = DateText();
        if (!Text(w, kTextVersion, 3, 0, 3, 0) || !Text(w, kTextBoundingBox, 0, 0, boxWidth, boxHeight) ||
            !Text(w, kTextCreator, GetApplicationName()) || !Text(w, kTextTitle, w.baseName, suffix.c_str()) ||
            !Text(w, kTextDate, date.c_str()))
            return false;
        if (kind <= kEpsKindDcsPlates && !Text(w, kTextLanguageLevel))
            return false;
        if ((kind == kEpsKindBitmap || kind == kEpsKindGrey) && !Text(w, kTextProcessColors, "Black", "", "", ""))
            return false;
        if ((kind == kEpsKindCmyk || dcsMain) &&
            !Text(w, kTextProcessColors, kInkNames[0], kInkNames[1], kInkNames[2], kInkNames[3]))
            return false;
        if (dcsMain)
            for (int ink = 0; ink < 4; ++ink)
                if (!Text(w, kTextPlate, kInkNames[ink], w.baseName, ExtensionFor(w.title, kPlateExtensions[ink]).c_str()))
                    return false;
        if (!Text(w, kTextEndComments))
            return false;
        if (dcsMain)
            return true;
    }

    if (kind == kEpsKindBitmap || kind == kEpsKindGrey || kind == kEpsKindRgb || kind == kEpsKindCmyk ||
        kind == kEpsKindDcsPlates) {
        const int bits = kind == kEpsKindBitmap ? page.depth : 8;
        const int channels = kind == kEpsKindRgb ? 3 : (kind == kEpsKindCmyk ? 4 : 1);
        const int extra = kind == kEpsKindRgb || kind == kEpsKindCmyk ? 1 : 0;
        const int rowBytes = kind == kEpsKindBitmap ? (page.width + 7) / 8 : page.width;
        if (!Text(w, kTextImageData, static_cast<int>(page.width), static_cast<int>(page.height), bits, channels,
                  extra, rowBytes, w.ascii ? 2 : 1, kBeginDataWord))
            return false;
    }
    if (!Text(w, kTextSave))
        return false;

    if (w.print) {
        if (!Line(w, "%%%%BeginProlog\r\n") || !Text(w, kTextDictionaryBegin) || !Text(w, kTextMarkHelpers) ||
            !Text(w, kTextMarkProcedures) || !Line(w, "%%%%EndProlog\r\n") || !Text(w, kTextMarkCounter) ||
            !Text(w, kTextGraphicsDefaults) || !Text(w, kTextLineDefaults) || !Text(w, kTextWidthInPoints) ||
            !Text(w, kTextHeightInPoints))
            return false;
        if (kind == kEpsKindPrintRgb || kind == kEpsKindPrintCmyk) {
            if (!Text(w, kTextLevelCheck))
                return false;
            if (w.settings.printerScreens == 0) {
                for (int ink = 0; ink < 4; ++ink)
                    if (!ScreenOfInk(w, ink))
                        return false;
                if (!Text(w, kTextSetColorScreen))
                    return false;
            }
            if (!NegativeAndStrokeMarks(w) || !Text(w, kTextSave))
                return false;
            for (int ink = 0; ink < 4; ++ink)
                if (!TransferOfInk(w, ink))
                    return false;
            if (!Text(w, w.settings.transferCurvesOn != 0 ? kTextSetColorTransfer : kTextDropColorTransfers))
                return false;
        }
    } else if (!Text(w, kTextDictionaryBegin) || !Text(w, kTextMarkCounter) || !Text(w, kTextGraphicsDefaults) ||
               !Text(w, kTextWidthInPoints) || !Text(w, kTextHeightInPoints) || !Text(w, kTextLevelCheck)) {
        return false;
    }

    if (w.print && (!Line(w, "%%%%BeginSetup\r\n") || !Text(w, kTextCopies, static_cast<int>(w.settings.copiesValue)) ||
                    !Line(w, "%%%%EndSetup\r\n%%%%Page: 1 1\r\n")))
        return false;

    const int bits = page.depth < 24 ? page.depth : 8;
    if (!Text(w, kTextBits, bits) || !Text(w, kTextHeight, static_cast<int>(page.height)) ||
        !Text(w, kTextWidth, static_cast<int>(page.width)) ||
        !Text(w, kTextPixelCount, static_cast<int>(page.height), static_cast<int>(page.width)) ||
        !Text(w, kTextResolution, static_cast<int>(page.xResolution), static_cast<int>(page.yResolution)))
        return false;

    const int packedRow = (page.depth * page.width + 7) / 8;
    switch (kind) {
    case kEpsKindRgb:
    case kEpsKindCmyk:
    case kEpsKindDcsCmykComposite:
    case kEpsKindPrintRgb:
    case kEpsKindPrintCmyk:
        for (int n = 1; n <= ChannelsOfKind(kind); ++n)
            if (!Text(w, kTextChannelBuffer, n, static_cast<int>(page.width)))
                return false;
        break;
    case kEpsKindBitmap:
    case kEpsKindGrey:
    case kEpsKindDcsGreyComposite:
        if (!Text(w, kTextRowBuffer, packedRow))
            return false;
        break;
    default:
        if (!Text(w, kTextRowBuffer, page.depth < 24 ? packedRow : static_cast<int>(page.width)))
            return false;
        break;
    }
    if (!Text(w, kTextRowReader, w.ascii ? "hex" : ""))
        return false;
    if (w.print &&
        !Text(w, kTextPageMiddle, PagePoints(w.settings.outputPageWidth, w.settings.outputDpiX) / 2,
              PageHeightPoints(w) / 2))
        return false;
    return true;
}

// The ink of a page: its index on separations, black otherwise.
int InkOfPage(const EpsWriter& w, const ImageCodecContext* c) { return w.kind == kEpsKindPrintSeparations ? c->currentPage : 3; }

bool WriteImageHeader(EpsWriter& w, const ImageCodecContext* c)
{
    const ImagePlaneDescriptor& page = c->pages[c->currentPage];
    const int16_t kind = w.kind;
    const int ink = InkOfPage(w, c);
    const bool onePrintPage =
        kind == kEpsKindPrintBitmap || kind == kEpsKindPrintGrey || kind == kEpsKindPrintSeparations;
    if (kind == kEpsKindPrintSeparations && !(Line(w, "save ") && Text(w, kTextLineEnd)))
        return false;
    if (onePrintPage) {
        if (!NegativeAndStrokeMarks(w) || !Text(w, kTextSave) || !TransferOfInk(w, ink) ||
            !Text(w, w.settings.transferCurvesOn != 0 ? kTextSetTransfer : kTextDropTransfer))
            return false;
        if (page.depth > 1 && w.settings.printerScreens == 0 &&
            !(ScreenOfInk(w, ink) && Text(w, kTextSetScreen)))
            return false;
    }
    if (!Text(w, kTextSave))
        return false;
    if (w.print && !(Rotation(w) && ImageCorner(w)))
        return false;
    if (!Text(w, kTextImageScale, ScaleX(w), GetPostScriptString(kTextLineEnd), ScaleY(w)))
        return false;
    if (onePrintPage)
        return Text(w, kTextPrintImage) && Text(w, w.ascii ? kTextPrintHexRows : kTextPrintBinaryRows) &&
               Text(w, kTextPrintImageEnd);

    if (!Text(w, kTextDataProcedure))
        return false;
    if (kind == kEpsKindCmyk || kind == kEpsKindDcsCmykComposite || kind == kEpsKindPrintCmyk) {
        if (!Text(w, kTextCmykSources) || !Text(w, kTextCmykImage))
            return false;
    } else if (kind == kEpsKindRgb || kind == kEpsKindPrintRgb) {
        if (!Text(w, kTextRgbSources) || !Text(w, kTextRgbImage))
            return false;
    } else if (!Text(w, kTextOneSourceBits, kind == kEpsKindBitmap ? 1 : 8) || !Text(w, kTextOneSourceImage)) {
        return false;
    }
    // Binary rows follow exactly one line-end character: a procedure that
    // ends in two gives up the last.
    std::string closing = GetPostScriptString(kTextDataProcedureEnd);
    const auto lineEnd = [](char ch) { return ch == '\r' || ch == '\n'; };
    if (!w.ascii && closing.size() >= 2 && lineEnd(closing[closing.size() - 1]) && lineEnd(closing[closing.size() - 2]))
        closing.pop_back();
    return WriteRecord(w, closing.data(), closing.size());
}

bool WritePageTrailer(EpsWriter& w, const ImageCodecContext* c)
{
    const int16_t kind = w.kind;
    if (!w.print)
        return Text(w, kTextRestore);
    const int ink = InkOfPage(w, c);
    const int h = ScaleX(w);
    const int v = ScaleY(w);
    if (!Text(w, kTextLineEnd) || !Text(w, kTextRestore))
        return false;
    if (Mark(w, kMarkColourBars)) {
        if (!Text(w, kTextSave) || !Rotation(w) || !ImageCorner(w))
            return false;
        if (kind == kEpsKindPrintRgb || kind == kEpsKindPrintCmyk) {
            if (!Text(w, kTextGreyWedge, h) || !Text(w, kTextColourInkMark, v) || !Text(w, kTextColourBars, v, h))
                return false;
        } else if (ink == 3) {
            if (!Text(w, kTextGreyWedge, h))
                return false;
            if (kind != kEpsKindPrintBitmap && kind != kEpsKindPrintGrey && !Text(w, kTextInkBar, v, "1", h))
                return false;
        } else if (!Text(w, kTextInkMark, v) || !Text(w, kTextInkBar, v, kInkBarValues[ink], h)) {
            return false;
        }
        if (!Text(w, kTextRestore))
            return false;
    }
    if (!Text(w, kTextRestore))
        return false;
    const int16_t frame = w.settings.postScriptChoice;
    if (frame != 0) {
        const int width = frame == 1 ? 2 : (frame == 2 ? 2 : 7);
        const int grey = frame == 1 ? 3 : (frame == 2 ? 1 : 2);
        if (!Text(w, kTextSave) || !Text(w, kTextFramePen, width, grey) || !Rotation(w) || !ImageCorner(w) ||
            !Text(w, kTextFrame, h, v, h) || !Text(w, kTextRestore))
            return false;
    }
    if (Mark(w, kMarkCropMarks) && !(Text(w, kTextSave) && Rotation(w) && ImageCorner(w) &&
                                     Text(w, kTextCropMarks, h, h, v, v) && Text(w, kTextRestore)))
        return false;
    if (Mark(w, kMarkRegistration)) {
        if (!Text(w, kTextSave) || !Rotation(w))
            return false;
        for (int i = 0; i < 4; ++i)
            if (!Text(w, kTextRegistrationMark, h, v))
                return false;
        if (!Text(w, kTextRestore) || !Text(w, kTextSave) || !Rotation(w) || !Text(w, kTextCornerStars, h, v, h, v) ||
            !Text(w, kTextRestore))
            return false;
    }
    if (Mark(w, kMarkLabels)) {
        const std::string label = PostScriptStringText(w.title);
        if (!Text(w, kTextSave) || !Rotation(w) || !Text(w, kTextLabelFont) || !Text(w, kTextLabelTop, v) ||
            !Text(w, kTextLabelAt, 0, 72) || !Text(w, kTextLabel, label.c_str()) || !Text(w, kTextRestore))
            return false;
    }
    if (kind == kEpsKindPrintSeparations) {
        if (!Text(w, kTextSave) || !Rotation(w) || !Text(w, kTextLabelFont) || !Text(w, kTextLabelTop, v) ||
            !Text(w, kTextLabelAt, kInkLabelOffsets[ink], 60) || !Text(w, kTextLabel, kInkNames[ink]) ||
            !Text(w, kTextRestore) || !Line(w, "restore ") || !Text(w, kTextLineEnd))
            return false;
        if (ink < 3 && !Text(w, kTextShowPage))
            return false;
    }
    return true;
}

bool WriteFileTrailer(EpsWriter& w)
{
    return Text(w, kTextDictionaryEnd) && Text(w, kTextRestore) && Text(w, kTextEndOfFile);
}

// Two upper-case hexadecimal digits of every byte value.
struct HexPairs {
    char pairs[256][2];
    constexpr HexPairs() : pairs()
    {
        constexpr char kDigits[] = "0123456789ABCDEF";
        for (int v = 0; v < 256; ++v) {
            pairs[v][0] = kDigits[v >> 4];
            pairs[v][1] = kDigits[v & 15];
        }
    }
};
constexpr HexPairs kHexPairs;

// One row of `count` samples `step` bytes apart as the file takes it: the
// bytes themselves, or two hexadecimal digits a byte with a line end after
// every 40 bytes and at the row's end. Rows are gathered and sent in
// pieces; a text record sends them first.
bool WriteDataRow(EpsWriter& w, const uint8_t* bytes, size_t count, size_t step = 1)
{
    if (w.pendingBytes != 0 && w.pendingPlate != w.plate && !FlushPending(w))
        return false;
    w.pendingPlate = w.plate;
    const size_t need = w.ascii ? count * 2 + (count / kHexBytesPerLine + 1) * 2 : count;
    if (w.out.size() < w.pendingBytes + need) {
        try {
            w.out.resize(w.pendingBytes + need + (w.pendingBytes + need) / 2);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    char* p = w.out.data() + w.pendingBytes;
    if (!w.ascii) {
        if (step == 1) {
            std::memcpy(p, bytes, count);
            p += count;
        } else {
            for (size_t i = 0; i < count; ++i)
                *p++ = static_cast<char>(bytes[i * step]);
        }
    } else {
        size_t i = 0;
        while (i < count) {
            const size_t line = count - i < kHexBytesPerLine ? count - i : kHexBytesPerLine;
            const uint8_t* in = bytes + i * step;
            for (size_t k = 0; k < line; ++k, in += step, p += 2)
                std::memcpy(p, kHexPairs.pairs[*in], 2);
            *p++ = '\r';
            *p++ = '\n';
            i += line;
        }
        if (count == 0) {
            *p++ = '\r';
            *p++ = '\n';
        }
    }
    w.pendingBytes = static_cast<size_t>(p - w.out.data());
    return w.pendingBytes < kPendingLimit || FlushPending(w);
}

bool EnsureSize(std::vector<uint8_t>& buffer, size_t size)
{
    if (buffer.size() >= size)
        return true;
    try {
        buffer.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

uint8_t GreyOf(const uint8_t* rgb) { return static_cast<uint8_t>((77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2]) >> 8); }

// Runs `write` on every file the kind writes the part to: the main file,
// or the four plate files for DCS plates.
template <typename Write>
bool ForEachFile(EpsWriter& w, bool platesOnly, Write write)
{
    if (w.kind != kEpsKindDcsPlates) {
        w.plate = 0;
        return write();
    }
    for (int plate = platesOnly ? 1 : 0; plate <= 4; ++plate) {
        w.plate = plate;
        if (!write()) {
            w.plate = 0;
            return false;
        }
    }
    w.plate = 0;
    return true;
}

} // namespace

// ---- Choices -------------------------------------------------------------------

int16_t ChooseEpsOutputKind(int16_t settingsKind, int16_t depth, bool indexed, uint32_t options)
{
    switch (settingsKind) {
    case 1:
        if (depth == 24)
            return kEpsKindRgb;
        if (depth == 32)
            return kEpsKindCmyk;
        if (depth != 8)
            return kEpsKindBitmap;
        return indexed ? kEpsKindRgb : kEpsKindGrey;
    case 128:
        if (depth == 32)
            return kEpsKindPrintCmyk;
        if (depth != 8 && depth != 24)
            return kEpsKindPrintBitmap;
        return depth == 8 && !indexed ? kEpsKindPrintGrey : kEpsKindPrintRgb;
    case 129: return kEpsKindPrintBitmap;
    case 130: return kEpsKindPrintGrey;
    case 131: return kEpsKindPrintRgb;
    case 132: return kEpsKindPrintCmyk;
    case 133: return kEpsKindPrintSeparations;
    default:
        if (options & 0x1000)
            return kEpsKindDcsGreyComposite;
        if (options & 0x2000)
            return kEpsKindDcsCmykComposite;
        return kEpsKindDcsPlates;
    }
}

void EpsBaseName(const char* fileName, char* out, size_t size)
{
    if (out == nullptr || size == 0)
        return;
    std::string name = fileName != nullptr ? fileName : "";
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    if (name.size() > 255)
        name.resize(255);
    name += '.';
    std::snprintf(out, size, "%s", name.c_str());
}

void SetEpsClock(EpsClock clock) { g_clock = clock; }

// ---- Writer --------------------------------------------------------------------

void SetEpsPages(ImageCodecContext* c, int16_t kind)
{
    const bool indexed = c->image.type == kImageTypeIndexed;
    ImagePlaneDescriptor& page = c->pages[0];
    page.Assign(c->image);
    c->pageCount = 1;
    switch (kind) {
    case kEpsKindBitmap:
    case kEpsKindPrintBitmap:
        page.type = kImageTypeBitmap;
        page.depth = 1;
        page.rowBytes = (page.width + 7) / 8;
        break;
    case kEpsKindGrey:
    case kEpsKindPrintGrey:
        page.type = kImageTypeGrey;
        page.depth = 8;
        page.rowBytes = page.width;
        break;
    case kEpsKindRgb:
    case kEpsKindPrintRgb:
        page.type = kImageTypeRgb;
        page.depth = 24;
        page.rowBytes = 3 * page.width;
        break;
    case kEpsKindDcsGreyComposite:
    case kEpsKindDcsCmykComposite: {
        // Composites stand for the plates at screen resolution.
        const bool grey = kind == kEpsKindDcsGreyComposite;
        const int32_t xResolution = page.xResolution > 0 ? page.xResolution : 72;
        const int32_t yResolution = page.yResolution > 0 ? page.yResolution : 72;
        int32_t width = static_cast<int32_t>(page.width) * 72 / xResolution;
        int32_t height = static_cast<int32_t>(page.height) * 72 / yResolution;
        page.width = static_cast<int16_t>(width < 1 ? 1 : width);
        page.height = static_cast<int16_t>(height < 1 ? 1 : height);
        page.xResolution = page.yResolution = 72;
        page.type = grey ? kImageTypeGrey : kImageTypeFourChannel;
        page.depth = grey ? 8 : 32;
        page.rowBytes = (grey ? 1 : 4) * page.width;
        break;
    }
    default: // CMYK, DCS plates, print CMYK and separations
        page.type = kImageTypeFourChannel;
        page.depth = 32;
        page.rowBytes = 4 * page.width;
        break;
    }
    int16_t layout = page.depth == 32 ? kPageLayoutFourChannel : (page.depth == 24 ? kPageLayoutRgb : kPageLayoutOneByte);
    if (indexed)
        layout = kind == kEpsKindPrintBitmap || kind == kEpsKindPrintGrey || kind == kEpsKindDcsGreyComposite
                     ? kPageLayoutOneByte
                     : kPageLayoutRgb;
    c->pageLayouts[0] = layout;
    if (kind == kEpsKindPrintSeparations) {
        c->pageCount = 4;
        for (int ink = 0; ink < 4; ++ink) {
            c->pages[ink].Assign(page);
            c->pageLayouts[ink] = static_cast<int16_t>(1 << ink);
            c->pageTransferOptions[ink] = 0;
        }
    }

    // How the frame converts the pixels: 1-bit pages by the halftone type.
    int32_t conversion = 0;
    if (kind == kEpsKindBitmap || kind == kEpsKindPrintBitmap) {
        switch (c->output.halftoneType) {
        case 1: conversion = 544; break;
        case 2: conversion = 576; break;
        case 3: conversion = 640; break;
        case 4: conversion = 66048; break;
        case 5: conversion = 131584; break;
        case 6: conversion = 262656; break;
        default: conversion = 528; break;
        }
    } else if (kind == kEpsKindDcsGreyComposite) {
        conversion = 2048;
    }
    c->pageTransferOptions[0] = conversion;

}

int16_t EpsWriterOpen(ImageCodecContext* c)
{
    auto* writer = new (std::nothrow) EpsWriter;
    if (writer == nullptr)
        return kStatusOutOfMemory;
    SetCodecState(c, writer);
    EpsWriter& w = *writer;
    w.settings = c->output;
    const bool indexed = c->image.type == kImageTypeIndexed;
    w.kind = ChooseEpsOutputKind(w.settings.outputKind, c->image.depth, indexed, c->options);
    w.print = IsPrintKind(w.kind);
    w.ascii = w.settings.asciiData != 0;
    w.routine = w.settings.outputRoutine;
    w.files[0] = c->file;
    if (w.kind == kEpsKindDcsPlates)
        for (int plate = 0; plate < 4; ++plate)
            w.files[plate + 1] = GetSavePlateFile(plate);
    w.title = GetCodecDocumentTitle();
    EpsBaseName(w.title.c_str(), w.baseName, sizeof w.baseName);

    SetEpsPages(c, w.kind);

    if (LoadPostScriptStrings() == 0) {
        DropWriter(c);
        return kStatusOutOfMemory;
    }
    w.textsLoaded = true;
    if (w.kind == kEpsKindDcsPlates)
        for (HFILE file : w.files)
            if (file == HFILE_ERROR) {
                DropWriter(c);
                return kStatusOutOfMemory;
            }
    if (!ForEachFile(w, false, [&] { return WriteFileHeader(w, c); })) {
        DropWriter(c);
        return kStatusOutOfMemory;
    }
    const bool colourSet1 = w.kind == kEpsKindPrintCmyk || w.kind == kEpsKindPrintSeparations;
    if ((w.kind == kEpsKindPrintGrey || w.kind == kEpsKindPrintRgb || colourSet1) && w.settings.toneCurveOn != 0) {
        if (BuildToneCurveTable(w.settings.toneCurveLevel, 8, 0, colourSet1 ? 1 : 0) < 0) {
            DropWriter(c);
            return kStatusOutOfMemory;
        }
        w.toneCurve = true;
    }
    return 0;
}

int16_t EpsWriterBeginPage(ImageCodecContext* c)
{
    EpsWriter* w = WriterOf(c);
    if (w == nullptr)
        return kStatusOutOfMemory;
    return ForEachFile(*w, true, [&] { return WriteImageHeader(*w, c); }) ? 0 : kStatusOutOfMemory;
}

int16_t EpsWriterWriteRows(ImageCodecContext* c)
{
    EpsWriter* writer = WriterOf(c);
    if (writer == nullptr || c->rows == nullptr || c->bandRows < 0)
        return kStatusOutOfMemory;
    EpsWriter& w = *writer;
    const ImagePlaneDescriptor& page = c->pages[c->currentPage];
    const size_t width = page.width > 0 ? static_cast<size_t>(page.width) : 0;
    const size_t rows = static_cast<size_t>(c->bandRows);
    const int bytesPerPixel = std::popcount(static_cast<unsigned>(c->pageLayouts[c->currentPage] & 0x0F));
    const size_t stride = page.depth == 1 ? (width + 7) / 8 : width * static_cast<size_t>(bytesPerPixel);
    uint8_t* data = c->rows;

    if (w.toneCurve) {
        if (w.kind == kEpsKindPrintGrey || w.kind == kEpsKindPrintSeparations || w.kind == kEpsKindPrintRgb ||
            w.kind == kEpsKindPrintCmyk)
            ApplyToneCurveTable(data, static_cast<uint32_t>(stride * rows));
    }
    for (size_t r = 0; r < rows; ++r) {
        uint8_t* row = data + r * stride;
        switch (w.kind) {
        case kEpsKindBitmap:
        case kEpsKindGrey:
        case kEpsKindDcsGreyComposite:
        case kEpsKindPrintBitmap:
        case kEpsKindPrintGrey:
            if (!WriteDataRow(w, row, stride))
                return kStatusOutOfMemory;
            break;
        case kEpsKindRgb:
        case kEpsKindPrintRgb: {
            if (!EnsureSize(w.channel, width))
                return kStatusOutOfMemory;
            for (int k = 0; k < 3; ++k)
                if (!WriteDataRow(w, row + k, width, 3))
                    return kStatusOutOfMemory;
            for (size_t x = 0; x < width; ++x)
                w.channel[x] = GreyOf(row + 3 * x);
            if (!WriteDataRow(w, w.channel.data(), width))
                return kStatusOutOfMemory;
            break;
        }
        case kEpsKindCmyk:
        case kEpsKindDcsCmykComposite:
        case kEpsKindPrintCmyk: {
            if (!EnsureSize(w.channel, width) || !EnsureSize(w.rgb, 3 * width))
                return kStatusOutOfMemory;
            for (int k = 0; k < 4; ++k)
                if (!WriteDataRow(w, row + k, width, 4))
                    return kStatusOutOfMemory;
            ConvertCmykPixelsToRgb(row, 4, w.rgb.data(), 3, static_cast<int>(width));
            for (size_t x = 0; x < width; ++x)
                w.channel[x] = GreyOf(w.rgb.data() + 3 * x);
            if (!WriteDataRow(w, w.channel.data(), width))
                return kStatusOutOfMemory;
            break;
        }
        case kEpsKindDcsPlates: {
            if (!EnsureSize(w.channel, width))
                return kStatusOutOfMemory;
            for (int k = 0; k < 4; ++k) {
                for (size_t x = 0; x < width; ++x)
                    w.channel[x] = static_cast<uint8_t>(255 - row[4 * x + k]);
                w.plate = k + 1;
                const bool written = WriteDataRow(w, w.channel.data(), width);
                w.plate = 0;
                if (!written)
                    return kStatusOutOfMemory;
            }
            break;
        }
        case kEpsKindPrintSeparations:
            for (size_t x = 0; x < stride; ++x)
                row[x] = static_cast<uint8_t>(255 - row[x]);
            if (!WriteDataRow(w, row, stride))
                return kStatusOutOfMemory;
            break;
        default:
            break;
        }
    }
    return 0;
}

int16_t EpsWriterEndPage(ImageCodecContext* c)
{
    EpsWriter* w = WriterOf(c);
    if (w == nullptr)
        return kStatusOutOfMemory;
    const bool written = FlushPending(*w) && ForEachFile(*w, true, [&] { return WritePageTrailer(*w, c); });
    w->out.clear();
    w->out.shrink_to_fit();
    return written ? 0 : kStatusOutOfMemory;
}

int16_t EpsWriterClose(ImageCodecContext* c)
{
    EpsWriter* w = WriterOf(c);
    if (w == nullptr)
        return kStatusOutOfMemory;
    if (w->toneCurve) {
        FreeToneCurveTable();
        w->toneCurve = false;
    }
    const bool written = ForEachFile(*w, true, [&] { return WriteFileTrailer(*w); });
    DropWriter(c);
    return written ? 0 : kStatusOutOfMemory;
}

// ---- Reader --------------------------------------------------------------------

namespace {

constexpr size_t kLineLimit = 250;
constexpr int kBoxLineLimit = 20;
constexpr int kImageDataLineLimit = 20;
constexpr int kBeginLineLimit = 240;
constexpr uint32_t kInfoBytes = 4096;
constexpr uint16_t kReadResolution = 75;

struct EpsReader {
    HFILE file = HFILE_ERROR;
    int64_t start = 0;
    // Bytes read from `start` on stop here (information reading).
    int64_t limit = INT64_MAX;
    int64_t consumed = 0;
    uint8_t buffer[4096] = {};
    uint32_t have = 0;
    uint32_t at = 0;

    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    int32_t channels = 0;
    int32_t extra = 0;
    int32_t channelRow = 0;
    bool ascii = false;
    char word[kLineLimit + 1] = "";
    int16_t depth = 0;
    uint32_t rowBytes = 0;
    std::vector<uint8_t> channel;
};

EpsReader* ReaderOf(const ImageCodecContext* c) { return CodecStateOf<EpsReader>(c); }

int16_t DropReader(ImageCodecContext* c, int16_t status)
{
    delete ReaderOf(c);
    SetCodecState<EpsReader>(c, nullptr);
    return status;
}

// Where the PostScript starts: behind a DOS EPS header, else at 0.
int64_t PostScriptStart(HFILE file)
{
    uint8_t header[30];
    if (SeekFile64(file, 0, FILE_BEGIN) != 0)
        return -1;
    if (ReadExact(file, header, sizeof header) && Le32(header) == kDosEpsMagic)
        return Le32(header + 4);
    return 0;
}

bool Restart(EpsReader& r)
{
    r.have = r.at = 0;
    r.consumed = 0;
    return SeekFile64(r.file, r.start, FILE_BEGIN) == r.start;
}

bool Refill(EpsReader& r)
{
    if (r.consumed >= r.limit)
        return false;
    int64_t want = static_cast<int64_t>(sizeof r.buffer);
    if (want > r.limit - r.consumed)
        want = r.limit - r.consumed;
    const UINT got = _lread(r.file, r.buffer, static_cast<UINT>(want));
    if (got == static_cast<UINT>(HFILE_ERROR) || got == 0)
        return false;
    r.have = got;
    r.at = 0;
    r.consumed += got;
    return true;
}

int NextByte(EpsReader& r)
{
    if (r.at == r.have && !Refill(r))
        return -1;
    return r.buffer[r.at++];
}

// One line up to its line feed, carriage returns dropped, its first 250
// characters kept. False when the file ends first.
bool ReadLine(EpsReader& r, char* line, size_t* length)
{
    size_t n = 0;
    for (;;) {
        const int ch = NextByte(r);
        if (ch < 0)
            return false;
        if (ch == '\n')
            break;
        if (ch == '\r')
            continue;
        if (n < kLineLimit)
            line[n++] = static_cast<char>(ch);
    }
    line[n] = '\0';
    *length = n;
    return true;
}

bool StartsWith(const char* line, const char* prefix) { return std::strncmp(line, prefix, std::strlen(prefix)) == 0; }

// The next non-empty line starting with `prefix` among the next `limit`
// non-empty lines.
bool FindLine(EpsReader& r, const char* prefix, int limit, char* line)
{
    size_t length = 0;
    for (int seen = 0; seen < limit;) {
        if (!ReadLine(r, line, &length))
            return false;
        if (length == 0)
            continue;
        if (StartsWith(line, prefix))
            return true;
        ++seen;
    }
    return false;
}

// What follows a comment's prefix and its colon.
const char* AfterPrefix(const char* line, const char* prefix)
{
    const char* p = line + std::strlen(prefix);
    return *p == ':' ? p + 1 : p;
}

// Reads the comments up to "%ImageData:" and checks what it says against
// the row layout and the side limits.
bool ReadComments(EpsReader& r, bool needBox)
{
    char line[kLineLimit + 1];
    if (!FindLine(r, "%!PS-Adobe-", 1, line))
        return false;
    if (needBox) {
        if (!FindLine(r, "%%BoundingBox", kBoxLineLimit, line))
            return false;
        short box[4] = {};
        std::sscanf(AfterPrefix(line, "%%BoundingBox"), " %hd %hd %hd %hd", &box[0], &box[1], &box[2], &box[3]);
    }
    if (!FindLine(r, "%ImageData", kImageDataLineLimit, line))
        return false;
    // The numbers are read at full width: a value past 16 bits is the
    // file's and is refused below, never cut down to another size.
    long v[7] = {};
    char word[kLineLimit + 1] = "";
    if (std::sscanf(AfterPrefix(line, "%ImageData"), " %ld %ld %ld %ld %ld %ld %ld \"%250s", &v[0], &v[1], &v[2], &v[3],
                    &v[4], &v[5], &v[6], word) != 8)
        return false;
    for (const long value : v)
        if (value < INT16_MIN || value > INT16_MAX)
            return false;
    if (char* quote = std::strchr(word, '"'))
        *quote = '\0';
    if (word[0] == '\0')
        return false;
    std::memcpy(r.word, word, sizeof r.word);
    r.width = static_cast<int32_t>(v[0]);
    r.height = static_cast<int32_t>(v[1]);
    r.bits = static_cast<int32_t>(v[2]);
    r.channels = static_cast<int32_t>(v[3]);
    r.extra = static_cast<int32_t>(v[4]);
    r.channelRow = static_cast<int32_t>(v[5]);
    r.ascii = v[6] == 2;

    // Sizes are checked before anything is allocated from them.
    if (r.bits != 1 && r.bits != 8)
        return false;
    if (r.bits == 1 ? r.channels != 1 : (r.channels != 1 && r.channels != 3 && r.channels != 4))
        return false;
    if (r.extra < 0)
        return false;
    r.depth = static_cast<int16_t>(r.bits == 1 ? 1 : 8 * r.channels);
    const int32_t limit = r.depth == 1 ? kMaxBilevelImageSide : kMaxImageSide;
    if (r.width < 1 || r.height < 1 || r.width >= limit || r.height >= limit)
        return false;
    if (r.channelRow != (r.bits * r.width + 7) / 8)
        return false;
    r.rowBytes = static_cast<uint32_t>((static_cast<int32_t>(r.depth) * r.width + 7) / 8);
    return true;
}

void DescribeImage(const EpsReader& r, ImagePlaneDescriptor* image)
{
    *image = ImagePlaneDescriptor{};
    image->width = static_cast<int16_t>(r.width);
    image->height = static_cast<int16_t>(r.height);
    image->depth = r.depth;
    image->type = r.depth == 1 ? kImageTypeBitmap
                  : r.depth == 24 ? kImageTypeRgb
                  : r.depth == 32 ? kImageTypeFourChannel
                                  : kImageTypeGrey;
    image->rowBytes = static_cast<int32_t>(r.rowBytes);
    image->xResolution = image->yResolution = kReadResolution;
}

int HexValue(int ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}

// One channel row of the file into `out`: its bytes, or twice as many
// hexadecimal digits with everything below "0" between them passed over.
bool ReadChannelRow(EpsReader& r, uint8_t* out)
{
    const size_t count = static_cast<size_t>(r.channelRow);
    if (!r.ascii) {
        size_t done = 0;
        while (done < count) {
            if (r.at == r.have && !Refill(r))
                return false;
            size_t piece = r.have - r.at;
            if (piece > count - done)
                piece = count - done;
            std::memcpy(out + done, r.buffer + r.at, piece);
            r.at += static_cast<uint32_t>(piece);
            done += piece;
        }
        return true;
    }
    for (size_t i = 0; i < count; ++i) {
        int digits[2];
        for (int& digit : digits) {
            int ch;
            do {
                ch = NextByte(r);
                if (ch < 0)
                    return false;
            } while (ch < '0');
            digit = HexValue(ch);
            if (digit < 0)
                return false;
        }
        out[i] = static_cast<uint8_t>(digits[0] << 4 | digits[1]);
    }
    return true;
}

} // namespace

int16_t EpsReaderOpen(ImageCodecContext* c)
{
    auto* reader = new (std::nothrow) EpsReader;
    if (reader == nullptr)
        return kStatusOutOfMemory;
    SetCodecState(c, reader);
    EpsReader& r = *reader;
    r.file = c->file;
    r.start = PostScriptStart(r.file);
    if (r.start < 0 || !Restart(r) || !ReadComments(r, true))
        return DropReader(c, kStatusFileEnded);
    char line[kLineLimit + 1];
    if (!FindLine(r, r.word, kBeginLineLimit, line))
        return DropReader(c, kStatusFileEnded);
    DescribeImage(r, &c->image);
    c->pageCount = 1;
    c->pages[0].Assign(c->image);
    c->pageLayouts[0] = r.depth == 32 ? kPageLayoutFourChannel : (r.depth == 24 ? kPageLayoutRgb : kPageLayoutOneByte);
    return 0;
}

int16_t EpsReaderBeginPage(ImageCodecContext* c)
{
    EpsReader* r = ReaderOf(c);
    if (r == nullptr)
        return kStatusFileEnded;
    char line[kLineLimit + 1];
    if (!Restart(*r) || !FindLine(*r, r->word, kBeginLineLimit, line))
        return kStatusFileEnded;
    return 0;
}

int16_t EpsReaderReadRows(ImageCodecContext* c)
{
    EpsReader* reader = ReaderOf(c);
    if (reader == nullptr || c->rows == nullptr || c->bandRows < 0 || c->bandStart < 0 ||
        c->bandStart + c->bandRows > reader->height)
        return kStatusFileEnded;
    EpsReader& r = *reader;
    if (!EnsureSize(r.channel, static_cast<size_t>(r.channelRow)))
        return kStatusOutOfMemory;
    const size_t channels = static_cast<size_t>(r.channels);
    for (int16_t k = 0; k < c->bandRows; ++k) {
        uint8_t* row = c->rows + static_cast<size_t>(k) * r.rowBytes;
        if (channels == 1) {
            if (!ReadChannelRow(r, row))
                return kStatusFileEnded;
        } else {
            for (size_t ch = 0; ch < channels; ++ch) {
                if (!ReadChannelRow(r, r.channel.data()))
                    return kStatusFileEnded;
                for (int32_t x = 0; x < r.width; ++x)
                    row[static_cast<size_t>(x) * channels + ch] = r.channel[static_cast<size_t>(x)];
            }
        }
        if (r.extra != 0 && !ReadChannelRow(r, r.channel.data()))
            return kStatusFileEnded;
    }
    return c->bandRows;
}

int16_t EpsReaderEndPage(ImageCodecContext*) { return 0; }

int16_t EpsReaderClose(ImageCodecContext* c) { return DropReader(c, 0); }

int ReadEpsImageInfo(HFILE file, ImagePlaneDescriptor* out)
{
    auto reader = std::unique_ptr<EpsReader>(new (std::nothrow) EpsReader);
    if (!reader)
        return 0;
    EpsReader& r = *reader;
    r.file = file;
    r.start = PostScriptStart(file);
    r.limit = kInfoBytes;
    if (r.start < 0 || !Restart(r) || !ReadComments(r, false))
        return 0;
    if (out != nullptr)
        DescribeImage(r, out);
    return 1;
}

int ReadDcsImageInfo(HFILE, ImagePlaneDescriptor*) { return 0; }

namespace {
int16_t RefuseDcs(ImageCodecContext*) { return kStatusFileEnded; }
} // namespace

const CodecCallbackSet kEpsWriterCallbacks = {EpsWriterOpen, EpsWriterBeginPage, EpsWriterWriteRows, EpsWriterEndPage,
                                              EpsWriterClose};
const CodecCallbackSet kEpsReaderCallbacks = {EpsReaderOpen, EpsReaderBeginPage, EpsReaderReadRows, EpsReaderEndPage,
                                              EpsReaderClose};
const CodecCallbackSet kDcsReaderCallbacks = {RefuseDcs, RefuseDcs, RefuseDcs, RefuseDcs, RefuseDcs};
