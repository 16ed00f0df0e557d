// What an update handler fills for one menu command or bar button: whether
// it is enabled and checked, an optional text and value, and the framework's
// command-update object the result goes to. One record is made per update
// and dropped after it.
#pragma once

#include <cstdint>

#include "services/DynString.h"

class CCmdUI;

struct CommandUiState {
    int16_t enabled = 1;
    int16_t checkState = 0;
    DynString text;
    int32_t value = 0;
    CCmdUI* commandUi = nullptr;
};
