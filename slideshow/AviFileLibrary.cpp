/*
 * Looks up the library's entry points by name in a local table and publishes them only when every
 * one was found. The loaded flag goes up with the table, and the other files test it before taking
 * a call from AviCalls. Unloading runs in reverse and resets both.
 */
#include "slideshow/AviFileLibrary.h"

#include "platform/win/Mci.h"

namespace {

struct AviFileLibraryState {
    int32_t loaded = 0;
    AviFileCalls calls;
};
AviFileLibraryState g_library;

template <typename Call>
bool Bind(Call* slot, const char* name)
{
    *slot = reinterpret_cast<Call>(vl::platform::AviFileExport(name));
    return *slot != nullptr;
}

} // namespace

int LoadAviFileLibrary()
{
    if (g_library.loaded)
        return 0;
    AviFileCalls calls;
    // The single & looks up every name even after a miss; the table is still dropped unless all
    // were found.
    const bool all = Bind(&calls.fileRelease, "AVIFileRelease") & Bind(&calls.fileOpen, "AVIFileOpenA") &
                     Bind(&calls.fileInit, "AVIFileInit") & Bind(&calls.fileExit, "AVIFileExit") &
                     Bind(&calls.fileGetStream, "AVIFileGetStream") &
                     Bind(&calls.getFrameOpen, "AVIStreamGetFrameOpen") & Bind(&calls.getFrame, "AVIStreamGetFrame") &
                     Bind(&calls.getFrameClose, "AVIStreamGetFrameClose") &
                     Bind(&calls.streamRelease, "AVIStreamRelease");
    if (!all)
        return 0;
    g_library.calls = calls;
    g_library.loaded = 1;
    // From here the library counts as loaded, even when the device below fails to open.
    g_library.calls.fileInit();
    // The shareable movie device: the players of the movie windows use it.
    MCI_OPEN_PARMS open{};
    open.lpstrDeviceType = "avivideo";
    return mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_SHAREABLE, reinterpret_cast<DWORD_PTR>(&open)) == 0
               ? 1
               : 0;
}

void UnloadAviFileLibrary()
{
    if (!g_library.loaded)
        return;
    // A zero id means no such device is open, so nothing is closed.
    if (const MCIDEVICEID device = mciGetDeviceID("avivideo"))
        mciSendCommand(device, MCI_CLOSE, 0, 0);
    g_library.calls.fileExit();
    g_library = AviFileLibraryState{};
}

bool IsAviFileLibraryLoaded() { return g_library.loaded != 0; }

const AviFileCalls& AviCalls() { return g_library.calls; }
