// The list of plug-in modules found in the plug-in folder at start-up, and
// their commands in the menus.
#pragma once

#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

// Placeholder commands of the menus where plug-in commands go.
constexpr UINT kAcquirePluginPlaceholder = 32773;
constexpr UINT kExportPluginPlaceholder = 32774;
constexpr UINT kFilterPluginPlaceholder = 32841;

// Loads the list from the plug-in folder: every file whose name matches
// "*.8b*" (the extension compared without regard to case), in name order.
void ScanPluginFolder(const std::string& folder);
// The module files of the list.
const std::vector<std::string>& GetPluginFiles();
void FreePluginList();

// Inserts the plug-in commands into a menu at its placeholder commands; a
// menu without placeholders is left as it is.
void InsertPluginMenus(HMENU menu);
