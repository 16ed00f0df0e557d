// The resource library of the image operations' engine modules (the edit
// dialog's operation list loads its icon strip and operation names from
// it). The engine start stores it once.
#pragma once

#include "platform/win/WinTypes.h"

inline HINSTANCE& EngineModuleInstanceSlot()
{
    static HINSTANCE instance = nullptr;
    return instance;
}
inline void SetEngineModuleInstance(HINSTANCE instance) { EngineModuleInstanceSlot() = instance; }
inline HINSTANCE GetEngineModuleInstance() { return EngineModuleInstanceSlot(); }
