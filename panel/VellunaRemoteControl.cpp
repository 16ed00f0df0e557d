#include "panel/VellunaRemoteControl.h"

// Defined here so that the panel's class record and virtual table live in
// this library once, whichever frame deletes it.
CVellunaRemoteControl::~CVellunaRemoteControl() = default;

Ctl3dSuspendScope::Ctl3dSuspendScope() = default;
Ctl3dSuspendScope::~Ctl3dSuspendScope() = default;
