// The device menu's command ids, and the choice of a device from it. The
// menu's command object (the device acquisition operation, registered under
// 33340) belongs to the acquisition code above the documents; it installs
// how a menu id makes a device its chosen one when it is made.
#pragma once

#include "platform/win/WinTypes.h"

class ImageOperation;

// The command ids of the device menu: the first (highest) and the last
// (lowest), both 0 while the menu has no items.
void GetDeviceMenuIdRange(UINT* first, UINT* last);
void SetDeviceMenuIdRange(UINT first, UINT last);
// 1 when the id is one of the device menu's.
int IsDeviceMenuId(UINT id);

// Makes the device of the menu id the chosen device of the command object,
// when it is the device acquisition operation; nothing otherwise.
void SelectMenuDevice(ImageOperation* object, UINT menuId);
using MenuDeviceSelector = void (*)(ImageOperation* object, UINT menuId);
void SetMenuDeviceSelector(MenuDeviceSelector selector);
