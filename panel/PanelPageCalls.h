// What the share and acquire pages of the side panel ask of the application,
// which sits above the panel: opening a document of a kind, the collection
// commands, acquiring from a device, the current TWAIN device name, the
// working folder and the picture-disk folder. The application installs the
// calls at start; without them nothing opens, the device name is empty and
// the folders stay as they are.
//
//   PanelPageCalls calls;
//   calls.openFileByKind = &OpenThroughApp;
//   SetPanelPageCalls(calls);
#pragma once

#include <string>

struct PanelPageCalls {
    // Opens the path as a document of the entry kind (5 a photo page).
    void (*openFileByKind)(const char* path, int kind) = nullptr;
    void (*openCollection)() = nullptr;
    void (*newCollection)() = nullptr;
    // Acquires from the named device: a TWAIN source (flag 0) or an acquire
    // plug-in (flag 1).
    void (*acquireFromDevice)(int pluginFlag, const char* deviceName) = nullptr;
    std::string (*getTwainDeviceName)() = nullptr;
    void (*setTwainDeviceName)(const std::string& name) = nullptr;
    std::string (*getWorkingFolder)() = nullptr;
    void (*setWorkingFolder)(const char* path) = nullptr;
    void (*setPictureDiskFolder)(const char* folder) = nullptr;
};

void SetPanelPageCalls(const PanelPageCalls& calls);
const PanelPageCalls& GetPanelPageCalls();

void OpenPanelFileByKind(const char* path, int kind);
void RunOpenCollectionCommand();
void RunNewCollectionCommand();
void AcquireFromPanelDevice(int pluginFlag, const char* deviceName);
// "" without an installed call.
std::string GetPanelTwainDeviceName();
void SetPanelTwainDeviceName(const std::string& name);
std::string GetPanelWorkingFolder();
void SetPanelWorkingFolder(const char* path);
void SetPanelPictureDiskFolder(const char* folder);
