// The command ids of the image view: display, zoom, channel and tool
// shortcut commands of its menus, and the scroll commands 1104 to 1123 that
// accelerators send.
#pragma once

#include "platform/win/WinTypes.h"

constexpr UINT kCmdToggleSelectionOutline = 32918;
constexpr UINT kCmdToggleMaskOverlay = 32919;
// Overlay colours: red, green, blue, cyan, magenta, yellow.
constexpr UINT kCmdOverlayRed = 32920;
constexpr UINT kCmdOverlayYellow = 32925;

constexpr UINT kCmdFitInWindow = 32822;
constexpr UINT kCmdZoomIn = 32824;
constexpr UINT kCmdZoomOut = 32826;
constexpr UINT kCmdActualPixels = 32901;
constexpr UINT kCmdZoomDialog = 32934;
constexpr UINT kCmdSelectZoomTool = 33207;    // engine tool 18
constexpr UINT kCmdSelectZoomOutTool = 33315; // engine tool 27

// All channels, then twelve single channels and planes.
constexpr UINT kCmdShowAllChannels = 32936;
constexpr UINT kCmdShowLastChannel = 32948;

// The zoom presets 1 to 14 (1:32 up to 16:1), by preset index - 1.
constexpr UINT kCmdZoomPresets[14] = {33147, 33146, 33134, 33133, 33132, 33131, 33139,
                                      33135, 33136, 33137, 33138, 33130, 33148, 33149};

// The framework's New Window command, and how many image windows may be
// open before it is disabled.
constexpr UINT kCmdNewWindow = 57648;
constexpr int kNewWindowLimit = 50;

// Scroll commands: 1104 does nothing; 1105 the 1:1 preset; 1106 fit in
// window; 1107 to 1111 scroll this view to the top left, top right, bottom
// left, bottom right and centre; 1114, 1116, 1118, 1120 and 1123 do the same
// for every view of the document.
constexpr UINT kCmdViewNothing = 1104;
constexpr UINT kCmdViewActualSize = 1105;
constexpr UINT kCmdViewFit = 1106;
constexpr UINT kCmdScrollTopLeft = 1107;
constexpr UINT kCmdScrollTopRight = 1108;
constexpr UINT kCmdScrollBottomLeft = 1109;
constexpr UINT kCmdScrollBottomRight = 1110;
constexpr UINT kCmdScrollCentre = 1111;
constexpr UINT kCmdScrollAllTopLeft = 1114;
constexpr UINT kCmdScrollAllTopRight = 1116;
constexpr UINT kCmdScrollAllBottomLeft = 1118;
constexpr UINT kCmdScrollAllBottomRight = 1120;
constexpr UINT kCmdScrollAllCentre = 1123;
