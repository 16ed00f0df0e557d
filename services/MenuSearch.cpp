/*
 * Searches a menu tree recursively, by item position, for the popup that directly holds a command.
 */
#include "services/MenuSearch.h"

HMENU FindPopupWithCommand(HMENU menu, UINT command)
{
    if (menu == nullptr)
        return nullptr;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        // An item with a submenu is searched, never compared itself.
        if (HMENU sub = GetSubMenu(menu, i)) {
            if (HMENU found = FindPopupWithCommand(sub, command))
                return found;
        } else if (GetMenuItemID(menu, i) == command) {
            return menu;
        }
    }
    return nullptr;
}
