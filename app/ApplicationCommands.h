// The application's own menu commands of the imaging layer: print set-up,
// About, TWAIN acquisition, units, the resolution modes of opening, the
// floating windows and their switches, updating images from their sources,
// finding images, the print option dialogs, choosing the pattern tile and
// the thumbnail switches. The application's command table chains to this
// one, and this one to the framework's.
#pragma once

#include "platform/win/WinTypes.h"

struct CommandMap;

// Command ids (menu ids of the resource library).
constexpr UINT kCommandTwainAcquire = 32771;
constexpr UINT kCommandTwainAcquireDefault = 32772;
constexpr UINT kCommandUnitsInches = 32780;
constexpr UINT kCommandUnitsCentimetres = 32781;
constexpr UINT kCommandUnitsPoints = 33243;
constexpr UINT kCommandUnitsPicas = 33244;
constexpr UINT kCommandUnitsPixels = 33245;
constexpr UINT kCommandResolutionMode0 = 32782;
constexpr UINT kCommandResolutionMode1 = 32783;
constexpr UINT kCommandPcdResolutionFirst = 32874; // 32874..32876: 5196..5198
constexpr UINT kCommandColorReadout = 32821;
constexpr UINT kCommandPlaceFloatingWindows = 32855;
constexpr UINT kCommandPlugInFolder = 32869;
constexpr UINT kCommandColorPalette = 32871;
constexpr UINT kCommandWindowSwitch0 = 32961;
constexpr UINT kCommandWindowSwitch4 = 32962;
constexpr UINT kCommandNothing32963 = 32963;
constexpr UINT kCommandOwnCheckSwitch = 32873;
constexpr UINT kCommandUpdateFromSource = 32899;
constexpr UINT kCommandFindImages = 32900;
constexpr UINT kCommandPrintOptionsFirst = 32966; // 32966..32969
constexpr UINT kCommandTileFill = 33124;
constexpr UINT kCommandAutoThumbnail = 33309;
constexpr UINT kCommandSaveThumbnails = 33313;
constexpr UINT kCommandUpdateNothing1104 = 1104;

// The table, chained to `base` (the framework application's); made on the
// first call.
const CommandMap* ApplicationCommandMap(const CommandMap* base);
