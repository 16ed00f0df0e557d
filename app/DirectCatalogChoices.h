// The logic behind the Direct Catalog dialog (155) and the format chooser
// (156): the formats offered, the dialog's working copy of the Direct Catalog
// values, how its controls start and how OK stores the choice. The dialogs
// themselves bind these to their items.
#pragma once

#include "app/AppSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Controls of the Direct Catalog dialog.
constexpr int kDirectCatalogSaveNormally = 515; // radio: save as usual
constexpr int kDirectCatalogSaveToCatalog = 516;
constexpr int kDirectCatalogText = 517;
constexpr int kDirectCatalogAutoThumbnail = 518;
constexpr int kDirectCatalogFormatList = 519;
constexpr int kDirectCatalogImageFolderButton = 520;
constexpr int kDirectCatalogCatalogFolderButton = 521;

struct CatalogFormat {
    UINT stringId;
    int16_t code; // file-type code
};

// In list order: TIFF, BMP, EPS, GIF, JPEG, PICT, PCX, PSD.
constexpr CatalogFormat kCatalogFormats[8] = {{8600, 0}, {8601, 7}, {8607, 3}, {8603, 6},
                                              {8604, 11}, {8608, 4}, {8602, 2}, {8609, 24}};

// The list position of a file-type code, 0 (the first) for codes not offered.
int CatalogFormatIndex(int16_t code);
// The name string of a file-type code, 0 for codes not offered.
UINT CatalogFormatString(int16_t code);

// The dialog's copy of the values, taken when it opens.
struct DirectCatalogState {
    int32_t saveToCatalog = 0;
    int16_t fileFormat = 0;
    std::optional<std::string> imageFolder;
    std::optional<std::string> catalogFolder;
    int32_t autoThumbnail = 0;

    static DirectCatalogState Take(SettingsHost& host);
    // The radio button that starts checked.
    int InitialRadio() const { return saveToCatalog ? kDirectCatalogSaveToCatalog : kDirectCatalogSaveNormally; }
    // A folder chosen with button 520 or 521 is kept with a trailing '/'.
    void ChooseImageFolder(const std::string& folder);
    void ChooseCatalogFolder(const std::string& folder);
    // OK: the radio choice, the check box and the list position become the
    // services' values; the folders are stored only when present. A radio
    // choice below 0 leaves the save-to-catalog value alone.
    void Store(SettingsHost& host, int radio, BOOL autoThumbnailChecked, int listIndex);
};

// Items 517..521 are enabled while the radio choice is not "save as usual".
inline bool DirectCatalogItemsEnabled(int radio)
{
    return radio != kDirectCatalogSaveNormally;
}

// The format chooser: the name string of each given code (0 where a code is
// not offered), the string naming the current format, and OK, which makes
// the code at the chosen position the file format and answers 1 (0 for a
// position outside the list).
std::vector<UINT> FormatChooserStrings(const int16_t* codes, int count);
int StoreFormatChoice(SettingsHost& host, const int16_t* codes, int count, int chosen);
