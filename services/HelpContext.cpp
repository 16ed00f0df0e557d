#include "services/HelpContext.h"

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
