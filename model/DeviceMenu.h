// The device menu's command ids, and the choice of a device from it. The
// menu's command object (the device acquisition operation, registered under
// 33340) belongs to the acquisition code above the documents; it installs
// how a menu id makes a device its chosen one when it is made.
#pragma once

#include "platform/win/WinTypes.h"

#include <string>
#include <vector>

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

// The names of the device descriptions for the control panel's device page,
// and the loading of one by name into the command object, filled in by the
// acquisition code at start. Until then the list stays empty and no device
// loads (0).
struct DeviceDescriptionCalls {
    void (*listNames)(std::vector<std::string>* names) = nullptr;
    int (*loadByName)(ImageOperation* object, const char* name) = nullptr;
};
// Null (or a null member) leaves that call doing nothing.
void SetDeviceDescriptionCalls(const DeviceDescriptionCalls* calls);
void ListDeviceDescriptionNames(std::vector<std::string>* names);
int LoadDeviceDescriptionByName(ImageOperation* object, const char* name);
