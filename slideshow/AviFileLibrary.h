// The movie-file library: loaded at start-up (not when started for
// embedding or automation) and unloaded at exit. Its nine calls are bound
// by name; while any is missing the library counts as absent, and nothing
// calls into it: no movie or sound file opens and no movie has a thumbnail.
#pragma once

#include <cstdint>

#include "platform/win/AviFile.h"

// The bound calls of the library.
struct AviFileCalls {
    decltype(&AVIFileRelease) fileRelease = nullptr;
    decltype(&AVIFileOpenA) fileOpen = nullptr;
    decltype(&AVIFileInit) fileInit = nullptr;
    decltype(&AVIFileExit) fileExit = nullptr;
    decltype(&AVIFileGetStream) fileGetStream = nullptr;
    decltype(&AVIStreamGetFrameOpen) getFrameOpen = nullptr;
    decltype(&AVIStreamGetFrame) getFrame = nullptr;
    decltype(&AVIStreamGetFrameClose) getFrameClose = nullptr;
    decltype(&AVIStreamRelease) streamRelease = nullptr;
};

// Binds the nine calls, starts the library and opens the movie device
// (shareable, no file). 1 when the device opened; 0 when the library is
// missing or incomplete (not loaded) or the device did not open (loaded).
int LoadAviFileLibrary();
// Closes the movie device, ends the library and frees it, when it was loaded.
void UnloadAviFileLibrary();
bool IsAviFileLibraryLoaded();
// The bound calls; only meaningful while the library is loaded.
const AviFileCalls& AviCalls();
