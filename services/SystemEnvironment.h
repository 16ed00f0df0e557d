// The platform and version tests that choose between the newer and the older
// shell look, and a record of processor and keyboard information.
#pragma once

#include "platform/win/System.h"

#include <cstdint>

struct SystemEnvironment {
    uint16_t windowsVersion = 0; // low word of GetVersion: major version in the low byte
    uint16_t one = 1;
    uint16_t processorClass = 0;
    int32_t classIsFive = 0;     // 1 when the processor class is 5
    int32_t alsoOne = 1;
    uint16_t keyboardType = 0;
};

// 0 Win32s, 1 Windows 95, 2 Windows NT; -1 when the version call fails or the
// platform is another.
int GetWindowsPlatform();
// The same decisions from given version answers (null: the call failed).
int WindowsPlatformOf(const OSVERSIONINFO* info);
int NewShellLookOf(const OSVERSIONINFO* info);
// 1 on Windows 95 and on Windows NT 4 or later, else 0: the newer open, save
// and folder dialogs.
int UseExplorerDialogs();
// The same test: system colours and 3-D metrics for drawing.
int UseNewShellLook();

// 386 gives 4, 486 and 586 give 5, anything else 0.
uint16_t ProcessorClass();
// GetKeyboardType (0) when it is 1 to 6, else 0.
uint16_t KeyboardTypeCode();
void ReadSystemEnvironment(SystemEnvironment* record);
