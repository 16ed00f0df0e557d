// The program's TWAIN identity and the TWAIN session: the source manager is
// loaded and a data source opened only for an acquisition.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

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
