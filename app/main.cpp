// velluna: the program. Loads the resource library KESTROVA.DLL from the
// program folder, then runs until it is asked to quit (SIGTERM or SIGINT).
// The window system is not up yet, so the program has no window and the
// start-up failure goes to standard error.
#include "platform/win/Folders.h"
#include "platform/win/Resources.h"

#include <csignal>
#include <cstdio>
#include <string>

int main()
{
    // The quit signals are taken synchronously with sigwait; blocking them
    // first means one sent early waits instead of ending the process.
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGTERM);
    sigaddset(&quit, SIGINT);
    pthread_sigmask(SIG_BLOCK, &quit, nullptr);

    const std::string path = vl::platform::ProgramFolder() + "KESTROVA.DLL";
    HINSTANCE resources = LoadLibrary(path.c_str());
    if (resources == nullptr) {
        std::fputs("Unable to load resource DLL for application.\n", stderr);
        return 1;
    }

    int signal = 0;
    while (sigwait(&quit, &signal) != 0) {
    }
    FreeLibrary(resources);
    return 0;
}
