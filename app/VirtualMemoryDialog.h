// The Virtual Memory dialog (250 of the resource library): the folders the
// tiled memory spills its pages to, how large each spill file is to be from
// the start and how much room it leaves on its file system, and the least
// and most working memory. Changes take effect at the next start: OK
// stores them in the preferences and writes the "Virtual Memory" settings.
//
// A spill folder is chosen by walking a directory list; the second one is
// in use only on a file system other than the first's.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

class AppSettings;

constexpr int16_t kVirtualMemoryTemplate = 250;
// Items of the dialog.
constexpr int kVmMinimumMemoryItem = 16387;
constexpr int kVmMaximumMemoryItem = 16388;
constexpr int kVmFolder1List = 16389;
constexpr int kVmFolder1Path = 16390;
constexpr int kVmSpill1SizeItem = 16392;
constexpr int kVmSpill1ReserveItem = 16393;
constexpr int kVmFolder2List = 16394;
constexpr int kVmFolder2Path = 16395;
constexpr int kVmSpill2SizeItem = 16397;
constexpr int kVmSpill2ReserveItem = 16398;
constexpr int kVmUseSecondFolderBox = 16399;
constexpr int kVmHelpButton = 9;

// Messages: the settings apply at the next start; the memory sizes (with
// the budget); the first spill file's size; too little room on the first
// and the second folder's file system (free KB, size, reserve); a folder
// whose path is longer than the preferences keep (the folder).
constexpr UINT kVmNextStartString = 1513;
constexpr UINT kVmMemoryRangeString = 1515;
constexpr UINT kVmSpillSizeString = 1516;
constexpr UINT kVmFolder1SpaceString = 1517;
constexpr UINT kVmFolder2SpaceString = 1518;
constexpr UINT kVmFolderTooLongString = 1519;

// Runs the dialog modally over the engine owner window. `budgetKB` is the
// most working memory the machine gives (the start-up budget). Answers 1
// for OK, 0 for Cancel, -1 when the dialog could not be made. The layer's
// working folder, which the directory lists move, is the same afterwards.
int RunVirtualMemoryDialog(AppSettings& settings, uint32_t budgetKB);
