// A settings host for tests: the services' values as a freshly made services
// object has them, and a record of what the settings asked of the rest of
// the application.
#pragma once

#include "app/AppSettings.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vl::test {

// Stands in for the application behind the settings code: each setter stores its value in a public
// member and the matching getter reads it back, so a test can look at or preset either side.
// Requests without a value of their own leave a word in one shared string, which shows their
// order. Folders are optional, so a folder never set differs from one set to empty text.
class FakeHost : public SettingsHost {
public:
    void SetCatalogFolder(const std::string& folder) override { catalogFolder = folder; }
    std::optional<std::string> GetCatalogFolder() override { return catalogFolder; }
    void SetImageFolder(const std::string& folder) override { imageFolder = folder; }
    std::optional<std::string> GetImageFolder() override { return imageFolder; }
    int16_t SetFileFormat(int16_t code) override { return fileFormat = code; }
    int16_t GetFileFormat() override { return fileFormat; }
    int32_t SetSaveToCatalog(int32_t flag) override { return saveToCatalog = flag; }
    int32_t GetSaveToCatalog() override { return saveToCatalog; }
    int32_t SetAutoThumbnail(int32_t flag) override { return autoThumbnail = flag; }
    int32_t GetAutoThumbnail() override { return autoThumbnail; }
    void SetSaveThumbnails(int16_t flag) override { saveThumbnails = flag; }
    int32_t GetSaveThumbnails() override { return saveThumbnails; }

    void LoadStdProfileSettings(UINT count) override { recentFileCount = count; }
    // Words end in a space, so a read followed by a clear gives "read-labels clear-options " and
    // expected texts need that last space.
    void ReadContactSheetDisplaySettings() override { calls += "read-labels "; }
    void WriteContactSheetDisplaySettings() override { calls += "write-labels "; }
    void ClearStartupOptions() override
    {
        calls += "clear-options ";
        for (int16_t& option : startupOptions)
            option = 0;
    }
    // The index goes straight into the array, so callers must stay within 0 to 4.
    int16_t GetStartupOption(int index) override { return startupOptions[index]; }
    void SetStartupOption(int index, int16_t value) override { startupOptions[index] = value; }
    void SetWorkingFolder(const std::string& folder) override { workingFolder = folder; }

    std::string LoadResourceString(UINT id) override
    {
        auto found = strings.find(id);
        return found == strings.end() ? std::string() : found->second;
    }
    std::optional<std::string> BrowseForFolder() override { return browseAnswer; }
    void ShowMessage(UINT id) override { messages.push_back(id); }

    std::optional<std::string> catalogFolder, imageFolder;
    int16_t fileFormat = 11;
    int32_t saveToCatalog = 0;
    int32_t autoThumbnail = 1;
    int32_t saveThumbnails = 0;
    UINT recentFileCount = 0;
    std::string calls;
    std::optional<std::string> workingFolder;
    // An id not listed here gives an empty string, not an error.
    std::map<UINT, std::string> strings = {
        {1609, "velluna.spl"}, {20104, "mosaic1.bmp"}, {20105, "mosaic2.bmp"}, {20106, "mosaic3.bmp"}};
    // Empty until a test sets it, which reads as a folder dialog that was cancelled.
    std::optional<std::string> browseAnswer;
    std::vector<UINT> messages;
    int16_t startupOptions[5] = {};
};

} // namespace vl::test
