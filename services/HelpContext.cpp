#include "services/HelpContext.h"

#include "platform/framework/WinApp.h"

GlobalArray& GetHelpContextStack()
{
    // Never destroyed: help may be asked for while the program winds down,
    // after the memory layer's own statics are gone.
    static GlobalArray* stack = new GlobalArray;
    return *stack;
}

HelpContextScope::HelpContextScope(int32_t id) : id_(id)
{
    GetHelpContextStack().PushValue(static_cast<uint32_t>(id));
}

void PopHelpContext()
{
    uint32_t top = 0;
    GetHelpContextStack().PopValue(&top);
}

void ShowHelpForContext(int32_t id)
{
    HelpContextScope scope(id);
    if (CWinApp* app = AfxGetApp())
        app->WinHelp(static_cast<DWORD>(scope.Id()), HELP_CONTEXT);
    PopHelpContext();
}
