/*
 * Keeps the device menu's id range and one selector callback, so that a menu choice can be tested
 * and passed on.
 */
#include "model/DeviceMenu.h"

namespace {
UINT g_firstDeviceId = 0;
UINT g_lastDeviceId = 0;
MenuDeviceSelector g_selector = nullptr;
} // namespace

void GetDeviceMenuIdRange(UINT* first, UINT* last)
{
    if (first)
        *first = g_firstDeviceId;
    if (last)
        *last = g_lastDeviceId;
}

void SetDeviceMenuIdRange(UINT first, UINT last)
{
    g_firstDeviceId = first;
    g_lastDeviceId = last;
}

// Both ends count: with first 510 and last 501, 501 and 510 answer 1, 511 answers 0.
int IsDeviceMenuId(UINT id)
{
    // An empty menu has no ids, also not 0.
    return g_firstDeviceId != 0 && id <= g_firstDeviceId && id >= g_lastDeviceId ? 1 : 0;
}

void SelectMenuDevice(ImageOperation* object, UINT menuId)
{
    // Until a selector is installed, a choice is dropped silently.
    if (object != nullptr && g_selector != nullptr)
        g_selector(object, menuId);
}

void SetMenuDeviceSelector(MenuDeviceSelector selector) { g_selector = selector; }
