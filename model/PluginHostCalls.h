// The plug-in host's commands: the menu commands of the plug-in modules
// (acquire, export and filter modules), offered first by every document and
// view before the framework routes a command.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

class CCmdUI;
class JournalDocument;
struct ImageDescriptorRecord;
struct ImageWindowRecord;

// Plug-in kinds.
constexpr int kPluginKindAcquire = 2;
constexpr int kPluginKindExport = 3;
constexpr int kPluginKindFilter = 4;

// What the caller of a plug-in command hands the host: 0 from an image
// document, 1 from a contact-sheet view or a photo page; the image window,
// its image and the image's journal document.
struct PluginCommandContext {
    int16_t source = 0;
    ImageWindowRecord* window = nullptr;
    ImageDescriptorRecord* image = nullptr;
    JournalDocument* journal = nullptr;
    // A contact sheet's batch over its selection: flags and count words 1,
    // the 1-based number of the entry handed over and the selected count.
    int16_t batchFlags = 0;
    int16_t batchCount = 0;
    int16_t entryNumber = 0;
    int16_t selectedCount = 0;
};

// 1 with the module's kind when the id is the command of a plug-in module,
// else 0.
int GetPluginCommandKind(UINT id, int* kind);
// Runs the plug-in command; non-zero when the id was a plug-in's (handled).
int RunPluginCommand(UINT id, const PluginCommandContext* context);
// Enables or disables the command through the command-update object;
// non-zero when the id was a plug-in's (handled).
int UpdatePluginCommandUi(UINT id, CCmdUI* commandUi, const PluginCommandContext* context);
// Runs the acquire module whose name is this (a device menu item's text);
// nothing when none has it.
void RunAcquirePluginByName(const char* name);

// The host's three calls, replaceable as a set (a test's); null goes back
// to the built-in ones. The built-in host has registered no module commands
// yet (the plug-in list keeps only the module files), so no id is a plug-in
// command.
struct PluginHostCalls {
    int (*getCommandKind)(UINT id, int* kind) = nullptr;
    int (*run)(UINT id, const PluginCommandContext* context) = nullptr;
    int (*updateUi)(UINT id, CCmdUI* commandUi, const PluginCommandContext* context) = nullptr;
    void (*runAcquireByName)(const char* name) = nullptr;
};
void SetPluginHostCalls(const PluginHostCalls* calls);
