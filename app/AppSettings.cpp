/*
 * Carries the program's settings between the stored profile and the places that use them: the
 * fields of AppSettings, the host object and the shared preferences block. Reading cuts, clamps or
 * replaces values that do not fit, so the rest of the program need not check them again. The two
 * halves overlap: the print preferences are read at the end of ReadVirtualMemorySettings but
 * written at the end of WriteSettings, so the former has to run first or the stored print block is
 * replaced by whatever the preferences block holds. The free functions at the end pick the
 * locale's units and maintain file type entries under HKEY_CLASSES_ROOT.
 */
#include "app/AppSettings.h"

#include "imaging/tmm/SpillFolders.h"
#include "platform/win/Files.h"
#include "platform/win/Folders.h"
#include "platform/win/Locale.h"
#include "platform/win/Printing.h"
#include "platform/win/Registry.h"
#include "prefs/PreferencesBlock.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr size_t kFolderLimit = 259;   // folder values: 260-character buffers
// One byte of the field is kept for the closing zero.
constexpr size_t kSpillFolderLimit = kPreferenceTextSize - 1;
constexpr size_t kSpillNameLimit = 20;

constexpr LPCSTR kVirtualMemory = "Virtual Memory";
constexpr LPCSTR kDirectCatalog = "Direct Catalog";
constexpr LPCSTR kPreferences = "Preferences";
constexpr LPCSTR kPrintSettings = "Print Settings";
// The start-up options, one bit each from the first.
constexpr LPCSTR kStartupOptionsKey = "Startup Options";
// Bits 0 to 4 are stored, so the saved number runs from 0 to 31; higher bits are ignored when
// read.
constexpr int kStoredStartupOptions = 5;

// Cuts a UTF-8 text to at most `limit` bytes without splitting a character.
std::string CutText(std::string text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    // text[end] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the
    // cut would fall inside a character, so it moves back. For the bytes 61 C3 A9 and a limit of
    // 2, A9 moves the cut to 1 and only 61 is left.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

bool EndsWithSeparator(const std::string& text)
{
    return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

std::string WithSeparator(std::string folder)
{
    if (!EndsWithSeparator(folder))
        folder += '/';
    return folder;
}

// The "%ld" reading of a decimal setting; text without a number reads as the
// default.
long ParseLong(const std::string& text, long fallback)
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    // Text after the number is ignored, so "4096 KB" reads as 4096. A number too large for a long
    // comes back as the nearest limit, which the callers' clamping then brings into range.
    long value = std::strtol(start, &end, 10);
    return end == start ? fallback : value;
}

std::string DecimalText(long value)
{
    return std::to_string(value);
}

void CopyToField(char (&field)[kPreferenceTextSize], const std::string& text)
{
    std::string cut = CutText(text, kSpillFolderLimit);
    // Clearing the whole field first supplies the closing zero and leaves no tail of a longer,
    // earlier path.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, cut.data(), cut.size());
}

// Creates the spill file in the folder, then closes and deletes it. The file
// is made as the engine makes it: a spill file another running copy holds
// under that name is neither emptied nor removed (and this copy cannot
// spill there), and a name that leads elsewhere through a link is refused.
bool SpillFolderWorks(char (&field)[kPreferenceTextSize], const std::string& spillName)
{
    std::string folder = field;
    // The separator is also written back into the preferences field, provided a byte is free for
    // it. In a full field it is added only to the path tried below.
    if (!EndsWithSeparator(folder) && folder.size() < kSpillFolderLimit) {
        folder += '/';
        CopyToField(field, folder);
    }
    std::string path = WithSeparator(folder) + spillName;
    HFILE file = CreateSpillFile(path);
    if (file == HFILE_ERROR)
        return false;
    CloseSpillFile(file);
    DeleteUnheldSpillFile(path);
    return true;
}

int32_t ClampKb(long value, int64_t low, int64_t high)
{
    // std::clamp needs low <= high, which a small budget would break. With low 1024 and a budget
    // of 512 the upper bound is raised to 1024, and the result is 1024: the minimum wins over the
    // budget.
    int64_t v = std::clamp<int64_t>(value, low, std::max(low, high));
    return static_cast<int32_t>(v);
}

} // namespace

int SettingsHost::GetUnits()
{
    return GetPreferenceUnits();
}

void SettingsHost::SetUnits(int code)
{
    SetPreferenceUnits(code);
}

std::string DefaultSpillFolder()
{
    return vl::platform::CacheFolder();
}

std::string AppSettings::ReadFolder(LPCSTR section, LPCSTR key, const std::string& fallback,
                                    bool mustBeAbsolute) const
{
    std::string text = CutText(profile_.GetProfileString(section, key, ""), kFolderLimit);
    if (text.empty())
        return fallback;
    // Folders that the program writes to, that must be found again from
    // any working folder, or whose modules it runs, need a full path;
    // anything else (a bare name, an old drive-letter path) takes the
    // default.
    if (mustBeAbsolute && text.front() != '/')
        return fallback;
    // A stored folder comes back with a closing separator, so callers can append a file name
    // directly. The fallbacks above are returned unchanged and have to bring their own.
    return WithSeparator(text);
}

void AppSettings::ReadFolderSettings()
{
    const std::string program = vl::platform::ProgramFolder();
    const std::string cache = vl::platform::CacheFolder();
    const std::string data = vl::platform::DataFolder();

    host_.LoadStdProfileSettings(4);

    papersFolder_ = ReadFolder("Bitmaps", "Papers", program + "PAPERS/", false);
    texturesFolder_ = ReadFolder("Bitmaps", "Textures", program + "TEXTURES/", false);
    for (int i = 0; i < 3; ++i) {
        std::string key = "File" + std::to_string(i + 1);
        std::string file = CutText(profile_.GetProfileString("Mosaic Textures", key.c_str(), ""), kFolderLimit);
        // These are files, not folders, so no separator is added and relative names are accepted.
        mosaicFiles_[i] = file.empty() ? host_.LoadResourceString(kMosaicTextureStrings[i]) : file;
    }
    tilesFolder_ = ReadFolder("Bitmaps", "Textures", program + "TILES/", false);
    paletteFolder_ = ReadFolder("Palette", "Path", program + "palettes/", false);
    plugInFolder_ = ReadFolder("Plugins", "PlugInPath", program + "PLUGINS/", true);
    contactSheetTempFolder_ = ReadFolder("Contact Sheet", "TempFilePath", cache, true);

    host_.ReadContactSheetDisplaySettings();

    templateFolder_ = ReadFolder("Templates", "TemplatePath", data + "TEMPLATE/", true);

    host_.SetCatalogFolder(ReadFolder(kDirectCatalog, "CatalogPath", data, true));
    host_.SetImageFolder(ReadFolder(kDirectCatalog, "ImagePath", data, true));

    // The host's present value serves as the default, so a missing entry changes nothing. Any
    // nonzero number counts as 1.
    int saveToCatalog = static_cast<int>(profile_.GetProfileInt(kDirectCatalog, "SaveToCatalog", host_.GetSaveToCatalog()));
    host_.SetSaveToCatalog(saveToCatalog != 0 ? 1 : 0);
    int format = static_cast<int>(profile_.GetProfileInt(kDirectCatalog, "FileFormat", host_.GetFileFormat()));
    // The range is checked before the cast: 40000 would otherwise turn into -25536 in 16 bits.
    host_.SetFileFormat(static_cast<int16_t>(format < 0 || format > INT16_MAX ? 0 : format));
    int autoThumbnail = static_cast<int>(profile_.GetProfileInt(kDirectCatalog, "AutoThumbnail", host_.GetAutoThumbnail()));
    host_.SetAutoThumbnail(autoThumbnail != 0 ? 1 : 0);

    SetImageResolutionMode(static_cast<int>(profile_.GetProfileInt(kPreferences, "Image Resolution", imageResolutionMode_)));
    int pcd = static_cast<int>(profile_.GetProfileInt(kPreferences, "PCD Full Resolution", 0));
    // A missing entry reads as 0 and so gives the medium resolution, as does the 4 that
    // WriteSettings stores for it.
    pcdResolution_ = pcd == 1 ? kPcdResolutionLow : pcd == 16 ? kPcdResolutionHigh : kPcdResolutionMedium;

    // Only the five display units are taken: any other code (a damaged
    // setting) would leave the units menu without a check and the dialogs
    // each falling back to units of their own.
    const UINT units = profile_.GetProfileInt(kPreferences, "Default Units", GetDefaultUnits());
    const bool displayUnits = units == 1 || units == 2 || units == 3 || units == 4 || units == 7;
    host_.SetUnits(displayUnits ? static_cast<int>(units) : GetDefaultUnits());
    host_.SetSaveThumbnails(static_cast<int16_t>(profile_.GetProfileInt(kPreferences, "Save Thumbnails", 0)));

    // The start-up options chosen last time act after this start's splash.
    host_.ClearStartupOptions();
    // A stored 5 (binary 101) switches on options 0 and 2. The options were all cleared just
    // before, so those whose bits are missing stay off.
    const auto startup = static_cast<uint32_t>(profile_.GetProfileInt(kPreferences, kStartupOptionsKey, 0));
    for (int i = 0; i < kStoredStartupOptions; ++i)
        if ((startup & (1u << i)) != 0)
            host_.SetStartupOption(i, 1);

    std::string recent = profile_.GetProfileString("Recent File List", "File1", "");
    if (!recent.empty()) {
        // Keeps the folder of the most recent file including its separator: "/scans/a.tif" gives
        // "/scans/". A bare file name has no folder and leaves the working folder alone.
        size_t cut = recent.find_last_of("/\\");
        if (cut != std::string::npos)
            host_.SetWorkingFolder(recent.substr(0, cut + 1));
    }
}

void AppSettings::WriteSettings()
{
    profile_.WriteProfileInt(kPreferences, "Image Resolution", imageResolutionMode_ != 0 ? 1 : 0);
    // Must mirror the mapping in ReadFolderSettings: 1 is low, 16 is high and anything else is
    // medium.
    int pcd = pcdResolution_ == kPcdResolutionLow ? 1 : pcdResolution_ == kPcdResolutionHigh ? 16 : 4;
    profile_.WriteProfileInt(kPreferences, "PCD Full Resolution", pcd);

    // Units equal to the locale's are not stored, so that they follow the
    // locale should it change.
    int units = host_.GetUnits();
    if (units == GetDefaultUnits())
        profile_.WriteProfileString(kPreferences, "Default Units", nullptr);
    else
        profile_.WriteProfileInt(kPreferences, "Default Units", units);

    profile_.WriteProfileInt(kPreferences, "Save Thumbnails", host_.GetSaveThumbnails());

    uint32_t startup = 0;
    for (int i = 0; i < kStoredStartupOptions; ++i)
        if (host_.GetStartupOption(i) != 0)
            startup |= 1u << i;
    // With no option chosen the entry is removed instead of stored as 0; the reader's default of 0
    // gives the same result.
    if (startup != 0)
        profile_.WriteProfileInt(kPreferences, kStartupOptionsKey, static_cast<int>(startup));
    else
        profile_.WriteProfileString(kPreferences, kStartupOptionsKey, nullptr);

    // When the host has no folder to report, the path already stored is left as it is.
    if (std::optional<std::string> folder = host_.GetCatalogFolder())
        profile_.WriteProfileString(kDirectCatalog, "CatalogPath", folder->c_str());
    if (std::optional<std::string> folder = host_.GetImageFolder())
        profile_.WriteProfileString(kDirectCatalog, "ImagePath", folder->c_str());

    profile_.WriteProfileInt(kDirectCatalog, "SaveToCatalog", host_.GetSaveToCatalog() != 0 ? 1 : 0);
    profile_.WriteProfileInt(kDirectCatalog, "FileFormat", host_.GetFileFormat());
    profile_.WriteProfileInt(kDirectCatalog, "AutoThumbnail", host_.GetAutoThumbnail() != 0 ? 1 : 0);

    host_.WriteContactSheetDisplaySettings();

    WritePrintPreferences();
}

// The budget is in the same unit as the stored sizes. It caps the memory and spill file settings,
// except where a minimum of 1024 is larger.
void AppSettings::ReadVirtualMemorySettings(int64_t budget)
{
    PreferencesBlock& prefs = *GetPreferences();

    // Without an entry the first spill folder is the cache folder, while the second stays empty,
    // which means unused.
    CopyToField(prefs.spillFolder1, profile_.GetProfileString(kVirtualMemory, "SpillFile1", DefaultSpillFolder().c_str()));
    CopyToField(prefs.spillFolder2, profile_.GetProfileString(kVirtualMemory, "SpillFile2", ""));

    const std::string spillName = CutText(host_.LoadResourceString(kSpillFileNameString), kSpillNameLimit);
    // Empty folders are not tried. If either of the others fails, both are cleared, so a working
    // folder is not kept beside a broken one.
    bool works = true;
    if (prefs.spillFolder1[0] != '\0' && !SpillFolderWorks(prefs.spillFolder1, spillName))
        works = false;
    if (prefs.spillFolder2[0] != '\0' && !SpillFolderWorks(prefs.spillFolder2, spillName))
        works = false;
    if (!works) {
        CopyToField(prefs.spillFolder1, "");
        CopyToField(prefs.spillFolder2, "");
    }

    // The fallback serves twice: as the text of a missing entry, and as the number when the stored
    // text holds none.
    auto read = [&](LPCSTR key, LPCSTR fallback) {
        return ParseLong(profile_.GetProfileString(kVirtualMemory, key, fallback), std::atol(fallback));
    };

    prefs.minSysMemory = ClampKb(read("MinSysMemory", "1024"), 1024, 4096);

    int64_t maxMemory = read("MaxSysMemory", "0");
    // The order of these steps matters. A stored 0 means 75 percent of the budget, so 100000 gives
    // 75000. A budget below 8192 sets 2048 whatever was stored, and the cap comes last so that the
    // result cannot exceed the budget: 1500 gives 1125, then 2048, then 1500.
    if (maxMemory == 0)
        maxMemory = budget * 75 / 100;
    if (maxMemory < 1024)
        maxMemory = 1024;
    if (budget < 8192)
        maxMemory = 2048;
    if (maxMemory > budget)
        maxMemory = budget;
    prefs.maxSysMemory = static_cast<int32_t>(std::clamp<int64_t>(maxMemory, 0, INT32_MAX));

    prefs.spillFile1Reserve = ClampKb(read("SpillFile1Reserve", "4096"), 1024, budget);
    prefs.spillFile2Reserve = ClampKb(read("SpillFile2Reserve", "4096"), 1024, budget);
    prefs.spillFile1Min = ClampKb(read("SpillFile1Min", "1024"), 1024, budget);
    prefs.spillFile2Min = ClampKb(read("SpillFile2Min", "1024"), 1024, budget);

    ReadPrintPreferences();
}

void AppSettings::WriteVirtualMemorySettings()
{
    const PreferencesBlock& prefs = *GetPreferences();
    // The block is stored as it stands, not as it was read: a MaxSysMemory of 0 that became 75
    // percent of the budget is saved as that figure.
    profile_.WriteProfileString(kVirtualMemory, "SpillFile1", prefs.spillFolder1);
    profile_.WriteProfileString(kVirtualMemory, "SpillFile2", prefs.spillFolder2);
    profile_.WriteProfileString(kVirtualMemory, "MinSysMemory", DecimalText(prefs.minSysMemory).c_str());
    profile_.WriteProfileString(kVirtualMemory, "MaxSysMemory", DecimalText(prefs.maxSysMemory).c_str());
    profile_.WriteProfileString(kVirtualMemory, "SpillFile1Reserve", DecimalText(prefs.spillFile1Reserve).c_str());
    profile_.WriteProfileString(kVirtualMemory, "SpillFile2Reserve", DecimalText(prefs.spillFile2Reserve).c_str());
    profile_.WriteProfileString(kVirtualMemory, "SpillFile1Min", DecimalText(prefs.spillFile1Min).c_str());
    profile_.WriteProfileString(kVirtualMemory, "SpillFile2Min", DecimalText(prefs.spillFile2Min).c_str());
}

void AppSettings::ReadPrintPreferences()
{
    std::vector<BYTE> bytes;
    printSettingsStored_ = false;
    // A block of any other length is not unpacked, because its fields could not be matched to the
    // layout. The preferences then keep the values they had, and printSettingsStored_ stays false.
    if (!profile_.GetProfileBinary(kPreferences, kPrintSettings, bytes) || bytes.size() != kPrintPreferencesSize)
        return;
    UnpackPrintPreferences(bytes.data(), *GetPreferences());
    printSettingsStored_ = true;
}

void AppSettings::WritePrintPreferences()
{
    // The size has to be the one ReadPrintPreferences tests for; changing it makes blocks stored
    // earlier count as absent.
    uint8_t bytes[kPrintPreferencesSize];
    PackPrintPreferences(*GetPreferences(), bytes);
    profile_.WriteProfileBinary(kPreferences, kPrintSettings, bytes, kPrintPreferencesSize);
}

void AppSettings::ChoosePlugInFolder()
{
    // Cancel changes no setting, so there is nothing to take effect later:
    // the note about the next start follows only a chosen folder, also when
    // it is the one already set.
    std::optional<std::string> folder = host_.BrowseForFolder();
    if (!folder || folder->empty())
        return;
    // Only the profile changes. plugInFolder_ keeps the folder read at start, hence the message
    // about the next start.
    profile_.WriteProfileString("Plugins", "PlugInPath", WithSeparator(*folder).c_str());
    host_.ShowMessage(kSettingsNextStartString);
}

void AppSettings::WriteOpenDocumentsList(const std::vector<std::vector<std::string>>& pathsByTemplate)
{
    // One numbering for all templates: numbering each template from 1 again
    // would overwrite the entries of the templates before it.
    int number = 1;
    for (const auto& paths : pathsByTemplate)
        for (const std::string& path : paths) {
            std::string key = "OpenFile" + std::to_string(number++);
            profile_.WriteProfileString("LastUsedFiles", key.c_str(), path.c_str());
        }
    // An empty entry marks the end of the list, since entries of a longer earlier list may still
    // follow it. Two templates with 2 and 1 paths fill OpenFile1 to OpenFile3 and leave OpenFile4
    // empty; with no paths OpenFile1 is the empty one.
    std::string key = "OpenFile" + std::to_string(number);
    profile_.WriteProfileString("LastUsedFiles", key.c_str(), "");
}

int HasDefaultPrinter()
{
    // The print layer always has a default: CUPS's, else the file printer.
    return vl::platform::HasDefaultPrinterDevice() ? 1 : 0;
}

int GetDefaultUnits()
{
    char measure[16] = {};
    // LOCALE_IMEASURE answers "0" for the metric system, which selects code 3. Other answers, and
    // a failed query, give code 2. Both codes are among those ReadFolderSettings accepts.
    if (GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, sizeof measure) <= 0)
        return 2;
    return std::strcmp(measure, "0") == 0 ? 3 : 2;
}

int RemoveShellNewEntry(const std::string& fileTypeId, const std::string& extension)
{
    // An empty name would address HKEY_CLASSES_ROOT itself instead of an extension's key.
    if (extension.empty())
        return 0;
    char value[255] = {};
    LONG size = sizeof value;
    if (RegQueryValue(HKEY_CLASSES_ROOT, extension.c_str(), value, &size) != ERROR_SUCCESS)
        return 0;
    // The extension's default value names the file type that owns it. If that is another type, its
    // ShellNew key is left in place and the result is 0. The comparison ignores case, as the
    // registry does for key names.
    if (strcasecmp(value, fileTypeId.c_str()) != 0)
        return 0;
    std::string key = extension + "\\ShellNew";
    return RegDeleteKey(HKEY_CLASSES_ROOT, key.c_str()) == ERROR_SUCCESS ? 1 : 0;
}

int SetClassesRootValue(LPCSTR key, LPCSTR value, LPCSTR valueName)
{
    if (key == nullptr || value == nullptr)
        return 0;
    // Counts the closing zero, which RegSetValueEx expects for REG_SZ; RegSetValue takes the
    // length without it. For "abc" these are 4 and 3.
    const DWORD size = static_cast<DWORD>(std::strlen(value) + 1);
    // Without a value name the text becomes the key's default value, and no handle has to be
    // opened.
    if (valueName == nullptr)
        return RegSetValue(HKEY_CLASSES_ROOT, key, REG_SZ, value, size - 1) == ERROR_SUCCESS ? 1 : 0;
    HKEY handle = nullptr;
    // Opens the key if it exists and creates it otherwise, so callers need not prepare it.
    if (RegCreateKey(HKEY_CLASSES_ROOT, key, &handle) != ERROR_SUCCESS)
        return 0;
    LONG status = RegSetValueEx(handle, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), size);
    RegCloseKey(handle);
    return status == ERROR_SUCCESS ? 1 : 0;
}

// A result of 1 does not prove that the value was written: it is also returned when a different,
// nonempty value is found and left alone. An empty or equal value is written over, and force skips
// the look altogether.
int SetClassesRootValueIfFree(LPCSTR key, LPCSTR value, BOOL force)
{
    // Null arguments skip the query and go on to SetClassesRootValue, which answers 0 for them.
    if (!force && key != nullptr && value != nullptr) {
        char current[520] = {};
        LONG size = sizeof current;
        if (RegQueryValue(HKEY_CLASSES_ROOT, key, current, &size) == ERROR_SUCCESS && current[0] != '\0' &&
            std::strcmp(current, value) != 0)
            return 1;
    }
    return SetClassesRootValue(key, value, nullptr);
}
