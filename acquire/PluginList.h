// The list of plug-in modules found in the plug-in folder at start-up, and
// their commands in the menus (the list itself is in PluginHost.h).
#pragma once

#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

// Placeholder commands of the menus where plug-in commands go.
constexpr UINT kAcquirePluginPlaceholder = 32773;
constexpr UINT kExportPluginPlaceholder = 32774;
constexpr UINT kFilterPluginPlaceholder = 32841;

// Registers every plug-in of the module files in the folder whose names
// match "*.8b*" (the extension compared without regard to case), in name
// order, each from its descriptions, without running any module code.
// Only an absolute folder that no one else can write to is searched, and
// only module files that OpenTrustedPluginFile accepts are listed.
// Answers the lowest command id of the scan's range.
int ScanPluginFolder(const std::string& folder);
// The module files the last scan looked at.
const std::vector<std::string>& GetPluginFiles();
// Opens a module file for loading its code: the file (wherever a link or
// ".." in its name leads) must be a regular file owned by the user or root
// that its group and others cannot write, in folders (the one named and the
// one it really lives in) of which the same holds. Answers the open
// descriptor, or -1 when the file is refused or cannot be opened.
int OpenTrustedPluginFile(const std::string& path);
// Deletes every module of the list.
void FreePluginList();

// Replaces the placeholder commands of the menu (and of its submenus) with
// the commands of the acquire, export and filter plug-ins; a placeholder
// without plug-ins of its kind stays.
void InsertPluginMenus(HMENU menu);

// The names of the acquire plug-ins, in list order, appended.
void ListAcquirePlugins(std::vector<std::string>* names);
// The first (highest) command id of the last scan's range.
int GetPluginFirstCommandId();
