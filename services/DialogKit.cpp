/*
 * Keeps the settings and handles the kit's dialogs share in one object, g_kit, reached through
 * plain getters and setters. InitDialogKit fills in the instance, the name and the separators; the
 * hooks, monochrome flag and drawing objects come through their own setters and are not reset by
 * it. The modeless list is a fixed array in which null marks a free entry.
 */
#include "services/DialogKit.h"

#include <cstring>
#include <string>

#include "platform/win/gdi/Gdi.h"
#include "platform/win/Locale.h"
#include "services/DialogProcedure.h"

namespace {

struct DialogKitState {
    HINSTANCE instance = nullptr;
    std::string applicationName;
    int32_t monochrome = 0;
    HWND modelessDialogs[kModelessDialogListSize] = {};
    PaletteOpenedHook paletteOpened = nullptr;
    PaletteWindowTest paletteWindowTest = nullptr;
    char decimalSeparator = '.';
    char thousandsSeparator = ',';
    char listSeparator = ',';
    HRGN thumbRegion = nullptr;
    HFONT fixedPitchFont = nullptr;
};

DialogKitState g_kit;

// The first character of a locale text, or the fallback when there is none.
char LocaleCharacter(LCTYPE item, char fallback)
{
    char text[8] = {};
    // GetLocaleInfo answers 0 on failure, which includes a text too long for the 8 bytes. A longer
    // separator that fits is cut to its first char.
    if (GetLocaleInfo(LOCALE_USER_DEFAULT, item, text, static_cast<int>(sizeof text)) <= 0 || text[0] == '\0')
        return fallback;
    return text[0];
}

} // namespace

void InitDialogKit(HINSTANCE resourceInstance, const char* applicationName)
{
    g_kit.instance = resourceInstance;
    g_kit.applicationName = applicationName != nullptr ? applicationName : "";
    for (HWND& window : g_kit.modelessDialogs)
        window = nullptr;
    g_kit.decimalSeparator = LocaleCharacter(LOCALE_SDECIMAL, '.');
    g_kit.thousandsSeparator = LocaleCharacter(LOCALE_STHOUSAND, ',');
    g_kit.listSeparator = LocaleCharacter(LOCALE_SLIST, ',');
}

HINSTANCE GetDialogKitInstance() { return g_kit.instance; }

// The pointer reaches into the stored string and holds only until InitDialogKit assigns a new
// name.
const char* GetDialogKitApplicationName() { return g_kit.applicationName.c_str(); }

void SetDialogKitHooks(PaletteOpenedHook paletteOpened, PaletteWindowTest paletteWindowTest)
{
    g_kit.paletteOpened = paletteOpened;
    g_kit.paletteWindowTest = paletteWindowTest;
}

PaletteOpenedHook GetPaletteOpenedHook() { return g_kit.paletteOpened; }

PaletteWindowTest GetPaletteWindowTest() { return g_kit.paletteWindowTest; }

void SetDialogKitMonochrome(int32_t flag) { g_kit.monochrome = flag; }

int32_t GetDialogKitMonochrome() { return g_kit.monochrome; }

bool AddModelessDialog(HWND window)
{
    // Windows are not compared, so one added twice takes two entries and needs two removals.
    for (HWND& slot : g_kit.modelessDialogs) {
        if (slot == nullptr) {
            slot = window;
            return true;
        }
    }
    return false;
}

bool RemoveModelessDialog(HWND window)
{
    for (HWND& slot : g_kit.modelessDialogs) {
        // Without the null test, a null window would match a free entry and report a removal.
        if (slot == window && window != nullptr) {
            slot = nullptr;
            return true;
        }
    }
    return false;
}

int CountModelessDialogs()
{
    int count = 0;
    for (HWND window : g_kit.modelessDialogs)
        count += window != nullptr ? 1 : 0;
    return count;
}

HWND GetModelessDialog(int n)
{
    for (HWND window : g_kit.modelessDialogs) {
        // n drops only at occupied entries, because the null test comes first. With A, null, B and
        // n = 1, A lowers n to 0, the gap is passed over and B is returned.
        if (window != nullptr && n-- == 0)
            return window;
    }
    return nullptr;
}

// The user may change the locale while the program runs, so every use
// reads it again.
char GetDecimalSeparator()
{
    g_kit.decimalSeparator = LocaleCharacter(LOCALE_SDECIMAL, '.');
    return g_kit.decimalSeparator;
}

char GetThousandsSeparator()
{
    g_kit.thousandsSeparator = LocaleCharacter(LOCALE_STHOUSAND, ',');
    return g_kit.thousandsSeparator;
}

char GetListSeparator()
{
    g_kit.listSeparator = LocaleCharacter(LOCALE_SLIST, ',');
    return g_kit.listSeparator;
}

// Only the handle is stored: a replaced region is not deleted here, and ShutdownDialogKit deletes
// just the last one set.
void SetSharedThumbRegion(HRGN region) { g_kit.thumbRegion = region; }

HRGN GetSharedThumbRegion() { return g_kit.thumbRegion; }

void SetFixedPitchItemFont(HFONT font) { g_kit.fixedPitchFont = font; }

HFONT GetFixedPitchItemFont() { return g_kit.fixedPitchFont; }

void ShutdownDialogKit()
{
    RemoveKeyForwardingHook();
    // Clearing each handle after its deletion keeps a second shutdown from deleting it again.
    if (g_kit.thumbRegion != nullptr) {
        DeleteObject(g_kit.thumbRegion);
        g_kit.thumbRegion = nullptr;
    }
    if (g_kit.fixedPitchFont != nullptr) {
        DeleteObject(g_kit.fixedPitchFont);
        g_kit.fixedPitchFont = nullptr;
    }
}
