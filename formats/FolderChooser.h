// The folder chooser: the user picks a folder for searching, moving,
// copying, plug-ins and collections. Moving, copying and typed source
// folders use the shell's folder browser; the others an Open dialog trimmed
// to folders, whose file-name box is hidden and always holds "a", so that OK
// ends it on the shown folder whatever is selected.
//
//   char buffer[260] = "/photos";
//   if (BrowseForFolder(buffer, kFolderKindMove) == kFolderChosen)
//       ... buffer is "/photos/holiday/*.*"
#pragma once

#include <cstdint>
#include <string>

// Answers of BrowseForFolder.
constexpr int16_t kFolderChooserCancelled = 0;
constexpr int16_t kFolderChosen = 1;
// The template's first and second extra buttons (1139, 1728) ended it.
constexpr int16_t kFolderChooserFirstButton = 2;
constexpr int16_t kFolderChooserSecondButton = 3;

// Chooser kinds; kinds above 6 behave as 0.
constexpr int16_t kFolderKindSearch = 0;       // starts in the working folder
constexpr int16_t kFolderKindPlugIns = 1;      // starts in the plug-in folder, lists *.8B?
constexpr int16_t kFolderKindCatalogImages = 2;
constexpr int16_t kFolderKindCatalogFiles = 3; // lists collections (*.COL)
constexpr int16_t kFolderKindMove = 4;         // refuses the start folder
constexpr int16_t kFolderKindCopy = 5;         // refuses the start folder
constexpr int16_t kFolderKindSource = 6;       // answers the folder without a pattern

// The extra buttons of a chooser template and the item placed beside them.
constexpr int kFolderFirstButtonId = 1139;
constexpr int kFolderSecondButtonId = 1728;
constexpr int kFolderButtonsNoteId = 1729;

// `buffer` (260 characters) holds the start folder on entry; a trailing
// name pattern ("/photos/*.*") is ignored. On a choice it holds the chosen
// folder followed by "/*." and the extension of the chosen type row ("*"
// for every file), or for kind 6 the folder alone. Cancel answers 0 and
// leaves the buffer alone.
int16_t BrowseForFolder(char* buffer, int16_t kind);

// The dialog template the following choosers use ("CollectionNew" for a new
// collection), until another is set; null clears it. A name the resource
// library does not hold runs the dialog without a template.
void SetFolderDialogTemplate(const char* name);

// Where the working and plug-in folders come from and where a search
// chooser's folder goes; the application installs them. Without them the
// search and plug-in choosers start in the folder of the buffer.
struct FolderChooserHost {
    const char* (*workingFolder)() = nullptr;
    void (*setWorkingFolder)(const char* folder) = nullptr;
    const char* (*plugInFolder)() = nullptr;
};
void SetFolderChooserHost(const FolderChooserHost& host);
// The host installed (the Open dialog uses the same working folder).
const FolderChooserHost& GetFolderChooserHost();
// The host's working folder, or the process's current folder when the host
// gives none, ending with '/' (empty when neither is known).
std::string WorkingFolderForSaving();
