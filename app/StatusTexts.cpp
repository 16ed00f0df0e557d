/*
 * Builds the status-bar texts and hands them to one shared EngineShell, which does the displaying.
 * The Show functions for geometry call the matching Format function and pass its text through
 * ShowStatusText. Coordinates are scaled from pixels by the image's resolution on each axis,
 * unless the units are pixels. Until SetEngineShell has stored a shell, nothing is displayed.
 */
#include "app/StatusTexts.h"

#include <cstdio>

#include "app/EngineShell.h"
#include "prefs/PreferencesBlock.h"

namespace {

// Not owned: nothing here deletes it, so whoever sets it must clear or replace it before the shell
// goes away.
EngineShell* g_shell = nullptr;

constexpr int kUnitsPoints = 1;
constexpr int kUnitsInches = 2;
constexpr int kUnitsCentimetres = 3;
constexpr int kUnitsPicas = 4;
constexpr int kUnitsPixels = 7;

// Shown after the line angle.
constexpr const char* kDegreeSign = "\xC2\xB0";

// Tested by the Format functions before they call ToUnits, which has no case for unit 7 and would
// turn it into points.
bool InPixels() { return GetPreferenceUnits() == kUnitsPixels; }

// One coordinate in the display units, with the image resolution of the
// axis. Without a resolution the value stays in pixels.
double ToUnits(double pixels, uint16_t resolution)
{
    // 300 pixels at 150 per inch are 2 inches, 5.08 cm, 12 picas or 144 points. Units 0, 5 and 6
    // leave the pixel value, which the callers still print with decimals.
    const int units = GetPreferenceUnits();
    if (units == 0 || units == 5 || units == 6 || resolution == 0)
        return pixels;
    const double inches = pixels / resolution;
    switch (units) {
    case kUnitsInches:
        return inches;
    case kUnitsCentimetres:
        return inches * 2.54;
    case kUnitsPicas:
        return inches * 6;
    case kUnitsPoints:
    default:
        return inches * 72;
    }
}

uint16_t XResolution(const ImageWindowRecord* view)
{
    return view && view->image ? view->image->xResolution : 0;
}

uint16_t YResolution(const ImageWindowRecord* view)
{
    return view && view->image ? view->image->yResolution : 0;
}

// The text is cut at 255 characters. The values go straight to snprintf, so each must have the
// type its format asks for, such as long for %ld.
std::string Format(const char* format, auto... values)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

int16_t Short(LONG value) { return static_cast<int16_t>(value); }

} // namespace

void SetEngineShell(EngineShell* shell) { g_shell = shell; }

EngineShell* GetEngineShell() { return g_shell; }

std::string StatusPartOfMessage(std::string text)
{
    // Only the first break cuts: "Open", a break and "Opens a file" give "Opens a file", and later
    // breaks stay.
    const size_t lineBreak = text.find('\n');
    if (lineBreak != std::string::npos)
        text.erase(0, lineBreak + 1);
    return text;
}

void ShowStatusMessage(UINT stringId)
{
    if (!g_shell)
        return;
    g_shell->ShowStatusString(StatusPartOfMessage(g_shell->LoadResourceString(stringId)));
}

void ShowStatusString(const char* text)
{
    if (g_shell)
        g_shell->ShowStatusString(text ? text : "");
}

void RestoreStatusText()
{
    if (g_shell)
        g_shell->RestoreStatusText();
}

void ClearStatusText() { ShowStatusText(" "); }

void ShowStatusText(const std::string& text)
{
    if (g_shell)
        g_shell->ShowStatusText(text);
}

void ShowModifierIndicator(int flag)
{
    if (g_shell)
        g_shell->ShowModifierIndicator(flag);
}

void ShowStatusIcon(int index)
{
    if (g_shell)
        g_shell->ShowStatusIcon(index);
}

void ShowToolStatus(int number)
{
    if (g_shell)
        g_shell->ShowToolStatus(number);
}

std::string FormatPointerPosition(const ImageWindowRecord* view, POINT point)
{
    const int16_t x = Short(point.x), y = Short(point.y);
    if (InPixels())
        return Format("(%d,%d)", x, y);
    return Format("(%.3f,%.3f)", ToUnits(x, XResolution(view)), ToUnits(y, YResolution(view)));
}

std::string FormatPointerColour(const ImageWindowRecord* view, POINT point, const BYTE rgb[3])
{
    const int16_t x = Short(point.x), y = Short(point.y);
    if (InPixels())
        return Format("(%d,%d)  RGB(%d,%d,%d)", x, y, rgb[0], rgb[1], rgb[2]);
    return Format("(%.3f,%.3f)  RGB( %d,%d,%d)", ToUnits(x, XResolution(view)), ToUnits(y, YResolution(view)),
                  rgb[0], rgb[1], rgb[2]);
}

std::string FormatRectangleStatus(const ImageWindowRecord* view, POINT first, POINT second, SIZE size)
{
    // The second point is printed first; the size comes from the caller and is not worked out from
    // the points.
    const int16_t x1 = Short(first.x), y1 = Short(first.y), x2 = Short(second.x), y2 = Short(second.y);
    const int16_t w = Short(size.cx), h = Short(size.cy);
    if (InPixels())
        return Format("(%d,%d)-(%d,%d)  (%d x %d)", x2, y2, x1, y1, w, h);
    const uint16_t xr = XResolution(view), yr = YResolution(view);
    return Format("(%.3f,%.3f)-(%.3f,%.3f)  (%.3f,%.3f)", ToUnits(x2, xr), ToUnits(y2, yr), ToUnits(x1, xr),
                  ToUnits(y1, yr), ToUnits(w, xr), ToUnits(h, yr));
}

std::string FormatLineStatus(const ImageWindowRecord* view, POINT first, POINT second, double length,
                             double angle)
{
    // Brings the angle into 0 to 360 by one turn at most: -30 becomes 330 and 365 becomes 5.
    if (angle < 0)
        angle += 360;
    else if (angle >= 360)
        angle -= 360;
    const int16_t x1 = Short(first.x), y1 = Short(first.y), x2 = Short(second.x), y2 = Short(second.y);
    if (InPixels()) {
        // Rounds halves away from zero, where the cast alone would cut: 12.5 gives 13 and -2.5
        // gives -3.
        const long rounded = static_cast<long>(length < 0 ? length - 0.5 : length + 0.5);
        return Format("(%d,%d)-(%d,%d) %ld %.2f", x2, y2, x1, y1, rounded, angle) + kDegreeSign;
    }
    const uint16_t xr = XResolution(view), yr = YResolution(view);
    // The bracket stays open in the format so that the degree sign lands inside it. The length,
    // which follows neither axis, is scaled by the horizontal resolution.
    return Format("(%.3f,%.3f)-(%.3f,%.3f) (%.2f) (%.2f", ToUnits(x2, xr), ToUnits(y2, yr), ToUnits(x1, xr),
                  ToUnits(y1, yr), ToUnits(length, xr), angle) +
           kDegreeSign + ")";
}

void ShowPointerPosition(const ImageWindowRecord* view, POINT point)
{
    ShowStatusText(FormatPointerPosition(view, point));
}

void ShowPointerColour(const ImageWindowRecord* view, POINT point)
{
    BYTE rgb[3] = {0, 0, 0};
    // When no colour can be read, the text falls back to the position alone.
    if (!g_shell || !g_shell->ReadPointerColour(view, point, rgb)) {
        ShowPointerPosition(view, point);
        return;
    }
    ShowStatusText(FormatPointerColour(view, point, rgb));
}

void ShowRectangleStatus(const ImageWindowRecord* view, POINT first, POINT second, SIZE size)
{
    ShowStatusText(FormatRectangleStatus(view, first, second, size));
}

void ShowLineStatus(const ImageWindowRecord* view, POINT first, POINT second, double length, double angle)
{
    ShowStatusText(FormatLineStatus(view, first, second, length, angle));
}
