// Registration of the common control classes.
#include "platform/win/controls/CommonControlsInternal.h"

namespace vl::platform {

// Registers the scroll bar class and then, from one table, the trackbar, up-down, progress and
// tooltip classes. Both public entry points end here, and repeated calls do no harm to the table's
// classes, because a name that GetClassInfo already finds is skipped.
void RegisterCommonControlClasses()
{
    using namespace controls;
    RegisterScrollBarClass();
    struct Entry {
        const char* name;
        WNDPROC proc;
        UINT style;
    };
    const Entry entries[] = {
        {TRACKBAR_CLASS, TrackbarProc, CS_DBLCLKS},
        {UPDOWN_CLASS, UpDownProc, CS_DBLCLKS},
        {PROGRESS_CLASS, ProgressProc, CS_HREDRAW | CS_VREDRAW},
        {TOOLTIPS_CLASS, ToolTipProc, CS_SAVEBITS},
    };
    for (const Entry& e : entries) {
        WNDCLASS probe{};
        if (GetClassInfo(nullptr, e.name, &probe))
            continue;
        WNDCLASS wc{};
        wc.style = e.style | CS_GLOBALCLASS;
        wc.lpfnWndProc = e.proc;
        wc.cbWndExtra = static_cast<int>(sizeof(void*));
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = e.name;
        RegisterClass(&wc);
    }
}

} // namespace vl::platform

void InitCommonControls() { vl::platform::RegisterCommonControlClasses(); }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init)
{
    // The size must match exactly, or nothing is registered. The requested class set is not
    // consulted: a valid call registers every class.
    if (init == nullptr || init->dwSize != sizeof(INITCOMMONCONTROLSEX))
        return FALSE;
    vl::platform::RegisterCommonControlClasses();
    return TRUE;
}
