// The application's settings: every value the application object keeps in
// the registry under the company key (through the application profile), the
// few it takes from WIN.INI and the locale, and the classes-root helpers of
// the shell registration.
//
// Folders follow one rule: a value read is cut to 259 characters, an empty
// value takes its default, and every folder ends with '/'. Read-only data
// (papers, textures, tiles, palettes, plug-ins, templates) defaults to a
// sub-folder beside the program; writable folders default to the cache
// folder (spill files, contact-sheet temporary files) or the data folder
// (catalogs, downloaded images).
#pragma once

#include "platform/win/Profile.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the settings need from the rest of the application: the services'
// Direct Catalog values, flags and units, the neighbours that keep settings of
// their own, resource strings and the few windows the settings commands show.
// The application object implements it; tests give a fake.
class SettingsHost {
public:
    virtual ~SettingsHost() = default;

    // Application services: the Direct Catalog values and flags. A folder
    // getter answers none while no folder is set.
    virtual void SetCatalogFolder(const std::string& folder) = 0;
    virtual std::optional<std::string> GetCatalogFolder() = 0;
    virtual void SetImageFolder(const std::string& folder) = 0;
    virtual std::optional<std::string> GetImageFolder() = 0;
    virtual int16_t SetFileFormat(int16_t code) = 0;
    virtual int16_t GetFileFormat() = 0;
    virtual int32_t SetSaveToCatalog(int32_t flag) = 0;
    virtual int32_t GetSaveToCatalog() = 0;
    virtual int32_t SetAutoThumbnail(int32_t flag) = 0;
    virtual int32_t GetAutoThumbnail() = 0;
    virtual void SetSaveThumbnails(int16_t flag) = 0;
    virtual int32_t GetSaveThumbnails() = 0;
    // The display units live in the preferences block.
    virtual int GetUnits();
    virtual void SetUnits(int code);

    // The framework's standard profile settings with a recent-file list.
    virtual void LoadStdProfileSettings(UINT recentFileCount) { (void)recentFileCount; }
    // The contact-sheet label settings ("Contact Sheet" / "Size", ...).
    virtual void ReadContactSheetDisplaySettings() {}
    virtual void WriteContactSheetDisplaySettings() {}
    // Clears the five start-up options of the open-options dialog.
    virtual void ClearStartupOptions() {}
    // One of those options (index 0 to 4).
    virtual int16_t GetStartupOption(int index) { (void)index; return 0; }
    virtual void SetStartupOption(int index, int16_t value) { (void)index; (void)value; }
    // Makes the folder the working folder for relative names.
    virtual void SetWorkingFolder(const std::string& folder) { (void)folder; }

    // A string of the resource library ("" when it has none).
    virtual std::string LoadResourceString(UINT id) = 0;
    // The folder browser: the chosen folder, or none when cancelled.
    virtual std::optional<std::string> BrowseForFolder() = 0;
    // A framework message box showing a string of the resource library.
    virtual void ShowMessage(UINT stringId) = 0;
};

// Photo CD resolution codes used when a Photo CD image is opened at full size.
constexpr int kPcdResolutionLow = 5196;
constexpr int kPcdResolutionMedium = 5197;
constexpr int kPcdResolutionHigh = 5198;

// Resource strings the settings use.
constexpr UINT kSettingsNextStartString = 1513; // takes effect at the next start
constexpr UINT kSpillFileNameString = 1609;
constexpr UINT kMosaicTextureStrings[3] = {20104, 20105, 20106};

class AppSettings {
public:
    AppSettings(vl::platform::AppProfile& profile, SettingsHost& host) : profile_(profile), host_(host) {}

    // Start-up: the folders, the Direct Catalog values, the preferences of
    // the "Preferences" section and the working folder, in that order.
    void ReadFolderSettings();
    // Exit: what ReadFolderSettings reads and the program may have changed,
    // and the print and separation settings of the preferences block.
    void WriteSettings();

    // The "Virtual Memory" values into the preferences block, clamped to the
    // working-memory budget (KB); each spill folder is tested by creating and
    // deleting a file in it, and a failed test empties both. The print and
    // separation settings kept from the last run are read back here too, as
    // this runs before the engine starts.
    void ReadVirtualMemorySettings(int64_t workingMemoryBudgetKb);
    void WriteVirtualMemorySettings();

    // The print and separation part of the preferences block (its bytes
    // 1363..1478) in the settings, "Preferences" / "Print Settings". A value
    // of another size is ignored.
    void ReadPrintPreferences();
    void WritePrintPreferences();
    // Whether the last ReadPrintPreferences found stored settings.
    bool PrintSettingsStored() const { return printSettingsStored_; }

    // Command 32869: choose the plug-in folder for the next start.
    void ChoosePlugInFolder();

    // Records the open documents: the paths of every template's documents in
    // template order under "LastUsedFiles" / "OpenFile1", "OpenFile2", ...,
    // then an empty value under the next number.
    void WriteOpenDocumentsList(const std::vector<std::vector<std::string>>& pathsByTemplate);

    // Commands 32782/32783 (0/1) and 32874..32876 (the Photo CD codes).
    int ImageResolutionMode() const { return imageResolutionMode_; }
    void SetImageResolutionMode(int mode) { imageResolutionMode_ = mode != 0 ? 1 : 0; }
    int PcdResolution() const { return pcdResolution_; }
    void SetPcdResolution(int code) { pcdResolution_ = code; }

    const std::string& PapersFolder() const { return papersFolder_; }
    const std::string& TexturesFolder() const { return texturesFolder_; }
    const std::string& TilesFolder() const { return tilesFolder_; }
    const std::string& MosaicTextureFile(int index) const { return mosaicFiles_[index]; }
    const std::string& PaletteFolder() const { return paletteFolder_; }
    const std::string& PlugInFolder() const { return plugInFolder_; }
    const std::string& ContactSheetTempFolder() const { return contactSheetTempFolder_; }
    const std::string& TemplateFolder() const { return templateFolder_; }

private:
    std::string ReadFolder(LPCSTR section, LPCSTR key, const std::string& fallback, bool mustBeAbsolute) const;

    vl::platform::AppProfile& profile_;
    SettingsHost& host_;
    bool printSettingsStored_ = false;
    int imageResolutionMode_ = 0;
    int pcdResolution_ = kPcdResolutionMedium;
    std::string papersFolder_, texturesFolder_, tilesFolder_;
    std::string mosaicFiles_[3];
    std::string paletteFolder_, plugInFolder_, contactSheetTempFolder_, templateFolder_;
};

// Where spill files go when no spill folder is set.
std::string DefaultSpillFolder();

// Services 70 and 96: 1 when WIN.INI names a default printer; the locale's
// units, 3 (centimetres) for the metric system and 2 (inches) otherwise.
int HasDefaultPrinter();
int GetDefaultUnits();

// Shell registration under HKEY_CLASSES_ROOT. RemoveShellNewEntry deletes
// the extension's "ShellNew" key when the extension belongs to the file type;
// SetClassesRootValue sets a key's default value (no value name) or a named
// string value and answers 1 on success; SetClassesRootValueIfFree keeps a
// different non-empty default value unless forced, answering 1 then.
int RemoveShellNewEntry(const std::string& fileTypeId, const std::string& extension);
int SetClassesRootValue(LPCSTR key, LPCSTR value, LPCSTR valueName);
int SetClassesRootValueIfFree(LPCSTR key, LPCSTR value, BOOL force);
