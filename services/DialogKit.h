// The dialog kit's kit-wide state: the resource library its templates,
// strings and bitmaps come from, the monochrome switch, the list of modeless
// dialogs it has made, the two hooks the application gives it and the
// user's number separators. Start-up fills it once; the kit's dialogs read
// it for the whole run.
#pragma once

#include "platform/win/WinTypes.h"

constexpr int kModelessDialogListSize = 20;

// Called after the floating colour palette's modeless dialog is made.
using PaletteOpenedHook = void (*)();
// Asked when a dialog closes whether its window is a floating palette that
// its owner ends itself (non-zero: leave the window alone).
using PaletteWindowTest = int32_t (*)(HWND window);

// Stores the resource library, keeps the application name, clears the
// modeless-dialog list and reads the decimal, thousands and list
// separators of the user's locale.
void InitDialogKit(HINSTANCE resourceInstance, const char* applicationName);
HINSTANCE GetDialogKitInstance();
const char* GetDialogKitApplicationName();

void SetDialogKitHooks(PaletteOpenedHook paletteOpened, PaletteWindowTest paletteWindowTest);
PaletteOpenedHook GetPaletteOpenedHook();
PaletteWindowTest GetPaletteWindowTest();

// While set, the kit paints no dialog backgrounds.
void SetDialogKitMonochrome(int32_t flag);
int32_t GetDialogKitMonochrome();

// The modeless dialogs the kit made: Add takes the first free entry (false
// when all 20 are taken), Remove clears the first entry holding the window.
bool AddModelessDialog(HWND window);
bool RemoveModelessDialog(HWND window);
int CountModelessDialogs();
// The n-th occupied entry in list order (n from 0); null when fewer are taken.
HWND GetModelessDialog(int n);

// The user locale's separators, read anew on each call ("." "," "," when
// the locale says nothing).
char GetDecimalSeparator();
char GetThousandsSeparator();
char GetListSeparator();

// The kit's shared drawing objects, made on first need by the slider
// items (the thumb region) and the item drawing (the fixed-pitch font); the
// kit owns them once they are handed over.
void SetSharedThumbRegion(HRGN region);
HRGN GetSharedThumbRegion();
void SetFixedPitchItemFont(HFONT font);
HFONT GetFixedPitchItemFont();

// Engine shut-down: deletes the shared drawing objects that exist and
// removes the key-forwarding hook of the floating palettes.
void ShutdownDialogKit();
