// The status-bar texts that tools and views ask for while the user works:
// messages from the resource library, and the pointer position, colour,
// rectangle and line geometry in the display units of the preferences.
#pragma once

#include <string>

#include "imaging/image/ImageWindows.h"
#include "platform/win/WinTypes.h"

// What a status message shows of a resource string: message strings may
// hold a tool tip, a line break and the status text; only the text after
// the first line break is shown (the whole string when it has none).
std::string StatusPartOfMessage(std::string text);

void ShowStatusMessage(UINT stringId);
void ShowStatusString(const char* text);
void RestoreStatusText();
void ClearStatusText();
void ShowStatusText(const std::string& text);
void ShowModifierIndicator(int flag);
void ShowStatusIcon(int index);
void ShowToolStatus(int number);

// The geometry texts; `view` gives the image resolution for real units.
void ShowPointerPosition(const ImageWindowRecord* view, POINT point);
void ShowPointerColour(const ImageWindowRecord* view, POINT point);
void ShowRectangleStatus(const ImageWindowRecord* view, POINT first, POINT second, SIZE size);
void ShowLineStatus(const ImageWindowRecord* view, POINT first, POINT second, double length, double angle);

// The texts themselves, as the functions above show them.
std::string FormatPointerPosition(const ImageWindowRecord* view, POINT point);
std::string FormatPointerColour(const ImageWindowRecord* view, POINT point, const BYTE rgb[3]);
std::string FormatRectangleStatus(const ImageWindowRecord* view, POINT first, POINT second, SIZE size);
std::string FormatLineStatus(const ImageWindowRecord* view, POINT first, POINT second, double length,
                             double angle);
