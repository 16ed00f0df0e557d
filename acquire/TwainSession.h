// The program's TWAIN identity and the TWAIN session: the source manager is
// loaded and a data source opened only for an acquisition.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

struct MSG;

// What the program tells the source manager about itself.
struct TwainIdentity {
    uint16_t majorVersion = 0;
    uint16_t minorVersion = 0;
    uint16_t language = 0;
    uint16_t country = 0;
    uint16_t protocolMajor = 0;
    uint16_t protocolMinor = 0;
    uint32_t supportedGroups = 0;
    std::string manufacturer;
    std::string productFamily;
    std::string productName; // the application's title
    HWND window = nullptr;   // the window that receives the source's messages
};

// Fills the identity for the main window and the application's title.
void InitTwainIdentity(HWND mainWindow, const char* applicationTitle);
const TwainIdentity& GetTwainIdentity();

// Disables and closes an open data source, closes the source manager and
// unloads the TWAIN library; nothing when none of them is open.
void CloseTwainSession();

// Whether a TWAIN source manager was found, and whether an acquisition runs
// now. No source manager is installed with the program yet, so none is
// found and no acquisition ever runs.
int IsTwainInstalled();
int IsTwainBusy();
// The data sources the source manager lists; 0 when it cannot be loaded.
int CountTwainSources();
// Acquires from the named source (the default one for none); every image
// acquired goes to the services' OpenNewImageDocument. Nothing happens
// while no source manager is installed.
void RunTwainAcquire(int flag, const char* sourceName);
// 1 when an enabled data source took the message; with no source open,
// every message goes on to the program.
int TwainProcessMessage(const MSG* message);

// Tests stand in for the source manager's answers; null restores them.
struct TwainCalls {
    int (*isInstalled)() = nullptr;
    int (*isBusy)() = nullptr;
    int (*countSources)() = nullptr;
    void (*acquire)(int flag, const char* sourceName) = nullptr;
    int (*processMessage)(const MSG* message) = nullptr;
};
void SetTwainCallsForTests(const TwainCalls* calls);
