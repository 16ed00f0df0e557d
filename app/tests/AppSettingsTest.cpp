/*
 * Checks how AppSettings turns stored profile text into the process-wide preferences block, its
 * own getters and the host's fields, and how it writes them back at exit. A typical test stores
 * values through the fixture, calls StartUp to read them as a fresh start would, then looks in
 * those three places. The store and the preferences block outlive an AppSettings object, so a test
 * can play several runs in a row, but has to delete or reset whatever would leak from one case
 * into the next. A few tests call free functions for the default printer and the classes-root
 * registry values instead.
 */
#include "app/AppSettings.h"
#include "platform/win/Printing.h"
#include "app/tests/FakeSettingsHost.h"
#include "prefs/PreferencesBlock.h"

#include "platform/testsupport/SettingsHome.h"
#include "platform/win/Folders.h"
#include "platform/win/Locale.h"
#include "platform/win/Profile.h"
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Gives each test its own settings home, a profile under the program's names and a fake host that
// records what the settings code asks of it. Tests write through the same profile_ object that
// they hand to AppSettings.
class AppSettingsTest : public ::testing::Test {
protected:
    AppSettingsTest()
    {
        profile_.SetRegistryKey("Lumivane");
        profile_.SetApplicationName("Velluna");
    }
    // Default units depend on the locale, so it is pinned to en-US here; otherwise the expected
    // unit code 2 would vary with the machine. The preferences block is global and may still hold
    // an earlier test's values, hence the reset.
    void SetUp() override
    {
        vl::platform::SetLocaleOverride(0x0409, vl::platform::LocaleItemsFor("en-US"));
        ApplyLayoutDefaults();
    }
    // Undoes both pieces of global state, so tests outside this fixture see neither the pinned
    // locale nor changed preferences.
    void TearDown() override
    {
        vl::platform::ClearLocaleOverride();
        ApplyLayoutDefaults();
    }

    void Set(LPCSTR section, LPCSTR key, LPCSTR value) { profile_.WriteProfileString(section, key, value); }
    // Asks with a default that no test stores, so a key that is present but empty counts as there,
    // while an absent one does not. Comparing with an empty string could not tell these apart.
    bool Has(LPCSTR section, LPCSTR key) const
    {
        return profile_.GetProfileString(section, key, "\x01missing") != "\x01missing";
    }
    // Everything a start-up reads, as a new process would.
    void StartUp(AppSettings& settings, int64_t budget = 100000)
    {
        // The order matters: the store is reloaded first, and the global preferences block goes
        // back to its defaults before reading. Without that reset, a value left by an earlier run
        // could pass for one read from the store.
        vl::test::SettingsHome::Reload();
        ApplyLayoutDefaults();
        settings.ReadVirtualMemorySettings(budget);
        settings.ReadFolderSettings();
    }

    // Members are built in this order and destroyed in reverse, so the settings home exists before
    // the profile and the host and outlasts them.
    vl::test::SettingsHome home_;
    vl::platform::AppProfile profile_;
    vl::test::FakeHost host_;
};

} // namespace

// Pins the complete result of a first start, when nothing is stored and each value has to come
// from a default.
TEST_F(AppSettingsTest, EmptyRegistryGivesEveryDefault)
{
    AppSettings settings(profile_, host_);
    StartUp(settings);
    const std::string program = vl::platform::ProgramFolder();
    const std::string cache = vl::platform::CacheFolder();
    const std::string data = vl::platform::DataFolder();

    // Most default folders hang off the program folder; templates sit under the data folder, and
    // contact sheets use the cache folder itself.
    EXPECT_EQ(program + "PAPERS/", settings.PapersFolder());
    EXPECT_EQ(program + "TEXTURES/", settings.TexturesFolder());
    EXPECT_EQ(program + "TILES/", settings.TilesFolder());
    EXPECT_EQ(program + "palettes/", settings.PaletteFolder());
    EXPECT_EQ(program + "PLUGINS/", settings.PlugInFolder());
    EXPECT_EQ(vl::platform::DataFolder() + "TEMPLATE/", settings.TemplateFolder());
    EXPECT_EQ(cache, settings.ContactSheetTempFolder());
    EXPECT_EQ("mosaic1.bmp", settings.MosaicTextureFile(0));
    EXPECT_EQ("mosaic3.bmp", settings.MosaicTextureFile(2));
    EXPECT_EQ(data, host_.catalogFolder);
    EXPECT_EQ(data, host_.imageFolder);
    EXPECT_EQ(0, host_.saveToCatalog);
    EXPECT_EQ(11, host_.fileFormat);
    EXPECT_EQ(1, host_.autoThumbnail);
    EXPECT_EQ(0, host_.saveThumbnails);
    EXPECT_EQ(0, settings.ImageResolutionMode());
    EXPECT_EQ(kPcdResolutionMedium, settings.PcdResolution());
    EXPECT_EQ(2, host_.GetUnits()); // inches in en-US
    EXPECT_EQ(4u, host_.recentFileCount);
    // Comparing the whole string pins the order of the two host calls as well as the fact that
    // nothing else was recorded.
    EXPECT_EQ("read-labels clear-options ", host_.calls);
    // The working folder comes from the most recent file, so with an empty list it is not set at
    // all.
    EXPECT_FALSE(host_.workingFolder.has_value());

    const PreferencesBlock& prefs = *GetPreferences();
    EXPECT_STREQ(cache.c_str(), prefs.spillFolder1);
    EXPECT_STREQ("", prefs.spillFolder2);
    EXPECT_EQ(1024, prefs.minSysMemory);
    EXPECT_EQ(75000, prefs.maxSysMemory); // 75 % of the budget
    EXPECT_EQ(4096, prefs.spillFile1Reserve);
    EXPECT_EQ(4096, prefs.spillFile2Reserve);
    EXPECT_EQ(1024, prefs.spillFile1Min);
    EXPECT_EQ(1024, prefs.spillFile2Min);
    EXPECT_EQ(1843, prefs.screenAngles[0]); // no print settings stored yet
}

TEST_F(AppSettingsTest, MemorySizesAreClampedToTheBudget)
{
    struct Case {
        LPCSTR key;
        LPCSTR text;
        int64_t budget;
        // A pointer to member lets one table cover different fields; the loop reads the field with
        // ->* after start-up has filled the block.
        int32_t PreferencesBlock::*field;
        int32_t expected;
    };
    // MinSysMemory is held between 1024 and 4096, and text that is no number ends at 1024. A
    // MaxSysMemory of 0 means 75 % of the budget, but small budgets cap it harder: with 6000, 75 %
    // would be 4500, yet both 0 and 50000 give 2048, and a budget of 2000 gives 2000. The spill
    // sizes run from 1024 up to the budget, so 3000 with a budget of 2500 becomes 2500.
    const Case cases[] = {
        {"MinSysMemory", "100", 100000, &PreferencesBlock::minSysMemory, 1024},
        {"MinSysMemory", "9000", 100000, &PreferencesBlock::minSysMemory, 4096},
        {"MinSysMemory", "2000", 100000, &PreferencesBlock::minSysMemory, 2000},
        {"MinSysMemory", "lots", 100000, &PreferencesBlock::minSysMemory, 1024},
        {"MaxSysMemory", "0", 100000, &PreferencesBlock::maxSysMemory, 75000},
        {"MaxSysMemory", "0", 6000, &PreferencesBlock::maxSysMemory, 2048},
        {"MaxSysMemory", "500", 100000, &PreferencesBlock::maxSysMemory, 1024},
        {"MaxSysMemory", "50000", 6000, &PreferencesBlock::maxSysMemory, 2048},
        {"MaxSysMemory", "0", 2000, &PreferencesBlock::maxSysMemory, 2000},
        {"MaxSysMemory", "200000", 100000, &PreferencesBlock::maxSysMemory, 100000},
        {"MaxSysMemory", "5000", 100000, &PreferencesBlock::maxSysMemory, 5000},
        // A budget of 64 GB in KB: 75 % of it needs more than 32 bits on the way.
        {"MaxSysMemory", "0", 67108864, &PreferencesBlock::maxSysMemory, 50331648},
        {"SpillFile1Reserve", "100", 100000, &PreferencesBlock::spillFile1Reserve, 1024},
        {"SpillFile2Reserve", "999999", 100000, &PreferencesBlock::spillFile2Reserve, 100000},
        {"SpillFile1Min", "-5", 100000, &PreferencesBlock::spillFile1Min, 1024},
        {"SpillFile2Min", "3000", 2500, &PreferencesBlock::spillFile2Min, 2500},
    };
    for (const Case& c : cases) {
        Set("Virtual Memory", c.key, c.text);
        AppSettings settings(profile_, host_);
        StartUp(settings, c.budget);
        EXPECT_EQ(c.expected, GetPreferences()->*c.field) << c.key << " \"" << c.text << "\" budget " << c.budget;
        // A null value deletes the key, so the next row starts with nothing stored but its own
        // setting.
        Set("Virtual Memory", c.key, nullptr);
    }
}

TEST_F(AppSettingsTest, DirectCatalogAndPreferenceConversions)
{
    struct Case {
        LPCSTR section;
        LPCSTR key;
        LPCSTR text;
        // Results land partly in the host and partly in the settings object, so each row brings
        // its own reader. The lambdas capture by reference and therefore see the values as they
        // are after StartUp, not as they were when the table was built.
        std::function<int()> actual;
        int expected;
    };
    AppSettings settings(profile_, host_);
    // A negative file format becomes 0, and SaveToCatalog is reduced to 0 or 1. Of the resolution
    // values tried, 1 gives low, 16 high, and both 4 and the unknown 99 medium. Units 1, 4 and 7
    // are kept, while the other numbers and plain text fall back to the locale's. The 65535 is
    // 0xFFFF, which read as a signed 16-bit number is -1.
    const Case cases[] = {
        {"Direct Catalog", "FileFormat", "-5", [&] { return int(host_.fileFormat); }, 0},
        {"Direct Catalog", "FileFormat", "7", [&] { return int(host_.fileFormat); }, 7},
        {"Direct Catalog", "SaveToCatalog", "7", [&] { return host_.saveToCatalog; }, 1},
        {"Direct Catalog", "AutoThumbnail", "0", [&] { return host_.autoThumbnail; }, 0},
        {"Preferences", "PCD Full Resolution", "1", [&] { return settings.PcdResolution(); }, kPcdResolutionLow},
        {"Preferences", "PCD Full Resolution", "16", [&] { return settings.PcdResolution(); }, kPcdResolutionHigh},
        {"Preferences", "PCD Full Resolution", "4", [&] { return settings.PcdResolution(); }, kPcdResolutionMedium},
        {"Preferences", "PCD Full Resolution", "99", [&] { return settings.PcdResolution(); }, kPcdResolutionMedium},
        {"Preferences", "Image Resolution", "1", [&] { return settings.ImageResolutionMode(); }, 1},
        {"Preferences", "Default Units", "7", [&] { return host_.GetUnits(); }, 7},
        {"Preferences", "Default Units", "1", [&] { return host_.GetUnits(); }, 1},
        {"Preferences", "Default Units", "4", [&] { return host_.GetUnits(); }, 4},
        // No display units: the locale's (inches here).
        {"Preferences", "Default Units", "0", [&] { return host_.GetUnits(); }, 2},
        {"Preferences", "Default Units", "5", [&] { return host_.GetUnits(); }, 2},
        {"Preferences", "Default Units", "6", [&] { return host_.GetUnits(); }, 2},
        {"Preferences", "Default Units", "11", [&] { return host_.GetUnits(); }, 2},
        {"Preferences", "Default Units", "-1", [&] { return host_.GetUnits(); }, 2},
        {"Preferences", "Default Units", "pixels", [&] { return host_.GetUnits(); }, 2},
        {"Preferences", "Save Thumbnails", "1", [&] { return host_.saveThumbnails; }, 1},
        {"Preferences", "Save Thumbnails", "65535", [&] { return host_.saveThumbnails; }, -1}, // sign-extended
    };
    for (const Case& c : cases) {
        // Assigned in place rather than replaced by a new object, because settings and the lambdas
        // refer to this very host. The reset keeps one row's result from passing for the next
        // one's.
        host_ = vl::test::FakeHost {};
        Set(c.section, c.key, c.text);
        StartUp(settings);
        EXPECT_EQ(c.expected, c.actual()) << c.key << " \"" << c.text << "\"";
        Set(c.section, c.key, nullptr);
    }
}

// Stores one awkward path per setting and checks them together. The rule differs by folder:
// catalog, template and plug-in folders that are not full paths fall back to their defaults, while
// the papers folder keeps a relative one.
TEST_F(AppSettingsTest, FolderRule)
{
    const std::string program = vl::platform::ProgramFolder();
    const std::string data = vl::platform::DataFolder();
    Set("Templates", "TemplatePath", "TEMPLATE");             // no full path
    Set("Direct Catalog", "CatalogPath", "C:\\CATALOGS\\");   // an old drive path
    Set("Direct Catalog", "ImagePath", "/srv/pictures");      // full path without the '/'
    Set("Bitmaps", "Textures", "/usr/share/textures/");
    Set("Bitmaps", "Papers", "papers");                       // kept, with a '/'
    Set("Contact Sheet", "TempFilePath", "/");
    Set("Mosaic Textures", "File2", "/art/tile.bmp");
    // The path has 301 characters. Reading keeps the first 259, the leading '/' and 258 x's, and
    // then adds the closing '/', which makes 260.
    const std::string longFolder = "/" + std::string(300, 'x');
    Set("Palette", "Path", longFolder.c_str());
    Set("Recent File List", "File1", "/home/me/pictures/cat.jpg");
    Set("Plugins", "PlugInPath", "Plug-ins\\");                // code would come from the working folder

    AppSettings settings(profile_, host_);
    StartUp(settings);
    EXPECT_EQ(program + "PLUGINS/", settings.PlugInFolder());
    EXPECT_EQ(vl::platform::DataFolder() + "TEMPLATE/", settings.TemplateFolder());
    EXPECT_EQ(data, host_.catalogFolder);
    EXPECT_EQ("/srv/pictures/", host_.imageFolder);
    EXPECT_EQ("/usr/share/textures/", settings.TexturesFolder());
    // No tiles folder was stored; it follows the textures folder once that is set, instead of
    // staying at its own default under the program folder.
    EXPECT_EQ("/usr/share/textures/", settings.TilesFolder());
    EXPECT_EQ("papers/", settings.PapersFolder());
    // A path that already ends in '/' gets no second one, even when it is the root.
    EXPECT_EQ("/", settings.ContactSheetTempFolder());
    // Stored names count from 1 and the getter from 0, so File2 answers index 1 and index 0 keeps
    // its default.
    EXPECT_EQ("mosaic1.bmp", settings.MosaicTextureFile(0));
    EXPECT_EQ("/art/tile.bmp", settings.MosaicTextureFile(1));
    EXPECT_EQ(longFolder.substr(0, 259) + "/", settings.PaletteFolder());
    // The folder part of File1 in the recent list, with the file name cut off and the '/' kept.
    EXPECT_EQ("/home/me/pictures/", host_.workingFolder);
}

// A unit equal to the locale's is not stored, so the program goes on following the locale; a
// differing one is written.
TEST_F(AppSettingsTest, DefaultUnitsAreDeletedWhenTheyEqualTheLocales)
{
    for (const char* locale : {"en-US", "de-DE"}) {
        vl::platform::SetLocaleOverride(0x0409, vl::platform::LocaleItemsFor(locale));
        const int localeUnits = std::string(locale) == "de-DE" ? 3 : 2;
        EXPECT_EQ(localeUnits, GetDefaultUnits()) << locale;

        AppSettings settings(profile_, host_);
        // Something must be stored beforehand, or the key's absence after WriteSettings would not
        // prove that it was deleted.
        Set("Preferences", "Default Units", "7");
        host_.SetUnits(localeUnits);
        settings.WriteSettings();
        EXPECT_FALSE(Has("Preferences", "Default Units")) << locale;

        // Unit 1 is the default of neither locale, so it has to be written in both rounds. The
        // read uses 0 as its default, so a missing key would show.
        host_.SetUnits(1);
        settings.WriteSettings();
        EXPECT_EQ(1u, profile_.GetProfileInt("Preferences", "Default Units", 0)) << locale;
    }
}

// Plays two runs over one store: the first changes settings and writes them as at exit, the second
// reads them into a new host and a reset preferences block.
TEST_F(AppSettingsTest, SettingsWrittenAtExitAreReadAtTheNextStart)
{
    // The spill folders must really exist, because start-up tries them by making a file and
    // empties the settings when that fails.
    const std::string spill1 = home_.Folder() + "spill1/";
    const std::string spill2 = home_.Folder() + "spill2/";
    ASSERT_TRUE(vl::platform::MakeFolders(spill1));
    ASSERT_TRUE(vl::platform::MakeFolders(spill2));
    {
        AppSettings settings(profile_, host_);
        StartUp(settings);
        // The run changes its settings.
        host_.catalogFolder = "/srv/catalogs/";
        host_.imageFolder = "/srv/images/";
        host_.saveToCatalog = 1;
        host_.fileFormat = 24;
        host_.autoThumbnail = 0;
        host_.saveThumbnails = 1;
        host_.SetUnits(7);
        settings.SetImageResolutionMode(1);
        settings.SetPcdResolution(kPcdResolutionHigh);
        PreferencesBlock& prefs = *GetPreferences();
        std::strcpy(prefs.spillFolder1, spill1.c_str());
        std::strcpy(prefs.spillFolder2, spill2.c_str());
        // The sizes lie inside the limits that start-up applies with its budget of 100000, so they
        // come back unchanged; one out of range would be clamped and the comparison would fail.
        prefs.minSysMemory = 3000;
        prefs.maxSysMemory = 50000;
        prefs.spillFile1Reserve = 8000;
        prefs.spillFile2Min = 9000;
        prefs.screenAngles[1] = 7500;
        prefs.transferCurves[3][10] = 90;
        prefs.printSwitches = 0x8;
        prefs.inkSetIndex = 3;
        prefs.outputDpiX = 1200;
        prefs.toolBoxX = 12; // not a print setting: not kept
        // The two calls are both needed: memory and spill settings are written apart from the
        // rest.
        settings.WriteVirtualMemorySettings();
        settings.WriteSettings();
    }
    // Looks in the file itself, so the values are known to have left memory before the second run
    // reads them.
    EXPECT_NE(std::string::npos, vl::test::SettingsHome::ReadFile(home_.Folder() + "registry.ini").find("Lumivane"));

    vl::test::FakeHost next;
    AppSettings settings(profile_, next);
    StartUp(settings);
    EXPECT_EQ("/srv/catalogs/", next.catalogFolder);
    EXPECT_EQ("/srv/images/", next.imageFolder);
    EXPECT_EQ(1, next.saveToCatalog);
    EXPECT_EQ(24, next.fileFormat);
    EXPECT_EQ(0, next.autoThumbnail);
    EXPECT_EQ(1, next.saveThumbnails);
    EXPECT_EQ(7, next.GetUnits());
    EXPECT_EQ(1, settings.ImageResolutionMode());
    EXPECT_EQ(kPcdResolutionHigh, settings.PcdResolution());
    // The text has 13 characters with its closing space, so this checks that writing the labels
    // was the first host's last recorded call.
    EXPECT_EQ("write-labels ", host_.calls.substr(host_.calls.size() - 13));
    const PreferencesBlock& prefs = *GetPreferences();
    EXPECT_STREQ(spill1.c_str(), prefs.spillFolder1);
    EXPECT_STREQ(spill2.c_str(), prefs.spillFolder2);
    EXPECT_EQ(3000, prefs.minSysMemory);
    EXPECT_EQ(50000, prefs.maxSysMemory);
    EXPECT_EQ(8000, prefs.spillFile1Reserve);
    EXPECT_EQ(9000, prefs.spillFile2Min);
    EXPECT_EQ(7500, prefs.screenAngles[1]);
    EXPECT_EQ(90, prefs.transferCurves[3][10]);
    EXPECT_EQ(0x8u, prefs.printSwitches);
    EXPECT_EQ(3, prefs.inkSetIndex);
    EXPECT_EQ(1200, prefs.outputDpiX);
    // Back at the layout default: the 12 set in the first run was not stored, and StartUp reset
    // the block.
    EXPECT_EQ(566, prefs.toolBoxX);
}

// A stored value of the wrong length is dropped as a whole; its first bytes are not taken over
// into the leading fields.
TEST_F(AppSettingsTest, PrintSettingsOfAnotherSizeAreIgnored)
{
    const BYTE shortValue[10] = {1, 2, 3};
    profile_.WriteProfileBinary("Preferences", "Print Settings", shortValue, sizeof shortValue);
    AppSettings settings(profile_, host_);
    StartUp(settings);
    uint8_t expected[kPrintPreferencesSize];
    PreferencesBlock defaults {};
    SetPreferenceDefaults(&defaults);
    // Packing both blocks the same way allows one byte comparison to cover the print settings
    // together, without naming each field.
    PackPrintPreferences(defaults, expected);
    uint8_t actual[kPrintPreferencesSize];
    PackPrintPreferences(*GetPreferences(), actual);
    EXPECT_EQ(0, std::memcmp(expected, actual, sizeof actual));
}

TEST_F(AppSettingsTest, SpillFoldersAreTestedByCreatingAndDeletingAFile)
{
    const std::string spill1 = home_.Folder() + "spill1"; // no trailing '/'
    const std::string spill2 = home_.Folder() + "spill2/";
    ASSERT_TRUE(vl::platform::MakeFolders(spill1 + "/"));
    ASSERT_TRUE(vl::platform::MakeFolders(spill2));
    Set("Virtual Memory", "SpillFile1", spill1.c_str());
    Set("Virtual Memory", "SpillFile2", spill2.c_str());
    AppSettings settings(profile_, host_);
    StartUp(settings);
    EXPECT_EQ(spill1 + "/", GetPreferences()->spillFolder1);
    EXPECT_EQ(spill2, GetPreferences()->spillFolder2);
    // The file made for the trial must be gone again, or each start would leave one behind.
    EXPECT_TRUE(std::filesystem::is_empty(spill1));
    EXPECT_TRUE(std::filesystem::is_empty(spill2));

    // A folder where no file can be made empties both.
    Set("Virtual Memory", "SpillFile2", (home_.Folder() + "missing/").c_str());
    // SpillFile1 still names the good folder from above, so its empty result comes from the second
    // folder's failure alone.
    StartUp(settings);
    EXPECT_STREQ("", GetPreferences()->spillFolder1);
    EXPECT_STREQ("", GetPreferences()->spillFolder2);

    // A folder longer than the field is cut to 126 characters, so the cut
    // name is no folder and the test fails.
    const std::string longFolder = home_.Folder() + std::string(150, 'y') + "/";
    // The full folder does exist, so the failure can come only from the shortened name.
    ASSERT_TRUE(vl::platform::MakeFolders(longFolder));
    Set("Virtual Memory", "SpillFile1", longFolder.c_str());
    // Clears the missing folder stored above, which would empty both fields by itself and hide
    // what the long name does.
    Set("Virtual Memory", "SpillFile2", "");
    StartUp(settings);
    EXPECT_STREQ("", GetPreferences()->spillFolder1);
}

// The folder test makes the spill file as the engine does: the spill file of
// another running copy (same folder, same name) keeps its pages, and a name
// that leads elsewhere through a link leaves what it leads to alone. Either
// way this copy cannot spill there.
TEST_F(AppSettingsTest, SpillFolderTestLeavesOtherFilesUnderTheSpillNameAlone)
{
    const std::string held = home_.Folder() + "held/";
    const std::string linked = home_.Folder() + "linked/";
    ASSERT_TRUE(vl::platform::MakeFolders(held));
    ASSERT_TRUE(vl::platform::MakeFolders(linked));
    const std::string pages = "the other copy's pages";
    vl::test::SettingsHome::WriteFile(held + "velluna.spl", pages);
    int other = ::open((held + "velluna.spl").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // An flock lock belongs to the open file description, not to the process. Another open of the
    // same file in this process is therefore refused just as one from a second running copy would
    // be.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const std::string victim = home_.Folder() + "victim.txt";
    vl::test::SettingsHome::WriteFile(victim, "someone's data");
    std::filesystem::create_symlink(victim, linked + "velluna.spl");

    AppSettings settings(profile_, host_);
    for (const std::string& folder : {held, linked}) {
        SCOPED_TRACE(folder);
        Set("Virtual Memory", "SpillFile1", folder.c_str());
        StartUp(settings);
        EXPECT_STREQ("", GetPreferences()->spillFolder1);
    }
    EXPECT_EQ(vl::test::SettingsHome::ReadFile(held + "velluna.spl"), pages);
    EXPECT_EQ(vl::test::SettingsHome::ReadFile(victim), "someone's data");
    // The link itself has to survive too, not only the file it points to.
    EXPECT_TRUE(std::filesystem::is_symlink(linked + "velluna.spl"));

    // Once the other copy lets go, the folder works and is left empty.
    ::close(other);
    Set("Virtual Memory", "SpillFile1", held.c_str());
    StartUp(settings);
    EXPECT_EQ(held, GetPreferences()->spillFolder1);
    // The old spill file with its pages was still in the folder, so an empty folder shows that an
    // unlocked leftover is taken over and deleted with the trial.
    EXPECT_TRUE(std::filesystem::is_empty(held));
}

TEST_F(AppSettingsTest, PlugInFolderCommand)
{
    // StartUp is left out at first, so the running folder is still empty. That is how the later
    // check can tell a choice that was merely stored from one put to use at once.
    AppSettings settings(profile_, host_);
    settings.ChoosePlugInFolder(); // cancelled: nothing written, nothing to announce
    EXPECT_FALSE(Has("Plugins", "PlugInPath"));
    EXPECT_TRUE(host_.messages.empty());
    // Given without a closing '/', which is added before the folder is stored.
    host_.browseAnswer = "/opt/velluna/plugins";
    settings.ChoosePlugInFolder();
    EXPECT_EQ("/opt/velluna/plugins/", profile_.GetProfileString("Plugins", "PlugInPath"));
    EXPECT_EQ((std::vector<UINT> {1513}), host_.messages);
    // The running program keeps its folder until the next start.
    EXPECT_EQ("", settings.PlugInFolder());
    StartUp(settings);
    EXPECT_EQ("/opt/velluna/plugins/", settings.PlugInFolder());
}

// The numbers run on across the groups: the first takes 1 and 2, the empty one takes none, and the
// next two take 3 and 4.
TEST_F(AppSettingsTest, OpenDocumentsListNumbersAllTemplatesInOneRun)
{
    AppSettings settings(profile_, host_);
    settings.WriteOpenDocumentsList({{"/a.jpg", "/b.tif"}, {}, {"/c.cat"}, {"/d.pag"}});
    EXPECT_EQ("/a.jpg", profile_.GetProfileString("LastUsedFiles", "OpenFile1"));
    EXPECT_EQ("/b.tif", profile_.GetProfileString("LastUsedFiles", "OpenFile2"));
    EXPECT_EQ("/c.cat", profile_.GetProfileString("LastUsedFiles", "OpenFile3"));
    EXPECT_EQ("/d.pag", profile_.GetProfileString("LastUsedFiles", "OpenFile4"));
    // The entry after the last document is written as an empty string. The default "x" in the next
    // check would show if it were merely absent.
    EXPECT_TRUE(Has("LastUsedFiles", "OpenFile5"));
    EXPECT_EQ("", profile_.GetProfileString("LastUsedFiles", "OpenFile5", "x"));
}

TEST_F(AppSettingsTest, DefaultPrinterComesFromThePrintLayerNotWinIni)
{
    // The file printer is a default even with no CUPS queue, and asking does
    // not load the printing system.
    bool loadedBefore = vl::platform::CupsLibraryLoaded();
    EXPECT_EQ(1, HasDefaultPrinter());
    // Compared with the state before the call rather than with false, since an earlier test in the
    // same process may already have loaded the library.
    EXPECT_EQ(loadedBefore, vl::platform::CupsLibraryLoaded());
    // This is the Win32 call that writes to WIN.INI, not the fixture's profile; emptying the
    // device there must not change the answer.
    WriteProfileString("windows", "device", "");
    EXPECT_EQ(1, HasDefaultPrinter());
}

TEST_F(AppSettingsTest, ClassesRootHelpers)
{
    char value[520];
    LONG size = sizeof value;

    // Without a value name the text becomes the key's default value, which RegQueryValue reads;
    // with "command" below it becomes a named value under the key.
    EXPECT_EQ(1, SetClassesRootValue(".vln", "Velluna.Image", nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValue(HKEY_CLASSES_ROOT, ".vln", value, &size));
    EXPECT_STREQ("Velluna.Image", value);

    EXPECT_EQ(1, SetClassesRootValue("Velluna.Image\\shell\\open", "open.exe", "command"));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKey(HKEY_CLASSES_ROOT, "Velluna.Image\\shell\\open", &key));
    DWORD type = 0, bytes = sizeof value;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueEx(key, "command", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes));
    RegCloseKey(key);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(9u, bytes); // with its terminating zero
    EXPECT_STREQ("open.exe", value);

    // A different non-empty value is left unless forced.
    EXPECT_EQ(1, SetClassesRootValueIfFree(".vln", "Other.Type", FALSE));
    // RegQueryValue takes the buffer size in this variable and overwrites it with the length it
    // found, 14 for "Velluna.Image" and its zero. Without the reset, a longer text would not fit
    // in the size passed next.
    size = sizeof value;
    RegQueryValue(HKEY_CLASSES_ROOT, ".vln", value, &size);
    EXPECT_STREQ("Velluna.Image", value);
    EXPECT_EQ(1, SetClassesRootValueIfFree(".vln", "Other.Type", TRUE));
    size = sizeof value;
    RegQueryValue(HKEY_CLASSES_ROOT, ".vln", value, &size);
    EXPECT_STREQ("Other.Type", value);
    EXPECT_EQ(1, SetClassesRootValueIfFree(".new", "New.Type", FALSE)); // free
    size = sizeof value;
    RegQueryValue(HKEY_CLASSES_ROOT, ".new", value, &size);
    EXPECT_STREQ("New.Type", value);

    // ShellNew goes only when the extension belongs to the file type.
    HKEY shellNew = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CLASSES_ROOT, ".vln\\ShellNew", &shellNew));
    RegCloseKey(shellNew);
    // The extension was forced over to Other.Type above, so Velluna.Image no longer owns it and
    // the entry stays.
    EXPECT_EQ(0, RemoveShellNewEntry("Velluna.Image", ".vln"));
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKey(HKEY_CLASSES_ROOT, ".vln\\ShellNew", &shellNew));
    RegCloseKey(shellNew);
    EXPECT_EQ(1, RemoveShellNewEntry("other.TYPE", ".vln")); // compared without case
    // The key is gone, so this open fails and leaves no handle to close.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKey(HKEY_CLASSES_ROOT, ".vln\\ShellNew", &shellNew));
}

// The start-up options chosen in their dialog are kept for the next start
// (they act after its splash); none chosen leaves no value behind.
TEST_F(AppSettingsTest, StartupOptionsLastUntilTheNextStart)
{
    {
        AppSettings settings(profile_, host_);
        StartUp(settings);
        host_.SetStartupOption(0, 1);
        host_.SetStartupOption(3, 1);
        settings.WriteSettings();
    }
    // A new host holds none of the first run's choices, so options 0 and 3 can only come from the
    // store.
    vl::test::FakeHost next;
    AppSettings settings(profile_, next);
    StartUp(settings);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(next.startupOptions[i], i == 0 || i == 3 ? 1 : 0) << i;

    // Clearing the options and writing again must delete the value stored by the first run, not
    // just skip writing it.
    next.ClearStartupOptions();
    settings.WriteSettings();
    EXPECT_FALSE(Has("Preferences", "Startup Options"));
    vl::test::FakeHost third;
    third.startupOptions[2] = 1; // what a run before held is not carried over
    AppSettings again(profile_, third);
    StartUp(again);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(third.startupOptions[i], 0) << i;
}
