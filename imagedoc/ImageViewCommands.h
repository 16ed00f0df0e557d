// The commands of the image view: display, zoom, channel and tool shortcut
// commands of its menus, and the scroll commands 1104 to 1123 that
// accelerators send (their ids are in resources/CommandIds.h).
#pragma once

#include "platform/win/WinTypes.h"
#include "resources/CommandIds.h"

// How many image windows may be open before the framework's New Window
// command is disabled.
constexpr int kNewWindowLimit = 50;

