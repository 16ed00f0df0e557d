/*
 * Translates between file-type codes, list positions and name strings, and holds the dialog's
 * edits apart from the settings. Take copies the values in, the folder choosers change only that
 * copy, and Store writes it back.
 */
#include "app/DirectCatalogChoices.h"

namespace {

std::string WithSeparator(std::string folder)
{
    // The empty test comes first because back() needs at least one character. "/photos" becomes
    // "/photos/", while a trailing backslash is kept.
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\'))
        folder += '/';
    return folder;
}

} // namespace

int CatalogFormatIndex(int16_t code)
{
    // Code 11 gives position 4.
    for (int i = 0; i < 8; ++i)
        if (kCatalogFormats[i].code == code)
            return i;
    return 0;
}

UINT CatalogFormatString(int16_t code)
{
    for (const CatalogFormat& format : kCatalogFormats)
        if (format.code == code)
            return format.stringId;
    return 0;
}

DirectCatalogState DirectCatalogState::Take(SettingsHost& host)
{
    DirectCatalogState state;
    state.saveToCatalog = host.GetSaveToCatalog();
    state.fileFormat = host.GetFileFormat();
    state.imageFolder = host.GetImageFolder();
    state.catalogFolder = host.GetCatalogFolder();
    state.autoThumbnail = host.GetAutoThumbnail();
    return state;
}

void DirectCatalogState::ChooseImageFolder(const std::string& folder)
{
    imageFolder = WithSeparator(folder);
}

void DirectCatalogState::ChooseCatalogFolder(const std::string& folder)
{
    catalogFolder = WithSeparator(folder);
}

void DirectCatalogState::Store(SettingsHost& host, int radio, BOOL autoThumbnailChecked, int listIndex)
{
    // With -1 the setter is not called at all, so the host's value stands.
    if (radio >= 0) {
        saveToCatalog = radio == kDirectCatalogSaveNormally ? 0 : 1;
        host.SetSaveToCatalog(saveToCatalog);
    }
    autoThumbnail = autoThumbnailChecked ? 1 : 0;
    // Position 4 stores code 11; a position outside 0 to 7 keeps the format read by Take.
    if (listIndex >= 0 && listIndex < 8)
        fileFormat = kCatalogFormats[listIndex].code;
    host.SetFileFormat(fileFormat);
    host.SetAutoThumbnail(autoThumbnail);
    if (imageFolder)
        host.SetImageFolder(*imageFolder);
    if (catalogFolder)
        host.SetCatalogFolder(*catalogFolder);
}

std::vector<UINT> FormatChooserStrings(const int16_t* codes, int count)
{
    std::vector<UINT> strings;
    if (codes == nullptr || count <= 0)
        return strings;
    strings.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        strings.push_back(CatalogFormatString(codes[i]));
    return strings;
}

int StoreFormatChoice(SettingsHost& host, const int16_t* codes, int count, int chosen)
{
    // A rejected position returns before the host is touched, so the old format stays.
    if (codes == nullptr || chosen < 0 || chosen >= count)
        return 0;
    host.SetFileFormat(codes[chosen]);
    return 1;
}
