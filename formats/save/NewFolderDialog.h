// The new-folder dialog of the Save dialogs (template 356): asks for a
// folder name and makes the folder, a relative name inside `parent`. A
// failure to make it is shown (9002 when access was denied, else 9003) and
// the dialog stays for another name.
//
//   const std::string made = AskForNewFolder(fileDialog, "/home/me/Pictures", "");
//   if (!made.empty()) ... the dialog showing the folders moves there
#pragma once

#include <string>

#include "platform/win/WinTypes.h"

constexpr int kNewFolderDialogTemplate = 356;
constexpr int kNewFolderNameField = 403;
constexpr unsigned kNewFolderAccessDeniedString = 9002;
constexpr unsigned kNewFolderNotMadeString = 9003;

// The path of the folder made, or empty when the user cancelled.
// `proposal` is the name the field shows at first. The dialog is owned by
// `owner` (a file dialog), which takes no input meanwhile and is active
// again afterwards; the engine windows the owner holds stay disabled.
std::string AskForNewFolder(HWND owner, const std::string& parent, const std::string& proposal);
