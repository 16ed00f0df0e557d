#include "output/OutputServices.h"

#include "platform/win/CommonDialogs.h"
#include "platform/win/Memory.h"

int RunPrintSetupDialog(HWND owner)
{
    PRINTDLG setup{};
    setup.lStructSize = sizeof setup;
    setup.hwndOwner = owner;
    setup.Flags = PD_PRINTSETUP;
    const BOOL chosen = PrintDlg(&setup);
    // Printing keeps no printer choice of its own yet: the blocks the
    // dialog handed back go.
    if (setup.hDevMode != nullptr)
        GlobalFree(setup.hDevMode);
    if (setup.hDevNames != nullptr)
        GlobalFree(setup.hDevNames);
    return chosen ? 1 : 0;
}

// The four print option dialogs belong to printing, which shows none of
// them yet: each answers as cancelled.
int RunScreenDialog() { return 0; }
int RunTransferCurveDialog() { return 0; }
int RunPrintOptionsDialog3() { return 0; }
int RunPrintOptionsDialog4() { return 0; }
