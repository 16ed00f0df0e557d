// Finding a popup of a menu tree by one of its commands.
#pragma once

#include "platform/win/Menu.h"

// The first popup, depth first, whose own items hold the command; the menu
// itself when it holds it. nullptr when no popup does or the menu is null.
HMENU FindPopupWithCommand(HMENU menu, UINT command);
